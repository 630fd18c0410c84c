// The Output panel and the line-select panel offscreen, fed with javac 17
// output recorded by the test; the execution thread.
#include "WaitUntil.h"

#include "java/build/ToolRunner.h"
#include "java/panels/ExecutionThread.h"
#include "java/panels/OutputPanel.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

namespace {

QString LibFolder() { return QDir::cleanPath(qEnvironmentVariable("VYLA_PROGRAM_DIR")) + "/JavaLib/Lib/"; }

// javac -verbose on a source with an error on a tab-indented line.
QStringList RecordJavac(QTemporaryDir &dir, QString &file)
{
    file = dir.path() + "/Bad.java";
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write("public class Bad {\n\tpublic static void main(String[] a) {\n\t\tint x = ;\n\t}\n}\n");
    f.close();
    QProcess javac;
    javac.setProcessChannelMode(QProcess::MergedChannels);
    javac.start("javac", {"-g", "-verbose", "-d", dir.path(), "-source", "8", "-target", "8", "-Xlint:-options", "-proc:none",
                          "-bootclasspath", LibFolder() + "java.jar", file});
    javac.waitForFinished(300000);
    return QString::fromUtf8(javac.readAll()).split('\n');
}

struct Jump {
    QString file;
    int line = -2, column = -2;
    int count = 0;
};

class Panel : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel.resize(700, 300);
        panel.OnShowSource = [this](const QString &file, int line, int column) {
            jump = {file, line, column, jump.count + 1};
        };
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }
    int FindLine(const QString &start)
    {
        for (int i = 0; i < panel.LineCount(); ++i)
            if (panel.LineText(i).startsWith(start))
                return i;
        return -1;
    }
    QPoint PointOf(int line)
    {
        QsciScintilla *memo = panel.OutputSM();
        const long pos = memo->positionFromLineIndex(line, 0);
        const int x = int(memo->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, pos));
        const int y = int(memo->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, pos));
        return QPoint(x + 4, y + 3);
    }
    TOutputPanel panel;
    Jump jump;
};

TEST_F(Panel, JavacMessagesBecomeOneCollapsedBlockThatJumpsToTheSource)
{
    QTemporaryDir dir;
    QString file;
    const QStringList lines = RecordJavac(dir, file);
    ASSERT_TRUE(lines.join('\n').contains("error")) << lines.join('\n').toStdString();
    panel.ClearOutput();
    panel.AddHeading("Compiling Java App:");
    for (const QString &line : lines)
        panel.AddToolLine(line, false);
    panel.ShowJavacResult(lines.join('\n'), false);

    // javac's file and class lines stay out of the way.
    ASSERT_TRUE(lines.join('\n').contains("[parsing ")) << lines.join('\n').toStdString();
    EXPECT_EQ(FindLine("[parsing"), -1);
    EXPECT_EQ(FindLine("[loading"), -1);
    EXPECT_EQ(FindLine("[total"), -1);
    EXPECT_EQ(panel.LineStyle(0), int(TOutputPanel::Heading));
    const int message = FindLine(file + ":3:");
    ASSERT_GE(message, 0);
    EXPECT_EQ(panel.LineStyle(message), int(TOutputPanel::Error));
    EXPECT_EQ(panel.LineText(message + 1), "\t\tint x = ;");
    EXPECT_EQ(panel.LineText(message + 2), "\t\t        ^");
    // One block: the message stays visible, its source and caret lines fold away.
    EXPECT_TRUE(panel.IsCollapsedBlockStart(message));
    EXPECT_TRUE(panel.IsLineVisible(message));
    EXPECT_FALSE(panel.IsLineVisible(message + 1));
    EXPECT_FALSE(panel.IsLineVisible(message + 2));
    EXPECT_EQ(panel.VisibleLineCount(), panel.LineCount() - 2);
    EXPECT_EQ(panel.LineText(panel.LineCount() - 1), "1 Error");
    EXPECT_EQ(panel.FirstError(), panel.LineText(message));

    // After the failed build the first message is selected and opened.
    panel.ShowFirstError();
    EXPECT_EQ(panel.SelectedLine(), message);
    EXPECT_EQ(panel.MarkedLine(), message);
    EXPECT_EQ(jump.count, 1);
    EXPECT_EQ(jump.file, file);
    EXPECT_EQ(jump.line, 2);
    EXPECT_EQ(jump.column, 10);

    // A double-click on the expanded caret line leads to the message's line and the caret's column.
    panel.ExpandAll();
    ASSERT_TRUE(panel.IsLineVisible(message + 2));
    QTest::mouseDClick(panel.OutputSM()->viewport(), Qt::LeftButton, {}, PointOf(message + 2));
    ASSERT_TRUE(vylatest::WaitUntil([&] { return jump.count == 2; }));
    EXPECT_EQ(jump.line, 2);
    EXPECT_EQ(jump.column, 10);
    EXPECT_EQ(panel.SelectedLine(), message + 2);
    // A heading is no error line: a click or a double-click there opens nothing.
    QTest::mouseDClick(panel.OutputSM()->viewport(), Qt::LeftButton, {}, PointOf(0));
    QTest::mouseClick(panel.OutputSM()->viewport(), Qt::LeftButton, {}, PointOf(0));
    // The jump is posted as a zero timer: once the queue is empty it would have run.
    vylatest::Drain();
    EXPECT_EQ(jump.count, 2);
    // One click on the message line leads to its source.
    QTest::mouseClick(panel.OutputSM()->viewport(), Qt::LeftButton, {}, PointOf(message));
    ASSERT_TRUE(vylatest::WaitUntil([&] { return jump.count == 3; }));
    EXPECT_EQ(jump.line, 2);
    EXPECT_EQ(jump.column, 10);
}

