// The font-face layer, the character converter and the conversion of
// installed fonts, with Debian's DejaVu fonts. Checked by properties, not
// by pixel goldens.
#include "FontConfigScope.h"
#include "FontTestKit.h"

#include "fonts/file/FontFile.h"
#include "fonts/filters/CharFilterTables.h"
#include "foundation/Error.h"
#include "project/EEProm.h"
#include "project/char_filters/CharFilterFields.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

using namespace fonttest;

namespace {

// Passed where a code page is expected, to ask for a Unicode conversion. The converted header
// carries it in the upper 16 bits of its properties.
constexpr uint32_t Unicode = 65001;

// Style fields other than Bold keep their defaults; the tests set Italic, Underline and StrikeOut
// on the result where needed.
TFontSpec Face(const char *name, int size, bool bold = false)
{
    TFontSpec spec;
    spec.Name = QString::fromLatin1(name);
    spec.Size = size;
    spec.Bold = bold;
    return spec;
}

// The shown flag keeps TCharFilter's default.
TCharFilter Filter(bool include, int from, int to)
{
    TCharFilter f;
    SetCharFilterEnabled(f, true);
    SetCharFilterInclude(f, include);
    f.Ranges = {{from, to}};
    SetCharFilterRangeCount(f, 1);
    return f;
}

// top starts far below any real row index and bottom at -1, so the first inked character replaces
// both. widest is the widest ink box of any single character, in pixels.
struct Ink {
    int top = 1 << 30, bottom = -1, widest = 0;
    bool any = false;
};

// InkBox gives inclusive bounds, so a box from column 2 to column 5 is 4 pixels wide. Characters
// without ink leave the result alone, and a font with none keeps any false.
Ink InkOf(const unifont_t &font)
{
    Ink ink;
    const int bpp = TFontConvert::GetBitsPerPixelOf(font);
    for (const unichar_data_t &ch : font.chars) {
        int l, r, t, b;
        if (InkBox(Unpack(ch, font.header.height(), bpp), l, r, t, b)) {
            ink.any = true;
            ink.top = std::min(ink.top, t);
            ink.bottom = std::max(ink.bottom, b);
            ink.widest = std::max(ink.widest, r - l + 1);
        }
    }
    return ink;
}

// Each bitmap is height rows at the character's own width, so characters may differ in width but
// all share the header's height.
void ExpectRowsMatchHeader(const unifont_t &font)
{
    const int bpp = TFontConvert::GetBitsPerPixelOf(font);
    for (const unichar_data_t &ch : font.chars)
        EXPECT_EQ(ch.data.size(), size_t(font.header.height() * RowBytes(ch.width, bpp))) << "code " << ch.code;
}

// Linear search by code; returns null when the font lacks the code.
const unichar_data_t *Char(const unifont_t &font, uint16_t code)
{
    for (const unichar_data_t &ch : font.chars)
        if (ch.code == code)
            return &ch;
    return nullptr;
}

// Ink pixels of a character in the coordinates of the drawing (rows counted
// before the top offset was cut).
std::map<std::pair<int, int>, int> DrawnInk(const unichar_data_t &ch, int height, int bpp, int topOffset)
{
    // Keyed by (x, y + topOffset) and holding the pixel value. Two conversions with different top
    // offsets therefore compare equal only when their ink sits at the same place in the drawing
    // with the same levels.
    std::map<std::pair<int, int>, int> ink;
    const Pixels p = Unpack(ch, height, bpp);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.at(x, y))
                ink[{x, y + topOffset}] = p.at(x, y);
    return ink;
}

// A converter bound to a real store, as the rasteriser binds it.
struct Converter {
    Store s;
    // Forwards the converter's ink-box query to the store's GetBitmapInkBox, passing the height
    // before the width in that method's order.
    TInkBoxCallback inkBox = [this](const uint8_t *source, size_t size, int32_t bits, bool exact, int32_t w, int32_t h,
                                    int32_t &l, int32_t &r, int32_t &t, int32_t &b, int32_t &width) {
        return s.fc.GetBitmapInkBox(source, size, l, r, t, b, width, h, w, exact, bits);
    };
    std::vector<uint8_t> data, raw;

    // The bit depth is set on the store's drawing first because ConvertACharacter packs by it.
    // data and raw are reused between calls, and f is the scale factor of the drawing.
    int32_t Convert(const QImage &image, int bpp, int w, int h, int f)
    {
        s.draw.SetBitsPerPixel(bpp);
        return s.draw.ConvertACharacter(data, raw, inkBox, image, w, h, f);
    }
};

QImage MonoImage(int width, int height)
{
    // Colour index 0 is black and index 1 is white. Filling with 1 gives a blank image, and
    // setPixel(x, y, 0) adds ink.
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(1);
    return image;
}

} // namespace

// ------------------------------------------------------------ face layer

TEST(FontFace, InstalledFaces)
{
    EXPECT_TRUE(IsFaceInstalled(QStringLiteral("DejaVu Sans")));
    // Family names match regardless of case. An alias or an empty name does not count as an
    // installed face.
    EXPECT_TRUE(IsFaceInstalled(QStringLiteral("dejavu sans mono")));
    EXPECT_FALSE(IsFaceInstalled(QStringLiteral("Vyla Made Up Sans")));
    EXPECT_FALSE(IsFaceInstalled(QStringLiteral("Arial"))); // an alias is no face
    EXPECT_FALSE(IsFaceInstalled(QString()));

    // The third argument names the caller; it shows up in the error message tested below.
    const TFontFace bold(Face("DejaVu Sans", 12, true), 1, QStringLiteral("Test"));
    // Bold resolves to the bold file and regular to the plain one, checked by the end of the path;
    // both are scalable outline faces.
    EXPECT_TRUE(bold.FilePath().endsWith(QStringLiteral("/DejaVuSans-Bold.ttf"))) << bold.FilePath().toStdString();
    EXPECT_TRUE(bold.IsScalable());
    const TFontFace regular(Face("DejaVu Sans", 12), 1, QStringLiteral("Test"));
    EXPECT_TRUE(regular.FilePath().endsWith(QStringLiteral("/DejaVuSans.ttf")));
    // 12 pt at 96 dpi is a 16-pixel em.
    EXPECT_GE(regular.TextHeight(), 17);
    EXPECT_LE(regular.TextHeight(), 20);
    // In monochrome mode 'W' advances further than 'i'.
    EXPECT_GT(regular.TextWidth(QStringLiteral("W"), TFaceMode::Mono), regular.TextWidth(QStringLiteral("i"), TFaceMode::Mono));

    try {
        // A face that is not installed makes the constructor throw EFontFaceError, naming the
        // caller and the face.
        TFontFace missing(Face("Tahoma", 10), 1, QStringLiteral("MeasureFontCell"));
        FAIL() << "a face that is not installed opened";
    } catch (const EFontFaceError &e) {
        EXPECT_STREQ(e.what(), "MeasureFontCell() - font 'Tahoma' is not installed");
    }
}

