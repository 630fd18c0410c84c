// Command rows as mark-up, the hint and help title, and the filling of the
// "Available Commands" list into a recording list.
#include "command_reference/vocabulary/ParamLookup.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using Bytes = std::vector<uint8_t>;

// Compares rows 0 through CommandTableRows - 2 by description and returns the first match, so the
// last table row is never returned, and -1 means no row matched.
int RowOf(const char16_t *description)
{
    for (int i = 0; i < CommandTableRows - 1; ++i)
        if (QString::fromUtf16(CommandTable[i].description) == QString::fromUtf16(description))
            return i;
    return -1;
}

// Logs each sink call by name in the order it arrives and keeps the mark-up of every added row.
// ClearList empties rows but not calls, so a test can check the exact begin, clear, add..., end
// sequence one fill produced.
class RecordingList : public ICommandListSink {
public:
    void BeginList() override { calls << "begin"; }
    void ClearList() override
    {
        calls << "clear";
        rows.clear();
    }
    void AddRow(const QString &markup) override
    {
        calls << "add";
        rows << markup;
    }
    void EndList() override { calls << "end"; }
    QStringList calls;
    QStringList rows;
};

} // namespace

TEST(Markup, ListRowAndHintOfSetFont)
{
    TParamLookup lookup;
    // The description font takes this size, which is the size="8" in the expected mark-up.
    lookup.UiFontSize = 8;
    const int row = RowOf(u"Set Font");
    ASSERT_GE(row, 0);
    // form is in and out: started at -1 the call leaves 2, while a preset 1 or 2 is kept and picks
    // that form's parameter text.
    int form = -1;
    // The cursor must be reset before formatting; a cursor left at -1 yields an empty row, as
    // FurtherRows checks.
    lookup.CommandCursor.current = 0;
    // The 1 underlines the character at index 1 of the command letters, the F of AF; false, false
    // keeps the description in the row.
    const QString listRow = lookup.FormatCommandRow(lookup.CommandCursor, row, 1, form, false, false);
    // The list row draws the marker red, the letters dark red with the underline, the parameter
    // blue, then a spacer image, the ind tag and the description in Tahoma.
    EXPECT_EQ(listRow.toStdString(),
              "<IMG src=\"VSpacer\" align=\"middle\">"
              "<FONT color=\"#FF0000\"><B>\\i</B></FONT>"
              "<FONT color=\"#800000\"><B>A<U>F</U></B></FONT>"
              "<FONT color=\"#0000FF\"><B> word::font_index</B></FONT>"
              "<FONT size=\"7\"><IMG src=\"VSpacer\" align=\"middle\"></FONT>"
              "<ind x=\"###\">"
              "<FONT face=\"Tahoma\" size=\"8\">Set Font</FONT>");
    EXPECT_EQ(form, 2);
    form = 1;
    const QString byName = lookup.FormatCommandRow(lookup.CommandCursor, row, 1, form, false, false);
    // Form 1 swaps the index parameter for the by-name one, drawn in green.
    EXPECT_TRUE(byName.contains("<FONT color=\"#008000\"><B> by_name::font_name</B></FONT>"));
    EXPECT_EQ(form, 1);
    form = 2;
    const QString noFileForm = lookup.FormatCommandRow(lookup.CommandCursor, row, 1, form, false, false);
    // Form 2 has no parameter names to show, so the row shows UNKNOWN::UNKNOWN in black.
    EXPECT_TRUE(noFileForm.contains("<FONT color=\"#000000\"><B> UNKNOWN::UNKNOWN</B></FONT>"));

    // The letters AF select Set Font and the two bytes after them are its parameter.
    const Bytes bytes = {0xAA, 'A', 'F', 0x00, 0x05};
    int width = -1;
    bool notACommand = true;
    // Measuring by character count makes the width check below exact and independent of any font.
    lookup.MeasureMarkup = [](const QString &markup) { return int(markup.size()); };
    const QString hint = lookup.GetCommandHint(&bytes, width, notACommand, false);
    // Unlike the list row, every code part of the hint is in Courier New, images are idx:
    // references, the separator image is padded with non-breaking spaces, and there is neither
    // underline nor ind tag.
    EXPECT_EQ(hint.toStdString(),
              "<IMG src=\"idx:1\" align=\"middle\">"
              "<FONT face=\"Courier New\" color=\"#FF0000\"><B>\\i</B></FONT>"
              "<FONT face=\"Courier New\" color=\"#800000\"><B>AF</B></FONT>"
              "<FONT face=\"Courier New\" color=\"#0000FF\"><B> word::font_index</B></FONT>"
              "<FONT face=\"Courier New\" size=\"7\">&nbsp;<IMG src=\"idx:0\" align=\"middle\">&nbsp;</FONT>"
              "<FONT face=\"Tahoma\" size=\"8\">Set Font</FONT>");
    EXPECT_EQ(width, int(hint.size()));
    EXPECT_FALSE(notACommand);

    // The syntax check only wants to know whether the bytes are a command.
    const Bytes wrong = {0xAA, 'Z', 'x'};
    // In syntax-check mode unknown letters give an empty hint, set notACommand and zero the width.
    EXPECT_TRUE(lookup.GetCommandHint(&wrong, width, notACommand, true).isEmpty());
    EXPECT_TRUE(notACommand);
    EXPECT_EQ(width, 0);
}

