// The rules of fonts entering and leaving a project, without widgets: the
// controller's limits and their texts, the two fillers of the source
// information block byte for byte, the stored path's length rule, the
// export names and the question texts.
#include "fonts/font_page/core/FontFileRules.h"

#include "foundation/FileNames.h"

#include <gtest/gtest.h>

namespace {

// Fills every header byte with 0x40 plus its index (byte 0 is 0x40, byte 5 is 0x45) so a copied
// byte range can be checked position by position, then stores the given properties over part of
// it.
font_table_t Header(uint32_t properties)
{
    font_table_t h;
    for (size_t i = 0; i < h.bytes.size(); ++i)
        h.bytes[i] = uint8_t(0x40 + i);
    h.set_properties(properties);
    return h;
}

// Reads two bytes, low byte first: 0x34 at offset and 0x12 at offset + 1 give 0x1234.
uint16_t U16(const font_file_info_t &info, size_t offset)
{
    return uint16_t(info.bytes[offset] | (info.bytes[offset + 1] << 8));
}

} // namespace

// The file check and the conversion check must give the same verdict for each row: family 1 allows
// up to 32 x 32, family 3 up to 255 x 255, and family 2 with 2 bpp and the anti-aliasing flag
// false gives NoAntiAlias while 1 bpp passes.
TEST(FontLimits, CellAndAntiAliasingTable)
{
    const struct {
        int family, width, height, bpp;
        bool aa;
        TLimitVerdict verdict;
    } cases[] = {
        {1, 32, 32, 1, false, TLimitVerdict::Ok},
        {1, 33, 32, 1, true, TLimitVerdict::TooLarge},
        {1, 32, 33, 1, true, TLimitVerdict::TooLarge},
        {3, 255, 255, 4, true, TLimitVerdict::Ok},
        {3, 256, 10, 1, true, TLimitVerdict::TooLarge},
        {2, 10, 10, 2, false, TLimitVerdict::NoAntiAlias},
        {2, 10, 10, 1, false, TLimitVerdict::Ok},
        // The size wins when both apply.
        {1, 40, 10, 4, false, TLimitVerdict::TooLarge},
    };
    for (const auto &c : cases) {
        // Names the failing row in any failure message, since every row shares the loop body.
        SCOPED_TRACE(testing::Message() << c.family << " " << c.width << "x" << c.height << " " << c.bpp);
        EXPECT_EQ(CheckFileFontCell(c.width, c.height, c.bpp, CellLimitsForFamily(c.family), c.aa), c.verdict);
        EXPECT_EQ(CheckConversionCell(c.width, c.height, c.bpp, CellLimitsForFamily(c.family), c.aa), c.verdict);
    }
    // An empty cell is nothing to convert, whatever else holds.
    for (auto [w, h] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{0, 0}})
        EXPECT_EQ(CheckConversionCell(w, h, 4, CellLimitsForFamily(1), false), TLimitVerdict::NoCharacters);
}

