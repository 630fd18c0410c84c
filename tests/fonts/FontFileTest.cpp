// The font file: the version-5 layout byte by byte, round trips, the older
// versions 2 and 3, a table of broken files, and failed writes that must
// leave the previous file alone.
#include "FontTestKit.h"

#include "fonts/file/FontFile.h"
#include "project/RecordBytes.h"
#include "project/char_filters/CharFilterBlock.h"
#include "project/char_filters/CharFilterFields.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fonttest;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates any old content. A failing ASSERT here ends only this helper; the calling test runs on
// with the failure recorded.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Read and write at byte offsets of a QByteArray through the project's byte helpers; offsets are
// not checked against the array size.
uint32_t U32(const QByteArray &b, int off) { return vylabytes::GetU32(reinterpret_cast<const uint8_t *>(b.constData()) + off); }
uint16_t U16(const QByteArray &b, int off) { return vylabytes::GetU16(reinterpret_cast<const uint8_t *>(b.constData()) + off); }
void SetU32(QByteArray &b, int off, uint32_t v) { vylabytes::PutU32(reinterpret_cast<uint8_t *>(b.data()) + off, v); }
void SetU16(QByteArray &b, int off, uint16_t v) { vylabytes::PutU16(reinterpret_cast<uint8_t *>(b.data()) + off, v); }

// Builds an enabled filter named Latin whose stored range count is kept equal to the number of
// ranges given.
TCharFilter MakeFilter(bool include, std::vector<TCharFilterItem> ranges)
{
    TCharFilter f;
    SetCharFilterName(f, QStringLiteral("Latin"));
    SetCharFilterEnabled(f, true);
    SetCharFilterInclude(f, include);
    f.Ranges = std::move(ranges);
    SetCharFilterRangeCount(f, int32_t(f.Ranges.size()));
    return f;
}

// A small 3-bit proportional font with every pixel value, an information
// block and two filters.
unifont_t MakeThreeBitFont()
{
    // The properties' top 16 bits carry code page 65001; these are the same bits the version-3
    // test reads 1250 back from.
    unifont_t f = MakeFont(0x41, 0x44, 5, 6, 3, true, 0x0C | (65001u << 16));
    f.header.set_font_name("Three Bit");
    f.header.set_font_number(7);
    f.header.set_horz_spacing(2);
    f.header.set_vert_spacing(1);
    f.header.set_extras(0x12345678);
    // A fixed seed makes every run produce the same pixels, so byte comparisons can be repeated.
    std::mt19937 rng(5);
    for (unichar_data_t &ch : f.chars) {
        // Widths run from 3 to 6 by code: 0x41 gives 3 + 1 = 4 and 0x44 gives 3 + 0 = 3, so the
        // font is proportional.
        ch.width = uint16_t(3 + ch.code % 4);
        Pixels p(ch.width, 6, 3);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < ch.width; ++x)
                p.at(x, y) = int(rng() % 8);
        ch.data = Pack(p, ch.code).data;
    }
    f.info.set_valid(1);
    f.info.set_face_name(QStringLiteral("DejaVu Sans"));
    f.info.set_point_size(12);
    f.info.set_top_offset(3);
    f.info.set_bits_per_pixel(3);
    f.info.set_aa_mode(2);
    // One include filter and one exclude filter, the second with two ranges, so the filter block
    // holds more than one range per filter.
    f.filters = {MakeFilter(true, {{0x20, 0xFF}}), MakeFilter(false, {{0x41, 0x5A}, {0x100, 0x17F}})};
    return f;
}

// Holds one test's fonts, conversion object and scratch folder. fc is declared after fonts, backup
// and draw, which it is built from, so those members exist before fc is constructed.
struct Files {
    std::vector<unifont_t> fonts;
    std::vector<unifont_t> backup;
    TDraw draw;
    TFontConvert fc{fonts, backup, draw};
    QString dir;
    // Each test passes its own name, which gives it a folder of its own.
    explicit Files(const char *name) : dir(vylatest::MakeScratchDir(QString::fromLatin1(name))) {}
    QString Path(const char *file) const { return dir + QLatin1Char('/') + QString::fromLatin1(file); }
};

