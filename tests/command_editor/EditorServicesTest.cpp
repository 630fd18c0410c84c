// The command editor's headless services: hex layout and merge, wrap points,
// syntax-error marks and summaries, search marks and bookmark listings.
#include "command_editor/services/BookmarkList.h"
#include "command_editor/services/HexLayout.h"
#include "command_editor/services/SearchMarks.h"
#include "command_editor/services/SyntaxMarks.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <atomic>

namespace {

QString Dump(std::vector<uint8_t> bytes, int b) { return FormatHexLines(bytes.data(), bytes.size(), b); }

} // namespace

TEST(HexLayout, LinesCaptionAndGutter)
{
    std::vector<uint8_t> bytes;
    for (uint8_t c = 0x41; c <= 0x4A; ++c)
        bytes.push_back(c);
    const QString text = Dump(bytes, 8);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3); // the last CR LF leaves an empty rest
    EXPECT_EQ(lines[0], QStringLiteral("41 42 43 44 45 46 47 48  ABCDEFGH"));
    EXPECT_EQ(lines[1], QStringLiteral("49 4A").leftJustified(25, u' ') + QStringLiteral("IJ"));
    EXPECT_TRUE(lines[2].isEmpty());

    EXPECT_EQ(Dump({0x00, 0x7F, 0xAA, 0x20}, 4), QStringLiteral("00 7F AA 20  \u00B7\u00B7\u00B7 \r\n"));
    EXPECT_EQ(HexCaption(8), QStringLiteral("00 01 02 03 04 05 06 07  ASCII"));
    EXPECT_EQ(HexGutterText(1500, 8), QStringLiteral("12000"));
    EXPECT_EQ(HexGutterText(1250, 8), QStringLiteral("10000"));
    EXPECT_EQ(HexGutterText(1, 8), QStringLiteral("0008"));
    // Too narrow a view still shows one byte per line.
    EXPECT_EQ(Dump({0x41, 0x42}, 0), QStringLiteral("41  A\r\n42  B\r\n"));
}

TEST(HexLayout, AStoppedDumpKeepsItsCompletedLines)
{
    std::vector<uint8_t> bytes(64, 0x41);
    std::atomic<bool> abort{true};
    bool completed = true;
    EXPECT_TRUE(FormatHexLines(bytes.data(), bytes.size(), 8, &abort, &completed).isEmpty());
    EXPECT_FALSE(completed);
    abort = false;
    EXPECT_EQ(FormatHexLines(bytes.data(), bytes.size(), 8, &abort, &completed).count(u'\n'), 8);
    EXPECT_TRUE(completed);
}

// Every branch of the dump (one byte per line and the narrow-view floor,
// partial last lines, odd widths, every byte value) against the text it
// gave when these digests were taken; a faster dump must keep it exactly.
TEST(HexLayout, DumpTextsAreStable)
{
    struct Case {
        int size;
        int bytesPerLine;
        const char *md5;
    };
    const Case cases[] = {
        {1, 0, "5edae9985f252d3b526973c19905f9a1"},
        {1, 2, "82a4f779f021f7f415c812a7a06e8fb3"},
        {1, 7, "1d6109ca2303d3f815f5cf128204ca51"},
        {1, 8, "629deba37ef1af77e1ea4ae904ee4e6d"},
        {1, 16, "546f8005ebc354b42ef8f23d2897f6dd"},
        {1, 33, "a3862e6c471b0748a6b95995c842d6b8"},
        {9, 0, "8e431d84aa84c30091e193c6bb1a030b"},
        {9, 2, "63b881f062cc86fb4ff45893141b90a9"},
        {9, 7, "0d0207dfad6d7ac931e490dc0040c553"},
        {9, 8, "e787805a50fee8dd6ba1664d37fc59d4"},
        {9, 16, "7c7a14f15c062d5a2fd085d1b2411d4a"},
        {9, 33, "5f23a0d8235cf150b497529a0bd05b02"},
        {16, 0, "a1530618f14d69f2b5434cc88a8dad2f"},
        {16, 2, "14004583946ada460a450e48486603f0"},
        {16, 7, "e1d713eda31d2a2501d9fd959c7fbdb9"},
        {16, 8, "18e676895f0348076a995015a4402333"},
        {16, 16, "0e97464a17117342a7776b4bc02d6321"},
        {16, 33, "d4727acd2e28aa61aa72d18f69c9f9ad"},
        {17, 0, "abda909de4e0a7cfebd1ed43f1ad98d0"},
        {17, 2, "f2608fb18884d2fafaed463ad52cad70"},
        {17, 7, "4b1a9d28f3316a65242155785c5e8ab0"},
        {17, 8, "7f323061bdc6bcb2ad361ef18d90c99b"},
        {17, 16, "5b91ba0cd0728da2af85d5ecb1b7ad58"},
        {17, 33, "1262f32f24b96223040351d11f72037b"},
        {100, 0, "71a3392e60a9305fb376d5eb0bd5f153"},
        {100, 2, "6ad8d5d705d0e3454221b64b47021d53"},
        {100, 7, "cc95715bf29073a6f89c960d77ee0612"},
        {100, 8, "21ccfe55a963fc7e86e4523400914a41"},
        {100, 16, "99b9a869aaa721a74f1563526d509d9f"},
        {100, 33, "0d7c518295a39edd091e730ed2bdf4a3"},
        {4099, 0, "6bc51e83e4f992da35007bcf7b4ebd39"},
        {4099, 2, "4f081ea7d85e8d1db535103c5555f28e"},
        {4099, 7, "536ab6b345d9cd4283f6a72e9986e8d4"},
        {4099, 8, "5c18f8833fec7099197a2dfffb9ca680"},
        {4099, 16, "47d29c9bc3898c26cde5cec7fd5678ee"},
        {4099, 33, "b9219961652a8f3a478be2f0f956d0fc"},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes(size_t(c.size));
        uint32_t x = uint32_t(c.size) * 2654435761u + 1;
        for (uint8_t &b : bytes) {
            x = x * 1103515245u + 12345u;
            b = uint8_t(x >> 23);
        }
        const QString text = FormatHexLines(bytes.data(), bytes.size(), c.bytesPerLine);
        const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        EXPECT_EQ(QCryptographicHash::hash(utf16, QCryptographicHash::Md5).toHex(), QByteArray(c.md5))
            << c.size << " bytes, " << c.bytesPerLine << " per line";
    }
}

