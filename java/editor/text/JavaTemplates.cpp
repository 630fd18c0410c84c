/*
 * Holds the two template sets, each built once on first use and kept, so the references and
 * pointers handed out stay valid. The family set is written out in full, and the branded set is
 * derived from it. IndentJavaTemplate turns a template's lines into text for the caret's column,
 * and JavaVisualColumn computes that column from the characters before the caret, with tab stops.
 */
#include "java/editor/text/JavaTemplates.h"

#include <QRegularExpression>

namespace {

// Every class template builds against the class library as it stands, so
// a new App compiles, runs and ends before the user has written a line: the
// App's run() is its own loop, and its first onUpdate() prints and ends it.
std::vector<TJavaTemplate> FamilySet()
{
    // Trailing blanks and tabs, as on a brace line followed by blanks, stay in the inserted text;
    // only blanks that begin a line are dropped.
    return {
        {"MainClass",
         "Insert MainClass template",
         {"import vyla.device.*;", "", "public class <caret>ClassName", "{", "\tpublic static void main(String[] args)",
          "\t{      ", "\t\ttry ", "\t\t{", "\t\t\tApp app = new App();", "\t\t\tapp.run();", "\t\t}",
          "\t\tcatch(Exception ex)", "\t\t{\t\t\t", "\t\t\tSystem.out.println(ex.toString());", "\t\t}    ", "\t}",
          "}    "}},
        {"if", "Insert if statement", {"if (<caret>true)", "{", "", "}"}},
        {"for", "Insert for loop", {"for (int <caret>i = 0; i < 10; i++)", "{", "", "}"}},
        {"while", "Insert while loop", {"while (<caret>true)", "{", "", "}"}},
        {"switch",
         "Insert switch statement",
         {"switch (<caret>int) ", "{", "\tcase 1: ", "\t\t;", "\t\tbreak;", "\tdefault: ", "\t\t;", "\t\tbreak;", "}"}},
        {"Class", "Insert Class template", {"import vyla.device.*;", "", "public class <caret>ClassName", "{", "", "}    "}},
        {"AppClass",
         "Insert Application Class template",
         {"import vyla.device.*;", "", "public class <caret>ClassName", "{", "\t// how often onUpdate() has run",
          "\tprivate int updates;", "\t", "\t// initialize your application here", "\tpublic ClassName()", "\t{", "\t",
          "\t}", "\t", "\t// called periodically; returning false ends the application",
          "\tpublic boolean onUpdate()", "\t{", "\t\tupdates++;", "\t\tSystem.out.println(\"Hello from the Vyla panel\");",
          "\t\treturn false;", "\t}", "\t", "\t// calls onUpdate() every 100 ms as long as it returns true",
          "\tpublic void run() throws InterruptedException", "\t{", "\t\twhile (onUpdate())", "\t\t\tThread.sleep(100);",
          "\t}", "}  "}},
        {"MainClassEmpty",
         "Insert Main Class template with empty main",
         {"import vyla.device.*;", "", "public class <caret>ClassName", "{", "\t// start writing your code here!",
          "\tpublic static void main(String[] args) throws Exception", "\t{      ", "", "\t}", "}    "}},
        {"try", "Insert Try Catch clause", {"try", "{", "\t<caret>", "}", "catch(Exception exc)", "{", "}"}},
    };
}

// The branded library's set: the class templates without the family's
// import (nor the blank line behind it), and a main without a throws clause.
std::vector<TJavaTemplate> BrandedSet()
{
    std::vector<TJavaTemplate> set = FamilySet();
    for (TJavaTemplate &t : set) {
        // Two lines go: the import and the blank line after it, which every family template that
        // starts with an import has second.
        if (!t.lines.isEmpty() && t.lines.first().startsWith(QLatin1String("import "))) {
            t.lines.removeFirst();
            t.lines.removeFirst();
        }
        // Only this template loses the clause; AppClass's run() keeps its throws
        // InterruptedException.
        if (t.name == "MainClassEmpty")
            t.lines.replaceInStrings(" throws Exception", QString());
    }
    return set;
}

} // namespace

const std::vector<TJavaTemplate> &JavaTemplates(TJavaTemplateSet set)
{
    static const std::vector<TJavaTemplate> family = FamilySet();
    static const std::vector<TJavaTemplate> branded = BrandedSet();
    // Any value other than Family gives the branded set.
    return set == TJavaTemplateSet::Family ? family : branded;
}

const TJavaTemplate *FindJavaTemplate(TJavaTemplateSet set, const QString &name)
{
    for (const TJavaTemplate &t : JavaTemplates(set))
        if (t.name == name)
            return &t;
    return nullptr;
}

QString IndentJavaTemplate(const TJavaTemplate &t, int column, int tabWidth, int *caretOffset)
{
    // A width or column of zero or less is taken as 1, so the division below is never by zero.
    const int w = tabWidth > 0 ? tabWidth : 1;
    const int c = column > 0 ? column : 1;
    // Column 10 with width 4 gives two tabs and one blank: (10 - 1) / 4 = 2 and (10 - 1) % 4 = 1.
    // The first line gets none, as it starts at the caret.
    const QString indent = QStringLiteral("\r\n") + QString((c - 1) / w, QLatin1Char('\t'))
                           + QString((c - 1) % w, QLatin1Char(' '));
    QString text = t.lines.join(QStringLiteral("\r\n"));
    // Only spaces after a break are dropped; the template's own tabs stay and add to the indent.
    static const QRegularExpression leadingBlanks(QStringLiteral("\r\n *"));
    text.replace(leadingBlanks, QStringLiteral("\r\n"));
    text.replace(QStringLiteral("\r\n"), indent);
    // Searched after indenting, so the offset counts the inserted indent; 7 is the marker's
    // length, and only the first marker is removed.
    const int caret = text.indexOf(QStringLiteral("<caret>"));
    if (caret >= 0)
        text.remove(caret, 7);
    if (caretOffset)
        *caretOffset = caret;
    return text;
}

int JavaVisualColumn(const QString &line, int chars, int tabWidth)
{
    const int w = tabWidth > 0 ? tabWidth : 1;
    int count = 0;
    // A tab moves to the next multiple of the width: with width 4, a tab then "ab" and chars 2
    // give 4, then 5, so the result is column 6.
    for (int i = 0; i < chars && i < line.size(); ++i)
        count = line[i] == QLatin1Char('\t') ? count + w - count % w : count + 1;
    return count + 1;
}
