// Screens: the display buffer and the further frame buffers, their
// selection, saving, pasting, scrolling, resizing and copies.
#include "FrameCompare.h"

#include <gtest/gtest.h>

using namespace simtest;
using simfw::TDisplayModel;

namespace {

constexpr uint16_t kWhite = 0xFFFF;

// Boots the simulated firmware with a panel of the given size, 64 x 40 unless stated. It adds
// helpers for error codes, for reading back a screen and for drawing a known test picture.
struct TScreenRig : TFirmwareRig {
    explicit TScreenRig(int width = 64, int height = 40) { Boot(143, 0xFEBF, uint16_t(width), uint16_t(height)); }
    TDisplayModel &D() { return firmware.Display(); }
    // Returns 0 unless the reply is exactly the single byte 0x15, and only then asks for the code.
    // A test expecting a non-zero code therefore fails if the command was accepted.
    uint16_t Error(const Bytes &command)
    {
        const Bytes reply = Send(command);
        return reply == B({0x15}) ? LastErrorViaQuery() : 0;
    }
    // 'M' reads from offset 0, the display buffer. Any other value is narrowed to uint8_t and
    // looked up through ScreenOffset, so each frame buffer is read from its own memory.
    TFrame Screen(int n) { return ReadFrame(*this, n == 'M' ? 0 : D().ScreenOffset(uint8_t(n))); }
    // Distinct pixels over the logical display.
    TFrame Pattern()
    {
        // Starting from the current frame keeps every pixel that the loop skips at its present
        // value in the golden.
        TFrame golden = ReadFrame(*this);
        const int w = golden.LogicalWidth(), h = golden.LogicalHeight();
        Bytes all;
        // Every second row and every third column gets a pixel. For example, (9, 4) gets r = 36 &
        // 0xF8 = 32, g = 16 & 0xFC = 16 and b = 0x40.
        for (int y = 0; y < h; y += 2)
            for (int x = 0; x < w; x += 3) {
                const int r = (x * 4) & 0xF8, g = (y * 4) & 0xFC, b = 0x40;
                all = Cat(all, Cmd("Dd", {W16(x), W16(y), r, g, b}));
                golden.At(x, y) = simfw::ConvertColour(uint8_t(r), uint8_t(g), uint8_t(b));
            }
        // One Send carries the whole batch of Dd commands concatenated above.
        Send(all);
        return golden;
    }
};

} // namespace

TEST(DisplayScreens, SelectionAndStates)
{
    TScreenRig rig;
    // For a 64 x 40 panel MS? reports 8; the 800 x 600 test below gets 6.
    EXPECT_EQ(rig.Send(Cmd("MS?")), B({0x06, 8, 0x06}));
    // Screen 1 has not yet been through MD, and MV refuses it. After MD 1 further down, the same
    // MV succeeds.
    EXPECT_EQ(rig.Error(Cmd("MV", {1})), 1057);
    EXPECT_EQ(rig.Send(Cmd("MV", {'M'})), B({0x06}));
    // 8 equals the count MS? reported, and MD refuses it.
    EXPECT_EQ(rig.Error(Cmd("MD", {8})), 1040);
    // An unused screen is cleared to the background and becomes complete.
    std::fill(rig.sdram.begin() + 5120 * 4, rig.sdram.begin() + 5120 * 5, 0x12);
    // The background chosen here reads back as 0x07E0 in the expected frame.
    rig.Send(Cmd("ACB", {0, 0xFC, 0}));
    // A 64 x 40 screen takes 64 * 40 * 2 = 5120 bytes, and screen 1 is shown at 10240 = 2 * 5120
    // further down. The bytes from 5120 * 4 are marked with 0x12 before MD 3, so the expected
    // frame shows that MD repaints the whole screen with the background.
    EXPECT_EQ(rig.Send(Cmd("MD", {3})), B({0x06}));
    EXPECT_TRUE(FramesEqual(TFrame(64, 40, 0, 0x07E0), rig.Screen(3), "md-clears"));
    EXPECT_EQ(rig.D().ScreenState(3), TDisplayModel::kScreenComplete);
    EXPECT_EQ(rig.Send(Cmd("M?D")), B({0x06, 0x03, 0, 0, 0, 0, 0, 0, 0, 0x06}));
    EXPECT_EQ(rig.Send(Cmd("M?V")), B({0x06, 'M', 0, 0, 0, 0, 0, 0, 0, 0x06}));
    // Showing screen 1 passes its offset, then repaints.
    rig.Send(Cmd("MD", {1}));
    // Clearing the recorded offsets and refresh count means only what MV does is checked next.
    rig.app.Clear();
    EXPECT_EQ(rig.Send(Cmd("MV", {1})), B({0x06}));
    EXPECT_EQ(rig.app.offsets, std::vector<uint32_t>{10240});
    EXPECT_EQ(rig.app.refreshes, 1);
    rig.Send(Cmd("MV", {'M'}));
    // app.offsets then holds only 0, not 10240 followed by 0.
    EXPECT_EQ(rig.app.offsets, std::vector<uint32_t>{0});
    // After MD the screen's remembered viewport comes back.
    rig.Send(Cmd("CVD", {4, 0, W16(5), W16(5)}));
    rig.Send(Cmd("CVS", {4}));
    rig.Send(Cmd("CK", {W16(2), W16(3)}));
    // Viewport 4 was selected and the cursor moved while screen 1 was the MD target. Switching to
    // 'M' shows viewport 0, and returning to screen 1 must bring viewport 4 back with it.
    rig.Send(Cmd("MD", {'M'}));
    EXPECT_EQ(rig.D().CurrentViewport(), 0);
    rig.Send(Cmd("MD", {1}));
    EXPECT_EQ(rig.D().CurrentViewport(), 4);
    EXPECT_EQ(rig.Send(Cmd("M?D")), B({0x06, 0x01, 4, 0, 0, 0, 2, 0, 3, 0x06}));
}

