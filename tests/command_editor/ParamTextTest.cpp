// The normaliser of what a user types into a parameter field.
#include "command_editor/codec/InterpretCommand.h"

#include <gtest/gtest.h>

namespace {

struct TParamCase {
    const char16_t *Typed;
    bool AllowWide;
    bool TextField;
    const char16_t *Written;
    int Count;
};

const TParamCase ParamCases[] = {
    // Text fields: blanks and line breaks count, the text ends with a zero.
    {u"A\r\nB", false, true, u"A\\rB\\0", 4},
    {u"A\nB", false, true, u"A\\rB\\0", 4},
    {u"A\rB", false, true, u"A\\rB\\0", 4},
    {u"A B", false, true, u"A B\\0", 4},
    {u"", false, true, u"\\0", 1},
    {u"ab\\0cd", false, true, u"ab\\0", 3},
    {u"ab\\x00cd", false, true, u"ab\\x00", 3},
    {u"ab\\d0", false, true, u"ab\\0", 3},
    {u"\\x41\nB", false, true, u"\\x41\\rB\\0", 4},
    {u"\\x", false, true, u"\\0", 1},
    {u"A\\", false, true, u"A\\\\\\0", 3},
    // Data fields.
    {u"A B\r\nC", true, false, u"ABC", 3},
    {u"\\x412", true, false, u"\\x412", 2},
    {u"\\X1234", true, false, u"\\X1234", 2},
    {u"\\X12", true, false, u"\\X12", 2},
    {u"\\X12 3", true, false, u"\\X0012 3", 4},
    {u"\\D1000", true, false, u"\\D1000", 2},
    {u"\\D7x", true, false, u"\\D7x", 3},
    {u"\\d005", true, false, u"\\5", 1},
    {u"\\d0057", true, false, u"\\0057", 2},
    {u"\\x5G1", true, false, u"\\x05G1", 3},
    {u"\\x5G", true, false, u"\\x5G", 2},
    {u"\\q", true, false, u"\\\\q", 2},
    {u"\\xZ", true, false, u"\\\\xZ", 3},
    {u"\\x{", true, false, u"\\\\x{", 3},
    {u"\\d-Z", true, false, u"\\\\d-Z", 4},
    {u"\\x\\n", true, false, u"\\\\x\\\\n", 4},
    {u"\\x", true, false, u"", 0},
    {u"\\X", true, false, u"", 0},
    {u"\\-", true, false, u"", 0},
    {u"\\-5", true, false, u"\\-5", 1},
    {u"\\d-5", true, false, u"\\-5", 1},
    {u"\\-5 1", true, false, u"\\-05 1", 3},
    {u"\\\\\\n\\b", true, false, u"\\\\\\n\\b", 3},
    {u"\\x41\\x42", true, false, u"\\x41\\x42", 2},
    {u"\\x4\\x42", true, false, u"\\x4\\x42", 2},
    // A dropped blank or line break must not let a digit join the number.
    {u"\\x4\r\nA", true, false, u"\\x04A", 2},
    {u"\\x04 A", true, false, u"\\x04A", 2},
    {u"\\d005 \n7", true, false, u"\\0057", 2},
    {u"\\x04 G", true, false, u"\\x4G", 2},
    {u"\\x04 A", false, true, u"\\x4 A\\0", 4},
    // After a line break that ends a number, the full-width rule looks past
    // every blank and line break the data field drops, so "\x4" and "7"
    // stay two bytes.
    {u"\\x4\r\n \n7", true, false, u"\\x047", 2},
    // A line break right after an unfinished escape is a line break; the
    // backslash that follows it starts no escape of the broken one.
    {u"\\x\nB", false, true, u"\\\\x\\rB\\0", 5},
    {u"\\x\r\n\\", true, false, u"\\\\x\\\\", 3},
    {u"\\X12", false, false, u"\\\\X12", 4},
    {u"\\D1", false, false, u"\\\\D1", 3},
    {u"\\0", false, false, u"\\0", 1},
    {u"\\12x", false, false, u"\\12x", 2},
    {u"\\1234", false, false, u"\\1234", 2},
    {u"\\123 4", false, false, u"\\1234", 2},
};

} // namespace

TEST(ParamText, TableOfCases)
{
    const TInterpretCommand codec;
    for (const TParamCase &c : ParamCases) {
        const QString typed = QString::fromStdU16String(c.Typed);
        SCOPED_TRACE(typed.toStdString() + (c.TextField ? " text" : " data"));
        QByteArray output = "stale";
        const int count = codec.ParseParamText(typed, output, c.AllowWide, c.TextField, false, 1252);
        EXPECT_EQ(QString::fromLatin1(output), QString::fromStdU16String(c.Written));
        EXPECT_EQ(count, c.Count);
    }
}

TEST(ParamText, CodePageAndSixteenBitOutput)
{
    TInterpretCommand codec;
    QByteArray output;
    // A character the code page cannot hold goes out as "?", never as a zero.
    EXPECT_EQ(codec.ParseParamText(QStringLiteral("\u0416"), output, true, false, false, 1252), 1);
    EXPECT_EQ(output, QByteArray("?"));
    EXPECT_EQ(codec.ParseParamText(QStringLiteral("\u00E9"), output, true, false, false, 1252), 1);
    EXPECT_EQ(output, QByteArray("\xE9"));
    EXPECT_EQ(codec.ParseParamText(QStringLiteral("\u0416"), output, true, false, false, 1251), 1);
    EXPECT_EQ(output, QByteArray("\xC6"));
    // 16-bit output: every written character as two bytes, high byte first.
    EXPECT_EQ(codec.ParseParamText(QStringLiteral("\u0416\\x1"), output, true, true, true, 1252), 3);
    EXPECT_EQ(output, QByteArray::fromHex("0416005C00780031005C0030"));
}
