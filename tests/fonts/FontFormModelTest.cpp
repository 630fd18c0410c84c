// The conversion dialog's state without widgets: classes and styles, status
// texts, the size estimate, the class table and its counts, filter lists in
// and out, cell commits and the sample-text reader.
#include "fonts/convert_model/FilterGridModel.h"
#include "fonts/convert_model/FilterPictures.h"
#include "fonts/convert_model/FontFormModel.h"
#include "fonts/convert_model/SampleText.h"
#include "fonts/filters/CharFilterFile.h"
#include "project/char_filters/CharFilterBlock.h"
#include "project/char_filters/CharFilterFields.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A glyph table from ranges {first, count}, as a face would report them.
void SetGlyphs(TFontFormModel &m, std::vector<TGlyphRange> ranges)
{
    // BuildGlyphTableFromRanges also hands back the lowest code, highest code and glyph count, but
    // these tests only use the table it writes into m.GlyphTable.
    uint16_t lo = 0, hi = 0;
    int count = 0;
    BuildGlyphTableFromRanges(&ranges, m.GlyphTable.data(), lo, hi, count);
}

// A stored filter record built through a TCharFilterObject. A from of 0 or less leaves the record
// with no ranges, which the tests use for script, glyph and "bare" records. Without a name it is
// called "F" plus its Id, so Id 8 gives "F8".
TCharFilter Record(int kind, int id, int from, int to, bool include = true, bool enabled = true, bool shown = false,
                   const QString &name = QString())
{
    TCharFilterObject o(name.isEmpty() ? QStringLiteral("F%1").arg(id) : name);
    o.SetKind(kind);
    o.SetId(id);
    o.SetInclude(include);
    o.SetEnabled(enabled);
    o.SetShown(shown);
    o.SetSingleRange(true);
    if (from > 0) {
        o.Ranges() = {TCharFilterItem{from, to}};
        o.SetRangeCount(1);
        o.SetLowest(from);
        o.SetHighest(to);
        // The count is inclusive, so 0x20..0x7F gives 96.
        o.SetCharCount(to - from + 1);
    }
    TCharFilter r;
    o.AssignTo(r);
    return r;
}

// Lists every row in display order, fixed rows included, so one comparison checks the whole table
// layout.
QStringList RowNames(const TFontFormModel &m)
{
    QStringList names;
    for (int i = 0; i < m.RowCount(); ++i)
        names << m.FilterAtRow(i)->Name();
    return names;
}

QString WriteBytes(const QString &name, const QByteArray &bytes)
{
    // The path is returned for the reader under test. The file is flushed and closed when f leaves
    // scope at the end of the function.
    const QString path = vylatest::MakeScratchDir("sample") + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

} // namespace

TEST(FontFormModel, CharClassesAndStyles)
{
    TFontFormModel m;
    m.Ready = true;
    // Glyphs exist for 0x20..0x7E (95 codes), 0xA0..0xFF (96) and 0x300..0x36F (0x70 codes). 0x7F
    // and 0x80..0x9F have none.
    SetGlyphs(m, {{0x20, 95}, {0xA0, 96}, {0x300, 0x70}});
    m.CodePage = 1252;
    m.UnicodeMode = false;
    m.StartChar = 0x20;
    m.EndChar = 0xFF;

    // Code-page mode.
    EXPECT_EQ(m.GetCharClass('A'), int(GLYPH_PRESENT) | int(CLASS_INCLUDED));
    EXPECT_EQ(TFontFormModel::StyleOfClass(m.GetCharClass('A'), false), TCharStyle::Included);
    // U+0416 has no byte in code page 1252, so its class carries CLASS_NOT_IN_CODEPAGE and it is
    // excluded even though it lies inside no clipped range.
    const uint8_t zhe = m.GetCharClass(0x0416);
    EXPECT_TRUE(zhe & CLASS_NOT_IN_CODEPAGE);
    EXPECT_FALSE(zhe & CLASS_INCLUDED);
    EXPECT_EQ(TFontFormModel::StyleOfClass(zhe, false), TCharStyle::Excluded);
    // 0xD812 lies in the surrogate block, which is flagged by class bits alone, with no filter
    // involved.
    EXPECT_TRUE(m.GetCharClass(0xD812) & GLYPH_SURROGATE);
    // With EndChar at 0x40, 'A' (0x41) falls outside the code-page range, so the same glyph now
    // styles as excluded.
    m.EndChar = 0x40;
    EXPECT_EQ(TFontFormModel::StyleOfClass(m.GetCharClass('A'), false), TCharStyle::Excluded);

    // Unicode mode: Basic Latin included and shown, Cyrillic included without
    // glyphs.
    m.UnicodeMode = true;
    // In Unicode mode, inclusion comes from filters. The first record (shown) covers 0x20..0x7F
    // and highlights it. The second covers 0x400..0x4FF, where the table has no glyphs. 0xE9 has a
    // glyph but no filter.
    m.SetCharFilters({Record(FILTER_KIND_USER_INCLUDE, 1000, 0x20, 0x7F, true, true, true),
                      Record(FILTER_KIND_USER_INCLUDE, 1001, 0x400, 0x4FF)});
    EXPECT_EQ(TFontFormModel::StyleOfClass(m.GetCharClass('A'), false), TCharStyle::ShowIncluded);
    EXPECT_EQ(TFontFormModel::StyleOfClass(m.GetCharClass(0x416), false), TCharStyle::NotInGlyphSet);
    EXPECT_EQ(TFontFormModel::StyleOfClass(m.GetCharClass(0xE9), false), TCharStyle::Excluded);

    // A combining mark joins the run of the character before it and classes
    // it: "é" written as e + U+0301 is one run of the mark's class.
    const QString preview = QStringLiteral("AB") + QChar('e') + QChar(0x0301) + QStringLiteral("C");
    // The run from index 0 covers "AB" and stops at 2, where the next character's class differs.
    TStyleRun run = m.SampleTextStyleRun(preview, 0);
    EXPECT_EQ(run.End, 2);
    EXPECT_EQ(run.Style, TCharStyle::ShowIncluded);
    // 'e' alone would be ShowIncluded, but the run takes the class of U+0301, which has a glyph
    // yet no filter, hence Excluded. 'C' starts a new run at index 4.
    run = m.SampleTextStyleRun(preview, 2);
    EXPECT_EQ(run.End, 4) << "the mark belongs to the e";
    EXPECT_EQ(run.Style, TCharStyle::Excluded);

    // The Character Set text: a line feed continues a run.
    const QString charset = QStringLiteral("AB\nCD");
    // "AB\nCD" has length 5. C and D share A's style and the line feed does not break the run, so
    // one run ends at 5.
    run = m.CharsetStyleRun(charset, 0);
    EXPECT_EQ(run.End, 5);
    // Nothing before the dialog is ready.
    m.Ready = false;
    // An End of -1 is the "no run" answer.
    EXPECT_EQ(m.CharsetStyleRun(charset, 0).End, -1);
}