namespace {

// A pixel counts as ink when its blue channel is below 128. This holds for black in a monochrome
// image and for dark pixels in an RGB32 one.
int InkPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qBlue(image.pixel(x, y)) < 128;
    return n;
}

// The image is 120 pixels wide and four rows taller than the text, white in either format, with
// the text drawn from x = 2.
QImage Drawn(const TFontSpec &spec, const QString &text, TFaceMode mode)
{
    const TFontFace face(spec, 1, QStringLiteral("Test"));
    QImage image(120, face.TextHeight() + 4, mode == TFaceMode::Mono ? QImage::Format_Mono : QImage::Format_RGB32);
    if (mode == TFaceMode::Mono) {
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        image.fill(1);
    } else {
        image.fill(qRgb(255, 255, 255));
    }
    face.DrawText(image, 2, text, mode);
    return image;
}

} // namespace

TEST(FontFace, StylesAndModes)
{
    const QString text = QStringLiteral("Hamburg");
    TFontSpec plain = Face("DejaVu Sans", 12);
    TFontSpec underline = plain, strike = plain;
    underline.Underline = true;
    strike.StrikeOut = true;
    // Plain "Hamburg" has more than 50 ink pixels, and each bar adds more than 40.
    const int base = InkPixels(Drawn(plain, text, TFaceMode::Mono));
    EXPECT_GT(base, 50);
    EXPECT_GT(InkPixels(Drawn(underline, text, TFaceMode::Mono)), base + 40);
    EXPECT_GT(InkPixels(Drawn(strike, text, TFaceMode::Mono)), base + 40);
    // The underline lies below the baseline, the strikeout above it.
    const TFontFace face(plain, 1, QStringLiteral("Test"));
    const QImage u = Drawn(underline, text, TFaceMode::Mono);
    const QImage p = Drawn(plain, text, TFaceMode::Mono);
    // firstNewRow is the first row where the underlined drawing has ink that the plain one lacks.
    // It must not lie above the ascent, counted from the top of the image.
    int firstNewRow = -1;
    for (int y = 0; y < u.height() && firstNewRow < 0; ++y)
        for (int x = 0; x < u.width(); ++x)
            if (qBlue(u.pixel(x, y)) < 128 && qBlue(p.pixel(x, y)) >= 128) {
                firstNewRow = y;
                break;
            }
    EXPECT_GE(firstNewRow, face.Ascent());

    // A family without a bold face is emboldened from its regular outlines.
    const TFontSpec math = Face("DejaVu Math TeX Gyre", 12);
    TFontSpec mathBold = math;
    mathBold.Bold = true;
    // This part runs only when the family is installed. Bold then resolves to the same file as
    // regular, and the emboldened text has more than 10% more ink.
    if (IsFaceInstalled(math.Name)) {
        EXPECT_EQ(TFontFace(mathBold, 1, QStringLiteral("Test")).FilePath(), TFontFace(math, 1, QStringLiteral("Test")).FilePath());
        EXPECT_GT(InkPixels(Drawn(mathBold, text, TFaceMode::Mono)), InkPixels(Drawn(math, text, TFaceMode::Mono)) * 11 / 10);
    }

    // Anti-aliased modes draw grey edges; the unhinted one has fractional
    // advances.
    const QImage smooth = Drawn(plain, text, TFaceMode::Smooth);
    // More than 20 distinct blue values means grey edges rather than only black and white.
    std::set<int> greys;
    for (int y = 0; y < smooth.height(); ++y)
        for (int x = 0; x < smooth.width(); ++x)
            greys.insert(qBlue(smooth.pixel(x, y)));
    EXPECT_GT(greys.size(), 20u);
    // The Smooth advance has a fractional part, while the Mono advance is a whole number.
    EXPECT_NE(face.TextWidth(text, TFaceMode::Smooth), std::floor(face.TextWidth(text, TFaceMode::Smooth)));
    EXPECT_EQ(face.TextWidth(text, TFaceMode::Mono), std::floor(face.TextWidth(text, TFaceMode::Mono)));
    int a = 0, b = 0;
    // a and b are outputs; for 'W', b comes out above 10 pixels.
    EXPECT_TRUE(face.GetCharABCWidths(u'W', a, b));
    EXPECT_GT(b, 10);
    EXPECT_TRUE(face.GetCharABCWidths(0xE123, a, b)); // the missing-glyph glyph
}

TEST(FontFace, GlyphRangesEqualFontconfigCharset)
{
    const QString file = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    QProcess query;
    // fc-query prints the charset as hex codes and hex ranges separated by spaces. Only codes up
    // to 0xFFFF are kept, since the glyph table below has 65536 entries.
    query.start(QStringLiteral("fc-query"), {QStringLiteral("-f"), QStringLiteral("%{charset}\\n"), file});
    ASSERT_TRUE(query.waitForFinished(30000));
    std::set<uint32_t> expected;
    for (const QString &token : QString::fromLatin1(query.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList ends = token.trimmed().split(QLatin1Char('-'));
        const uint32_t from = ends[0].toUInt(nullptr, 16);
        const uint32_t to = ends.size() > 1 ? ends[1].toUInt(nullptr, 16) : from;
        for (uint32_t c = from; c <= to && c <= 0xFFFF; ++c)
            expected.insert(c);
    }
    // More than 1000 codes shows that the output was read and parsed.
    ASSERT_GT(expected.size(), 1000u);

    std::vector<TUnicodeRange> ranges;
    ASSERT_TRUE(GetFontUnicodeRanges(Face("DejaVu Sans", 12), ranges));
    std::set<uint32_t> got;
    // Each range is a first code and a count, so its last code is First + Count - 1.
    for (const TUnicodeRange &r : ranges)
        for (uint32_t c = r.First; c < r.First + r.Count; ++c)
            got.insert(c);
    EXPECT_EQ(got, expected);

    std::vector<uint8_t> table(65536);
    // lowest and highest start at 1 so the checks show that BuildGlyphTable wrote them.
    uint16_t lowest = 1, highest = 1;
    int count = 0;
    EXPECT_TRUE(BuildGlyphTable(Face("DejaVu Sans", 12), table.data(), lowest, highest, count));
    // The lowest and highest codes equal the extremes of the fontconfig set.
    EXPECT_EQ(lowest, *expected.begin());
    EXPECT_EQ(highest, *expected.rbegin());
    // Every surrogate holds exactly 0x04, tab, line feed and carriage return have bit 0x01 set,
    // and 'A', which the face has, holds exactly 0x02.
    for (uint32_t c = 0xD800; c <= 0xDFFF; ++c)
        ASSERT_EQ(table[c], 0x04) << c;
    for (int c : {9, 10, 13})
        EXPECT_EQ(table[size_t(c)] & 0x01, 0x01);
    EXPECT_EQ(table[0x41], 0x02);

    // A face that cannot be opened gives an empty character set.
    EXPECT_FALSE(BuildGlyphTable(Face("Vyla Made Up Sans", 12), table.data(), lowest, highest, count));
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 0);
    EXPECT_EQ(table[0x41], 0);
    EXPECT_EQ(table[0xD800], 0x04);
}

