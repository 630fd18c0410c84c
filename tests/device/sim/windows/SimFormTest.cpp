// The simulator window without a plug-in: its state driven through
// TSimState's setters, as the firmware's callbacks do.
#include "device/link/LinkHooks.h"
#include "device/sim/tone/ToneOut.h"
#include "graphics/preview/PreviewFrame.h"
#include "device/sim/windows/SimInputForm.h"
#include "device/sim/windows/SimKeyboardForm.h"
#include "device/sim/windows/SimPanelList.h"
#include "ui/kit/OfficeStatusBar.h"
#include "foundation/MyRegistry.h"
#include "tests/device/sim/windows/SimWindowsFixture.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using simwin::FormRig;

namespace {

const QString kOptionsSentence = QStringLiteral(
    "<FONT size=\"10\"><BR></FONT>Click to open 'Simulator Options' enabling you to change tone output settings.");

} // namespace

TEST(SimForm, PwmStatesRelaysAndTone)
{
    const struct {
        int mode, frequency, duty;
        bool muted;
        int state;
    } channel0[] = {
        {2, 49, 5000, false, 2},   {2, 15001, 5000, false, 2}, {2, 50, 5000, false, 3},  {2, 15000, 5000, false, 3},
        {2, 15000, 5000, true, 4}, {2, 440, 499, false, 2},    {2, 440, 500, false, 3},  {2, 440, 9500, false, 3},
        {2, 440, 9501, false, 2},  {1, 440, 5000, false, 1},   {0, 440, 5000, false, 0},
    };
    for (const auto &c : channel0)
        EXPECT_EQ(TSimForm::PwmState(0, c.mode, c.frequency, c.duty, c.muted), c.state)
            << c.mode << " " << c.frequency << " " << c.duty;
    EXPECT_EQ(TSimForm::PwmState(1, 0, 440, 5000, false), 5);
    EXPECT_EQ(TSimForm::PwmState(1, 1, 440, 5000, false), 6);
    EXPECT_EQ(TSimForm::PwmState(1, 2, 440, 5000, false), 7);

    // Through the state: a tone plays, a static level stops it.
    FormRig rig;
    rig.form->SetToneMute(false);
    rig.state.SetPwm(0, 440, 5000);
    rig.state.SetPwmMode(0, true);
    rig.form->ApplyState();
    EXPECT_EQ(rig.form->RelayState(0), 3);
    EXPECT_TRUE(rig.form->Tone().IsPlaying());
    EXPECT_EQ(rig.form->Tone().Frequency(), 440);
    EXPECT_EQ(rig.form->Tone().Duration(), 0);
    EXPECT_EQ(rig.form->RelayHintText(0),
              "Relay 0 outputs tone with a frequency of 440 Hz and a duty cycle of 50.00%." + kOptionsSentence);
    rig.form->SetToneMute(true);
    EXPECT_EQ(rig.form->RelayState(0), 4);
    rig.form->SetToneMute(false);
    EXPECT_EQ(rig.form->RelayState(0), 3);
    // Out of the audible range: the PWM text, and the tone stops.
    rig.state.SetPwm(0, 15001, 1234);
    rig.form->ApplyState();
    EXPECT_EQ(rig.form->RelayState(0), 2);
    EXPECT_EQ(rig.form->RelayHintText(0),
              "Relay 0 outputs PWM with a frequency of 15001 Hz and a duty cycle of 12.34%." + kOptionsSentence);
    rig.form->Tone().StopTimerFired();
    EXPECT_FALSE(rig.form->Tone().IsPlaying());
    // A static high level: "is on.", no tone.
    rig.state.SetPwm(0, 1000, 5000);
    rig.form->ApplyState();
    EXPECT_TRUE(rig.form->Tone().IsPlaying());
    rig.state.SetPwmLevel(0, true);
    rig.form->ApplyState();
    EXPECT_EQ(rig.form->RelayState(0), 1);
    rig.form->Tone().StopTimerFired();
    EXPECT_FALSE(rig.form->Tone().IsPlaying());
    rig.state.SetPwmLevel(1, true);
    rig.form->ApplyState();
    EXPECT_EQ(rig.form->RelayState(1), 6);
    EXPECT_EQ(rig.form->RelayHintText(1), "Relay 1 is on.");
    rig.state.SetPwmMode(1, false);
    rig.form->ApplyState();
    EXPECT_EQ(rig.form->RelayHintText(1), "Relay 1 is off.");
    // The test tone of the options page.
    rig.form->TestTone();
    EXPECT_EQ(rig.form->Tone().Frequency(), 880);
    EXPECT_EQ(rig.form->Tone().Duration(), 10);
    EXPECT_TRUE(rig.form->Tone().IsPlaying());
}