// Page form of a character: (height + 7) / 8 pages of `width` bytes, bit
// (y mod 8) of byte (y / 8) x width + x is the pixel (x, y).
QByteArray ToPages(const Pixels &p)
{
    // Pages round up: a height of 10 gives (10 + 7) / 8 = 2 pages, and a height of 8 gives 1.
    const int pages = (p.height + 7) / 8;
    QByteArray out(pages * p.width, '\0');
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.at(x, y))
                out[(y / 8) * p.width + x] = char(uint8_t(out[(y / 8) * p.width + x]) | (1 << (y % 8)));
    return out;
}

// A 1-bit pattern with a pixel on where (7x + 3y + seed) % 5 is below 2. Callers pass each
// character code as the seed, so each glyph differs; for seed 0x30, pixel (0, 0) gives 48 % 5 = 3,
// which is off.
Pixels Checker(int width, int height, int seed)
{
    Pixels p(width, height, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.at(x, y) = ((x * 7 + y * 3 + seed) % 5) < 2;
    return p;
}

// A 152-byte file header with the 9-byte magic padded with zeros to 12 bytes, the version at 12
// and the font block offset 152 at 20; every other field is zero.
QByteArray FileHeader(uint32_t version)
{
    QByteArray h(152, '\0');
    std::memcpy(h.data(), "vylp-font", 9);
    SetU32(h, 12, version);
    SetU32(h, 20, 152);
    return h;
}

} // namespace

// ------------------------------------------------------------ version 5

TEST(FontFile, LayoutOfAVersion5File)
{
    Files t("fontfile-layout");
    t.fonts = {MakeThreeBitFont()};
    const unifont_t &font = t.fonts[0];
    QString error = QStringLiteral("stale");
    ASSERT_TRUE(SaveFontFile(t.fc, 0, t.Path("a.vylp-font"), false, error));
    EXPECT_TRUE(error.isEmpty());
    const QByteArray b = ReadAll(t.Path("a.vylp-font"));

    // Four characters, one table entry each.
    const int n = 4;
    int pixels = 0;
    for (const unichar_data_t &ch : font.chars)
        pixels += 6 * RowBytes(ch.width, 3);
    // The font block is the 60-byte header, then an 8-byte table entry per character, then the
    // pixels.
    const int F = 60 + 8 * n + pixels;
    uint32_t filterSize = 0;
    const QByteArray filterBlock = SerializeCharFilters(font.filters, filterSize);

    // File header layout: magic padded to 12 bytes, version 5, font block size at 16 and offset
    // 152 at 20, information size 1125 at 24 and offset 152 + F at 28, filter size at 32 and
    // offset at 36. Bytes 40 to 151 are zero, and the filter block ends the file.
    EXPECT_EQ(b.left(12), QByteArray("vylp-font\0\0\0", 12));
    EXPECT_EQ(U32(b, 12), 5u);
    EXPECT_EQ(U32(b, 16), uint32_t(F));
    EXPECT_EQ(U32(b, 20), 152u);
    EXPECT_EQ(U32(b, 24), 1125u);
    EXPECT_EQ(U32(b, 28), uint32_t(152 + F));
    EXPECT_EQ(U32(b, 32), filterSize);
    EXPECT_EQ(U32(b, 36), uint32_t(152 + F + 1125));
    EXPECT_EQ(b.mid(40, 112), QByteArray(112, '\0'));
    EXPECT_EQ(b.size(), 152 + F + 1125 + int(filterSize));

    // The font header as the font holds it, except the table offset.
    QByteArray header(reinterpret_cast<const char *>(font.header.bytes.data()), 60);
    // The table offset is stored at header byte 34 and points just past the 60-byte header.
    SetU32(header, 34, 60);
    EXPECT_EQ(b.mid(152, 60), header);

    // Table entries start at 152 + 60 = 212. Pixel offsets count from the start of the file, so
    // the first character's data begins at 212 + 8 * 4 = 244, and each later one starts where the
    // previous one ends.
    uint32_t offset = 212 + 8 * n;
    for (int k = 0; k < n; ++k) {
        const unichar_data_t &ch = font.chars[size_t(k)];
        EXPECT_EQ(U16(b, 212 + 8 * k), ch.code);
        EXPECT_EQ(U16(b, 212 + 8 * k + 2), ch.width);
        EXPECT_EQ(U32(b, 212 + 8 * k + 4), offset);
        EXPECT_EQ(b.mid(int(offset), int(ch.data.size())),
                  QByteArray(reinterpret_cast<const char *>(ch.data.data()), int(ch.data.size())));
        offset += uint32_t(ch.data.size());
    }
    // The 1125-byte information block and the serialized filters are written as the font holds
    // them.
    EXPECT_EQ(b.mid(152 + F, 1125), QByteArray(reinterpret_cast<const char *>(font.info.bytes.data()), 1125));
    EXPECT_EQ(b.mid(152 + F + 1125), filterBlock);
    // Saving leaves the conversion object's current font index at 0.
    EXPECT_EQ(t.fc.GetCurrFontIndex(), 0);
}