// ------------------------------------------------------- the converter

TEST(ConvertACharacter, OwnAntiAliasingLevels)
{
    struct Case {
        int bpp, inkBits, value;
    };
    // Each case gives a bit depth, a number of ink pixels in a 4 x 4 block and the expected level.
    // At 1 bit, 8 of 16 pixels give ink and 7 do not. At 2 bits, 4 give 0, 5 and 6 give 1, and a
    // full block gives 3.
    const std::vector<Case> cases = {{2, 6, 1}, {2, 16, 3}, {2, 5, 1}, {2, 4, 0}, {1, 7, 0}, {1, 8, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << " bits, " << c.inkBits << " ink");
        QImage image = MonoImage(4, 4);
        // Row 0 is always full, so the ink box is the whole block.
        for (int i = 0; i < c.inkBits; ++i)
            image.setPixel(i % 4, i / 4, 0);
        Converter k;
        // Factor 4 turns the 4 x 4 drawing into one pixel. The character is therefore 1 wide, and
        // one byte holds its single row with the level in the top bpp bits.
        EXPECT_EQ(k.Convert(image, c.bpp, 4, 4, 4), 1);
        ASSERT_EQ(k.data.size(), 1u);
        EXPECT_EQ(k.data[0] >> (8 - c.bpp), c.value);
    }
}

TEST(ConvertACharacter, InkColumnsWidenedToTheFactor)
{
    QImage image = MonoImage(16, 4);
    // Columns 5 to 10 are inked on all four rows.
    for (int y = 0; y < 4; ++y)
        for (int x = 5; x <= 10; ++x)
            image.setPixel(x, y, 0);
    Converter k;
    // At factor 4 the ink spans the second and third 4-column blocks, so the character comes out 2
    // pixels wide.
    EXPECT_EQ(k.Convert(image, 2, 16, 4, 4), 2);
    ASSERT_EQ(k.data.size(), 1u);
    // Columns 4-7 and 8-11 hold three ink columns each: 12 of 16 bits.
    EXPECT_EQ(k.data[0], uint8_t((2 << 6) | (2 << 4)));
    // The ink fields count in the character's own columns, so the two blocks are 0 and 1.
    EXPECT_EQ(k.s.draw.InkLeft, 0);
    EXPECT_EQ(k.s.draw.InkRight, 1);
}

TEST(ConvertACharacter, EmptyCharacter)
{
    Converter k;
    // InkTop and InkBottom start outside any row, so the checks show the conversion set them.
    k.s.draw.InkTop = 100;
    k.s.draw.InkBottom = -1;
    // A blank 40 x 64 drawing at factor 4 gives 16 rows of a 6-pixel-wide character. Six pixels at
    // 2 bits need 12 bits, or 2 bytes a row, so the result is 32 bytes, all zero.
    EXPECT_EQ(k.Convert(MonoImage(40, 64), 2, 40, 64, 4), 6);
    EXPECT_EQ(k.data, std::vector<uint8_t>(32, 0));
    // With no ink, InkTop ends at 16, the row count of the converted character.
    EXPECT_EQ(k.s.draw.InkTop, 16);
    // A limit of 0 stands for the whole, blank, bitmap.
    QImage inked = MonoImage(40, 64);
    inked.fill(0);
    // A fully inked drawing also gives width 6 when the limit is 0.
    EXPECT_EQ(k.Convert(inked, 2, 0, 64, 4), 6);
}

TEST(ConvertACharacter, ThirtyTwoBitLevels)
{
    QImage image(4, 2, QImage::Format_RGB32);
    // Only the blue channel varies in row 0. At 2 bits and factor 1, blue values of 255, 200, 224
    // and 0 give levels 0, 1, 0 and 3. Row 1 has ink only at x = 0.
    const int blue[4] = {255, 200, 224, 0};
    for (int x = 0; x < 4; ++x) {
        image.setPixel(x, 0, qRgb(255, 255, blue[x]));
        image.setPixel(x, 1, qRgb(255, 255, x == 0 ? 0 : 255));
    }
    Converter k;
    // Four pixels at 2 bits fill one byte, so the two rows give two bytes.
    EXPECT_EQ(k.Convert(image, 2, 4, 2, 1), 4);
    ASSERT_EQ(k.data.size(), 2u);
    EXPECT_EQ(k.data[0], uint8_t((0 << 6) | (1 << 4) | (0 << 2) | 3));
    EXPECT_EQ(k.data[1], uint8_t(3 << 6));
}

TEST(ConvertACharacter, RefusesOtherFormatsAndNeedsACallback)
{
    Converter k;
    // RGB888 is neither the monochrome nor the 32-bit format, so the conversion throws EVylaError
    // with the message below.
    QImage rgb(4, 4, QImage::Format_RGB888);
    rgb.fill(Qt::white);
    try {
        k.Convert(rgb, 1, 4, 4, 1);
        FAIL();
    } catch (const EVylaError &e) {
        EXPECT_STREQ(e.what(), "TDraw::ConvertACharacter - found invalid PixelFormat");
    }
    std::vector<uint8_t> data, raw;
    // With an empty callback the conversion returns 0 without throwing.
    EXPECT_EQ(k.s.draw.ConvertACharacter(data, raw, TInkBoxCallback(), MonoImage(4, 4), 4, 4, 1), 0);
}

// ------------------------------------------------------------ conversion

TEST(FontConversion, CodePageFontAtOneBit)
{
    Store s;
    s.fonts.resize(1);
    int32_t mode = 1;
    // top starts at 99 so the check below shows it was written. mode asks for anti-aliasing mode 1
    // and comes back as 0 at 1 bit.
    uint16_t top = 99;
    ASSERT_TRUE(s.fc.ConvertWindowsFont(0, Face("DejaVu Sans", 12), 1252, 0x20, 0xFF, {}, top, 1, nullptr, mode));
    EXPECT_EQ(mode, 0);
    const unifont_t &f = s.fonts[0];
    EXPECT_EQ(f.header.first_char(), 0x20);
    EXPECT_EQ(f.header.last_char(), 0xFF);
    // 224 characters means every code from 0x20 to 0xFF.
    EXPECT_EQ(f.header.no_of_chars(), 224);
    EXPECT_EQ(f.chars.size(), 224u);
    EXPECT_EQ(f.header.font_name(), QByteArray("DejaVu Sans 12pt"));
    // The low six property bits hold 0x01 here, and the upper 16 bits hold the code page.
    EXPECT_EQ(f.header.properties() & 0x3F, 0x01u);
    EXPECT_EQ(f.header.properties() >> 16, 1252u);
    ExpectRowsMatchHeader(f);
    const Ink ink = InkOf(f);
    // Ink reaches both the first and the last row, and the widest ink box equals the header width,
    // so the cell is no larger than the ink.
    EXPECT_EQ(ink.top, 0);
    EXPECT_EQ(ink.bottom, f.header.height() - 1);
    EXPECT_EQ(ink.widest, f.header.width());
    EXPECT_GT(Char(f, 'W')->width, Char(f, 'i')->width);
    const unichar_data_t *space = Char(f, ' ');
    int l, r, t, b;
    // The space has no ink but keeps a width of at least 2.
    EXPECT_FALSE(InkBox(Unpack(*space, f.header.height(), 1), l, r, t, b));
    EXPECT_GE(space->width, 2);
    // The expected spacing is v * permille / 10000, at least 1, and again 1 when it would exceed
    // 15. For example, a header width of 25 gives 25 * 800 / 10000 = 2.
    auto spacing = [](int v, int permille) {
        const int s = std::max(1, v * permille / 10000);
        return s > 15 ? 1 : s;
    };
    EXPECT_EQ(f.header.horz_spacing(), spacing(f.header.width(), 800));
    EXPECT_EQ(f.header.vert_spacing(), spacing(f.header.height(), 300));
    // top is the number of drawing rows cut above the font's first row.
    EXPECT_LT(top, 8); // accented capitals reach the top of the drawing
    // Code page 1252 maps 0x80 to the euro sign, which DejaVu draws.
    int l2, r2, t2, b2;
    EXPECT_TRUE(InkBox(Unpack(*Char(f, 0x80), f.header.height(), 1), l2, r2, t2, b2));
}

