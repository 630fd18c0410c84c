// Touch fields in the firmware core with the real display model: hit tests
// and reports, viewports (turned ones too), field macros by number and by
// name, the event queue and the pending press, the Java touch queue, the
// capacitive finger count, and host events racing commands on the plug-in's
// real threads.
#include "TouchRig.h"

#include "image_compiler/ImageCompiler.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "simulator_plugin/host/PluginObject.h"
#include "simulator_plugin/touch/TouchInput.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

using namespace simtest;
using namespace touchtest;
using simfw::TTouchInput;

TEST(TouchFields, PressMoveAndReleaseReportTheField)
{
    TTouchRig rig;
    rig.Boot();
    EXPECT_EQ(rig.Send(F({'T', 'A', 0, 0x41})), B({0x06}));
    EXPECT_EQ(rig.Tap(30, 20), B({0x4B, 0x41, 0x06, 0x6B, 0x41, 0x06}));
    EXPECT_TRUE(rig.Tap(31, 20).empty());

    // Both edges count: the field covers 31 x 21 pixels.
    struct TPoint {
        int x, y;
        bool hit;
    };
    const TPoint points[] = {{0, 0, true},   {30, 0, true},   {0, 20, true},  {30, 20, true},
                             {31, 0, false}, {0, 21, false},  {31, 21, false}, {15, 10, true}};
    for (const TPoint &p : points)
        EXPECT_EQ(rig.Tap(p.x, p.y).empty(), !p.hit) << p.x << "," << p.y;

    // Coordinates relative to the field; moves only with move reporting.
    EXPECT_EQ(rig.Send(F({'T', 'K', 1})), B({0x06}));
    EXPECT_EQ(rig.Send(F({'?', 'T', 'K'})), B({0x06, 0x01, 0x06}));
    EXPECT_EQ(rig.Touch(Press, 12, 7), B({0x4B, 0x41, 0x00, 0x0C, 0x00, 0x07, 0x06}));
    EXPECT_TRUE(rig.Touch(Move, 13, 8).empty());
    EXPECT_EQ(rig.Send(F({'T', 'O', 1})), B({0x06}));
    EXPECT_EQ(rig.Touch(Move, 14, 9), B({0x4D, 0x41, 0x00, 0x0E, 0x00, 0x09, 0x06}));
    // A move out of the field still belongs to it; so does the release.
    EXPECT_EQ(rig.Touch(Release, 100, 100), B({0x6B, 0x41, 0x00, 0x64, 0x00, 0x64, 0x06}));
    EXPECT_EQ(rig.Send(F({'T', 'K', 0})), B({0x06}));
    EXPECT_EQ(rig.Send(F({'T', 'P', 0})), B({0x06}));
    EXPECT_TRUE(rig.Tap(5, 5).empty());
    EXPECT_EQ(rig.Send(F({'T', 'P', 1})), B({0x06}));
    EXPECT_EQ(rig.Send(F({'T', 'G', 0})), B({0x06}));
    EXPECT_TRUE(rig.Tap(5, 5).empty());
    EXPECT_EQ(rig.Send(F({'T', 'G', 1})), B({0x06}));
    EXPECT_EQ(rig.Tap(5, 5), B({0x4B, 0x41, 0x06, 0x6B, 0x41, 0x06}));
}