TEST(FontFile, RoundTripKeepsEverything)
{
    Files t("fontfile-roundtrip");
    unifont_t withoutFilters = MakeThreeBitFont();
    withoutFilters.filters.clear();
    unifont_t empty = MakeFont(0x20, 0x20, 4, 8, 1);
    empty.chars.clear();
    empty.header.set_no_of_chars(0);
    // Three fonts: one with filters, one without, and one with no characters.
    t.fonts = {MakeThreeBitFont(), withoutFilters, empty};

    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const QString path = t.Path("round.vylp-font");
        QString error;
        ASSERT_TRUE(SaveFontFile(t.fc, n, path, false, error)) << error.toStdString();
        // back starts with other characters and a filter, so the checks show that loading replaces
        // every part rather than merging.
        unifont_t back = MakeFont(0x30, 0x31, 3, 3, 1);
        back.filters = {MakeFilter(true, {{1, 2}})};
        ASSERT_TRUE(LoadFontFile(path, back, error)) << error.toStdString();
        unifont_t expected = t.fonts[size_t(n)];
        // Saving writes 60 as the character table offset, so the loaded header carries 60 there.
        expected.header.set_character_table(60);
        EXPECT_EQ(back.header, expected.header);
        EXPECT_EQ(back.chars, expected.chars);
        EXPECT_EQ(back.info, expected.info);
        EXPECT_EQ(back.filters, expected.filters);

        const QByteArray b = ReadAll(path);
        if (n >= 1) {
            // No filters: size 0, offset at the end of the file.
            EXPECT_EQ(U32(b, 32), 0u);
            EXPECT_EQ(U32(b, 36), uint32_t(b.size()));
        }
        if (n == 2) {
            // With no characters, the font block is just the 60-byte header.
            EXPECT_EQ(U32(b, 16), 60u);
        }
    }
}

