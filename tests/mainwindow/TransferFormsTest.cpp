// The transfer progress form and the devices menu, as widgets offscreen.
#include "device/link/widgets/DeviceMenuForm.h"
#include "device/link/widgets/FlashProgressForm.h"
#include "device/session/DeviceComm.h"
#include "foundation/MyRegistry.h"
#include "tests/support/TestEnvironment.h"
#include "ui/kit/OfficeStatusBar.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/SpinEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

namespace {

struct BackgroundCalls {
    int background = 0;
    int withPopUp = 0;
    int foreground = 0;
    std::vector<int> percents;
    std::vector<bool> indications;
};

void Hook(TFlashProgressForm &form, BackgroundCalls &calls)
{
    form.OnToBackground = [&](bool popUp) {
        ++calls.background;
        calls.withPopUp += popUp ? 1 : 0;
    };
    form.OnForeground = [&] { ++calls.foreground; };
    form.OnTotalPercent = [&](int p) { calls.percents.push_back(p); };
    form.OnTransferIndication = [&](bool on) { calls.indications.push_back(on); };
}

bool WaitFor(const std::function<bool()> &pred)
{
    for (int i = 0; i < 400 && !pred(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return pred();
}

void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(FlashProgressForm, ModesBarsAndTexts)
{
    TMyRegistry().WriteInteger("AlwaysHideProgress", 0, "Messages");
    TFlashProgressForm form;
    BackgroundCalls calls;
    Hook(form, calls);

    // Two bars: the file bar shows and panel 0 takes half the status bar.
    form.Prepare(false);
    form.Show(false);
    Settle();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.IsShown());
    EXPECT_TRUE(form.FileBarVisible());
    EXPECT_NEAR(form.StatusPanel0Width(), form.StatusBar()->width() / 2, 2);
    form.SetFilePercent(40);
    form.SetFileBytes(2048, 4096);
    form.SetStatusText("Writing file...", false);
    form.SetSecondStatusText("2 of 5");
    EXPECT_EQ(form.FileProgressText(), "Progress: 40%");
    EXPECT_EQ(form.StatusPanelText(0), "Writing file...");
    EXPECT_EQ(form.StatusPanelText(1), "2 of 5");
    form.SetFilePercent(170);
    EXPECT_EQ(form.FileProgressText(), "Progress: 100%");
    // A note replaces the file bar.
    form.SetNote("Graphics are up to date.");
    EXPECT_FALSE(form.FileBarVisible());
    EXPECT_EQ(form.NoteText(), "Graphics are up to date.");
    form.SetNote(QString());
    EXPECT_TRUE(form.FileBarVisible());

    // One bar: no file bar, panel 0 is 26 px and animates while busy.
    form.Prepare(true);
    EXPECT_FALSE(form.FileBarVisible());
    EXPECT_EQ(form.StatusPanel0Width(), 26);
    form.SetStatusText("Erasing block...", true);
    EXPECT_TRUE(form.StatusAnimating());
    EXPECT_EQ(form.StatusPanelText(1), "Erasing block...");
    form.SetStatusText("Writing...", false);
    EXPECT_FALSE(form.StatusAnimating());

    // Percent clamped, bytes in the program's size format, batches.
    form.SetTotalPercent(150);
    EXPECT_EQ(form.TotalProgressText(), "Progress: 100%");
    EXPECT_EQ(form.TotalBar()->value(), 100);
    form.SetBytes(3 * 1024 * 1024, 0);
    EXPECT_TRUE(form.TotalProcessedText().startsWith("Data processed: 3"));
    EXPECT_TRUE(form.TotalProcessedText().endsWith("MByte"));
    form.BeginUpdate();
    form.SetTotalPercent(50);
    EXPECT_EQ(form.TotalProgressText(), "Progress: 100%");
    form.EndUpdate();
    EXPECT_EQ(form.TotalProgressText(), "Progress: 50%");
    EXPECT_EQ(calls.percents.back(), 50);

    // -1 closes the form.
    form.SetTotalPercent(-1);
    Settle();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.JobActive());
    EXPECT_EQ(calls.percents.back(), -1);
}

TEST(FlashProgressForm, BackgroundHideReopenAndCancel)
{
    TMyRegistry registry;
    registry.WriteInteger("AlwaysHideProgress", 0, "Messages");
    TFlashProgressForm form;
    BackgroundCalls calls;
    Hook(form, calls);

    // The caller's hidden flag: background without the pop-up.
    form.Prepare(true);
    form.Show(true);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.JobActive());
    EXPECT_EQ(calls.background, 1);
    EXPECT_EQ(calls.withPopUp, 0);
    // A click on the status panel brings it back.
    form.Reopen();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.IsShown());
    // Hide (Alt+H): background with the pop-up.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_H, Qt::AltModifier);
    // A mnemonic clicks its button a moment later.
    EXPECT_TRUE(WaitFor([&] { return !form.isVisible(); }));
    EXPECT_EQ(calls.withPopUp, 1);
    // -1 closes it while hidden too; Reopen without a job does nothing.
    form.SetTotalPercent(-1);
    EXPECT_FALSE(form.JobActive());
    form.Reopen();
    EXPECT_FALSE(form.isVisible());

    // Cancel by button and by Escape sets the flag the job reads.
    form.Prepare(true);
    form.SetCancelEnabled(true);
    form.Show(false);
    EXPECT_FALSE(form.CancelRequested());
    form.CancelButton()->click();
    EXPECT_TRUE(form.CancelRequested());
    form.Prepare(true);
    EXPECT_FALSE(form.CancelRequested());
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.CancelRequested());
    form.Prepare(true);
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return form.CancelRequested(); }));
    form.SetTotalPercent(-1);

    // The box is the user's default: stored, and every transfer starts in
    // the background with the keep-working pop-up.
    form.Prepare(true);
    form.DisableCheckBox()->click();
    EXPECT_EQ(registry.ReadInteger("AlwaysHideProgress", 0, "Messages"), 1);
    EXPECT_TRUE(form.HiddenByDefault());
    const int popUps = calls.withPopUp;
    form.Prepare(true);
    EXPECT_TRUE(form.DisableCheckBox()->isChecked());
    form.Show(false);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(calls.withPopUp, popUps + 1);
    form.SetTotalPercent(-1);
    registry.WriteInteger("AlwaysHideProgress", 0, "Messages");
}

