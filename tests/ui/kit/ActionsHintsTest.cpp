/*
 * Exercises the kit's action updater, the shared rich hint and the office status bar with real
 * widgets and a running event loop. Updater cases drive TActionUpdater with an injected clock and
 * count each action's OnUpdate calls, checking which actions a pass visits according to whether
 * any client widget is actually shown. Hint cases go through HintFixture, which installs the
 * shared TOfficeHint and hides it on teardown. They raise the hint with tool-tip events, mouse
 * moves or a direct ShowHintAt call. Status bar cases click, render and animate panels, and route
 * a TProgressStatus through an owner-draw panel.
 */
#include "foundation/GuiThread.h"
#include "tests/ui/UiTestHelpers.h"
#include "tests/ui/kit/KitTestHelpers.h"
#include "ui/MBWarnForm.h"
#include "ui/ProgressStatus.h"
#include "ui/html/HtmlLabel.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/OfficeHint.h"
#include "ui/kit/OfficeStatusBar.h"

#include <QAbstractEventDispatcher>
#include <QDialog>
#include <QMenu>
#include <QElapsedTimer>
#include <QStyle>
#include <QTest>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

using kittest::PumpUntil;
using kittest::ShowActive;

// Shared scene for the updater cases. The updater reads its time from now, so a case moves time
// forward by changing that field instead of waiting. The action visible sits on a zero-width
// button in the shown window. The action hidden is itself made invisible. The action unshown sits
// on a button in unshownWindow, which is never shown. Each action counts its updates in its own
// counter.
struct UpdaterFixture {
    UpdaterFixture() : updater([this] { return now; })
    {
        window.resize(200, 100);
        auto *layout = new QVBoxLayout(&window);
        zeroWidth = new TGlowButton(&window);
        // Zero width still counts as a shown client: the first case expects this action to get an
        // update while the width stays 0.
        zeroWidth->setFixedWidth(0);
        layout->addWidget(zeroWidth);
        hiddenButton = new TGlowButton(&window);
        layout->addWidget(hiddenButton);
        field = new QLineEdit(&window);
        layout->addWidget(field);
        visible.OnUpdate = [this](QObject *) { ++visibleUpdates; };
        hidden.OnUpdate = [this](QObject *) { ++hiddenUpdates; };
        unshown.OnUpdate = [this](QObject *) { ++unshownUpdates; };
        zeroWidth->SetAction(&visible);
        hiddenButton->SetAction(&hidden);
        // Hiding the action also hides its button, as FollowsItsAction shows, so this action
        // should get no update from a pass.
        hidden.setVisible(false);
        // unshownWindow is never shown, so this button never counts as a visible client of its
        // action.
        auto *elsewhere = new TGlowButton(&unshownWindow);
        elsewhere->SetAction(&unshown);
        // The window is shown and activated, then pending events are drained so every case starts
        // from a settled window.
        EXPECT_TRUE(ShowActive(window));
        QCoreApplication::processEvents();
    }
    // Emits the dispatcher's aboutToBlock signal, as the loop does when its queue runs dry. The
    // coalescing case relies on this to offer the updater an idle moment without actually
    // blocking.
    void QueueEmpties() { emit QAbstractEventDispatcher::instance()->aboutToBlock(); }

    // Declared before updater, so the value exists before the updater is built around a lambda
    // that reads it.
    qint64 now = 1000;
    TActionUpdater updater;
    QWidget window, unshownWindow;
    TGlowButton *zeroWidth, *hiddenButton;
    QLineEdit *field;
    TKitAction visible{"Visible"}, hidden{"Hidden"}, unshown{"Unshown"};
    int visibleUpdates = 0, hiddenUpdates = 0, unshownUpdates = 0;
};