// Titles and bodies are joined by \f; the limits argument may be empty for verdicts whose text
// needs no limit, and Ok gives no text at all.
TEST(FontLimits, MessageTexts)
{
    const QString family1 = FileFontLimitText(TLimitVerdict::TooLarge, 33, 32, 1, CellLimitsForFamily(1));
    EXPECT_TRUE(family1.startsWith(QStringLiteral("Font is too large\fThe selected font file contains a font with 33 x "
                                                  "32 pixel maximum character size.\n\nThe currently selected Vyla "
                                                  "controller can not work with fonts greater than 32 x 32 pixel.")));
    // Besides its opening, the family-1 text carries a link to the settings.
    EXPECT_TRUE(family1.contains(QStringLiteral("<A href=\"GoSettings:0\">")));
    EXPECT_TRUE(FileFontLimitText(TLimitVerdict::TooLarge, 256, 12, 3, CellLimitsForFamily(3))
                    .endsWith(QStringLiteral("The maximum fonts size the Vyla controller can work with is 255 x 255 "
                                             "pixel.")));
    EXPECT_TRUE(ConversionLimitText(TLimitVerdict::TooLarge, 40, 20, 1, CellLimitsForFamily(1))
                    .startsWith(QStringLiteral("Font is too large\fThe selected font size setting would create a font "
                                               "with 40 x 20 pixel")));
    // No limits are passed: the anti-aliasing text uses only the depth.
    EXPECT_TRUE(ConversionLimitText(TLimitVerdict::NoAntiAlias, 1, 1, 2, {})
                    .endsWith(QStringLiteral("Otherwise please select \"1 bpp\" for the anti-aliasing setting in the "
                                             "font dialog window just closed.")));
    EXPECT_TRUE(FileFontLimitText(TLimitVerdict::NoAntiAlias, 1, 1, 2, {})
                    .endsWith(QStringLiteral("and change the Vyla controller accordingly.")));
    EXPECT_EQ(ConversionLimitText(TLimitVerdict::NoCharacters, 0, 0, 2, {}),
              QStringLiteral("No characters to convert\fThe selected font and character settings select no character "
                             "that the font can draw."));
    EXPECT_TRUE(AntiAliasFallbackText().contains(QStringLiteral("Vyla anti-aliasing is choosen instead.\v")));
    EXPECT_TRUE(FileFontLimitText(TLimitVerdict::Ok, 1, 1, 1, {}).isEmpty());
}

// Every byte starts as 0xEE, so any byte the filler leaves alone still reads 0xEE. The expected
// block is built field by field and compared whole. The block starts with its valid flag at 0, so
// the filler writes its full table.
TEST(FontSourceInfo, FileFillerWritesTheTableOfANewBlock)
{
    font_file_info_t info;
    info.bytes.fill(0xEE);
    info.set_valid(0);
    // The top 16 bits, 0x04E4, become the code page below; the field at bit 4 holds 2, for which
    // byte 1115 is expected to be 3.
    const font_table_t header = Header(0x04E40000u | (2u << 4) | 1u);
    FillFileFontInfo(info, header, QStringLiteral("/fonts/a.vylp-font"));

    font_file_info_t expected;
    expected.bytes.fill(0xEE);
    // Byte 0 is the valid flag; the stored path starts at byte 1.
    expected.bytes[0] = 1;
    expected.set_source_path(NativePathToStored(QStringLiteral("/fonts/a.vylp-font")));
    // Bytes 1029 to 1044 are cleared, 1045 is set to 1, and 1046 to 1049 are cleared.
    std::fill_n(expected.bytes.begin() + 1029, 16, 0);
    expected.bytes[1045] = 1;
    std::fill_n(expected.bytes.begin() + 1046, 4, 0);
    expected.bytes[1050] = expected.bytes[1051] = 0;
    expected.set_code_page(0x04E4);
    // The header's first 56 bytes land at 1056 to 1111, so with Header's pattern byte 1056 holds
    // 0x40.
    std::copy_n(header.bytes.begin(), 56, expected.bytes.begin() + 1056);
    // The two bytes at 1112 stay 0 for a file source; the converted filler stores its number
    // argument there.
    expected.bytes[1112] = expected.bytes[1113] = 0;
    // 1114 (filters follow) untouched.
    expected.bytes[1115] = 3;
    expected.bytes[1116] = 0;
    std::fill_n(expected.bytes.begin() + 1117, 8, 0);
    EXPECT_EQ(info.bytes, expected.bytes);
    // Byte 1114 keeps its 0xEE, and the face name field from byte 515 on is not written either.
    EXPECT_EQ(info.bytes[1114], 0xEE);
    // The face name field was not written.
    EXPECT_EQ(info.bytes[515], 0xEE);
}

