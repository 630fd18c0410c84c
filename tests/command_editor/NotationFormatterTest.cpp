// The formatter: command bytes back to notation text.
#include "CodecTestSupport.h"
#include "command_editor/codec/InterpretCommand.h"

#include <gtest/gtest.h>

#include <QList>
#include <QStringList>

using codectest::Hex;

namespace {

// One formatting case holds the bytes as spaced hex pairs, the mode (0 for the macro rows, 1 for
// the message rows), the code page and the expected notation.
struct TFormatCase {
    const char *Bytes;
    int Mode;
    int CodePage;
    const char16_t *Text;
};

// Worked rows: "AA AA" formats as \xAA, so a doubled AA stands for one data byte. A string command
// closed by its zero ends with \0 and a space before the next command, while one without the zero
// ends in a line break. In 65001 messages, "00 48 00 69" is two characters, high byte first.
const TFormatCase FormatCases[] = {
    // Macros.
    {"AA 44 4C 00 0A", 0, 1252, u"\\iDL\\x00\\x0A"},
    {"AA AA", 0, 1252, u"\\xAA"},
    {"AA 44 4C 41 42 43", 0, 1252, u"\\iDLAB\\x43"},
    {"AA 44 00 41", 0, 1252, u"\\iD\\x00\\x41"},
    {"AA 44 20 41", 0, 1252, u"\\iD\\x20A"},
    {"AA 44 5C 7B", 0, 1252, u"\\iD\\x5C\\x7B"},
    {"41 AA 44 4C", 0, 1252, u"\\x41 \\iDL"},
    {"AA 44 54 48 69 00 AA 44 4C", 0, 1252, u"\\iDTHi\\0 \\iDL"},
    {"AA 44 54 48 69 AA 44 4C", 0, 1252, u"\\iDTHi\n\\iDL"},
    {"AA 44 54 48 69 00 41 AA 44 4C", 0, 1252, u"\\iDTHi\\0 \\x41 \\iDL"},
    {"AA 53 77 00 68 69 00", 0, 1252, u"\\iSw\\x00hi\\0"},
    {"AA 44 55 30 AA AA 00 00", 0, 1252, u"\\iDU\u30AA\\0"},
    {"AA 44 55 00 41 AA AA AA AA 00 AA AA 00 00", 0, 1252, u"\\iDUA\uAAAA\u00AA\\0"},
    {"AA 44 55 00 5C 00 01 00 09 00 0A 00 0D 00 1B 00 00", 0, 1252, u"\\iDU\\\\\\X0001\\t\\n\\r\\e\\0"},
    {"AA 44 54 5C 09 0D 0A 1B 7F 41 20 7B AA AA 00", 0, 1252, u"\\iDT\\\\\\t\\r\\n\\e\\x7FA {\u00AA\\0"},
    {"AA 44 54 AA AA 00", 0, 1251, u"\\iDT\u0404\\0"},
    {"AA 44 54 AA AA 00", 0, 932, u"\\iDT\uFF6A\\0"},
    {"AA 44 54 AA AA 00", 0, 65001, u"\\iDT\\xAA\\0"},
    {"AA 41 46 FF FE 41 00", 0, 1252, u"\\iAF\\xFF\\xFEA\\0"},
    {"AA 44 55 41", 0, 1252, u"\\iDU\u4100"},
    {"", 0, 1252, u""},
    // Messages.
    {"48 69 0D 0A 00", 1, 1252, u"Hi\\r\\n"},
    {"43 3A 5C 6E 65 77 00", 1, 1252, u"C:\\\\new"},
    {"00 31 00", 1, 1252, u"\\x001"},
    {"41 00 7B 00", 1, 1252, u"A\\x00{"},
    {"41 00 42 00 00 00", 1, 1252, u"A\\0B\\0\\0"},
    {"81 00", 1, 1252, u"\\x81"},
    {"1B 09 AA 80 00", 1, 1252, u"\\e\t\u00AA\u20AC"},
    {"C0 AA 00", 1, 1251, u"\u0410\u0404"},
    {"41 42", 1, 1252, u"AB"},
    {"00 48 00 69", 1, 65001, u"Hi"},
    {"00 48 00 00 00 69 00 00", 1, 65001, u"H\\0i"},
    {"30 42 00 5C 00 0A 00 00", 1, 65001, u"\u3042\\\\\\n"},
};

} // namespace

