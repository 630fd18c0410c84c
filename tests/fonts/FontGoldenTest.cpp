// Conversions of DejaVu faces pinned as whole font files: every bit depth,
// monochrome and both anti-aliased modes, proportional and monospaced faces,
// 16, 32 and 64 pixels, styles, a code page and an update of the character
// set. The digests are MD5 sums of the saved files as the converter wrote
// them before it was tuned for speed; any changed pixel or header byte shows.
#include "FontTestKit.h"

#include "fonts/file/FontFile.h"
#include "project/char_filters/CharFilterFields.h"
#include "tests/support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

using namespace fonttest;

namespace {

// Builds a spec with only the face name and point size set; every other field keeps its TFontSpec
// default, so the styled cases switch bold, italic, underline and strike-out on themselves.
TFontSpec FaceSpec(const char *face, int points)
{
    TFontSpec spec;
    spec.Name = QString::fromLatin1(face);
    spec.Size = points;
    return spec;
}

// Passed as the code-page argument in every case that converts by filters; the code-page cases
// pass 1252 or 1251 in its place and give no filters.
constexpr uint32_t Unicode = 65001;

// One enabled, including filter over a single range. The range count is set beside the Ranges
// vector so that the two agree. The bounds are used as inclusive here: Filter(0x263A, 0x263A)
// stands for one symbol.
TCharFilter Filter(int from, int to)
{
    TCharFilter f;
    SetCharFilterEnabled(f, true);
    SetCharFilterInclude(f, true);
    f.Ranges = {{from, to}};
    SetCharFilterRangeCount(f, 1);
    return f;
}

// Letters, digits and signs, accented capitals, Greek, combining marks,
// box drawing and a few wide symbols.
TVCharFilterList Characters()
{
    // Built fresh on each call. Every case of the first table converts this same set, so its
    // digests differ only by face, size, bit depth and mode. The ranges are not in ascending
    // order: 0x391 comes before 0x300.
    return {Filter(0x20, 0x7E), Filter(0xC0, 0xCF), Filter(0x391, 0x3A1), Filter(0x300, 0x302),
            Filter(0x2500, 0x2503), Filter(0x2190, 0x2193), Filter(0x263A, 0x263A)};
}

// Saves font 0 of the store into the scratch directory and hashes the file as written. Each call
// reuses the given name, so a save overwrites the previous case's file. A failed save or open
// returns a message instead of a digest; it can never equal a 32-digit hex string, so EXPECT_EQ
// reports the message and the test goes on.
QString FileDigest(Store &s, const QString &name)
{
    // Set before every save, so each digest is taken with the info marked the same way.
    s.fonts[0].info.set_valid(1);
    const QString path = vylatest::MakeScratchDir(QStringLiteral("font-golden")) + QLatin1Char('/') + name;
    QString error;
    if (!SaveFontFile(s.fc, 0, path, false, error))
        return QStringLiteral("save failed: ") + error;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unreadable");
    // Hashes every byte of the file, header included. toHex gives 32 lowercase hex digits, which
    // is the form of the Digest strings.
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex());
}

struct TCase {
    // Face name as given to FaceSpec.
    const char *Face;
    int Points; // 12, 24 and 48 points are 16, 32 and 64 pixels at 96 dpi
    // Bits per pixel handed to the converter; the tables use 1 to 4.
    int Bits;
    // Drawing mode handed to the converter; the tables use 0, 1 and 2.
    int Mode;
    const char *Digest;
};

