// Completion without a window: the class list's filter and mark-up, the
// accepted text, documentation pages and the pop-up's place.
#include "java/editor/text/JavaCompletion.h"

#include <gtest/gtest.h>

namespace {

// Nine CR LF separated lines of semicolon fields: name, kind, reference, type, then modifiers. The
// last line has only three fields.
const QString kList = QStringLiteral(
    "vyla;package;vyla;\r\n"
    "vyla.Display;class;vyla.Display;;;final\r\n"
    "vyla.Display.getPixel(int x, int y);method;vyla.Display.getPixel;int;static;final\r\n"
    "vyla.Display.WIDTH;field;vyla.Display.WIDTH;int;static;final\r\n"
    "vyla.Display.Display(int mode);constructor;vyla.Display.Display;Display\r\n"
    "vyla.io;package;vyla.io;\r\n"
    "vyla.io.Port;class;vyla.io.Port;\r\n"
    "hw.Led;class;hw.Led;\r\n"
    "short;line;x\r\n");

} // namespace

TEST(JavaCompletion, FilterOffersTheNextLevelOrTheFamilyClasses)
{
    // The package lines end in a semicolon, which gives them an empty fourth field, so only
    // 'short;line;x' falls out of the nine.
    const QStringList lines = ParseClassList(kList);
    ASSERT_EQ(lines.size(), 8) << "a line with fewer than four fields is skipped";
    // Each case gives the typed word, the column handed to the filter and the first fields of the
    // lines expected, in list order.
    struct Case {
        QString word;
        int column;
        QStringList names;
    } cases[] = {
        {"vyla.", 0, {"vyla.Display", "vyla.io"}},
        {"VYLA.d", 0, {"vyla.Display"}},
        {"vyla.Display.", 0, {"vyla.Display.getPixel(int x, int y)", "vyla.Display.WIDTH", "vyla.Display.Display(int mode)"}},
        {"class;vyla", -1, {"vyla.Display", "vyla.io.Port"}},
        {"zzz", 0, {}},
    };
    // With 'vyla.' only the next level is offered, so vyla.io.Port and Display's members stay out.
    // 'VYLA.d' shows that the match ignores case. Column -1 gives both vyla class lines from
    // different levels but not hw.Led.
    for (const Case &c : cases) {
        QStringList names;
        for (const QString &line : FilterClassList(lines, c.word, c.column))
            names << ClassListField(line, 0);
        EXPECT_EQ(names, c.names) << c.word.toStdString();
    }
}

TEST(JavaCompletion, EntryMarkupHasIconsCellsAndTheHiddenLine)
{
    const QString line = "vyla.Display.getPixel(int x, int y);method;vyla.Display.getPixel;int;static;final";
    // The kind's icon comes first, with a capital, then one icon per modifier and an indent of 30.
    // The qualifier is cut from the name although it was typed in lower case, and the type is
    // blue. col1 and col2 are left for the list to fill, and the whole source line rides along in
    // an HTML comment.
    EXPECT_EQ(FormatCompletionEntry(line, "vyla.display."),
              "<IMG src=\"Method.png\"><IMG src=\"static.png\"><IMG src=\"final.png\"><ind x=\"30\"> "
              "<FONT face=\"Courier New\"size=\"10\" color=\"#000000\">getPixel(int x, int y)</FONT><ind x=\"col1\"> "
              "<FONT face=\"Courier New\"size=\"10\" color=\"#0000FF\">int</FONT><ind x=\"col2\">"
              "<!-- " + line + " -->");
    // No kind: no icons and no indent; generic types are escaped.
    EXPECT_EQ(FormatCompletionEntry("a.B;;;List<T>", ""),
              " <FONT face=\"Courier New\"size=\"10\" color=\"#000000\">a.B</FONT><ind x=\"col1\"> "
              "<FONT face=\"Courier New\"size=\"10\" color=\"#0000FF\">List&lt;T&gt;</FONT><ind x=\"col2\">"
              "<!-- a.B;;;List<T> -->");
    // A constructor gets two pictures; "static" elsewhere counts for nothing.
    EXPECT_TRUE(FormatCompletionEntry("a.B.B();constructor;;B;statics", "")
                    .startsWith("<IMG src=\"Method.png\"><IMG src=\"constructor.png\"><ind x=\"30\">"));
}