TEST(Markup, FurtherRows)
{
    TParamLookup lookup;
    // The PWM hint: "IP\1" and then only the duty cycle.
    const Bytes pwm = {0xAA, 'I', 'P', 0x01, 0x13, 0x88};
    int width = 0;
    bool notACommand = false;
    const QString hint = lookup.GetCommandHint(&pwm, width, notACommand, false);
    EXPECT_TRUE(hint.contains("<B>IP\\1</B>")) << hint.toStdString();
    EXPECT_EQ(hint.count("::"), 1);
    EXPECT_TRUE(hint.contains("::duty_cycle"));
    // No underline at the backslash of a selector or beyond the letters.
    const int ip = RowOf(u"Set PWM #1");
    // Index 2 is the backslash of IP\1, and 4 and 9 lie past its four characters, so none of them
    // may produce an underline.
    for (int u : {2, 4, 9}) {
        int form = -1;
        lookup.CommandCursor.current = 0;
        EXPECT_FALSE(lookup.FormatCommandRow(lookup.CommandCursor, ip, u, form, false, false).contains("<U>")) << u;
    }
    // A category row: the letter with the ellipsis, no parameters, its menu
    // caption.
    int form = -1;
    lookup.CategoryCursor.current = 0;
    // Row 3 of the category table with underline index 0 underlines the D and appends the ellipsis
    // character.
    const QString category = lookup.FormatCommandRow(lookup.CategoryCursor, 3, 0, form, false, false);
    EXPECT_TRUE(category.contains(QStringLiteral("<B><U>D</U>\u2026</B>"))) << category.toStdString();
    EXPECT_TRUE(category.contains(">Draw...</FONT>"));
    EXPECT_FALSE(category.contains("::"));
    // Without the description, for the parameter editor's head.
    lookup.CommandCursor.current = 0;
    // The true fifth argument leaves the description out of the row.
    EXPECT_FALSE(lookup.FormatCommandRow(lookup.CommandCursor, ip, -1, form, true, false).contains("Set PWM"));
    // A cursor that ran out gives nothing and starts again.
    lookup.CommandCursor.current = -1;
    EXPECT_TRUE(lookup.FormatCommandRow(lookup.CommandCursor, ip, -1, form, false, false).isEmpty());
    EXPECT_EQ(lookup.CommandCursor.current, 0);

    // A null pointer, no bytes or unknown letters all fall back to the overview title.
    EXPECT_EQ(lookup.GetHelpTitle(nullptr), "Command Overview");
    const Bytes none;
    EXPECT_EQ(lookup.GetHelpTitle(&none), "Command Overview");
    const Bytes wrong = {0xAA, 'Z', 'x'};
    EXPECT_EQ(lookup.GetHelpTitle(&wrong), "Command Overview");
    EXPECT_EQ(lookup.GetHelpTitle(&pwm), "Set PWM #1");

    // Help names the command its letters name, whatever its parameters.
    const struct {
        Bytes bytes;
        const char *title;
    } helpCases[] = {
        {{0xAA, 'D', 'E'}, "Erase Display"},
        {{0xAA, 'D', 'L', 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x0A}, "Draw Line"},
        {{0xAA, 'D', 'L', '0', ',', '0', ',', '1', '0', ',', '1', '0'}, "Draw Line"},
        {{0xAA, 'D', 'L', 0x00}, "Draw Line"},
        {{0xAA, 'D', 'L'}, "Draw Line"},
        {{0xAA, 'I', 'P', 0x01}, "Set PWM #1"},
        {{0xAA, 'I', 'P'}, "Command Overview"},
        {{'D', 'L'}, "Command Overview"},
        {{0xAA, 0x00}, "Command Overview"},
    };
    // On failure the bytes are printed as hex so the failing case can be told apart.
    for (const auto &c : helpCases)
        EXPECT_EQ(lookup.GetHelpTitle(&c.bytes), c.title) << QByteArray(reinterpret_cast<const char *>(c.bytes.data()),
                                                                          qsizetype(c.bytes.size()))
                                                                   .toHex()
                                                                   .toStdString();
}

