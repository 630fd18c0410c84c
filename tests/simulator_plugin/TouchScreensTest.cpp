// The touch layer's built-in screens and the commands that show them: the
// test screen's texts and finger markers, the calibration's targets and its
// report, the demonstration mode, a field's message, and the touch and key
// records of terminal mode.
#include "TouchRig.h"

#include "simulator_plugin/display/Colour.h"
#include "simulator_plugin/display/PanelTable.h"
#include "simulator_plugin/display/TouchScreens.h"
#include "simulator_plugin/touch/TouchInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace simtest;
using namespace touchtest;
using simfw::TTouchScreens;

namespace {

constexpr uint16_t kErase = 0xB7FF;
constexpr uint16_t kWhite = 0xFFFF, kBlack = 0x0000;
constexpr int kKeyFinger0 = 'K', kKeyRelease = 'k';

uint16_t Rgb(uint32_t rgb) { return simfw::ConvertColour(rgb); }

void Put16(std::vector<uint8_t> &bytes, size_t at, uint16_t value)
{
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

// The test panel, its geometry and visible width from an EEPROM 'U' record;
// the host's touch flag set.
void BootTestPanel(TTouchRig &rig, uint16_t width, uint16_t height, uint16_t visibleWidth)
{
    rig.firmware.SetPanelConfig(simfw::kTestPanelId, 0xFFBF, width, height);
    rig.firmware.ResetEeprom();
    rig.eeprom[100] = 'U';
    Put16(rig.eeprom, 104, width);
    Put16(rig.eeprom, 109, height);
    Put16(rig.eeprom, 147, visibleWidth);
    rig.firmware.Startup();
    rig.Ticks(5);
    rig.app.Clear();
}

// Pixels of one colour in the rectangle.
int Count(TTouchRig &rig, int x, int y, int w, int h, uint16_t colour)
{
    int n = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            n += rig.Pixel(i, j) == colour ? 1 : 0;
    return n;
}

} // namespace

TEST(TouchScreens, TextsOfTheTestScreen)
{
    struct TCase {
        bool mounted, calibrated, pcap;
        uint32_t fingers;
        const char *text;
    };
    const TCase cases[] = {
        {false, true, true, 2, "Touch panel not mounted!"},
        {false, false, false, 1, "Touch panel not mounted!"},
        {true, false, true, 1, "Touch panel not calibrated!"},
        {true, true, false, 1, "Touch at any position"},
        {true, true, true, 1, "Touch at any position with 1 finger"},
        {true, true, true, 5, "Touch at any position with up to 5 fingers"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(simfw::TouchTestMessage(c.mounted, c.calibrated, c.pcap, c.fingers), c.text) << c.text;

    const uint8_t eeprom[9] = {0, 0, 0, 0, 2, 40, 30, 20, 92};
    EXPECT_EQ(simfw::TouchTestLines(true, eeprom, 2),
              (std::vector<std::string>{"PCAP Touch Screen Configuration Test", "Threshold: 40", "Gain: 30",
                                        "Offset: 20", "Fingers: 2"}));
    EXPECT_EQ(simfw::TouchTestLines(false, eeprom, 1),
              std::vector<std::string>{"Resistive Touch Screen Verification"});
}

TEST(TouchScreens, MarkerScaleFollowsThePanelWithinItsBounds)
{
    struct TCase {
        uint16_t width, visibleWidth;
        uint8_t scale;
    };
    const TCase cases[] = {
        {800, 1542, 50},  // (8000 div 1542) x 100 div 10
        {800, 0, 40},     // no visible width
        {800, 60000, 10}, // 0 would give the pen no thickness
        {800, 1, 255},    // 80000 would wrap the byte
    };
    for (const TCase &c : cases) {
        TTouchRig rig;
        BootTestPanel(rig, c.width, 480, c.visibleWidth);
        EXPECT_EQ(rig.firmware.TouchScreens().MarkerScale(), c.scale) << c.visibleWidth;
    }
}

TEST(TouchScreens, MarkersAreDrawnErasedAndNumbered)
{
    TTouchRig rig;
    BootTestPanel(rig, 800, 480, 1542);
    TTouchScreens &screens = rig.firmware.TouchScreens();
    ASSERT_EQ(screens.MarkerScale(), 50);
    screens.ShowTouchTest(true, 2);
    EXPECT_NE(rig.Pixel(0, 240), kErase);

    // The first marker clears the screen. Cross arms of 5 pixels, a ring of
    // radius 50 drawn 5 pixels wide, the digit up and left of the ring.
    screens.ShowFingerMarker(kKeyFinger0, 0, 300, 200);
    const uint16_t red = Rgb(0xFF0000);
    ASSERT_EQ(red, 0xF800);
    EXPECT_EQ(rig.Pixel(0, 240), kErase);
    struct TPoint {
        int x, y;
        uint16_t colour;
    };
    const TPoint marked[] = {
        {300, 200, red}, {295, 200, red}, {305, 200, red}, {300, 195, red}, {300, 205, red},
        {294, 200, kErase}, {306, 200, kErase}, {300, 210, kErase},
        {350, 200, red}, {250, 200, red}, {300, 150, red}, {300, 250, red}, {356, 200, kErase},
    };
    for (const TPoint &p : marked)
        EXPECT_EQ(rig.Pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
    const uint32_t cell = rig.firmware.Text().FontHeight();
    EXPECT_GT(Count(rig, 245, 145, int(cell), int(cell), red), 0);
    EXPECT_EQ(screens.FingerX(0), 300);

    // Lifted: everything back to the erase colour.
    screens.ShowFingerMarker(kKeyRelease, 0, 0, 0);
    for (const TPoint &p : marked)
        EXPECT_EQ(rig.Pixel(p.x, p.y), kErase) << p.x << "," << p.y;
    EXPECT_EQ(Count(rig, 245, 145, int(cell), int(cell), red), 0);
    EXPECT_EQ(screens.FingerX(0), TTouchScreens::kNoPosition);

    // A marker near the top-left corner puts its digit at (0, 0).
    screens.ShowFingerMarker(kKeyFinger0, 1, 20, 20);
    EXPECT_GT(Count(rig, 0, 0, 15, 60, Rgb(0x00FF00)), 0);
}

TEST(TouchScreens, LiftingAFingerRedrawsTheMarkerItOverlapped)
{
    TTouchRig rig;
    BootTestPanel(rig, 800, 480, 1542);
    TTouchScreens &screens = rig.firmware.TouchScreens();
    screens.ShowTouchTest(true, 3);
    const uint16_t green = Rgb(0x00FF00), blue = Rgb(0x0000FF);
    screens.ShowFingerMarker(kKeyFinger0, 1, 200, 200);
    screens.ShowFingerMarker(kKeyFinger0, 2, 230, 200);
    // (215, 152) lies on both rings; finger 2 was drawn last.
    EXPECT_EQ(rig.Pixel(215, 152), blue);
    EXPECT_EQ(rig.Pixel(280, 200), blue);
    screens.ShowFingerMarker(kKeyRelease, 2, 0, 0);
    EXPECT_EQ(rig.Pixel(215, 152), green);
    EXPECT_EQ(rig.Pixel(250, 200), green);
    EXPECT_EQ(rig.Pixel(280, 200), kErase);
    // A marker far away is left alone when another finger lifts.
    screens.ShowFingerMarker(kKeyFinger0, 3, 600, 300);
    screens.ShowFingerMarker(kKeyRelease, 1, 0, 0);
    EXPECT_EQ(rig.Pixel(650, 300), Rgb(0xFFFF00));
    EXPECT_EQ(rig.Pixel(250, 200), kErase);
}

// The screens' pixels pinned over a run of steps on panels of several
// kinds and sizes, one turned: the test screen with up to five fingers,
// markers that overlap, touch the edges and corners, move and lift, the
// uncalibrated screen and both calibration targets. One digest per panel
// over every step's whole screen.
TEST(TouchScreens, ScreensKeepTheirPixelsOnEveryPanel)
{
    struct TCase {
        const char *name;
        uint8_t panel;
        uint16_t width, height, visibleWidth; // the test panel's
        int orientation;
        uint64_t digest;
    } cases[] = {
        {"test panel, thinnest markers", simfw::kTestPanelId, 800, 480, 60000, 0, 10603249475253877012ull},
        {"resistive 800 x 480", 143, 800, 480, 0, 0, 11183850277413797107ull},
        {"capacitive 1024 x 600", 159, 1024, 600, 0, 0, 16700222753802533285ull},
        {"resistive turned", 143, 800, 480, 0, 1, 15709991105467070149ull},
        {"small test panel", simfw::kTestPanelId, 320, 240, 1542, 0, 9053988238082822351ull},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TTouchRig rig;
        if (c.panel == simfw::kTestPanelId) {
            BootTestPanel(rig, c.width, c.height, c.visibleWidth);
        } else {
            rig.firmware.SetPanelConfig(c.panel, 0xFFBF, c.width, c.height);
            rig.firmware.Startup();
            rig.Ticks(5);
        }
        if (c.orientation != 0) {
            ASSERT_EQ(rig.Send(F({'C', 'O', c.orientation})), B({0x06}));
        }
        TTouchScreens &screens = rig.firmware.TouchScreens();
        const int w = rig.firmware.Display().AreaWidth(), h = rig.firmware.Display().AreaHeight();
        const auto at = [](int size, int part) { return uint16_t(size * part / 100); };
        const std::function<void()> steps[] = {
            [&] { screens.ShowTouchTest(true, 5); },
            [&] { screens.ShowFingerMarker(kKeyFinger0, 0, at(w, 20), at(h, 25)); },
            [&] { screens.ShowFingerMarker(kKeyFinger0, 1, at(w, 24), at(h, 27)); },
            [&] { screens.ShowFingerMarker(kKeyFinger0, 4, uint16_t(w - 3), uint16_t(h - 2)); },
            [&] { screens.ShowFingerMarker(kKeyFinger0, 2, 2, 1); },
            [&] { screens.ShowFingerMarker(kKeyFinger0, 0, at(w, 60), at(h, 50)); },
            [&] { screens.ShowFingerMarker(kKeyRelease, 1, 0, 0); },
            [&] { screens.ShowFingerMarker(kKeyFinger0, 3, uint16_t(w - 1), 0); },
            [&] { screens.ShowTouchTest(false, 1); },
            [&] { screens.ShowFingerMarker(kKeyFinger0, 0, at(w, 50), at(h, 50)); },
            [&] { screens.ShowTouchCursor1(); },
            [&] { screens.ShowTouchCursor2(); },
        };
        uint64_t digest = 1469598103934665603ull; // FNV-1a
        std::vector<uint64_t> perStep;
        for (const auto &step : steps) {
            step();
            uint64_t one = 1469598103934665603ull;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint16_t p = rig.Pixel(x, y);
                    one = ((one ^ (p & 0xFF)) * 1099511628211ull ^ (p >> 8)) * 1099511628211ull;
                }
            perStep.push_back(one);
            digest = (digest ^ one) * 1099511628211ull;
        }
        std::string steps_;
        for (uint64_t d : perStep)
            steps_ += std::to_string(d) + " ";
        EXPECT_EQ(digest, c.digest) << "per step: " << steps_;
    }
}

TEST(TouchCalibration, TwoTargetsThenTheSimulatorsMessageAndTheReport)
{
    TTouchRig rig;
    rig.Boot(); // 800 x 480, resistive, 50 pixels per centimetre
    EXPECT_EQ(rig.Send(F({'T', 'c'})), B({0x06}));
    EXPECT_EQ(rig.firmware.Touch().CalibrationState(), 1);
    // The first target at (W / 20, H / 20) = (40, 24), arms of 5 pixels.
    const int first[][2] = {{40, 24}, {35, 24}, {45, 24}, {40, 19}, {40, 29}};
    for (const auto &p : first)
        EXPECT_EQ(rig.Pixel(p[0], p[1]), kBlack) << p[0] << "," << p[1];
    EXPECT_EQ(rig.Pixel(34, 24), kWhite);
    EXPECT_EQ(rig.Pixel(46, 24), kWhite);

    // Only presses count; the first shows the second target at
    // (W - 40 - 1, H - 24 - 1).
    EXPECT_TRUE(rig.Touch(Move, 100, 100).empty());
    EXPECT_EQ(rig.firmware.Touch().CalibrationState(), 1);
    EXPECT_TRUE(rig.Touch(Press, 100, 100).empty());
    EXPECT_EQ(rig.firmware.Touch().CalibrationState(), 2);
    EXPECT_EQ(rig.Pixel(759, 455), kBlack);
    EXPECT_EQ(rig.Pixel(754, 455), kBlack);
    EXPECT_EQ(rig.Pixel(759, 450), kBlack);
    EXPECT_EQ(rig.Pixel(40, 24), kWhite);
    EXPECT_TRUE(rig.Touch(Release, 100, 100).empty());

    // The second press: the message, and the report the host waits for.
    const uint16_t before = rig.Pixel(400, 240);
    EXPECT_EQ(rig.Touch(Press, 700, 400), B({'T', 0x06}));
    EXPECT_EQ(rig.firmware.Touch().CalibrationState(), 0);
    EXPECT_NE(rig.Pixel(400, 240), before);
    rig.Touch(Release, 700, 400);
    // Afterwards touches are field events again.
    EXPECT_EQ(rig.Send(F({'T', 'A', 0, 0x41})), B({0x06}));
    EXPECT_EQ(rig.Tap(5, 5), B({0x4B, 0x41, 0x06, 0x6B, 0x41, 0x06}));

    // TC twice: still the first target; TC sends no report.
    EXPECT_EQ(rig.Send(F({'T', 'C'})), B({0x06}));
    EXPECT_EQ(rig.Send(F({'T', 'C'})), B({0x06}));
    EXPECT_EQ(rig.firmware.Touch().CalibrationState(), 1);
    EXPECT_TRUE(rig.Touch(Press, 5, 5).empty());
    rig.Touch(Release, 5, 5);
    EXPECT_EQ(rig.firmware.Touch().CalibrationState(), 2);
    EXPECT_TRUE(rig.Touch(Press, 5, 5).empty());
    rig.Touch(Release, 5, 5);
    EXPECT_EQ(rig.firmware.Touch().CalibrationState(), 0);

    // A new command ends the calibration: a later press draws no target
    // over what the command drew.
    EXPECT_EQ(rig.Send(F({'T', 'c'})), B({0x06}));
    EXPECT_EQ(rig.Send(F({'D', 'E'})), B({0x06}));
    EXPECT_EQ(rig.firmware.Touch().CalibrationState(), 0);
    EXPECT_EQ(rig.Tap(5, 5), B({0x4B, 0x41, 0x06, 0x6B, 0x41, 0x06}));
    EXPECT_EQ(rig.Pixel(759, 455), kWhite);
    rig.app.Clear();
    rig.Ticks(3);
    EXPECT_TRUE(rig.app.Channel(0).empty());
}

TEST(TouchTestScreen, ResistiveMarkersStayCapacitiveOnesGoAndTheScreenIsRedrawn)
{
    {
        TTouchRig rig;
        rig.Boot(143, 0xFFBF);
        EXPECT_EQ(rig.Send(F({'T', 'V'})), B({0x06}));
        EXPECT_TRUE(rig.firmware.Touch().TestScreenShown());
        // The test screen takes the touches: no field event, a marker that
        // follows the finger and stays when it lifts.
        EXPECT_EQ(rig.Send(F({'T', 'A', 0, 0x41})), B({0x06}));
        EXPECT_EQ(rig.Send(F({'T', 'V'})), B({0x06}));
        EXPECT_TRUE(rig.Touch(Press, 300, 200).empty());
        EXPECT_EQ(rig.Pixel(300, 200), Rgb(0xFF0000));
        EXPECT_TRUE(rig.Touch(Move, 400, 200).empty());
        EXPECT_EQ(rig.Pixel(300, 200), kErase);
        EXPECT_EQ(rig.Pixel(400, 200), Rgb(0xFF0000));
        EXPECT_TRUE(rig.Touch(Release, 400, 200).empty());
        rig.Ticks(150);
        EXPECT_EQ(rig.Pixel(400, 200), Rgb(0xFF0000));
        // Any command closes it.
        EXPECT_EQ(rig.Send(F({'\''})), B({0x06}));
        EXPECT_FALSE(rig.firmware.Touch().TestScreenShown());
        EXPECT_EQ(rig.Tap(5, 5), B({0x4B, 0x41, 0x06, 0x6B, 0x41, 0x06}));
    }
    {
        TTouchRig rig;
        const uint8_t sound[5] = {2, 40, 30, 20, 92};
        std::memcpy(rig.eeprom.data() + 4, sound, 5);
        rig.firmware.SetPanelConfig(159, 0xFFBF, 1024, 600);
        rig.firmware.Startup();
        rig.Ticks(5);
        ASSERT_TRUE(rig.firmware.Touch().Capacitive());
        EXPECT_EQ(rig.Send(F({'T', 'V'})), B({0x06}));
        // A sound set-up is kept.
        EXPECT_EQ(Bytes(rig.eeprom.begin() + 4, rig.eeprom.begin() + 9), Bytes(sound, sound + 5));
        EXPECT_EQ(rig.Send(F({'T', 'N', '?'})), B({0x06, 0x02, 0x06}));
        EXPECT_EQ(rig.Send(F({'T', 'V'})), B({0x06}));
        const uint16_t background = rig.Pixel(0, 300);
        EXPECT_NE(background, kErase);
        EXPECT_TRUE(rig.Touch(Press, 300, 200).empty());
        EXPECT_EQ(rig.Pixel(300, 200), Rgb(0xFF0000));
        // The lifted finger's marker goes; a second after the last finger
        // left, the screen is drawn anew.
        EXPECT_TRUE(rig.Touch(Release, 300, 200).empty());
        EXPECT_EQ(rig.Pixel(300, 200), kErase);
        rig.Ticks(98);
        EXPECT_EQ(rig.Pixel(0, 300), kErase);
        rig.Ticks(1);
        EXPECT_EQ(rig.Pixel(0, 300), background);
        EXPECT_TRUE(rig.firmware.Touch().TestScreenShown());
        // A finger down again stops the count.
        rig.Touch(Press, 300, 200);
        rig.Touch(Release, 300, 200);
        rig.Ticks(50);
        rig.Touch(Press, 500, 200);
        rig.Ticks(100);
        EXPECT_EQ(rig.Pixel(500, 200), Rgb(0xFF0000));

        // After EE= the defaults are written with their check byte, and one
        // finger is reported.
        EXPECT_EQ(rig.Send(F({'E', 'E', '='})), B({0x06}));
        EXPECT_EQ(rig.Send(F({'T', 'V'})), B({0x06}));
        const uint8_t *e = rig.eeprom.data();
        EXPECT_EQ(e[4], 1);
        EXPECT_EQ(e[8], uint8_t(e[4] + e[5] + e[6] + e[7]));
        EXPECT_EQ(rig.Send(F({'T', 'N', '?'})), B({0x06, 0x01, 0x06}));
    }
}

TEST(TouchTestScreen, DemonstrationRunsItsMacroAfterTheQuietTime)
{
    TTouchRig rig;
    rig.LoadProject({{"demo", EepromWrite(0x30, 0x77)}});
    if (testing::Test::HasFatalFailure())
        return;
    rig.Boot();
    rig.eeprom[0x30] = 0;
    EXPECT_EQ(rig.Error(F({'T', 'v', 2, 0x01, 0xF4, 0x00, 0x00})), 1005);
    EXPECT_FALSE(rig.firmware.Touch().DemonstrationRuns());

    EXPECT_EQ(rig.Send(F({'T', 'v', 1, 0x01, 0xF4, 0x00, 0x00})), B({0x06}));
    EXPECT_TRUE(rig.firmware.Touch().DemonstrationRuns());
    rig.Ticks(300);
    // A touch restarts the 500 ticks.
    EXPECT_TRUE(rig.Tap(100, 100).empty());
    rig.Ticks(499);
    EXPECT_EQ(rig.Eeprom(0x30), 0);
    EXPECT_TRUE(rig.firmware.Touch().DemonstrationRuns());
    rig.app.Clear();
    rig.Ticks(1);
    EXPECT_EQ(rig.Eeprom(0x30), 0x77);
    EXPECT_FALSE(rig.firmware.Touch().TestScreenShown());
    // Nobody waits for an answer to the macro.
    EXPECT_TRUE(rig.app.Channel(0).empty());

    // By name; any new command ends the mode without the macro.
    rig.eeprom[0x30] = 0;
    EXPECT_EQ(rig.Send(Cat(Cat(F({'T', 'v', 1, 0x00, 0x0A, 0xFF, 0xFE}), Text("demo")), B({0}))), B({0x06}));
    EXPECT_TRUE(rig.firmware.Touch().DemonstrationRuns());
    EXPECT_EQ(rig.Send(F({'\''})), B({0x06}));
    EXPECT_FALSE(rig.firmware.Touch().DemonstrationRuns());
    rig.Ticks(20);
    EXPECT_EQ(rig.Eeprom(0x30), 0);
    // By name it runs as well.
    EXPECT_EQ(rig.Send(Cat(Cat(F({'T', 'v', 1, 0x00, 0x0A, 0xFF, 0xFE}), Text("demo")), B({0}))), B({0x06}));
    rig.Ticks(11);
    EXPECT_EQ(rig.Eeprom(0x30), 0x77);
}

TEST(TouchFields, TdWritesTheFieldsMessageOrItsKey)
{
    auto prepared = [](TTouchRig &rig) {
        rig.LoadProject({}, {{"greeting", "Hi"}});
        rig.Boot();
    };
    TTouchRig viaField, viaDt;
    prepared(viaField);
    prepared(viaDt);
    if (testing::Test::HasFatalFailure())
        return;
    EXPECT_EQ(viaField.Send(Named('T', 'T', "greeting")), B({0x06}));
    EXPECT_EQ(viaField.Send(F({'T', 'A', 0, 0x41})), B({0x06}));
    EXPECT_EQ(viaField.Send(F({'T', 'D', 0})), B({0x06}));
    EXPECT_EQ(viaDt.Send(Named('D', 't', "greeting")), B({0x06}));
    EXPECT_GT(viaField.firmware.Display().CursorX(), 0);
    EXPECT_EQ(viaField.firmware.Display().CursorX(), viaDt.firmware.Display().CursorX());
    bool same = true;
    for (int y = 0; y < 30 && same; ++y)
        for (int x = 0; x < 60 && same; ++x)
            same = viaField.Pixel(x, y) == viaDt.Pixel(x, y);
    EXPECT_TRUE(same);

    // Without a message the key stands in; without either, 1010.
    TTouchRig &rig = viaField;
    EXPECT_EQ(rig.Send(Cat(F({'T', 'T'}), Word(0xFFFF))), B({0x06}));
    EXPECT_EQ(rig.Send(F({'T', 'A', 1, 0x41})), B({0x06}));
    const uint16_t x = rig.firmware.Display().CursorX();
    EXPECT_EQ(rig.Send(F({'T', 'D', 1})), B({0x06}));
    EXPECT_GT(rig.firmware.Display().CursorX(), x);
    EXPECT_EQ(rig.Send(F({'T', 'A', 2, 0})), B({0x06}));
    struct TCase {
        const char *name;
        Bytes command;
        uint16_t error;
    };
    const TCase errors[] = {
        {"no message, key 0", F({'T', 'D', 2}), 1010},
        {"unused field", F({'T', 'D', 5}), 1037},
        {"field 64", F({'T', 'D', 64}), 1038},
    };
    for (const TCase &c : errors)
        EXPECT_EQ(rig.Error(c.command), c.error) << c.name;
    // 255: the current field (the one TI names).
    EXPECT_EQ(rig.Send(F({'T', 'I', 0})), B({0x06}));
    EXPECT_EQ(rig.Send(F({'T', 'D', 0xFF})), B({0x06}));
}

TEST(TouchFields, TerminalModeSendsPressesAsTheirKeys)
{
    TTouchRig rig;
    rig.Boot();
    EXPECT_EQ(rig.Send(F({'T', 'A', 0, 0x41})), B({0x06}));
    EXPECT_EQ(rig.Send(F({'T', 'K', 1})), B({0x06}));
    EXPECT_EQ(rig.Send(F({'C', 'G', '='})), B({0x06}));
    EXPECT_EQ(rig.Touch(Press, 5, 5), B({0x41}));
    EXPECT_TRUE(rig.Touch(Move, 6, 6).empty());
    EXPECT_TRUE(rig.Touch(Release, 6, 6).empty());
    // Keys: the code alone, on press only.
    rig.app.keyColumns[2] = 0x02;
    rig.Ticks(6);
    EXPECT_EQ(rig.app.Channel(0), B({0x36}));
    rig.app.Clear();
    rig.app.keyColumns[2] = 0x00;
    rig.Ticks(6);
    EXPECT_TRUE(rig.app.Channel(0).empty());

    // Back in command mode the full records return.
    EXPECT_EQ(rig.Send(Cat(B({0x1B}), Text("{!eNd"))), B({0x06}));
    EXPECT_EQ(rig.Touch(Press, 5, 5), B({0x4B, 0x41, 0x00, 0x05, 0x00, 0x05, 0x06}));
    rig.Touch(Release, 5, 5);
    rig.app.Clear();
    rig.app.keyColumns[2] = 0x02;
    rig.Ticks(6);
    EXPECT_EQ(rig.app.Channel(0), B({0x4B, 0x36, 0x06}));
}

TEST(TouchFields, TerminalModeCarriesTheFingerWithSeveralFingers)
{
    TTouchRig rig;
    rig.firmware.SetPanelConfig(159, 0xFFBF, 1024, 600);
    rig.firmware.ResetEeprom();
    rig.firmware.Startup();
    rig.Ticks(5);
    ASSERT_TRUE(rig.firmware.Touch().Capacitive());
    EXPECT_EQ(rig.Send(F({'T', 'S', 'N', 2})), B({0x06}));
    EXPECT_EQ(rig.Send(F({'T', 'A', 0, 0x41})), B({0x06}));
    EXPECT_EQ(rig.Send(F({'C', 'G', '='})), B({0x06}));
    EXPECT_EQ(rig.Touch(Press, 5, 5), B({0x41, 0x00}));
}