TEST(FlashProgressForm, WorkerCallsArriveOnTheGuiThreadThroughTheHandOver)
{
    // The jobs reach the form only through the GUI-thread hand-over; the
    // values set there are what the form shows.
    TFlashProgressForm form;
    form.Prepare(true);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        QMetaObject::invokeMethod(
            &form, [&] {
                form.SetTotalPercent(42);
                done = true;
            },
            Qt::BlockingQueuedConnection);
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(form.TotalProgressText(), "Progress: 42%");
}

TEST(DeviceMenuForm, NameItemFollowsTheSelectedDevice)
{
    TDeviceComm session;
    TDeviceMenuForm menu(session);
    menu.FormShow();
    EXPECT_EQ(menu.NameITI->Caption, "Attach Name to Serial Number\n[No device found]");
    EXPECT_EQ(menu.NameAE->Text(), "(No Name)");
    EXPECT_FALSE(menu.NameITI->Enabled);
    EXPECT_FALSE(menu.NameAE->isEnabled());
    // Nothing to name: the item stores nothing.
    menu.NameITIItemClick();

    // Enumerate closes and runs the page's enumeration.
    int enumerations = 0;
    menu.OnEnumerate = [&](QObject *) { ++enumerations; };
    menu.EnumerateITIItemClick();
    EXPECT_EQ(enumerations, 1);

    // Heights: 24 and 64 (at 96 dpi) and the separator.
    EXPECT_EQ(menu.EnumerateITI->Height, 24);
    EXPECT_EQ(menu.NameITI->Height, 64);
}

} // namespace