TEST(TouchFields, OverlapsMissesRemovalAndErrors)
{
    TTouchRig rig;
    rig.Boot();
    EXPECT_EQ(rig.Send(F({'T', 'A', 0, 0x41})), B({0x06}));
    EXPECT_EQ(rig.Send(Cat(F({'C', 'K'}), Cat(Word(10), Word(10)))), B({0x06}));
    EXPECT_EQ(rig.Send(F({'T', 'A', 0xFF, 0x42})), B({0x06}));
    EXPECT_EQ(rig.firmware.Touch().CurrentTouchField(), 1);
    // The lower index wins where they overlap.
    EXPECT_EQ(rig.Tap(15, 15), B({0x4B, 0x41, 0x06, 0x6B, 0x41, 0x06}));
    EXPECT_EQ(rig.Tap(35, 25), B({0x4B, 0x42, 0x06, 0x6B, 0x42, 0x06}));
    // A release whose press hit nothing does nothing, even inside a field.
    EXPECT_TRUE(rig.Touch(Press, 500, 400).empty());
    EXPECT_TRUE(rig.Touch(Move, 15, 15).empty());
    EXPECT_TRUE(rig.Touch(Release, 15, 15).empty());

    // TR 254 removes only the fields of the current viewport.
    EXPECT_EQ(rig.Send(Cat(F({'C', 'K'}), Cat(Word(100), Word(100)))), B({0x06}));
    EXPECT_EQ(rig.Send(Cat(F({'C', 'V', 'D', 1, 0}), Cat(Word(100), Word(100)))), B({0x06}));
    EXPECT_EQ(rig.Send(F({'C', 'V', 'S', 1})), B({0x06}));
    EXPECT_EQ(rig.Send(F({'T', 'A', 0xFF, 0x43})), B({0x06}));
    EXPECT_EQ(rig.Send(F({'C', 'V', 'S', 0})), B({0x06}));
    EXPECT_EQ(rig.Send(F({'T', 'R', 0xFE})), B({0x06}));
    EXPECT_TRUE(rig.Tap(5, 5).empty());
    EXPECT_EQ(rig.Tap(105, 105), B({0x4B, 0x43, 0x06, 0x6B, 0x43, 0x06}));
    // Defining the viewport again removes its fields.
    EXPECT_EQ(rig.Send(Cat(F({'C', 'K'}), Cat(Word(100), Word(100)))), B({0x06}));
    EXPECT_EQ(rig.Send(Cat(F({'C', 'V', 'D', 1, 0}), Cat(Word(100), Word(100)))), B({0x06}));
    EXPECT_TRUE(rig.Tap(105, 105).empty());

    struct TCase {
        const char *name;
        Bytes command;
        uint16_t error;
    };
    const TCase errors[] = {
        {"TI 64", F({'T', 'I', 0x40}), 1038},
        {"TEM on an unused field", F({'T', 'E', 'M', 5}), 1037},
        {"TEB above 63", F({'T', 'E', 'B', 64}), 1038},
        {"TEC on an unused field", F({'T', 'E', 'C', 5}), 1037},
        {"TA at 64", F({'T', 'A', 64, 0x41}), 1035},
        {"TR 64", F({'T', 'R', 64}), 1038},
        {"TG 2", F({'T', 'G', 2}), 1004},
        {"TSM 0", F({'T', 'S', 'M', 0}), 1006},
        {"TW wider than the panel", Cat(F({'T', 'W'}), Word(801)), 1007},
        {"TH higher than the panel", Cat(F({'T', 'H'}), Word(481)), 1008},
    };
    for (const TCase &c : errors)
        EXPECT_EQ(rig.Error(c.command), c.error) << c.name;
    // All 64 in use: no free field.
    EXPECT_EQ(rig.Send(F({'T', 'R', 0xFF})), B({0x06}));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(rig.Send(F({'T', 'A', 0xFF, 0x41})), B({0x06})) << i;
    EXPECT_EQ(rig.Error(F({'T', 'A', 0xFF, 0x41})), 1035);
}

TEST(TouchFields, ReReportAndExtents)
{
    TTouchRig rig;
    rig.Boot();
    // Before any touch: code 0, no field, no position.
    EXPECT_EQ(rig.Send(F({'T', '?'})), B({0x06, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x06}));
    EXPECT_EQ(rig.Send(Cat(F({'T', 'W'}), Word(100))), B({0x06}));
    EXPECT_EQ(rig.Send(Cat(F({'T', 'H'}), Word(0))), B({0x06})); // the viewport's height
    EXPECT_EQ(rig.Send(F({'T', 'A', 7, 0x41})), B({0x06}));
    EXPECT_EQ(rig.firmware.Touch().Field(7).width, 100);
    EXPECT_EQ(rig.firmware.Touch().Field(7).height, 480);
    EXPECT_EQ(rig.Tap(100, 300).size(), 6u);
    // The re-report carries the field index in the key's place.
    EXPECT_EQ(rig.Send(F({'T', '?'})), B({0x06, 0x6B, 0x07, 0x00, 0x64, 0x01, 0x2C, 0x06}));
}

