// The session's windows seam filled with the real windows: a debug session
// without a link drives the class tree, the memory-status window, the
// runtime-exception dialog and the breakpoint list.
#include "java/debugger/JavaDebugger.h"
#include "java/debugger/widgets/BreakWindows.h"
#include "java/debugger/widgets/DebuggerWindows.h"
#include "java/debugger/widgets/SmallWindows.h"

#include "tests/java/debugger/RecordingHost.h"
#include "tests/java/debugger/WhenModal.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using dbgtest::WhenModal;

// Members are built in declaration order, so host exists before the session takes it, and main and
// tree exist before the windows take their addresses. At teardown the windows are destroyed before
// the session.
class DebuggerWindowsSeam : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The link is set both ways: the session reaches the windows, and the windows reach the
        // session. ShowBreakpointList relies on this when the breakpoint form hands its removals
        // and Goto back to the session.
        session.SetWindows(&windows);
        windows.SetSession(&session);
    }
    // Runs before the members are destroyed, so the session no longer holds the address of the
    // windows member once it is gone.
    void TearDown() override { session.SetWindows(nullptr); }

    vylatest::AnsweringUserInteraction user;
    dbgtest::RecordingHost host;
    TJavaDebugger session{host};
    QWidget main;
    TFileTreeView tree;
    TDebuggerWindows windows{&main, &tree};
};

TEST_F(DebuggerWindowsSeam, TheClassTreeGroupsClassesByPackageWithTheirStates)
{
    // The three classes make two roots. Main and Util share the folders com/acme, and Loose has no
    // package, so it becomes a root of its own.
    windows.ClassTreeBeginUpdate();
    windows.ClassTreeClear();
    windows.ClassTreeAdd(0, "com/acme/Main", 0);
    windows.ClassTreeAdd(1, "com/acme/Util", 1);
    windows.ClassTreeAdd(2, "Loose", 0);
    windows.ClassTreeEndUpdate();
    windows.ClassTreeExpand();
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    QTreeWidgetItem *com = tree.topLevelItem(0);
    // The com folder holds Main with state 0 and Util with state 1, so its summary is 2.
    EXPECT_EQ(TFileTreeView::ImageIndex(com), 2) << "mixed states";
    EXPECT_TRUE(com->isExpanded());
    // Inside acme the children keep their order of adding, so child(1) is Util, the class added
    // with 1.
    EXPECT_EQ(TFileTreeView::NodeData(com->child(0)->child(1)).toInt(), 1);
    EXPECT_EQ(TFileTreeView::ImageIndex(tree.topLevelItem(1)), 0) << "a class without a package keeps its state";
    windows.ClassTreeClear();
    EXPECT_EQ(tree.topLevelItemCount(), 0);
}

TEST_F(DebuggerWindowsSeam, TheMemoryStatusIsAWindowOfRows)
{
    // Before any MemoryStatusShow there is no window to be visible.
    EXPECT_FALSE(windows.MemoryStatusVisible());
    windows.MemoryStatusClear();
    windows.MemoryStatusAddRow("Free heap", "1024 of 4096 bytes (25%)");
    windows.MemoryStatusAddRow("Free threads", "3 of 4 (75%)");
    windows.MemoryStatusShow();
    ASSERT_NE(windows.MemoryStatusWindow(), nullptr);
    EXPECT_TRUE(windows.MemoryStatusVisible());
    EXPECT_EQ(windows.MemoryStatusWindow()->windowTitle(), "Java VM Memory Status");
    // Each row puts its label in column 0 and its value in column 1. Row 1 is the second row
    // added.
    EXPECT_EQ(windows.MemoryStatusWindow()->List()->topLevelItem(1)->text(1), "3 of 4 (75%)");
    windows.MemoryStatusClear();
    EXPECT_EQ(windows.MemoryStatusWindow()->List()->topLevelItemCount(), 0);
    windows.MemoryStatusHide();
    EXPECT_FALSE(windows.MemoryStatusVisible());
    // The rows went into the window, so nothing reached the user-interaction recorder.
    EXPECT_TRUE(user.texts.isEmpty()) << "no message-box stand-in";
}

