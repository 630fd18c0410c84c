// The macro and message lists' pure rules: names, captions, the block-file
// reader with its messages and bounds, reordering for a move, the start-up
// macro through removals and the text enumeration.
#include "command_reference/items/MsgItemsCore.h"
#include "foundation/Characters.h"

#include <gtest/gtest.h>

namespace {

TEST(MsgItemsCore, NamesAndCaptions)
{
    // ItemNameBytes depends on the ANSI page, so each test sets it first.
    SetAnsiCodePage(1252);
    // A CR LF pair becomes one space, each lone CR or LF and each double quote one space, and
    // names are cut to 31 characters.
    EXPECT_EQ(SanitizeName(QStringLiteral("A\r\nB")), QStringLiteral("A B"));
    EXPECT_EQ(SanitizeName(QStringLiteral("A\r\rB")), QStringLiteral("A  B"));
    EXPECT_EQ(SanitizeName(QStringLiteral("A\nB\"C")), QStringLiteral("A B C"));
    EXPECT_EQ(SanitizeName(QString(40, QLatin1Char('x'))), QString(31, QLatin1Char('x')));
    // Only a trailing CR LF is stripped; a lone final LF stays.
    EXPECT_EQ(StripFinalLineBreak(QStringLiteral("a\r\n")), QStringLiteral("a"));
    EXPECT_EQ(StripFinalLineBreak(QStringLiteral("\r\n")), QString());
    EXPECT_EQ(StripFinalLineBreak(QStringLiteral("a\n")), QStringLiteral("a\n"));
    // Kind 0 is the macro list and 1 the message list; a count of 0 adds no suffix and 1 takes the
    // singular.
    EXPECT_EQ(ItemListCaption(0, 0), QStringLiteral("Macro Items"));
    EXPECT_EQ(ItemListCaption(0, 1), QStringLiteral("Macro Items (1 Entry)"));
    EXPECT_EQ(ItemListCaption(0, 2), QStringLiteral("Macro Items (2 Entries)"));
    EXPECT_EQ(ItemListCaption(1, 3), QStringLiteral("Message Items (3 Entries)"));
    // Stored names: the ANSI page, "?" for what it lacks, 31 bytes at most.
    EXPECT_EQ(ItemNameBytes(QStringLiteral("Caf\u00E9 \u30AA")), QByteArray("Caf\xE9 ?"));
    EXPECT_EQ(ItemNameBytes(QString(40, QLatin1Char('y'))).size(), 31);
    for (int page : {0, 65001, 1252, 932, 437})
        EXPECT_TRUE(IsAcceptedItemCodePage(page)) << page;
    for (int page : {12345, 70000, 4464, 1})
        EXPECT_FALSE(IsAcceptedItemCodePage(page)) << page;
}

// ok starts true, so input with no lines counts as read without error.
struct ReadResult {
    bool ok = true;
    bool finished = true;
    QString error;
    std::vector<message_qkt52xx_t> items;
};

// Lines are fed with zero-based indexes and reading stops at the first refused line; the expected
// errors number lines from 1.
ReadResult Read(int kind, const QStringList &lines)
{
    TBlockFileReader reader(kind);
    reader.Reset();
    ReadResult r;
    for (int i = 0; i < lines.size() && r.ok; ++i)
        r.ok = reader.ReadLine(lines[i], i);
    r.finished = reader.Finished();
    r.error = reader.Error;
    r.items = reader.Items;
    return r;
}

// Expected error text: heading, form feed, line number, a blank line, then the reason.
QString LineError(int line, const QString &message)
{
    return QStringLiteral("Unable to load file\fError on line #%1:\n\n").arg(line) + message;
}

TEST(MsgItemsCore, ReaderAcceptsWhatTheWriterWrites)
{
    SetAnsiCodePage(1252);
    // Keywords may be indented and trailed by blanks, blank lines may lie between blocks, and the
    // start line allows spaces in its parentheses, leading zeros, an empty name and no code page.
    const ReadResult r = Read(0, {QString(), QStringLiteral("  #macro_start(0, \"Init\", 1252)"), QStringLiteral("  a  "),
                                  QString(), QStringLiteral("#macro_end"), QStringLiteral(" \t"),
                                  QStringLiteral("#macro_start ( 00001 , \"\" )"), QStringLiteral("#macro_end"),
                                  QStringLiteral("#macro_start(2, \"x\", 65001)"), QStringLiteral("  #macro_end  ")});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.finished);
    ASSERT_EQ(r.items.size(), 3u);
    EXPECT_EQ(r.items[0].name(), QByteArray("Init"));
    EXPECT_EQ(r.items[0].code_page(), 1252);
    // Blanks kept; a final line break kept as an empty line before the end.
    EXPECT_EQ(r.items[0].text, QStringLiteral("  a  \r\n"));
    // The number 00001 reads as 1, matching the second block's position.
    EXPECT_EQ(r.items[1].item_number(), 1);
    EXPECT_EQ(r.items[1].code_page(), 1252); // no code page: the ANSI page
    EXPECT_EQ(r.items[1].text, QString());
    EXPECT_EQ(r.items[2].code_page(), 65001);
    EXPECT_TRUE(Read(0, {}).items.empty());
    // Message files with only blank lines read without error.
    EXPECT_TRUE(Read(1, {QString(), QStringLiteral("   ")}).ok);
}

