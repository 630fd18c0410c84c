// The eight animation slots on manual ticks: timing, runs, stepping, the
// background rules, visibility and the tick counter's wrap.
#include "GraphicsFixture.h"

#include "simulator_plugin/display/Colour.h"
#include "simulator_plugin/display/Graphics.h"

#include <map>
#include <string>

namespace simtest {
namespace {

using simfw::TRect;

uint16_t Rgb(int x, int y) { return uint16_t(0x0841 * (x + 1) + 0x2000 * y + 3); }

// 30 x 20, 8-bit, three frames: (0, 0, 10, 10) for 5 ticks, (10, 0, 10,
// 10) for 0 ticks, (20, 10, 10, 10) for 10 ticks; each frame one index.
TTestGraphic ThreeFrames()
{
    TTestGraphic g = Still("three", 1, 30, 20, [](int, int) { return uint16_t(1); });
    g.animated = true;
    g.frames[0] = TTestFrame{0, 0, 10, 10, 5, false, [](int, int) { return uint16_t(1); }};
    g.frames.push_back(TTestFrame{10, 0, 10, 10, 0, false, [](int, int) { return uint16_t(2); }});
    g.frames.push_back(TTestFrame{20, 10, 10, 10, 10, false, [](int, int) { return uint16_t(3); }});
    return g;
}

// (tick after gS, frame) of every frame drawn in `ticks` ticks.
std::vector<std::pair<int, int>> Play(TGraphicsRig &rig, int ticks, int slot = 0)
{
    std::vector<std::pair<int, int>> drawn;
    const simfw::TGraphics &g = rig.firmware.Graphics();
    for (int t = 1; t <= ticks; ++t) {
        const uint32_t count = g.Slot(slot).framesDrawn;
        rig.Ticks(1);
        if (g.Slot(slot).framesDrawn != count)
            drawn.emplace_back(t, g.Slot(slot).previous);
    }
    return drawn;
}

using Plays = std::vector<std::pair<int, int>>;

TEST(SimAnimation, FramesPlayAtTheirTicksAndRunsEnd)
{
    TTestGraphic three = ThreeFrames();
    three.repetitions = 1;
    TGraphicsRig rig({three});
    ASSERT_EQ(rig.Run(Cmd("CK", {W(100), W(50)})), 0);
    ASSERT_EQ(rig.Run(Cmd("gL", {Y(0), W(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("gS", {Y(0)})), 0);
    // Display time 0: the next frame at the next call. One run, then stop.
    EXPECT_EQ(Play(rig, 40), (Plays{{1, 0}, {6, 1}, {7, 2}}));
    EXPECT_EQ(rig.firmware.Graphics().Slot(0).state, 0);
    const uint16_t colour = three.palette(3);
    EXPECT_EQ(rig.Pixel(125, 65), colour);
    EXPECT_EQ(rig.Pixel(105, 55), three.palette(1)); // 'N': nothing restored

    // Repetitions 0: for ever.
    ASSERT_EQ(rig.Run(Cmd("gR", {Y(0), W(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("gS", {Y(0)})), 0);
    EXPECT_EQ(Play(rig, 40), (Plays{{1, 0}, {6, 1}, {7, 2}, {17, 0}, {22, 1}, {23, 2}, {33, 0}, {38, 1}, {39, 2}}));
    // gs/gr hold and release the scheduler.
    ASSERT_EQ(rig.Run(Cmd("gs")), 0);
    EXPECT_EQ(Play(rig, 30), Plays{});
    ASSERT_EQ(rig.Run(Cmd("gr")), 0);
    EXPECT_EQ(Play(rig, 1).size(), 1u);

    // gF: that frame now, stopped; gB stops too.
    ASSERT_EQ(rig.Run(Cmd("gF", {Y(0), W(1)})), 0);
    EXPECT_EQ(rig.firmware.Graphics().Slot(0).previous, 1);
    EXPECT_EQ(Play(rig, 20), Plays{});
    ASSERT_EQ(rig.Run(Cmd("gS", {Y(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("gB", {Y(0)})), 0);
    EXPECT_EQ(Play(rig, 20), Plays{});
    ASSERT_EQ(rig.Run(Cmd("gS", {Y(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("gB", {Y('A')})), 0);
    EXPECT_EQ(Play(rig, 20), Plays{});
}

TEST(SimAnimation, RunToAFrame)
{
    TGraphicsRig rig({ThreeFrames()});
    const simfw::TGraphics &g = rig.firmware.Graphics();
    // Mode 1 on a slot that never drew: from the last frame.
    ASSERT_EQ(rig.Run(Cmd("gL", {Y(0), W(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("gM", {Y(0), W(0), Y(1)})), 0);
    EXPECT_EQ(g.Slot(0).previous, 2);
    EXPECT_EQ(g.Slot(0).state, 2);
    EXPECT_EQ(Play(rig, 20), (Plays{{10, 1}, {11, 0}}));
    EXPECT_EQ(g.Slot(0).state, 0);

    // Mode 2 to a lower frame runs backwards; to the current one nothing.
    ASSERT_EQ(rig.Run(Cmd("gF", {Y(0), W(2)})), 0);
    ASSERT_EQ(rig.Run(Cmd("gM", {Y(0), W(0), Y(2)})), 0);
    EXPECT_EQ(g.Slot(0).previous, 1);
    EXPECT_EQ(g.Slot(0).state, 2);
    EXPECT_EQ(Play(rig, 20), (Plays{{1, 0}}));
    const uint32_t drawn = g.Slot(0).framesDrawn;
    ASSERT_EQ(rig.Run(Cmd("gM", {Y(0), W(0), Y(2)})), 0);
    EXPECT_EQ(g.Slot(0).framesDrawn, drawn);
    // Mode 3: refused, the stop frame set all the same.
    EXPECT_EQ(rig.Run(Cmd("gM", {Y(0), W(2), Y(3)})), 1005);
    EXPECT_EQ(g.Slot(0).stopFrame, 2);
    EXPECT_EQ(rig.Run(Cmd("gM", {Y(0), W(3), Y(0)})), 1013);

    // gK and gk move the slot; the next frame is drawn there.
    const TTestGraphic three = ThreeFrames();
    ASSERT_EQ(rig.Run(Cmd("gK", {Y(0), W(300), W(200)})), 0);
    ASSERT_EQ(rig.Run(Cmd("gF", {Y(0), W(0)})), 0);
    EXPECT_EQ(rig.Pixel(305, 205), three.palette(1));
    ASSERT_EQ(rig.Run(Cmd("CK", {W(400), W(300)})), 0);
    ASSERT_EQ(rig.Run(Cmd("gk", {Y(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("gF", {Y(0), W(2)})), 0);
    EXPECT_EQ(rig.Pixel(425, 315), three.palette(3));
    // gK is cut to the area's last pixel.
    ASSERT_EQ(rig.Run(Cmd("gK", {Y(0), W(5000), W(5000)})), 0);
    EXPECT_EQ(g.Slot(0).x, 799);
    EXPECT_EQ(g.Slot(0).y, 479);
}

TEST(SimAnimation, RefusedSlotCommands)
{
    TTestGraphic still = Still("still", 2, 5, 5, Rgb);
    TGraphicsRig rig({ThreeFrames(), still});
    ASSERT_EQ(rig.Run(Cmd("gL", {Y(0), W(0)})), 0);
    struct TCase {
        const char *name;
        Bytes command;
        uint16_t error;
    } cases[] = {
        {"slot 8", Cmd("gL", {Y(8), W(0)}), 1014},
        {"slot 8 start", Cmd("gS", {Y(8)}), 1014},
        {"empty slot", Cmd("gS", {Y(1)}), 1015},
        {"empty slot frame", Cmd("gF", {Y(1), W(0)}), 1015},
        {"still graphic", Cmd("gL", {Y(1), W(1)}), 1012},
        {"unknown graphic", Cmd("gL", {Y(1), W(9)}), 1011},
        {"reserved number", Cmd("gL", {Y(1), W(0xFFF0)}), 1005},
        {"frame beyond the count", Cmd("gbF", {Y(0), W(3)}), 1013},
        {"gF beyond the count", Cmd("gF", {Y(0), W(3)}), 1013},
        {"screen beyond the count", Cmd("gbS", {Y(0), W(0), W(0), Y(9)}), 1040},
        {"screen not saved", Cmd("gbS", {Y(0), W(0), W(0), Y(1)}), 1057},
        {"background graphic beyond the area", Cmd("gbG", {Y(0), W(900), W(0), W(1)}), 1002},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(rig.Run(c.command), c.error) << c.name;

    // A box smaller than the graphic: 1212 and the box is gone.
    ASSERT_EQ(rig.Run(Cmd("CGA", {Y(0x81), W(20), W(0)})), 0);
    EXPECT_EQ(rig.Run(Cmd("gL", {Y(2), W(0)})), 1212);
    EXPECT_FALSE(rig.firmware.Graphics().AlignmentSet());

    // A user viewport current: 1058; a slot loaded in a turned viewport: 1211.
    ASSERT_EQ(rig.Run(Cmd("MSS", {Y(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("CK", {W(200), W(200)})), 0);
    ASSERT_EQ(rig.Run(Cmd("CVD", {Y(1), Y(1), W(100), W(100)})), 0);
    ASSERT_EQ(rig.Run(Cmd("CVS", {Y(1)})), 0);
    EXPECT_EQ(rig.Run(Cmd("gbS", {Y(0), W(0), W(0), Y(0)})), 1058);
    ASSERT_EQ(rig.Run(Cmd("gL", {Y(3), W(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("CVS", {Y(0)})), 0);
    EXPECT_EQ(rig.Run(Cmd("gbS", {Y(3), W(0), W(0), Y(0)})), 1211);
    EXPECT_EQ(rig.Run(Cmd("gbS", {Y(0), W(0), W(0), Y(0)})), 0);

    // gbF of the current frame advances first.
    ASSERT_EQ(rig.Run(Cmd("gL", {Y(4), W(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("gbF", {Y(4), W(0)})), 0);
    EXPECT_EQ(rig.firmware.Graphics().Slot(4).current, 1);
}

// After every frame, each pixel of the graphic's area outside the current
// frame equals the background source.
TEST(SimAnimation, BackgroundsRestoreEverythingOutsideTheCurrentFrame)
{
    TTestGraphic three = ThreeFrames();
    three.frames[1].left = 5; // overlapping frames
    three.frames[1].top = 5;
    TTestGraphic backdrop = Still("backdrop", 2, 60, 40, Rgb);
    const int sx = 100, sy = 80;
    struct TCase {
        const char *name;
        Bytes command;
        std::function<uint16_t(int, int)> source; // in graphic coordinates
    } cases[] = {
        {"colour", Cmd("gbC", {Y(0), Y(0), Y(255), Y(0)}), [](int, int) { return simfw::ConvertColour(0, 255, 0); }},
        {"graphic", Cmd("gbG", {Y(0), W(3), W(2), W(1)}), [](int x, int y) { return Rgb(x + 3, y + 2); }},
        {"screen", Cmd("gbS", {Y(0), W(7), W(9), Y(0)}),
         [](int x, int y) { return uint16_t((x + 7) * 31 + (y + 9) * 1023); }},
    };
    // Address-map reads while the frames were drawn, and how many frames.
    std::map<std::string, std::pair<uint64_t, int>> reads;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TGraphicsRig rig({three, backdrop});
        // Screen 0 holds a pattern of its own.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 800; ++x) {
                const size_t at = (size_t(y) * 800 + size_t(x)) * 2;
                const uint16_t v = uint16_t(x * 31 + y * 1023);
                rig.sdram[at] = uint8_t(v);
                rig.sdram[at + 1] = uint8_t(v >> 8);
            }
        ASSERT_EQ(rig.Run(Cmd("MSS", {Y(0)})), 0);
        ASSERT_EQ(rig.Run(Cmd("DE")), 0);
        ASSERT_EQ(rig.Run(Cmd("CK", {W(sx), W(sy)})), 0);
        ASSERT_EQ(rig.Run(Cmd("gL", {Y(0), W(0)})), 0);
        ASSERT_EQ(rig.Run(c.command), 0);
        ASSERT_EQ(rig.Run(Cmd("gS", {Y(0)})), 0);
        for (int t = 0; t < 40; ++t) {
            const uint32_t before = rig.firmware.Graphics().Slot(0).framesDrawn;
            const uint64_t readsBefore = rig.firmware.Memory().ReadCount();
            rig.Ticks(1);
            reads[c.name].first += rig.firmware.Memory().ReadCount() - readsBefore;
            const simfw::TGraphics::TSlot &slot = rig.firmware.Graphics().Slot(0);
            if (slot.framesDrawn == before)
                continue;
            ++reads[c.name].second;
            const TRect f = slot.previousRect;
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 30; ++x) {
                    const bool inFrame = x >= f.x && y >= f.y && x < f.x + f.w && y < f.y + f.h;
                    const uint16_t want = inFrame ? three.palette(slot.previous + 1) : c.source(x, y);
                    ASSERT_EQ(rig.Pixel(sx + x, sy + y), want) << "frame " << slot.previous << " at " << x << ","
                                                               << y;
                }
        }
    }
    // The saved screen is read through the address map a row at a time
    // (at most the two side bands of one graphic row), never a pixel at a
    // time.
    ASSERT_EQ(reads["screen"].second, reads["colour"].second);
    ASSERT_GT(reads["screen"].second, 0);
    EXPECT_GT(reads["screen"].first, reads["colour"].first);
    EXPECT_LE(reads["screen"].first - reads["colour"].first, uint64_t(reads["screen"].second) * 2 * 20);
}

TEST(SimAnimation, NoBackgroundClearsOnlyAfterAFrameThatAsksForIt)
{
    TTestGraphic three = ThreeFrames();
    three.frames[0].restore = true;   // bit 6: its area is cleared afterwards
    three.frames[1].extraFlags = 0x02; // bit 1 alone asks for nothing
    TGraphicsRig rig({three});
    ASSERT_EQ(rig.Run(Cmd("ACB", {Y(0), Y(0), Y(255)})), 0);
    ASSERT_EQ(rig.Run(Cmd("CK", {W(0), W(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("gL", {Y(0), W(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("ACB", {Y(255), Y(255), Y(255)})), 0);
    ASSERT_EQ(rig.Run(Cmd("gS", {Y(0)})), 0);
    Play(rig, 6);
    // Frame 0's area in the colour kept at load; frame 1 drawn.
    EXPECT_EQ(rig.Pixel(5, 5), simfw::ConvertColour(0, 0, 255));
    EXPECT_EQ(rig.Pixel(15, 5), three.palette(2));
    Play(rig, 1);
    // Frame 1 stays under frame 2.
    EXPECT_EQ(rig.Pixel(15, 5), three.palette(2));
    EXPECT_EQ(rig.Pixel(25, 15), three.palette(3));
    // gE: the whole graphic in the background colour.
    ASSERT_EQ(rig.Run(Cmd("gB", {Y(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("gE", {Y(0)})), 0);
    EXPECT_EQ(rig.Pixel(15, 5), simfw::ConvertColour(0, 0, 255));
    EXPECT_EQ(rig.Pixel(25, 15), simfw::ConvertColour(0, 0, 255));
}

TEST(SimAnimation, SlotsPlayOnlyWhileTheirScreenIsVisible)
{
    TGraphicsRig rig({ThreeFrames()});
    ASSERT_EQ(rig.Run(Cmd("gL", {Y(0), W(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("gS", {Y(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("MSS", {Y(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("MV", {Y(0)})), 0);
    EXPECT_EQ(Play(rig, 20), Plays{});
    ASSERT_EQ(rig.Run(Cmd("MV", {Y('M')})), 0);
    EXPECT_EQ(Play(rig, 6), (Plays{{1, 0}, {6, 1}}));
    // Clearing the full-screen viewport stops the slots of its screen.
    ASSERT_EQ(rig.Run(Cmd("DE")), 0);
    EXPECT_EQ(Play(rig, 30), Plays{});
}

TEST(SimAnimation, TheTickCounterWrapsWithoutDelay)
{
    TTestGraphic two = ThreeFrames();
    two.frames.resize(2);
    two.frames[0].delay = 10;
    two.frames[1].delay = 10;
    TGraphicsRig rig({two});
    ASSERT_EQ(rig.Run(Cmd("gL", {Y(0), W(0)})), 0);
    rig.firmware.Graphics().SetTicks(65529);
    ASSERT_EQ(rig.Run(Cmd("gS", {Y(0)})), 0);
    // Drawn at 65530, next due at 65540: 4 ticks after the wrap.
    const Plays plays = Play(rig, 12);
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(65529 + plays[1].first, 65536 + 4);

    // Hidden across the wrap: plays as soon as its screen is shown.
    rig.firmware.Graphics().SetTicks(65529);
    ASSERT_EQ(rig.Run(Cmd("gS", {Y(0)})), 0);
    Play(rig, 1);
    ASSERT_EQ(rig.Run(Cmd("MSS", {Y(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("MV", {Y(0)})), 0);
    EXPECT_EQ(Play(rig, 30), Plays{});
    ASSERT_EQ(rig.Run(Cmd("MV", {Y('M')})), 0);
    EXPECT_EQ(Play(rig, 1).size(), 1u);
}

TEST(SimAnimation, StartupPicturePlaysOrIsDrawnOnce)
{
    const TTestGraphic three = ThreeFrames();
    auto startup = [](bool animate) {
        return [animate](TEEProm &project) {
            project.setup.set_startup_picture(0);
            project.setup.set_startup_picture_mode(animate ? 1 : 0);
            project.setup.set_startup_picture_repeat(2);
            project.setup.set_startup_picture_x(40);
            project.setup.set_startup_picture_y(30);
        };
    };
    {
        TGraphicsRig rig({three}, simfw::kModelQKM7550, 800, 480, 143, startup(true));
        const simfw::TGraphics::TSlot &slot = rig.firmware.Graphics().Slot(0);
        ASSERT_TRUE(slot.loaded);
        EXPECT_EQ(slot.x, 40);
        EXPECT_EQ(slot.y, 30);
        rig.Ticks(100);
        // Two runs of three frames, then stopped.
        EXPECT_EQ(slot.framesDrawn, 6u);
        EXPECT_EQ(slot.state, 0);
        EXPECT_EQ(rig.Pixel(65, 45), three.palette(3));
    }
    {
        TGraphicsRig rig({three}, simfw::kModelQKM7550, 800, 480, 143, startup(false));
        EXPECT_FALSE(rig.firmware.Graphics().Slot(0).loaded);
        EXPECT_EQ(rig.Pixel(45, 35), three.palette(1));
        ASSERT_EQ(rig.Run(Cmd("DE")), 0);
        ASSERT_EQ(rig.Run(Cmd("!")), 0);
        EXPECT_EQ(rig.Pixel(45, 35), 0xFFFF);
        ASSERT_EQ(rig.Run(Cmd("$")), 0);
        EXPECT_EQ(rig.Pixel(45, 35), three.palette(1));
    }
}

TEST(SimAnimation, RectangleDifference)
{
    struct TCase {
        TRect a, b;
        std::vector<TRect> pieces;
    } cases[] = {
        {{0, 0, 10, 10}, {20, 20, 5, 5}, {{0, 0, 10, 10}}},
        {{0, 0, 10, 10}, {2, 2, 0, 5}, {{0, 0, 10, 10}}},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {{0, 0, 10, 3}, {0, 3, 2, 5}, {6, 3, 4, 5}, {0, 8, 10, 2}}},
        {{0, 0, 10, 10}, {0, 0, 10, 4}, {{0, 4, 10, 6}}},
        {{0, 0, 10, 10}, {-5, -5, 30, 30}, {}},
        {{5, 5, 10, 10}, {0, 0, 8, 8}, {{8, 5, 7, 3}, {5, 8, 10, 7}}},
    };
    for (const TCase &c : cases) {
        TRect out[4];
        const int n = simfw::RectangleDifference(c.a, c.b, out);
        ASSERT_EQ(size_t(n), c.pieces.size());
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(out[i].x, c.pieces[size_t(i)].x);
            EXPECT_EQ(out[i].y, c.pieces[size_t(i)].y);
            EXPECT_EQ(out[i].w, c.pieces[size_t(i)].w);
            EXPECT_EQ(out[i].h, c.pieces[size_t(i)].h);
        }
    }
}

} // namespace
} // namespace simtest