TEST_F(Panel, OlderCaretLinesOfBlanksAreLinedUpUnderTabs)
{
    panel.AddToolLine("/src/A.java:4: error: ';' expected", false);
    panel.AddToolLine("\tint x", false);
    panel.AddToolLine("         ^", false);
    EXPECT_EQ(panel.LineText(2), "\t ^");
    EXPECT_TRUE(panel.IsCollapsedBlockStart(0));
    EXPECT_FALSE(panel.IsLineVisible(2));
    // Line feeds at the end are cut; an empty text adds nothing.
    panel.AddEntry("tail\n\n");
    panel.AddEntry("");
    EXPECT_EQ(panel.LineText(panel.LineCount() - 1), "tail");
    EXPECT_EQ(panel.LineCount(), 4);
}

// A tool that stops within its lines: each partial line shows while the
// tool waits, and the line that completes it takes its place, so every line
// stands in the panel once and a compiler message still makes its block.
TEST_F(Panel, APartialToolLineGivesWayToTheWholeLine)
{
    const QString dir = QDir::tempPath() + "/vyla-partial-" + QString::number(QCoreApplication::applicationPid());
    QDir().mkpath(dir);
    const QString go = dir + "/go", next = dir + "/next";
    QFile::remove(go);
    QFile::remove(next);
    // The message stops twice within its first line, the caret line once,
    // and a progress line that the panel shows after its end.
    const QString script = QStringLiteral(
        "printf '[checking A'; while [ ! -e \"$0\" ]; do sleep 0.01; done; "
        "printf ']\\n/src/A.java:4: err'; while [ ! -e \"$1\" ]; do sleep 0.01; done; "
        "printf 'or: \\073 expected\\n\\tint x\\n    '; while [ -e \"$1\" ]; do sleep 0.01; done; "
        "printf '     ^\\n1 error'");
    TToolRunner runner;
    bool ended = false;
    runner.OnNewLine = [&](const QString &line, bool partial) { panel.AddToolLine(line, partial); };
    runner.OnTerminated = [&](int) { ended = true; };
    const auto shown = [&] {
        QStringList lines;
        for (int i = 0; i < panel.LineCount(); ++i)
            lines << panel.LineText(i);
        return lines;
    };
    panel.ClearOutput();
    panel.AddHeading("Compiling Java App:");
    ASSERT_TRUE(runner.Execute("/bin/sh", {"-c", script, go, next}, QString()));
    // "[checking A" without its end is no progress line yet: nothing shows.
    ASSERT_TRUE(QFile(go).open(QIODevice::WriteOnly));
    ASSERT_TRUE(vylatest::WaitUntil([&] { return shown().size() == 3; }, 30000)) << shown().join('|').toStdString();
    EXPECT_EQ(shown(), (QStringList{"Compiling Java App:", "[checking A]", "/src/A.java:4: err"}));
    EXPECT_EQ(panel.FirstError(), "/src/A.java:4: err");
    ASSERT_TRUE(QFile(next).open(QIODevice::WriteOnly));
    ASSERT_TRUE(vylatest::WaitUntil([&] { return shown().size() == 5; }, 30000)) << shown().join('|').toStdString();
    EXPECT_EQ(shown(), (QStringList{"Compiling Java App:", "[checking A]", "/src/A.java:4: error: ; expected", "\tint x",
                                    "    "}));
    ASSERT_TRUE(QFile::remove(next));
    ASSERT_TRUE(vylatest::WaitUntil([&] { return ended; }, 30000));
    EXPECT_EQ(shown(), (QStringList{"Compiling Java App:", "[checking A]", "/src/A.java:4: error: ; expected", "\tint x",
                                    "\t ^", "1 error"}));
    EXPECT_EQ(panel.FirstError(), "/src/A.java:4: error: ; expected");
    EXPECT_EQ(panel.LineStyle(2), int(TOutputPanel::Error));
    EXPECT_TRUE(panel.IsCollapsedBlockStart(2));
    EXPECT_FALSE(panel.IsLineVisible(4));
    QDir(dir).removeRecursively();
}