TEST(MsgItemsCore, ReaderRefusesWithTheLineAndTheReason)
{
    SetAnsiCodePage(1252);
    const QString end = QStringLiteral("#macro_end");
    const QString number = QStringLiteral("Found invalid item number.");
    const QString name = QStringLiteral("Found invalid item name.");
    const QString page = QStringLiteral("Found invalid code page.");
    // line is the 1-based line on which reading must fail.
    struct Row {
        int kind;
        QStringList lines;
        int line;
        QString message;
    } rows[] = {
        {0, {QStringLiteral("#macro_start(1, \"a\", 1252)")}, 1, number},
        {0, {QStringLiteral("#macro_start(000000, \"a\", 1252)")}, 1, number},
        {0, {QStringLiteral("#macro_start(0)")}, 1, number},
        {0, {QStringLiteral("#macro_start(0, \"a\", 1252)"), end, QStringLiteral("#macro_start(0, \"b\")")}, 3, number},
        {0, {QStringLiteral("#macro_start(65535, \"a\", 1252)")}, 1, number},
        {0, {QStringLiteral("#macro_start(0, \"a\",)")}, 1, page},
        {0, {QStringLiteral("#macro_start(0, \"a\", 70000)")}, 1, page},
        {0, {QStringLiteral("#macro_start(0, \"a\", 12345)")}, 1, page},
        {0, {QStringLiteral("#macro_start(0, \"a\"x, 1252)")}, 1, name},
        {0, {QStringLiteral("#macro_start(0, a, 1252)")}, 1, name},
        {0, {QStringLiteral("#macro_start(0, \"a\" 1252)")}, 1, name},
        {0, {QStringLiteral("#macro_start(0, \"a\", 1252) x")}, 1,
         QStringLiteral("Found extra characters after '#macro_start(...)'.")},
        {0, {QStringLiteral("#Macro_start(0, \"a\", 1252)")}, 1,
         QStringLiteral("Expecting '#macro_start(...)', found '#Macro_start...'")},
        {0, {QStringLiteral("#message_start(0, \"a\", 1252)")}, 1,
         QStringLiteral("Expecting '#macro_start(...)', found '#message_sta...'")},
        {0, {QStringLiteral("#macro_start 0")}, 1, QStringLiteral("Expecting '#macro_start(...)', found '#macro_start 0...'")},
        {0, {QStringLiteral("#macro_start(0, \"%1\", 1252)").arg(QString(32, QLatin1Char('n')))}, 1,
         QStringLiteral("Item name '%1' is too long, only 31 characters allowed.").arg(QString(32, QLatin1Char('n')))},
        {0, {QStringLiteral("#macro_start(0, \"%2%1%2%1%2%1%2%1%2%1%2%1%2%1%2%1\", 1252)")}, 1,
         QStringLiteral("Item name '%2%1%2%1%2%1%2%1%2%1%2%1%2%1%2%1' is too long, only 31 characters allowed.")},
        {0, {QStringLiteral("#macro_start(0, \"a\", 1252)"), QStringLiteral("#macro_endx")}, 2,
         QStringLiteral("Found extra characters after '#macro_end'")},
        {0, {QStringLiteral("#macro_start(0, \"a\", 1252)"), QString(), QStringLiteral("#message_end")}, 3,
         QStringLiteral("Expecting item text or '#macro_end', but found '#message_end'")},
        {1, {QStringLiteral("#message_start(0, \"a\", 1252)"), QStringLiteral(" #macro_start(1, \"b\")")}, 2,
         QStringLiteral("Found unexpected '#macro_start(...)'")},
        {0, {QStringLiteral("junk")}, 1, QStringLiteral("Expecting '#macro_start(...)', found 'junk...'")},
        // A name from the file is shown as it stands, not as mark-up.
        {0, {QStringLiteral("<b>#macro_start")}, 1, QStringLiteral("Expecting '#macro_start(...)', found '&lt;b&gt;#macro_st...'")},
    };
    // Among the refusals: a block number that does not match its position, a six-digit zero,
    // 65535, a missing or unknown code page, an unquoted or ill-separated name, wrong keyword
    // case, and the other kind's keyword. Found text is shortened and followed by "...".
    for (const Row &r : rows) {
        const ReadResult result = Read(r.kind, r.lines);
        EXPECT_FALSE(result.ok) << r.lines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(result.error, LineError(r.line, r.message)) << r.lines.join(QLatin1Char('|')).toStdString();
    }
    // 31 characters pass.
    EXPECT_TRUE(Read(0, {QStringLiteral("#macro_start(0, \"%1\", 1252)").arg(QString(31, QLatin1Char('n')))}).ok);
    // A file that ends inside a block.
    const ReadResult open = Read(0, {QStringLiteral("#macro_start(0, \"a\", 1252)"), QStringLiteral("x")});
    EXPECT_TRUE(open.ok);
    EXPECT_FALSE(open.finished);
    TBlockFileReader reader(1);
    EXPECT_EQ(reader.MissingTerminatorText(), QStringLiteral("Unable to load file\fMissing terminating '#message_end'"));
}