// A pass updates only actions with a shown client. The width check confirms that the counted
// client really had no width.
TEST(ActionUpdater, OnlyActionsWithVisibleClients)
{
    UpdaterFixture f;
    f.updater.UpdateActionsNow();
    EXPECT_EQ(f.visibleUpdates, 1);
    EXPECT_EQ(f.hiddenUpdates, 0);
    EXPECT_EQ(f.unshownUpdates, 0);
    EXPECT_EQ(f.zeroWidth->width(), 0);
    // An idle hook runs at the start of each pass.
    QStringList order;
    // The hook's id is kept so it can be removed. After removal the third pass logs only "update",
    // so the expected list shows the hook ran once and before the action's update.
    const int hook = f.updater.AddIdleHook([&] { order << "hook"; });
    f.visible.OnUpdate = [&](QObject *) { order << "update"; };
    f.updater.UpdateActionsNow();
    f.updater.RemoveIdleHook(hook);
    f.updater.UpdateActionsNow();
    EXPECT_EQ(order, (QStringList{"hook", "update", "update"}));
}

// Table-driven. Each step moves the action's clients, then exactly one pass runs. The step's
// count, 0 or 1, must match both the updates and HasVisibleClient.
TEST(ActionUpdater, EachActionIsUpdatedOnceWhileOneOfItsWidgetsIsVisible)
{
    // Steps that change where an action sits, each followed by one pass:
    // the number of updates it gets from that pass.
    struct Step {
        const char *what;
        std::function<void()> change;
        // Updates expected from the pass after the change. A value of 1 also means
        // HasVisibleClient must report true.
        int updates;
    };
    QWidget shown, unshown;
    shown.resize(100, 100);
    // Made and placed while no updater watched (the first updater of this
    // test comes below): its clients are found all the same.
    auto early = std::make_unique<TKitAction>(QStringLiteral("Early"));
    auto *earlyButton = new TGlowButton(&shown);
    earlyButton->SetAction(early.get());
    ASSERT_TRUE(ShowActive(shown));

    // The clock is fixed at 0; every pass here is forced with UpdateActionsNow, so the interval
    // never comes into play.
    auto updater = std::make_unique<TActionUpdater>([] { return qint64(0); });
    TKitAction action(QStringLiteral("Action"));
    int actionUpdates = 0, earlyUpdates = 0;
    action.OnUpdate = [&](QObject *) { ++actionUpdates; };
    early->OnUpdate = [&](QObject *) { ++earlyUpdates; };
    auto *first = new TGlowButton(&shown);
    auto *second = new QWidget(&shown);
    auto *elsewhere = new TGlowButton(&unshown);
    // QPointer turns null when the widget is deleted in the "freed" step, so no dangling pointer
    // is left behind.
    QPointer<QWidget> third = new QWidget(&shown);
    auto *box = new QWidget(&shown);
    auto *inner = new TGlowButton(box);
    // Children made after their window was shown are shown on their own.
    for (QWidget *w : {static_cast<QWidget *>(first), second, third.data(), box, static_cast<QWidget *>(inner)})
        w->show();
    // Destroys the updater, applies the change, then builds a fresh one. The new updater must find
    // the action's clients from the widgets as they now stand, not from events it never saw.
    auto whileNoUpdater = [&](const std::function<void()> &change) {
        updater.reset();
        change();
        updater = std::make_unique<TActionUpdater>([] { return qint64(0); });
    };
    // Steps build on each other. "the second taken off" expects 0 because first was hidden two
    // steps earlier and second was the only other shown client. "added twice" expects 1, so a
    // duplicate client does not double the update. "moved back into the box" expects 0 because a
    // reparented widget stays hidden until shown.
    const Step steps[] = {
        {"no widget", [] {}, 0},
        {"a widget in a window not shown", [&] { elsewhere->SetAction(&action); }, 0},
        {"and one shown", [&] { first->SetAction(&action); }, 1},
        {"two shown", [&] { second->addAction(&action); }, 1},
        {"the first hidden", [&] { first->hide(); }, 1},
        {"the second taken off", [&] { second->removeAction(&action); }, 0},
        {"the first shown again", [&] { first->show(); }, 1},
        {"the first given another action", [&] { first->SetAction(nullptr); }, 0},
        {"a widget that is freed", [&] { third->addAction(&action); }, 1},
        {"freed", [&] { delete third.data(); }, 0},
        {"added twice", [&] { second->addAction(&action); second->addAction(&action); }, 1},
        {"taken off while no updater watched", [&] { whileNoUpdater([&] { second->removeAction(&action); }); }, 0},
        {"added while no updater watched", [&] { whileNoUpdater([&] { first->SetAction(&action); }); }, 1},
        {"only on a widget in a shown box", [&] { first->SetAction(nullptr); inner->SetAction(&action); }, 1},
        {"the box hidden", [&] { box->hide(); }, 0},
        {"the box shown again", [&] { box->show(); }, 1},
        {"the action made invisible", [&] { action.setVisible(false); }, 0},
        {"and visible again", [&] { action.setVisible(true); }, 1},
        {"moved into the window not shown", [&] { inner->setParent(&unshown); }, 0},
        {"moved back into the box", [&] { inner->setParent(box); }, 0},
        {"and shown there", [&] { inner->show(); }, 1},
        {"the box hidden while no updater watched", [&] { whileNoUpdater([&] { box->hide(); }); }, 0},
        {"shown while no updater watched", [&] { whileNoUpdater([&] { box->show(); }); }, 1},
        {"the box freed", [&] { delete box; }, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Counters are reset after the change, so only the pass is measured and not any updates
        // the change itself caused.
        actionUpdates = 0;
        earlyUpdates = 0;
        updater->UpdateActionsNow();
        EXPECT_EQ(actionUpdates, step.updates);
        EXPECT_EQ(action.HasVisibleClient(), step.updates == 1);
        // early got its client before any updater existed, yet every pass must still update it
        // exactly once.
        EXPECT_EQ(earlyUpdates, 1);
    }
    // Frees early after the updater has seen it, then runs one more pass with that action gone.
    early.reset();
    updater->UpdateActionsNow();
}

// Visibility changes made inside an update handler count within the same pass. shower shows the
// button of shown, which is then updated. hider hides the button of hidden, which is then skipped.
// The log follows the order in which the actions and their buttons were made.
TEST(ActionUpdater, WhatAnUpdateShowsOrHidesCountsLaterInTheSamePass)
{
    QWidget window;
    window.resize(100, 100);
    TKitAction shower(QStringLiteral("Shower")), shown(QStringLiteral("Shown")), hider(QStringLiteral("Hider")),
        hidden(QStringLiteral("Hidden"));
    std::vector<TGlowButton *> buttons;
    for (TKitAction *a : {&shower, &shown, &hider, &hidden}) {
        buttons.push_back(new TGlowButton(&window));
        buttons.back()->SetAction(a);
    }
    ASSERT_TRUE(ShowActive(window));
    TActionUpdater updater([] { return qint64(0); });
    // Hidden after the window is shown, so shown starts the pass with no visible client until
    // shower's handler brings it back.
    buttons[1]->hide();
    QStringList log;
    shower.OnUpdate = [&](QObject *) { log << "shower"; buttons[1]->show(); };
    shown.OnUpdate = [&](QObject *) { log << "shown"; };
    hider.OnUpdate = [&](QObject *) { log << "hider"; buttons[3]->hide(); };
    hidden.OnUpdate = [&](QObject *) { log << "hidden"; };
    updater.UpdateActionsNow();
    EXPECT_EQ(log, (QStringList{"shower", "shown", "hider"}));
    // A handler that frees a later action: the pass goes on without it.
    log.clear();
    // doomed is made after hider, so it comes later in the pass. hider's handler below frees it
    // mid-pass, and the expected log has no "doomed" entry.
    auto doomed = std::make_unique<TKitAction>(QStringLiteral("Doomed"));
    doomed->OnUpdate = [&](QObject *) { log << "doomed"; };
    auto *doomedButton = new TGlowButton(&window);
    doomedButton->SetAction(doomed.get());
    doomedButton->show();
    hider.OnUpdate = [&](QObject *) { log << "hider"; doomed.reset(); };
    updater.UpdateActionsNow();
    EXPECT_EQ(log, (QStringList{"shower", "shown", "hider"}));
    // The second pass repeats the same three entries, so the freed action leaves nothing behind in
    // the updater.
    updater.UpdateActionsNow();
    EXPECT_EQ(log, (QStringList{"shower", "shown", "hider", "shower", "shown", "hider"}));
}

// Idle passes are coalesced by the injected clock. Once the first idle moment has passed, an empty
// queue alone runs nothing. Events spread over 20 clock units then give one pass, and a key press
// after 60 more gives another.
TEST(ActionUpdater, CoalescedToOnePassPerInterval)
{
    UpdaterFixture f;
    // The first idle moment may run a pass, so base is read after it and later counts are relative
    // to it.
    f.QueueEmpties();
    const int base = f.updater.PassCount();
    // Nothing happened: an empty queue alone runs no pass.
    f.now += 100;
    f.QueueEmpties();
    EXPECT_EQ(f.updater.PassCount(), base);
    for (int i = 0; i < 10; ++i) {
        // Each posted call is a real event and moves the clock by 2. Ten of them, each followed by
        // an empty queue, must add exactly one pass.
        PostMainThreadCall([&f] { f.now += 2; });
        QCoreApplication::processEvents();
        f.QueueEmpties();
    }
    EXPECT_EQ(f.updater.PassCount(), base + 1);
    f.now += 60;
    QTest::keyClick(f.field, Qt::Key_A);
    f.QueueEmpties();
    EXPECT_EQ(f.updater.PassCount(), base + 2);
    // A forced pass ignores the interval and always adds to the count.
    f.updater.UpdateActionsNow();
    EXPECT_EQ(f.updater.PassCount(), base + 3);
}

// An exception from OnUpdate is reported in one warning box. The same pass still updates the
// fixture's visible action. The next pass throws again, yet the expected box count stays at 1.
TEST(ActionUpdater, AThrowingUpdateIsReportedOnce)
{
    uitest::Settings settings;
    UpdaterFixture f;
    TKitAction broken("Broken");
    broken.OnUpdate = [](QObject *) { throw std::runtime_error("no <project> open"); };
    auto *brokenClient = new TGlowButton(&f.window);
    brokenClient->SetAction(&broken);
    brokenClient->show();
    int boxes = 0;
    QString text;
    // Each box is closed as soon as it appears, so the pass is not held up; its HTML is kept for
    // the text check.
    uitest::WhenBoxUp([&](TMBWarnForm *box) {
        ++boxes;
        text = box->Html();
        box->close();
    });
    f.updater.UpdateActionsNow();
    EXPECT_EQ(boxes, 1);
    // Accepts the message either escaped or raw, since only the wording is under test.
    EXPECT_TRUE(text.contains("no &lt;project&gt; open") || text.contains("no <project> open")) << text.toStdString();
    EXPECT_EQ(f.visibleUpdates, 1);
    f.updater.UpdateActionsNow();
    EXPECT_EQ(f.visibleUpdates, 2);
    EXPECT_EQ(boxes, 1);
}

// Installs the shared hint with a 200-pixel width limit. The destructor hides it so a standing
// hint does not carry into the next case.
struct HintFixture {
    HintFixture() : hint(TOfficeHint::Install()) { hint->SetHintWidth(200); }
    ~HintFixture() { hint->HideHint(); }
    TOfficeHint *hint;
};

// A rich hint from a button and a plain tool tip from an edit both appear in the same hint window.
// Neither takes focus away from the edit.
TEST(OfficeHint, RichAndPlainHintsInOneWindowWithoutFocus)
{
    HintFixture h;
    QWidget window;
    window.resize(300, 100);
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    auto *button = new TGlowButton("Write", &window);
    layout->addWidget(field);
    layout->addWidget(button);
    ASSERT_TRUE(ShowActive(window));
    field->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return field->hasFocus(); }));
    button->SetOfficeHint({"Write Project", {"Writes the compiled project into the controller's flash memory, "
                                             "replacing whatever it held before."},
                           QPixmap()});
    // A tool-tip event sent directly shows the hint at once, without the style's wake-up delay.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(button, &help);
    ASSERT_TRUE(h.hint->IsHintShown());
    EXPECT_TRUE(h.hint->HintMarkup().contains("<b>Write Project</b>"));
    auto *label = h.hint->HintWindow()->findChild<THtmlLabel *>();
    ASSERT_NE(label, nullptr);
    EXPECT_LE(label->width(), 200);
    // More than three text lines tall: the long note must wrap to stay within the 200-pixel limit.
    EXPECT_GT(label->height(), 3 * label->fontMetrics().height());
    EXPECT_TRUE(field->hasFocus());
    // The flag is why the edit keeps focus while the hint window is up.
    EXPECT_TRUE(h.hint->HintWindow()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    h.hint->HideHint();
    EXPECT_FALSE(h.hint->IsHintShown());

    // A plain tool tip with mark-up goes through the same window.
    field->setToolTip("<b>Index</b> of the graphic");
    QHelpEvent plain(QEvent::ToolTip, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(field, &plain);
    EXPECT_TRUE(h.hint->IsHintShown());
    EXPECT_EQ(h.hint->HintMarkup(), "<b>Index</b> of the graphic");
    EXPECT_TRUE(field->hasFocus());
    CancelOfficeHint();
    EXPECT_FALSE(h.hint->IsHintShown());
    // Without a width limit the notes do not wrap.
    h.hint->SetHintWidth(0);
    // The label object found earlier is reused for this hint, so its width can be compared against
    // the limit that no longer applies.
    QApplication::sendEvent(button, &help);
    EXPECT_GT(label->width(), 200);
}

// A button's hint waits for the pointer to rest (the style's wake-up
// delay, as every tool tip does) and comes with a frame around its white
// panel.
TEST(OfficeHint, ButtonHintsWaitForTheUsualDelayAndHaveAFrame)
{
    HintFixture h;
    QWidget window;
    window.resize(300, 120);
    auto *layout = new QVBoxLayout(&window);
    auto *button = new TGlowButton("Write", &window);
    layout->addWidget(button);
    ASSERT_TRUE(ShowActive(window));
    button->SetOfficeHint({"Write Project", {"Writes the project."}, QPixmap()});
    // The wait is measured against the style's tool-tip delay, with 50 ms of slack for timer
    // jitter.
    const int delay = button->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, button);
    QElapsedTimer rested;
    QTest::mouseMove(button, QPoint(6, 6));
    rested.start();
    // Right after the move, no hint may be up yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(h.hint->IsHintShown());
    // Allows up to 20 seconds for slow machines.
    ASSERT_TRUE(PumpUntil([&] { return h.hint->IsHintShown(); }, 20000));
    EXPECT_GE(rested.elapsed(), delay - 50);

    QWidget *hintWindow = h.hint->HintWindow();
    auto *label = hintWindow->findChild<THtmlLabel *>();
    ASSERT_NE(label, nullptr);
    QWidget *panel = label->parentWidget();
    // A one-pixel frame on every side: the window is the panel plus 2 in each direction, and the
    // panel sits at (1,1).
    EXPECT_EQ(hintWindow->size(), panel->size() + QSize(2, 2));
    EXPECT_EQ(panel->pos(), QPoint(1, 1));
    const QImage picture = hintWindow->grab().toImage();
    // Column 0 is the frame and column 3 lies inside the white panel. Both are sampled at mid
    // height, away from the corners.
    const QColor edge = picture.pixelColor(0, picture.height() / 2);
    const QColor inside = picture.pixelColor(3, picture.height() / 2);
    EXPECT_LT(edge.lightness(), 160) << edge.name().toStdString();
    EXPECT_EQ(inside, QColor(Qt::white));
    h.hint->HideHint();
}