// Each row pins one converted file. Both faces appear at 12, 24 and 48 points, so each of the
// three pixel heights is covered for the proportional and the monospaced face.
const TCase Cases[] = {
    {"DejaVu Sans", 12, 1, 0, "dcfbce9d7af91e7c9009e5292a3bf461"},
    {"DejaVu Sans", 12, 2, 0, "0d39784ce38d97129b8f357f5aa14673"},
    {"DejaVu Sans", 12, 2, 1, "9052a5b34e281798c5528276fce4327a"},
    {"DejaVu Sans", 12, 3, 2, "ab03453a8511dca7328fa349bc5f82e1"},
    {"DejaVu Sans", 12, 4, 1, "9144d11ca573328a1cd1384b95bd97e2"},
    {"DejaVu Sans", 24, 1, 0, "24726128b242aa34c20040630033614a"},
    {"DejaVu Sans", 24, 3, 0, "3a831815da2da2de6793a3c8c2847d74"},
    {"DejaVu Sans", 24, 4, 1, "4db6fc02771fb39d302850dbda5bb925"},
    {"DejaVu Sans", 24, 2, 2, "77db0908e69cb4e3457b2289fbee7971"},
    {"DejaVu Sans", 48, 1, 0, "9af8b518e077573ffddede4a0b7c9998"},
    {"DejaVu Sans", 48, 4, 0, "3a4bdd4f46ccfceba4ff1b49b9987247"},
    {"DejaVu Sans", 48, 4, 1, "074b88b4922f5ef84ee988fafd9c3466"},
    {"DejaVu Sans", 48, 4, 2, "23db237eee9f485a6e5454ca3c532036"},
    {"DejaVu Sans", 48, 2, 1, "e49bb032b3c069952f9091e4324b9d06"},
    {"DejaVu Sans Mono", 12, 1, 0, "14de87a0a00156ffb3c742abdf96b247"},
    {"DejaVu Sans Mono", 12, 4, 1, "b12fa0e71cf97a10c58438edab63ee06"},
    {"DejaVu Sans Mono", 24, 2, 0, "a09431d036286fc48ea26bad7b3b1036"},
    {"DejaVu Sans Mono", 24, 3, 1, "b807c03c8bb682ec6ffd4155f0249c17"},
    {"DejaVu Sans Mono", 48, 1, 0, "5e573ed100713e6ffe11534133354887"},
    {"DejaVu Sans Mono", 48, 4, 2, "24c435cde091f31f646c9fc861a8dae3"},
};

// The digest of the case's face converted with the filters, saved as `name`.
std::string ConvertedDigest(const TCase &c, const TVCharFilterList &filters, const QString &name)
{
    // A store with one font slot: the conversion writes into slot 0, and FileDigest saves slot 0.
    Store s;
    s.fonts.resize(1);
    // The mode goes in as a local int32_t. top starts at 0, and whatever it holds after the call
    // becomes the font's top offset.
    int32_t mode = c.Mode;
    uint16_t top = 0;
    // Converts codes 0 to 0xFFFF, narrowed by the filters. A failed conversion returns text that
    // never matches a digest, so the case fails and shows that text.
    if (!s.fc.ConvertWindowsFont(0, FaceSpec(c.Face, c.Points), Unicode, 0, 0xFFFF, filters, top, c.Bits, nullptr,
                                 mode))
        return "conversion failed";
    // Stored in the info before saving, so the file is written with the top offset from this
    // conversion.
    s.fonts[0].info.set_top_offset(top);
    return FileDigest(s, name).toStdString();
}

} // namespace

TEST(FontGolden, ConvertedFontsKeepEveryByte)
{
    // Every row runs even after a mismatch, because EXPECT_EQ does not leave the loop.
    // SCOPED_TRACE names the row in each failure.
    for (const TCase &c : Cases) {
        SCOPED_TRACE(testing::Message() << c.Face << " " << c.Points << " pt, " << c.Bits << " bits, mode " << c.Mode);
        // The text streamed after a failure is the start of this row as written in Cases, so a
        // changed conversion prints the row head next to its new digest.
        EXPECT_EQ(ConvertedDigest(c, Characters(), QStringLiteral("f.vylp-font")), c.Digest)
            << "{\"" << c.Face << "\", " << c.Points << ", " << c.Bits << ", " << c.Mode << ", ";
    }
}