TEST(DisplayScreens, InvertScrollAndResize)
{
    TScreenRig rig;
    const TFrame picture = rig.Pattern();
    rig.Send(Cmd("MSS", {2}));
    EXPECT_TRUE(FramesEqual(picture, rig.Screen(2), "saved"));
    rig.Send(Cmd("MSI", {2}));
    rig.Send(Cmd("MSI", {2}));
    EXPECT_TRUE(FramesEqual(picture, rig.Screen(2), "invert-twice"));
    EXPECT_EQ(rig.Error(Cmd("MSI", {4})), 1041);
    // Up by the height minus one keeps one row at the top.
    rig.Send(Cmd("MSU", {2, W16(39)}));
    // Scrolling up by 39 moves row 39 to row 0 and leaves rows 1..39 at kWhite.
    TFrame expected(64, 40, 0, kWhite);
    for (int x = 0; x < 64; ++x)
        expected.At(x, 0) = picture.At(x, 39);
    EXPECT_TRUE(FramesEqual(expected, rig.Screen(2), "scroll-up"));
    // A scroll of the full height 40 and a scroll of 0 are refused with different codes, and MSD 0
    // gives the code that MSU 40 gives.
    EXPECT_EQ(rig.Error(Cmd("MSU", {2, W16(40)})), 1008);
    EXPECT_EQ(rig.Error(Cmd("MSU", {2, W16(0)})), 1006);
    EXPECT_EQ(rig.Error(Cmd("MSD", {2, W16(0)})), 1008);

    // Narrower, then wider again: left parts kept, the rest background.
    rig.Send(Cmd("MSS", {2}));
    // Screen 2 was saved again because the scroll changed it. The new background shows as 0x001F
    // wherever the resizes bring pixels back.
    rig.Send(Cmd("ACB", {0, 0, 0xF8}));
    // After narrowing to 20 the screen stays in the resized state, and MV and MD both refuse it
    // until the width is restored.
    EXPECT_EQ(rig.Send(Cmd("MSW", {2, W16(20)})), B({0x06}));
    EXPECT_EQ(rig.D().ScreenState(2), TDisplayModel::kScreenResized);
    EXPECT_EQ(rig.Error(Cmd("MV", {2})), 1057);
    EXPECT_EQ(rig.Error(Cmd("MD", {2})), 1056);
    // Restoring width 64 makes the screen complete again. Columns 0..19 keep the picture and
    // columns 20..63 become background.
    EXPECT_EQ(rig.Send(Cmd("MSW", {2, W16(64)})), B({0x06}));
    EXPECT_EQ(rig.D().ScreenState(2), TDisplayModel::kScreenComplete);
    expected = picture;
    for (int y = 0; y < 40; ++y)
        for (int x = 20; x < 64; ++x)
            expected.At(x, y) = 0x001F;
    EXPECT_TRUE(FramesEqual(expected, rig.Screen(2), "resize-width"));
    // Height 10 and then 40 clears rows 10..39 to background, on top of the column changes already
    // in expected.
    EXPECT_EQ(rig.Send(Cmd("MSH", {2, W16(10)})), B({0x06}));
    EXPECT_EQ(rig.Send(Cmd("MSH", {2, W16(40)})), B({0x06}));
    for (int y = 10; y < 40; ++y)
        for (int x = 0; x < 64; ++x)
            expected.At(x, y) = 0x001F;
    EXPECT_TRUE(FramesEqual(expected, rig.Screen(2), "resize-height"));
    // The display buffer 'M' cannot be resized, and width 0 and height 41 are out of range for
    // screen 2.
    EXPECT_EQ(rig.Error(Cmd("MSH", {'M', W16(10)})), 1056);
    EXPECT_EQ(rig.Error(Cmd("MSW", {2, W16(0)})), 1007);
    EXPECT_EQ(rig.Error(Cmd("MSH", {2, W16(41)})), 1008);
}