TEST(FontFormModel, CharAtCaret)
{
    // Indices: 0 'A', 1 tab, 2..3 a surrogate pair, 4 a blank, 5 U+0301.
    const QString text = QStringLiteral("A\t") + QChar(0xD83D) + QChar(0xDE00) + QStringLiteral(" ") + QChar(0x301);
    EXPECT_EQ(TFontFormModel::CharAtCaret(text, 0, false), 'A');
    // A control character such as tab reports 0.
    EXPECT_EQ(TFontFormModel::CharAtCaret(text, 1, false), 0);
    // Index 2 starts a surrogate pair, and the caret reports 0 for it rather than a code outside
    // the basic plane.
    EXPECT_EQ(TFontFormModel::CharAtCaret(text, 2, false), 0);
    // With the flag true, a blank directly followed by a combining mark yields the mark, since
    // marks are displayed on a blank. With it false, the blank itself is returned.
    EXPECT_EQ(TFontFormModel::CharAtCaret(text, 4, true), 0x301) << "a blank before a mark gives the mark";
    EXPECT_EQ(TFontFormModel::CharAtCaret(text, 4, false), ' ');
    // A position past the end gives 0 rather than failing.
    EXPECT_EQ(TFontFormModel::CharAtCaret(text, 99, false), 0);
}

