/*
 * Tests the text helpers: RegexReplace, RegexRemove, RegexGroupValue and RegexEscape, reading one
 * line or a whole text file through the ANSI code page under a size cap, and WrapModulo. Invalid
 * patterns must raise EVylaError, with the function name and the pattern in its text.
 */
#include "foundation/Characters.h"
#include "foundation/Error.h"
#include "foundation/TextFunctions.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <climits>

namespace {
QString WriteFile(const QString &name, const QByteArray &content)
{
    const QString path = vylatest::MakeScratchDir("text") + "/" + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}
} // namespace

TEST(Regex, ReplaceWithEscapeGroupsAndLiterals)
{
    const QString help = "Help for $DEVICE$ is here";
    // The last argument makes the pattern literal, so true replaces "$DEVICE$" as text. With false
    // it is a regex whose "$" anchors cannot match here, so the text comes back unchanged.
    EXPECT_EQ(RegexReplace(help, "$DEVICE$", "VX-43", true), QString("Help for VX-43 is here"));
    EXPECT_EQ(RegexReplace(help, "$DEVICE$", "VX-43", false), help);

    struct Case { const char *text; const char *pattern; const char *replacement; const char *result; };
    // In a replacement, $n and ${n} insert groups and $0 the whole match. A number is read only as
    // far as such a group exists, so "$12" with two groups is group 1 followed by "2". A
    // backslash, a lone "$" and "$x" stay literal, "^" matches at every line start, and an empty
    // pattern changes nothing.
    const Case cases[] = {
        {"key=value", "(\\w+)=(\\w+)", "$2=$1", "value=key"},
        {"key=value", "(\\w+)=(\\w+)", "${2}0", "value0"},
        {"key=value", "(\\w+)=(\\w+)", "$0!", "key=value!"},
        {"a1", "(a)(1)", "$12", "a2"},          // no group 12: group 1, then "2"
        {"a", "a", "C:\\path\\n", "C:\\path\\n"}, // a backslash is literal
        {"a", "a", "$", "$"},
        {"a", "a", "$x", "$x"},
        {"ab\nab", "^a", "X", "Xb\nXb"},        // multi-line
        {"AbA", "a", "x", "AbA"},               // case-sensitive
        {"", "a", "x", ""},
        {"abc", "", "x", "abc"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RegexReplace(c.text, c.pattern, c.replacement, false), QString(c.result)) << c.pattern;

    QString twelve = "abcdefghijkl";
    // With twelve groups, "$12" is group 12 ("l"), then "$1" is group 1 ("a").
    EXPECT_EQ(RegexReplace(twelve, "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", "$12$1", false), QString("la"));
    // As a literal, "." removes only the dots; as a regex it matches every character and leaves
    // nothing.
    EXPECT_EQ(RegexRemove("a.b.c", ".", true), QString("abc"));
    EXPECT_EQ(RegexRemove("a.b.c", ".", false), QString());
}

TEST(Regex, GroupValueEscapeAndInvalidPatterns)
{
    EXPECT_EQ(RegexGroupValue("class (\\w+)", "public class Main {", 1), QString("Main"));
    // No match, or a group past the last one, gives an empty string.
    EXPECT_EQ(RegexGroupValue("class (\\w+)", "interface X", 1), QString());
    EXPECT_EQ(RegexGroupValue("class (\\w+)", "class X", 5), QString());

    // RegexEscape first trims surrounding whitespace, then escapes the regex characters and '/'.
    // '-' and '#' stay as they are.
    EXPECT_EQ(RegexEscape("  a.b  "), QString("a\\.b"));
    EXPECT_EQ(RegexEscape("\t\n x y \r"), QString("x y"));
    EXPECT_EQ(RegexEscape(".\\+*?^$[]{}()|/"), QString("\\.\\\\\\+\\*\\?\\^\\$\\[\\]\\{\\}\\(\\)\\|\\/"));
    EXPECT_EQ(RegexEscape("a-b#c"), QString("a-b#c"));
    EXPECT_EQ(RegexEscape(""), QString());

    try {
        RegexReplace("text", "(unclosed", "x", false);
        FAIL() << "no exception";
    } catch (const EVylaError &error) {
        EXPECT_TRUE(error.Text().startsWith("RegexReplace() - ")) << error.what();
        EXPECT_TRUE(error.Text().contains("(unclosed")) << error.what();
    }
    EXPECT_THROW(RegexGroupValue("a[", "a", 0), EVylaError);
}

TEST(TextFiles, LinesAndWholeFilesThroughTheAnsiPage)
{
    const QString oneLine = WriteFile("one.txt", "only line");
    // Line numbers start at 1, and 0, negative numbers or numbers past the end give an empty
    // string.
    EXPECT_EQ(ReadFileLine(oneLine, 1), QString("only line"));
    EXPECT_EQ(ReadFileLine(oneLine, 2), QString());
    EXPECT_EQ(ReadFileLine(oneLine, 0), QString());
    EXPECT_EQ(ReadFileLine(oneLine, -3), QString());

    // CRLF ends are removed and an empty line reads as empty. Byte 0x80 reads as the euro sign
    // through the ANSI page, and LoadTextFile returns LF line ends.
    const QString crlf = WriteFile("crlf.txt", "first\r\nsecond\r\n\r\nfourth \x80\r\n");
    EXPECT_EQ(ReadFileLine(crlf, 2), QString("second"));
    EXPECT_EQ(ReadFileLine(crlf, 3), QString());
    EXPECT_EQ(ReadFileLine(crlf, 4), QString::fromUtf8("fourth €"));
    EXPECT_EQ(ReadFileLine(crlf, 5), QString());
    EXPECT_EQ(LoadTextFile(crlf), QString::fromUtf8("first\nsecond\n\nfourth €\n"));
    // A missing file or a folder gives an empty string instead of an error.
    EXPECT_EQ(ReadFileLine(crlf + ".missing", 1), QString());
    EXPECT_EQ(LoadTextFile(crlf + ".missing"), QString());
    EXPECT_EQ(LoadTextFile(vylatest::MakeScratchDir("folder")), QString());
    // A lone CR is text, not a line end.
    EXPECT_EQ(LoadTextFile(WriteFile("cr.txt", "a\rb")), QString("a\rb"));
}

TEST(TextFiles, FilesOverTheCapAreNotRead)
{
    const QString path = vylatest::MakeScratchDir("big") + "/big.txt";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is one byte over 64 MiB, and both readers give an empty string for it.
    ASSERT_TRUE(file.resize((qint64(64) << 20) + 1)); // sparse
    file.close();
    EXPECT_EQ(LoadTextFile(path), QString());
    EXPECT_EQ(ReadFileLine(path, 1), QString());
}

TEST(TextHelpers, ModuloIsNeverNegative)
{
    struct Case { int a, n, result; };
    // Results stay in 0..n-1: C++ gives -6 % 5 == -1, which becomes 4. A zero divisor gives 0.
    // INT_MIN gives INT_MAX - 1 with INT_MAX, and the test expects 0 with -1.
    const Case cases[] = {{-1, 5, 4}, {7, 5, 2}, {3, 0, 0}, {0, 5, 0}, {-5, 5, 0}, {-6, 5, 4},
                          {INT_MIN, INT_MAX, INT_MAX - 1}, {INT_MAX, INT_MAX, 0}, {INT_MIN, -1, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(WrapModulo(c.a, c.n), c.result) << c.a << " " << c.n;
}
