/*
 * Drives the directory chooser through Qt's widget-based file dialog. It checks the dialog's
 * settings, the result on cancel and on accept, and the single instance that TDirDialog also
 * reaches. It also checks the global count of open file dialogs that TFileDialogScope keeps.
 */
#include "ui/FileDialogScope.h"
#include "ui/dialogs/DirectoryDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs Execute and acts on Qt's own dialog once it is up.
bool RunChooser(TDirectoryDialog &chooser, std::function<void(QFileDialog &)> action)
{
    // Execute runs a modal loop, so the action is queued to run inside it, and QTRY_VERIFY waits
    // for the dialog to appear before acting on it.
    QTimer::singleShot(0, [&chooser, action] {
        QTRY_VERIFY(chooser.CurrentDialog() && chooser.CurrentDialog()->isVisible());
        action(*chooser.CurrentDialog());
    });
    return chooser.Execute();
}

TEST(DirectoryDialog, ExecuteChoosesOrCancels)
{
    QTemporaryDir start, chosen;
    ASSERT_TRUE(start.isValid() && chosen.isValid());
    TDirectoryDialog chooser;
    // Without the native dialog, Qt's own QFileDialog is shown and can be inspected and driven.
    chooser.UseNativeDialog = false;
    ASSERT_EQ(TDirectoryDialog::Instance(), &chooser);
    chooser.SetDirectory(start.path());
    chooser.SetPrompt(QStringLiteral("Directory to export graphic files to"));
    const int before = FileDialogsOpen();

    bool seen = false;
    EXPECT_FALSE(RunChooser(chooser, [&](QFileDialog &d) {
        seen = true;
        EXPECT_TRUE(chooser.Executing());
        EXPECT_EQ(FileDialogsOpen(), before + 1);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Select Directory"));
        EXPECT_EQ(d.fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(d.testOption(QFileDialog::ShowDirsOnly));
        EXPECT_EQ(QDir(d.directory()).canonicalPath(), QDir(start.path()).canonicalPath());
        d.reject();
    }));
    EXPECT_TRUE(seen);
    EXPECT_FALSE(chooser.Executing());
    EXPECT_EQ(FileDialogsOpen(), before);
    // A cancelled choice leaves the directory as it was set.
    EXPECT_EQ(chooser.GetDirectory(), start.path());

    // Through the wrapper, which reaches the same instance.
    TDirDialog wrapper;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(chooser.CurrentDialog() && chooser.CurrentDialog()->isVisible());
        chooser.CurrentDialog()->selectFile(chosen.path());
        static_cast<QDialog *>(chooser.CurrentDialog())->accept();
    });
    EXPECT_TRUE(wrapper.Execute());
    EXPECT_EQ(QDir(wrapper.GetDirectory()).canonicalPath(), QDir(chosen.path()).canonicalPath());
    EXPECT_FALSE(chooser.Executing());
    EXPECT_EQ(FileDialogsOpen(), before);
    EXPECT_EQ(chooser.Prompt(), QStringLiteral("Directory to export graphic files to"));
}

TEST(FileDialogScope, CountsAndNeverGoesBelowZero)
{
    const int before = FileDialogsOpen();
    {
        TFileDialogScope outer;
        TFileDialogScope inner;
        EXPECT_EQ(FileDialogsOpen(), before + 2);
    }
    EXPECT_EQ(FileDialogsOpen(), before);
    // Ending one more scope than were open shows that the count stops at zero instead of going
    // negative.
    for (int i = 0; i <= before; ++i)
        TFileDialogScope::End();
    EXPECT_EQ(FileDialogsOpen(), 0);
}

} // namespace