TEST(FontFormModel, StatusTexts)
{
    TFontFormModel m;
    SetGlyphs(m, {{0x20, 95}, {0xA0, 96}, {0x300, 0x70}});
    m.CodePage = 1252;
    m.StartChar = 0x20;
    m.EndChar = 0xFF;

    m.HexBase = true;
    // In code-page mode the text ends with the code-page byte and the Unicode value, both in hex
    // or both in decimal as HexBase says.
    EXPECT_TRUE(m.CharStatusHtml('A').endsWith("A (0x41/0x0041)"));
    m.HexBase = false;
    EXPECT_TRUE(m.CharStatusHtml('A').endsWith("A (65/65)"));
    m.HexBase = true;
    const QString zhe = m.CharStatusHtml(0x416);
    EXPECT_TRUE(zhe.contains(QString(QChar(0x416)) + " (\?\?\?/0x0416)")) << zhe.toStdString();
    EXPECT_TRUE(zhe.contains(" - <FONT color=\"#808080\">Excluded</FONT>"));
    EXPECT_TRUE(zhe.contains(" - <FONT color=\"#FF0000\">Not in character set</FONT>"));
    EXPECT_TRUE(zhe.contains("Not in glyph set"));
    EXPECT_TRUE(m.CharStatusHtml('<').contains("&lt; (0x3C/0x003C)")) << "mark-up in the caret character is escaped";
    // A tab gives an empty status, just as CharAtCaret gives 0 for it.
    EXPECT_EQ(m.CharStatusHtml('\t'), QString());

    m.UnicodeMode = true;
    // In Unicode mode the Unicode block name replaces the code-page byte. A combining mark is
    // shown on a leading blank, hence the blank before U+0301.
    m.SetCharFilters({Record(FILTER_KIND_USER_INCLUDE, 1000, 0x20, 0x7F)});
    EXPECT_TRUE(m.CharStatusHtml('A').endsWith("A (Basic Latin 0x0041)"));
    EXPECT_TRUE(m.CharStatusHtml(0x301).contains(QString(" ") + QChar(0x301) + "  (Combining Diacritical Marks 0x0301)"));

    // The glyph warning counts included characters without glyphs (0x7F).
    EXPECT_EQ(m.IncludedWithoutGlyph, 1);
    // Code 0 asks for the glyph warning instead of a character. One character uses the singular
    // form.
    EXPECT_TRUE(m.CharStatusHtml(0).contains("glyphs for 1 included character"));
    EXPECT_FALSE(m.CharStatusHtml(0).contains("characters"));
    // Adding 0x400..0x401, neither with a glyph, makes 1 + 2 = 3 and switches to the plural.
    m.SetCharFilters({Record(FILTER_KIND_USER_INCLUDE, 1000, 0x20, 0x7F), Record(FILTER_KIND_USER_INCLUDE, 1001, 0x400, 0x401)});
    EXPECT_TRUE(m.CharStatusHtml(0).contains("glyphs for 3 included characters"));

    struct Row {
        int kind;
        int count;
        QString text;
        int image;
    };
    // Each row holds a kind, its character count, the expected status line and the picture index.
    // The last row, kind 0, is unknown and yields an empty text and picture -1.
    const Row rows[] = {
        {FILTER_KIND_GLYPHS, 5, " Selected font has 5 characters with glyphs", PICTURE_GLYPHS},
        {FILTER_KIND_TEXT_MESSAGES, 1, " Messages contain a total of 1 unique character", PICTURE_TEXT_MESSAGES},
        {FILTER_KIND_TEXT_FILE, 2, " Text file contains a total of 2 unique characters", PICTURE_TEXT_FILE},
        {FILTER_KIND_USER_INCLUDE, 3, " User include range contains 3 characters", PICTURE_USER_INCLUDE},
        {FILTER_KIND_USER_EXCLUDE, 1, " User exclude range contains 1 character", PICTURE_USER_EXCLUDE},
        {FILTER_KIND_SURROGATES, 2048, " Surrogate filter (excludes non-basic multilingual plane) has 2048 values",
         PICTURE_SURROGATES},
        {FILTER_KIND_MACRO_STRINGS, 4, " Strings in macros contain a total of 4 unique characters",
         PICTURE_MACRO_STRINGS},
        {0, 4, "", -1},
    };
    for (const Row &r : rows) {
        TCharFilterObject f;
        f.SetKind(r.kind);
        f.SetCharCount(r.count);
        // Starting at -2 shows that FilterStatusText writes the picture in every case, including
        // -1 for the unknown kind.
        int image = -2;
        EXPECT_EQ(m.FilterStatusText(&f, image), r.text) << r.kind;
        EXPECT_EQ(image, r.image) << r.kind;
    }
    int image = 0;
    // The model's own surrogate filter reports 2048 values (0xD800..0xDFFF) and picture 10.
    EXPECT_EQ(m.FilterStatusText(m.SurrogateFilter.get(), image),
              " Surrogate filter (excludes non-basic multilingual plane) has 2048 values");
    EXPECT_EQ(image, 10);
    // A script row: its region's picture.
    TCharFilterObject *latin = m.ScriptFilters[0].get();
    // A script filter gets the generic language text with its own count, here 96 for 0x20..0x7F.
    // Its picture is the filter's Region value, not a fixed picture per kind.
    EXPECT_EQ(m.FilterStatusText(latin, image), " Language filter script contains 96 characters");
    EXPECT_EQ(image, latin->Region());
}

TEST(FontFormModel, SizeEstimate)
{
    // The estimate uses real face metrics, so the test needs this face to be installed.
    ASSERT_TRUE(IsFaceInstalled("DejaVu Sans"));
    TFontFormModel m;
    m.Font.Name = "DejaVu Sans";
    m.Font.Size = 10;
    m.Bpp = 4;
    m.CodePage = 1252;
    m.StartChar = 0x20;
    m.EndChar = 0xFF;
    // In code-page mode the count is EndChar - StartChar + 1: 0xFF - 0x20 + 1 = 224.
    EXPECT_EQ(m.CharCountText(), "224 characters included");
    EXPECT_GT(m.EstimatedBytes(), 0);
    m.StartChar = m.EndChar = 'A';
    EXPECT_EQ(m.CharCountText(), "1 character included");

    m.UnicodeMode = true;
    // Unicode mode rebuilds the glyph table from the face. With no filters nothing is included, so
    // the estimate is 0 bytes.
    m.UpdateGlyphTable();
    m.SetCharFilters({});
    EXPECT_EQ(m.CharCountText(), "0 characters included");
    EXPECT_EQ(m.SizeEstimateText(), "Estimated size: 0 Byte");

    m.SetCharFilters({Record(FILTER_KIND_USER_INCLUDE, 1000, 0x20, 0x7E)});
    // All 95 codes 0x20..0x7E have glyphs in this face.
    ASSERT_EQ(m.IncludedWithGlyph, 95);
    const TFontFace face(m.Font, 1, "test");
    const int64_t w = int64_t(face.TextWidth(u"B", TFaceMode::Mono));
    const int64_t h = face.TextHeight();
    // Each glyph costs whole bytes per row times the height, using the width of "B" in mono mode
    // as the cell. For example, width 7 at 4 bpp is 28 bits, and (28 + 7) / 8 = 4 bytes per row.
    EXPECT_EQ(m.EstimatedBytes(), 95 * ((w * 4 + 7) / 8) * h);

    // Many codes at a large size stay positive (computed in 64 bits).
    m.Font.Size = 200;
    // The field is set directly, bypassing filters; EstimatedBytes reads it as it stands.
    m.IncludedWithGlyph = 60000;
    EXPECT_GT(m.EstimatedBytes(), 0);
    m.IncludedWithGlyph = 2000000000;
    // At least one byte per glyph times 2e9 exceeds INT_MAX, so the product must be formed in 64
    // bits to stay positive.
    EXPECT_GT(m.EstimatedBytes(), int64_t(INT_MAX)) << "no 32-bit overflow";
    m.IncludedWithGlyph = 60000;
    // 60000 glyphs at size 200 reach the megabyte unit, with no minus sign from overflow.
    EXPECT_TRUE(m.SizeEstimateText().endsWith("MByte"));
    EXPECT_FALSE(m.SizeEstimateText().contains('-'));

    m.AntiAliasMode = 2;
    EXPECT_EQ(m.FormatText(), "4 bpp (AA2)");
    // At 1 bpp the anti-alias part is dropped even though AntiAliasMode is still 2.
    m.Bpp = 1;
    EXPECT_EQ(m.FormatText(), "1 bpp");
}