TEST(SimForm, BacklightOutputsAndMacroStatus)
{
    FormRig rig;
    EXPECT_EQ(rig.form->BacklightText(), "15/255");
    rig.state.SetBacklightMode(3); // the firmware's fade: the shown mode stays
    rig.state.SetOutput(16, true);
    rig.form->ApplyState();
    EXPECT_EQ(rig.state.OutputMask(), 0u);
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(rig.form->OutputState(n), 2) << n;
    rig.state.SetBacklightIntensity(7, 120);
    rig.state.SetBacklightDimming(-128);
    rig.form->ApplyState();
    EXPECT_EQ(rig.form->BacklightText(), "7/120");
    EXPECT_EQ(rig.form->BacklightPosition(), -128);
    EXPECT_EQ(rig.form->Refresh().Brightness(), -22);
    for (int width : {40, 51, 255})
        EXPECT_EQ(TSimForm::BacklightBarWidth(width, -128), width * 127 / 255);
    EXPECT_EQ(TSimForm::BacklightBarWidth(40, 0), 40);
    EXPECT_EQ(TSimForm::BacklightBarWidth(40, -256), 0);

    rig.state.SetOutputs(0x0005, 0x000F);
    rig.form->ApplyState();
    const int expected[16] = {1, 0, 1, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(rig.form->OutputState(n), expected[n]) << n;
    for (int n : {0, 3, 4, 9, 15})
        EXPECT_EQ(TSimForm::LedX(n, 7), n * 7 + (n / 4) * 4);
    // A single output switched on by the firmware is in use from then on.
    rig.state.SetOutput(9, true);
    rig.form->ApplyState();
    EXPECT_EQ(rig.form->OutputState(9), 1);

    // Macro: panel 6 shows it and a click sends the quiet NOP.
    int nops = 0;
    rig.form->OnStopMacro = [&nops] {
        ++nops;
        return true;
    };
    rig.state.SetMacroRunning(true);
    rig.form->ApplyState();
    EXPECT_TRUE(rig.form->MacroShown());
    rig.form->StatusBar()->OnPanelClick(6);
    EXPECT_EQ(nops, 1);
    rig.state.SetMacroRunning(false);
    rig.form->ApplyState();
    rig.form->StatusBar()->OnPanelClick(6);
    EXPECT_EQ(nops, 1);
    // Panels 0 and 1 open the options.
    int options = 0;
    rig.form->OnOpenOptions = [&options] { ++options; };
    rig.form->StatusBar()->OnPanelClick(0);
    rig.form->StatusBar()->OnPanelClick(1);
    rig.form->StatusBar()->OnPanelClick(3);
    EXPECT_EQ(options, 2);

    // A firmware restart resets PWM, outputs and macro.
    rig.state.SetPwm(0, 440, 5000);
    rig.state.SetPwmMode(0, true);
    rig.form->ApplyState();
    rig.state.Reset();
    rig.form->ApplyState();
    EXPECT_EQ(rig.form->RelayState(0), 0);
    EXPECT_EQ(rig.form->OutputState(0), 2);
}

TEST(SimForm, CaptionOrientationAndPanelList)
{
    FormRig rig;
    rig.form->SelectPanel(1143, 1);
    EXPECT_EQ(rig.form->windowTitle(), "Vyla Simulator VY43T-480 (480 x 272 Pixel)");
    EXPECT_EQ(rig.form->Preview()->DisplayImage().size(), QSize(480, 272));
    EXPECT_TRUE(rig.form->UseTouchItem()->isEnabled());
    EXPECT_TRUE(rig.form->UseTouchItem()->isChecked());
    rig.state.SetOrientation(1);
    rig.form->ApplyState();
    EXPECT_EQ(rig.form->windowTitle(), "Vyla Simulator VY43T-480 (480 x 272 Pixel) - Orientation 90°");
    EXPECT_EQ(rig.form->Preview()->DisplayImage().size(), QSize(272, 480));
    rig.form->SelectPanel(1144, 2);
    EXPECT_EQ(rig.form->windowTitle(), "Vyla Simulator VY70-800 (800 x 480 Pixel)");
    EXPECT_FALSE(rig.form->UseTouchItem()->isEnabled());

    // The rows: panels without "SimFeatures" are left out.
    const std::vector<TSimPanelRow> current = SimPanelRows(*rig.catalogue, false);
    const std::vector<TSimPanelRow> all = SimPanelRows(*rig.catalogue, true);
    ASSERT_EQ(current.size(), 4u);
    ASSERT_EQ(all.size(), 5u);
    for (const TSimPanelRow &row : all)
        EXPECT_NE(row.panelId, 1152);
    EXPECT_EQ(all[0].size, "4.3\"");
    EXPECT_EQ(all[0].pixels, "480x272");
    EXPECT_EQ(all[0].flash, "32 MB");
    EXPECT_EQ(all[0].touch, "(Res.)/None");
    EXPECT_EQ(all[1].touch, "PCAP");
    EXPECT_EQ(all[2].flash, "128 MB");
    EXPECT_EQ(all[2].touch, "Resistive");
    EXPECT_EQ(all[3].flash, "2 MB");
    EXPECT_EQ(all[3].touch, "");
    EXPECT_EQ(all[4].flash, "32 MB");

    // Choosing the shown row raises nothing; another panel raises its id
    // and touch kind.
    std::vector<std::pair<int, int>> changes;
    rig.form->OnPanelChange = [&changes](int id, int touch) { changes.emplace_back(id, touch); };
    TSimPanelList *list = rig.form->PanelList();
    ASSERT_TRUE(list->OnSelect);
    list->OnSelect(1144);
    EXPECT_TRUE(changes.empty());
    list->OnSelect(1153);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::make_pair(1153, 1));
    // A panel missing from the current list switches to all panels.
    EXPECT_FALSE(list->ShowsAll());
    rig.form->SelectPanel(1150, 1);
    EXPECT_TRUE(list->ShowsAll());
    EXPECT_EQ(list->SelectedPanel(), 1150);
    EXPECT_FALSE(list->ShowAllButton()->isEnabled());
    // "Use Panel with Touch" raises the shown panel with the new flag.
    rig.form->SelectPanel(1143, 0);
    rig.form->UseTouchItem()->trigger();
    EXPECT_EQ(changes.back(), std::make_pair(1143, 1));
}

