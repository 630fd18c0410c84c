/*
 * Checks that registering the program's dialog steps makes the main window create the find and
 * options dialogs, with the find dialog parented to the window, open options at the asked page,
 * and free both when the window is destroyed.
 */
#include "mainwindow/MainForm.h"
#include "mainwindow/dialogs/DialogSteps.h"
#include "mainwindow/dialogs/MyOptions.h"
#include "mainwindow/dialogs/TextFind.h"
#include "tests/mainwindow/DialogTestSupport.h"
#include "ui/kit/Actions.h"

#include <QListWidget>

#include <unistd.h>

using namespace vylatest;

namespace {

TEST(DialogSteps, MainWindowMakesAndFreesTheDialogs)
{
    // The process id keeps this run's scope apart from other processes.
    qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("dlg") + QByteArray::number(::getpid()));
    TMForm::ClearRegisteredSteps();
    RegisterProgramDialogSteps();
    AnsweringUserInteraction ui;
    {
        TMForm form;
        ASSERT_NE(TextFind(), nullptr);
        ASSERT_NE(TMyOptions::Instance(), nullptr);
        EXPECT_EQ(TextFind()->parent(), &form);
        EXPECT_TRUE(form.Steps("FormCreate").IsBound("TTextFind"));
        EXPECT_TRUE(form.Steps("FormDestroy").IsBound("program options"));

        // The options action and the message links open the dialog.
        TMyOptions *options = TMyOptions::Instance();
        DialogDriver driver([options] { return static_cast<QDialog *>(options); });
        QList<int> pages;
        const auto record = [&](QDialog &d) {
            pages << options->CurrentPage();
            d.reject();
        };
        // One step per showing: each records the page, then rejects so the modal call returns.
        driver.Then(record).Then(record);
        TKitAction *action = form.FindAction("OpenProgOptionsA");
        ASSERT_NE(action, nullptr);
        action->trigger();
        form.OnMsgBoxLink("GoOptions", 3);
        // The action opens page 0, while the link asks for page 3.
        EXPECT_EQ(pages, (QList<int>{0, 3}));
    }
    // Destroying the form cleared both instances.
    EXPECT_EQ(TextFind(), nullptr);
    EXPECT_EQ(TMyOptions::Instance(), nullptr);
    TMForm::ClearRegisteredSteps();
}

} // namespace
