// The editor adapter: UTF-16 offsets, CR LF line ends and the protection
// of a read-only user range on every editing path.
#include "ui/memo/SyntaxMemo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include <algorithm>
#include <vector>

namespace {

class SyntaxMemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Style 1 is the one with the true last field; the range added below uses it on "def", and
        // the later tests check that the text under it cannot be changed.
        memo.SetUserStyles({{QStringLiteral("Plain"), -1, -1, 0, -1, false},
                            {QStringLiteral("Locked"), 0x000000, -1, 2, 0xC0C0C0, true}});
        memo.SetText(QStringLiteral("abcdefghij"));
        memo.AddUserRange({3, 6, 2, 1}); // "def"
    }
    void Key(int key, const QString &text = QString(), Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key press goes through the event path, so it runs the editor's own key handling, as
        // typing does.
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(&memo, &press);
    }
    void Caret(int position) { memo.SetCaretPos(position); }

    TSyntaxMemo memo;
};

TEST_F(SyntaxMemoTest, OffsetsCountUtf16UnitsAndLineEndsBecomeCrLf)
{
    memo.ClearUserRanges();
    memo.SetText(QStringLiteral("a\u00E9\u30AA\U0001F600b"));
    // "a", "é", "オ" take one unit each, the emoji two and "b" one: 6 units.
    EXPECT_EQ(memo.TextLength(), 6);
    // Start 2, length 3 covers "オ" and both units of the emoji.
    memo.SetSelection(2, 3);
    EXPECT_EQ(memo.SelStart(), 2);
    EXPECT_EQ(memo.SelLength(), 3);
    EXPECT_EQ(memo.TextRange(2, 3), QStringLiteral("\u30AA\U0001F600"));
    memo.SetText(QStringLiteral("x\ny\rz"));
    // A lone LF and a lone CR each become CR LF.
    EXPECT_EQ(memo.Text(), QStringLiteral("x\r\ny\r\nz"));
    Caret(1);
    // Return at position 1 must insert CR LF as well, not a bare CR.
    Key(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(memo.Text(), QStringLiteral("x\r\n\r\ny\r\nz"));
    QApplication::clipboard()->setText(QStringLiteral("1\n2"));
    memo.SetCaretPos(0);
    memo.paste();
    // Pasted text has its line ends turned into CR LF too.
    EXPECT_TRUE(memo.Text().startsWith(QStringLiteral("1\r\n2x")));
}

// Every character boundary of texts with single-byte lines, lines with
// two-, three- and four-byte characters, empty lines and a last line with
// and without its line end: the UTF-16 offset of each byte offset and back.
TEST_F(SyntaxMemoTest, OffsetsAndBytesConvertAtEveryBoundary)
{
    memo.ClearUserRanges();
    const QString texts[] = {
        QString(),
        QStringLiteral("abc"),
        QStringLiteral("abc\r\ndef"),
        QStringLiteral("abc\r\n"),
        QStringLiteral("\r\n\r\nx"),
        QStringLiteral("a\u00E9\u30AA\U0001F600b"),
        QStringLiteral("plain line\r\nw\u00E4rme \U0001F600\r\nplain again\r\n\u30AA"),
        QStringLiteral("\u00E9\r\nascii at the end"),
        QStringLiteral("ascii first\r\n\U0001F600\U0001F600"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        memo.SetText(text);
        ASSERT_EQ(memo.Text(), text);
        // The byte offset of every UTF-16 offset that starts a character.
        std::vector<std::pair<int, int>> boundaries; // (position, byte)
        int byte = 0;
        for (int i = 0; i < text.size(); ++i) {
            boundaries.push_back({i, byte});
            const char32_t c = text[i].unicode();
            if (QChar::isHighSurrogate(c)) {
                byte += 4;
                ++i;
            } else {
                byte += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
            }
        }
        boundaries.push_back({int(text.size()), byte});
        for (const auto &[position, b] : boundaries) {
            // Both directions are checked at each boundary, so a rounding error either way shows
            // up.
            EXPECT_EQ(memo.ByteOfPos(position), b) << "position " << position;
            EXPECT_EQ(memo.PosOfByte(b), position) << "byte " << b;
        }
        // A position past the end must give the text's total byte count.
        EXPECT_EQ(memo.ByteOfPos(int(text.size()) + 5), byte);
        EXPECT_EQ(memo.TextLength(), text.size());
    }
}

TEST_F(SyntaxMemoTest, RangesFollowInsertsAndDeletes)
{
    Caret(0);
    // Typing in front of the range moves it by one: 3..6 becomes 4..7.
    Key(Qt::Key_Z, QStringLiteral("z"));
    EXPECT_EQ(memo.UserRanges()[0].start, 4);
    EXPECT_EQ(memo.UserRanges()[0].end, 7);
    // At the range's start the insertion goes before it; at its end it does
    // not extend it.
    Caret(4);
    // Typing at the range's start puts "y" in front of it, and typing at its end leaves "x"
    // outside: the range ends up 5..8 with "def" still in it.
    Key(Qt::Key_Y, QStringLiteral("y"));
    Caret(8);
    Key(Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(memo.Text(), QStringLiteral("zabcydefxghij"));
    EXPECT_EQ(memo.UserRanges()[0].start, 5);
    EXPECT_EQ(memo.UserRanges()[0].end, 8);
    EXPECT_TRUE(memo.HasUserStyleAt(1, 5));
    // The end is exclusive: position 8, the "x", does not carry the locked style.
    EXPECT_FALSE(memo.HasUserStyleAt(1, 8));
    memo.DeleteText(0, 2);
    // Deleting the two characters in front of the range moves its start from 5 to 3.
    EXPECT_EQ(memo.UserRanges()[0].start, 3);
}

TEST_F(SyntaxMemoTest, EveryEditingPathLeavesReadOnlyTextAlone)
{
    // All paths share one editor; each one must leave both the text and the range as they are, or
    // the next paths start from changed text.
    const QString original = memo.Text();
    struct Path {
        const char *name;
        std::function<void()> edit;
    } paths[] = {
        {"type inside", [&] { Caret(4); Key(Qt::Key_Q, QStringLiteral("q")); }},
        {"backspace at end", [&] { Caret(6); Key(Qt::Key_Backspace); }},
        {"delete at start", [&] { Caret(3); Key(Qt::Key_Delete); }},
        {"ctrl+backspace", [&] { Caret(7); Key(Qt::Key_Backspace, QString(), Qt::ControlModifier); }},
        {"selection delete", [&] { memo.SetSelection(1, 3); Key(Qt::Key_Delete); }},
        {"type over selection", [&] { memo.SetSelection(2, 3); Key(Qt::Key_Q, QStringLiteral("q")); }},
        {"cut", [&] { memo.SetSelection(5, 3); memo.cut(); }},
        {"command cut", [&] { memo.SetSelection(5, 3); memo.ExecuteCommand(mc_Cut); }},
        {"paste over", [&] {
             QApplication::clipboard()->setText(QStringLiteral("P"));
             memo.SetSelection(4, 1);
             memo.paste();
         }},
        {"paste inside", [&] {
             QApplication::clipboard()->setText(QStringLiteral("P"));
             Caret(5);
             memo.ExecuteCommand(mc_Paste);
         }},
        {"delete command", [&] { memo.SetSelection(0, 10); memo.ExecuteCommand(mc_Delete); }},
        {"clear all", [&] { memo.ExecuteCommand(mc_ClearAll); }},
        {"remove selected", [&] { memo.SetSelection(3, 1); memo.removeSelectedText(); }},
    };
    for (const Path &p : paths) {
        SCOPED_TRACE(p.name);
        p.edit();
        EXPECT_EQ(memo.Text(), original);
        EXPECT_EQ(memo.UserRanges()[0].start, 3);
        EXPECT_EQ(memo.UserRanges()[0].end, 6);
    }
    // Next to the range the text is the user's.
    Caret(3);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(memo.Text(), QStringLiteral("abdefghij"));
    // Position 5 is now just behind the range, so Delete takes the "g".
    Caret(5);
    Key(Qt::Key_Delete);
    EXPECT_EQ(memo.Text(), QStringLiteral("abdefhij"));
}

TEST_F(SyntaxMemoTest, UndoAndRedoOfAChangeInReadOnlyTextDoNotGetThrough)
{
    memo.ClearUserRanges();
    memo.ClearUndo();
    Caret(4);
    Key(Qt::Key_X, QStringLiteral("X"));
    ASSERT_EQ(memo.Text(), QStringLiteral("abcdXefghij"));
    // The range is laid over the inserted "X", so undoing the insertion would change locked text
    // and must not happen.
    memo.AddUserRange({3, 6, 2, 1}); // "dXe"
    memo.ExecuteCommand(mc_Undo);
    EXPECT_EQ(memo.Text(), QStringLiteral("abcdXefghij"));
    EXPECT_EQ(memo.UserRanges()[0].end, 6);

    memo.ClearUserRanges();
    memo.undo();
    ASSERT_EQ(memo.Text(), QStringLiteral("abcdefghij"));
    // With the ranges cleared, the undo went through; the new range covers position 4, where the
    // redo would put "X" back.
    memo.AddUserRange({3, 6, 2, 1}); // "def": the redo would put X inside
    memo.ExecuteCommand(mc_Redo);
    EXPECT_EQ(memo.Text(), QStringLiteral("abcdefghij"));
    EXPECT_EQ(memo.UserRanges()[0].start, 3);
    EXPECT_EQ(memo.UserRanges()[0].end, 6);
}

TEST_F(SyntaxMemoTest, TheCommandHookRunsFirstAndMayConsume)
{
    std::vector<int> seen;
    // The hook sees every command number first; setting handled to true keeps the editor from
    // carrying the command out.
    memo.OnExecuteCommand = [&](int number, bool &handled) {
        seen.push_back(number);
        handled = number == mc_ClearAll;
    };
    memo.ClearUserRanges();
    memo.ExecuteCommand(mc_ClearAll);
    // Clear All was consumed by the hook, so the text is unchanged.
    EXPECT_EQ(memo.Text(), QStringLiteral("abcdefghij"));
    memo.SetSelection(0, 3);
    memo.ExecuteCommand(mc_Delete);
    // Delete was not consumed, so the selection of "abc" goes.
    EXPECT_EQ(memo.Text(), QStringLiteral("defghij"));
    EXPECT_EQ(seen, std::vector<int>({mc_ClearAll, mc_Delete}));
}

TEST_F(SyntaxMemoTest, ABackgroundRangeIsNoChangeOfTheText)
{
    int changes = 0;
    // Counting TextChanged shows whether setting a background is taken as an edit.
    QObject::connect(&memo, &TSyntaxMemo::TextChanged, [&] { ++changes; });
    memo.SetRangeBackground(1, 4, QColor(255, 193, 132));
    EXPECT_TRUE(memo.HasRangeBackgroundAt(1));
    EXPECT_TRUE(memo.HasRangeBackgroundAt(4));
    // Positions 1 through 4 carry the background and position 5 does not.
    EXPECT_FALSE(memo.HasRangeBackgroundAt(5));
    memo.ClearRangeBackground(1, 4);
    EXPECT_FALSE(memo.HasRangeBackgroundAt(2));
    EXPECT_EQ(changes, 0);
}

} // namespace

namespace {

// What the editor draws for the ranges: every style's mark at every
// position and the line background of every line.
std::vector<int> DrawnMarks(TSyntaxMemo &memo)
{
    std::vector<int> marks;
    // One entry per style for every position from 0 to the text length, the end included, then one
    // per line for bit 20 of its marker mask.
    const int styles = int(memo.MemoUserStyles().size());
    for (int p = 0; p <= memo.TextLength(); ++p)
        for (int s = 0; s < styles; ++s)
            marks.push_back(memo.HasUserStyleAt(s, p) ? 1 : 0);
    for (int line = 0; line < memo.LineTotal(); ++line)
        marks.push_back(int(memo.SendScintilla(QsciScintillaBase::SCI_MARKERGET, (unsigned long)line) >> 20 & 1));
    return marks;
}

} // namespace

// A new range adds its own marks to what is drawn, and edits move them: after
// every step the editor must show what a redraw of all ranges shows.
TEST(SyntaxMemoRedraw, MarksAroundAnEditEqualAFullRedraw)
{
    struct Step {
        const char *name;
        bool insert;
        int position;
        const char16_t *text; // insert
        int length;           // delete
    };
    const Step steps[] = {
        {"typing inside a block", true, 12, u"xy", 0},
        {"a line break inside a block", true, 14, u"\r\n", 0},
        {"typing at a block's start", true, 7, u"z", 0},
        {"typing at a block's end", true, 30, u"e", 0},
        {"lines between two blocks", true, 32, u"\r\nfree\r\n", 0},
        {"a non-ASCII insert", true, 9, u"\u00E9\U0001F600", 0},
        {"deleting across two blocks", false, 25, nullptr, 12},
        {"deleting a whole line", false, 2, nullptr, 6},
        {"deleting at the end", false, -3, nullptr, 3},
    };
    TSyntaxMemo memo;
    memo.SetUserStyles({{QStringLiteral("Block"), -1, 0xE0F0FF, 0, -1, false},
                        {QStringLiteral("Head"), 0x800000, -1, 2, 0x0000FF, false},
                        {QStringLiteral("Other"), -1, 0xFFE0E0, 0, -1, false}});
    memo.SetText(QStringLiteral("head 1\r\nline a\r\nline b\r\nend\r\nhead 2\r\nline c\r\nend\r\ntail"));
    // lineHighlight asks for the range's lines to be marked as well; it is set after the brace
    // initialisation, on the built range.
    const auto add = [&memo](int start, int end, int style, bool lines) {
        TUserRange r{start, end, 0, style};
        r.lineHighlight = lines;
        memo.AddUserRange(r);
    };
    add(0, 28, 0, true);  // first block
    add(0, 8, 1, false);  // its header
    add(29, 51, 2, true); // second block, another colour
    add(29, 37, 1, false);
    // This range lies on lines the first block already marks, so dropping its own line marks must
    // not clear the block's.
    add(20, 24, 0, true); // overlaps the first block's lines
    {
        const std::vector<int> added = DrawnMarks(memo);
        // Setting the same styles again redraws every range, which gives the reference the
        // incrementally drawn marks are compared with.
        memo.SetUserStyles(memo.MemoUserStyles());
        ASSERT_EQ(added, DrawnMarks(memo)) << "ranges added one by one";
    }
    for (const Step &s : steps) {
        // A negative position counts back from the end, so -3 with length 3 deletes the last three
        // characters.
        const int position = s.position < 0 ? memo.TextLength() + s.position : s.position;
        if (s.insert)
            memo.InsertText(position, QString::fromUtf16(s.text));
        else
            memo.DeleteText(position, s.length);
        const std::vector<int> partial = DrawnMarks(memo);
        memo.SetUserStyles(memo.MemoUserStyles());
        const std::vector<int> full = DrawnMarks(memo);
        size_t diff = 0;
        // The index of the first difference is found, so a failure tells which position and style,
        // or which line, differs.
        while (diff < partial.size() && diff < full.size() && partial[diff] == full[diff])
            ++diff;
        EXPECT_EQ(partial, full) << s.name << " first difference at " << diff << " of " << full.size() << " ("
                                 << memo.TextLength() + 1 << " positions x 3 styles, then lines)";
    }
}

// Search marks follow the text only while they are kept: an edit then drops
// the marks it reaches into and moves the ones behind it; otherwise any edit
// drops them all. The drawn indicator always agrees with the list.
TEST(SyntaxMemoSearchMarks, KeptMarksFollowEditsAndOthersGo)
{
    struct Case {
        const char *name;
        bool keep;
        bool insert;
        int position;
        const char16_t *text; // insert
        int length;           // delete
        std::vector<std::pair<int, int>> after;
    };
    // "ab ab ab": marks at 0-2, 3-5, 6-8.
    const std::vector<std::pair<int, int>> start = {{0, 2}, {3, 5}, {6, 8}};
    const Case cases[] = {
        {"not kept: any edit drops all", false, true, 8, u"!", 0, {}},
        {"typing before a mark moves it", true, true, 2, u"xy", 0, {{0, 2}, {5, 7}, {8, 10}}},
        {"typing inside a mark drops it", true, true, 4, u"x", 0, {{0, 2}, {7, 9}}},
        {"typing at a mark's start keeps it whole", true, true, 3, u"x", 0, {{0, 2}, {4, 6}, {7, 9}}},
        {"deleting a mark drops it", true, false, 3, nullptr, 2, {{0, 2}, {4, 6}}},
        {"deleting across two marks", true, false, 1, nullptr, 3, {{3, 5}}},
        {"deleting the gap moves the rest", true, false, 2, nullptr, 1, {{0, 2}, {2, 4}, {5, 7}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSyntaxMemo memo;
        memo.SetText(QStringLiteral("ab ab ab"));
        memo.SetSearchMarks(start);
        // The keep flag is set after the marks, and each case uses a new editor, so one case's
        // marks never reach the next.
        memo.SetKeepSearchMarks(c.keep);
        if (c.insert)
            memo.InsertText(c.position, QString::fromUtf16(c.text));
        else
            memo.DeleteText(c.position, c.length);
        EXPECT_EQ(memo.SearchMarks(), c.after);
        for (int p = 0; p < memo.TextLength(); ++p) {
            const bool marked = std::any_of(c.after.begin(), c.after.end(),
                                            [p](const std::pair<int, int> &m) { return m.first <= p && p < m.second; });
            // Every position is checked against the expected half-open pairs, so the drawn
            // indicator has to match the mark list exactly.
            EXPECT_EQ(memo.HasSearchMarkAt(p), marked) << "drawn at " << p;
        }
    }
}