// A window that opens (a dialog, a message box) takes a standing hint
// away, wherever it was shown; a menu that drops down or a tool tip does
// not.
TEST(OfficeHint, AWindowThatOpensTakesTheHintAway)
{
    HintFixture h;
    QWidget window;
    window.resize(300, 100);
    auto *field = new QLineEdit(&window);
    ASSERT_TRUE(ShowActive(window));
    // Shows the hint directly at a point on the edit and reports whether it is up. It re-arms the
    // hint before each window is opened.
    auto showHint = [&] {
        h.hint->ShowHintAt(field, field->mapToGlobal(QPoint(5, 5)), "sum = 3");
        return h.hint->IsHintShown();
    };

    ASSERT_TRUE(showHint());
    QMenu menu(&window);
    menu.addAction("Copy");
    menu.popup(window.mapToGlobal(QPoint(10, 10)));
    // The menu opens through the event loop, so the check waits for it before confirming that the
    // hint still stands.
    ASSERT_TRUE(PumpUntil([&] { return menu.isVisible(); }));
    EXPECT_TRUE(h.hint->IsHintShown());
    menu.close();

    // Both a modeless and a modal dialog must hide the hint by the time show() returns. show()
    // does not block, even for the modal one.
    for (const bool modal : {false, true}) {
        SCOPED_TRACE(modal ? "modal" : "modeless");
        ASSERT_TRUE(showHint());
        QDialog dialog(&window);
        dialog.setModal(modal);
        dialog.show();
        EXPECT_FALSE(h.hint->IsHintShown());
        dialog.close();
    }
}