TEST(FontFormModel, UpdateFilterTableCounts)
{
    TFontFormModel m;
    m.UnicodeMode = true;
    SetGlyphs(m, {{0x20, 95}});
    m.FillDefaultFilterRows();
    // Keep Basic Latin alone.
    m.DeleteFilterRow(1);
    ASSERT_EQ(RowNames(m), (QStringList{"Basic Latin", "Surrogate Excludes", "Characters without Glyphs"}));
    // The counts come from intersecting enabled filters with the glyph table. 0x20..0x7F against
    // glyphs 0x20..0x7E leaves 95 with a glyph and 1 without.
    m.UpdateFilterTable();
    EXPECT_EQ(m.IncludedWithGlyph, 95);
    EXPECT_EQ(m.IncludedWithoutGlyph, 1); // 0x7F
    // A disabled filter includes nothing, so the recount after FiltersChanged drops both counts to
    // 0.
    m.FilterAtRow(0)->SetEnabled(false);
    m.FiltersChanged();
    EXPECT_EQ(m.IncludedWithGlyph, 0);
    EXPECT_EQ(m.IncludedWithoutGlyph, 0);
}

TEST(FontFormModel, SetCharFiltersCases)
{
    // The model's message boxes are answered by this object, and their texts are collected in
    // ui.texts so refusals can be counted.
    vylatest::AnsweringUserInteraction ui;
    TFontFormModel m;
    m.UnicodeMode = true;
    m.FillDefaultFilterRows();
    // A script record carries only the Id of one of the model's script filters. Its content comes
    // from the model, which is why Record gets no range here.
    const int latin = m.ScriptFilters[0]->Id();
    const int cyrillic = 108 /* "Cyrillic" */;
    ASSERT_EQ(m.ScriptFilters[0]->Name(), "Basic Latin");

    // Script row, then a user exclude: two records in that order.
    m.SetCharFilters({Record(FILTER_KIND_SCRIPT, latin, 0, 0), Record(FILTER_KIND_USER_EXCLUDE, 1000, 0x41, 0x41, false)});
    TVCharFilterList out = m.GetCharFilters();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(CharFilterKind(out[0]), FILTER_KIND_SCRIPT);
    EXPECT_EQ(CharFilterKind(out[1]), FILTER_KIND_USER_EXCLUDE);
    m.UnicodeMode = false;
    // Outside Unicode mode no filter list is handed out.
    EXPECT_TRUE(m.GetCharFilters().empty());
    m.UnicodeMode = true;

    // Kinds 7 and 1 leave only the fixed rows.
    m.SetCharFilters({Record(FILTER_KIND_SURROGATES, 7, 0xD800, 0xDFFF), Record(FILTER_KIND_GLYPHS, 0, 0, 0)});
    EXPECT_EQ(RowNames(m), (QStringList{"Surrogate Excludes", "Characters without Glyphs"}));

    // The same script twice: once, and the refusal.
    ui.texts.clear();
    // Three rows are one script plus the two fixed rows. The second copy raises exactly one
    // message.
    m.SetCharFilters({Record(FILTER_KIND_SCRIPT, cyrillic, 0, 0), Record(FILTER_KIND_SCRIPT, cyrillic, 0, 0)});
    EXPECT_EQ(m.RowCount(), 3);
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_TRUE(ui.texts[0].contains("already included"));

    // Unknown script Ids are skipped; a stored disabled and shown filter
    // comes back so.
    m.SetCharFilters({Record(FILTER_KIND_SCRIPT, 99999, 0, 0), Record(FILTER_KIND_USER_INCLUDE, 1000, 1, 2, true, false, true)});
    ASSERT_EQ(m.RowCount(), 3);
    EXPECT_FALSE(m.FilterAtRow(0)->Enabled());
    EXPECT_TRUE(m.FilterAtRow(0)->Shown());

    // Two text-message records: one row with the first's ranges, the holder
    // refilled, never replaced.
    TCharFilterObject *messages = m.TextMessagesFilter.get();
    // Only the first record of each of these kinds is used: "first" with 0x41..0x43 and the first
    // macro record, F8 with 0x61..0x62. The first is loaded into the existing TextMessagesFilter
    // object.
    m.SetCharFilters({Record(FILTER_KIND_TEXT_MESSAGES, 2, 0x41, 0x43, true, true, false, "first"),
                      Record(FILTER_KIND_TEXT_MESSAGES, 2, 0x50, 0x60, true, true, false, "second"),
                      Record(FILTER_KIND_MACRO_STRINGS, 8, 0x61, 0x62), Record(FILTER_KIND_MACRO_STRINGS, 8, 0x70, 0x71)});
    EXPECT_EQ(m.TextMessagesFilter.get(), messages);
    EXPECT_EQ(RowNames(m), (QStringList{"first", "F8", "Surrogate Excludes", "Characters without Glyphs"}));
    EXPECT_EQ(m.FilterAtRow(0)->Ranges(), (TVCharFilterItems{{0x41, 0x43}}));
    EXPECT_EQ(m.FilterAtRow(1)->Ranges(), (TVCharFilterItems{{0x61, 0x62}}));

    // Repeated or out-of-range Ids get free ones.
    struct IdCase {
        std::vector<std::pair<int, int>> in; // kind, id
        std::vector<int> ids;
    };
    // Each case gives the (kind, Id) pairs loaded and the Ids the rows end with. A repeated 1000
    // becomes 1001, and kinds 5 and 6 share one Id space. A repeated 100001 gets 100000. INT_MAX
    // and 5 become 1000. After 2000, an invalid 12 becomes 2001.
    const IdCase cases[] = {
        {{{5, 1000}, {5, 1000}}, {1000, 1001}},
        {{{5, 1000}, {6, 1000}}, {1000, 1001}},
        {{{3, 100000}, {3, 100000}}, {100000, 100001}},
        {{{3, 100001}, {3, 100001}}, {100001, 100000}},
        {{{5, INT_MAX}}, {1000}},
        {{{5, 5}, {5, 2000}}, {1000, 2000}},
        {{{5, 2000}, {6, 12}}, {2000, 2001}},
    };
    for (const IdCase &c : cases) {
        TVCharFilterList list;
        for (auto [kind, id] : c.in)
            list.push_back(Record(kind, id, 0x41, 0x42));
        m.SetCharFilters(list);
        std::vector<int> ids;
        // FirstFixedRow equals the number of rows above the fixed ones.
        for (int i = 0; i < m.FirstFixedRow(); ++i)
            ids.push_back(m.FilterAtRow(i)->Id());
        EXPECT_EQ(ids, c.ids);
    }

    // Deleting a row frees the object of that row, not one with the same Id.
    m.SetCharFilters({Record(5, 1000, 1, 2), Record(5, 1001, 3, 4)});
    TCharFilterObject *second = m.FilterAtRow(1);
    EXPECT_TRUE(m.DeleteFilterRow(0));
    EXPECT_EQ(m.FilterAtRow(0), second);
    EXPECT_EQ(m.UserRangeFilters.size(), 1u);
    // Fixed rows cannot be deleted; the call returns false.
    EXPECT_FALSE(m.DeleteFilterRow(m.FirstFixedRow())) << "fixed rows stay";
}