TEST(MsgItemsCore, ReaderBoundsTheItemText)
{
    SetAnsiCodePage(1252);
    // 8 lines of 8190 characters with 7 CR LF between them give 65534 characters, within the 65535
    // limit.
    QStringList lines{QStringLiteral("#macro_start(0, \"a\", 1252)")};
    // 8 lines of 8190 characters and their line breaks: 65534 characters.
    for (int i = 0; i < 8; ++i)
        lines << QString(8190, QLatin1Char('x'));
    lines << QStringLiteral("#macro_end");
    const ReadResult fits = Read(0, lines);
    ASSERT_TRUE(fits.ok);
    EXPECT_EQ(fits.items[0].text.size(), 8 * 8190 + 7 * 2);
    lines.insert(9, QStringLiteral("yy"));
    const ReadResult over = Read(0, lines);
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.error, LineError(10, QStringLiteral("Item text is too long, only 65535 characters allowed.")));
}

TEST(MsgItemsCore, KeywordLines)
{
    QString keyword;
    // The keyword must open the line after leading blanks; the result is the zero-based line index
    // and the keyword is returned through the reference.
    EXPECT_EQ(FindKeywordLine(QStringLiteral("a\r\n  #macro_end\r\nb"), false, keyword), 1);
    EXPECT_EQ(keyword, QStringLiteral("#macro_end"));
    // With true, the #macro_end line is not reported while a #message_start line is.
    EXPECT_EQ(FindKeywordLine(QStringLiteral("a\r\n  #macro_end\r\nb"), true, keyword), -1);
    EXPECT_EQ(FindKeywordLine(QStringLiteral("#message_start(0)"), true, keyword), 0);
    EXPECT_EQ(FindKeywordLine(QStringLiteral("x #macro_end"), false, keyword), -1);
}

