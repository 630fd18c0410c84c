// The inspector engine's texts that need no VM: the symbol grammar, the
// formats of primitive values and the conversion of typed new values.
#include "tests/java/symbols/SymbolTestSupport.h"

#include "foundation/HtmlEscape.h"
#include "java/debugger/WatchList.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <gtest/gtest.h>

using namespace inspecttest;

namespace {

// One row of the grammar table. An accepted text gives its normalised form and its parts as name
// and array index, with -1 for no index. A refused text has an empty normalised form, the box text
// before HTML escaping, and the caret, or -1 where the caret is not checked.
struct GrammarCase {
    const char *text;
    const char *normalised;        // empty: refused
    std::vector<std::pair<const char *, int>> parts; // name, index
    const char *message;           // refused: the box's text
    int caret;                     // refused: the caret
};

class SymbolGrammar : public ::testing::TestWithParam<GrammarCase> {};

// AnsweringUserInteraction captures every box the engine raises, so the test can count them.
TEST_P(SymbolGrammar, ParsesOrRefusesWithTheCaretOnTheBadField)
{
    const GrammarCase &c = GetParam();
    vylatest::AnsweringUserInteraction ui;
    TestContext context;
    RecordingView view;
    TInspectEngine engine(context, &view);
    const QString result = engine.ParseSymbol(QString::fromUtf8(c.text), true);
    EXPECT_EQ(result, QString::fromUtf8(c.normalised));
    // A non-empty normalised text marks the row as accepted.
    if (*c.normalised) {
        EXPECT_TRUE(ui.texts.isEmpty()) << ui.texts.join('|').toStdString();
        ASSERT_EQ(engine.Parts().size(), c.parts.size());
        for (size_t i = 0; i < c.parts.size(); ++i) {
            EXPECT_EQ(engine.Parts()[i].name, QString::fromUtf8(c.parts[i].first));
            EXPECT_EQ(engine.Parts()[i].arrayIndex, c.parts[i].second);
            // Parsing alone binds nothing: every part stays unresolved until ResolveSymbol.
            EXPECT_EQ(engine.Parts()[i].kind, spk_unresolved);
        }
    } else {
        // A refusal leaves no parts and exactly one box, whose icon bits (masked with 0xF0) are
        // MB_ICONHAND.
        EXPECT_TRUE(engine.Parts().empty());
        ASSERT_EQ(ui.texts.size(), 1);
        EXPECT_EQ(ui.texts[0], EscapeHtml(QString::fromUtf8(c.message)));
        EXPECT_EQ(ui.lastFlags & 0xF0, unsigned(MB_ICONHAND));
        if (c.caret >= 0) {
            EXPECT_EQ(view.selStart, c.caret);
            EXPECT_EQ(view.selLength, 0);
        }
    }
}

const char *const kBadArray = "Invalid array expression.";
const char *const kBadIndex = "Invalid array index value.";
const char *const kTwoDims = "Invalid array expression.\nOnly single dimensional array can be inspected.";

// Dots collapse and spaces around them go, so "  a .  b  " gives "a.b". A quoted name keeps its
// dot as one part. Carets are positions in the normalised text: in "x..y.a[-1]" the bad field "a"
// sits at 4 in "x.y.a", not at 5 as in the input. "a.b[[1]" puts the caret at 2, the start of
// field b.
INSTANTIATE_TEST_SUITE_P(
    Table, SymbolGrammar,
    ::testing::Values(
        GrammarCase{"a..b", "a.b", {{"a", -1}, {"b", -1}}, "", -1},
        GrammarCase{"  a .  b  ", "a.b", {{"a", -1}, {"b", -1}}, "", -1},
        GrammarCase{"arr[2]x", "arr[2]x", {{"arr", 2}}, "", -1},
        GrammarCase{"p.arr[ 7 ].len", "p.arr[ 7 ].len", {{"p", -1}, {"arr", 7}, {"len", -1}}, "", -1},
        GrammarCase{"\"a.b\".c", "a.b.c", {{"a.b", -1}, {"c", -1}}, "", -1},
        GrammarCase{"a[]", "", {}, kBadArray, 0},
        GrammarCase{"x.a]1[", "", {}, kBadArray, 2},
        GrammarCase{"x..y.a[-1]", "", {}, kBadIndex, 4},
        GrammarCase{"a[x]", "", {}, kBadIndex, 0},
        GrammarCase{"a[1][2]", "", {}, kTwoDims, 0},
        GrammarCase{"a.b[[1]", "", {}, kTwoDims, 2},
        GrammarCase{"   ", "", {}, "Input Error\fSymbol must not be blank.\nPlease enter the symbol you wish to inspect/watch.",
                    -1}));

// With false as the second argument, ParseSymbol still refuses (returns empty) but raises no box,
// even for blank and lone-dot input.
TEST(SymbolGrammarQuiet, RefusesWithoutABoxWhenErrorsAreNotShown)
{
    vylatest::AnsweringUserInteraction ui;
    TestContext context;
    TInspectEngine engine(context);
    EXPECT_EQ(engine.ParseSymbol("a[1][2]", false), QString());
    EXPECT_EQ(engine.ParseSymbol("", false), QString());
    EXPECT_EQ(engine.ParseSymbol(".", false), QString());
    EXPECT_TRUE(ui.texts.isEmpty());
}

// ------------------------------------------------------------- primitives

struct PrimitiveCase {
    const char *signature;
    uint32_t value;
    uint32_t flags;
    const char *text;
};

class PrimitiveText : public ::testing::TestWithParam<PrimitiveCase> {};

// The parts chosen by flags come out in a fixed order regardless of how the flags are combined, as
// the table below shows.
TEST_P(PrimitiveText, FollowsTheFlagsInTheirOrder)
{
    const PrimitiveCase &c = GetParam();
    TestContext context;
    TInspectEngine engine(context);
    EXPECT_EQ(engine.FormatPrimitive(c.signature, c.value, c.flags), QString::fromUtf8(c.text));
}

// Order is type name, binary, decimal, hex, hex-decimal pair, char. Binary and hex widths follow
// the type: 32 digits for int, 16 for short, 8 for byte. A byte keeps only its low 8 bits, so
// 0x1FF shows 0xFF. Any nonzero boolean is true, for example 2. Floats ignore the hex flag. A long
// is shown as unsupported, and an object signature with 0 shows null.
INSTANTIATE_TEST_SUITE_P(
    Table, PrimitiveText,
    ::testing::Values(PrimitiveCase{"I", 255, vfHexDecimal | vfTypeName, "int: [0x000000FF]  255"},
                      PrimitiveCase{"I", 0xFFFFFFFF, vfDecimal | vfHex, "-1 0xFFFFFFFF"},
                      PrimitiveCase{"I", 5, vfBinary, "00000000000000000000000000000101"},
                      PrimitiveCase{"B", 0x7F, vfBinary | vfDecimal | vfHex | vfTypeName, "byte: 01111111 127 0x7F"},
                      PrimitiveCase{"B", 0x1FF, vfHex, "0xFF"},
                      PrimitiveCase{"S", 0x1234, vfHex | vfHexDecimal, "0x1234 [0x1234]  4660"},
                      PrimitiveCase{"S", 3, vfBinary, "0000000000000011"},
                      // 8-bit characters: only the low byte counts.
                      PrimitiveCase{"C", 0x141, vfChar | vfHex | vfTypeName, "char: 0x41 'A'"},
                      PrimitiveCase{"C", 9, vfChar, "'\\t'"},
                      PrimitiveCase{"C", 10, vfChar | vfDecimal, "10 '\\n'"},
                      PrimitiveCase{"C", 13, vfChar, "'\\r'"},
                      PrimitiveCase{"C", '\\', vfChar, "'\\\\'"},
                      PrimitiveCase{"Z", 2, vfHexDecimal | vfTypeName, "boolean: true"},
                      PrimitiveCase{"Z", 0, vfDecimal, "false"},
                      PrimitiveCase{"F", 0x3FC00000, vfDecimal | vfTypeName, "float: 1.5"},
                      PrimitiveCase{"F", 0xC2F6E979, vfHex, "-123.456"},
                      PrimitiveCase{"J", 0x10, vfTypeName, "(unsupported type)  [0x00000010]"},
                      PrimitiveCase{"Ljava/lang/Object;", 0, vfDecimal, "null"}));

TEST(SignatureTexts, TypeAndClassNames)
{
    EXPECT_EQ(TInspectEngine::TypeNameOfSignature("[[I"), "int[][]");
    EXPECT_EQ(TInspectEngine::TypeNameOfSignature("Lcom/acme/Main;"), "Main");
    EXPECT_EQ(TInspectEngine::TypeNameOfSignature("[Ljava/lang/String;"), "String[]");
    EXPECT_EQ(TInspectEngine::TypeNameOfSignature("Q"), "???");
    EXPECT_EQ(TInspectEngine::ClassNameOfSignature("[Lcom/acme/Main;"), "com/acme/Main");
    EXPECT_EQ(TInspectEngine::ClassNameOfSignature("I"), "");
}

// Ten adds leave s9 first and s0 last. Re-adding s3 moves it to the front without a duplicate, and
// the eleventh distinct text pushes s0, the oldest, off the end.
TEST(SymbolHistory, KeepsOneEntryPerTextNewestFirstAndAtMostTen)
{
    QStringList history;
    for (int i = 0; i < 10; ++i)
        TInspectEngine::AddToHistory(history, QStringLiteral("s%1").arg(i));
    TInspectEngine::AddToHistory(history, "s3");
    EXPECT_EQ(history.size(), 10);
    EXPECT_EQ(history.first(), "s3");
    EXPECT_EQ(history.count("s3"), 1);
    TInspectEngine::AddToHistory(history, "new");
    EXPECT_EQ(history.size(), 10);
    EXPECT_EQ(history.first(), "new");
    EXPECT_FALSE(history.contains("s0")); // the oldest went
}

// ------------------------------------------------------------- new values

struct ConversionCase {
    const char *signature;
    const char *text;
    bool wide;
    int64_t value; // -1000000: refused
    const char *message;
};

class NewValueConversion : public ::testing::TestWithParam<ConversionCase> {};

// Rows whose value equals the sentinel expect no value and this exact message; every other row
// expects the value as 32 bits.
TEST_P(NewValueConversion, GivesTheValueOrTheMessage)
{
    const ConversionCase &c = GetParam();
    QString error;
    const auto value = TInspectEngine::ConvertNewValue(c.signature, QString::fromUtf8(c.text), c.wide, error);
    if (c.value == -1000000) {
        EXPECT_FALSE(value.has_value());
        EXPECT_EQ(error, QString::fromUtf8(c.message));
    } else {
        ASSERT_TRUE(value.has_value()) << error.toStdString();
        EXPECT_EQ(*value, uint32_t(c.value));
    }
}

// Same sentinel the test body compares against.
constexpr int64_t kRefused = -1000000;
const char *const kByteDec = "Decimal number out of range for 'byte' data type.\nExpecting: -128 to 127";
const char *const kBool = "Invalid boolean value\fExpecting: t, true, f or false.";

// Hex ranges are unsigned and decimal ranges signed. A short takes 0xFFFF but refuses 32768, and
// -128 for a byte is stored sign-extended as uint32_t(-128). Quoted characters in single or double
// quotes take escapes. Booleans are t, true, f or false in any case, and "1" is refused. A narrow
// char accepts at most 255, a wide one up to 0xFFFF. Float 1.5 yields the same bits that
// PrimitiveText formats back as 1.5.
INSTANTIATE_TEST_SUITE_P(
    Table, NewValueConversion,
    ::testing::Values(
        ConversionCase{"B", "0xFF", false, 255, ""}, ConversionCase{"B", "-128", false, uint32_t(-128), ""},
        ConversionCase{"B", "-129", false, kRefused, kByteDec}, ConversionCase{"B", "128", false, kRefused, kByteDec},
        ConversionCase{"B", "0x100", false, kRefused,
                       "Hexadecimal number out of range for 'byte' data type.\nExpecting: 0 to 0xFF"},
        ConversionCase{"B", "'A'", false, 'A', ""}, ConversionCase{"B", "'\\t'", false, 9, ""},
        ConversionCase{"C", "\"\\n\"", false, 10, ""},
        ConversionCase{"Z", "t", false, 1, ""}, ConversionCase{"Z", "TRUE", false, 1, ""},
        ConversionCase{"Z", "f", false, 0, ""}, ConversionCase{"Z", "false", false, 0, ""},
        ConversionCase{"Z", "1", false, kRefused, kBool}, ConversionCase{"I", "0x", false, kRefused, "Invalid hexadecimal number format"},
        ConversionCase{"I", "0xG1", false, kRefused, "Invalid hexadecimal number format"},
        ConversionCase{"I", "12a", false, kRefused, "Invalid number format"},
        ConversionCase{"I", "+42", false, 42, ""}, ConversionCase{"I", "0xffffffff", false, 0xFFFFFFFF, ""},
        ConversionCase{"F", "1.5", false, 0x3FC00000, ""}, ConversionCase{"F", "x", false, kRefused, "Invalid number format"},
        ConversionCase{"S", "0xFFFF", false, 0xFFFF, ""},
        ConversionCase{"S", "32768", false, kRefused,
                       "Decimal number out of range for 'short' data type.\nExpecting: -32768 to 32767"},
        ConversionCase{"S", "0x10000", false, kRefused,
                       "Hexadecimal number out of range for 'short' data type.\nExpecting: 0 to 0xFFFF"},
        ConversionCase{"C", "255", false, 255, ""},
        ConversionCase{"C", "256", false, kRefused,
                       "Value out of range for 'char' data type.\nExpecting: character in quotes or a number 0 to 0xFF"},
        ConversionCase{"C", "0x20AC", true, 0x20AC, ""},
        ConversionCase{"C", "65536", true, kRefused,
                       "Value out of range for 'unicode char' data type.\nExpecting: character in quotes or a number 0 "
                       "to 0xFFFF"}));

TEST(CharLiteral, MalformedLiteralsRaise)
{
    // Each text must throw EVylaError; a text that parses is reported as a failure.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"'A", "Invalid character format."},
        {"'A\"", "Invalid character format."},
        {"'''", "Invalid character format."},
        {"'  '", "A character must be specified between the quotes."},
        {"'AB'", "Only one character can be specified between the quotes."},
    };
    for (const auto &[text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            TInspectEngine::ParseCharLiteral(QString::fromUtf8(text));
            ADD_FAILURE() << "accepted";
        } catch (const EVylaError &e) {
            EXPECT_EQ(e.Text(), QString::fromUtf8(message));
        }
    }
}