TEST(HexLayout, MergeRewritesFromTheFirstDifferingLine)
{
    std::vector<uint8_t> bytes(20, 0x41);
    const QString small = Dump(bytes, 8);
    bytes.resize(40, 0x42);
    const QString grown = Dump(bytes, 8);
    // The old partial line differs: rewriting starts at its start.
    THexMerge m = MergeHexText(small, grown);
    EXPECT_EQ(m.keep, small.indexOf(u'\n', small.indexOf(u'\n') + 1) + 1);
    EXPECT_EQ(small.left(m.keep) + m.append, grown);

    // A buffer that grows by whole lines only appends.
    std::vector<uint8_t> full(16, 0x30);
    const QString two = Dump(full, 8);
    full.resize(24, 0x31);
    m = MergeHexText(two, Dump(full, 8));
    EXPECT_EQ(m.keep, two.size());
    EXPECT_EQ(m.append, QStringLiteral("31 31 31 31 31 31 31 31  11111111\r\n"));

    // Narrowing rewrites everything.
    m = MergeHexText(Dump(bytes, 8), Dump(bytes, 7));
    EXPECT_EQ(m.keep, 0);
    // A shorter text deletes the tail; the same text changes nothing.
    m = MergeHexText(grown, small.left(small.indexOf(u'\n') + 1));
    EXPECT_EQ(m.keep, small.indexOf(u'\n') + 1);
    EXPECT_TRUE(m.append.isEmpty());
    EXPECT_TRUE(MergeHexText(grown, grown).unchanged);
}

TEST(HexLayout, CellsOfAHexLine)
{
    struct Case {
        int x, y;
        qint64 byte;
        int run, next;
    } cases[] = {
        {0, 0, 0, 2, 3},    // first cell
        {2, 0, -1, 0, 3},   // separator
        {21, 1, 15, 2, 25}, // last cell of line 1 (b = 8): next is the ASCII part
        {25, 1, 8, 1, 26},  // first ASCII character
        {32, 0, 7, 1, -1},  // last ASCII character: next line
        {23, 0, -1, 0, 25}, // the two blanks before the ASCII part
    };
    for (const Case &c : cases) {
        const THexCell cell = HexCellAt(c.x, c.y, 8);
        EXPECT_EQ(cell.byte, c.byte) << c.x;
        EXPECT_EQ(cell.run, c.run) << c.x;
        EXPECT_EQ(cell.nextColumn, c.next) << c.x;
    }
}