TEST(FontConversion, GreyLevelsInEveryMode)
{
    std::map<int, unifont_t> fonts;
    // Modes 0, 1 and 2 are tried at 4 bits; unlike the 1-bit case, each mode comes back unchanged.
    for (int asked : {0, 1, 2}) {
        SCOPED_TRACE(asked);
        Store s;
        s.fonts.resize(1);
        int32_t mode = asked;
        uint16_t top = 0;
        ASSERT_TRUE(s.fc.ConvertWindowsFont(0, Face("DejaVu Sans", 12), 1252, 0x20, 0x7E, {}, top, 4, nullptr, mode));
        EXPECT_EQ(mode, asked);
        const unifont_t &f = s.fonts[0];
        ExpectRowsMatchHeader(f);
        std::set<int> levels;
        for (const unichar_data_t &ch : f.chars) {
            const Pixels p = Unpack(ch, f.header.height(), 4);
            for (const auto &row : p.v)
                levels.insert(row.begin(), row.end());
        }
        // At least five distinct levels strictly between 0 and 15 show real grey shades.
        int grey = 0;
        for (int v : levels)
            grey += v >= 1 && v <= 14;
        EXPECT_GE(grey, 5);
        // At 4 bits both 0x30 property bits are set.
        EXPECT_EQ(f.header.properties() & 0x30, 0x30u);
        const Ink ink = InkOf(f);
        EXPECT_EQ(ink.top, 0);
        EXPECT_EQ(ink.bottom, f.header.height() - 1);
        fonts[asked] = f;
    }
    // Modes 1 and 2 draw different characters.
    EXPECT_NE(fonts[1].chars, fonts[2].chars);
}

TEST(FontConversion, UnicodeWithFilters)
{
    Store s;
    s.fonts.resize(1);
    const TVCharFilterList filters = {Filter(true, 0x20, 0xFF), Filter(false, 0x41, 0x5A)};
    int32_t mode = 2;
    uint16_t top = 0;
    ASSERT_TRUE(s.fc.ConvertWindowsFont(0, Face("DejaVu Sans", 10), Unicode, 0, 0xFFFF, filters, top, 2, nullptr, mode));
    const unifont_t &f = s.fonts[0];
    // At 2 bits both 0x0C property bits are set. The code page sits in the upper 16 bits, and the
    // filters are stored with the font.
    EXPECT_EQ(f.header.properties() & 0x0C, 0x0Cu);
    EXPECT_EQ(f.header.properties() >> 16, Unicode);
    EXPECT_EQ(f.filters, filters);
    ExpectRowsMatchHeader(f);
    std::vector<TUnicodeRange> ranges;
    ASSERT_TRUE(GetFontUnicodeRanges(Face("DejaVu Sans", 10), ranges));
    // The expected set is the face's codes in 0x20..0xFF without the capitals 0x41..0x5A, which
    // the later excluding filter removes.
    std::set<uint16_t> expected;
    for (const TUnicodeRange &r : ranges)
        for (uint32_t c = r.First; c < r.First + r.Count; ++c)
            if (c >= 0x20 && c <= 0xFF && !(c >= 0x41 && c <= 0x5A))
                expected.insert(uint16_t(c));
    std::set<uint16_t> got;
    for (const unichar_data_t &ch : f.chars)
        got.insert(ch.code);
    EXPECT_EQ(got, expected);
    // The header's first code, last code and count follow the converted codes, not the 0..0xFFFF
    // range asked for.
    EXPECT_EQ(f.header.first_char(), *expected.begin());
    EXPECT_EQ(f.header.last_char(), *expected.rbegin());
    EXPECT_EQ(f.header.no_of_chars(), expected.size());
}

TEST(FontConversion, CombiningMarksEmptySetsAndTheLastCode)
{
    Store s;
    s.fonts.resize(1);
    int32_t mode = 0;
    uint16_t top = 0;
    // Only U+0301, a combining mark, is asked for; drawn on its own it still leaves ink.
    ASSERT_TRUE(s.fc.ConvertWindowsFont(0, Face("DejaVu Sans", 12), Unicode, 0, 0xFFFF, {Filter(true, 0x301, 0x301)},
                                        top, 1, nullptr, mode));
    ASSERT_EQ(s.fonts[0].chars.size(), 1u);
    EXPECT_TRUE(InkOf(s.fonts[0]).any);

    // Filters that select nothing the face has.
    uint16_t first = 5, last = 6;
    // first and last start at 5 and 6 to show that MeasureFontCell writes them. A filter over
    // codes the face lacks gives an empty cell and 0 for both.
    const QRect cell = s.fc.MeasureFontCell(Face("DejaVu Sans", 12), Unicode, first, last, {Filter(true, 0xE000, 0xE0FF)}, 2, mode);
    EXPECT_EQ(cell, QRect(0, 0, 0, 0));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    // Converting the same empty set still succeeds and leaves an empty font whose header range and
    // count are 0.
    ASSERT_TRUE(s.fc.ConvertWindowsFont(0, Face("DejaVu Sans", 12), Unicode, 0, 0xFFFF, {Filter(true, 0xE000, 0xE0FF)},
                                        top, 2, nullptr, mode));
    EXPECT_TRUE(s.fonts[0].chars.empty());
    EXPECT_EQ(s.fonts[0].header.first_char(), 0);
    EXPECT_EQ(s.fonts[0].header.last_char(), 0);
    EXPECT_EQ(s.fonts[0].header.no_of_chars(), 0);

    // The loop ends after code 0xFFFF.
    ASSERT_TRUE(s.fc.ConvertWindowsFont(0, Face("DejaVu Sans", 12), Unicode, 0, 0xFFFF, {Filter(true, 0xFFF0, 0xFFFF)},
                                        top, 1, nullptr, mode));
    ASSERT_FALSE(s.fonts[0].chars.empty());
    // The highest code the face has in 0xFFF0..0xFFFF is expected to be 0xFFFD.
    EXPECT_EQ(s.fonts[0].chars.back().code, 0xFFFD);
}