TEST(JavaCompletion, ColumnOneBecomesTheWidestNamePlusSixty)
{
    // The list measures with the font's metrics; any measure shows the rule.
    auto measure = [](const QString &s) { return int(s.size()) * 7 + 1; };
    const QStringList lines = FilterClassList(ParseClassList(kList), "vyla.Display.", 0);
    const TCompletionList list = FormatCompletionList(lines, "vyla.Display.", measure);
    const int width1 = measure("vyla.Display.getPixel(int x, int y)");
    const int width2 = measure("Display");
    // 246 + 60 + 50 gives 356 for these three lines.
    EXPECT_EQ(list.width, width1 + 60 + width2);
    ASSERT_EQ(list.entries.size(), 3);
    EXPECT_EQ(list.lines, lines);
    // In every entry the col1 placeholder is replaced by the same number, 246 + 60 = 306.
    for (const QString &entry : list.entries) {
        EXPECT_FALSE(entry.contains("col1"));
        EXPECT_TRUE(entry.contains(QStringLiteral("</FONT><ind x=\"%1\">").arg(width1 + 60)));
    }
}

TEST(JavaCompletion, AcceptedTextAndWordCase)
{
    // name is the source name with parameter types dropped. fixed is the typed word in the
    // source's case, or empty when it already matches. insert is what follows the typed word, e.g.
    // 'vyla.DIS' gives 'vyla.Dis' and 'play'.
    struct Case {
        QString line, typed, name, fixed, insert;
    } cases[] = {
        {"vyla.Display.getPixel(int x, int y);method;;int", "vyla.Display.ge", "vyla.Display.getPixel(x, y)", "",
         "tPixel(x, y)"},
        {"vyla.Display;class;;", "vyla.DIS", "vyla.Display", "vyla.Dis", "play"},
        {"vyla.Display.clear();method;;void", "", "vyla.Display.clear()", "", "vyla.Display.clear()"},
        {"vyla.A.f(int[] a, String b, long c);method;;void", "vyla.A.", "vyla.A.f(a, b, c)", "", "f(a, b, c)"},
        // Every occurrence of the typed word goes, and only the word as typed.
        {"axb.a.b.a.b();method;;void", "a.b", "axb.a.b.a.b()", "", "axb..()"},
    };
    for (const Case &c : cases) {
        const TCompletionInsert r = CompletionInsertion(c.line, c.typed);
        EXPECT_EQ(r.name, c.name) << c.line.toStdString();
        EXPECT_EQ(r.fixedWord, c.fixed) << c.line.toStdString();
        EXPECT_EQ(r.insert, c.insert) << c.line.toStdString();
    }
    // Column 21 is the line's end here, so the word runs back over letters and dots to the blank
    // before vyla.
    EXPECT_EQ(CompletionWordAt("  x = vyla.Display.ge", 21), "vyla.Display.ge");
    // The opening parenthesis ends the word just as a blank does.
    EXPECT_EQ(CompletionWordAt("foo(vyla.", 9), "vyla.");
    EXPECT_EQ(CompletionWordAt("ab", 5), "") << "beyond the line's end";
    // The qualifier is everything up to and including the last dot, and empty when the word has no
    // dot.
    EXPECT_EQ(CompletionQualifier("vyla.Display.ge"), "vyla.Display.");
    EXPECT_EQ(CompletionQualifier("vy"), "");
}

