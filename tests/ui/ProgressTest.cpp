// Transfer progress on a real status-bar panel, with an injected clock.
#include "UiTestHelpers.h"

#include "ui/Popup.h"
#include "ui/ProgressStatus.h"
#include "ui/StatusPanel.h"

#include <QImage>
#include <QPainter>
#include <QStatusBar>
#include <gtest/gtest.h>

using namespace uitest;

namespace {
// Clock returns the field now, so a test moves time forward by adding to it instead of waiting.
struct Rig {
    Settings settings;
    QStatusBar bar;
    // addWidget hands the panel to the bar, which deletes it. Members are built in declaration
    // order and destroyed in reverse, so progress is created after panel and is gone before bar
    // deletes the panel.
    TStatusPanel *panel = new TStatusPanel;
    TPopup popup;
    TTaskbarProgress taskbar;
    TProgressStatus progress{panel};
    quint32 now = 1000;
    Rig()
    {
        bar.addWidget(panel);
        bar.resize(600, 24);
        bar.show();
        progress.Popup = &popup;
        progress.Taskbar = &taskbar;
        progress.Clock = [this] { return now; };
        progress.SetBackgroundHint(true);
    }
    // It waits 20 ms first because the balloon opens through queued events rather than inside
    // OnProgress.
    bool PopupUp()
    {
        PumpFor(20);
        return popup.IsShowing();
    }
};
} // namespace

// A repaint is requested only when the percentage changes, and the taskbar then shows position 6
// in the normal state.
TEST(ProgressStatus, SamePercentageRepaintsOnce)
{
    Rig rig;
    rig.progress.OnProgress(5);
    const int after = rig.panel->RepaintRequests();
    rig.progress.OnProgress(5);
    EXPECT_EQ(rig.panel->RepaintRequests(), after);
    rig.progress.OnProgress(6);
    EXPECT_EQ(rig.panel->RepaintRequests(), after + 1);
    EXPECT_EQ(rig.progress.DrawnText(), QStringLiteral("6%"));
    EXPECT_EQ(rig.taskbar.Position(), 6u);
    EXPECT_EQ(rig.taskbar.State(), unsigned(TTaskbarProgress::TBPF_NORMAL));
}

// Each block uses a fresh rig: a transfer with a fast start, one with a slow start, one with the
// hint silenced, and one whose host refuses background hints.
TEST(ProgressStatus, KeepWorkingBalloonOncePerSlowTransfer)
{
    {
        Rig rig; // already at 30 after the first 300 ms: no balloon
        rig.progress.OnProgress(30);
        rig.now += 400;
        rig.progress.OnProgress(31);
        EXPECT_FALSE(rig.PopupUp());
    }
    {
        Rig rig;
        rig.progress.OnProgress(0);
        rig.now += 300;
        rig.progress.OnProgress(5); // not yet: more than 300 ms are needed
        EXPECT_FALSE(rig.PopupUp());
        // One more millisecond makes 301 ms, which opens the balloon with the 15 s timeout checked
        // below.
        rig.now += 1;
        rig.progress.OnProgress(10);
        EXPECT_TRUE(rig.PopupUp());
        EXPECT_EQ(rig.popup.Title(), QStringLiteral("Transferring Data"));
        EXPECT_EQ(rig.popup.Timeout, 15000);
        // Closing the balloon by hand does not rearm it for the same transfer; OnProgress(-1) then
        // ends the transfer.
        rig.popup.CloseNow();
        rig.now += 500;
        rig.progress.OnProgress(12);
        EXPECT_FALSE(rig.PopupUp()); // once per transfer
        rig.progress.OnProgress(-1);
    }
    {
        Rig rig;
        // A value of 1 under DataTransferHint in Messages silences the balloon, just like a ticked
        // popup key.
        rig.settings.registry.WriteInteger(QStringLiteral("DataTransferHint"), 1, QStringLiteral("Messages"));
        rig.progress.OnProgress(0);
        rig.now += 301;
        rig.progress.OnProgress(10);
        EXPECT_FALSE(rig.PopupUp());
    }
    {
        Rig rig; // the main window still shows its start page
        // This callback overrides SetBackgroundHint(true): a false answer keeps the balloon away
        // even after 301 ms.
        rig.progress.OnQueryBackgroundHint = [] { return false; };
        rig.progress.OnProgress(0);
        rig.now += 301;
        rig.progress.OnProgress(10);
        EXPECT_FALSE(rig.PopupUp());
    }
}