TEST(FontConversion, MissingFaceChangesNothing)
{
    Store s;
    s.fonts = {MakeFont(0x20, 0x7E, 5, 8, 1)};
    const unifont_t before = s.fonts[0];
    int32_t mode = 1, added = 0, deleted = 0;
    // The font and top hold known values, so the checks show that none of the three throwing calls
    // wrote them.
    uint16_t top = 3, first = 0x20, last = 0x7E;
    EXPECT_THROW(s.fc.ConvertWindowsFont(0, Face("Vyla Made Up Sans", 12), 1252, 0x20, 0x7E, {}, top, 2, nullptr, mode),
                 EVylaError);
    EXPECT_THROW(s.fc.ConvertFontChars(0, Face("Vyla Made Up Sans", 12), 1252, 0x20, 0x7E, {}, added, deleted, top, mode),
                 EVylaError);
    EXPECT_THROW(s.fc.MeasureFontCell(Face("Vyla Made Up Sans", 12), Unicode, first, last, {}, 2, mode), EVylaError);
    EXPECT_EQ(s.fonts[0], before);
    EXPECT_EQ(top, 3);
}

TEST(FontConversion, GivenCellEqualsMeasuredCell)
{
    const TVCharFilterList filters = {Filter(true, 0x20, 0x17F)};
    Store a, b;
    a.fonts.resize(1);
    b.fonts.resize(1);
    int32_t modeA = 2, modeB = 2;
    uint16_t topA = 0, topB = 0;
    // Store a measures while converting, with no cell given. Store b measures first, which narrows
    // first and last, and then converts into that cell.
    ASSERT_TRUE(a.fc.ConvertWindowsFont(0, Face("DejaVu Serif", 11), Unicode, 0, 0xFFFF, filters, topA, 3, nullptr, modeA));
    uint16_t first = 0, last = 0xFFFF;
    const QRect cell = b.fc.MeasureFontCell(Face("DejaVu Serif", 11), Unicode, first, last, filters, 3, modeB);
    ASSERT_TRUE(b.fc.ConvertWindowsFont(0, Face("DejaVu Serif", 11), Unicode, first, last, filters, topB, 3, &cell, modeB));
    // Both paths give the same font and the same top offset.
    EXPECT_EQ(a.fonts[0], b.fonts[0]);
    EXPECT_EQ(topA, topB);
}

// The one-pass conversion (no cell given) against measuring first and
// converting into the measured cell: the same font, offset, mode and cell,
// across the drawing modes, styles, code pages with unmapped codes, a cell
// the store's width limit cuts, and a character set the face cannot draw.
TEST(FontConversion, MeasuringWhileConvertingEqualsMeasuringFirst)
{
    struct TCase {
        const char *Face;
        int Points;
        bool Bold, Italic, Underline;
        uint32_t CodePage;
        uint16_t First, Last;
        TVCharFilterList Filters;
        int Bits, Mode, MaxWidth;
    } cases[] = {
        {"DejaVu Sans", 12, false, false, false, Unicode, 0, 0xFFFF, {Filter(true, 0x20, 0x17F)}, 4, 2, 255},
        {"DejaVu Sans", 16, false, false, false, Unicode, 0, 0xFFFF, {Filter(true, 0x300, 0x36F)}, 2, 1, 255},
        {"DejaVu Sans Mono", 10, false, false, false, Unicode, 0, 0xFFFF, {Filter(true, 0x2500, 0x257F)}, 1, 0, 255},
        {"DejaVu Sans", 11, true, true, false, Unicode, 0, 0xFFFF, {Filter(true, 0x41, 0x7A)}, 3, 0, 255},
        {"DejaVu Serif", 14, false, true, true, 1252, 0x00, 0xFF, {}, 4, 1, 255},
        {"DejaVu Sans", 13, false, false, false, 1251, 0x20, 0xFF, {}, 2, 0, 255},
        {"DejaVu Sans", 30, false, false, false, 1252, 0x20, 0x7E, {}, 4, 2, 12},
        {"DejaVu Sans", 12, false, false, false, Unicode, 0, 0xFFFF, {Filter(true, 0xE000, 0xE0FF)}, 2, 2, 255},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Face << " " << c.Points << " pt, code page " << c.CodePage << ", "
                                        << c.Bits << " bits, mode " << c.Mode << ", width limit " << c.MaxWidth);
        TFontSpec face = Face(c.Face, c.Points, c.Bold);
        face.Italic = c.Italic;
        face.Underline = c.Underline;
        Store once, twice;
        once.fonts.resize(1);
        twice.fonts.resize(1);
        // Both stores get the same width limit, since it shapes the cell.
        once.fc.MaxCharWidth = twice.fc.MaxCharWidth = c.MaxWidth;
        int32_t modeOnce = c.Mode, modeTwice = c.Mode;
        uint16_t topOnce = 0, topTwice = 0;
        // measured starts at -1 everywhere, so the comparison shows that the one-pass conversion
        // reported its cell through the last argument.
        QRect measured(-1, -1, -1, -1);
        ASSERT_TRUE(once.fc.ConvertWindowsFont(0, face, c.CodePage, c.First, c.Last, c.Filters, topOnce, c.Bits,
                                               nullptr, modeOnce, &measured));
        uint16_t first = c.First, last = c.Last;
        const QRect cell = twice.fc.MeasureFontCell(face, c.CodePage, first, last, c.Filters, c.Bits, modeTwice);
        ASSERT_TRUE(twice.fc.ConvertWindowsFont(0, face, c.CodePage, first, last, c.Filters, topTwice, c.Bits, &cell,
                                                modeTwice));
        EXPECT_EQ(measured, cell);
        EXPECT_EQ(modeOnce, modeTwice);
        EXPECT_EQ(topOnce, topTwice);
        EXPECT_EQ(once.fonts[0], twice.fonts[0]);
    }
}

