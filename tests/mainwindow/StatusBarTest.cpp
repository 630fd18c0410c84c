#include "tests/support/PaintCounter.h"
#include "tests/support/WaitUntil.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/StatusFormat.h"
#include "ui/MsgBoxHook.h"

#include <QProgressBar>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// Each panel's width as the bar gives it with nothing lent.
std::map<int, int> OwnWidths(TMainStatusBar &bar)
{
    std::map<int, int> widths;
    for (int i = 0; i < TMainStatusBar::kPanels; ++i)
        widths[i] = bar.Panel(i)->PanelWidth();
    return widths;
}

// The bar as a window at 200 % shows it: its font doubled, 800 pixels wide.
void ShowAtTwoHundredPercent(TMainStatusBar &bar)
{
    bar.show();
    QFont font = bar.font();
    font.setPointSizeF(font.pointSizeF() * 2);
    bar.setFont(font);
    bar.resize(800, 24);
}

TEST(StatusFormat, FlashUse)
{
    const QLocale c(QLocale::C);
    const uint32_t MiB64 = 64u << 20;
    struct Case {
        uint32_t used, flash;
        const char *suffix;
        int position;
        bool dark;
    };
    const Case cases[] = {
        {0, MiB64, " (0%)", 0, false},
        {1, MiB64, " (1%)", 1, false},
        {MiB64 / 2, MiB64, " (50%)", 50, false},
        {MiB64, MiB64, " (100%)", 100, false},
        {MiB64 + 1, MiB64, " (>100%)", 100, true},
        {100, 512, "", 19, false}, // below 1 KiB: the size alone
        {0, 0, "", 0, false},
    };
    for (const Case &k : cases) {
        const TFlashUseLook look = FlashUseLook(k.used, k.flash, c);
        EXPECT_TRUE(look.text.endsWith(QString::fromLatin1(k.suffix))) << look.text.toStdString();
        if (!*k.suffix) {
            EXPECT_FALSE(look.text.contains('%')) << look.text.toStdString();
        }
        EXPECT_EQ(look.position, k.position) << k.used;
        EXPECT_EQ(look.dark, k.dark) << k.used;
    }
}

TEST(StatusFormat, ProcessingTime)
{
    const QLocale german(QLocale::German);
    const QLocale c(QLocale::C);
    struct Case {
        int64_t ms;
        const QLocale *locale;
        QString text;
        int image;
    };
    const Case cases[] = {
        {1234, &c, " 1.23 s", 6}, {1234, &german, " 1,23 s", 6}, {999, &c, " 999 ms", 6},
        {1005, &c, " 1.00 s", 6}, {61010, &c, " 61.01 s", 6}, {-1, &c, " 12:00:00", 7}, {0, &c, "", -1},
    };
    for (const Case &k : cases) {
        const TPanelLook look = ProcessingTimeLook(k.ms, *k.locale, "12:00:00");
        EXPECT_EQ(look.text, k.text) << k.ms;
        EXPECT_EQ(look.image, k.image) << k.ms;
    }
    EXPECT_EQ(ProcessingTimeLook(5, c, "").hintTitle, "Execution Time");
    EXPECT_EQ(ProcessingTimeLook(-5, c, "").hintTitle, "Time Stamp");
    EXPECT_TRUE(ProcessingTimeLook(0, c, "").hintTitle.isEmpty());
}

TEST(StatusBar, ConnectionStates)
{
    struct Case {
        int state, image;
        const char *title;
        const char *notes;
    };
    const Case cases[] = {
        {1, 3, "Connection State", "The Vyla panel is connected via USB (HID interface)."},
        {2, 10, "Connection State", "The Vyla panel is connected via USB (WinUSB interface)."},
        {3, 4, "Connection State", "The Vyla panel is connected via Ethernet."},
        {4, 5, "Data Transfer", "Data transfer in progress.\nClick on this icon to cancel the transfer."},
        {5, 11, "Connection State", "The Vyla panel is currently simulated."},
        {0, -1, "Connection State", "No Vyla panel is connected."},
    };
    TMainStatusBar bar;
    for (const Case &k : cases) {
        bar.ShowConnectionState(k.state);
        EXPECT_EQ(bar.Panel(7)->PictureIndex(), k.image);
        EXPECT_EQ(bar.Panel(7)->HintTitle(), k.title);
        EXPECT_EQ(bar.Panel(7)->HintNotes(), k.notes);
    }
    bar.ShowConnectionState(3);
    const int updates = bar.ConnectionUpdates();
    bar.ShowConnectionState(3);
    EXPECT_EQ(bar.ConnectionUpdates(), updates); // the same state changes nothing
    bar.ClearConnectionIcon();
    EXPECT_EQ(bar.Panel(7)->PictureIndex(), -1);
    bar.ShowConnectionState(3); // shown again after a clear
    EXPECT_EQ(bar.Panel(7)->PictureIndex(), 4);
    EXPECT_EQ(bar.ConnectionUpdates(), updates + 1);
}

