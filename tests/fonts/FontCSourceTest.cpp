// The C-source export of a font: the exact text for a monospaced and a
// proportional font, the comments and wrapping rules, and a syntax check of
// the output with the C compiler.
#include "FontTestKit.h"

#include "fonts/file/FontFile.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdio>

using namespace fonttest;

namespace {

// Formats up to two integers into a 256-byte buffer. Formats with one conversion ignore b, and
// longer output is cut to 255 characters.
std::string F(const char *format, int a, int b = 0)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

// Returns an empty array when the file cannot be opened, so a missing export fails the comparison.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fills every pixel byte with code * 7 + i * 13, truncated to 8 bits, so the bytes differ by
// character and position. For example, code 0x5B and i = 1 give 650, stored as 0x8A.
unifont_t Filled(unifont_t f)
{
    for (unichar_data_t &ch : f.chars)
        for (size_t i = 0; i < ch.data.size(); ++i)
            ch.data[i] = uint8_t(ch.code * 7 + i * 13);
    return f;
}

// The text the export must give, written piece by piece as the firmware
// expects it, independent of the exporter's own helpers.
std::string Expected(const unifont_t &font, const std::vector<std::string> &comments)
{
    // Properties bit 0 selects the proportional layout, and bits 4-5 plus one give the bits per
    // pixel.
    const bool prop = font.header.properties() & 1;
    const int n = int(font.chars.size());
    const int bpp = int((font.header.properties() >> 4) & 3) + 1;
    std::string s = "#include \"flash.h\"\r\n\r\n";
    if (!prop)
        s += "const byte ROM_Font[] = \r\n{\r\n";
    for (int k = 0; k < n; ++k) {
        const unichar_data_t &ch = font.chars[size_t(k)];
        s += prop ? "static const byte ROM_Font_" + F("%02d", k) + "[] = \t" + comments[size_t(k)] + "\r\n{\r\n\t" : "\t";
        // Bytes per character are height times the bytes per pixel row. For example, 16 wide at 1
        // bpp gives 2 bytes a row, so 16 rows give 32 bytes.
        const int count = font.header.height() * ((ch.width * bpp + 7) / 8);
        for (int i = 0; i < count; ++i) {
            s += F("0x%02X", ch.data[size_t(i)]);
            // A comma follows every value except the last value of a proportional character, or
            // the very last value of a monospaced font. That final value gets two spaces instead.
            // A line break follows every 16th value unless it is the character's last.
            if (i != count - 1 || (!prop && k != n - 1)) {
                s += ", ";
                if (i % 16 == 15 && i != count - 1)
                    s += "\r\n\t";
            } else {
                s += "  ";
            }
        }
        // Proportional characters close their own array. Monospaced lines end with the character's
        // comment.
        s += prop ? "\r\n};\r\n" : comments[size_t(k)] + "\r\n";
    }
    if (!prop) {
        s += "};\r\n\r\n";
    } else {
        // The proportional layout adds a table of code, width and array pointer; only its last
        // entry has no comma.
        s += "\r\n\r\nconst character_data_t ROM_Font[] = \r\n{\r\n";
        for (int k = 0; k < n; ++k)
            s += F("\t{ %3d, %3d, ", font.chars[size_t(k)].code, font.chars[size_t(k)].width) +
                 "(__packed byte *) ROM_Font_" + F("%02d", k) + " }" + (k != n - 1 ? "," : "") + "\r\n";
        s += "};\r\n\r\n";
    }
    // The font-table entry follows inside #if 0, so it is emitted but not compiled.
    s += "#if 0\r\n";
    s += prop ? "extern const character_data_t ROM_Font[];\t\t// include this line in flash.c\r\n\r\n"
              : "extern const byte ROM_Font[];\t\t// include this line in flash.c\r\n\r\n";
    s += "const font_table_t rom_fonts[] = \r\n{\r\n\t// --- copy this part into flash.c ---\r\n\t{\r\n";
    s += "\t\t\"" + font.header.font_name().toStdString() + "\",\t// char font_name[]\r\n";
    s += "\t\t0xFFFF,\t\t\t\t// word font_number\r\n";
    s += "\t\t(byte *) ROM_Font,\r\n";
    s += F("\t\t%d,\t\t\t\t\t// word no_of_chars\r\n", n);
    s += F("\t\t%d,\t\t\t\t\t// word first_char\r\n", font.chars.front().code);
    s += F("\t\t%d,\t\t\t\t\t// word last_char\r\n", font.chars.back().code);
    s += F("\t\t%d,\t\t\t\t\t// word width\r\n", font.header.width());
    s += F("\t\t%d,\t\t\t\t\t// word height\r\n", font.header.height());
    s += F("\t\t0x%02X,\t\t\t// dword properties\r\n", int(font.header.properties()));
    s += F("\t\t%d,\t\t\t\t\t\t// word horz_spacing\r\n", font.header.horz_spacing());
    s += F("\t\t%d,\t\t\t\t\t\t// word vert_spacing\r\n", font.header.vert_spacing());
    s += "\t\tNULL\t\t\t\t\t// byte *extras\r\n\t}\r\n\t// --- end of copying ---\r\n};\r\n#endif\r\n";
    return s;
}

// fc is built from fonts, backup and draw, so these must stay declared before it to be initialized
// first.
struct Exporter {
    std::vector<unifont_t> fonts;
    std::vector<unifont_t> backup;
    TDraw draw;
    TFontConvert fc{fonts, backup, draw};
    QString dir = vylatest::MakeScratchDir(QStringLiteral("csource"));