TEST(FontConversion, UpdatingTheCharacterSet)
{
    const TFontSpec face = Face("DejaVu Sans", 13);
    Store fresh;
    fresh.fonts.resize(1);
    int32_t mode = 0;
    uint16_t freshTop = 0;
    // A fresh conversion of 0x20..0x7E at 2 bits is the reference for the characters that are
    // removed and added back.
    ASSERT_TRUE(fresh.fc.ConvertWindowsFont(0, face, 1252, 0x20, 0x7E, {}, freshTop, 2, nullptr, mode));
    const unifont_t &reference = fresh.fonts[0];

    Store s;
    s.fonts = {reference};
    // The renamed font shows that the name survives both updates.
    s.fonts[0].header.set_font_name("My Sans");
    uint16_t top = freshTop;
    // An edited pixel in 'A': the top-left corner, in drawing coordinates.
    unichar_data_t *a = TEEProm::FindChar(s.fonts[0], 'A');
    ASSERT_NE(a, nullptr);
    // 0xC0 sets the top two bits of the first byte, which is the leftmost pixel of row 0, to level
    // 3 at 2 bits.
    a->data[0] |= 0xC0;
    // Recorded in drawing coordinates with the current top offset, because an update may change
    // the offset.
    const std::map<std::pair<int, int>, int> editedA = DrawnInk(*a, reference.header.height(), 2, top);

    int32_t added = -1, deleted = -1;
    // Narrowing to 0x30..0x7E deletes the 16 codes 0x20..0x2F and adds none; top and mode are
    // passed in and out.
    ASSERT_TRUE(s.fc.ConvertFontChars(0, face, 1252, 0x30, 0x7E, {}, added, deleted, top, mode));
    EXPECT_EQ(added, 0);
    EXPECT_EQ(deleted, 16);
    EXPECT_EQ(s.fonts[0].header.first_char(), 0x30);
    // 0x7E - 0x30 + 1 = 79 characters remain.
    EXPECT_EQ(s.fonts[0].chars.size(), 0x7E - 0x30 + 1u);
    EXPECT_EQ(s.fonts[0].header.font_name(), QByteArray("My Sans"));
    ExpectRowsMatchHeader(s.fonts[0]);

    // Widening back to 0x20 adds those 16 codes and keeps the characters sorted by ascending code.
    ASSERT_TRUE(s.fc.ConvertFontChars(0, face, 1252, 0x20, 0x7E, {}, added, deleted, top, mode));
    EXPECT_EQ(added, 16);
    EXPECT_EQ(deleted, 0);
    const unifont_t &f = s.fonts[0];
    EXPECT_EQ(f.header.font_name(), QByteArray("My Sans"));
    EXPECT_EQ(f.header.first_char(), 0x20);
    ASSERT_EQ(f.chars.size(), 95u);
    for (size_t i = 1; i < f.chars.size(); ++i)
        EXPECT_LT(f.chars[i - 1].code, f.chars[i].code);
    ExpectRowsMatchHeader(f);
    // The edited 'A' keeps its extra pixel at the same place in the drawing through both updates.
    EXPECT_EQ(DrawnInk(*Char(f, 'A'), f.header.height(), 2, top), editedA);
    for (uint16_t code = 0x20; code < 0x30; ++code) {
        SCOPED_TRACE(code);
        const unichar_data_t *now = Char(f, code);
        const unichar_data_t *was = Char(reference, code);
        ASSERT_TRUE(now && was);
        EXPECT_EQ(DrawnInk(*now, f.header.height(), 2, top), DrawnInk(*was, reference.header.height(), 2, freshTop));
        // Widths are compared only where the reference character has ink.
        if (!DrawnInk(*was, reference.header.height(), 2, freshTop).empty()) {
            EXPECT_EQ(now->width, was->width);
        }
    }
}

// A face closed by one conversion is kept for the next one: a face whose
// file changed on disk in between is read anew, and a reused face gives the
// same font as a fresh one after other sizes and styles were drawn with it.
TEST(FontConversion, KeptFacesFollowTheirFiles)
{
    const QString dir = vylatest::MakeScratchDir(QStringLiteral("kept-face"));
    // Writes a one-character BDF face whose 'A' advances by `advance` pixels. The `advance`
    // newlines after ENDFONT make the two versions of the file differ in size as well.
    const auto writeFace = [&](int advance) {
        QFile bdf(dir + QStringLiteral("/vylaswap.bdf"));
        if (!bdf.open(QIODevice::WriteOnly))
            return false;
        bdf.write(QStringLiteral("STARTFONT 2.1\n"
                                 "FONT -Vyla-VylaSwap-Medium-R-Normal--8-80-75-75-C-60-ISO10646-1\n"
                                 "SIZE 8 75 75\nFONTBOUNDINGBOX 6 8 0 -2\nSTARTPROPERTIES 6\nFAMILY_NAME \"VylaSwap\"\n"
                                 "PIXEL_SIZE 8\nFONT_ASCENT 6\nFONT_DESCENT 2\nCHARSET_REGISTRY \"ISO10646\"\n"
                                 "CHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 1\n"
                                 "STARTCHAR A\nENCODING 65\nSWIDTH 750 0\nDWIDTH %1 0\nBBX 5 6 0 0\nBITMAP\n"
                                 "20\n50\n88\nF8\n88\n88\nENDCHAR\nENDFONT\n%2")
                      .arg(advance)
                      .arg(QString(advance, QLatin1Char('\n')))
                      .toLatin1());
        return true;
    };
    ASSERT_TRUE(writeFace(6));
    TFontConfig config(dir, true, false);

    if (IsFaceInstalled(QStringLiteral("VylaSwap"))) {
        const TFontSpec swap = Face("VylaSwap", 6);
        // Two faces opened one after the other on the unchanged file both advance 6.
        EXPECT_EQ(TFontFace(swap, 1, QStringLiteral("t")).TextWidth(QStringLiteral("A"), TFaceMode::Mono), 6);
        EXPECT_EQ(TFontFace(swap, 1, QStringLiteral("t")).TextWidth(QStringLiteral("A"), TFaceMode::Mono), 6);
        // After the file is rewritten with advance 9, a newly opened face reports the new width.
        ASSERT_TRUE(writeFace(9));
        EXPECT_EQ(TFontFace(swap, 1, QStringLiteral("t")).TextWidth(QStringLiteral("A"), TFaceMode::Mono), 9);
    } else {
        ADD_FAILURE() << "the bitmap face could not be installed";
    }

    // The same conversion before and after its face drew other sizes in the
    // other drawing modes.
    const TVCharFilterList filters = {Filter(true, 0x20, 0x17F)};
    // Each conversion uses a fresh store, so only state kept outside the store can link them.
    const auto convert = [&](const TFontSpec &face, int bits, int32_t mode) {
        Store s;
        s.fonts.resize(1);
        uint16_t top = 0;
        EXPECT_TRUE(s.fc.ConvertWindowsFont(0, face, Unicode, 0, 0xFFFF, filters, top, bits, nullptr, mode));
        return std::make_pair(s.fonts[0], top);
    };
    // The 15-point conversion is repeated after others at different sizes, bit depths and modes,
    // and must give the same font and top offset.
    const auto first = convert(Face("DejaVu Serif", 15), 4, AA_MODE_HINTED);
    convert(Face("DejaVu Serif", 40), 2, AA_MODE_SMOOTH);
    convert(Face("DejaVu Serif", 7), 3, AA_MODE_MONO);
    convert(Face("DejaVu Serif", 28), 1, AA_MODE_MONO);
    EXPECT_EQ(convert(Face("DejaVu Serif", 15), 4, AA_MODE_HINTED), first);
}