struct StringInputCase {
    const char *input;
    int offset;
    const char *text;
    const char *error; // empty: accepted
};

class NewStringInput : public ::testing::TestWithParam<StringInputCase> {};

TEST_P(NewStringInput, SplitsOffsetAndQuotedText)
{
    const StringInputCase &c = GetParam();
    // Preset to -5 so that a row can only pass by having the parser write the offset; it is
    // checked only on success.
    int offset = -5;
    QString text, error;
    const bool ok = TInspectEngine::ParseNewStringInput(QString::fromUtf8(c.input), offset, text, error);
    EXPECT_EQ(error, QString::fromUtf8(c.error));
    // Success and an empty error must agree.
    EXPECT_EQ(ok, !*c.error);
    if (ok) {
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NewStringInput,
    ::testing::Values(StringInputCase{"\"xy\"", 0, "xy", ""}, StringInputCase{" 3 , \"xy\" ", 3, "xy", ""},
                      StringInputCase{"0x10,\"a,b\"", 16, "a,b", ""},
                      StringInputCase{"1,\"q\\\"\\\\\\n\\r\\t\"", 1, "q\"\\\n\r\t", ""},
                      StringInputCase{"-1,\"xy\"", 0, "", "Unable to get string start index"},
                      StringInputCase{"z,\"xy\"", 0, "", "Unable to get string start index"},
                      StringInputCase{"2,xy", 0, "", "Input Error\fSpecified characters must be enclosed in double quotes"},
                      StringInputCase{"\"", 0, "", "Input Error\fSpecified characters must be enclosed in double quotes"},
                      StringInputCase{"\"a\\x\"", 0, "",
                                      "Input Error\fUnexpected escape character '\\x'.\nSupported escape characters: "
                                      "\\\" \\t \\r \\n \\\\"},
                      StringInputCase{"\"a", 0, "", "Input Error\fSpecified characters must be enclosed in double quotes"},
                      StringInputCase{"\"ab\\\\\\\"", 0, "", "Input Error\fIncomplete escape character sequence"}));

} // namespace