TEST(SimForm, MouseTouchesTheDisplay)
{
    FormRig rig;
    rig.form->SelectPanel(1143, 1);
    rig.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.form.get()));
    auto *view = dynamic_cast<TPreviewFrame *>(rig.form->Preview());
    ASSERT_NE(view, nullptr);
    QWidget *canvas = view->PaintBox();
    std::vector<std::array<int, 3>> touches;
    rig.form->OnTouch = [&touches](int kind, int x, int y) { touches.push_back({kind, x, y}); };
    for (int zoom : {100, 200, 150}) {
        SCOPED_TRACE(zoom);
        view->SetFitMode(0);
        view->ZoomTo(zoom);
        touches.clear();
        const QPoint origin = view->GetDisplayOrigin();
        const auto at = [zoom, origin](int x, int y) {
            return origin + QPoint((x * zoom + 99) / 100, (y * zoom + 99) / 100);
        };
        QTest::mousePress(canvas, Qt::LeftButton, {}, at(12, 7));
        QTest::mouseMove(canvas, at(20, 9));
        EXPECT_EQ(rig.form->PointerText(), "20/9 px");
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, at(20, 9));
        ASSERT_EQ(touches.size(), 3u);
        EXPECT_EQ(touches[0], (std::array<int, 3>{0, 12, 7}));
        EXPECT_EQ(touches[1], (std::array<int, 3>{1, 20, 9}));
        EXPECT_EQ(touches[2], (std::array<int, 3>{2, 20, 9}));
        // Leaving the display while pressed ends the touch at (0, 0).
        touches.clear();
        QTest::mousePress(canvas, Qt::LeftButton, {}, at(12, 7));
        const QPoint margin(2, zoom / 50);
        QTest::mouseMove(canvas, margin);
        EXPECT_EQ(rig.form->PointerText(), "");
        EXPECT_FALSE(rig.form->Touching());
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, margin);
        ASSERT_EQ(touches.size(), 2u);
        EXPECT_EQ(touches[1], (std::array<int, 3>{2, 0, 0}));
    }
    view->ZoomTo(100);
    QTest::mouseMove(canvas, view->GetDisplayOrigin() + QPoint(12, 7));
    EXPECT_EQ(rig.form->PointerText(), "12/7 px");
}