TEST(FontFormModel, FilterListsRoundTrip)
{
    vylatest::AnsweringUserInteraction ui;
    TFontFormModel m;
    m.UnicodeMode = true;
    m.FillDefaultFilterRows();
    // One record of each kind the list keeps: a script, a user include, a text file, a user
    // exclude and the text messages.
    const TVCharFilterList list = {Record(FILTER_KIND_SCRIPT, 108, 0, 0), Record(FILTER_KIND_USER_INCLUDE, 1000, 0x2000, 0x206F),
                                   Record(FILTER_KIND_TEXT_FILE, 100000, 0x41, 0x5A),
                                   Record(FILTER_KIND_USER_EXCLUDE, 1001, 0x41, 0x41, false, true, true),
                                   Record(FILTER_KIND_TEXT_MESSAGES, 2, 0x30, 0x39)};
    m.SetCharFilters(list);
    uint32_t size1 = 0, size2 = 0;
    // Reloading the model's own list must give byte-identical output, so GetCharFilters and
    // SetCharFilters invert each other for these kinds. The size outputs are not compared.
    const QByteArray first = SerializeCharFilters(m.GetCharFilters(), size1);
    m.SetCharFilters(m.GetCharFilters());
    EXPECT_EQ(SerializeCharFilters(m.GetCharFilters(), size2), first);

    // Through a filter file.
    const QString path = vylatest::MakeScratchDir("filters") + "/list.vylp-cfilter";
    // The list goes through a file into a fresh model. Seven rows are the five filter rows plus
    // the two fixed rows.
    ASSERT_TRUE(SaveCharFilters(m.GetCharFilters(), path));
    TFontFormModel other;
    other.UnicodeMode = true;
    other.FillDefaultFilterRows();
    other.SetCharFilters(LoadCharFilters(path));
    uint32_t size3 = 0;
    EXPECT_EQ(SerializeCharFilters(other.GetCharFilters(), size3), first);
    EXPECT_EQ(other.RowCount(), 7);
}

