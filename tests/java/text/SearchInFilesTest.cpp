// Search in files without a window: real files in a scratch folder, the
// result text as the Search panel shows it, its ranges and blocks, and the
// parsing of a result line back into a file and line.
#include "java/editor/text/SearchInFiles.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

namespace {

// Creates the parent folders first and returns the path, so a call can stand wherever the path is
// needed.
QString Write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Only the three fields the tests vary are set; the others keep their defaults.
TFindOptions Options(const QString &text, bool wholeWord = false, bool matchCase = false)
{
    TFindOptions o;
    o.text = text;
    o.wholeWord = wholeWord;
    o.matchCase = matchCase;
    return o;
}

TEST(SearchInFiles, TwoFilesGiveTheHeadingTheMatchLineAndTheSummary)
{
    const QString folder = vylatest::MakeScratchDir("search-files");
    // The file's own name holds the search text. Its second line holds it twice, and B.java holds
    // it not at all.
    const QString a = Write(folder + "/value.java", "class A {\r\n\tint value = value + 1;\r\n}\r\n");
    const QString b = Write(folder + "/B.java", "class B {}\n");
    TSearchInFiles search(Options("value"));
    EXPECT_EQ(search.AddFile(a), 2);
    EXPECT_EQ(search.AddFile(b), 0);
    search.Finish(false);
    // The result holds one heading per file with matches, "path (N matches)". Then comes one line
    // per matching source line, "path (line)" with a 1-based line, followed by the text. The
    // summary ends it. B.java gets no heading and is not counted among the files.
    EXPECT_EQ(search.Text(), a + " (2 matches)\r\n" + a + " (2)\tint value = value + 1;\r\n" +
                                 "2 matches of 'value' found in 1 files\r\n");
    EXPECT_EQ(search.FileCount(), 1);
    EXPECT_EQ(search.MatchCount(), 2);
    // A block runs from a file's heading to its last result line, both line indices included.
    EXPECT_EQ(search.Blocks(), std::vector<TResultBlock>({{0, 1}}));
    const int headingEnd = int((a + " (2 matches)").size());
    EXPECT_EQ(search.Headings(), std::vector<TResultRange>({{0, headingEnd}}));
    // The match line begins after the heading and its CR LF. Its reference covers "path (2)",
    // while the heading's reference covers the whole heading.
    const int second = headingEnd + 2;
    EXPECT_EQ(search.References(),
              std::vector<TResultRange>({{0, headingEnd}, {second, second + int((a + " (2)").size())}}));
    // The file's own name holds the text: only the two in the source text
    // are marked, not those in the references or the summary.
    ASSERT_EQ(search.Marks().size(), 2u);
    for (const TTextMark &m : search.Marks())
        EXPECT_EQ(search.Text().mid(m.start, m.end - m.start), "value");
    // The tab and "int " come before the match, so it begins 5 characters into that text.
    EXPECT_EQ(search.Marks()[0].start, int(search.Text().indexOf("\tint value")) + 5);

    TSearchInFiles tabs(Options("class"));
    tabs.AddText("One.java", "class One {}\r\n");
    tabs.AddText("Two.java", "// class\r\nclass Two {}");
    tabs.Finish(true);
    EXPECT_TRUE(tabs.Text().endsWith("3 matches of 'class' found in 2 Java Tabs\r\n"));
    EXPECT_TRUE(tabs.Text().contains("Two.java (2 matches)\r\nTwo.java (1)// class\r\nTwo.java (2)class Two {}\r\n"));
    EXPECT_EQ(tabs.Blocks(), std::vector<TResultBlock>({{0, 1}, {2, 4}}));
    EXPECT_EQ(tabs.Text().count("One.java (1 match)"), 1);
}

TEST(SearchInFiles, OptionsSkippedFilesAndNothingFound)
{
    const QString folder = vylatest::MakeScratchDir("search-options");
    const QString latin = Write(folder + "/Latin.java", "String s = \"Gr\xFC\xDF" "e\"; // Value\n");
    const QString text = "int Value; int values; int value;\n";
    struct Case {
        const char *title;
        TFindOptions options;
        int matches;
    };
    // In "int Value; int values; int value;" any case matches all three. Matching case leaves
    // values and value, whole words leave Value and value, and both options together leave value
    // alone.
    const std::vector<Case> cases = {
        {"any case", Options("value"), 3},
        {"match case", Options("value", false, true), 2},
        {"whole words", Options("value", true), 2},
        {"whole words, matching case", Options("value", true, true), 1},
        {"a word with $", Options("value", true), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        TSearchInFiles search(c.options);
        EXPECT_EQ(search.AddText("T.java", text), c.matches);
    }
    TSearchInFiles dollar(Options("a$b", true));
    // A $ counts as part of a word, so a$bc is no whole-word match for a$b; only the first one
    // counts.
    EXPECT_EQ(dollar.AddText("D.java", "x = a$b + a$bc;"), 1);

    TSearchInFiles search(Options("Value"));
    // A file that is not UTF-8 and a missing file each add 0 without failing. With no match at
    // all, Finish writes no summary.
    EXPECT_EQ(search.AddFile(latin), 0) << "not UTF-8: skipped";
    EXPECT_EQ(search.AddFile(folder + "/Missing.java"), 0);
    search.Finish(false);
    EXPECT_EQ(search.Text(), "") << "no summary without a match";
    EXPECT_EQ(search.LineCount(), 0);
}

TEST(SearchInFiles, FoldersRangesAndResultLines)
{
    const QString folder = vylatest::MakeScratchDir("search-folder");
    Write(folder + "/b/Z.java", "x");
    Write(folder + "/a.java", "x");
    Write(folder + "/Notes.txt", "x");
    Write(folder + "/b/c/M.java", "x");
    // A link back up the tree is not followed.
    QFile::link(folder, folder + "/b/loop");
    QStringList files;
    ASSERT_TRUE(ListJavaFolder(folder, true, files));
    // Only .java files are listed and Notes.txt is left out. Without recursion only the top
    // folder's file remains, and a missing folder returns false.
    EXPECT_EQ(files, QStringList({folder + "/a.java", folder + "/b/c/M.java", folder + "/b/Z.java"}));
    files.clear();
    ASSERT_TRUE(ListJavaFolder(folder, false, files));
    EXPECT_EQ(files, QStringList{folder + "/a.java"});
    EXPECT_FALSE(ListJavaFolder(folder + "/none", true, files));

    // Both ends of a range are inside: 10 and 70 are, 11 and 71 are not, and the two-position
    // range {40, 41} holds 41.
    const std::vector<TResultRange> ranges = {{0, 10}, {20, 25}, {40, 41}, {60, 70}};
    const std::pair<int, bool> positions[] = {{0, true},   {10, true}, {11, false}, {19, false}, {22, true},
                                              {41, true},  {42, false}, {70, true}, {71, false}, {-1, false}};
    for (const auto &[position, inside] : positions)
        EXPECT_EQ(InsideRanges(ranges, position), inside) << position;
    EXPECT_FALSE(InsideRanges({}, 0));

    struct Line {
        QString text;
        bool parsed;
        QString path;
        int line0;
    };
    // The path runs to the " (" that opens the line number, so a folder with brackets in its name
    // survives. The 1-based number becomes 0-based, so 12 gives 11. A line number of 0, one too
    // large for an int, a .txt path and the summary line are all refused.
    const std::vector<Line> lines = {
        {"/src/Main.java (1)class Main {", true, "/src/Main.java", 0},
        {"/my (dir)/A.java (12)\tx();", true, "/my (dir)/A.java", 11},
        {"/src/Main.java (0)x", false, "", -1},
        {"2 matches of 'x' found in 1 files", false, "", -1},
        {"/src/Notes.txt (3)x", false, "", -1},
        {"/src/Main.java (99999999999)x", false, "", -1},
    };
    for (const Line &l : lines) {
        QString path;
        int line0 = -1;
        EXPECT_EQ(ParseResultLine(l.text, path, line0), l.parsed) << l.text.toStdString();
        if (l.parsed) {
            EXPECT_EQ(path, l.path);
            EXPECT_EQ(line0, l.line0);
        }
    }
}

} // namespace