TEST(HexLayout, ReplyWrapPointsKeepBracketsWhole)
{
    // k = 9: pieces of at most 10 characters.
    EXPECT_TRUE(ReplyWrapPoints(QStringLiteral("ABCDEFGHIJ"), 9).empty());
    EXPECT_EQ(ReplyWrapPoints(QStringLiteral("ABCDEFGHIJKL"), 9), std::vector<int>({10}));
    // "[CSERR]" would be cut at 10: it moves whole to the next line.
    EXPECT_EQ(ReplyWrapPoints(QStringLiteral("ABCDEF[CSERR]XY"), 9), std::vector<int>({6}));
    // A "[" that never closes still advances, one piece at a time.
    EXPECT_EQ(ReplyWrapPoints(QStringLiteral("[ABCDEFGHIJKLMNOPQRST"), 9), std::vector<int>({10, 20}));
    // A closed reply before the cut does not move it.
    EXPECT_EQ(ReplyWrapPoints(QStringLiteral("[ACK][ACK][ACK]"), 9), std::vector<int>({10}));
    // At least one character per piece even for k below 0.
    EXPECT_EQ(ReplyWrapPoints(QStringLiteral("ABC"), -5), std::vector<int>({1, 2}));
    // A character beyond 16 bits (two units) is never cut in two: the cut
    // moves before it, or behind it when it would leave an empty piece.
    const QString wide = QString::fromUcs4(U"\U0001D400");
    EXPECT_EQ(ReplyWrapPoints(QStringLiteral("ABC") + wide + QStringLiteral("DE"), 3), std::vector<int>({3}));
    EXPECT_EQ(ReplyWrapPoints(wide + wide + QStringLiteral("A"), 0), std::vector<int>({2, 4}));
    EXPECT_EQ(ReplyWrapPoints(QStringLiteral("A") + wide, 1), std::vector<int>({1}));
    EXPECT_EQ(ReplyWrapPoints(wide, 0), std::vector<int>());
}

TEST(SyntaxMarks, ErrorCommandMarks)
{
    auto commentsIn = [](const QString &text) {
        return [text](int p) {
            // Braces and what they hold count as comment in these texts.
            int depth = 0;
            for (int i = 0; i <= p && i < text.size(); ++i) {
                if (text[i] == u'{')
                    ++depth;
                if (i == p)
                    return depth > 0;
                if (text[i] == u'}')
                    --depth;
            }
            return false;
        };
    };
    const QString oneLine = QStringLiteral("\\iZZ{comment} \\iAB");
    EXPECT_EQ(ErrorCommandMarks(oneLine, 0, 14, commentsIn(oneLine)), std::vector<TTextMark>({{0, 4}}));
    const QString twoLines = QStringLiteral("\\iZZ\\d1\r\n\\d2");
    EXPECT_EQ(ErrorCommandMarks(twoLines, 0, 12, commentsIn(twoLines)), std::vector<TTextMark>({{0, 7}, {9, 12}}));
    // A comment that begins a line leaves the line break unmarked and the
    // text after the comment marked.
    const QString lineComment = QStringLiteral("\\iZZ\r\n{c} \\d1");
    EXPECT_EQ(ErrorCommandMarks(lineComment, 0, 13, commentsIn(lineComment)),
              std::vector<TTextMark>({{0, 4}, {10, 13}}));
    // A brace that is no comment (inside a string) is marked like text.
    const QString noComment = QStringLiteral("\\iZZ{x}");
    EXPECT_EQ(ErrorCommandMarks(noComment, 0, 7, [](int) { return false; }), std::vector<TTextMark>({{0, 7}}));
    // Offsets beyond the text are cut.
    EXPECT_EQ(ErrorCommandMarks(noComment, 5, 40, [](int) { return false; }), std::vector<TTextMark>({{5, 7}}));
    EXPECT_TRUE(ErrorCommandMarks(noComment, 9, 4, [](int) { return false; }).empty());
}

TEST(SyntaxMarks, CodePageRunsSummariesAndNextError)
{
    TVRawPosInfo r(5);
    for (int i = 0; i < 5; ++i) {
        r[size_t(i)].TextStart = 10 + i;
        r[size_t(i)].TextEnd = 10 + i;
        r[size_t(i)].InString = i > 0;
        r[size_t(i)].Replaced = i == 0 || i == 2 || i == 3;
    }
    EXPECT_EQ(CodePageRuns(r, 0, 5, 100, false, 1000), std::vector<TTextMark>({{112, 114}}));
    EXPECT_EQ(CodePageRuns(r, 0, 5, 100, true, 1000), std::vector<TTextMark>({{110, 111}, {112, 114}}));
    EXPECT_EQ(CodePageRuns(r, 3, 40, 0, false, 12), std::vector<TTextMark>({}));

    EXPECT_EQ(SyntaxErrorSummaryText(0, 0), QString());
    EXPECT_EQ(SyntaxErrorSummaryText(1, 0), QStringLiteral("Found 1 syntax error"));
    EXPECT_EQ(SyntaxErrorSummaryText(2, 0), QStringLiteral("Found 2 syntax errors"));
    EXPECT_EQ(SyntaxErrorSummaryText(1, 1), QStringLiteral("Found 1 macro with 1 syntax error"));
    EXPECT_EQ(SyntaxErrorSummaryText(2, 1), QStringLiteral("Found 1 macro with 2 syntax errors"));
    EXPECT_EQ(SyntaxErrorSummaryText(3, 2), QStringLiteral("Found 2 macros with total 3 syntax errors"));

    const std::vector<int> starts{30, 5, 17};
    EXPECT_EQ(NextErrorTarget(starts, 40), 5);
    EXPECT_EQ(NextErrorTarget(starts, 5), 17);
    EXPECT_EQ(NextErrorTarget(starts, 0), 5);
    EXPECT_EQ(NextErrorTarget({}, 3), -1);
}