TEST(SimForm, CloseAsksUnlessSilentAndStoresTheViewSettings)
{
    vylatest::AnsweringUserInteraction user;
    {
        TMyRegistry registry;
        registry.WriteInteger("ZoomFactor", 150, "SimulatorPreview");
        registry.WriteInteger("AntiAlias100Percent", 1, "SimulatorPreview");
        registry.WriteInteger("SimulateBacklightIntensity", 0, "SimulatorPreview");
        registry.WriteInteger("ShowInputForm", 1, "SimulatorPreview");
        registry.WriteInteger("ShowKeyboardForm", 0, "SimulatorPreview");
    }
    FormRig rig;
    int closed = 0;
    rig.form->OnClosed = [&closed] { ++closed; };
    rig.form->SelectPanel(1143, 1);
    // The first show places the windows and fits the zoom; later shows
    // take the stored zoom.
    rig.form->show();
    rig.form->hide();
    rig.form->ShowWindows();
    EXPECT_TRUE(rig.form->IsVisible());
    EXPECT_EQ(rig.form->Preview()->GetZoom(), 150);
    EXPECT_EQ(rig.form->Preview()->GetFitMode(), 0);
    EXPECT_TRUE(rig.form->GetAntiAlias());
    EXPECT_FALSE(rig.form->GetSimulateBacklight());
    EXPECT_TRUE(rig.form->Inputs()->isVisible());
    EXPECT_FALSE(rig.form->Keyboard()->isVisible());

    // Cancel keeps the window.
    user.answers.push_back(IDCANCEL);
    rig.form->close();
    EXPECT_TRUE(rig.form->IsVisible());
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_EQ(user.texts[0], "Terminating Simulation\fClosing this window will terminate the simulation.\n\n"
                             "Close the window now ?");
    EXPECT_EQ(user.keys[0], "CloseSimWindow");
    EXPECT_EQ(closed, 0);
    // OK closes and raises closed once.
    user.answers.push_back(IDOK);
    rig.form->Preview()->SetFitMode(-2);
    rig.form->close();
    EXPECT_FALSE(rig.form->IsVisible());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(rig.form->Inputs()->isVisible());
    {
        TMyRegistry registry;
        EXPECT_EQ(registry.ReadInteger("ZoomFactor", 0, "SimulatorPreview"), -2);
        EXPECT_EQ(registry.ReadInteger("AntiAlias100Percent", 0, "SimulatorPreview"), 1);
        EXPECT_EQ(registry.ReadInteger("SimulateBacklightIntensity", 1, "SimulatorPreview"), 0);
        EXPECT_EQ(registry.ReadInteger("ShowInputForm", 0, "SimulatorPreview"), 1);
        EXPECT_EQ(registry.ReadInteger("ShowKeyboardForm", 1, "SimulatorPreview"), 0);
    }

    // Shown again with the stored fit width; a silent close neither asks
    // nor raises closed.
    rig.form->ShowWindows();
    EXPECT_EQ(rig.form->Preview()->GetFitMode(), -2);
    rig.form->CloseSilently();
    EXPECT_FALSE(rig.form->IsVisible());
    EXPECT_EQ(user.texts.size(), 2);
    EXPECT_EQ(closed, 1);

    // ZoomFactor 0 is fit window.
    {
        TMyRegistry registry;
        registry.WriteInteger("ZoomFactor", 0, "SimulatorPreview");
    }
    rig.form->ShowWindows();
    EXPECT_EQ(rig.form->Preview()->GetFitMode(), -1);
    rig.form->CloseSilently();
}