TEST(TouchFields, ScalingOfReportsAndExtents)
{
    // CEC/CER multiplier and divisor; reported positions are divided back,
    // extents multiplied, both rounded, in 64 bits and clamped.
    struct TCase {
        uint16_t multiplier, divisor, width, touchX;
        uint16_t fieldWidth, reportedX;
    };
    const TCase cases[] = {
        {1, 1, 30, 20, 30, 20},
        {2, 1, 30, 20, 60, 10},
        {1, 2, 30, 11, 15, 22},
        {3, 1, 5, 7, 15, 2},    // (7*1*10/3 + 5)/10 = 2
        {2, 3, 300, 7, 200, 11}, // (7*3*10/2 + 5)/10 = 11
        {1, 65535, 65535, 0, 1, 0},
        {65535, 65535, 799, 799, 799, 799},
    };
    for (const TCase &c : cases) {
        TTouchRig rig;
        rig.Boot();
        EXPECT_EQ(rig.Send(Cat(F({'C', 'E', 'C'}), Cat(Word(c.multiplier), Word(c.divisor)))), B({0x06}));
        EXPECT_EQ(rig.Send(Cat(F({'T', 'W'}), Word(c.width))), B({0x06})) << c.multiplier << "/" << c.divisor;
        EXPECT_EQ(rig.Send(F({'T', 'A', 0, 0x41})), B({0x06}));
        EXPECT_EQ(rig.firmware.Touch().Field(0).width, c.fieldWidth) << c.multiplier << "/" << c.divisor;
        EXPECT_EQ(rig.Send(F({'T', 'K', 1})), B({0x06}));
        const Bytes report = rig.Touch(Press, c.touchX, 0);
        ASSERT_EQ(report.size(), 7u) << c.multiplier << "/" << c.divisor;
        EXPECT_EQ(report[2] << 8 | report[3], c.reportedX) << c.multiplier << "/" << c.divisor;
    }
}

TEST(TouchFields, AFieldInATurnedViewportCoversWhatIsDrawn)
{
    for (uint8_t turn = 0; turn < 4; ++turn) {
        TTouchRig rig;
        rig.Boot();
        EXPECT_EQ(rig.Send(Cat(F({'C', 'K'}), Cat(Word(300), Word(200)))), B({0x06}));
        EXPECT_EQ(rig.Send(Cat(F({'C', 'V', 'D', 1, turn}), Cat(Word(100), Word(100)))), B({0x06})) << int(turn);
        EXPECT_EQ(rig.Send(F({'C', 'V', 'S', 1})), B({0x06}));
        EXPECT_EQ(rig.Send(Cat(F({'C', 'K'}), Cat(Word(10), Word(5)))), B({0x06}));
        EXPECT_EQ(rig.Send(F({'T', 'A', 0xFF, 0x44})), B({0x06}));
        EXPECT_EQ(rig.Send(F({'T', 'K', 1})), B({0x06}));
        // The display points of the field's corners in the viewport.
        int32_t x0, y0, x1, y1;
        ASSERT_TRUE(rig.firmware.Display().ViewportToDisplay(1, 10, 5, x0, y0));
        ASSERT_TRUE(rig.firmware.Display().ViewportToDisplay(1, 40, 25, x1, y1));
        EXPECT_EQ(rig.Touch(Press, x0, y0), B({0x4B, 0x44, 0, 0, 0, 0, 0x06})) << int(turn);
        rig.Touch(Release, x0, y0);
        EXPECT_EQ(rig.Touch(Press, x1, y1), B({0x4B, 0x44, 0, 30, 0, 20, 0x06})) << int(turn);
        rig.Touch(Release, x1, y1);
        // Just beyond the far corner, in display terms, is outside.
        const int32_t bx = x1 + (x1 > x0 ? 1 : -1), by = y1 + (y1 > y0 ? 1 : -1);
        EXPECT_TRUE(rig.Tap(bx, y1).empty()) << int(turn);
        EXPECT_TRUE(rig.Tap(x1, by).empty()) << int(turn);
    }
}