TEST(FontFormModel, CommitFilterCell)
{
    TFontFormModel m;
    m.UnicodeMode = true;
    m.FillDefaultFilterRows();
    // Row 0 is the user include 0x80..0xFF and row 1 is the text messages.
    m.SetCharFilters({Record(FILTER_KIND_USER_INCLUDE, 1000, 0x80, 0xFF), Record(FILTER_KIND_TEXT_MESSAGES, 2, 0x41, 0x42)});
    TCharFilterObject *f = m.FilterAtRow(0);

    m.HexBase = true;
    f->SetHighest(0xFF);
    // A From of 0x100 above the current To of 0xFF pulls To up with it. The range is rebuilt as
    // the single pair 0x100..0x100, counting 1.
    EXPECT_EQ(m.CommitFilterCell(0, FILTER_COL_FROM, "0x0100"), "0x0100");
    EXPECT_EQ(f->Lowest(), 0x100);
    EXPECT_EQ(f->Highest(), 0x100);
    EXPECT_EQ(f->CharCount(), 1);
    EXPECT_EQ(f->Ranges(), (TVCharFilterItems{{0x100, 0x100}}));
    // Hex mode reads " 41" as 0x41. Because that is below From, To is raised to From, and the cell
    // shows From's value.
    EXPECT_EQ(m.CommitFilterCell(0, FILTER_COL_TO, " 41"), "0x0100") << "To below From becomes From";
    // A From of 0x41 below the current To of 0x100 is kept.
    EXPECT_EQ(m.CommitFilterCell(0, FILTER_COL_FROM, " 41"), "0x0041");

    struct Case {
        QString text;
        int value;
    };
    m.HexBase = false;
    // Decimal input is clamped to 1..65535. 0, letters and empty text give 1; 70000, -5 and an
    // overlong number give 65535. Highest is reset to 0xFFFF each time so the To rule never
    // interferes.
    const Case decimal[] = {{"0", 1}, {"70000", 65535}, {"-5", 65535}, {"abc", 1}, {"", 1}, {"99999999999999999999", 65535}, {"66", 66}};
    for (const Case &c : decimal) {
        f->SetHighest(0xFFFF);
        m.CommitFilterCell(0, FILTER_COL_FROM, c.text);
        EXPECT_EQ(f->Lowest(), c.value) << c.text.toStdString();
    }
    m.HexBase = true;
    // In hex mode, "0x" followed only by blanks, or letters outside hex, give the lower bound 1.
    // FFFF is accepted as the upper bound.
    const Case hex[] = {{" 41", 0x41}, {"0x    ", 1}, {"FFFF", 0xFFFF}, {"zz", 1}};
    for (const Case &c : hex) {
        f->SetHighest(0xFFFF);
        m.CommitFilterCell(0, FILTER_COL_FROM, c.text);
        EXPECT_EQ(f->Lowest(), c.value) << c.text.toStdString();
    }

    // Names keep 80 characters; non-editable cells come back unchanged.
    const QString longName(100, QChar('n'));
    EXPECT_EQ(m.CommitFilterCell(1, FILTER_COL_NAME, longName).size(), 80);
    EXPECT_EQ(m.FilterAtRow(1)->Name().size(), 80);
    // The text-messages row's From cell is not editable, so Lowest stays 0x41.
    EXPECT_EQ(m.CommitFilterCell(1, FILTER_COL_FROM, "0x0050"), "0x0050");
    EXPECT_EQ(m.FilterAtRow(1)->Lowest(), 0x41);

    // A user range loaded without ranges ends with exactly one.
    TCharFilter bare = Record(FILTER_KIND_USER_EXCLUDE, 1000, 0, 0, false);
    m.SetCharFilters({bare});
    f = m.FilterAtRow(0);
    ASSERT_TRUE(f->Ranges().empty());
    m.CommitFilterCell(0, FILTER_COL_TO, "0x0030");
    EXPECT_EQ(f->RangeCount(), 1);
    EXPECT_EQ(f->Ranges().size(), 1u);

    // The editable cells by kind.
    m.SetCharFilters({Record(FILTER_KIND_SCRIPT, 100, 0, 0), Record(FILTER_KIND_TEXT_FILE, 100000, 1, 2),
                      Record(FILTER_KIND_USER_INCLUDE, 1000, 1, 2)});
    // Rows are the script, text file and user include, then the two fixed rows. Only column 1 of
    // the text-file row and columns 1 to 3 of the user row are editable; column 0 never is.
    const bool expected[5][4] = {{false, false, false, false}, {false, true, false, false}, {false, true, true, true},
                                 {false, false, false, false}, {false, false, false, false}};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m.CanEditFilterCell(r, c), expected[r][c]) << r << "," << c;
}