// On a block that is already valid, the file filler changes only the stored path and the source
// kind; every other byte, including those the converted filler wrote, stays as it was.
TEST(FontSourceInfo, FileFillerKeepsAValidBlock)
{
    font_file_info_t info;
    TFontSpec face;
    face.Name = QStringLiteral("DejaVu Sans");
    face.Size = 12;
    face.Bold = true;
    FillConvertedFontInfo(info, Header(0x00010000u | (3u << 4)), face, 65001, 3, 2);
    font_file_info_t expected = info;
    FillFileFontInfo(info, Header(0), QStringLiteral("/tmp/x.vylp-font"));
    expected.set_source_path(NativePathToStored(QStringLiteral("/tmp/x.vylp-font")));
    expected.set_source_kind(1);
    EXPECT_EQ(info.bytes, expected.bytes);
    // The stored form converts back to the native path it came from.
    EXPECT_EQ(GetFontInfoPath(info), QStringLiteral("/tmp/x.vylp-font"));
}

// Prefilled with 0xEE and a path, so the test shows that the converted filler keeps the path,
// leaves byte 1114 alone and writes every other field checked below.
TEST(FontSourceInfo, ConvertedFillerWritesTheTable)
{
    font_file_info_t info;
    info.bytes.fill(0xEE);
    info.set_source_path(QStringLiteral("kept"));
    TFontSpec face;
    face.Name = QStringLiteral("DejaVu Serif");
    // A negative size is stored and read back unchanged.
    face.Size = -7;
    face.Italic = true;
    const font_table_t header = Header(0xFDE90000u | (1u << 4));
    FillConvertedFontInfo(info, header, face, 65001, 0x1234, 2);
    EXPECT_EQ(info.bytes[0], 1);
    EXPECT_EQ(info.source_path(), QStringLiteral("kept"));
    EXPECT_EQ(info.face_name(), QStringLiteral("DejaVu Serif"));
    for (int i = 1029; i < 1045; ++i)
        EXPECT_EQ(info.bytes[size_t(i)], 0) << i;
    EXPECT_EQ(info.bytes[1045], 0);
    EXPECT_EQ(info.point_size(), -7);
    // With Italic set and Bold not, byte 1050 stays 0 and byte 1051 becomes 1.
    EXPECT_EQ(info.bytes[1050], 0);
    EXPECT_EQ(info.bytes[1051], 1);
    EXPECT_EQ(info.code_page(), 65001u);
    EXPECT_TRUE(std::equal(header.bytes.begin(), header.bytes.begin() + 56, info.bytes.begin() + 1056));
    // The number argument 0x1234 is stored low byte first at 1112.
    EXPECT_EQ(U16(info, 1112), 0x1234);
    EXPECT_EQ(info.bytes[1114], 0xEE);
    EXPECT_EQ(info.bytes[1115], 2);
    EXPECT_EQ(info.bytes[1116], 2);
    for (int i = 1117; i < 1125; ++i)
        EXPECT_EQ(info.bytes[size_t(i)], 0) << i;
}

// The path field holds 256 UTF-16 units plus a terminator. Units start at byte 1, so unit 255 sits
// at 1 + 2 * 255 = 511 and the terminator at 513.
TEST(FontSourceInfo, PathsThatDoNotFitAreNotStored)
{
    font_file_info_t info;
    const QString fits = QStringLiteral("/") + QString(255, QLatin1Char('p'));
    // Ensures the stored form is exactly at the limit, so the case tests the boundary and not a
    // short path.
    ASSERT_EQ(NativePathToStored(fits).size(), 256);
    SetFontInfoPath(info, fits);
    EXPECT_EQ(GetFontInfoPath(info), fits);
    EXPECT_EQ(U16(info, 1 + 2 * 256), 0);
    EXPECT_EQ(U16(info, 1 + 2 * 255), 'p');

    // Cut, it would name another file: the field stays empty instead.
    SetFontInfoPath(info, QStringLiteral("/") + QString(299, QLatin1Char('q')));
    // A 300-unit path is refused whole: rather than being cut, the field is zeroed over bytes 1 to
    // 514, including the earlier 'p' units.
    EXPECT_TRUE(info.source_path().isEmpty());
    for (int i = 1; i < 515; ++i)
        EXPECT_EQ(info.bytes[size_t(i)], 0) << i;

    // A face name, unlike a path, is cut to 256 units.
    SetFontInfoFaceName(info, QString(300, QLatin1Char('f')));
    EXPECT_EQ(info.face_name().size(), 256);
}