// Steps that come faster than the screen shows them are painted together;
// the value is always the latest, a held-back step is painted soon after,
// and the final step at once. Which steps are held back depends on the
// clock, so only what holds either way is checked.
TEST(StatusBar, ProgressStepsKeepTheirValueAndTheLastOneIsPainted)
{
    TMainStatusBar bar;
    bar.resize(1200, 24);
    bar.show();
    QCoreApplication::processEvents();
    vylatest::TPaintCounter counter;
    QProgressBar *progress = bar.ProgressBar();
    progress->installEventFilter(&counter);
    const auto waitForPaint = [&] {
        EXPECT_TRUE(vylatest::WaitUntil([&] { return progress->updatesEnabled() && counter.paints > 0; }));
    };

    bar.ShowStatusProgress(" of %d files processed", 40, 0);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_GE(counter.paints, 1); // the bar appears painted
    for (int step = 1; step < 40; ++step) {
        bar.ShowStatusProgress(" of %d files processed", 40, step);
        ASSERT_EQ(progress->value(), step);
    }
    // A held-back step is painted without a further call.
    counter.paints = 0;
    waitForPaint();
    EXPECT_TRUE(progress->updatesEnabled());
    EXPECT_GE(counter.paints, 1);

    bar.ShowStatusProgress(" of %d files processed", 40, 39);
    counter.paints = 0;
    bar.ShowStatusProgress(" of %d files processed", 40, 40);
    EXPECT_EQ(progress->value(), 40);
    EXPECT_TRUE(progress->updatesEnabled());
    EXPECT_GE(counter.paints, 1);

    // Ending or replacing the progress never leaves the bar without paints.
    for (bool text : {false, true}) {
        bar.ShowStatusProgress(" of %d items", 30, 1);
        bar.ShowStatusProgress(" of %d items", 30, 2);
        if (text)
            bar.ShowStatusText("Saving");
        else
            bar.ClearStatusText();
        EXPECT_FALSE(progress->isVisible());
        EXPECT_TRUE(progress->updatesEnabled());
        counter.paints = 0;
        bar.ShowStatusProgress(" of %d files processed", 5, 1);
        EXPECT_TRUE(progress->isVisible());
        EXPECT_EQ(progress->format(), "%p% of 5 files processed");
        EXPECT_EQ(progress->value(), 1);
        EXPECT_GE(counter.paints, 1);
    }
    progress->removeEventFilter(&counter);
}

// The flash use changes with every graphic a batch adds: each value is
// there at once, and the panel paints the last one without a further call.
TEST(StatusBar, FlashUseValuesAreSetAtOnceAndTheLastIsPainted)
{
    TMainStatusBar bar;
    bar.resize(1200, 24);
    bar.show();
    QCoreApplication::processEvents();
    vylatest::TPaintCounter counter;
    TOfficeStatusPanel *panel = bar.Panel(5);
    panel->installEventFilter(&counter);
    const uint32_t flash = 64u << 20;
    for (uint32_t used = 1; used <= 60; ++used) {
        bar.ShowFlashUse(true, used << 20, flash);
        ASSERT_EQ(panel->ProgressPosition(), FlashUseLook(used << 20, flash).position);
        ASSERT_EQ(panel->PanelText(), FlashUseLook(used << 20, flash).text);
    }
    bar.ShowFlashUse(false, 0, 0);
    EXPECT_TRUE(panel->PanelText().isEmpty());
    EXPECT_FALSE(panel->OwnerDraw());
    counter.paints = 0;
    EXPECT_TRUE(vylatest::WaitUntil([&] { return panel->updatesEnabled() && counter.paints > 0; }));
    EXPECT_TRUE(panel->updatesEnabled());
    EXPECT_GE(counter.paints, 1);
    panel->removeEventFilter(&counter);
}