message_qkt52xx_t Named(const char *name)
{
    message_qkt52xx_t r;
    r.set_name(QByteArray(name));
    return r;
}

TEST(MsgItemsCore, MoveCarriesStartupCollapseAndCaret)
{
    struct Row {
        int startup, from, to, expected;
    } rows[] = {{0, 0, 3, 3}, {1, 3, 0, 2}, {2, 0, 4, 1}, {2, 4, 2, 3}, {-1, 0, 4, -1}, {7, 0, 4, 7}};
    for (const Row &r : rows) {
        std::vector<message_qkt52xx_t> records{Named("a"), Named("b"), Named("c"), Named("d"), Named("e")};
        // The collapse flags travel with the records and the caret, at 2, follows "c".
        std::vector<uint8_t> collapsed{0, 1, 0, 0, 0};
        int startup = r.startup, caret = 2;
        ReorderForMove(records, collapsed, r.from, r.to, &startup, caret);
        EXPECT_EQ(startup, r.expected) << r.startup << " " << r.from << "->" << r.to;
        // "b" keeps its collapse flag, "c" the caret.
        for (size_t j = 0; j < records.size(); ++j) {
            EXPECT_EQ(collapsed[j] != 0, records[j].name() == "b");
            if (records[j].name() == "c") {
                EXPECT_EQ(caret, int(j));
            }
        }
    }
    // Messages have no start-up macro; a move onto itself changes nothing.
    std::vector<message_qkt52xx_t> records{Named("a"), Named("b")};
    std::vector<uint8_t> collapsed;
    int caret = -1;
    // A null start-up pointer and an empty collapse vector are allowed, and a caret of -1 stays
    // -1.
    ReorderForMove(records, collapsed, 1, 0, nullptr, caret);
    EXPECT_EQ(records[0].name(), QByteArray("b"));
    EXPECT_EQ(caret, -1);
}

TEST(MsgItemsCore, StartupThroughRemovalAndTextEnumeration)
{
    // Removing the start-up item clears it, removing an earlier item shifts it down by one, and
    // removing a later one leaves it.
    EXPECT_EQ(StartupAfterRemoval(2, 2), -1);
    EXPECT_EQ(StartupAfterRemoval(2, 0), 1);
    EXPECT_EQ(StartupAfterRemoval(2, 4), 2);
    EXPECT_EQ(StartupAfterRemoval(-1, 0), -1);

    const QStringList texts{QStringLiteral("a"), QString(), QString(), QStringLiteral("d")};
    const auto textOf = [&](int n) { return texts[n]; };
    int cursor = 0, index = -1;
    // true restarts at the first item; empty texts are skipped, so the next call returns item 3.
    EXPECT_EQ(NextItemText(4, textOf, cursor, true, index), QStringLiteral("a"));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(NextItemText(4, textOf, cursor, false, index), QStringLiteral("d"));
    EXPECT_EQ(index, 3);
    // Past the end an empty string is returned, and the call after it starts again from the first
    // item.
    EXPECT_EQ(NextItemText(4, textOf, cursor, false, index), QString());
    EXPECT_EQ(NextItemText(4, textOf, cursor, false, index), QStringLiteral("a"));
    // With no items the result is empty.
    EXPECT_EQ(NextItemText(0, textOf, cursor, true, index), QString());
}

} // namespace
