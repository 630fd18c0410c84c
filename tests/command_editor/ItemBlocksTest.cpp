// The item blocks without an editor: block text and offsets, the header
// spans the rewrites replace, the display text decoder and hint marks.
#include "command_editor/items/ItemBlocks.h"
#include "command_editor/services/HintTemplate.h"
#include "foundation/Characters.h"

#include <gtest/gtest.h>

namespace {

TEST(ItemBlocks, HeaderEndAndOffsets)
{
    SetAnsiCodePage(1252);
    EXPECT_EQ(ItemHeaderLine(false, 0, QStringLiteral("Init"), 1252), QStringLiteral("#macro_start(0, \"Init\", 1252)"));
    EXPECT_EQ(ItemHeaderLine(true, 7, QString(), 65001), QStringLiteral("#message_start(7, \"\", 65001)"));
    // Code page 0 is written as the ANSI page.
    EXPECT_EQ(ItemHeaderLine(false, 1, QStringLiteral("x"), 0), QStringLiteral("#macro_start(1, \"x\", 1252)"));
    // Names that look like placeholders stay as they are.
    EXPECT_EQ(ItemHeaderLine(false, 0, QStringLiteral("a%1"), 1252), QStringLiteral("#macro_start(0, \"a%1\", 1252)"));
    EXPECT_EQ(ItemHeaderLine(true, 12, QStringLiteral("%4%3%2%1"), 936),
              QStringLiteral("#message_start(12, \"%4%3%2%1\", 936)"));
    EXPECT_EQ(ItemEndLine(false), QStringLiteral("#macro_end"));
    EXPECT_EQ(ItemEndLine(true), QStringLiteral("#message_end"));

    QString text;
    const QString h = ItemHeaderLine(false, 0, QStringLiteral("Init"), 1252);
    const TBlockPositions a = AppendItemBlockText(text, h, QStringLiteral("AB\r\nC"), ItemEndLine(false));
    EXPECT_EQ(text, h + QStringLiteral("\r\nAB\r\nC\r\n#macro_end\r\n"));
    const int H = int(h.size()), B = 5, E = 10;
    EXPECT_EQ(a.BlockStartPos, 0);
    EXPECT_EQ(a.HeaderEndPos, H);
    EXPECT_EQ(a.EndLineStartPos, H + B + 3);
    EXPECT_EQ(a.BlockEndPos, H + B + E + 6);
    EXPECT_EQ(a.BodyOffset, H + 2);
    EXPECT_EQ(a.BodyEndOffset, -(E + 3));
    // Body's last character: block end (before the end line's break) + offset.
    EXPECT_EQ(text[a.BlockEndPos - 2 + a.BodyEndOffset], QLatin1Char('C'));

    // A second block follows the first's line break; an empty body is one
    // empty line, its last character one before its start.
    const TBlockPositions b = AppendItemBlockText(text, ItemHeaderLine(false, 1, QString(), 1252), QString(), ItemEndLine(false));
    EXPECT_EQ(b.BlockStartPos, a.BlockEndPos);
    EXPECT_EQ(b.BlockEndPos - 2 + b.BodyEndOffset, b.BlockStartPos + b.BodyOffset - 1);
    EXPECT_TRUE(text.endsWith(QStringLiteral("#macro_start(1, \"\", 1252)\r\n\r\n#macro_end\r\n")));
}

TEST(ItemBlocks, HeaderSpans)
{
    struct Row {
        const char *header;
        int nameStart, nameLength, pageStart, pageLength;
    } rows[] = {
        {"#macro_start(0, \"Init\", 1252)", 17, 4, 24, 4},
        {"#macro_start(0, \"\", 1252)", 17, 0, 20, 4},
        {"#message_start(12, \"a,b\", 65001)", 20, 3, 26, 5},
        {"#macro_start(0, Init, 1252)", -1, 0, -1, 0},
        {"#macro_start(0, \"Init\")", 17, 4, -1, 0},
    };
    for (const Row &r : rows) {
        const TTextSpan name = HeaderNameSpan(QString::fromLatin1(r.header));
        const TTextSpan page = HeaderCodePageSpan(QString::fromLatin1(r.header));
        EXPECT_EQ(name.start, r.nameStart) << r.header;
        if (name.start >= 0) {
            EXPECT_EQ(name.length, r.nameLength) << r.header;
        }
        EXPECT_EQ(page.start, r.pageStart) << r.header;
        if (page.start >= 0) {
            EXPECT_EQ(page.length, r.pageLength) << r.header;
        }
    }
}

TRawPosInfo Text(bool wide = false)
{
    TRawPosInfo r;
    r.InString = r.InText = true;
    r.Wide = wide;
    return r;
}

TEST(ItemBlocks, DisplayText)
{
    SetAnsiCodePage(1252);
    const TRawPosInfo cmd;
    // A macro: two text commands with a command between them, no final LF.
    {
        const std::vector<uint8_t> bytes{0x1B, 'H', 'i', 0x00, 0x1B, 'Y', 'o'};
        const TVRawPosInfo pos{cmd, Text(), Text(), cmd, cmd, Text(), Text()};
        EXPECT_EQ(DecodeItemDisplayText(bytes, pos, 1252, false), QStringLiteral("Hi\nYo"));
        // Without text commands: nothing.
        EXPECT_EQ(DecodeItemDisplayText(bytes, TVRawPosInfo(7, cmd), 1252, false), QString());
        // Bytes without a record are not displayed.
        EXPECT_EQ(DecodeItemDisplayText(bytes, TVRawPosInfo{cmd, Text(), Text()}, 1252, false), QStringLiteral("Hi"));
    }
    // A message in 1252: every byte is text, through the page.
    EXPECT_EQ(DecodeItemDisplayText({'A', 0xE9}, {}, 1252, true), QStringLiteral("A\u00E9"));
    // 65001: two bytes per character, high first.
    EXPECT_EQ(DecodeItemDisplayText({0x30, 0xAA, 0x00, 0x41}, {}, 65001, true), QStringLiteral("\u30AAA"));
    // A doubled 0xAA gives one character.
    EXPECT_EQ(DecodeItemDisplayText({'a', 0xAA, 0xAA, 'b'}, {}, 1252, true), QStringLiteral("a\u00AAb"));
    // A wide macro string.
    EXPECT_EQ(DecodeItemDisplayText({0x00, 0x42, 0x04, 0x10}, {Text(true), Text(true), Text(true), Text(true)}, 1252, false),
              QStringLiteral("B\u0410"));
    // A truncated pair ends the text without reading past the last byte.
    EXPECT_EQ(DecodeItemDisplayText({0x00, 0x41, 0x00}, {}, 65001, true), QStringLiteral("A"));
    EXPECT_EQ(DecodeItemDisplayText({}, {}, 1252, true), QString());
}

TEST(ItemBlocks, HintMarks)
{
    struct Row {
        const char *hint, *text;
        int start, length;
    } rows[] = {
        {"\\x{hex_value}", "\\x{hex_value}", 2, 11},
        {"\\x[value]", "\\xvalue", 2, 5},
        {"<a>", "{a}", -1, 0},
        {"plain", "plain", -1, 0},
        {"[]", "", -1, 0},
    };
    for (const Row &r : rows) {
        const THintInsert insert = BuildHintInsert(QString::fromLatin1(r.hint));
        EXPECT_EQ(insert.text, QString::fromLatin1(r.text)) << r.hint;
        EXPECT_EQ(insert.selStart, r.start) << r.hint;
        EXPECT_EQ(insert.selLength, r.length) << r.hint;
    }
}

} // namespace
