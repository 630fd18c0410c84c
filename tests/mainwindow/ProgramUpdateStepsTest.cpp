// The program update in the main window: the options' Update page, the
// start-up check and "Check for Update Now", against a server on 127.0.0.1
// that must never be asked while the update is not configured.
#include "foundation/ProgramOptions.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainProgramUpdate.h"
#include "mainwindow/dialogs/DialogSteps.h"
#include "mainwindow/dialogs/MyOptions.h"
#include "mainwindow/dialogs/UpdateForm.h"
#include "mainwindow/update/ProgramUpdate.h"
#include "platform/SharedMailslot.h"
#include "tests/mainwindow/DialogTestSupport.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/WaitUntil.h"
#include "ui/html/HtmlLabel.h"
#include "ui/kit/Actions.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <unistd.h>

using namespace vylatest;

namespace {

TEST(ProgramUpdateSteps, AnUnconfiguredUpdateSaysSoAndNeverAsksTheNetwork)
{
    qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("upd") + QByteArray::number(::getpid()));
    HttpsTestServer server;
    ASSERT_TRUE(server.IsReady()) << server.Error().toStdString();
    // A fresh settings folder: the automatic check is off.
    EXPECT_FALSE(ReadProgramOptionBool("AutoCheckUpdate"));
    // Even switched on, an address without the build's key makes no request.
    TMyRegistry().WriteInteger("AutoCheckUpdate", 1, "ProgramOptions");
    TMForm::ClearRegisteredSteps();
    RegisterProgramDialogSteps();
    RegisterProgramUpdateSteps();
    AnsweringUserInteraction ui;
    {
        TMForm form({"/update_url=" + server.Url("/VylaStudio.inf").toString()});
        TUpdateForm wizard(&form);
        SetMainUpdateWizard(&wizard);
        ASSERT_NE(MainProgramUpdate(), nullptr);
        EXPECT_EQ(MainProgramUpdate()->Address(), server.Url("/VylaStudio.inf"));
        EXPECT_FALSE(MainProgramUpdate()->IsConfigured());
        EXPECT_FALSE(MainProgramUpdate()->CheckRunning());

        // The Update page is listed and says why its controls are off.
        TMyOptions *options = TMyOptions::Instance();
        ASSERT_NE(options, nullptr);
        EXPECT_TRUE(options->IsPageListed(TMyOptions::pgUpdate));
        DialogDriver driver([options] { return static_cast<QDialog *>(options); });
        bool seen = false;
        driver.Then([&](QDialog &d) {
            seen = true;
            EXPECT_EQ(options->CurrentPage(), int(TMyOptions::pgUpdate));
            EXPECT_TRUE(options->UpdateNotConfiguredLabel()->isVisible());
            EXPECT_EQ(options->UpdateNotConfiguredLabel()->text(),
                      "Program update is not configured for this installation.");
            EXPECT_FALSE(options->CheckUpdateButton()->isEnabled());
            EXPECT_FALSE(options->AutoCheckBox()->isEnabled());
            d.reject();
        });
        form.OnMsgBoxLink("GoOptions", TMyOptions::pgUpdate);
        EXPECT_TRUE(seen);

        // "Check for Update Now" still answers, without a request.
        DialogDriver wizardDriver([&wizard] { return static_cast<QDialog *>(&wizard); });
        wizardDriver.Then([&](QDialog &) {
            EXPECT_EQ(wizard.TitleLabel()->html(), "No update information available");
            EXPECT_EQ(wizard.State(), IUpdateWizard::wsFinished);
            wizard.CloseButton()->click();
        });
        options->OnCheckUpdateNow();
        EXPECT_EQ(wizardDriver.Shows(), 1);
        SetMainUpdateWizard(nullptr);
    }
    EXPECT_EQ(MainProgramUpdate(), nullptr);
    EXPECT_EQ(server.connections, 0);
    TMyRegistry().DeleteKey("AutoCheckUpdate", "ProgramOptions");
    TMForm::ClearRegisteredSteps();
}

// The loader asks the running program to the front ("to front" record): the
// main window comes up, and a wizard on the screen comes up over it, while a
// hidden one stays hidden.
TEST(ProgramUpdateSteps, AskedToTheFrontTheWindowRaisesAShownWizardOverItself)
{
    qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("updfront") + QByteArray::number(::getpid()));
    TMForm::ClearRegisteredSteps();
    RegisterProgramUpdateSteps();
    {
        TMForm form;
        TUpdateForm wizard(&form);
        SetMainUpdateWizard(&wizard);
        form.show();
        slot_message_t toFront{};
        toFront.type = sm_to_front;

        for (const bool wizardShown : {false, true}) {
            SCOPED_TRACE(wizardShown ? "wizard shown" : "wizard hidden");
            if (wizardShown)
                wizard.show();
            form.activateWindow();
            ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &form; }));
            form.HandleSlotMessage(toFront);
            QWidget *expected = wizardShown ? static_cast<QWidget *>(&wizard) : &form;
            EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == expected; }))
                << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
            EXPECT_EQ(wizard.isVisible(), wizardShown);
        }
        wizard.hide();
        SetMainUpdateWizard(nullptr);
    }
    TMForm::ClearRegisteredSteps();
}

// An update about to restart the program marks it as just updated, for the
// USB check of the next start, only when the window lets itself be closed.
TEST(ProgramUpdateSteps, AnAllowedRestartMarksTheProgramJustUpdated)
{
    qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("updmark") + QByteArray::number(::getpid()));
    TMForm::ClearRegisteredSteps();
    RegisterProgramUpdateSteps();
    AnsweringUserInteraction ui;
    TMyRegistry().DeleteKey("JustUpdated", "ProgramUpdate");
    {
        TMForm form;
        ASSERT_NE(MainProgramUpdate(), nullptr);
        ASSERT_TRUE(MainProgramUpdate()->OnBeforeRestart);
        ASSERT_TRUE(MainProgramUpdate()->OnBeforeRestart());
        EXPECT_EQ(TMyRegistry().ReadInteger("JustUpdated", 0, "ProgramUpdate"), 1);
        form.SetUpdateInstalling(false);
    }
    TMyRegistry().DeleteKey("JustUpdated", "ProgramUpdate");
    TMForm::ClearRegisteredSteps();
}

} // namespace