TEST(FontFormModel, GridModelCells)
{
    TFontFormModel m;
    m.FillDefaultFilterRows();
    // The grid reads the model on each call, so changes to HexBase or filter flags show without
    // resetting the grid.
    TFilterGridModel grid(m);
    ASSERT_EQ(grid.rowCount(), 4);
    EXPECT_EQ(grid.headerData(1, Qt::Horizontal).toString(), "Filter Name");
    EXPECT_EQ(grid.data(grid.index(0, FILTER_COL_FROM)).toString(), "0x0020");
    EXPECT_EQ(grid.data(grid.index(0, FILTER_COL_TO)).toString(), "0x007F");
    // The last fixed row has no range to show, so both its range cells read "N/A".
    EXPECT_EQ(grid.data(grid.index(3, FILTER_COL_FROM)).toString(), "N/A");
    m.HexBase = false;
    EXPECT_EQ(grid.data(grid.index(0, FILTER_COL_FROM)).toString(), "32");
    // Fixed row 2 has its own name colour. A disabled row turns grey, a shown row gets a yellow
    // background, and other rows have no background value.
    EXPECT_EQ(grid.data(grid.index(2, 1), Qt::ForegroundRole).value<QColor>(), QColor(0x1D5EF3));
    m.FilterAtRow(0)->SetEnabled(false);
    EXPECT_EQ(grid.data(grid.index(0, 1), Qt::ForegroundRole).value<QColor>(), QColor(0x808080));
    m.FilterAtRow(1)->SetShown(true);
    EXPECT_EQ(grid.data(grid.index(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(0xFFFF00));
    EXPECT_FALSE(grid.data(grid.index(0, 0), Qt::BackgroundRole).isValid());
    // Row 0 is a script row, whose name cell cannot be edited.
    EXPECT_FALSE(grid.flags(grid.index(0, 1)) & Qt::ItemIsEditable);
    // Every filter picture is 16 by 16 pixels.
    for (int i = 0; i < FilterPictureCount; ++i)
        EXPECT_EQ(FilterPicture(i).size(), QSize(16, 16)) << i;
    EXPECT_FALSE(StatusPicture("Information").isNull());
}

TEST(FontFormModel, AddRowsAboveFixedRows)
{
    vylatest::AnsweringUserInteraction ui;
    TFontFormModel m;
    m.FillDefaultFilterRows();
    TCharFilterObject *greek = m.ScriptFilters[7].get();
    m.CurrentRow = 0;
    // With focus and current row 0, the new row goes directly below the current one.
    EXPECT_TRUE(m.AddScriptFilter(greek, true));
    EXPECT_EQ(m.RowOfFilter(greek), 1) << "below the current row with the focus";
    TCharFilterObject *cyr = m.ScriptFilters[8].get();
    // Without focus, the new row goes last among the rows above the fixed ones.
    EXPECT_TRUE(m.AddScriptFilter(cyr, false));
    EXPECT_EQ(m.RowOfFilter(cyr), 3) << "at the end above the fixed rows";
    TCharFilterObject *arm = m.ScriptFilters[10].get();
    // The current row is a fixed row, so the insertion is clamped to just above the fixed rows.
    m.CurrentRow = m.RowCount() - 1;
    EXPECT_TRUE(m.AddScriptFilter(arm, true));
    EXPECT_EQ(m.RowOfFilter(arm), m.FirstFixedRow() - 1) << "never below the fixed rows";
    // The surrogate filter is not accepted as a script and gives no message. Re-adding an existing
    // script is refused with the single message counted below.
    EXPECT_FALSE(m.AddScriptFilter(m.SurrogateFilter.get(), false));
    EXPECT_FALSE(m.AddScriptFilter(greek, false));
    EXPECT_EQ(ui.texts.size(), 1);
}

TEST(FontFormModel, CharsetText)
{
    TFontFormModel m;
    // The table has 95 Basic Latin glyphs, three marks 0x300..0x302 and 256 codes from 0x400.
    SetGlyphs(m, {{0x20, 95}, {0x300, 3}, {0x400, 0x100}});
    m.UnicodeMode = true;
    m.FilteredOnly = true;
    m.SetCharFilters({});
    // With only filtered characters requested and no filters, the text is empty.
    EXPECT_EQ(m.BuildCharsetText([](const QString &) { return 10.0; }, 100), QString());
    m.FilteredOnly = false;
    // Each character measures 10 and a line may measure 100, so a line holds at most 10
    // characters.
    const QString text = m.BuildCharsetText([](const QString &s) { return 10.0 * s.size(); }, 100);
    int codes = 0;
    for (const QString &line : text.split('\n')) {
        const int width = 10 * int(line.size());
        EXPECT_LE(width, 100) << line.toStdString();
        codes += line.size();
    }
    // The total is 95 + 256 codes plus the three marks, each counted with its blank (6). The line
    // feeds are removed by the split.
    EXPECT_EQ(codes, 95 + 6 + 0x100) << "every glyph code, each mark after a blank";
    EXPECT_TRUE(text.contains(QString(" ") + QChar(0x301)));

    // Code-page mode: the printable bytes with glyphs.
    m.UnicodeMode = false;
    m.CodePage = 1252;
    // In code-page mode the measurer and width are not needed. The 95 codes are the printable
    // bytes whose characters have glyphs, 0x20..0x7E.
    EXPECT_EQ(m.BuildCharsetText({}, 0).size(), 95);
    m.GlyphLessShown = true;
    // GlyphLessShown adds the code page's characters without glyphs, such as U+20AC from byte
    // 0x80, but still never control characters such as tab.
    const QString all = m.BuildCharsetText({}, 0);
    EXPECT_GT(all.size(), 200);
    EXPECT_TRUE(all.contains(QChar(0x20AC)));
    EXPECT_FALSE(all.contains('\t'));
}

TEST(FontFormModel, CodePageRangeClamp)
{
    TFontFormModel m;
    m.StartChar = 0x4E00;
    m.EndChar = 0xFFE5;
    // The code-page range is kept within 1..255. End 0xFFE5 drops to 255, and Start 0x4E00 then
    // may not exceed End, so it also becomes 255.
    m.ClampToCodePageRange();
    EXPECT_EQ(m.EndChar, 255);
    EXPECT_EQ(m.StartChar, 255);
    m.StartChar = 0;
    m.EndChar = 0x41;
    // A Start of 0 is raised to 1, the lowest allowed code.
    m.ClampToCodePageRange();
    EXPECT_EQ(m.StartChar, 1);
    // An unsupported bits-per-pixel value falls back to 4, while 2 is kept.
    EXPECT_EQ(CheckedBitsPerPixelSetting(9), 4);
    EXPECT_EQ(CheckedBitsPerPixelSetting(0), 4);
    EXPECT_EQ(CheckedBitsPerPixelSetting(2), 2);
    // An anti-alias mode outside its range falls back to 0.
    EXPECT_EQ(CheckedAntiAliasModeSetting(7), 0);
    EXPECT_EQ(CheckedAntiAliasModeSetting(-1), 0);
    // The panel size is clamped into [300, 800].
    EXPECT_EQ(ClampPanelSize(10, 300, 800), 300);
    EXPECT_EQ(ClampPanelSize(5000, 300, 800), 800);
}

TEST(SampleText, ReadFileCases)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QString text;
        QString error;
    };
    const QString zhe = QString(QChar(0x416));
    // A BOM FF FE selects UTF-16LE, FE FF selects UTF-16BE and EF BB BF selects UTF-8. Without a
    // BOM, valid UTF-8 is read as UTF-8, and other bytes are read as code page 1252 here. An odd
    // byte count after a UTF-16 BOM, or bad bytes after a UTF-8 BOM, give an error instead.
    const Case cases[] = {
        {"le.txt", QByteArray("\xFF\xFE" "A\0\x16\x04", 6), "A" + zhe, ""},
        {"be.txt", QByteArray("\xFE\xFF\0A\x04\x16", 6), "A" + zhe, ""},
        {"utf8bom.txt", QByteArray("\xEF\xBB\xBF" "A\xD0\x96"), "A" + zhe, ""},
        {"utf8.txt", QByteArray("A\xD0\x96"), "A" + zhe, ""},
        {"cp1252.txt", QByteArray("A\xE9\x80"), QString("A") + QChar(0xE9) + QChar(0x20AC), ""},
        {"one.txt", QByteArray("Z"), "Z", ""},
        {"empty.txt", QByteArray(), "", ""},
        {"odd.txt", QByteArray("\xFF\xFE" "A\0B", 5), "", "Not valid UTF-16 text."},
        {"badutf8.txt", QByteArray("\xEF\xBB\xBF" "A\xE9"), "", "Not valid UTF-8 text."},
    };
    for (const Case &c : cases) {
        const TSampleTextRead r = ReadSampleTextFile(WriteBytes(c.name, c.bytes));
        EXPECT_EQ(r.Text, c.text) << c.name;
        EXPECT_EQ(r.Error, c.error) << c.name;
    }

    const QString dir = vylatest::MakeScratchDir("sample-special");
    // A directory is refused by its file type before any read.
    EXPECT_EQ(ReadSampleTextFile(dir).Error, "Not a regular file.");
    const QString fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A FIFO is refused by type, so opening it never waits for a writer.
    EXPECT_EQ(ReadSampleTextFile(fifo).Error, "Not a regular file.") << "returns at once, nothing read";
    const QString big = dir + "/big.txt";
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A sparse 17 MiB file costs no disk space, yet it exceeds the 16 MiB limit on size alone.
        ASSERT_TRUE(f.resize(17 * 1024 * 1024)); // sparse
    }
    EXPECT_EQ(ReadSampleTextFile(big).Error, "The file is larger than 16 MiB.");
    EXPECT_FALSE(ReadSampleTextFile(dir + "/missing.txt").Ok());

    // The editable sample text is written as UTF-16LE with its mark.
    const QString saved = dir + "/FontSampleText.txt";
    // The text is written as the UTF-16LE mark followed by its little-endian units, and it reads
    // back unchanged.
    ASSERT_TRUE(WriteSampleTextFile(saved, "A" + zhe));
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\xFF\xFE" "A\0\x16\x04", 6));
    EXPECT_EQ(ReadSampleTextFile(saved).Text, "A" + zhe);
}