TEST(FontConversion, BitmapOnlyFaceIsDrawnMonochrome)
{
    const QString dir = vylatest::MakeScratchDir(QStringLiteral("bitmap-face"));
    TFontConfig config(dir, true, true);

    // With this configuration both the bitmap face and DejaVu Sans must be installed.
    EXPECT_TRUE(IsFaceInstalled(QStringLiteral("VylaBits")));
    EXPECT_TRUE(IsFaceInstalled(QStringLiteral("DejaVu Sans")));
    Store s;
    s.fonts.resize(1);
    int32_t mode = 1;
    uint16_t top = 0;
    if (IsFaceInstalled(QStringLiteral("VylaBits"))) {
        EXPECT_FALSE(TFontFace(Face("VylaBits", 6), 1, QStringLiteral("Test")).IsScalable());
        // The bitmap face is drawn in mode 0 whatever mode is asked for: mode 1 comes back as 0.
        ASSERT_TRUE(s.fc.ConvertWindowsFont(0, Face("VylaBits", 6), 1252, 0x20, 0x41, {}, top, 4, nullptr, mode));
        EXPECT_EQ(mode, 0);
        const unifont_t &f = s.fonts[0];
        ExpectRowsMatchHeader(f);
        const unichar_data_t *a = Char(f, 'A');
        ASSERT_NE(a, nullptr);
        // Each pixel became a 4 x 4 block: full ink, width and height as drawn.
        EXPECT_EQ(a->width, 5);
        EXPECT_EQ(f.header.height(), 6);
        const Pixels p = Unpack(*a, 6, 4);
        // Pixels are either 15, the full level at 4 bits, or 0; no grey edges appear.
        EXPECT_EQ(p.at(2, 0), 15);
        EXPECT_EQ(p.at(0, 0), 0);
        EXPECT_EQ(p.at(4, 5), 15);
    }
}

// ------------------------------------------------- files of real fonts

TEST(FontConversion, ConvertedFontThroughFileAndCSource)
{
    Store s;
    s.fonts.resize(1);
    const TVCharFilterList filters = {Filter(true, 0x20, 0x24F)};
    int32_t mode = 1;
    uint16_t top = 0;
    ASSERT_TRUE(s.fc.ConvertWindowsFont(0, Face("DejaVu Sans Mono", 9), Unicode, 0, 0xFFFF, filters, top, 2, nullptr, mode));
    // The valid flag and the top offset are stored in the font info before saving.
    s.fonts[0].info.set_valid(1);
    s.fonts[0].info.set_top_offset(top);
    const QString dir = vylatest::MakeScratchDir(QStringLiteral("converted-file"));
    QString error;
    // The fourth argument false writes the font file; true, further on, writes C source.
    ASSERT_TRUE(SaveFontFile(s.fc, 0, dir + QStringLiteral("/f.vylp-font"), false, error));
    unifont_t back;
    ASSERT_TRUE(LoadFontFile(dir + QStringLiteral("/f.vylp-font"), back, error));
    unifont_t expected = s.fonts[0];
    // After the round trip the loaded font equals the saved one, except that its character table
    // field reads 60.
    expected.header.set_character_table(60);
    EXPECT_EQ(back, expected);

    ASSERT_TRUE(SaveFontFile(s.fc, 0, dir + QStringLiteral("/f.c"), true, error));
    QFile header(dir + QStringLiteral("/flash.h"));
    ASSERT_TRUE(header.open(QIODevice::WriteOnly));
    // A minimal flash.h gives the generated source the types and the __packed macro it relies on,
    // so gcc can check its syntax with -Werror. A non-zero exit prints gcc's output.
    header.write("#define __packed\ntypedef unsigned char byte;\ntypedef unsigned short word;\n"
                 "typedef struct { word code; word width; byte *data; } character_data_t;\n");
    header.close();
    QProcess gcc;
    gcc.setWorkingDirectory(dir);
    gcc.setProcessChannelMode(QProcess::MergedChannels);
    gcc.start(QStringLiteral("gcc"), {QStringLiteral("-fsyntax-only"), QStringLiteral("-Werror"), QStringLiteral("f.c")});
    ASSERT_TRUE(gcc.waitForFinished(60000));
    EXPECT_EQ(gcc.exitCode(), 0) << gcc.readAll().constData();
}

// Characters added to a font must keep all their ink, also when it reaches
// exactly one row below the font's last row; checked over many sizes.
TEST(FontConversion, AddedCharactersKeepTheirInk)
{
    // Capitals without descenders, then low punctuation whose ink starts
    // below the capitals' top and ends just below their baseline.
    const TVCharFilterList before = {Filter(true, 0x41, 0x49)};
    // The after set adds 0x2C..0x2E and 0x3A..0x3B to the capitals A..I.
    const TVCharFilterList after = {Filter(true, 0x41, 0x49), Filter(true, 0x2C, 0x2E), Filter(true, 0x3A, 0x3B)};
    for (int size = 5; size <= 24; ++size) {
        for (int bpp : {1, 2}) {
            SCOPED_TRACE(testing::Message() << size << " pt, " << bpp << " bits");
            const TFontSpec face = Face("DejaVu Sans", size);
            Store fresh;
            fresh.fonts.resize(1);
            int32_t mode = 0;
            uint16_t freshTop = 0;
            ASSERT_TRUE(fresh.fc.ConvertWindowsFont(0, face, Unicode, 0, 0xFFFF, after, freshTop, bpp, nullptr, mode));

            Store s;
            s.fonts.resize(1);
            uint16_t top = 0;
            int32_t added = 0, deleted = 0;
            // The font is first converted with only the capitals and then updated to the fuller
            // set; the fresh conversion of the fuller set is the reference.
            ASSERT_TRUE(s.fc.ConvertWindowsFont(0, face, Unicode, 0, 0xFFFF, before, top, bpp, nullptr, mode));
            ASSERT_TRUE(s.fc.ConvertFontChars(0, face, Unicode, 0, 0xFFFF, after, added, deleted, top, mode));
            const unifont_t &f = s.fonts[0];
            ExpectRowsMatchHeader(f);
            // The update ends with as many characters as the fresh conversion.
            ASSERT_EQ(f.chars.size(), fresh.fonts[0].chars.size());
            for (const unichar_data_t &ch : f.chars) {
                // Only the added codes are compared; the capitals were converted before the
                // update.
                if (ch.code <= 0x49 && ch.code >= 0x41)
                    continue;
                const unichar_data_t *was = Char(fresh.fonts[0], ch.code);
                ASSERT_NE(was, nullptr);
                // Compared in drawing coordinates with each conversion's own top offset, so a font
                // whose rows were shifted by the update still matches.
                EXPECT_EQ(DrawnInk(ch, f.header.height(), bpp, top),
                          DrawnInk(*was, fresh.fonts[0].header.height(), bpp, freshTop))
                    << "code " << ch.code;
            }
        }
    }
}

// ------------------------------------------- drawing without an image