TEST(TouchFields, FieldMacrosByNumberAndByName)
{
    TTouchRig rig;
    rig.LoadProject({
        {"mk", EepromWrite(0x10, 0x11)},
        {"pre_brk_suf", EepromWrite(0x11, 0x22)},
        {"slow", Cat(Delay(10), EepromWrite(0x12, 0x33))},
    });
    if (testing::Test::HasFatalFailure())
        return;
    rig.Boot();
    ASSERT_TRUE(rig.firmware.Image().Valid());
    EXPECT_EQ(rig.Send(Cat(F({'T', 'M'}), Word(0))), B({0x06}));
    EXPECT_EQ(rig.Send(Cat(Cat(B({0xAA, 'X', 'P', 'O'}), Text("pre_")), B({0}))), B({0x06}));
    EXPECT_EQ(rig.Send(Cat(Cat(B({0xAA, 'X', 'S', 'O'}), Text("_suf")), B({0}))), B({0x06}));
    EXPECT_EQ(rig.Send(Named('T', 'B', "brk")), B({0x06}));
    EXPECT_EQ(rig.Send(F({'T', 'A', 0, 0x41})), B({0x06}));
    EXPECT_EQ(rig.Touch(Press, 5, 5), B({0x4B, 0x41, 0x06}));
    rig.Pump();
    EXPECT_EQ(rig.Eeprom(0x10), 0x11);
    EXPECT_EQ(rig.Touch(Release, 5, 5), B({0x6B, 0x41, 0x06}));
    EXPECT_EQ(rig.Eeprom(0x11), 0x22);

    // Key 0: the macros run, nothing is sent.
    rig.eeprom[0x10] = 0;
    EXPECT_EQ(rig.Send(Cat(F({'C', 'K'}), Cat(Word(100), Word(100)))), B({0x06}));
    EXPECT_EQ(rig.Send(F({'T', 'A', 1, 0})), B({0x06}));
    EXPECT_TRUE(rig.Tap(105, 105).empty());
    EXPECT_EQ(rig.Eeprom(0x10), 0x11);

    // TEA 0: no automatic macros.
    rig.eeprom[0x10] = 0;
    EXPECT_EQ(rig.Send(F({'T', 'E', 'A', 0})), B({0x06}));
    EXPECT_EQ(rig.Tap(5, 5).size(), 6u);
    EXPECT_EQ(rig.Eeprom(0x10), 0);

    // TEM from the host: answered when the macro has ended.
    EXPECT_EQ(rig.Send(Cat(F({'T', 'M'}), Word(2))), B({0x06}));
    EXPECT_EQ(rig.Send(F({'T', 'A', 2, 0x42})), B({0x06}));
    EXPECT_TRUE(rig.Send(F({'T', 'E', 'M', 2})).empty());
    rig.Ticks(12);
    EXPECT_EQ(rig.app.Channel(0), B({0x06}));
    EXPECT_EQ(rig.Eeprom(0x12), 0x33);
    // TEC: the field's viewport and corner.
    EXPECT_EQ(rig.Send(F({'T', 'E', 'C', 1})), B({0x06}));
    EXPECT_EQ(rig.firmware.Display().CursorX(), 100);
    EXPECT_EQ(rig.firmware.Display().CursorY(), 100);
    // A field whose reference names no macro: the start fails.
    EXPECT_EQ(rig.Send(Named('T', 'M', "nothing")), B({0x06}));
    EXPECT_EQ(rig.Send(F({'T', 'A', 3, 0x43})), B({0x06}));
    EXPECT_EQ(rig.Error(F({'T', 'E', 'M', 3})), 1045);
}

TEST(TouchFields, EventsDuringAMacroQueuedOrKeptAsThePendingPress)
{
    TTouchRig rig;
    rig.LoadProject({
        {"guarded", Cat(Delay(10), B({0xAA, '\''}))},
        {"released", Cat(Cat(Cat(Delay(5), B({0xAA, 'O', 'K'})), Delay(10)), B({0xAA, '\''}))},
    });
    if (testing::Test::HasFatalFailure())
        return;
    rig.Boot();
    EXPECT_EQ(rig.Send(F({'T', 'A', 0, 0x41})), B({0x06}));
    EXPECT_EQ(rig.Send(F({'T', 'O', 1})), B({0x06}));

    // Queue on: the press and release wait for the macro's end, the move
    // between them is lost.
    EXPECT_EQ(rig.Send(F({'T', 'Q', 1})), B({0x06}));
    EXPECT_TRUE(rig.Send(F({'O', 'e', 0, 0})).empty());
    EXPECT_TRUE(rig.Touch(Press, 5, 5).empty());
    EXPECT_TRUE(rig.Touch(Move, 6, 6).empty());
    EXPECT_TRUE(rig.Touch(Release, 6, 6).empty());
    EXPECT_EQ(rig.firmware.Touch().QueuedEvents(), 2);
    rig.app.Clear();
    rig.Ticks(12);
    EXPECT_EQ(rig.app.Channel(0), B({0x06, 0x4B, 0x41, 0x06, 0x6B, 0x41, 0x06}));

    // Queue off: the press is kept as the pending press; the release is
    // dropped, and the field is freed once the host's finger is seen up.
    EXPECT_EQ(rig.Send(F({'T', 'Q', 0})), B({0x06}));
    EXPECT_TRUE(rig.Send(F({'O', 'e', 0, 0})).empty());
    EXPECT_TRUE(rig.Touch(Press, 5, 5).empty());
    EXPECT_TRUE(rig.Touch(Release, 5, 5).empty());
    EXPECT_EQ(rig.firmware.Touch().PendingPressField(), 0);
    rig.app.Clear();
    rig.Ticks(12);
    EXPECT_EQ(rig.app.Channel(0), B({0x06, 0x4B, 0x41, 0x06, 0x6B, 0x41, 0x06}));
    EXPECT_EQ(rig.firmware.Touch().FingerField(0), TTouchInput::kNone);

    // At OK the pending press is reported (and ends that macro).
    EXPECT_TRUE(rig.Send(F({'O', 'e', 0, 1})).empty());
    EXPECT_TRUE(rig.Touch(Press, 5, 5).empty());
    rig.app.Clear();
    rig.Ticks(7);
    const Bytes atOk = rig.app.Channel(0);
    ASSERT_GE(atOk.size(), 3u);
    EXPECT_EQ(Bytes(atOk.end() - 3, atOk.end()), B({0x4B, 0x41, 0x06}));
    EXPECT_FALSE(rig.firmware.MacroRunning());
    rig.Touch(Release, 5, 5);

    // A pending press that hit no field reports nothing (not the last event).
    EXPECT_TRUE(rig.Send(F({'O', 'e', 0, 0})).empty());
    EXPECT_TRUE(rig.Touch(Press, 500, 400).empty());
    rig.app.Clear();
    rig.Ticks(12);
    EXPECT_EQ(rig.app.Channel(0), B({0x06}));
}

