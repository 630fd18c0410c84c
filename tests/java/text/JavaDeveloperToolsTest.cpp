// The developers' tools' texts: the HTML export's fixed head and the
// spans of its body, the fragment cut out for the help pages, and the
// lines the native-function tool appends.
#include "java/editor/text/JavaDeveloperTools.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

// The styles of the Java lexer the tests hand over.
enum { Default = 0, Comment = 1, Number = 4, Keyword = 5, String = 6, Operator = 10, Identifier = 11 };

// Expands (count, style) runs into one style per character, so {{3, Keyword}, {1, Default}} gives
// four entries.
std::vector<int> Styles(std::initializer_list<std::pair<int, int>> runs)
{
    std::vector<int> styles;
    for (const auto &[count, style] : runs)
        styles.insert(styles.end(), size_t(count), style);
    return styles;
}

} // namespace

// The help pages' style sheet matches the head line by line: the order of
// the rules, the two forms of a rule and the CR LF line ends.
TEST(JavaHtmlExport, HeadIsTheFixedStyleTable)
{
    // The head ends with CR LF after the body tag, so splitting leaves an empty last part, 22
    // parts in all.
    const QStringList lines = JavaHtmlExportHead().split("\r\n");
    ASSERT_EQ(lines.size(), 2 + 16 + 3 + 1) << "document type, html, sixteen rules, style end, head end, body";
    EXPECT_EQ(lines.last(), "") << "the body line ends with CR LF too";
    // No line feed may stand without a CR before it.
    EXPECT_FALSE(JavaHtmlExportHead().contains(QRegularExpression("[^\r]\n")));
    EXPECT_EQ(lines[0], "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">");
    EXPECT_EQ(lines[1], "<html><head><STYLE TYPE=\"text/css\" TITLE=\"Bright Colours\">");
    EXPECT_EQ(lines[2], "#seDefault { color: #000000; font-weight: normal; font-style: normal; text-decoration: none; "
                        "font: 10pt; font-family: \"Courier New\";}");
    EXPECT_EQ(lines[4], "#Marked_block {background-color: #3399FF; color: #FFFFFF; font-weight: normal; font-style: "
                        "normal; text-decoration: none; font: 10pt; font-family: \"Courier New\";}");
    EXPECT_EQ(lines[10], "#Comment { color: #008000; font-weight: normal; font-style: italic; text-decoration: none; "
                         "font: 10pt; font-family: \"Courier New\";}");
    EXPECT_EQ(lines[14], "#Current_Class {background-color: #00FFFF; color: #000000; font-weight: bold; font-style: "
                         "normal; text-decoration: none; font: 10pt; font-family: \"Courier New\";}");
    QStringList ids;
    // Each rule line starts with '#', so the id runs from the second character up to the first
    // blank.
    for (int i = 2; i < 18; ++i)
        ids << lines[i].mid(1, lines[i].indexOf(' ') - 1);
    EXPECT_EQ(ids, QStringList({"seDefault", "Default", "Marked_block", "Symbol", "Number", "String", "Identifier",
                                "Reserved_word", "Comment", "Preprocessor", "Current_Block", "Current_Method",
                                "Current_Class", "Type", "Const", "Annotation"}));
    EXPECT_EQ(lines.mid(18, 3), QStringList({"</STYLE>", "</head>", "<body id=\"seDefault\">"}));
}

TEST(JavaHtmlExport, BodySpansByColouringEscapedWithLineBreaks)
{
    // Each case gives text, one style per character, and the body expected between the head and
    // the closing tags.
    struct Case {
        const char *what;
        QString text;
        std::vector<int> styles;
        QString body;
    } cases[] = {
        {"keyword, blank, name, symbol", "int x;", Styles({{3, Keyword}, {1, Default}, {1, Identifier}, {1, Operator}}),
         "<span id=\"Reserved_word\">int</span> <span id=\"Identifier\">x</span><span id=\"Symbol\">;</span>"},
        {"mark-up characters are text", "a<b&\"c\"",
         Styles({{1, Identifier}, {1, Operator}, {1, Identifier}, {1, Operator}, {3, String}}),
         "<span id=\"Identifier\">a</span><span id=\"Symbol\">&lt;</span><span id=\"Identifier\">b</span>"
         "<span id=\"Symbol\">&amp;</span><span id=\"String\">&quot;c&quot;</span>"},
        {"a comment over two lines closes and reopens at the break", "/* a\r\n b */",
         Styles({{4, Comment}, {2, Comment}, {5, Comment}}),
         "<span id=\"Comment\">/* a</span><br>\r\n<span id=\"Comment\"> b */</span>"},
        {"an annotation outside comments", "@Override x", Styles({{1, Default}, {8, Identifier}, {1, Default}, {1, Identifier}}),
         "<span id=\"Annotation\">@Override</span> <span id=\"Identifier\">x</span>"},
        {"an @ inside a comment stays a comment", "// @see", Styles({{7, Comment}}), "<span id=\"Comment\">// @see</span>"},
        {"a number, inactive code keeps its colouring", "7", Styles({{1, Number + 64}}), "<span id=\"Number\">7</span>"},
        {"a lone line feed and a final break", "a\nb\r\n", Styles({{2, Identifier}, {1, Identifier}, {2, Default}}),
         "<span id=\"Identifier\">a</span><br>\r\n<span id=\"Identifier\">b</span><br>\r\n"},
        {"nothing", "", {}, ""},
    };
    // Keywords map to Reserved_word, operators to Symbol, and default text gets no span. Outside
    // comments, an '@' followed by an identifier becomes one Annotation span. A style with 64
    // added keeps its colouring. Each break, CR LF or lone LF, closes the span and becomes <br>
    // with CR LF.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString document = JavaHtmlExportDocument(c.text, c.styles);
        ASSERT_TRUE(document.startsWith(JavaHtmlExportHead()));
        ASSERT_TRUE(document.endsWith("</body></html>"));
        // Cutting off the head and the 14 characters of </body></html> leaves only the body.
        EXPECT_EQ(document.mid(JavaHtmlExportHead().size()).chopped(14).toStdString(), c.body.toStdString());
    }
}