// A note (what a finished write changed) stands whole on the status
// text's panel, without the busy animation, at 100 % and at 200 % and in a
// bar too narrow for one line; the panels with a text of their own that
// lent it room have them back once another text takes its place, and all
// of them once the text goes.
TEST(StatusBar, ANoteShowsWholeAndGivesItsRoomBack)
{
    TMainStatusBar bar;
    bar.show();
    const std::map<int, int> ownWidths = OwnWidths(bar);
    const int ownMinimum = bar.minimumHeight();
    bar.ShowControllerModel("QKT6390", false);
    bar.ShowFlashUse(true, 951, 128u << 20);
    const QString note = "The project now targets the QKT6390 controller of the simulated panel (before: QKT6380).";
    const QFont normal = bar.font();
    const struct {
        int barWidth;
        qreal fontScale;
    } looks[] = {{1600, 1.0}, {1070, 1.0}, {800, 2.0}, {500, 2.0}};
    for (const auto &look : looks) {
        SCOPED_TRACE(look.barWidth);
        SCOPED_TRACE(look.fontScale);
        QFont font = normal;
        font.setPointSizeF(normal.pointSizeF() * look.fontScale);
        bar.setFont(font);
        bar.resize(look.barWidth, 24);
        bar.ShowStatusNote(note);
        EXPECT_EQ(bar.Panel(1)->PanelText(), note);
        EXPECT_FALSE(bar.Animating());
        EXPECT_TRUE(bar.NoteWaitsToGo());
        // A window's layout gives the bar the height it asks.
        bar.resize(look.barWidth, std::max(bar.height(), bar.minimumHeight()));
        QCoreApplication::processEvents();
        TMainStatusPanel *panel = bar.Panel(1);
        panel->grab(); // paints the panel, which notes whether it cut the text
        EXPECT_FALSE(panel->TextElided()) << panel->width();
        const int lines = panel->LinesForWidth(panel->width());
        if (lines > 1) {
            EXPECT_GE(panel->height(), lines * panel->fontMetrics().lineSpacing()) << lines << " lines";
        }
        for (const int lender : {2, 3, 4, 5})
            EXPECT_TRUE(bar.Panel(lender)->PanelWidth() == ownWidths.at(lender) || bar.Panel(lender)->PanelWidth() == 0)
                << "panel " << lender << ": " << bar.Panel(lender)->PanelWidth();
        EXPECT_EQ(bar.Panel(6)->PanelWidth(), ownWidths.at(6));

        // An ordinary text in its place gives the panels with a text of
        // their own back, borrows only from empty ones, and never wraps.
        bar.ShowStatusText("Processing project file...");
        EXPECT_FALSE(bar.NoteWaitsToGo());
        for (const int kept : {0, 4, 5, 6, 7})
            EXPECT_EQ(bar.Panel(kept)->PanelWidth(), ownWidths.at(kept)) << "panel " << kept;
        EXPECT_EQ(bar.minimumHeight(), ownMinimum);
        bar.ClearStatusText();
        for (int i = 0; i < TMainStatusBar::kPanels; ++i)
            EXPECT_EQ(bar.Panel(i)->PanelWidth(), ownWidths.at(i)) << "panel " << i;
        EXPECT_EQ(bar.minimumHeight(), ownMinimum);
    }
}

// An ordinary status text in the narrow bar of 200 %: the position and the
// editor information lend their room only while they have nothing to
// show, and with both showing something the text is cut, not wrapped.
TEST(StatusBar, AStatusTextBorrowsOnlyFromPanelsWithNothingToShow)
{
    TMainStatusBar bar;
    ShowAtTwoHundredPercent(bar);
    const std::map<int, int> ownWidths = OwnWidths(bar);
    bar.ShowControllerModel("QKT6390", false);
    bar.ShowFlashUse(true, 951, 128u << 20);
    const struct {
        const char *position;
        const char *info;
        bool whole; // where both lend, the text has room at any font
    } cases[] = {{"", "", true}, {"X: 12 Y: 34", "", false}, {"", "Line 1", false}, {"X: 12 Y: 34", "Line 1", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.position);
        SCOPED_TRACE(c.info);
        bar.Panel(2)->SetPanelText(c.position);
        bar.ShowEditorInfo(0, c.info);
        bar.ShowStatusText("Saving project...");
        QCoreApplication::processEvents();
        TMainStatusPanel *status = bar.Panel(1);
        status->grab();
        if (c.whole) {
            EXPECT_FALSE(status->TextElided()) << status->width();
        }
        for (int i = 2; i < TMainStatusBar::kPanels; ++i) {
            if (!bar.Panel(i)->PanelText().isEmpty() || bar.Panel(i)->OwnerDraw()) {
                EXPECT_EQ(bar.Panel(i)->PanelWidth(), ownWidths.at(i)) << "panel " << i;
            }
        }
        EXPECT_EQ(bar.minimumHeight(), 24);
        bar.ClearStatusText();
        bar.Panel(2)->SetPanelText(QString());
        bar.ShowEditorInfo(0, QString());
        for (int i = 0; i < TMainStatusBar::kPanels; ++i)
            EXPECT_EQ(bar.Panel(i)->PanelWidth(), ownWidths.at(i)) << "panel " << i;
    }
    // Nothing left to lend: the text is cut.
    bar.Panel(2)->SetPanelText("X: 12 Y: 34");
    bar.ShowEditorInfo(0, "Line 1");
    bar.ShowStatusText("Saving project... " + QString(60, QLatin1Char('x')));
    bar.Panel(1)->grab();
    EXPECT_TRUE(bar.Panel(1)->TextElided());
}