// Four panels across a 500-wide bar: 100, 120 and 80 pixels wide, with the last one stretching.
TEST(OfficeStatusBar, PanelsClickDrawAndAnimate)
{
    QWidget window;
    window.resize(500, 30);
    auto *bar = new TOfficeStatusBar(&window);
    bar->setGeometry(0, 0, 500, 24);
    bar->SetPanelCount(4);
    bar->OfficePanel(0)->SetPanelWidth(100);
    bar->OfficePanel(1)->SetPanelWidth(120);
    bar->OfficePanel(2)->SetPanelWidth(80);
    bar->OfficePanel(3)->SetStretch(true);
    ASSERT_TRUE(ShowActive(window));
    std::vector<int> clicks;
    bar->OnPanelClick = [&](int i) { clicks.push_back(i); };
    QTest::mouseClick(bar->OfficePanel(1), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(bar->OfficePanel(3), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, (std::vector<int>{1, 3}));
    // Panel 1 starts at 101, one past panel 0's 100 pixels. The stretching last panel ends one
    // short of the bar's final column, 499.
    EXPECT_EQ(bar->PanelRect(1).left(), 101);
    EXPECT_EQ(bar->GlobalPanelRect(1).topLeft(), bar->mapToGlobal(bar->PanelRect(1).topLeft()));
    EXPECT_EQ(bar->PanelRect(3).right(), 499 - 1);

    // Owner-draw panels get their rectangle.
    std::vector<std::pair<int, QRect>> drawn;
    bar->OnDrawPanel = [&](QPainter &, const QRect &r, int i) { drawn.emplace_back(i, r); };
    // Owner-draw routes painting to OnDrawPanel with the panel's index and its whole local
    // rectangle.
    bar->OfficePanel(2)->SetStyle(spsOwnerDraw);
    QImage shot(bar->OfficePanel(2)->size(), QImage::Format_RGB32);
    bar->OfficePanel(2)->render(&shot);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back().first, 2);
    EXPECT_EQ(drawn.back().second, QRect(QPoint(0, 0), bar->OfficePanel(2)->size()));

    // A progress panel fills in its level colour.
    TOfficeStatusPanel *progress = bar->OfficePanel(1);
    progress->SetStyle(spsProgress);
    // Thresholds at 50 and 80. Positions 30, 60, 90 and 100 are expected to pick LevelColors 0, 1,
    // 2 and 3.
    bar->Level1Percent = 50;
    bar->Level2Percent = 80;
    const struct {
        int position;
        int level;
    } levels[] = {{30, 0}, {60, 1}, {90, 2}, {100, 3}};
    for (const auto &c : levels) {
        progress->SetProgress({0, 100, c.position, "", "", true, false});
        QImage image(progress->size(), QImage::Format_RGB32);
        progress->render(&image);
        // Pixel (5,6) lies inside the filled part for every position tried, so it shows the level
        // colour.
        EXPECT_EQ(image.pixelColor(5, 6), bar->LevelColors[c.level]) << c.position;
    }
    EXPECT_EQ(progress->ProgressText(), "100%");
    // The expected text shows the raw position 50 between the two strings, not a share of 200.
    progress->SetProgress({0, 200, 50, "Flash ", " used", false, false});
    EXPECT_EQ(progress->ProgressText(), "Flash 50 used");

    // An animation panel moves through its frames.
    TOfficeStatusPanel *busy = bar->OfficePanel(0);
    std::vector<QPixmap> frames;
    for (QColor c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
        QPixmap pm(16, 16);
        pm.fill(c);
        frames.push_back(pm);
    }
    busy->SetStyle(spsAnimation);
    // Three solid frames. Waiting until frame 2 shows the panel advanced through them while
    // animating.
    busy->SetAnimation(frames, 20);
    busy->SetAnimating(true);
    EXPECT_TRUE(PumpUntil([&] { return busy->AnimationFrame() == 2; }));
    busy->SetAnimating(false);

    // Hints of a panel reach its rich hint.
    busy->SetHintTitle("Transfer");
    busy->SetHintNotes("Writing 12 %");
    EXPECT_EQ(OfficeHint(busy).Title, "Transfer");
    EXPECT_EQ(OfficeHint(busy).Notes, QStringList{"Writing 12 %"});
}