// Each character a file name cannot hold becomes one underscore, so seven bad characters give
// seven underscores; NUL, line breaks, tabs and U+0085 are replaced too. An empty name or ".."
// gives Font_ and the index in five digits, 3 giving Font_00003.
TEST(FontExportNames, OutsideTextCannotLeaveTheFolder)
{
    const struct {
        QString name;
        int index;
        QString file;
    } cases[] = {
        {QStringLiteral("a:b/c"), 0, QStringLiteral("a_b_c")},
        {QString(), 3, QStringLiteral("Font_00003")},
        {QStringLiteral("<>?*\\|\""), 1, QStringLiteral("_______")},
        {QStringLiteral("line\nbreak\ttab"), 0, QStringLiteral("line_break_tab")},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("x"), 0, QStringLiteral("nul_x")},
        {QStringLiteral(".."), 0, QStringLiteral("Font_00000")},
        {QStringLiteral("bell") + QChar(0x85) + QStringLiteral("x"), 0, QStringLiteral("bell_x")},
    };
    for (const auto &c : cases) {
        const QString name = DefaultFontExportName(c.name, c.index);
        EXPECT_EQ(name, c.file);
        // No character below 0x20 may remain in any result.
        for (QChar ch : name)
            EXPECT_GE(ch.unicode(), 0x20);
    }
}

// Count words take the plural for 0 and for more than 1, and the file name in the replace question
// is HTML-escaped, < becoming &lt;.
TEST(FontQuestions, Texts)
{
    EXPECT_EQ(FontUpdateResultText(0, 0),
              QStringLiteral("Font update finished\fThere was no need to add or delete any character."));
    EXPECT_EQ(FontUpdateResultText(1, 3), QStringLiteral("Font update finished\f1 character added, 3 characters deleted."));
    EXPECT_EQ(FontUpdateResultText(0, 2), QStringLiteral("Font update finished\f0 characters added, 2 characters deleted."));
    EXPECT_EQ(AddManyFontsText(6), QStringLiteral("You are about to add 6 font items\fNote, that adding items can be "
                                                 "aborted by pressing the Escape key."));
    EXPECT_EQ(FontFileExistsInFolderText(QStringLiteral("/t/<b>.vylp-font")),
              QStringLiteral("Font file already exists\fFile name: '/t/&lt;b&gt;.vylp-font'\n\nDo you want to replace "
                             "the existing file?"));

    // With a last argument of 0 (no fonts with variable filters), the question has no Information
    // paragraph and no \v separator; with 1, both appear.
    const QString refresh = RefreshBatchQuestion(false, 2, 3, 0);
    EXPECT_TRUE(refresh.startsWith(QStringLiteral("Refresh 2 of 3 selected font items?\f")));
    EXPECT_FALSE(refresh.contains(QStringLiteral("Information:")));
    EXPECT_FALSE(refresh.contains(QLatin1Char('\v')));
    EXPECT_TRUE(refresh.endsWith(QStringLiteral("Note: Refreshing can be aborted by pressing the Esc key.")));
    const QString variable = RefreshBatchQuestion(false, 2, 3, 1);
    EXPECT_TRUE(variable.contains(QStringLiteral("Information: The character set of one or more Unicode fonts to be "
                                                 "refreshed depends on variable filters.")));
    EXPECT_TRUE(variable.contains(QStringLiteral("\vFonts having attached a filter")));
    // A first argument of true switches to the Update wording for Unicode items, singular for 1
    // and plural for 2.
    EXPECT_TRUE(RefreshBatchQuestion(true, 1, 1, 1).startsWith(QStringLiteral("Update 1 selected Unicode font item?\f")));
    EXPECT_TRUE(RefreshBatchQuestion(true, 2, 2, 2).startsWith(QStringLiteral("Update 2 selected Unicode font items?\f")));
    EXPECT_TRUE(VariableFilterUpdateText().startsWith(QStringLiteral("Character filters will be updated in advance\f")));
}
