// The Java source editor and its tabs, offscreen: marks that follow real
// edits, the edit guard during a session, files loaded and saved, and the
// document area's close, save and reload questions.
#include "java/debugger/widgets/FileSelectListForm.h"
#include "java/editor/JavaSourceFrame.h"
#include "java/editor/JavaTab.h"
#include "java/debug_session/JavaDebugSession.h"
#include "tests/java/RunningDebugSession.h"
#include "GutterRules.h"
#include "java/ide/JavaTabList.h"
#include "java/model/JavaBinary.h"
#include "java/model/JavaProject.h"
#include "ui/memo/SyntaxMemo.h"
#include "foundation/DialogFolders.h"

#include "../text/FileSizeLimit.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>

using javatest::ExpectedMarkers;
using javatest::RunningSession;

namespace {

QString Lines(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("int v%1 = %1;\r\n").arg(i);
    return text;
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    return path;
}

std::vector<int> BreakpointLines(const IJavaDebugSession &session, const QString &key)
{
    std::vector<int> lines;
    for (const TBreakpointData &b : session.Breakpoints())
        if (b.file == key)
            lines.push_back(b.line - 1);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Runs `act` once the widget is on screen, from inside its modal loop.
void WhenShown(QWidget &widget, std::function<void()> act)
{
    auto *poll = new QTimer(&widget);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, &widget, act] {
        if (widget.isVisible()) {
            poll->stop();
            poll->deleteLater();
            act();
        }
    });
    poll->start();
}

void PutCaret(TSyntaxMemo *memo, int line, int column)
{
    memo->setFocus();
    memo->SetCaretPos(memo->LineStartPos(line) + column);
}


void ExpectMarkersFollowRules(TJavaSourceFrame &frame)
{
    unsigned javaBits = 0;
    for (int marker = javamarker::First; marker <= javamarker::Last; ++marker)
        javaBits |= 1u << marker;
    for (int line = 0; line < frame.Memo()->LineTotal(); ++line)
        ASSERT_EQ(frame.MarkersAt(line) & javaBits, ExpectedMarkers(frame, line)) << "line " << line;
}

struct FrameFixture {
    TNoDebugSession session;
    TJavaSourceFrame frame{session};
    QString key = "/src/Main.java";
    FrameFixture()
    {
        frame.SetFileName(key);
        frame.resize(600, 400);
        frame.show();
        frame.LoadText(Lines(30));
    }
    std::vector<int> Breakpoints() const { return BreakpointLines(session, key); }
};