// Styles (bold, italic, underline, strikeout), a code-page font and an
// update that adds characters to a converted font.
TEST(FontGolden, StylesCodePagesAndUpdates)
{
    // The same face and size (DejaVu Sans at 20 points) in four mixes of styles, each with its own
    // depth and mode.
    struct TStyled {
        bool Bold, Italic, Underline, StrikeOut;
        int Bits, Mode;
        const char *Digest;
    };
    const TStyled styled[] = {
        {true, false, false, false, 2, 1, "53b87e257369814b9d9d5d477055fccb"},
        {false, true, false, false, 1, 0, "19ad8448367965395690367db4c78806"},
        {false, false, true, true, 3, 0, "594d55704ee926f436ea85df8b955f1f"},
        {true, true, true, false, 4, 2, "cb1150671ed210a3bec67004af3b84ea"},
    };
    for (const TStyled &c : styled) {
        SCOPED_TRACE(testing::Message() << c.Bold << c.Italic << c.Underline << c.StrikeOut << " " << c.Bits << " bits");
        // A fresh store for each case, so no font from an earlier row is carried into the save.
        Store s;
        s.fonts.resize(1);
        TFontSpec spec = FaceSpec("DejaVu Sans", 20);
        spec.Bold = c.Bold;
        spec.Italic = c.Italic;
        spec.Underline = c.Underline;
        spec.StrikeOut = c.StrikeOut;
        int32_t mode = c.Mode;
        uint16_t top = 0;
        // ASSERT_TRUE ends the whole test on the first failed conversion, and the later cases do
        // not run.
        ASSERT_TRUE(s.fc.ConvertWindowsFont(0, spec, Unicode, 0, 0xFFFF, Characters(), top, c.Bits, nullptr, mode));
        s.fonts[0].info.set_top_offset(top);
        EXPECT_EQ(FileDigest(s, QStringLiteral("styled.vylp-font")).toStdString(), c.Digest);
    }
    {
        Store s;
        s.fonts.resize(1);
        // A code-page font: DejaVu Serif at 16 points, codes 0x20 to 0xFF of page 1252 with no
        // filters, 2 bits in mode 1.
        TFontSpec spec = FaceSpec("DejaVu Serif", 16);
        int32_t mode = 1;
        uint16_t top = 0;
        ASSERT_TRUE(s.fc.ConvertWindowsFont(0, spec, 1252, 0x20, 0xFF, {}, top, 2, nullptr, mode));
        s.fonts[0].info.set_top_offset(top);
        EXPECT_EQ(FileDigest(s, QStringLiteral("cp.vylp-font")).toStdString(), "f0e653defa01c02c4b667bc23bb08a31");
    }
    // Converts A to Z first, then updates the same slot with a wider set: 0x2C to 0x7A plus two
    // box-drawing codes. The digest pins the font after the update. The 1-bit run uses mode 0 and
    // the 3-bit run uses mode 1.
    for (int bits : {1, 3}) {
        Store s;
        s.fonts.resize(1);
        TFontSpec spec = FaceSpec("DejaVu Sans Mono", 14);
        int32_t mode = bits == 1 ? 0 : 1;
        uint16_t top = 0;
        // Handed to the update but not checked; the file digest covers the result.
        int32_t added = 0, deleted = 0;
        ASSERT_TRUE(s.fc.ConvertWindowsFont(0, spec, Unicode, 0, 0xFFFF, {Filter(0x41, 0x5A)}, top, bits, nullptr, mode));
        ASSERT_TRUE(s.fc.ConvertFontChars(0, spec, Unicode, 0, 0xFFFF, {Filter(0x2C, 0x7A), Filter(0x2500, 0x2501)},
                                          added, deleted, top, mode));
        s.fonts[0].info.set_top_offset(top);
        EXPECT_EQ(FileDigest(s, QStringLiteral("update.vylp-font")).toStdString(),
                  bits == 1 ? "44ecb69704fe3613d3c55de9597b9252" : "5b60ccd1a35138cd7e9eb1beea8269cb");
    }
}