// Index 1 is past the only font: the save fails, clears the stale error text and creates no file.
// Index -1 fails as well.
TEST(FontFile, SaveGuardsTheIndex)
{
    Files t("fontfile-index");
    t.fonts = {MakeThreeBitFont()};
    QString error = QStringLiteral("stale");
    EXPECT_FALSE(SaveFontFile(t.fc, 1, t.Path("x.vylp-font"), false, error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(t.Path("x.vylp-font")));
    EXPECT_FALSE(SaveFontFile(t.fc, -1, t.Path("x.vylp-font"), true, error));
}

// Fields without terminators: 32 'N' bytes over the font name read back as 31. 'x' written as
// UTF-16 units over bytes 1 to 1028 of the information block fills both the path field and the
// face field with no terminator, and each reads back as 256 units.
TEST(FontFile, UnterminatedTextsAreCut)
{
    Files t("fontfile-unterminated");
    t.fonts = {MakeThreeBitFont()};
    QString error;
    ASSERT_TRUE(SaveFontFile(t.fc, 0, t.Path("a.vylp-font"), false, error));
    QByteArray b = ReadAll(t.Path("a.vylp-font"));
    // The font name field starts the font header at file offset 152.
    std::memset(b.data() + 152, 'N', 32);
    // The information block follows the font block, whose size is stored at 16.
    const int info = int(152 + U32(b, 16));
    for (int i = 1; i < 1029; i += 2) {
        b[info + i] = 'x';
        b[info + i + 1] = 0;
    }
    WriteAll(t.Path("a.vylp-font"), b);
    unifont_t back;
    ASSERT_TRUE(LoadFontFile(t.Path("a.vylp-font"), back, error));
    EXPECT_EQ(back.header.font_name(), QByteArray(31, 'N'));
    EXPECT_EQ(back.info.source_path(), QString(256, QLatin1Char('x')));
    EXPECT_EQ(back.info.face_name(), QString(256, QLatin1Char('x')));
}

// ------------------------------------------------------ versions 2 and 3

TEST(FontFile, Version2FixedAndProportional)
{
    // After the file header, version 2 has a 42-byte header: first and last character at 3 and 4,
    // height at 5, width at 6, the proportional flag at 7, the spacings at 8 and 9, and the name
    // from 10. Both the fixed and the proportional form are checked.
    Files t("fontfile-v2");
    const int first = 0x30, last = 0x32, height = 10, width = 6;
    for (bool proportional : {false, true}) {
        SCOPED_TRACE(proportional);
        QByteArray file = FileHeader(2);
        QByteArray head(42, '\0');
        head[3] = char(first);
        head[4] = char(last);
        head[5] = char(height);
        head[6] = char(width);
        head[7] = char(proportional ? 1 : 0);
        head[8] = 2;
        head[9] = 1;
        std::memcpy(head.data() + 10, "Old Two", 7);
        file += head;
        std::vector<Pixels> glyphs;
        QByteArray pixels;
        std::vector<uint32_t> offsets;
        for (int c = first; c <= last; ++c) {
            // Proportional widths grow by 2, giving 3, 5 and 7; the fixed form uses 6 for every
            // character.
            const int w = proportional ? 3 + (c - first) * 2 : width;
            glyphs.push_back(Checker(w, height, c));
            offsets.push_back(uint32_t(pixels.size()));
            pixels += ToPages(glyphs.back());
        }
        // There is one more offset than characters: the last marks the end of the pixels, so each
        // character's size follows from the next offset.
        offsets.push_back(uint32_t(pixels.size()));
        // Only the proportional form has an offset table; a fixed file goes straight to the
        // pixels.
        if (proportional)
            for (uint32_t o : offsets) {
                QByteArray v(4, '\0');
                SetU32(v, 0, o);
                file += v;
            }
        file += pixels;
        WriteAll(t.Path("old.vylp-font"), file);

        unifont_t font;
        QString error;
        ASSERT_TRUE(LoadFontFile(t.Path("old.vylp-font"), font, error)) << error.toStdString();
        EXPECT_EQ(font.header.font_name(), QByteArray("Old Two"));
        EXPECT_EQ(font.header.first_char(), first);
        EXPECT_EQ(font.header.last_char(), last);
        EXPECT_EQ(font.header.height(), height);
        // Byte 8 became the horizontal spacing and byte 9 the vertical spacing.
        EXPECT_EQ(font.header.horz_spacing(), 2);
        EXPECT_EQ(font.header.vert_spacing(), 1);
        ASSERT_EQ(font.chars.size(), 3u);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(font.chars[k].code, first + int(k));
            EXPECT_EQ(font.chars[k].width, glyphs[k].width);
            EXPECT_EQ(Unpack(font.chars[k], height, 1), glyphs[k]);
        }
        // Old files have no information or filter block, so both stay at their defaults.
        EXPECT_EQ(font.info, font_file_info_t());
        EXPECT_TRUE(font.filters.empty());
    }
}