// While active, TProgressStatus takes over panel 1. It makes the panel owner-draw, paints through
// the panel's OnDrawPanel, and forwards clicks with the panel as host.
TEST(OfficeStatusBar, TransferProgressDrawsThroughAPanel)
{
    uitest::Settings settings;
    TOfficeStatusBar bar;
    bar.resize(600, 24);
    bar.SetPanelCount(2);
    bar.OfficePanel(1)->SetStretch(true);
    bar.show();
    TOfficeStatusPanel *panel = bar.OfficePanel(1);
    TProgressStatus progress(panel, 1);
    panel->OnDrawPanel = [&](QPainter &p, const QRect &r) { progress.DrawPanel(p, r); };
    int clicks = 0;
    progress.OnPanelClick = [&](TStatusPanelHost *host) {
        EXPECT_EQ(host, panel);
        ++clicks;
    };
    progress.SetActive(true);
    EXPECT_TRUE(panel->OwnerDraw());
    // The panel's own text becomes a single blank while the progress drawing stands in for it.
    EXPECT_EQ(panel->PanelText(), " ");
    progress.OnProgress(5);
    // Repeating the same progress value must ask for no further repaint.
    const int after = panel->RepaintRequests();
    progress.OnProgress(5);
    EXPECT_EQ(panel->RepaintRequests(), after);
    progress.OnProgress(50);
    EXPECT_EQ(progress.DrawnText(), "50%");
    // The bar's level colour fills the drawn half.
    bar.LevelColors[0] = QColor(0xFF, 0x00, 0x00);
    QImage image(panel->size(), QImage::Format_RGB32);
    panel->render(&image);
    int red = 0;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            red += image.pixelColor(x, y) == QColor(0xFF, 0x00, 0x00);
    EXPECT_GT(red, 0);
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    progress.SetActive(false);
    EXPECT_FALSE(panel->OwnerDraw());
}

} // namespace
