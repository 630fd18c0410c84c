// The hint balloon and the busy balloon, offscreen, over a real settings file.
#include "UiTestHelpers.h"

#include "ui/Popup.h"
#include "ui/ShowWait.h"
#include "ui/WorkerThreads.h"
#include "ui/html/HtmlLabel.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <set>

using namespace uitest;

TEST(Popup, SilencedKeysAndTheCheckBox)
{
    Settings settings;
    TPopup popup;
    // The preset key alone hides this first show, and the suppressed show also empties Tag, as the
    // next two checks expect.
    settings.registry.WriteInteger(QStringLiteral("Silenced"), 1, QStringLiteral("Messages"));
    popup.Tag = QStringLiteral("AutoHelpOpen");
    popup.ShowAt(100, 100, QStringLiteral("hint"), QStringLiteral("Silenced"));
    EXPECT_FALSE(popup.isVisible());
    EXPECT_TRUE(popup.Tag.isEmpty());

    popup.ShowAt(100, 100, QStringLiteral("a hint with a key"), QStringLiteral("Tickable"));
    ASSERT_TRUE(popup.IsShowing());
    EXPECT_FALSE(popup.NoShowAgain()->isHidden());
    EXPECT_FALSE(popup.Separator()->isHidden());
    EXPECT_FALSE(popup.NoShowAgain()->isChecked());
    // This is checked before CloseNow, so a value written only when the balloon closes would fail
    // here.
    QTest::mouseClick(popup.NoShowAgain(), Qt::LeftButton);
    EXPECT_EQ(settings.Message(QStringLiteral("Tickable")), 1); // at once, not at close
    popup.CloseNow();
    EXPECT_FALSE(popup.IsShowing());
    // The key ticked above now hides the balloon, just like the preset key.
    popup.ShowAt(100, 100, QStringLiteral("again"), QStringLiteral("Tickable"));
    EXPECT_FALSE(popup.isVisible());

    // Without a key: no check box.
    popup.ShowAt(100, 100, QStringLiteral("plain"));
    EXPECT_TRUE(popup.NoShowAgain()->isHidden());
    EXPECT_TRUE(popup.Separator()->isHidden());
    popup.CloseNow();
}

TEST(Popup, TimeoutTagsAndReplacement)
{
    Settings settings;
    TPopup popup;
    // A Timeout of 0 starts no timer, so the balloon stays up until it is closed by a call.
    popup.Timeout = 0;
    popup.ShowAt(50, 50, QStringLiteral("stays"));
    EXPECT_FALSE(popup.TimerActive());
    popup.CloseNow();

    popup.Timeout = 40;
    popup.ShowAt(50, 50, QStringLiteral("goes"));
    EXPECT_TRUE(popup.TimerActive());
    // The 40 ms timeout must close the balloon without any call; the 60 s bound only allows for
    // slow machines.
    EXPECT_TRUE(PumpUntil([&] { return !popup.IsShowing(); }, 60000));

    popup.Timeout = 15000;
    popup.Tag = QStringLiteral("First");
    popup.ShowAt(50, 50, QStringLiteral("first"));
    popup.Tag = QStringLiteral("Second");
    // This call comes while "First" is still up, so it replaces that balloon in place: Tag and the
    // label text become this call's values.
    popup.ShowAt(60, 60, QStringLiteral("second hint"));
    EXPECT_TRUE(popup.IsShowing());
    EXPECT_EQ(popup.Tag, QStringLiteral("Second"));
    EXPECT_EQ(popup.TextLabel()->html(), QStringLiteral("second hint"));
    // The animated close keeps IsShowing true until events run, and Tag is emptied once the close
    // finishes.
    popup.ClosePopup(); // animated
    EXPECT_TRUE(PumpUntil([&] { return !popup.IsShowing(); }, 60000));
    EXPECT_TRUE(popup.Tag.isEmpty());
}

// Each text is measured on its own with MeasureHtml at a 300 pixel limit, so the balloon's size
// follows the text whether it is tiny, broken by a tag or wrapped.
TEST(Popup, SizesFollowTheText)
{
    Settings settings;
    TPopup popup;
    for (const QString &text : {QStringLiteral("x"), QStringLiteral("Keep working while data is<br>transferred in the background."),
                                QString(QStringLiteral("long words ")).repeated(30)}) {
        SCOPED_TRACE(text.toStdString());
        popup.ShowAt(300, 300, text);
        const QSize measured = MeasureHtml(text, popup.TextLabel()->font(), Qt::black, 300);
        // Worked example: "x" measures under 110, so the label is 110 + 6 = 116 wide, the panel
        // 132, and the popup 148 wide and 36 taller than the panel.
        EXPECT_EQ(popup.TextLabel()->width(), std::max(measured.width(), 110) + 6);
        EXPECT_EQ(popup.Panel()->width(), popup.TextLabel()->width() + 16);
        EXPECT_EQ(popup.Panel()->height(), popup.TextLabel()->y() + popup.TextLabel()->height());
        EXPECT_EQ(popup.PopupSize(), popup.Panel()->size() + QSize(16, 36));
        EXPECT_EQ(popup.AnimationFactor(), 2);
        popup.CloseNow();
    }
}