TEST(TouchFields, QueuesAreBounded)
{
    TTouchRig rig;
    rig.LoadProject({{"guarded", Cat(Delay(50), B({0xAA, '\''}))}});
    if (testing::Test::HasFatalFailure())
        return;
    rig.Boot();
    EXPECT_EQ(rig.Send(F({'T', 'A', 0, 0x41})), B({0x06}));
    // The Java queue keeps the newest 16 events.
    for (int i = 0; i < 10; ++i)
        rig.Tap(i, 0);
    EXPECT_EQ(rig.firmware.Touch().JavaQueueCount(), 16);
    // The event queue drops the 17th event and those after it.
    EXPECT_EQ(rig.Send(F({'T', 'Q', 1})), B({0x06}));
    EXPECT_TRUE(rig.Send(F({'O', 'e', 0, 0})).empty());
    for (int i = 0; i < 10; ++i) {
        rig.Touch(Press, i, 0);
        rig.Touch(Release, i, 0);
    }
    EXPECT_EQ(rig.firmware.Touch().QueuedEvents(), 16);
}

TEST(TouchSetup, CapacitiveFingerCountComesFromASoundSetupOnly)
{
    TTouchRig rig;
    const uint8_t sound[5] = {2, 40, 30, 20, 92};
    std::memcpy(rig.eeprom.data() + 4, sound, 5);
    rig.firmware.SetPanelConfig(159, 0xFFBF, 1024, 600);
    rig.firmware.Startup();
    rig.Ticks(5);
    ASSERT_TRUE(rig.firmware.Touch().Capacitive());
    EXPECT_EQ(rig.Send(F({'T', 'N', '?'})), B({0x06, 0x02, 0x06}));
    EXPECT_EQ(rig.Error(F({'T', 'S', 'N', 6})), 1005);
    EXPECT_EQ(rig.Error(F({'T', 'C'})), 1001);
    // The finger byte follows the key.
    EXPECT_EQ(rig.Send(F({'T', 'A', 0, 0x41})), B({0x06}));
    EXPECT_EQ(rig.Touch(Press, 5, 5), B({0x4B, 0x41, 0x00, 0x06}));
    rig.Touch(Release, 5, 5);
    EXPECT_EQ(rig.Send(F({'T', 'S', 'N', 5})), B({0x06}));

    // After EE= every set-up byte is 0xFF: the next full reset takes 1.
    EXPECT_EQ(rig.Send(F({'E', 'E', '='})), B({0x06}));
    EXPECT_EQ(rig.Send(F({'!'})), B({0x06}));
    EXPECT_EQ(rig.Send(F({'T', 'N', '?'})), B({0x06, 0x01, 0x06}));
}