TEST_F(DebuggerWindowsSeam, TheRuntimeExceptionDialogAnswersGotoAndTheCheckBox)
{
    // WhenModal hands the next modal widget to this lambda, here the dialog that
    // ShowRuntimeException opens. Goto with the box ticked makes the call return true and sets
    // dontShow.
    WhenModal([](QWidget *w) {
        auto *form = qobject_cast<TRuntimeExcepForm *>(w);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->MethodEdit()->text(), "void run()");
        form->DontShowCheck()->setChecked(true);
        QTest::mouseClick(form->GotoButton(), Qt::LeftButton);
    });
    bool dontShow = false;
    EXPECT_TRUE(windows.ShowRuntimeException({"com/acme/Main", "void run()", "Main.java", "12 (a[5] = 1;)"}, dontShow));
    EXPECT_TRUE(dontShow);

    // Escape closes the dialog without Goto, so the call returns false. dontShow is written back
    // from the unticked box even though it came in as true.
    WhenModal([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_FALSE(windows.ShowRuntimeException({"???", "???", "???", "???"}, dontShow));
    EXPECT_FALSE(dontShow);
}

// The list removes a breakpoint by its record: one without a file is not
// the session's to remove, so only its row goes.
TEST_F(DebuggerWindowsSeam, TheBreakpointListLeavesABreakpointWithoutAFile)
{
    // The breakpoint with an empty file sorts to row 0, ahead of /p/Alpha.java.
    session.AddBreakpoint("", 4);
    session.AddBreakpoint("/p/Alpha.java", 11);
    WhenModal([](QWidget *w) {
        auto *form = qobject_cast<TBreaksForm *>(w);
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(form->List()->topLevelItemCount(), 2);
        ASSERT_EQ(form->List()->topLevelItem(0)->text(0), "");
        form->List()->setCurrentItem(form->List()->topLevelItem(0));
        form->Remove();
        EXPECT_EQ(form->List()->topLevelItemCount(), 1);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    session.ShowBreakpointList();
    // The row went from the form, but the session still holds both breakpoints, and the fileless
    // one stays first.
    ASSERT_EQ(session.Breakpoints().size(), 2u);
    EXPECT_EQ(session.Breakpoints()[0].file, "");
}

TEST_F(DebuggerWindowsSeam, TheBreakpointListRemovesAndGoesToTheSessionsBreakpoints)
{
    // Zeta is added first, yet the list sorts Alpha into row 0. Removing row 0 therefore removes
    // Alpha.
    session.AddBreakpoint("/p/Zeta.java", 29);
    session.AddBreakpoint("/p/Alpha.java", 11);
    WhenModal([](QWidget *w) {
        auto *form = qobject_cast<TBreaksForm *>(w);
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(form->List()->topLevelItemCount(), 2);
        EXPECT_EQ(form->List()->topLevelItem(0)->text(0), "/p/Alpha.java");
        form->List()->setCurrentItem(form->List()->topLevelItem(0));
        form->Remove();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    session.ShowBreakpointList();
    ASSERT_EQ(session.Breakpoints().size(), 1u) << "Cancel keeps the removal";
    EXPECT_EQ(session.Breakpoints()[0].file, "/p/Zeta.java");

    // Zeta is now the only row, so row 0 is Zeta and Goto opens its file.
    WhenModal([](QWidget *w) {
        auto *form = qobject_cast<TBreaksForm *>(w);
        ASSERT_NE(form, nullptr);
        form->List()->setCurrentItem(form->List()->topLevelItem(0));
        form->Goto();
    });
    session.ShowBreakpointList();
    ASSERT_NE(host.Tab("/p/Zeta.java"), nullptr);
    // The editor's highlighted line is the same 29 that was given to AddBreakpoint.
    EXPECT_EQ(host.Tab("/p/Zeta.java")->highlighted, 29) << "the editor's line counts from 0";
}

} // namespace