// Each of the arrow values 0 to 11 places the balloon so that its tip lands within one pixel of
// the requested point.
TEST(Popup, ArrowTipLandsOnThePoint)
{
    Settings settings;
    TPopup popup;
    for (int arrow = 0; arrow < 12; ++arrow) {
        SCOPED_TRACE(arrow);
        popup.PointArrow = quint8(arrow);
        popup.ShowAt(400, 300, QStringLiteral("Pointing somewhere"));
        const QPoint tip = popup.ArrowTip();
        EXPECT_LE(std::abs(tip.x() - 400), 1);
        EXPECT_LE(std::abs(tip.y() - 300), 1);
        popup.CloseNow();
    }
    // At a control: the tip sits on the control's edge.
    QWidget control;
    control.setGeometry(200, 200, 80, 24);
    control.show();
    // Arrow 4 hangs the balloon below the control with its tip at the middle of the bottom edge:
    // 40 pixels in and 24 down from the control's global origin.
    popup.ControlArrow = 4; // top-centre: below the control
    popup.ShowAtControl(&control, QStringLiteral("below"));
    const QPoint tip = popup.ArrowTip();
    // The rectangle is global because ArrowTip is compared in screen coordinates.
    const QRect r(control.mapToGlobal(QPoint(0, 0)), control.size());
    EXPECT_LE(std::abs(tip.y() - (r.top() + r.height())), 1);
    EXPECT_LE(std::abs(tip.x() - (r.left() + r.width() / 2)), 1);
    popup.CloseNow();
}

TEST(Popup, CloseButtonClosesAfterTheClick)
{
    Settings settings;
    TPopup popup;
    popup.ShowAt(100, 100, QStringLiteral("close me"));
    QTest::mouseClick(&popup, Qt::LeftButton, {}, popup.CloseButtonRect().center());
    EXPECT_TRUE(popup.IsShowing()); // posted, not inside the click
    EXPECT_TRUE(PumpUntil([&] { return !popup.IsShowing(); }, 60000));
}

// A Hide within 60 ms cancels a pending delayed show; an uncancelled one appears no sooner than
// 200 ms after ShowDelayed, centred on the primary screen's available area.
TEST(ShowWait, DelayedShowAndHide)
{
    TShowWait wait;
    wait.ShowDelayed(QStringLiteral("Preparing data..."));
    PumpFor(60);
    wait.Hide();
    PumpFor(300);
    EXPECT_FALSE(wait.isVisible());
    EXPECT_FALSE(wait.IsShown());

    QElapsedTimer clock;
    clock.start();
    wait.ShowDelayed(QStringLiteral("Saving project..."));
    ASSERT_TRUE(PumpUntil([&] { return wait.IsShown(); }, 60000));
    EXPECT_GE(clock.elapsed(), 200);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(std::abs(wait.geometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(wait.geometry().center().y() - screen.center().y()), 1);
    EXPECT_EQ(wait.TextLabel()->html(), QStringLiteral("Saving project..."));
    EXPECT_EQ(wait.TextLabel()->x(), 38);
    EXPECT_EQ(wait.size(), wait.Panel()->size() + QSize(16, 16));
    wait.Hide();
    EXPECT_FALSE(wait.isVisible());
    // A second Hide on a window that is already hidden must change nothing.
    wait.Hide(); // harmless when hidden
    EXPECT_TRUE(WaitForStoppedThreads());
}

// With four pictures, 1.2 s of sampling must see 0, 1 and 2 and never 3.
TEST(ShowWait, AnimationCyclesAllButTheLastPicture)
{
    TShowWait wait;
    std::vector<QPixmap> pictures(4, QPixmap(20, 20));
    wait.SetPictures(pictures);
    wait.Show(QStringLiteral("Processing font data..."));
    std::set<int> seen;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1200) {
        seen.insert(wait.CurrentPicture());
        // The 5 ms slices let the animation's timers fire between samples of CurrentPicture.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    wait.Hide();
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));
    EXPECT_TRUE(WaitForStoppedThreads());
    EXPECT_EQ(LiveWorkerThreadCount(), 0);
}

// Destroying the window while it animates must leave no worker thread running, and the later pump
// delivers any events still queued for it.
TEST(ShowWait, DestroyedWhileAnimating)
{
    {
        TShowWait wait;
        wait.Show(QStringLiteral("Cleaning up..."));
        PumpFor(150);
    }
    EXPECT_TRUE(WaitForStoppedThreads());
    PumpFor(150);
}