TEST(FontFile, Version3Proportional)
{
    Files t("fontfile-v3");
    const int first = 0x41, last = 0x43, height = 12;
    font_header56_t h;
    h.set_font_name("Old Three");
    h.set_first_char(first);
    h.set_last_char(last);
    h.set_width(9);
    h.set_height(height);
    // Bit 0 is set, and a table follows; code page 1250 goes in the top 16 bits.
    h.set_properties(1 | (1250u << 16));
    h.set_no_of_chars(3);
    QByteArray file = FileHeader(3) + QByteArray(reinterpret_cast<const char *>(h.bytes.data()), 56);
    QByteArray pixels, table;
    std::vector<Pixels> glyphs;
    for (int c = first; c <= last; ++c) {
        glyphs.push_back(Checker(4 + c - first, height, c));
        QByteArray e(8, '\0');
        SetU16(e, 0, uint16_t(c));
        SetU16(e, 2, uint16_t(glyphs.back().width));
        // Here offsets count from the start of the pixel data, unlike the file offsets of version
        // 5.
        SetU32(e, 4, uint32_t(pixels.size()));
        table += e;
        pixels += ToPages(glyphs.back());
    }
    WriteAll(t.Path("v3.vylp-font"), file + table + pixels);
    unifont_t font;
    QString error;
    ASSERT_TRUE(LoadFontFile(t.Path("v3.vylp-font"), font, error)) << error.toStdString();
    EXPECT_EQ(font.header.CodePage(), 1250);
    ASSERT_EQ(font.chars.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(Unpack(font.chars[k], height, 1), glyphs[k]);
}

// A version-3 header whose character count disagrees with its first and
// last character: the font holds the span's characters, and saving it and
// loading the saved file gives the same characters back, for a count below
// and above the span.
TEST(FontFile, Version3CountOtherThanItsSpanSurvivesASave)
{
    // A fixed font of four characters, 0x41 to 0x44: the properties are left clear and there is no
    // table. Its stored count says 2 or 9.
    Files t("fontfile-v3-count");
    const int first = 0x41, last = 0x44, height = 9, width = 5;
    for (uint16_t count : {uint16_t(2), uint16_t(9)}) {
        SCOPED_TRACE(count);
        font_header56_t h;
        h.set_font_name("Counted");
        h.set_first_char(first);
        h.set_last_char(last);
        h.set_width(width);
        h.set_height(height);
        h.set_no_of_chars(count);
        QByteArray pixels;
        for (int c = first; c <= last; ++c)
            pixels += ToPages(Checker(width, height, c));
        WriteAll(t.Path("v3.vylp-font"), FileHeader(3) + QByteArray(reinterpret_cast<const char *>(h.bytes.data()), 56) + pixels);

        unifont_t font;
        QString error;
        ASSERT_TRUE(LoadFontFile(t.Path("v3.vylp-font"), font, error)) << error.toStdString();
        // The span decides, not the stored count: the font gets four characters, and its count is
        // corrected to 4.
        ASSERT_EQ(font.chars.size(), size_t(last - first + 1));
        EXPECT_EQ(font.header.no_of_chars(), font.chars.size());

        t.fonts = {font};
        ASSERT_TRUE(SaveFontFile(t.fc, 0, t.Path("saved.vylp-font"), false, error)) << error.toStdString();
        // The saved count, at font header byte 38, matches the characters.
        EXPECT_EQ(U16(ReadAll(t.Path("saved.vylp-font")), 152 + 38), font.chars.size());
        unifont_t again;
        ASSERT_TRUE(LoadFontFile(t.Path("saved.vylp-font"), again, error)) << error.toStdString();
        EXPECT_EQ(again.chars, font.chars);
        EXPECT_EQ(again.header.no_of_chars(), font.chars.size());
    }
}

// ------------------------------------------------------------ bad files

TEST(FontFile, BrokenFilesAreRefused)
{
    Files t("fontfile-broken");
    t.fonts = {MakeThreeBitFont()};
    QString error;
    ASSERT_TRUE(SaveFontFile(t.fc, 0, t.Path("good.vylp-font"), false, error));
    const QByteArray good = ReadAll(t.Path("good.vylp-font"));
    // Size of the good font block, used below to cut the file and to aim offsets.
    const int F = int(U32(good, 16));
    const QString invalid = QStringLiteral("Unable to load font\fThe selected file contains invalid data.");
    const QString structure = QStringLiteral("Unable to load font\fFound invalid font file structure.");

    // Copies the good file and applies one change, so each case differs from it in just one way.
    auto modified = [&](auto change) {
        QByteArray b = good;
        change(b);
        return b;
    };
    // A version-2 proportional header for characters 0x20 and 0x21 with height 0, followed by
    // three zero offsets.
    QByteArray v2Zero = FileHeader(2) + QByteArray(42, '\0');
    v2Zero[152 + 3] = 0x20;
    v2Zero[152 + 4] = 0x21;
    v2Zero[152 + 7] = 1; // proportional, height 0
    v2Zero += QByteArray(12, '\0');

    struct Case {
        const char *name;
        QByteArray bytes;
        QString message;
    };
    // Byte 9 is the first padding byte after the magic, so the padding is checked as well.
    // Versions 0 and 6 are invalid, while version 1 has its own outdated message. The too-many
    // case sets a count whose table alone, at 8 bytes per entry, fills the whole block, and a
    // block size of 59 is below the 60-byte header.
    const std::vector<Case> cases = {
        {"short header", good.left(151), invalid},
        {"magic", modified([](QByteArray &b) { b[9] = 'X'; }), invalid},
        {"version 0", modified([](QByteArray &b) { SetU32(b, 12, 0); }), invalid},
        {"version 6", modified([](QByteArray &b) { SetU32(b, 12, 6); }), invalid},
        {"version 1", modified([](QByteArray &b) { SetU32(b, 12, 1); }),
         QStringLiteral("Unable to load font\fOutdated font file structure is not supported.")},
        {"block offset", modified([](QByteArray &b) { SetU32(b, 20, 153); }), invalid},
        {"font block cut", good.left(152 + F - 1), invalid},
        {"huge font block", modified([](QByteArray &b) { SetU32(b, 16, 0xFFFFFFF0u); }), invalid},
        {"info size 7", modified([](QByteArray &b) { SetU32(b, 24, 7); }),
         QStringLiteral("Unable to load font\fFont information has invalid size.")},
        {"info cut", good.left(152 + F + 1000), QStringLiteral("Unable to load font\fUnable to load font information.")},
        {"filters cut", good.left(good.size() - 1),
         QStringLiteral("Unable to load font\fUnable to load character filter information.")},
        {"entry past the block", modified([&](QByteArray &b) { SetU32(b, 212 + 8 * 3 + 4, uint32_t(152 + F - 2)); }),
         structure},
        {"entry before the block", modified([&](QByteArray &b) { SetU32(b, 212 + 4, 100); }), structure},
        {"too many chars", modified([&](QByteArray &b) { SetU16(b, 152 + 38, uint16_t(F / 8)); }), structure},
        {"block below a header", modified([&](QByteArray &b) { SetU32(b, 16, 59); }), structure},
        {"v2 height 0", v2Zero, structure},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(t.Path("bad.vylp-font"), c.bytes);
        unifont_t font;
        // Cleared so each compared message comes from this load.
        error.clear();
        EXPECT_FALSE(LoadFontFile(t.Path("bad.vylp-font"), font, error));
        EXPECT_EQ(error, c.message);
    }
    unifont_t font;
    // A missing file has its own open message.
    EXPECT_FALSE(LoadFontFile(t.Path("missing.vylp-font"), font, error));
    EXPECT_EQ(error, QStringLiteral("Unable to load font\fUnable to open selected file."));
}

TEST(FontFile, BrokenOldFilesAreRefused)
{
    Files t("fontfile-broken-old");
    // Builds a version-2 file of width 8 with the given offsets, followed by `pixels` bytes of
    // 0x55.
    auto v2 = [](int first, int last, int height, bool proportional, std::vector<uint32_t> offsets, int pixels) {
        QByteArray b = FileHeader(2) + QByteArray(42, '\0');
        b[152 + 3] = char(first);
        b[152 + 4] = char(last);
        b[152 + 5] = char(height);
        b[152 + 6] = 8;
        b[152 + 7] = char(proportional);
        for (uint32_t o : offsets) {
            QByteArray v(4, '\0');
            SetU32(v, 0, o);
            b += v;
        }
        return b + QByteArray(pixels, '\x55');
    };
    const QString structure = QStringLiteral("Unable to load font\fFound invalid font file structure.");
    struct Case {
        const char *name;
        QByteArray bytes;
        QString message;
    };
    // The fixed-pixels case needs four characters of 8 bytes each, one page at height 8, which is
    // 32 bytes, and gets 31. The offsets-cut case needs three offsets for two characters but gets
    // two and no pixels, so reading fails with the invalid-data message rather than the structure
    // one.
    const std::vector<Case> cases = {
        {"last below first", v2(0x41, 0x40, 8, false, {}, 64), structure},
        {"falling offsets", v2(0x41, 0x42, 8, true, {0, 16, 8}, 64), structure},
        {"pixels beyond the file", v2(0x41, 0x42, 8, true, {0, 8, 1000}, 64), structure},
        {"fixed pixels beyond the file", v2(0x41, 0x44, 8, false, {}, 31), structure},
        {"offsets cut", v2(0x41, 0x42, 8, true, {0, 8}, 0),
         QStringLiteral("Unable to load font\fThe selected file contains invalid data.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(t.Path("bad.vylp-font"), c.bytes);
        unifont_t font;
        QString error;
        EXPECT_FALSE(LoadFontFile(t.Path("bad.vylp-font"), font, error));
        EXPECT_EQ(error, c.message);
    }
}

// A filter block that fails its check is dropped without failing the load, and the characters
// still load.
TEST(FontFile, FilterBlockThatFailsItsCheckLoadsWithoutFilters)
{
    Files t("fontfile-badfilters");
    t.fonts = {MakeThreeBitFont()};
    QString error;
    ASSERT_TRUE(SaveFontFile(t.fc, 0, t.Path("a.vylp-font"), false, error));
    QByteArray b = ReadAll(t.Path("a.vylp-font"));
    const int filters = int(U32(b, 36));
    // Changes the first byte of the filter block.
    b[filters] = 'X'; // magic
    WriteAll(t.Path("a.vylp-font"), b);
    unifont_t font;
    ASSERT_TRUE(LoadFontFile(t.Path("a.vylp-font"), font, error));
    EXPECT_TRUE(font.filters.empty());
    EXPECT_EQ(font.chars, t.fonts[0].chars);

    // Information size 0: a zeroed block; what follows the font block is
    // then taken for the filter block, which fails its check.
    b = ReadAll(t.Path("a.vylp-font"));
    // Sets the first filter byte back to 'V', so only the information size differs in this case.
    b[filters] = 'V';
    SetU32(b, 24, 0);
    WriteAll(t.Path("a.vylp-font"), b);
    ASSERT_TRUE(LoadFontFile(t.Path("a.vylp-font"), font, error));
    EXPECT_EQ(font.info, font_file_info_t());
    EXPECT_TRUE(font.filters.empty());
    EXPECT_EQ(font.chars, t.fonts[0].chars);
}

// ----------------------------------------------------------- writing

TEST(FontFile, SaveIntoMissingFolder)
{
    Files t("fontfile-nofolder");
    t.fonts = {MakeThreeBitFont()};
    // The same open message comes whether the C source flag is set or not.
    for (bool cSource : {false, true}) {
        QString error;
        EXPECT_FALSE(SaveFontFile(t.fc, 0, t.Path("no/such/folder/a.vylp-font"), cSource, error));
        EXPECT_EQ(error, QStringLiteral("Error on writing font file\fCan not open file for write."));
    }
}

// Writes a font meant to exceed 4096 bytes in a child process whose file size limit is 4096, so
// the write fails part way. The previous file must stay byte for byte, and no other file may be
// left in the folder.
TEST(FontFile, FailedWriteKeepsThePreviousFile)
{
    Files t("fontfile-partial");
    // 96 characters, 0x20 to 0x7F, each 40 x 40 at 4 bits.
    unifont_t big = MakeFont(0x20, 0x7F, 40, 40, 4);
    for (unichar_data_t &ch : big.chars)
        std::fill(ch.data.begin(), ch.data.end(), uint8_t(ch.code));
    t.fonts = {big};
    const QString path = t.Path("keep.vylp-font");
    const QByteArray previous("the previous file, byte for byte");
    WriteAll(path, previous);

    for (bool cSource : {false, true}) {
        SCOPED_TRACE(cSource);
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        // The size limit is set only in the child, so it does not affect the test process.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending
            // the process, so the error path runs.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
            QString error;
            const bool ok = SaveFontFile(t.fc, 0, path, cSource, error);
            const QByteArray text = error.toUtf8();
            (void)!write(pipeFds[1], text.constData(), size_t(text.size()));
            // _exit skips the atexit handlers and static destructors copied from the parent; the
            // exit code carries the result.
            _exit(ok ? 0 : 1);
        }
        // The parent closes its write end so the read loop below sees end of file once the child
        // exits.
        close(pipeFds[1]);
        QByteArray message;
        char buffer[512];
        ssize_t got;
        while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
            message.append(buffer, int(got));
        close(pipeFds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // Exit code 1 means SaveFontFile returned false.
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_TRUE(message.startsWith("Error on writing font file\f")) << message.constData();
        EXPECT_GT(message.size(), int(strlen("Error on writing font file\f")));
        EXPECT_EQ(ReadAll(path), previous);
        // Only the previous file remains; no partly written or temporary file is left.
        EXPECT_EQ(QDir(t.dir).entryList(QDir::Files).size(), 1);
    }
}