TEST(JavaHtmlExport, FragmentReplacesOnlyTheExactHead)
{
    // Three blanks, the keyword, a blank and 'x;' styled as identifier; the blanks stay plain
    // text.
    const QString document = JavaHtmlExportDocument("   int x;", Styles({{3, Default}, {3, Keyword}, {1, Default}, {2, Identifier}}));
    // The exact head becomes a code_example paragraph opening with CR LF, and the end becomes
    // </p>.
    const QString fragment = JavaHtmlFragment(document);
    EXPECT_TRUE(fragment.startsWith("<p class=\"code_example\">\r\n   <span id=\"Reserved_word\">int</span>"))
        << fragment.toStdString();
    EXPECT_TRUE(fragment.endsWith("</p>"));
    EXPECT_FALSE(fragment.contains("STYLE") || fragment.contains("<body"));

    // Another head is no export of ours: it stays, the end is still closed.
    QString changed = document;
    // Changing one colour in the head is enough for the fragment to leave the head in place.
    changed.replace("#3399FF", "#3399FE");
    const QString kept = JavaHtmlFragment(changed);
    EXPECT_TRUE(kept.startsWith("<!DOCTYPE"));
    EXPECT_TRUE(kept.endsWith("</p>"));
}

TEST(JavaNativeFunctionTool, NamesAndAppendedLines)
{
    // Each of the three texts opens with this comment, framed by CR LF and carrying the date
    // string handed in.
    const QString comment = "\r\n// new functions 15.12.26\r\n";
    struct Case {
        const char *what;
        QString answer;
        QString declaration, pointer, control;
    } cases[] = {
        {"two names, the second after a blank", "comm.I2C.write, comm.I2C.read",
         "int16 comm_I2C_write(int32 param[], int32 *retval);\r\nint16 comm_I2C_read(int32 param[], int32 *retval);\r\n",
         "comm_I2C_write,\r\ncomm_I2C_read,\r\n", "comm/I2C.write\r\ncomm/I2C.read\r\n"},
        {"cancelled: the dated comment only", "", "", "", ""},
        {"control characters and blanks around", "\t vyla.io.Port.open \r\n",
         "int16 vyla_io_Port_open(int32 param[], int32 *retval);\r\n", "vyla_io_Port_open,\r\n", "vyla/io/Port.open\r\n"},
        {"a name without a dot has no control entry", "start", "int16 start(int32 param[], int32 *retval);\r\n",
         "start,\r\n", "\r\n"},
        {"empty names between commas are dropped", "a.B.c,, ,", "int16 a_B_c(int32 param[], int32 *retval);\r\n",
         "a_B_c,\r\n", "a/B.c\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Names are split at commas, trimmed of blanks and control characters, and empty ones are
        // dropped. Dots become underscores in the C name. The control line keeps the last dot and
        // turns earlier ones into slashes, and a name without a dot leaves its control line empty.
        const TNativeFunctionLines lines = NativeFunctionLines(SplitNativeFunctionNames(c.answer), "15.12.26");
        EXPECT_EQ(lines.declaration.toStdString(), (comment + c.declaration).toStdString());
        EXPECT_EQ(lines.pointer.toStdString(), (comment + c.pointer).toStdString());
        EXPECT_EQ(lines.control.toStdString(), (comment + c.control).toStdString());
    }
}