TEST(SimForm, ArrangeWindowsPlacesTheWindowsTopRight)
{
    const struct {
        const char *name;
        TSimArrangeInput in;
        TSimArrangeResult out;
    } cases[] = {
        {"no tool windows yet: client width 492",
         {QRect(0, 0, 1920, 1080), 0, 0, false, QSize(500, 300), QSize(400, 250)},
         {QRect(1920 - 492, 5, 492, 350), QPoint(1915 - 500, 360), QPoint(1915 - 400, 665), false}},
        {"keyboard client width and a frame",
         {QRect(100, 20, 1600, 900), 10, 600, false, QSize(610, 300), QSize(400, 250)},
         {QRect(1700 - 610, 25, 610, 350), QPoint(1695 - 610, 380), QPoint(1695 - 400, 685), false}},
        {"invisible borders: 5 pixels inside",
         {QRect(0, 0, 1920, 1080), 0, 0, true, QSize(500, 300), QSize(400, 250)},
         {QRect(1915 - 492, 5, 492, 350), QPoint(1915 - 500, 360), QPoint(1915 - 400, 665), false}},
        {"small screen: the inputs window moves up to bottom - 40",
         {QRect(0, 0, 1024, 700), 0, 0, false, QSize(500, 300), QSize(400, 250)},
         {QRect(1024 - 492, 5, 492, 350), QPoint(1019 - 500, 360), QPoint(1019 - 400, 660), true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TSimArrangeResult out = ArrangeSimWindows(c.in);
        EXPECT_EQ(out.sim, c.out.sim);
        EXPECT_EQ(out.keyboard, c.out.keyboard);
        EXPECT_EQ(out.inputs, c.out.inputs);
        EXPECT_EQ(out.inputsRaised, c.out.inputsRaised);
    }
}

// The arranged windows open whole on the work area, even where the screen
// is too small for the places the arrangement gives them.
TEST(SimForm, WindowsOpenWholeOnTheWorkArea)
{
    vylatest::AnsweringUserInteraction user;
    {
        TMyRegistry registry;
        for (const char *section : {"SimWindowSizeAndPosition", "SimInputsPosition", "SimKeyboardPosition"})
            registry.EraseSection(section);
        registry.WriteInteger("ShowInputForm", 1, "SimulatorPreview");
        registry.WriteInteger("ShowKeyboardForm", 1, "SimulatorPreview");
    }
    FormRig rig;
    rig.form->SelectPanel(1143, 1);
    rig.form->ShowWindows();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const std::vector<QWidget *> windows{rig.form.get(), rig.form->Inputs(), rig.form->Keyboard()};
    const auto inside = [&] {
        for (QWidget *w : windows)
            if (!w->isVisible() || !area.contains(w->frameGeometry()))
                return false;
        return true;
    };
    QElapsedTimer waited;
    waited.start();
    while (!inside() && waited.elapsed() < 10000)
        QTest::qWait(20);
    for (QWidget *w : windows) {
        const QRect f = w->frameGeometry();
        EXPECT_TRUE(area.contains(f)) << w->objectName().toStdString() << " " << f.x() << "," << f.y() << " " << f.width()
                                      << "x" << f.height();
    }
    // The simulator's own window sits at the top right, its frame 5 pixels
    // below the area's top.
    EXPECT_EQ(rig.form->frameGeometry().top(), area.top() + 5);
    rig.form->CloseSilently();
}

// A run at 100 % stored the window in the screen's pixels. A start at a
// larger scale gives it back its size of then, so that the display fits
// it at the zoom it had: at 200 % one screen pixel for each of the
// display's, where the stored pixels alone gave a quarter. At 100 % it
// comes back as stored. Older stores did not say their scale.
TEST(SimForm, AWindowStoredAtOneHundredPercentKeepsItsSizeAndTheDisplayReadable)
{
    vylatest::AnsweringUserInteraction user;
    const QSize stored(668, 350);
    for (bool scaleWritten : {true, false}) {
        SCOPED_TRACE(scaleWritten ? "scale written" : "scale not written");
        {
            TMyRegistry registry;
            registry.EraseSection("SimWindowSizeAndPosition");
            registry.WriteInteger("Left", 40, "SimWindowSizeAndPosition");
            registry.WriteInteger("Top", 20, "SimWindowSizeAndPosition");
            registry.WriteInteger("Width", stored.width(), "SimWindowSizeAndPosition");
            registry.WriteInteger("Height", stored.height(), "SimWindowSizeAndPosition");
            registry.WriteInteger("State", 0, "SimWindowSizeAndPosition");
            if (scaleWritten)
                registry.WriteInteger("ScalePercent", 100, "SimWindowSizeAndPosition");
            registry.WriteInteger("ZoomFactor", 0, "SimulatorPreview");
            registry.WriteInteger("ShowInputForm", 0, "SimulatorPreview");
            registry.WriteInteger("ShowKeyboardForm", 0, "SimulatorPreview");
        }
        FormRig rig;
        rig.form->SelectPanel(1144, 2); // 800 x 480
        rig.form->ShowWindows();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.form.get()));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const double ratio = rig.form->devicePixelRatioF();
        QElapsedTimer waited;
        waited.start();
        while ((rig.form->size() != stored || !area.contains(rig.form->frameGeometry())) && waited.elapsed() < 10000)
            QTest::qWait(20);
        // Stored at 100 %, the pixels are the size in this scale's units.
        EXPECT_EQ(rig.form->size(), stored);
        EXPECT_TRUE(area.contains(rig.form->frameGeometry()));
        // Fitted: the zoom a first start at 100 % gives this display, which
        // at 200 % is a screen pixel for each of the display's.
        EXPECT_EQ(rig.form->Preview()->GetFitMode(), -1);
        const int zoom = rig.form->Preview()->GetZoom();
        EXPECT_GE(zoom, 50);
        if (ratio >= 2) {
            EXPECT_GE(zoom * ratio, 100) << zoom;
        }
        rig.form->CloseSilently();
    }
}