TEST_F(Panel, LinkerSummaries)
{
    struct Case {
        const char *name;
        const char *output;
        bool debug;
        QStringList shown;
    } cases[] = {
        {"success", "Linking A\nLinked 40 classes into 9000 bytes\nLink complete in 0.05 seconds.\n", true, {"Success"}},
        {"warning and success", "Warning: 4000 distinct strings\nLink complete in 0.05 seconds.\n", true,
         {"Warning: 4000 distinct strings", "Success"}},
        {"debug file warning without debug info", "Warning: Unable to create debug file\nLink complete in 0.05 seconds.\n", false,
         {"Success"}},
        {"error", "Linking A\nError: Class not found: B\n", true, {"Error: Class not found: B"}},
        {"unsupported type", "Error: first\nError: second\nUnsupported data type: long\n", true,
         {"Error: second", "Unsupported data type: long"}},
        {"misspelt word", "Unsuported bytecode: lmul\nError: x\n", true, {"Unsupported bytecode: lmul", "Error: x"}},
        {"no last line", "Linking A\n", true, {"An Error occured."}},
        {"nothing", "", true, {"An Error occured."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        panel.ClearOutput();
        panel.ShowLinkerResult(c.output, c.debug);
        QStringList shown;
        for (int i = 0; i < panel.LineCount(); ++i)
            shown << panel.LineText(i);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(panel.LineStyle(panel.LineCount() - 1),
                  int(c.shown.last() == "Success" ? TOutputPanel::Success : TOutputPanel::Entry));
    }
}

// The linker's line about a main class without main opens that class with
// one click; its other lines lead nowhere.
TEST_F(Panel, TheLinkersMainClassLineOpensItsClass)
{
    QStringList opened;
    panel.OnShowClass = [&](const QString &className) { opened << className; };
    panel.ShowLinkerResult("Linking demo.Counter\nError: demo.Counter has no method public static void main(String[] args)\n",
                           true);
    panel.AddEntry("Error: Class not found: B");
    ASSERT_EQ(panel.LineCount(), 2);
    EXPECT_FALSE(panel.GoToClass(panel.LineText(1)));
    QTest::mouseClick(panel.OutputSM()->viewport(), Qt::LeftButton, {}, PointOf(0));
    ASSERT_TRUE(vylatest::WaitUntil([&] { return !opened.isEmpty(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, QStringList{"demo.Counter"});
    EXPECT_EQ(jump.count, 0) << "no source line to go to";
}

TEST_F(Panel, ClicksKeysAndSelectionMoveTheMark)
{
    for (int i = 0; i < 5; ++i)
        panel.AddEntry(QString("line %1").arg(i));
    QsciScintilla *memo = panel.OutputSM();
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, PointOf(2));
    EXPECT_EQ(panel.MarkedLine(), 2);
    // A click below the text changes nothing.
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(20, memo->viewport()->height() - 5));
    EXPECT_EQ(panel.MarkedLine(), 2);
    EXPECT_EQ(panel.SelectedLine(), 2);
    // Up and Down wrap around.
    memo->setFocus();
    panel.SelectLine(4);
    QTest::keyClick(memo, Qt::Key_Down);
    EXPECT_EQ(panel.SelectedLine(), 0);
    QTest::keyClick(memo, Qt::Key_Up);
    EXPECT_EQ(panel.SelectedLine(), 4);
    QTest::keyClick(memo, Qt::Key_Up);
    EXPECT_EQ(panel.SelectedLine(), 3);
    // Selecting text removes the mark; a plain click marks again.
    memo->setSelection(1, 0, 1, 4);
    EXPECT_EQ(panel.MarkedLine(), -1);
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, PointOf(1));
    EXPECT_EQ(panel.MarkedLine(), 1);
    // Dropped text is refused, the text stays read-only.
    EXPECT_FALSE(memo->viewport()->acceptDrops());
    EXPECT_TRUE(memo->isReadOnly());
    // Clear empties everything.
    panel.ClearOutput();
    EXPECT_EQ(panel.LineCount(), 0);
    EXPECT_EQ(panel.MarkedLine(), -1);
    QTest::keyClick(memo, Qt::Key_Down);
    EXPECT_EQ(panel.SelectedLine(), -1);
}

// Run once more by ctest with QT_SCALE_FACTOR=2 (test_java_panels.hidpi).
TEST_F(Panel, LinesStayClickableAtTheScreensScale)
{
    const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
    EXPECT_DOUBLE_EQ(panel.devicePixelRatioF(), scale);
    for (int i = 0; i < 3; ++i)
        panel.AddError(QString("/src/A.java:%1: error: x").arg(i + 1));
    const QPixmap shot = panel.grab();
    EXPECT_DOUBLE_EQ(shot.devicePixelRatio(), scale);
    EXPECT_GE(panel.OutputSM()->marginWidth(1), 8);
    QTest::mouseClick(panel.OutputSM()->viewport(), Qt::LeftButton, {}, PointOf(1));
    EXPECT_EQ(panel.MarkedLine(), 1);
    ASSERT_TRUE(vylatest::WaitUntil([&] { return jump.count == 1; }));
    EXPECT_EQ(jump.line, 1);
    QTest::mouseDClick(panel.OutputSM()->viewport(), Qt::LeftButton, {}, PointOf(2));
    ASSERT_TRUE(vylatest::WaitUntil([&] { return jump.line == 2; }));
    EXPECT_EQ(jump.column, -1);
}

TEST(ExecutionThread, RunsItsJobThenItsCompletionAndFreesItself)
{
    TExecutionThread idle;
    bool called = false;
    idle.completion = [&](int) { called = true; };
    EXPECT_EQ(idle.Execute(), 0);
    EXPECT_FALSE(called);

    std::atomic<int> seen{-1};
    std::atomic<bool> onWorker{false};
    QPointer<TExecutionThread> thread = new TExecutionThread;
    const Qt::HANDLE gui = QThread::currentThreadId();
    thread->job = [] { return 42; };
    thread->completion = [&](int result) {
        onWorker = QThread::currentThreadId() != gui;
        seen = result;
    };
    thread->start();
    ASSERT_TRUE(vylatest::WaitUntil([&] { return seen == 42 && thread.isNull(); }));
    EXPECT_TRUE(onWorker);
}

} // namespace