namespace {

class TStreamApp final : public TQuietApp {
public:
    void CommandDataToHost(const char *data, unsigned count) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        received.insert(received.end(), data, data + count);
    }
    void MacroStarted() override { Thread(); }
    void MacroStopped() override { Thread(); }
    Bytes Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        Bytes out;
        out.swap(received);
        return out;
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return received.size();
    }
    std::atomic<int> foreign{0};

private:
    void Thread()
    {
        std::thread::id expected{};
        if (!owner.compare_exchange_strong(expected, std::this_thread::get_id())
            && expected != std::this_thread::get_id())
            foreign.fetch_add(1);
    }
    std::atomic<std::thread::id> owner{};
    std::mutex mutex;
    Bytes received;
};


} // namespace

TEST(TouchStress, HostEventsRaceCommandsThatChangeFields)
{
    TStressMemories memories("touch");
    ASSERT_TRUE(memories.ok);
    simfw::TPluginObject plugin(simfw::kModelQKM7550, &memories.names);
    ASSERT_TRUE(plugin.IsMapped());
    TStreamApp app;
    plugin.SetAppInterface(&app);
    plugin.SetPanelConfig(143, 0xFFBF, 800, 480);
    ASSERT_TRUE(plugin.Start());
    ASSERT_TRUE(simtest::WaitForFirstAnswer(plugin, [&] { app.Take(); }, [&] { return app.Size(); }));

    std::atomic<bool> done{false};
    std::thread toucher([&] {
        for (int i = 0; i < 5000; ++i) {
            // A full queue drops new events, the last release among them;
            // the toucher keeps within it, however slowly the firmware
            // thread runs.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (plugin.Firmware().PendingTouchEvents() > 32 && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
            const int x = (i * 7) % 120, y = (i * 3) % 60;
            plugin.TouchEvent(0, x, y);
            plugin.TouchEvent(1, x + 1, y + 1);
            plugin.TouchEvent(2, x + 1, y + 1);
        }
        done.store(true);
    });
    const std::vector<Bytes> commands = {
        F({'T', 'A', 0xFF, 0x41}), F({'T', 'A', 0xFF, 0x42}), F({'T', 'R', 0xFF}), F({'T', 'K', 1}),
        F({'T', 'K', 0}),          F({'T', 'O', 1}),          F({'T', 'O', 0}),    Cat(F({'C', 'K'}), Cat(Word(40), Word(20))),
        Cat(F({'C', 'K'}), Cat(Word(0), Word(0))), F({'I', 'L', 'S', 3, 2}), F({'T', '?'}), F({'D', 'E'}),
        // The test screen draws the touches that reach it until the next
        // command closes it.
        F({'T', 'V'}),
    };
    int sent = 0;
    while (!done.load() || sent < 200) {
        const Bytes &c = commands[size_t(sent) % commands.size()];
        ASSERT_TRUE(plugin.SendCommandData(reinterpret_cast<const char *>(c.data()), int(c.size()), 30000));
        ++sent;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    toucher.join();
    const char nop[2] = {char(0xAA), 0x27};
    ASSERT_TRUE(plugin.SendCommandData(nop, 2, 30000));
    // The firmware thread takes the last events before it stops.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (plugin.Firmware().PendingTouchEvents() > 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(plugin.Firmware().PendingTouchEvents(), 0u);
    plugin.Stop();

    // Every record in the stream is whole: answers are single bytes, field
    // reports 'K'/'M'/'k', a key, no coordinates or four bytes, then 0x06;
    // a re-report its seven bytes.
    const Bytes stream = app.Take();
    size_t i = 0;
    int records = 0;
    while (i < stream.size()) {
        const uint8_t b = stream[i];
        if (b == 0x06 || b == 0x15) {
            ++i;
            continue;
        }
        ASSERT_TRUE(b == 'K' || b == 'M' || b == 'k' || b == 0) << "at " << i << ": " << int(b);
        ASSERT_LT(i + 2, stream.size());
        if (stream[i + 2] == 0x06 && (stream[i + 1] == 0x41 || stream[i + 1] == 0x42)) {
            i += 3;
        } else {
            ASSERT_LT(i + 6, stream.size()) << "at " << i;
            ASSERT_EQ(stream[i + 6], 0x06) << "at " << i;
            i += 7;
        }
        ++records;
    }
    EXPECT_GT(records, 0);
    EXPECT_EQ(plugin.Firmware().Touch().FingerField(0), TTouchInput::kNone);
    EXPECT_EQ(app.foreign.load(), 0);
}