// More styles in every drawing mode, larger synthetic styles, code-page
// fonts with unmapped codes, an anti-aliased update, and cells the caller
// gives: the measured one and one smaller than the ink, which cuts glyphs.
TEST(FontGolden, StylesModesAndGivenCells)
{
    struct TStyled {
        const char *Face;
        int Points;
        bool Bold, Italic, Underline, StrikeOut;
        int Bits, Mode;
        const char *Digest;
    };
    // Adds underline and strike-out each on its own, bold with strike-out, the 48-point mono face
    // with all four styles, and a 9-point face with both lines.
    const TStyled styled[] = {
        {"DejaVu Sans", 20, false, false, false, true, 4, 1, "405c3cee0b85e80c2ef4c60fa05c54d2"},
        {"DejaVu Sans", 20, false, false, true, false, 1, 0, "0d0340e30ea53e7a0a5c1ba46087dfe2"},
        {"DejaVu Sans", 20, true, false, false, true, 3, 2, "59a8e6b42011460cd412bfd2636267f1"},
        {"DejaVu Sans", 20, false, true, true, false, 2, 0, "c43ee25655d1185cea473d36d81f015e"},
        {"DejaVu Sans", 20, true, false, false, false, 4, 0, "ae45251730901480e6c46d371dfdfc9f"},
        {"DejaVu Sans Mono", 48, true, true, true, true, 4, 2, "fa5ef5e0d436a79420bc5ebb8cc2062e"},
        {"DejaVu Sans Mono", 48, true, true, false, false, 2, 1, "60172ac5f1c5112587252886f0db2bfc"},
        {"DejaVu Sans", 9, false, false, true, true, 4, 2, "06e0947eb262a8850e8b2d61a2bb6596"},
    };
    for (const TStyled &c : styled) {
        SCOPED_TRACE(testing::Message() << c.Face << " " << c.Points << " " << c.Bold << c.Italic << c.Underline
                                        << c.StrikeOut << " " << c.Bits << " bits, mode " << c.Mode);
        Store s;
        s.fonts.resize(1);
        TFontSpec spec = FaceSpec(c.Face, c.Points);
        spec.Bold = c.Bold;
        spec.Italic = c.Italic;
        spec.Underline = c.Underline;
        spec.StrikeOut = c.StrikeOut;
        int32_t mode = c.Mode;
        uint16_t top = 0;
        ASSERT_TRUE(s.fc.ConvertWindowsFont(0, spec, Unicode, 0, 0xFFFF, Characters(), top, c.Bits, nullptr, mode));
        s.fonts[0].info.set_top_offset(top);
        EXPECT_EQ(FileDigest(s, QStringLiteral("styled.vylp-font")).toStdString(), c.Digest);
    }

    struct TCodePage {
        uint32_t CodePage;
        int Bits, Mode;
        const char *Digest;
    };
    // Each page is converted over codes 0x00 to 0xFF with no filters, so the control codes and any
    // codes the page leaves unmapped are part of the request.
    const TCodePage pages[] = {
        {1252, 4, 2, "c003260974164f9ff282a0e221aa9489"},
        {1252, 1, 0, "1e184812cc0037fcfa59620a33ede4f8"},
        {1251, 3, 0, "af94f6c10f45e0a78c245eb064960b53"},
    };
    for (const TCodePage &c : pages) {
        SCOPED_TRACE(testing::Message() << "code page " << c.CodePage << ", " << c.Bits << " bits, mode " << c.Mode);
        Store s;
        s.fonts.resize(1);
        TFontSpec spec = FaceSpec("DejaVu Sans", 18);
        int32_t mode = c.Mode;
        uint16_t top = 0;
        ASSERT_TRUE(s.fc.ConvertWindowsFont(0, spec, c.CodePage, 0x00, 0xFF, {}, top, c.Bits, nullptr, mode));
        s.fonts[0].info.set_top_offset(top);
        EXPECT_EQ(FileDigest(s, QStringLiteral("cp.vylp-font")).toStdString(), c.Digest);
    }

    {
        // An anti-aliased update: lowercase a to z at 4 bits in mode 2, then a set from 0x41 to
        // 0x6F plus three combining marks. The second set overlaps the first from 0x61 to 0x6F.
        SCOPED_TRACE("anti-aliased update");
        Store s;
        s.fonts.resize(1);
        TFontSpec spec = FaceSpec("DejaVu Sans", 24);
        int32_t mode = 2;
        uint16_t top = 0;
        int32_t added = 0, deleted = 0;
        ASSERT_TRUE(s.fc.ConvertWindowsFont(0, spec, Unicode, 0, 0xFFFF, {Filter(0x61, 0x7A)}, top, 4, nullptr, mode));
        ASSERT_TRUE(s.fc.ConvertFontChars(0, spec, Unicode, 0, 0xFFFF, {Filter(0x41, 0x6F), Filter(0x300, 0x302)},
                                          added, deleted, top, mode));
        s.fonts[0].info.set_top_offset(top);
        EXPECT_EQ(FileDigest(s, QStringLiteral("update.vylp-font")).toStdString(), "7544f9360ab64f4ee9b7ad9e2c3727b5");
    }

    // The italic face at 22 points is measured once per row, then converted into a cell scaled
    // from that measurement.
    struct TCell {
        int Bits, Mode;
        int Percent; // of the measured cell's width and height
        const char *Digest;
    };
    const TCell cells[] = {
        {4, 2, 100, "96417351493c53d34da0baef8d3c5115"},
        {4, 2, 60, "b72b0e3fbeb2cfbf4f28915e5df98c42"},
        {2, 1, 50, "965d3b0d8d5b2c5f59f003094da016e6"},
        {2, 0, 100, "bd4c980640b3f774c28217b73122aaaa"},
        {2, 0, 60, "18ad8bde08c319d4e0ff80ee93750c9d"},
        {1, 0, 55, "8b88c5249478556a58d6d38de0ecff37"},
    };
    for (const TCell &c : cells) {
        SCOPED_TRACE(testing::Message() << "cell " << c.Percent << " %, " << c.Bits << " bits, mode " << c.Mode);
        Store s;
        s.fonts.resize(1);
        TFontSpec spec = FaceSpec("DejaVu Sans", 22);
        spec.Italic = true;
        int32_t mode = c.Mode;
        // first and last go into MeasureFontCell as variables and are then passed on to
        // ConvertWindowsFont, so the conversion uses whatever range the measurement leaves in
        // them.
        uint16_t first = 0, last = 0xFFFF, top = 0;
        const QRect measured = s.fc.MeasureFontCell(spec, Unicode, first, last, Characters(), c.Bits, mode);
        // Both sides are scaled by an integer percentage, truncated. A measured width of 30 at 55
        // % gives 30 * 55 / 100 = 1650 / 100 = 16 pixels. At 100 % the cell equals the measured
        // one.
        const QRect cell(0, 0, measured.width() * c.Percent / 100, measured.height() * c.Percent / 100);
        // The cell goes in by pointer, where the other cases pass nullptr.
        ASSERT_TRUE(s.fc.ConvertWindowsFont(0, spec, Unicode, first, last, Characters(), top, c.Bits, &cell, mode));
        s.fonts[0].info.set_top_offset(top);
        EXPECT_EQ(FileDigest(s, QStringLiteral("cell.vylp-font")).toStdString(), c.Digest);
    }
}