// A panel that lent its room to the standing status text takes it back the
// moment it has something to show (a project opened meanwhile), and one
// that empties lends it at once: the controller's name and the flash use
// never hide behind a text that has the room it needs.
TEST(StatusBar, APanelThatGetsATextTakesItsRoomBackFromTheStatusText)
{
    TMainStatusBar bar;
    ShowAtTwoHundredPercent(bar);
    const std::map<int, int> ownWidths = OwnWidths(bar);
    const QString text = "Opening the project file and building the previews of its graphics...";
    const struct {
        const char *name;
        int panel;
        std::function<void(bool)> show;
    } lenders[] = {
        {"position", 2, [&](bool on) { bar.Panel(2)->SetPanelText(on ? "X: 12 Y: 34" : QString()); }},
        {"controller", 4, [&](bool on) { bar.ShowControllerModel(on ? "QKT6390" : QString(), false); }},
        {"flash use", 5, [&](bool on) { bar.ShowFlashUse(on, 951, 128u << 20); }},
    };
    for (const auto &l : lenders) {
        SCOPED_TRACE(l.name);
        for (const bool note : {false, true}) {
            SCOPED_TRACE(note ? "note" : "text");
            if (note)
                bar.ShowStatusNote(text);
            else
                bar.ShowStatusText(text);
            ASSERT_EQ(bar.Panel(l.panel)->PanelWidth(), 0) << "the empty panel lends its room";
            l.show(true);
            const bool keepsLending = note && l.panel >= 4; // a note also takes theirs
            EXPECT_EQ(bar.Panel(l.panel)->PanelWidth(), keepsLending ? 0 : ownWidths.at(l.panel));
            l.show(false);
            EXPECT_EQ(bar.Panel(l.panel)->PanelWidth(), 0);
            bar.ClearStatusText();
            for (int i = 0; i < TMainStatusBar::kPanels; ++i)
                EXPECT_EQ(bar.Panel(i)->PanelWidth(), ownWidths.at(i)) << "panel " << i;
        }
    }
}

TEST(StatusBar, PanelsTextsAndTheBusyAnimation)
{
    TMsgBoxHook hook;
    TMainStatusBar bar;
    bar.ShowStatusText("Loading");
    EXPECT_EQ(bar.Panel(1)->PanelText(), "Loading");
    EXPECT_TRUE(bar.Animating());
    hook.BeforeShow(); // a message box comes up
    EXPECT_FALSE(bar.Animating());
    bar.ShowStatusText("");
    EXPECT_TRUE(bar.Panel(1)->PanelText().isEmpty());
    EXPECT_FALSE(hook.OnBeforeShow);

    bar.ShowStatusProgress(" of %d files processed", 10, 3);
    EXPECT_TRUE(bar.ProgressBar()->isVisibleTo(&bar));
    EXPECT_TRUE(bar.ProgressBar()->format().endsWith(" of 10 files processed"));
    bar.ShowStatusProgress(" of %d files processed", 1, 0);
    EXPECT_FALSE(bar.ProgressBar()->isVisibleTo(&bar));

    bar.ShowEditorInfo(1, "ESC A");
    EXPECT_EQ(bar.Panel(3)->PanelText(), " ESC A");
    EXPECT_EQ(bar.Panel(3)->PictureIndex(), 9);
    bar.ShowEditorInfo(0, "");
    EXPECT_EQ(bar.Panel(3)->PictureIndex(), -1);

    bar.ShowFlashUse(true, 1, 64u << 20);
    EXPECT_TRUE(bar.Panel(5)->OwnerDraw());
    EXPECT_EQ(bar.Panel(5)->ProgressPosition(), 1);
    EXPECT_EQ(bar.Panel(5)->HintTitle(), "Flash Memory Size");
    bar.ShowFlashUse(false, 0, 0);
    EXPECT_TRUE(bar.Panel(5)->PanelText().isEmpty());

    bar.ShowControllerModel("VY-43", false);
    EXPECT_EQ(bar.Panel(4)->PanelText(), " VY-43");
    EXPECT_TRUE(bar.Panel(4)->HintNotes().contains("Click to open 'Settings'"));
    bar.ShowControllerModel("VY-43", true);
    EXPECT_FALSE(bar.Panel(4)->HintNotes().contains("Click"));
}

} // namespace