TEST(DisplayScreens, SaveThenPasteShiftsByTheCursorInEveryOrientation)
{
    // Each orientation gets a fresh rig. The orientation is set before the pattern, so the
    // picture, the cursor and the paste all use logical coordinates.
    for (int o = 0; o < 4; ++o) {
        TScreenRig rig;
        rig.Send(Cmd("CO", {o}));
        const TFrame picture = rig.Pattern();
        // Screen 0 takes the picture, then ACB and DE clear the display to black.
        rig.Send(Cmd("MSS", {0}));
        rig.Send(Cat(Cmd("ACB", {0, 0, 0}), Cmd("DE")));
        const int a = 5, b = 3;
        // With the cursor at (5, 3), pixel (x, y) must come from picture (x - 5, y - 3). Columns
        // below 5 and rows below 3 stay black, and picture pixels pushed past the right or bottom
        // edge are not expected anywhere.
        rig.Send(Cmd("CK", {W16(a), W16(b)}));
        EXPECT_EQ(rig.Send(Cmd("MSP", {0})), B({0x06}));
        TFrame expected = ReadFrame(rig);
        const int w = expected.LogicalWidth(), h = expected.LogicalHeight();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                expected.At(x, y) = (x >= a && y >= b) ? picture.At(x - a, y - b) : 0x0000;
        EXPECT_TRUE(FramesEqual(expected, rig.Screen('M'), "paste-o" + std::to_string(o)));
        // MSC puts the picture back unshifted.
        EXPECT_EQ(rig.Send(Cmd("MSC", {0})), B({0x06}));
        EXPECT_TRUE(FramesEqual(picture, rig.Screen('M'), "copy-o" + std::to_string(o)));
    }
}

TEST(DisplayScreens, OverlappingAreaCopiesStayIntact)
{
    // Each case copies a 30 x 20 area from the cursor (cx, cy) to (x, y) on the display buffer.
    // Source and destination overlap, with the destination after or before the source, sideways or
    // vertically, so a copy that overwrote source pixels before reading them would not match
    // expected.
    struct TCase {
        int cx, cy, x, y;
    } cases[] = {{0, 0, 3, 2}, {3, 2, 0, 0}, {0, 5, 0, 0}, {0, 0, 0, 5}};
    for (const TCase &c : cases) {
        TScreenRig rig;
        const TFrame picture = rig.Pattern();
        rig.Send(Cmd("CK", {W16(c.cx), W16(c.cy)}));
        EXPECT_EQ(rig.Send(Cmd("MA", {W16(30), W16(20), 'M', W16(c.x), W16(c.y)})), B({0x06}));
        // expected is built from the untouched picture, so it holds what a copy through a separate
        // buffer would give.
        TFrame expected = picture;
        for (int j = 0; j < 20; ++j)
            for (int i = 0; i < 30; ++i)
                expected.At(c.x + i, c.y + j) = picture.At(c.cx + i, c.cy + j);
        EXPECT_TRUE(FramesEqual(expected, rig.Screen('M'), "ma-" + std::to_string(c.cx) + std::to_string(c.x)));
    }
    TScreenRig rig;
    // A width of 0 is refused, a destination x of 64 lies off this 64-pixel-wide panel, and screen
    // 9 is refused as an index.
    EXPECT_EQ(rig.Error(Cmd("MA", {W16(0), W16(1), 'M', W16(0), W16(0)})), 1006);
    EXPECT_EQ(rig.Error(Cmd("MA", {W16(1), W16(1), 'M', W16(64), W16(0)})), 1002);
    EXPECT_EQ(rig.Error(Cmd("MA", {W16(1), W16(1), 9, W16(0), W16(0)})), 1040);
}

TEST(DisplayScreens, LargePanelsKeepClearOfTheJavaWindow)
{
    TScreenRig rig(800, 600);
    // At 800 x 600 a screen takes 800 * 600 * 2 = 960000 bytes. Only 6 screens are reported, and
    // index 6 is refused.
    EXPECT_EQ(rig.Send(Cmd("MS?")), B({0x06, 6, 0x06}));
    EXPECT_EQ(rig.Error(Cmd("MD", {6})), 1040);
    // Every byte from 0x700000 to the end of sdram is marked, and saving into each of the six
    // screens must leave all of them intact.
    std::fill(rig.sdram.begin() + 0x700000, rig.sdram.end(), 0x3C);
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(rig.Send(Cmd("MSS", {s})), B({0x06}));
    for (size_t i = 0x700000; i < rig.sdram.size(); ++i)
        ASSERT_EQ(rig.sdram[i], 0x3C) << i;
    // In orientation 1 a height beyond the native one is refused.
    rig.Send(Cmd("CO", {1}));
    rig.Send(Cmd("MSS", {2}));
    // After saving screen 2 in orientation 1, the 960000 bytes from 4 * 960000 are copied, so the
    // failed resizes below can be shown not to change them.
    const std::vector<uint8_t> next(rig.sdram.begin() + 4 * 960000, rig.sdram.begin() + 5 * 960000);
    EXPECT_EQ(rig.Error(Cmd("MSH", {2, W16(700)})), 1008);
    // Width 601 is refused too. After both failures the copied bytes are unchanged and screen 2 is
    // still complete.
    EXPECT_EQ(rig.Error(Cmd("MSW", {2, W16(601)})), 1007);
    EXPECT_TRUE(std::equal(next.begin(), next.end(), rig.sdram.begin() + 4 * 960000));
    EXPECT_EQ(rig.D().ScreenState(2), TDisplayModel::kScreenComplete);
}