TEST(Markup, CommandListFilling)
{
    // exact asks for a case-sensitive match, rows is the expected row count, and matched is the
    // count of command letters matched, without the \i prefix or trailing text such as Hello.
    struct Case {
        const char *text;
        bool exact;
        int rows;
        std::vector<std::pair<const char16_t *, int>> entries; // description, form; empty: not checked
        int matched;
    } cases[] = {
        {"", true, 17, {}, 0},
        {"\\iCV", true, 3, {{u"Define Viewport", -1}, {u"Copy Viewport", -1}, {u"Select Viewport", -1}}, 2},
        {"AF", true, 2, {{u"Set Font", 0}, {u"Set Font", 1}}, 2},
        {"G", true, 3, {{u"Display Local Graphic", 0}, {u"Display Local Graphic", 1}, {u"Display Local Graphic", 2}}, 1},
        {"DTHello", true, 1, {{u"Write Text", -1}}, 2},
        // Without exact case "Dt" joins, with a row per form of its message.
        {"DTHello", false, 3, {{u"Write Text", -1}, {u"Write Text Message", 0}, {u"Write Text Message", 1}}, 2},
        {"IP", true, 2, {{u"Set PWM #0", 0x80}, {u"Set PWM #1", 0x81}}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.exact ? " exact" : ""));
        TParamLookup lookup;
        RecordingList list;
        // The sink receives the rows, and its call log is compared below.
        lookup.ListSink = &list;
        int matched = -1;
        EXPECT_EQ(lookup.FillCommandList(QString::fromLatin1(c.text), c.exact, matched), c.rows);
        EXPECT_EQ(matched, c.matched);
        EXPECT_EQ(lookup.MatchedLength, c.matched);
        ASSERT_EQ(int(lookup.Entries.size()), c.rows);
        ASSERT_EQ(list.rows.size(), c.rows);
        // Each fill that finds rows calls begin, clear, one add per row, then end.
        QStringList order = {"begin", "clear"};
        for (int i = 0; i < c.rows; ++i)
            order << "add";
        order << "end";
        EXPECT_EQ(list.calls, order);
        for (size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(QString::fromUtf16(CommandTable[lookup.Entries[i].row].description),
                      QString::fromUtf16(c.entries[i].first));
            EXPECT_EQ(lookup.Entries[i].form, c.entries[i].second);
            EXPECT_EQ(lookup.Entries[i].table, 0);
        }
        // Every row for \iCV underlines the character just after CV.
        if (QByteArray(c.text) == "\\iCV") {
            for (const QString &row : list.rows)
                EXPECT_TRUE(row.contains("CV<U>")) << row.toStdString();
        }
        if (QByteArray(c.text) == "IP") {
            EXPECT_TRUE(list.rows[0].contains("IP\\0"));
            EXPECT_TRUE(list.rows[1].contains("IP\\1"));
        }
    }
    // The overview: the single-character commands, then the categories,
    // each with its first character underlined.
    TParamLookup lookup;
    RecordingList list;
    lookup.ListSink = &list;
    int matched = -1;
    // The first 4 entries come from table 0, the remaining 13 from table 1.
    ASSERT_EQ(lookup.FillCommandList(QString(), true, matched), 17);
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(lookup.Entries[size_t(i)].table, i < 4 ? 0 : 1);
        EXPECT_TRUE(list.rows[i].contains("<B><U>")) << list.rows[i].toStdString();
    }
    // The overview leaves the filter empty.
    EXPECT_EQ(lookup.Filter, QString());

    // Nothing to list: the list, the entries and the filter stay.
    lookup.FillCommandList("AF", true, matched);
    const QStringList before = list.calls;
    const auto entries = lookup.Entries.size();
    // Both texts match nothing: the call returns 0 without touching the sink, and the entries,
    // filter and matched length stay those of AF.
    for (const char *text : {"\\i", "Zx"}) {
        EXPECT_EQ(lookup.FillCommandList(QString::fromLatin1(text), true, matched), 0) << text;
        EXPECT_EQ(list.calls, before);
        EXPECT_EQ(lookup.Entries.size(), entries);
        EXPECT_EQ(lookup.Filter, "AF");
        EXPECT_EQ(lookup.MatchedLength, 2);
    }
}