TEST(SearchMarks, OccurrencesUnderTheOptions)
{
    const QString text = QStringLiteral("abc ABC abcd xabc a.c");
    auto word = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    auto starts = [&](const TFindOptions &o) {
        std::vector<int> s;
        for (const TTextMark &m : FindOccurrences(text, o, word))
            s.push_back(m.start);
        return s;
    };
    EXPECT_EQ(starts({QStringLiteral("abc"), false, false, false}), std::vector<int>({0, 4, 8, 14}));
    EXPECT_EQ(starts({QStringLiteral("abc"), true, false, false}), std::vector<int>({0, 8, 14}));
    EXPECT_EQ(starts({QStringLiteral("abc"), false, true, false}), std::vector<int>({0, 4}));
    EXPECT_EQ(starts({QStringLiteral("a.c"), false, false, false}), std::vector<int>({18}));
    EXPECT_EQ(starts({QStringLiteral("a.c"), true, true, true}), std::vector<int>({0, 18}));
    EXPECT_TRUE(starts({QStringLiteral("a("), false, false, true}).empty());
    EXPECT_TRUE(starts({QStringLiteral("x*"), false, false, true}) == std::vector<int>({13}));
    EXPECT_TRUE(starts({QString(), false, false, false}).empty());
}

TEST(SearchMarks, Stepping)
{
    const std::vector<TTextMark> marks{{2, 4}, {10, 12}, {20, 22}};
    struct Case {
        int caret;
        bool up, wrap;
        int expected;
    } cases[] = {
        {0, false, false, 0}, {2, false, false, 0},  {4, false, false, 1},  {21, false, false, -1},
        {21, false, true, 0}, {20, true, false, 1},  {2, true, false, -1},  {0, true, false, -1},
        {0, true, true, 2},   {100, true, false, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StepSearchMark(marks, c.caret, c.up, c.wrap), c.expected) << c.caret << c.up << c.wrap;
    EXPECT_EQ(StepSearchMark({}, 0, false, true), -1);
}

TEST(BookmarkList, ItemsOrderAndCaptions)
{
    const auto mark = [](int number, int position, int line) {
        TEditBookmark b;
        b.number = number;
        b.position = position;
        b.line = line;
        return b;
    };
    std::vector<TEditBookmark> raw{mark(5, 80, 6), mark(3, 70, 6), mark(0, 0, 0), mark(12, 5, 0), mark(1, 200, 20)};
    const std::vector<TBookmarkBlock> blocks{{0, 50, QString()}, {51, 120, QStringLiteral("Init")}};
    const auto list = CollectBookmarks(raw, blocks);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].number, 0);
    EXPECT_EQ(list[1].number, 1);
    EXPECT_EQ(list[2].number, 3);
    EXPECT_EQ(list[3].number, 5);
    EXPECT_EQ(BookmarkGotoCaption(QStringLiteral("Macro"), list[0]), QStringLiteral("Macro #0 / Line #1"));
    EXPECT_EQ(BookmarkGotoCaption(QStringLiteral("Macro"), list[1]), QStringLiteral("Line #21"));
    EXPECT_EQ(BookmarkGotoCaption(QStringLiteral("Macro"), list[2]), QStringLiteral("Macro #1 (Init) / Line #7"));
    // The device page has no blocks.
    EXPECT_EQ(BookmarkGotoCaption(QString(), CollectBookmarks(raw, {})[2]), QStringLiteral("Line #7"));
    // A name from a project file shows as it stands in a menu.
    TEditBookmark named{2, 0, 0, 4, QStringLiteral("R&D %1")};
    EXPECT_EQ(BookmarkGotoCaption(QStringLiteral("Message"), named), QStringLiteral("Message #4 (R&&D %1) / Line #1"));
}