    // Replaces the font list with the one font, exports it as index 0 to font.c, and returns the
    // written bytes.
    QByteArray Export(const unifont_t &font)
    {
        fonts = {font};
        const QString path = dir + QStringLiteral("/font.c");
        QString error;
        EXPECT_TRUE(SaveFontFile(fc, 0, path, true, error)) << error.toStdString();
        return ReadAll(path);
    }
};

// Declares just the types and macros the export uses, so gcc can check it; __packed is defined
// empty.
const char *const FlashHeader = R"(#include <stddef.h>
#define __packed
typedef unsigned char byte;
typedef unsigned short word;
typedef unsigned int dword;
typedef struct { word code; word width; byte *data; } character_data_t;
typedef struct {
    char font_name[32]; word font_number; byte *char_table; word no_of_chars; word first_char;
    word last_char; word width; word height; dword properties; word horz_spacing; word vert_spacing;
    byte *extras;
} font_table_t;
)";

// Compiles the export, with its disabled table entry switched on.
bool CompilesAsC(const QString &dir, const QByteArray &source, QString &output)
{
    QFile header(dir + QStringLiteral("/flash.h"));
    if (!header.open(QIODevice::WriteOnly))
        return false;
    header.write(FlashHeader);
    header.close();
    QByteArray enabled = source;
    enabled.replace("#if 0\r\n", "#if 1\r\n");
    QFile file(dir + QStringLiteral("/check.c"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(enabled);
    file.close();
    QProcess gcc;
    gcc.setWorkingDirectory(dir);
    gcc.setProcessChannelMode(QProcess::MergedChannels);
    gcc.start(QStringLiteral("gcc"), {QStringLiteral("-fsyntax-only"), QStringLiteral("-Werror"),
                                      QStringLiteral("-Wall"), QStringLiteral("check.c")});
    if (!gcc.waitForFinished(60000))
        return false;
    output = QString::fromLocal8Bit(gcc.readAll());
    return gcc.exitStatus() == QProcess::NormalExit && gcc.exitCode() == 0;
}

} // namespace

TEST(FontCSource, MonospacedFontAsText)
{
    // 16 x 16 at 1 bit: 32 bytes a character, wrapped after the 16th value
    // but not after the last.
    unifont_t font = Filled(MakeFont(0x5B, 0x5D, 16, 16, 1));
    font.header.set_font_name("Mono 16");
    font.header.set_horz_spacing(2);
    font.header.set_vert_spacing(3);
    Exporter e;
    const QByteArray text = e.Export(font);
    EXPECT_EQ(text.toStdString(), Expected(font, {"// [", "// backslash", "// ]"}));
}

TEST(FontCSource, ProportionalFontAsText)
{
    // Widths 3, 8 and 13 at 2 bpp give 1, 2 and 4 bytes a row, so 10, 20 and 40 bytes for the 10
    // rows.
    unifont_t font = Filled(MakeFont(0x20, 0x22, 9, 10, 2, true, 65001u << 16));
    font.chars[0].code = 10;
    font.chars[1].code = 0x15C;
    font.chars[2].code = 321;
    for (int k = 0; k < 3; ++k) {
        font.chars[size_t(k)].width = uint16_t(3 + 5 * k);
        font.chars[size_t(k)].data.assign(size_t(10 * (((3 + 5 * k) * 2 + 7) / 8)), uint8_t(0xA0 + k));
    }
    font.header.set_font_name("Prop");
    Exporter e;
    const QByteArray text = e.Export(font);
    EXPECT_EQ(text.toStdString(), Expected(font, {"// U+000A", "// backslash", "// A"}));
    // 65001 shifted left 16 is 0xFDE90000; with the proportional bit and the bpp field at 1, the
    // low byte is 0x11.
    EXPECT_TRUE(text.contains("\t\t0xFDE90011,\t\t\t// dword properties\r\n"));
}

TEST(FontCSource, CommentsOfCodes)
{
    unifont_t font = Filled(MakeFont(0x20, 0x25, 2, 2, 1, true));
    // Codes 0, 13, 127 and 0x17F come out as U+ hex, 0xE9 as that raw byte, and 0x7E as the
    // character itself.
    const uint16_t codes[] = {0, 13, 127, 0x17F, 0xE9, 0x7E};
    for (int k = 0; k < 6; ++k)
        font.chars[size_t(k)].code = codes[k];
    Exporter e;
    const QByteArray text = e.Export(font);
    EXPECT_TRUE(text.contains("ROM_Font_00[] = \t// U+0000\r\n"));
    EXPECT_TRUE(text.contains("ROM_Font_01[] = \t// U+000D\r\n"));
    EXPECT_TRUE(text.contains("ROM_Font_02[] = \t// U+007F\r\n"));
    EXPECT_TRUE(text.contains("ROM_Font_03[] = \t// U+017F\r\n"));
    EXPECT_TRUE(text.contains("ROM_Font_04[] = \t// \xE9\r\n"));
    EXPECT_TRUE(text.contains("ROM_Font_05[] = \t// ~\r\n"));
}

TEST(FontCSource, ManyCharactersAndEmptyOnes)
{
    // MakeFont with these limits gives 101 characters, so the last index widens to three digits,
    // and its table entry ends without a comma.
    unifont_t font = Filled(MakeFont(0x20, 0x20 + 100, 3, 4, 1, true));
    // With width 0 the byte count is zero, leaving the array body as a single tab line.
    font.chars[1].width = 0;
    font.chars[1].data.clear();
    Exporter e;
    const QByteArray text = e.Export(font);
    EXPECT_TRUE(text.contains("static const byte ROM_Font_02[] = \t// \"\r\n"));
    EXPECT_TRUE(text.contains("static const byte ROM_Font_100[] = \t"));
    EXPECT_TRUE(text.contains("(__packed byte *) ROM_Font_100 }\r\n};"));
    // A character without pixel bytes still has its start and end text.
    EXPECT_TRUE(text.contains("static const byte ROM_Font_01[] = \t// !\r\n{\r\n\t\r\n};\r\n"));
}

TEST(FontCSource, FontWithoutCharactersIsRefused)
{
    unifont_t font = MakeFont(0x20, 0x20, 3, 4, 1);
    font.chars.clear();
    Exporter e;
    e.fonts = {font};
    QString error;
    const QString path = e.dir + QStringLiteral("/none.c");
    // An empty font is refused with an error message, and no file is created.
    EXPECT_FALSE(SaveFontFile(e.fc, 0, path, true, error));
    EXPECT_EQ(error, QStringLiteral("Error on writing font file\fThe font has no characters."));
    EXPECT_FALSE(QFile::exists(path));
}

TEST(FontCSource, ExportCompilesEvenWithAHostileName)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gcc")).isEmpty())
        GTEST_SKIP() << "no C compiler";
    for (bool prop : {false, true}) {
        SCOPED_TRACE(prop);
        unifont_t font = Filled(MakeFont(0x5A, 0x5E, 10, 9, 2, prop));
        font.chars[1].code = 0x15C;
        font.chars[2].code = 10;
        // The name holds a quote, a backslash, a newline and two control bytes. Quote and
        // backslash are expected with a backslash before them, and the other bytes as three-digit
        // octal escapes.
        font.header.set_font_name(QByteArray("a\"b\\\n\x01\x7f"));
        Exporter e;
        const QByteArray text = e.Export(font);
        EXPECT_TRUE(text.contains("\t\t\"a\\\"b\\\\\\012\\001\\177\",\t// char font_name[]\r\n"));
        QString output;
        EXPECT_TRUE(CompilesAsC(e.dir, text, output)) << output.toStdString();
    }
}