// During a transfer the stored panel text stays "0%" while the drawn text carries the value.
// Passing -1 clears the text and hints, sets LastPercent to -1 and sets the taskbar to no
// progress.
TEST(ProgressStatus, FinishResetsPanelAndTaskbar)
{
    Rig rig;
    rig.progress.OnProgress(40);
    EXPECT_TRUE(rig.panel->OwnerDraw());
    EXPECT_EQ(rig.panel->PanelText(), QStringLiteral("0%"));
    EXPECT_EQ(rig.panel->HintTitle(), QStringLiteral("Transferring Data"));
    rig.progress.OnProgress(-1);
    EXPECT_FALSE(rig.panel->OwnerDraw());
    EXPECT_TRUE(rig.panel->PanelText().isEmpty());
    EXPECT_TRUE(rig.panel->HintTitle().isEmpty());
    EXPECT_TRUE(rig.panel->HintNotes().isEmpty());
    EXPECT_EQ(rig.progress.LastPercent(), -1);
    EXPECT_EQ(rig.taskbar.State(), unsigned(TTaskbarProgress::TBPF_NOPROGRESS));
}

// ShowBackgroundHint only schedules the opening. Hiding before it runs sets HidePending, and once
// events run the balloon is closed and the flag is cleared.
TEST(ProgressStatus, HideDuringTheOpeningClosesRightAfter)
{
    Rig rig;
    rig.progress.OnProgress(0);
    rig.progress.ShowBackgroundHint();
    rig.progress.HideBackgroundHint(); // before the opening ran
    EXPECT_TRUE(rig.progress.HidePending());
    PumpFor(50);
    EXPECT_FALSE(rig.popup.IsShowing());
    EXPECT_FALSE(rig.progress.HidePending());
}

TEST(ProgressStatus, ActiveDisplayAndClicks)
{
    Rig rig;
    int clicks = 0;
    rig.progress.OnPanelClick = [&](TStatusPanelHost *panel) {
        EXPECT_EQ(panel, rig.panel);
        ++clicks;
    };
    // Active mode owner-draws the panel with a single space as its text and passes clicks to
    // OnPanelClick together with the panel.
    rig.progress.SetActive(true);
    EXPECT_TRUE(rig.progress.IsActive());
    EXPECT_EQ(rig.panel->PanelText(), QStringLiteral(" "));
    EXPECT_TRUE(rig.panel->OwnerDraw());
    rig.panel->OnClick();
    EXPECT_EQ(clicks, 1);
    rig.progress.SetActive(false);
    EXPECT_FALSE(rig.progress.IsActive());
    EXPECT_FALSE(rig.panel->OwnerDraw()); // ended through the progress callback with -1
}

TEST(ProgressStatus, BarGeometryInAnImage)
{
    Rig rig;
    rig.panel->SetProgressColors(QColor(0x3B, 0x3B, 0x3B), QColor(0x00, 0x00, 0xFF), QColor(0xFF, 0x00, 0x00));
    rig.panel->SetAnimationPictures({});
    for (int percent : {0, 37, 100}) {
        SCOPED_TRACE(percent);
        rig.progress.OnProgress(percent);
        const QRect rect(10, 0, 200, 30);
        QImage image(240, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            rig.progress.DrawPanel(painter, rect);
        }
        // Find the bar's row: the one with the background or level colour.
        int row = -1, rows = 0;
        for (int y = 0; y < image.height(); ++y) {
            // Column 110 lies inside the bar. The 0xFFFFFF mask drops the alpha byte, so pure blue
            // and pure red compare exactly.
            const QRgb c = image.pixel(rect.left() + 100, y) & 0xFFFFFF;
            if (c == 0x0000FF || c == 0xFF0000) {
                if (row < 0)
                    row = y;
                ++rows;
            }
        }
        ASSERT_GE(row, 0);
        // At that column the bar is exactly two pixel rows tall.
        EXPECT_EQ(rows, 2);
        int first = -1, last = -1, red = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, row) & 0xFFFFFF;
            if (c == 0x0000FF || c == 0xFF0000) {
                if (first < 0)
                    first = x;
                last = x;
                red += c == 0xFF0000;
            }
        }
        // Worked example with the rect at x 10 and width 200: the bar runs from x 16 up to 207
        // exclusive, which is 191 pixels. At 37% the red part fills 191 * 37 / 100 = 70 pixels,
        // using integer division.
        EXPECT_EQ(first, rect.left() + 6);
        EXPECT_EQ(last + 1, rect.left() + rect.width() - 3);
        EXPECT_EQ(red, (rect.width() - 9) * percent / 100);
    }
}

// The maximum starts at 100. A position above it is clamped, a zero maximum is ignored, lowering
// the maximum pulls the position down with it, and TBPF_ERROR reads back as 4.
TEST(TaskbarProgress, StatesAndLimits)
{
    TTaskbarProgress taskbar;
    EXPECT_EQ(taskbar.Maximum(), 100u);
    taskbar.SetPosition(150);
    EXPECT_EQ(taskbar.Position(), 100u);
    taskbar.SetMaximum(0);
    EXPECT_EQ(taskbar.Maximum(), 100u);
    taskbar.SetMaximum(50);
    EXPECT_EQ(taskbar.Position(), 50u);
    taskbar.SetState(TTaskbarProgress::TBPF_ERROR);
    EXPECT_EQ(taskbar.State(), 4u);
}