TEST(SimForm, RefreshCopiesTheFrameAtTheOffsetWithinTheMemory)
{
    FormRig rig;
    rig.form->SelectPanel(1151, 0); // 320 x 240
    QImage &image = rig.form->Preview()->DisplayImage();
    ASSERT_EQ(image.size(), QSize(320, 240));
    auto *pixels = reinterpret_cast<uint16_t *>(rig.memory.data() + 4096);
    pixels[0] = 0x1234;
    pixels[320 * 240 - 1] = 0x4321;
    rig.state.SetDisplayOffset(4096);
    rig.state.RequestRefresh();
    rig.form->ApplyState();
    EXPECT_EQ(rig.form->Refresh().CopyCount(), 1);
    EXPECT_EQ(reinterpret_cast<const uint16_t *>(image.constScanLine(0))[0], 0x1234);
    EXPECT_EQ(reinterpret_cast<const uint16_t *>(image.constScanLine(239))[319], 0x4321);

    // Turned and refreshed at once: the turned frame at the turned size.
    rig.now += 100;
    rig.state.SetOrientation(1);
    rig.state.RequestRefresh();
    rig.form->ApplyState();
    EXPECT_EQ(image.size(), QSize(240, 320));
    EXPECT_EQ(rig.form->Refresh().CopyCount(), 2);
    // Firmware pixel (0, 0) at the top row's right end.
    EXPECT_EQ(reinterpret_cast<const uint16_t *>(image.constScanLine(0))[239], 0x1234);

    // A frame that would end past the memory copies nothing, also after a
    // switch to a larger panel.
    rig.now += 100;
    rig.state.SetOrientation(0);
    rig.form->ApplyState();
    const int copies = rig.form->Refresh().CopyCount();
    rig.state.SetDisplayOffset(uint32_t(rig.memory.size() - 320 * 240));
    rig.state.RequestRefresh();
    rig.form->ApplyState();
    EXPECT_EQ(rig.form->Refresh().CopyCount(), copies);
    rig.state.SetDisplayOffset(uint32_t(rig.memory.size() - 800 * 480 * 2));
    rig.form->SelectPanel(1144, 2);
    rig.now += 100;
    rig.state.RequestRefresh();
    rig.form->ApplyState();
    EXPECT_EQ(rig.form->Refresh().CopyCount(), copies + 1);
    rig.form->SelectPanel(1150, 1); // 1280 x 800 no longer fits there
    rig.now += 100;
    rig.state.RequestRefresh();
    rig.form->ApplyState();
    EXPECT_EQ(rig.form->Refresh().CopyCount(), copies + 1);
}

