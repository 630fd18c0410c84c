// The Search panel over real files, offscreen: the lines written file by
// file, the headings' style and blocks, the marks, a stop in the middle,
// and the double clicks on a heading, a match line and the summary.
#include "java/panels/SearchOutputPanel.h"

#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>

namespace {

QString Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return QDir::cleanPath(path);
}

void DoubleClickLine(TSearchOutputPanel &panel, int line)
{
    QsciScintilla *memo = panel.OutputSM();
    const long byte = long(memo->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, (unsigned long)line));
    const int x = int(memo->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, byte));
    const int y = int(memo->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, byte));
    const QPoint at(x + 3, y + 3);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick}) {
        QMouseEvent e(type, at, memo->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(memo->viewport(), &e);
    }
    vylatest::Drain();
}

struct PanelFixture {
    QString folder = vylatest::MakeScratchDir("search-panel");
    TSearchOutputPanel panel;
    QStringList files;
    PanelFixture()
    {
        files << Write(folder + "/Alpha.java", "class Alpha {\r\n\tint speed;\r\n\tvoid f() { speed = 1; }\r\n}\r\n")
              << Write(folder + "/Beta.java", "class Beta {}\r\n")
              << Write(folder + "/speed.java", "// speed\r\nclass S { int speed, speedy; }\r\n");
        panel.resize(700, 300);
        panel.show();
    }
    TFindOptions Options(const QString &text, bool wholeWord = false)
    {
        TFindOptions o;
        o.text = text;
        o.wholeWord = wholeWord;
        return o;
    }
};

TEST(SearchPanel, ResultsHeadingsBlocksAndMarks)
{
    PanelFixture f;
    EXPECT_EQ(f.panel.Search(f.files, f.Options("speed", true), false), 4);
    const QString a = f.files[0], s = f.files[2];
    QStringList lines;
    for (int i = 0; i < f.panel.LineCount(); ++i)
        lines << f.panel.LineText(i);
    EXPECT_EQ(lines, QStringList({a + " (2 matches)", a + " (2)\tint speed;", a + " (3)\tvoid f() { speed = 1; }",
                                  s + " (2 matches)", s + " (1)// speed", s + " (2)class S { int speed, speedy; }",
                                  "4 matches of 'speed' found in 2 files", ""}));
    QsciScintilla *memo = f.panel.OutputSM();
    auto styleAt = [&](int line, int column) {
        const long byte = long(memo->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, (unsigned long)line)) + column;
        return int(memo->SendScintilla(QsciScintilla::SCI_GETSTYLEAT, (unsigned long)byte));
    };
    EXPECT_NE(styleAt(0, 1), 0) << "heading in the Group style";
    EXPECT_EQ(styleAt(1, 1), 0);
    for (int line : {0, 3})
        EXPECT_TRUE(f.panel.IsHeadingLine(line)) << line;
    for (int line : {1, 2, 4, 5, 6})
        EXPECT_FALSE(f.panel.IsHeadingLine(line)) << line;
    // Marked in the source text, not in the file name "speed.java".
    const QString text = memo->text();
    const int inName = int(text.indexOf("/speed.java"));
    EXPECT_FALSE(f.panel.IsMarked(inName + 1));
    const int inSource = int(text.indexOf("\tint speed;"));
    EXPECT_TRUE(f.panel.IsMarked(inSource + 5));
    EXPECT_FALSE(f.panel.IsMarked(int(text.indexOf("speedy"))));

    // Double clicks: a heading folds its block and unfolds it; a match
    // line names its file and line; the summary does nothing.
    QString shownPath;
    int shownLine = -1, shown = 0;
    f.panel.OnShowSourceLine = [&](const QString &path, int line0) {
        shownPath = path;
        shownLine = line0;
        ++shown;
    };
    DoubleClickLine(f.panel, 0);
    EXPECT_FALSE(f.panel.IsLineVisible(1));
    EXPECT_FALSE(f.panel.IsLineVisible(2));
    EXPECT_TRUE(f.panel.IsLineVisible(3));
    DoubleClickLine(f.panel, 0);
    EXPECT_TRUE(f.panel.IsLineVisible(2));
    EXPECT_EQ(shown, 0);
    DoubleClickLine(f.panel, 4);
    EXPECT_EQ(shownPath, s);
    EXPECT_EQ(shownLine, 0);
    DoubleClickLine(f.panel, 6);
    EXPECT_EQ(shown, 1) << "the summary opens nothing";

    // Nothing found keeps the results; "Java Tabs" for the open tabs.
    EXPECT_EQ(f.panel.Search(f.files, f.Options("absent"), false), 0);
    EXPECT_EQ(f.panel.LineCount(), 8);
    EXPECT_EQ(f.panel.Search({f.files[1]}, f.Options("Beta"), true), 1);
    EXPECT_EQ(f.panel.LineText(2), "1 matches of 'Beta' found in 1 Java Tabs");
}

TEST(SearchPanel, AStopKeepsWhatWasWrittenWithoutASummary)
{
    PanelFixture f;
    // The panel's Search is closed once the first file is done.
    f.panel.OnNextFile = [&](int done) {
        if (done == 1)
            f.panel.Stop();
    };
    EXPECT_EQ(f.panel.Search(f.files, f.Options("class"), false), -1);
    EXPECT_EQ(f.panel.FilesDone(), 1);
    EXPECT_EQ(f.panel.LineText(0), f.files[0] + " (1 match)");
    EXPECT_FALSE(f.panel.OutputSM()->text().contains("found in"));
    EXPECT_FALSE(f.panel.IsSearching());
}

} // namespace