// Every BMP character the face maps, as the conversion benchmark converts
// them: the large sizes and the characters whose ink reaches far outside
// the cell (wide symbols, combining marks) drive each branch of the packing
// and trimming with thousands of glyphs at once.
TEST(FontGolden, WholeFaces)
{
    // The heaviest rows: 4 bits in mode 2 at all three sizes, the mono face at 48 points, and
    // lower depths at 12 and 24 points.
    const TCase whole[] = {
        {"DejaVu Sans", 12, 4, 2, "4627843658c94d710918b11cc65f8b4d"},
        {"DejaVu Sans", 24, 4, 2, "59f908a80476186517034591ece394a5"},
        {"DejaVu Sans", 48, 4, 2, "1109472baa6899a727a7a43a15ded038"},
        {"DejaVu Sans", 24, 2, 1, "f38f72694cbdeab32e5805e924a8984d"},
        {"DejaVu Sans", 12, 1, 0, "2c59801019670b4cc716edf6f5bc84a7"},
        {"DejaVu Sans", 24, 3, 0, "a48a39595c383258a9793972cc19ad3c"},
        {"DejaVu Sans Mono", 48, 4, 2, "46970df62fe553fe5d721808d61b5fc0"},
    };
    for (const TCase &c : whole) {
        SCOPED_TRACE(testing::Message() << c.Face << " " << c.Points << " pt, " << c.Bits << " bits, mode " << c.Mode);
        // One filter over 0 to 0xFFFF lets in every code the face maps within the requested range.
        EXPECT_EQ(ConvertedDigest(c, {Filter(0, 0xFFFF)}, QStringLiteral("whole.vylp-font")), c.Digest);
    }
}