TEST(SimForm, TheProgramWindowIsKnownUntilItIsDestroyed)
{
    // The main window's zoom keys find the simulator window through SimForm().
    EXPECT_EQ(SimForm(), nullptr);
    auto rig = std::make_unique<FormRig>();
    SetSimForm(rig->form.get());
    EXPECT_EQ(SimForm(), rig->form.get());
    // Another window going away leaves the program's window registered.
    {
        FormRig other;
    }
    EXPECT_EQ(SimForm(), rig->form.get());
    rig->form->CloseSilently();
    rig.reset();
    EXPECT_EQ(SimForm(), nullptr);
}

TEST(SimForm, ZoomKeysReachTheViewWhileTheWindowIsActive)
{
    FormRig rig;
    rig.form->SelectPanel(1143, 1);
    rig.form->show();
    rig.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.form.get()));
    ISimulatorPreview *view = rig.form->Preview();
    view->SetFitMode(0);
    view->ZoomTo(150);
    QTest::keyClick(rig.form.get(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(view->GetZoom(), 100);
    QTest::keyClick(rig.form.get(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(view->GetZoom(), 110);
    QTest::keyClick(rig.form.get(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(view->GetZoom(), 100);
    QTest::keyClick(rig.form.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(view->GetFitMode(), -1);
    // Simulator buttons wait while a Java debug session is open.
    EXPECT_TRUE(view->RebootAGB()->isEnabled());
    TJavaLinkHooks hooks;
    hooks.isDebugging = [] { return true; };
    SetJavaLinkHooks(hooks);
    rig.form->ShowWindows();
    EXPECT_FALSE(view->RebootAGB()->isEnabled());
    EXPECT_FALSE(view->EraseFlashAGB()->isEnabled());
    EXPECT_FALSE(view->PanelAGB()->isEnabled());
    SetJavaLinkHooks(TJavaLinkHooks());
    rig.form->ShowWindows();
    EXPECT_TRUE(view->RebootAGB()->isEnabled());
    rig.form->CloseSilently();
}