TEST(JavaEditorMarks, BreakpointsFollowTypingPastingAndJoining)
{
    struct Case {
        const char *title;
        std::vector<int> before;
        std::function<void(TSyntaxMemo *)> edit;
        std::vector<int> after;
    };
    const std::vector<Case> cases = {
        {"Enter mid-line", {10}, [](TSyntaxMemo *m) { PutCaret(m, 10, 4); QTest::keyClick(m, Qt::Key_Return); }, {10}},
        {"Enter at column 0", {10}, [](TSyntaxMemo *m) { PutCaret(m, 10, 0); QTest::keyClick(m, Qt::Key_Return); }, {11}},
        {"three-line paste at column 0", {10, 4},
         [](TSyntaxMemo *m) {
             QApplication::clipboard()->setText("a();\r\nb();\r\nc();\r\n");
             PutCaret(m, 10, 0);
             m->paste();
         },
         {4, 13}},
        {"joining 10 and 11", {9, 11, 20},
         [](TSyntaxMemo *m) {
             PutCaret(m, 10, m->LineEndPos(10) - m->LineStartPos(10));
             QTest::keyClick(m, Qt::Key_Delete);
         },
         {9, 10, 19}},
        {"Backspace at the start of 11", {11},
         [](TSyntaxMemo *m) { PutCaret(m, 11, 0); QTest::keyClick(m, Qt::Key_Backspace); }, {10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        FrameFixture f;
        for (int line : c.before)
            f.frame.ToggleBreakpoint(line);
        f.frame.MarkCodeLine(12);
        c.edit(f.frame.Memo());
        EXPECT_EQ(f.Breakpoints(), c.after);
        ExpectMarkersFollowRules(f.frame);
    }
}

TEST(JavaEditorMarks, GutterBookmarksAndExpressions)
{
    FrameFixture f;
    TSyntaxMemo *memo = f.frame.Memo();
    // A click in the gutter toggles; the empty last line takes none.
    emit memo->marginClicked(javamarker::Margin, 3, Qt::NoModifier);
    EXPECT_EQ(f.Breakpoints(), std::vector<int>{3});
    emit memo->marginClicked(0, 3, Qt::NoModifier);
    EXPECT_TRUE(f.Breakpoints().empty());
    const int last = memo->LineTotal() - 1;
    f.frame.ToggleBreakpoint(last);
    EXPECT_TRUE(f.Breakpoints().empty()) << "empty last line";
    f.frame.ToggleBreakpoint(last - 1);
    EXPECT_EQ(f.Breakpoints(), std::vector<int>{last - 1});

    // Code lines, an invalid breakpoint and bookmarks on the same lines.
    f.frame.MarkCodeLine(5);
    f.frame.MarkCodeLine(6);
    f.frame.ToggleBreakpoint(6);
    f.session.AddBreakpoint(f.key, 8);
    const_cast<TBreakpointData &>(f.session.Breakpoints().back()).valid = false;
    f.frame.RefreshMarks();
    ASSERT_TRUE(memo->SetBookmark(3, memo->LineStartPos(6)));
    ASSERT_TRUE(memo->SetBookmark(9, memo->LineStartPos(5)));
    ExpectMarkersFollowRules(f.frame);
    EXPECT_TRUE(f.frame.MarkersAt(6) & (1u << 3));
    EXPECT_TRUE(f.frame.MarkersAt(5) & (1u << 9));
    EXPECT_EQ(memo->BookmarkPos(3), memo->LineStartPos(6));

    // A debug cursor and a highlighted line move with the text too.
    f.frame.SetDebugCursor(7);
    EXPECT_TRUE(f.frame.MarkersAt(7) & (1u << javamarker::DebugCursor));
    PutCaret(memo, 2, 0);
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(f.frame.DebugCursorLine(), 8);
    EXPECT_TRUE(f.frame.MarkersAt(8) & (1u << javamarker::DebugCursor));

    memo->SetText("call(obj.value);\r\n");
    EXPECT_EQ(f.frame.GetTextAround(0, 5, 0), "");
    EXPECT_EQ(f.frame.GetTextAround(0, 14, 0), "obj.value");
}

// A debug cursor whose line an edit takes away does not wander: the whole
// text replaced once put it on the file's last line, where it stood at the
// next stop as if the program were there; lines shifted below an edit still
// carry it.
TEST(JavaEditorMarks, ADebugCursorGoesWithTheLineAnEditRemoves)
{
    FrameFixture f;
    TSyntaxMemo *memo = f.frame.Memo();
    auto cursorLines = [&] {
        std::vector<int> lines;
        for (int line = 0; line < memo->LineTotal(); ++line)
            if (f.frame.MarkersAt(line) & (1u << javamarker::DebugCursor))
                lines.push_back(line);
        return lines;
    };
    f.frame.SetDebugCursor(17);
    memo->selectAll();
    memo->replaceSelectedText("// moved\r\n" + memo->Text());
    EXPECT_EQ(f.frame.DebugCursorLine(), -1);
    EXPECT_TRUE(cursorLines().empty()) << cursorLines().front();

    // Lines joined above the cursor move it up; the joined lines' own go.
    f.frame.SetDebugCursor(17);
    PutCaret(memo, 4, memo->LineEndPos(4) - memo->LineStartPos(4));
    QTest::keyClick(memo, Qt::Key_Delete);
    EXPECT_EQ(f.frame.DebugCursorLine(), 16);
    EXPECT_EQ(cursorLines(), std::vector<int>{16});
    PutCaret(memo, 15, memo->LineEndPos(15) - memo->LineStartPos(15));
    QTest::keyClick(memo, Qt::Key_Delete);
    EXPECT_EQ(f.frame.DebugCursorLine(), -1);
    EXPECT_TRUE(cursorLines().empty());
    ExpectMarkersFollowRules(f.frame);
}

TEST(JavaEditorGuard, EveryEditAsksOnceDuringASession)
{
    struct Case {
        const char *title;
        std::function<void(TSyntaxMemo *)> edit;
    };
    const std::vector<Case> cases = {
        {"typing", [](TSyntaxMemo *m) { QTest::keyClick(m, Qt::Key_X); }},
        {"Delete", [](TSyntaxMemo *m) { QTest::keyClick(m, Qt::Key_Delete); }},
        {"Backspace", [](TSyntaxMemo *m) { m->SetCaretPos(5); QTest::keyClick(m, Qt::Key_Backspace); }},
        {"paste", [](TSyntaxMemo *m) { QApplication::clipboard()->setText("zz"); m->paste(); }},
        {"cut", [](TSyntaxMemo *m) { m->SetSelection(0, 3); m->cut(); }},
        {"replace a selection", [](TSyntaxMemo *m) { m->SetSelection(0, 3); QTest::keyClick(m, Qt::Key_Q); }},
        {"comment lines", [](TSyntaxMemo *m) { m->SetSelection(0, m->LineStartPos(2)); m->ExecuteCommand(mc_CommentLines); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        RunningSession session;
        TJavaSourceFrame frame(session);
        frame.show();
        frame.LoadText(Lines(3));
        TSyntaxMemo *memo = frame.Memo();
        memo->setFocus();
        vylatest::AnsweringUserInteraction user;
        const QString before = memo->Text();

        user.answers = {IDNO};
        c.edit(memo);
        EXPECT_EQ(memo->Text(), before) << "No keeps the text";
        ASSERT_EQ(user.texts.size(), 1) << "one question per action";
        EXPECT_TRUE(user.texts[0].startsWith("Stop Debugger\f"));
        EXPECT_EQ(user.keys[0], "StopDebugOnModify");
        vylatest::Drain();

        user.answers = {IDYES};
        c.edit(memo);
        EXPECT_EQ(user.texts.size(), 2) << "the next action asks again";
        EXPECT_NE(memo->Text(), before) << "Yes lets the edit through";
        EXPECT_EQ(session.stops, 1);
        vylatest::Drain();
        c.edit(memo);
        EXPECT_EQ(user.texts.size(), 2) << "no session, no question";
    }
}

TEST(JavaEditorGuard, UndoAndARememberedAnswer)
{
    RunningSession session;
    session.running = false;
    TJavaSourceFrame frame(session);
    frame.show();
    frame.LoadText(Lines(3));
    TSyntaxMemo *memo = frame.Memo();
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_A);
    const QString typed = memo->Text();
    session.running = true;
    vylatest::AnsweringUserInteraction user;
    user.answers = {IDNO};
    memo->ExecuteCommand(mc_Undo);
    EXPECT_EQ(memo->Text(), typed);
    EXPECT_EQ(user.texts.size(), 1);
    vylatest::Drain();
    // A remembered answer: the box is not shown and answers 0.
    user.answers = {0};
    memo->ExecuteCommand(mc_Undo);
    EXPECT_NE(memo->Text(), typed);
    EXPECT_EQ(session.stops, 1);
}

// Line commands over the selected lines (a last line reached only at its
// start is not one of them) or the caret's line: each is one undo step and
// leaves the selection on the text it covered.
TEST(JavaEditorCommands, CommentUncommentAndIndentLines)
{
    const QString text = "class A {\r\n\tint a;\r\n\t// int b;\r\n\t////c;\r\n}\r\n";
    struct Case {
        const char *title;
        int command;
        int fromLine, fromColumn, toLine, toColumn; // caret only when equal
        QString result;
        QString selected;
        int caretColumn;
    };
    const std::vector<Case> cases = {
        {"comment the caret line", mc_CommentLines, 1, 3, 1, 3,
         "class A {\r\n//\tint a;\r\n\t// int b;\r\n\t////c;\r\n}\r\n", "", 5},
        {"comment whole selected lines", mc_CommentLines, 1, 0, 3, 0,
         "class A {\r\n//\tint a;\r\n//\t// int b;\r\n\t////c;\r\n}\r\n", "//\tint a;\r\n//\t// int b;\r\n", 0},
        {"comment a selection inside lines", mc_CommentLines, 0, 6, 1, 4,
         "//class A {\r\n//\tint a;\r\n\t// int b;\r\n\t////c;\r\n}\r\n", "A {\r\n//\tint", 6},
        {"uncomment takes one marker after the indentation", mc_UncommentLines, 1, 1, 3, 6,
         "class A {\r\n\tint a;\r\n\t int b;\r\n\t//c;\r\n}\r\n", "int a;\r\n\t int b;\r\n\t//c", 4},
        {"uncomment of a line without comment changes nothing", mc_UncommentLines, 0, 2, 0, 2, text, "", 2},
        {"indent", mc_BlockIndent, 1, 0, 2, 1,
         "class A {\r\n\t\tint a;\r\n\t\t// int b;\r\n\t////c;\r\n}\r\n", "\t\tint a;\r\n\t\t", 2},
        {"unindent", mc_BlockUnindent, 0, 0, 2, 3,
         "class A {\r\nint a;\r\n// int b;\r\n\t////c;\r\n}\r\n", "class A {\r\nint a;\r\n//", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        TNoDebugSession session;
        TJavaSourceFrame frame(session);
        frame.show();
        frame.LoadText(text);
        TSyntaxMemo *memo = frame.Memo();
        const int from = memo->LineStartPos(c.fromLine) + c.fromColumn;
        const int to = memo->LineStartPos(c.toLine) + c.toColumn;
        memo->SetSelection(from, to - from);
        memo->ExecuteCommand(c.command);
        EXPECT_EQ(memo->Text(), c.result);
        EXPECT_EQ(memo->TextRange(memo->SelStart(), memo->SelLength()), c.selected);
        EXPECT_EQ(memo->CaretPos() - memo->LineStartPos(memo->LineOfPos(memo->CaretPos())), c.caretColumn);
        if (c.result != text) {
            memo->ExecuteCommand(mc_Undo);
            EXPECT_EQ(memo->Text(), text) << "one undo step";
        }
    }
    // The keys: Ctrl+K comments the caret's line, Shift+Ctrl+K takes it back.
    TNoDebugSession session;
    TJavaSourceFrame frame(session);
    frame.show();
    frame.LoadText(text);
    PutCaret(frame.Memo(), 1, 2);
    QTest::keyClick(frame.Memo(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(frame.Memo()->Text(), "class A {\r\n//\tint a;\r\n\t// int b;\r\n\t////c;\r\n}\r\n");
    QTest::keyClick(frame.Memo(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(frame.Memo()->Text(), text);
    // A read-only file stays as it is.
    frame.SetReadOnly(true);
    frame.Memo()->ExecuteCommand(mc_CommentLines);
    EXPECT_EQ(frame.Memo()->Text(), text);
}

// The debug cursor unfolds every folded block, also one it does not stand in.
TEST(JavaEditorMarks, TheDebugCursorUnfoldsEveryBlock)
{
    TNoDebugSession session;
    TJavaSourceFrame frame(session);
    frame.resize(600, 400);
    frame.show();
    frame.LoadText("class A {\r\n\tvoid a() {\r\n\t\tint x;\r\n\t}\r\n\tvoid b() {\r\n\t\tint y;\r\n\t}\r\n}\r\n");
    TSyntaxMemo *memo = frame.Memo();
    auto allVisible = [&] { return memo->SendScintilla(QsciScintillaBase::SCI_GETALLLINESVISIBLE) != 0; };
    frame.FoldAll(true);
    ASSERT_FALSE(allVisible());
    frame.SetDebugCursor(2);
    EXPECT_TRUE(allVisible());
    EXPECT_EQ(frame.DebugCursorLine(), 2);
    frame.FoldAll(true);
    frame.SetDebugCursor(-1);
    EXPECT_TRUE(allVisible());
}

// The project around the App: its file only.
struct TProjectFileView : IJavaAppView {
    QString projectFile;
    bool IsProjectOpen() const override { return !projectFile.isEmpty(); }
    QString ProjectFileName() const override { return projectFile; }
    bool IsProjectModified() const override { return false; }
    void SetProjectModified(bool) override {}
};

// The document area over a real App, answering dialogs and boxes.
struct TabsFixture {
    QString folder = vylatest::MakeScratchDir("java-tabs");
    TJavaBinariesVector binaries;
    TProjectFileView view;
    TJavaProject app{binaries, 0};
    TNoDebugSession session;
    TJavaTabList tabs{session, &app};
    vylatest::AnsweringUserInteraction user;
    QStringList saveNames;      // answers of the save dialog, in order
    QStringList proposed;       // what the save dialog proposed
    QStringList openFolders;    // where the open dialog started
    TabsFixture()
    {
        app.SetView(&view);
        tabs.SaveDialog = [this](const QString &dir, const QString &name) {
            proposed << dir + "/" + name;
            return saveNames.isEmpty() ? QString() : saveNames.takeFirst();
        };
        tabs.OpenDialog = [this](const QString &dir) {
            openFolders << dir;
            return QStringList();
        };
        tabs.resize(700, 500);
        tabs.show();
    }
    QString File(const QString &name, const QByteArray &bytes) { return Write(folder + "/" + name, bytes); }
};

TEST(JavaTabs, LoadAndSaveFiles)
{
    TabsFixture f;
    // Mark and LF in, CR LF out, no mark.
    const QString lf = f.File("Lf.java", "\xEF\xBB\xBF" "class Lf {\n}\n");
    TJavaTab *tab = f.tabs.OpenJavaTab(lf);
    EXPECT_EQ(tab->GetMemo()->Text(), "class Lf {\r\n}\r\n");
    EXPECT_EQ(tab->Caption(), "Lf.java");
    EXPECT_FALSE(tab->IsModified());
    EXPECT_EQ(tab->Save(true), 6);
    EXPECT_EQ(ReadAll(lf), "class Lf {\r\n}\r\n");
    EXPECT_EQ(f.tabs.OpenJavaTab(lf), tab) << "no second tab for a file";

    // A read-only file: the note, no edits.
    const QString ro = f.File("Ro.java", "class Ro {}\n");
    QFile::setPermissions(ro, QFile::ReadOwner);
    TJavaTab *roTab = f.tabs.OpenJavaTab(ro);
    if (!QFileInfo(ro).isWritable()) {
        EXPECT_EQ(roTab->Frame()->StatusPanel(1)->text(), "file is read only");
        roTab->GetMemo()->setFocus();
        QTest::keyClick(roTab->GetMemo(), Qt::Key_X);
        EXPECT_EQ(roTab->GetMemo()->Text(), "class Ro {}\r\n");
    }

    // Latin-1: read-only with the note and one message; saving writes nothing.
    const QString latin = f.File("Latin.java", "// \xE4\n");
    TJavaTab *latinTab = f.tabs.OpenJavaTab(latin);
    EXPECT_EQ(latinTab->Frame()->StatusPanel(1)->text(), "file is not UTF-8 text (read only)");
    EXPECT_EQ(f.user.texts.size(), 1);
    f.user.answers = {IDNO};
    EXPECT_EQ(latinTab->Save(true), 7);
    EXPECT_EQ(ReadAll(latin), "// \xE4\n");

    // "Motor" gets its extension; an untitled tab proposes its caption in
    // the project's folder, or, while the project was never saved, in the
    // documents folder (never at the file system's root).
    TJavaTab *untitled = f.tabs.NewJavaTab();
    EXPECT_TRUE(untitled->Caption().startsWith("*untitled_"));
    EXPECT_TRUE(untitled->IsModified());
    untitled->GetMemo()->SetText("class Motor {}");
    const QString caption = untitled->Caption();
    EXPECT_EQ(untitled->SaveFile(QString(), true, true), 2) << "cancelled";
    ASSERT_EQ(f.app.GetProjectFolder(), QString());
    EXPECT_EQ(f.proposed.last(), DialogStartFolder() + "/" + caption.mid(1) + ".java");
    EXPECT_NE(QFileInfo(f.proposed.last()).path(), "/");
    // "Load Java File" starts there too, not in the working folder.
    f.tabs.LoadFilesWithDialog();
    EXPECT_EQ(f.openFolders.last(), DialogStartFolder());
    f.view.projectFile = f.folder + "/Road.vylp-flash";
    f.tabs.LoadFilesWithDialog();
    EXPECT_EQ(f.openFolders.last(), f.folder);
    f.saveNames = {f.folder + "/Motor"};
    EXPECT_EQ(untitled->SaveFile(QString(), true, true), 6);
    EXPECT_EQ(f.proposed.last(), f.folder + "/" + caption.mid(1) + ".java");
    EXPECT_EQ(untitled->GetFileName(), f.folder + "/Motor.java");
    EXPECT_EQ(ReadAll(f.folder + "/Motor.java"), "class Motor {}\r\n");
    EXPECT_EQ(untitled->Caption(), "Motor.java");
}

TEST(JavaTabs, UntitledNumbersAndSavingOverAnOpenFile)
{
    TabsFixture f;
    TJavaTab *a = f.tabs.NewJavaTab();
    TJavaTab *b = f.tabs.NewJavaTab();
    EXPECT_EQ(a->Caption(), "*untitled_0");
    EXPECT_EQ(b->Caption(), "*untitled_1");
    f.tabs.CloseTabQuietly(a);
    EXPECT_EQ(f.tabs.NewJavaTab()->Caption(), "*untitled_2");

    const QString target = f.File("Target.java", "class Target {}\n");
    TJavaTab *open = f.tabs.OpenJavaTab(target);
    // The open tab is modified: Cancel keeps both and writes nothing.
    open->GetMemo()->SetText("changed");
    open->SetModified(true);
    b->GetMemo()->SetText("class B {}");
    f.user.answers = {IDCANCEL};
    EXPECT_EQ(b->SaveFile(target, false, true), 2);
    EXPECT_EQ(ReadAll(target), "class Target {}\n");
    EXPECT_EQ(f.tabs.GetJavaTab(target, QString()), open);
    // Unmodified: closed without a question.
    open->SetModified(false);
    const int asked = int(f.user.texts.size());
    EXPECT_EQ(b->SaveFile(target, false, true), 6);
    EXPECT_EQ(f.user.texts.size(), asked);
    EXPECT_EQ(f.tabs.GetJavaTab(target, QString()), b);
    EXPECT_EQ(ReadAll(target), "class B {}\r\n");
}

TEST(JavaTabs, AFailedSaveKeepsTheOldFileAndTheTab)
{
    TabsFixture f;
    const QString path = f.File("Keep.java", "class Keep {}\n");
    TJavaTab *tab = f.tabs.OpenJavaTab(path);
    // Every write of more than a few bytes fails, as on a full disk.
    javatest::FileSizeLimit full(8);
    tab->GetMemo()->SetText("class Changed {}");
    f.user.answers = {IDNO};
    EXPECT_EQ(tab->Save(true), 7);
    EXPECT_EQ(f.user.texts.size(), 1);
    EXPECT_TRUE(f.user.texts[0].startsWith("Unable to save file\f"));
    EXPECT_EQ(ReadAll(path), "class Keep {}\n");
    EXPECT_EQ(tab->Save(false), 7);
    EXPECT_EQ(f.user.texts.size(), 1) << "asked once until reset";

    // Closing it: Yes, the save fails, the tab and its edits stay.
    tab->SetModified(true);
    f.user.answers = {IDYES, IDNO};
    EXPECT_FALSE(f.tabs.CloseJavaTab(tab));
    EXPECT_EQ(f.tabs.Tabs().size(), 1u);
    EXPECT_EQ(tab->GetMemo()->Text(), "class Changed {}");

    // On exit: Yes in the checklist, the save fails: the program stays.
    f.user.answers = {IDNO};
    WhenShown(f.tabs.Checklist(), [&] {
        f.tabs.Checklist().SetChecked(0, true);
        f.tabs.Checklist().YesButton()->click();
    });
    EXPECT_EQ(f.tabs.SaveAllOpenFilesOnExit(), 2);
}

TEST(JavaTabs, ClosingTabs)
{
    TabsFixture f;
    TJavaTab *a = f.tabs.OpenJavaTab(f.File("A.java", "class A {}\n"));
    TJavaTab *b = f.tabs.OpenJavaTab(f.File("B.java", "class B {}\n"));
    TJavaTab *c = f.tabs.OpenJavaTab(f.File("C.java", "class C {}\n"));
    // The active tab closes to the one before it; the first to the next.
    f.tabs.SelectTab(b);
    EXPECT_TRUE(f.tabs.CloseJavaTab(b));
    EXPECT_EQ(f.tabs.GetActiveJavaTab(), a);
    EXPECT_TRUE(f.tabs.CloseJavaTab(a));
    EXPECT_EQ(f.tabs.GetActiveJavaTab(), c);
    // The debug cursor keeps a tab open.
    c->Frame()->SetDebugCursor(0);
    EXPECT_FALSE(f.tabs.CloseJavaTab(c));
    c->Frame()->SetDebugCursor(-1);

    // A modified tab alone: Yes/No/Cancel, Cancel keeps it.
    c->GetMemo()->SetText("x");
    c->SetModified(true);
    f.user.answers = {IDCANCEL};
    EXPECT_FALSE(f.tabs.CloseJavaTab(c));
    EXPECT_EQ(f.user.lastFlags & 0xF, unsigned(MB_YESNOCANCEL));
    EXPECT_TRUE(f.user.texts.last().startsWith("Open file has been modified\f"));

    // Close Others asks once per modified tab, Yes/No only.
    TJavaTab *d = f.tabs.OpenJavaTab(f.File("D.java", "class D {}\n"));
    TJavaTab *e = f.tabs.NewJavaTab();
    f.tabs.OpenJavaTab(f.File("F.java", "class F {}\n"));
    const int before = int(f.user.texts.size());
    f.user.answers = {IDNO, IDNO};
    f.tabs.CloseAllJavaTabs(d);
    EXPECT_EQ(f.user.texts.size(), before + 2) << "c and the untitled tab";
    EXPECT_EQ(f.user.lastFlags & 0xF, unsigned(MB_YESNO));
    ASSERT_EQ(f.tabs.Tabs().size(), 1u);
    EXPECT_EQ(f.tabs.Tabs()[0], d);
    (void)e;
    const int number = d->objectName().section('_', 1).toInt();
    EXPECT_EQ(f.tabs.PanelIds().Size(), number + 1) << "the names of closed tabs went back";
}

TEST(JavaTabs, OutsideChangesAndAutomaticReload)
{
    TabsFixture f;
    const QString quiet = f.File("Quiet.java", "class Quiet {}\n");
    const QString edited = f.File("Edited.java", "class Edited {}\n");
    TJavaTab *q = f.tabs.OpenJavaTab(quiet);
    TJavaTab *e = f.tabs.OpenJavaTab(edited);
    EXPECT_FALSE(q->CheckFileTimestamp());
    for (const QString &path : {quiet, edited}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QDateTime time = file.fileTime(QFileDevice::FileModificationTime);
        file.write("class Outside {}\n");
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(time.addMSecs(100), QFileDevice::FileModificationTime);
    }
    EXPECT_TRUE(q->CheckFileTimestamp()) << "a change 100 ms after the load";
    e->GetMemo()->SetText("mine");
    e->SetModified(true);

    f.tabs.autoLoadFilesOnGetFocus = true;
    bool listedEdited = false;
    WhenShown(f.tabs.Checklist(), [&] {
        listedEdited = f.tabs.Checklist().RowCount() == 1 && f.tabs.Checklist().PathAt(0) == e->GetFileName();
        f.tabs.Checklist().NoButton()->click();
    });
    EXPECT_EQ(f.tabs.ReloadJavaTabs(), 0);
    EXPECT_TRUE(listedEdited);
    EXPECT_EQ(q->GetMemo()->Text(), "class Outside {}\r\n") << "reloaded silently";
    EXPECT_EQ(e->GetMemo()->Text(), "mine");

    // Saving all named modified tabs, as the focus loss does.
    EXPECT_EQ(f.tabs.SaveAllOpenFiles(false), 1);
    EXPECT_EQ(ReadAll(edited), "mine\r\n");
}

// A header's hint asked for without the mouse having moved there first (it
// rested on the tab while the file went, or a key asked for it): it names
// the file as the disk has it now, and the caption carries the mark.
TEST(JavaTabs, TheHintIsRightWheneverItShows)
{
    TabsFixture f;
    const QString path = f.File("Shown.java", "class Shown {}\n");
    TJavaTab *tab = f.tabs.OpenJavaTab(path);
    f.tabs.OpenJavaTab(f.File("Other.java", "class Other {}\n"));
    QTabBar *bar = f.tabs.tabBar();
    // What the bar shows on a tooltip request at the tab, and its caption.
    auto shown = [&] {
        const int index = f.tabs.indexOf(tab);
        const QPoint at = bar->tabRect(index).center();
        QHelpEvent request(QEvent::ToolTip, at, bar->mapToGlobal(at));
        QApplication::sendEvent(bar, &request);
        return std::make_pair(QToolTip::text().toStdString(), f.tabs.tabText(index).toStdString());
    };
    using Shown = std::pair<std::string, std::string>;
    const std::string file = path.toStdString();
    EXPECT_EQ(shown(), Shown(file, "Shown.java"));
    tab->GetMemo()->InsertText(0, "// mine\r\n");
    EXPECT_EQ(shown(), Shown(file, "*Shown.java"));
    EXPECT_EQ(tab->Save(true), 6);
    EXPECT_EQ(shown(), Shown(file, "Shown.java"));
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(shown(), Shown("File doesn't exist", "*Shown.java"));
    f.File("Shown.java", "class Shown {}\n");
    EXPECT_EQ(shown().first, file);
    QToolTip::hideText();
    tab->SetModified(false);
}

} // namespace