namespace {

// The coverage of image pixel (x, y): 0..255, or 0/255 for a 1-bit coverage.
int CoverageAt(const TFontFace::TCoverage &c, bool mono, int x, int y)
{
    // c.Left and c.Top place the coverage in image coordinates. Outside it, or without bits, the
    // coverage is 0.
    const int cx = x - c.Left, cy = y - c.Top;
    if (!c.Bits || cx < 0 || cy < 0 || cx >= c.Width || cy >= c.Rows)
        return 0;
    const uint8_t *row = c.Bits + int64_t(cy) * c.Pitch;
    // Monochrome rows hold 8 pixels a byte, most significant bit first. For example, cx = 10 reads
    // byte 1 with mask 0x20. Other coverage is one byte per pixel.
    if (mono)
        return (row[cx >> 3] & (0x80 >> (cx & 7))) ? 255 : 0;
    return row[cx];
}

} // namespace

// The coverage a text draws without an image must be exactly what DrawText
// leaves in one, and reading it must give the same character rows, widths
// and ink fields as converting the drawn image: over glyphs that reach
// above the ascent and below the descent, a combining mark between two
// glyphs, bars, synthetic bold and italic, ink cut at the image's left
// edge, every drawing mode and bit depth, and reads cut short or blank.
TEST(ConvertCoverage, SameRowsAsTheDrawnImage)
{
    struct TStyle {
        const char *Name;
        int Points;
        bool Bold, Italic, Underline, StrikeOut;
    };
    const TStyle styles[] = {
        {"DejaVu Sans", 12, false, false, false, false},
        {"DejaVu Sans", 20, true, true, false, false},
        {"DejaVu Sans Mono", 11, false, false, true, true},
    };
    struct TMode {
        TFaceMode Mode;
        int Factor;
    };
    const TMode modes[] = {{TFaceMode::Mono, 1}, {TFaceMode::Mono, 4}, {TFaceMode::Smooth, 1}, {TFaceMode::SmoothHinted, 1}};
    // The texts are 'g' reaching below the descent, 'W', U+00C5 reaching above the ascent, a
    // combining mark between a space and 'x', a full block, a smiley and the empty string.
    const QString texts[] = {QStringLiteral("g"),          QStringLiteral("W"),          QString(QChar(0xC5)),
                             QStringLiteral(" \u0301x"),   QString(QChar(0x2588)),       QString(QChar(0x263A)),
                             QString()};
    int compared = 0;
    for (const TStyle &st : styles)
        for (const TMode &m : modes) {
            TFontSpec spec = Face(st.Name, st.Points, st.Bold);
            spec.Italic = st.Italic;
            spec.Underline = st.Underline;
            spec.StrikeOut = st.StrikeOut;
            const TFontFace face(spec, m.Factor, QStringLiteral("Test"));
            const bool mono = m.Mode == TFaceMode::Mono;
            // The image is three text heights wide, and 16 pixels larger each way when the factor
            // exceeds 1.
            const int imageWidth = face.TextHeight() * 3 + (m.Factor > 1 ? 16 : 0);
            const int imageHeight = face.TextHeight() + (m.Factor > 1 ? 16 : 0);
            for (const QString &text : texts)
                for (double x : {2.0 + m.Factor / 2, -3.0}) {
                    SCOPED_TRACE(testing::Message() << st.Name << " " << st.Points << " pt, mode " << int(m.Mode)
                                                    << " x" << m.Factor << ", text U+" << std::hex
                                                    << (text.isEmpty() ? 0 : int(text.back().unicode())) << std::dec
                                                    << ", at " << x);
                    QImage image = mono ? MonoImage(imageWidth, imageHeight)
                                        : QImage(imageWidth, imageHeight, QImage::Format_RGB32);
                    if (!mono)
                        image.fill(qRgb(255, 255, 255));
                    face.DrawText(image, x, text, m.Mode);
                    TFontFace::TCoverage coverage;
                    // DrawCoverage returns the advance, which must equal TextWidth.
                    EXPECT_EQ(face.DrawCoverage(x, text, m.Mode, coverage), face.TextWidth(text, m.Mode));
                    face.DrawCoverage(x, text, m.Mode, coverage); // the slot may have moved on
                    bool same = true;
                    for (int y = 0; y < imageHeight && same; ++y)
                        for (int px = 0; px < imageWidth && same; ++px) {
                            // In a monochrome image index 0 is ink and becomes 255; other images
                            // give 255 minus blue, so white is 0.
                            const int drawn = mono ? (image.pixelIndex(px, y) == 0 ? 255 : 0) : 255 - qBlue(image.pixel(px, y));
                            // same stops both loops at the first mismatch, which EXPECT_EQ still
                            // reports.
                            same = drawn == CoverageAt(coverage, mono, px, y);
                            EXPECT_EQ(drawn, CoverageAt(coverage, mono, px, y)) << "pixel " << px << ", " << y;
                        }
                    // The coverage is passed to ConvertCoverage as a TCharCoverage with the same
                    // geometry and the mono flag.
                    TCharCoverage ink;
                    ink.Bits = coverage.Bits;
                    ink.Pitch = coverage.Pitch;
                    ink.Left = coverage.Left;
                    ink.Top = coverage.Top;
                    ink.Width = coverage.Width;
                    ink.Rows = coverage.Rows;
                    ink.Mono = mono;
                    // A width limit of 1.25 times the advance is tried beside the full image
                    // width, 7 and 0.
                    const int limit = int(face.TextWidth(text, m.Mode) * 1.25);
                    for (int bpp = 1; bpp <= 4; ++bpp)
                        for (int w : {imageWidth, limit, 7, 0})
                            for (int h : {imageHeight, imageHeight * 2 / 3}) {
                                SCOPED_TRACE(testing::Message() << bpp << " bits, " << w << " x " << h);
                                Converter k;
                                TDraw draw;
                                for (TDraw *d : {&k.s.draw, &draw}) {
                                    // Both drawings start with the same empty ink box, with left
                                    // and top beyond the image and right and bottom at -1, so
                                    // their ink fields can be compared afterwards.
                                    d->InkLeft = imageWidth;
                                    d->InkRight = -1;
                                    d->InkTop = imageHeight;
                                    d->InkBottom = -1;
                                    d->SetBitsPerPixel(bpp);
                                }
                                // Converting the drawn image gives the result that reading the
                                // coverage must match.
                                const int32_t expected = k.Convert(image, bpp, w, h, m.Factor);
                                // data starts with stray bytes, so the comparison shows that
                                // ConvertCoverage replaces its contents.
                                std::vector<uint8_t> data{1, 2, 3};
                                EXPECT_EQ(draw.ConvertCoverage(data, ink, imageWidth, imageHeight, w, h, m.Factor), expected);
                                EXPECT_EQ(data, k.data);
                                EXPECT_EQ(draw.InkLeft, k.s.draw.InkLeft);
                                EXPECT_EQ(draw.InkRight, k.s.draw.InkRight);
                                EXPECT_EQ(draw.InkTop, k.s.draw.InkTop);
                                EXPECT_EQ(draw.InkBottom, k.s.draw.InkBottom);
                                ++compared;
                            }
                }
        }
    // Confirms that the loops compared at least one case.
    EXPECT_GT(compared, 0);
}