TEST(NotationFormatter, TableOfCases)
{
    const TInterpretCommand codec;
    for (const TFormatCase &c : FormatCases) {
        SCOPED_TRACE(std::string(c.Bytes) + " mode " + std::to_string(c.Mode) + " cp " +
                     std::to_string(c.CodePage));
        // Hex turns the spaced pairs into bytes, and the count passed is their full size.
        const QByteArray bytes = Hex(c.Bytes);
        EXPECT_EQ(codec.FormatBytes(bytes, bytes.size(), c.Mode, c.CodePage),
                  QString::fromStdU16String(c.Text));
    }
}

TEST(NotationFormatter, CommandsShareLinesOfAtMostSixtyCharacters)
{
    const TInterpretCommand codec;
    QByteArray bytes;
    // Sixteen identical commands: fifteen share the first line with single spaces, and the
    // sixteenth starts a new line.
    for (int i = 0; i < 16; ++i)
        bytes += Hex("AA 44 4C");
    QStringList first(15, QStringLiteral("\\iDL"));
    EXPECT_EQ(codec.FormatBytes(bytes, bytes.size(), 0, 1252),
              first.join(u' ') + QStringLiteral("\n\\iDL"));
}

TEST(NotationFormatter, CountIsClampedToTheBytesPresent)
{
    const TInterpretCommand codec;
    const QByteArray bytes = Hex("AA 44 4C");
    // A count of 100 is cut to the three bytes present, a negative count gives empty text, and
    // count 2 formats only the first two bytes. In message mode, count 1 stops before 'B'.
    EXPECT_EQ(codec.FormatBytes(bytes, 100, 0, 1252), QStringLiteral("\\iDL"));
    EXPECT_EQ(codec.FormatBytes(bytes, -3, 0, 1252), QString());
    EXPECT_EQ(codec.FormatBytes(bytes, 2, 0, 1252), QStringLiteral("\\iD"));
    EXPECT_EQ(codec.FormatBytes(Hex("41 42 00"), 1, 1, 1252), QStringLiteral("A"));
}

TEST(NotationFormatter, HookRewritesEachCommandWithoutTheNextIntroducer)
{
    TInterpretCommand codec;
    QList<QByteArray> seen;
    QList<int> pages;
    // The hook gets each command's text, its bytes up to but not including the next AA, and the
    // code page. Returning true puts the hook's text into the output.
    codec.OnFormatCommand = [&](QString &text, const QByteArray &bytes, int codePage) {
        seen << bytes;
        pages << codePage;
        if (bytes.startsWith(Hex("AA 44 4C"))) {
            text = QStringLiteral("\\iDL{line}");
            return true;
        }
        text.clear(); // a hook that leaves nothing keeps the formatter's text
        return false;
    };
    const QByteArray bytes = Hex("41 AA 44 4C AA 44 54 48 69 00 AA 5A");
    EXPECT_EQ(codec.FormatBytes(bytes, bytes.size(), 0, 1251),
              QStringLiteral("\\x41 \\iDL{line} \\iDTHi\\0 \\iZ"));
    // The leading 41 before the first AA is passed as a unit of its own, and every call gets the
    // page 1251 given to FormatBytes.
    EXPECT_EQ(seen, (QList<QByteArray>{Hex("41"), Hex("AA 44 4C"), Hex("AA 44 54 48 69 00"),
                                       Hex("AA 5A")}));
    EXPECT_EQ(pages, (QList<int>{1251, 1251, 1251, 1251}));

    // Messages are plain text: no hook.
    seen.clear();
    EXPECT_EQ(codec.FormatBytes(Hex("41 00"), 2, 1, 1251), QStringLiteral("A"));
    EXPECT_TRUE(seen.isEmpty());
}