TEST(SampleText, PreviewItems)
{
    const QStringList texts{"first", "", "two\nlines"};
    // Each call returns the next non-empty message and sets index to its position in texts. An
    // empty result ends the walk, and restart rewinds to the first message.
    TTextEnumerator messages = [&](bool restart, int &index) {
        static int next = 0;
        if (restart)
            next = 0;
        while (next < texts.size() && texts[next].isEmpty())
            ++next;
        if (next >= texts.size())
            return QString();
        index = next;
        return texts[next++];
    };
    QString text;
    std::vector<TPreviewItem> items;
    ASSERT_TRUE(BuildPreviewItems(messages, text, items));
    // Each message ends with a line feed, and a message holding a line feed stays one item.
    EXPECT_EQ(text, "first\ntwo\nlines\n");
    ASSERT_EQ(items.size(), 2u);
    // The second item is message 2, since message 1 is empty and skipped. It spans offsets 6 to 16
    // of the joined text, right after "first\n".
    EXPECT_EQ(items[0], (TPreviewItem{0, 0, 0, 6}));
    EXPECT_EQ(items[1], (TPreviewItem{1, 2, 6, 16}));
    // The labels carry the message index, so the item after the skipped message reads "#2". A
    // position with no item gives an empty label.
    EXPECT_EQ(PreviewLineNumber(items, 0), "#0");
    EXPECT_EQ(PreviewLineNumber(items, 1), "#2");
    EXPECT_EQ(PreviewLineNumber(items, 2), "");
    // A missing enumerator, or one that yields nothing, gives false and leaves items empty.
    EXPECT_FALSE(BuildPreviewItems({}, text, items));
    EXPECT_FALSE(BuildPreviewItems([](bool, int &) { return QString(); }, text, items));
    EXPECT_TRUE(items.empty());
}

TEST(FontFormModel, InstalledFacesAndSizes)
{
    const std::vector<QString> names = InstalledFaceNames();
    ASSERT_FALSE(names.empty());
    EXPECT_NE(std::find(names.begin(), names.end(), QString("DejaVu Sans")), names.end());
    // A strictly ascending case-insensitive order also rules out names that repeat when case is
    // ignored.
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_LT(QString::compare(names[i - 1], names[i], Qt::CaseInsensitive), 0) << "sorted, no repeats";
    for (const QString &n : names)
        EXPECT_TRUE(IsFaceInstalled(n)) << n.toStdString();
    const std::vector<int> sizes = FaceSizes("DejaVu Sans");
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), 10), sizes.end());
    // An unknown face gives an empty size list rather than an error.
    EXPECT_TRUE(FaceSizes("No Such Face Anywhere").empty());
}
