// The code templates: both sets, insertion text and its indentation.
#include "java/editor/text/JavaTemplates.h"

#include <gtest/gtest.h>

TEST(JavaTemplates, SetsHoldTheNineTemplatesInOrder)
{
    const QStringList names = {"MainClass", "if", "for", "while", "switch", "Class", "AppClass", "MainClassEmpty", "try"};
    // Both sets must name the same nine templates in the same order, each with a description.
    for (const TJavaTemplateSet set : {TJavaTemplateSet::Family, TJavaTemplateSet::Branded}) {
        QStringList got;
        for (const TJavaTemplate &t : JavaTemplates(set)) {
            got << t.name;
            EXPECT_FALSE(t.description.isEmpty());
        }
        EXPECT_EQ(got, names);
    }
    // The branded set has no import of the family library.
    const TJavaTemplate *family = FindJavaTemplate(TJavaTemplateSet::Family, "Class");
    const TJavaTemplate *branded = FindJavaTemplate(TJavaTemplateSet::Branded, "Class");
    ASSERT_TRUE(family && branded);
    EXPECT_EQ(family->lines.first(), "import vyla.device.*;");
    EXPECT_EQ(branded->lines.first(), "public class <caret>ClassName");
    const TJavaTemplate *empty = FindJavaTemplate(TJavaTemplateSet::Branded, "MainClassEmpty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->lines.contains("\tpublic static void main(String[] args)"));
    // The lookup compares names with case, so "class" does not find the template named Class.
    EXPECT_EQ(FindJavaTemplate(TJavaTemplateSet::Family, "class"), nullptr) << "names compare with case";
}

TEST(JavaTemplates, IndentationFollowsTheCaretColumn)
{
    const TJavaTemplate *forLoop = FindJavaTemplate(TJavaTemplateSet::Family, "for");
    ASSERT_NE(forLoop, nullptr);
    struct Case {
        int column, width;
        QString indent;
    } cases[] = {
        {1, 3, ""},
        {8, 3, "\t\t "},   // two tabs and a blank
        {4, 4, "   "},
        {9, 4, "\t\t"},
    };
    for (const Case &c : cases) {
        int caret = -1;
        const QString text = IndentJavaTemplate(*forLoop, c.column, c.width, &caret);
        const QString nl = "\r\n" + c.indent;
        EXPECT_EQ(text, "for (int i = 0; i < 10; i++)" + nl + "{" + nl + nl + "}") << c.column << "/" << c.width;
        // The caret marker sits on the first line, which takes no indentation, so its offset stays
        // 9 in every case.
        EXPECT_EQ(caret, 9);
    }
    // Blanks that begin a following line go; tabs stay.
    TJavaTemplate t{"x", "x", {"a", "   b", "\tc"}};
    // Column 3 with width 4 gives a two-blank indent. The line "   b" loses its own blanks, while
    // "\tc" keeps its tab after the indent.
    EXPECT_EQ(IndentJavaTemplate(t, 3, 4), "a\r\n  b\r\n  \tc");
}

TEST(JavaTemplates, VisualColumnCountsTabsToTheNextStop)
{
    EXPECT_EQ(JavaVisualColumn("", 0, 3), 1);
    // Positions are 0-based into the line and columns are 1-based. With width 3 the two tabs reach
    // columns 4 and 7, so x sits at column 7.
    EXPECT_EQ(JavaVisualColumn("\t\tx", 2, 3), 7);
    EXPECT_EQ(JavaVisualColumn("ab\tx", 3, 4), 5);
    EXPECT_EQ(JavaVisualColumn("ab\tx", 4, 4), 6);
}