TEST(JavaCompletion, DocumentationPathTable)
{
    // Class and package lines turn dots into folders and end in class-summary or package-summary.
    // Constructors and methods follow their reference and a field shows nothing. An empty
    // reference falls back to the top package summary, and a two-field line fails.
    struct Case {
        QString line;
        bool shown;
        QString path;
    } cases[] = {
        {"vyla.Display;class;vyla.Display;", true, "JavaDocumentation/vyla/Display/class-summary"},
        {"vyla;package;vyla;", true, "JavaDocumentation/vyla/package-summary"},
        {"vyla.io;package;vyla.io;", true, "JavaDocumentation/vyla/io/package-summary"},
        {"vyla.Display.Display(int m);constructor;vyla.Display.Display;Display", true,
         "JavaDocumentation/vyla/Display/Display/Display"},
        {"vyla.Display.getPixel(int x, int y);method;vyla.Display.getPixel;int", true,
         "JavaDocumentation/vyla/Display/getPixel"},
        {"vyla.Display.WIDTH;field;vyla.Display.WIDTH;int", false, ""},
        {"my.Own.run();method;;void", true, "JavaDocumentation/package-summary"},
        {"only;two", false, ""},
    };
    for (const Case &c : cases) {
        QString folder, page;
        EXPECT_EQ(CompletionDocumentationPage(c.line, folder, page), c.shown) << c.line.toStdString();
        // Only folder and page joined are checked, so where the path splits between them is left
        // open.
        if (c.shown) {
            EXPECT_EQ(folder + page, c.path) << c.line.toStdString();
        }
    }
}

TEST(JavaCompletion, PopupStaysOnTheCaretsMonitor)
{
    // Each expected rect is 50 wider than the width asked for, and 18 per item plus 50 high, up to
    // twenty items. One item would give 68 and is raised to 100.
    const int row = 18;
    // Near the bottom the pop-up moves above the caret to y 844. Near the right edge it moves left
    // by its own 350, from 1800 to 1450. In the 400-wide area from x 900 it is cut to 250 and ends
    // at the caret's 1200.
    struct Case {
        const char *what;
        QPoint p;
        QRect area;
        int width, items;
        QRect expected;
    } cases[] = {
        {"below and right", {100, 100}, {0, 0, 1920, 1080}, 300, 5, {100, 100, 350, 140}},
        {"twenty rows at most", {100, 100}, {0, 0, 1920, 1080}, 300, 40, {100, 100, 350, 410}},
        {"at least fifty high", {100, 100}, {0, 0, 1920, 1080}, 300, 1, {100, 100, 350, 100}},
        {"above near the bottom", {100, 1000}, {0, 0, 1920, 1080}, 300, 5, {100, 844, 350, 140}},
        {"left near the right edge", {1800, 100}, {0, 0, 1920, 1080}, 300, 5, {1450, 100, 350, 140}},
        {"second monitor", {1950, 100}, {1920, 0, 1920, 1080}, 300, 5, {1950, 100, 350, 140}},
        {"second monitor, right edge", {3800, 100}, {1920, 0, 1920, 1080}, 300, 5, {3450, 100, 350, 140}},
        {"narrow space", {1200, 100}, {900, 0, 400, 600}, 600, 5, {950, 100, 250, 140}},
    };
    for (const Case &c : cases) {
        const QRect r = PlaceCompletionPopup(c.p, c.area, c.width, c.items, row);
        EXPECT_EQ(r, c.expected) << c.what;
        // Whatever rule placed it, every rect must lie inside the caret's monitor area.
        EXPECT_TRUE(c.area.contains(r)) << c.what;
    }
    // Indexes wrap both ways: -1 becomes the last of five, 5 the first, and -13 gives 2, as -13 +
    // 15.
    EXPECT_EQ(WrapCompletionIndex(-1, 5), 4);
    EXPECT_EQ(WrapCompletionIndex(5, 5), 0);
    EXPECT_EQ(WrapCompletionIndex(-13, 5), 2);
}
