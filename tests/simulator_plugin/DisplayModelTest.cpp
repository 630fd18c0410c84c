// The display model through the firmware's commands: colour maths, cursor
// and scaling, pixel areas in every orientation, viewports, repaints,
// resets, the panel table, backlight and clock.
#include "FrameCompare.h"

#include "project/PanelsAndControllers.h"
#include "simulator_plugin/display/Colour.h"
#include "simulator_plugin/display/PanelTable.h"
#include "simulator_plugin/firmware/BuiltinSetup.h"

#include <gtest/gtest.h>

#include <random>

using namespace simtest;
using simfw::TDisplayModel;

namespace {

// RGB565 colours used as expected pixels throughout: white sets all sixteen bits, and red is the
// five red bits 0xF800 with green and blue at zero.
constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kRed = 0xF800;

// Boots the firmware with a panel of the given pixel size, so every test starts from a freshly
// reset display; the default 64 × 40 size is what the hard-coded goldens and reply bytes below
// assume.
struct TDisplayRig : TFirmwareRig {
    explicit TDisplayRig(int width = 64, int height = 40, const simfw::TModelConstants &model = simfw::kModelQKM7550)
        : TFirmwareRig(model)
    {
        Boot(143, 0xFEBF, uint16_t(width), uint16_t(height));
    }
    // Gives direct access to the display model, so tests can read cursor, attributes and viewports
    // without a query command.
    TDisplayModel &D() { return firmware.Display(); }
    // Orientation by CO, then an empty reply channel.
    void Orient(int o)
    {
        // A single 0x06 byte is the acceptance reply; ASSERT stops the calling test when the
        // orientation is refused.
        ASSERT_EQ(Send(Cmd("CO", {o})), B({0x06}));
    }
    // Returns 0 when the reply is anything other than a lone 0x15 refusal byte, successes
    // included, so a command that wrongly succeeds cannot match an expected error number.
    uint16_t Error(const Bytes &command)
    {
        const Bytes reply = Send(command);
        if (reply != B({0x15}))
            return 0;
        // The error number is fetched with a second command, so the reply channel is left empty
        // for the next Send.
        return LastErrorViaQuery();
    }
    // Reads the frame starting at the given byte offset into SDRAM; offset 0 is the main display,
    // and other screens are read through ScreenOffset.
    TFrame Frame(uint32_t offset = 0) { return ReadFrame(*this, offset); }
};

} // namespace

// ------------------------------------------------------------ colour maths

TEST(DisplayColour, ConversionBlendingAndEffects)
{
    using namespace simfw;
    // Conversion keeps the top 5, 6 and 5 bits: 0x08 gives red 1, green 2 and blue 1, so (1 << 11)
    // | (2 << 5) | 1 = 0x0841.
    EXPECT_EQ(ConvertColour(0x080808u), 0x0841);
    EXPECT_EQ(ConvertColour(0xFFFFFFu), 0xFFFF);
    int r, g, b;
    ExpandColour(0xFFFF, r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{255, 255, 255}));
    // Halfway blend of black into white truncates each field: red 31 × 128 / 256 = 15, green 63 ×
    // 128 / 256 = 31, blue 15, which packs to 0x7BEF.
    EXPECT_EQ(BlendPixel(0x0000, 0xFFFF, 128), 0x7BEF);
    for (uint16_t target : {0x0000, 0x1234, 0xF800, 0xFFFF}) {
        // Weight 0 must leave the target untouched and weight 255 must give the source exactly,
        // with no rounding loss at either end.
        EXPECT_EQ(BlendPixel(target, 0x07E0, 0), target);
        EXPECT_EQ(BlendPixel(target, 0x07E0, 255), 0x07E0);
        // Inversion is a plain bitwise NOT of all sixteen bits, checked for black, white and two
        // mixed values.
        EXPECT_EQ(ApplyColourEffects(target, kEffectInvert, {}), uint16_t(~target));
    }
    TEffectValues v;
    v.brightness = 8;
    // Brightness 8 on black must equal the conversion of (8, 8, 8), so the offset is added to each
    // 8-bit channel before packing back to 565.
    EXPECT_EQ(ApplyColourEffects(0x0000, kEffectBrightness, v), 0x0841);

    // Hue and saturation round trips within one step per channel.
    auto within = [](uint16_t a, uint16_t e) {
        int ar, ag, ab, er, eg, eb;
        ExpandColour(a, ar, ag, ab);
        ExpandColour(e, er, eg, eb);
        // The packed 5-, 6- and 5-bit fields are compared directly, so the tolerance is one step
        // in the panel's own resolution rather than in 8-bit space.
        return std::abs((a >> 11) - (e >> 11)) <= 1 && std::abs(((a >> 5) & 63) - ((e >> 5) & 63)) <= 1
               && std::abs((a & 31) - (e & 31)) <= 1;
    };
    // A fixed seed keeps the 2000 sampled pixels the same on every run, so a failure can be
    // reproduced from the printed hex value.
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        const uint16_t pixel = uint16_t(random());
        // With default-constructed effect values the hue and saturation pass must return each
        // pixel to within one step.
        EXPECT_TRUE(within(ApplyColourEffects(pixel, kEffectHue | kEffectSaturation, {}), pixel)) << std::hex << pixel;
    }
    TEffectValues grey;
    grey.saturation = -255;
    for (uint16_t pixel : {0xF800, 0x07E0, 0x001F, 0x1234, 0xABCD}) {
        ExpandColour(ApplyColourEffects(pixel, kEffectSaturation, grey), r, g, b);
        // Full negative saturation must make the three expanded channels agree to within 4, for
        // pure primaries as well as mixed values.
        EXPECT_TRUE(std::abs(r - g) <= 4 && std::abs(g - b) <= 4) << std::hex << pixel;
    }
    TEffectValues third;
    third.hue = 85;
    // A hue shift of 85 out of 255 turns pure red into pure green, within one step per field.
    EXPECT_TRUE(within(ApplyColourEffects(0xF800, kEffectHue, third), 0x07E0));
}

// ---------------------------------------------------------- byte exactness

TEST(DisplayCommands, AnswersByteExact)
{
    // Uses the default 64 × 40 panel, so the size bytes 0x40 and 0x28 below are those dimensions.
    TDisplayRig rig;
    // Two commands in one send give two acceptance bytes, in order, one per command.
    EXPECT_EQ(rig.Send(Cat(Cmd("ACB", {0xFF, 0, 0}), Cmd("DE"))), B({0x06, 0x06}));
    // Pixels are stored little-endian in SDRAM: red 0xF800 lands as 0x00 then 0xF8 at the first
    // address.
    EXPECT_EQ(rig.sdram[0], 0x00);
    EXPECT_EQ(rig.sdram[1], 0xF8);
    EXPECT_TRUE(FramesEqual(TFrame(64, 40, 0, kRed), rig.Frame(), "erase-red"));

    // Size is answered as two big-endian 16-bit words, width 64 then height 40, between acceptance
    // bytes.
    EXPECT_EQ(rig.Send(Cmd("C?D")), B({0x06, 0x00, 0x40, 0x00, 0x28, 0x06}));
    rig.Orient(1);
    // After a quarter turn the reported width and height swap to 40 and 64.
    EXPECT_EQ(rig.Send(Cmd("C?D")), B({0x06, 0x00, 0x28, 0x00, 0x40, 0x06}));
    rig.Orient(0);
    // X 64 is one past the last column of a 64-wide panel, so CK is refused.
    EXPECT_EQ(rig.Send(Cmd("CK", {W16(64), W16(0)})), B({0x15}));
    // The error query answers 0x03EA, which is 1002, the number left by the CK refusal above.
    EXPECT_EQ(rig.Send(Cmd("?E")), B({0x06, 0x03, 0xEA, 0x06}));
}

// Scaling multiplies a coordinate by the CEC ratio; the checks below show its results rounded,
// range-checked in wide arithmetic, and undone on failure.
TEST(DisplayCommands, ScalingInSixtyFourBits)
{
    TDisplayRig rig(320, 240);
    rig.Send(Cmd("CEC", {W16(2), W16(1)}));
    // With ratio 2 : 1 the logical column 10 becomes the pixel column 20.
    EXPECT_EQ(rig.Send(Cmd("CC", {W16(10)})), B({0x06}));
    EXPECT_EQ(rig.D().CursorX(), 20);
    // The cursor query answers in logical units, 10 and 0, not the scaled pixel 20.
    EXPECT_EQ(rig.Send(Cmd("C?K")), B({0x06, 0x00, 0x0A, 0x00, 0x00, 0x06}));
    rig.Send(Cmd("CEC", {W16(3), W16(2)}));
    rig.Send(Cmd("CC", {W16(5)}));
    // Ratio 3 : 2 turns 5 into 7.5, which ends at 8, so the scaled value is rounded rather than
    // truncated.
    EXPECT_EQ(rig.D().CursorX(), 8);
    // 6554 x 65535 x 10 wraps to a small value in 32 bits; it is far out.
    rig.Send(Cmd("CEC", {W16(65535), W16(6554)}));
    // The refused move leaves the cursor at the 8 it had before.
    EXPECT_EQ(rig.Error(Cmd("CC", {W16(6554)})), 1002);
    EXPECT_EQ(rig.D().CursorX(), 8);
    // CP refuses scaled coordinates.
    EXPECT_EQ(rig.Error(Cmd("CP", {1})), 1059);
    rig.Send(Cmd("CEC", {W16(1), W16(1)}));
    EXPECT_EQ(rig.Send(Cmd("CP", {2})), B({0x06}));
    // With scaling back at 1 : 1, CP 2 puts the cursor at y 16 on this panel.
    EXPECT_EQ(rig.D().CursorY(), 16);
    EXPECT_EQ(rig.Error(Cmd("CP", {30})), 1005);
    // Signed offsets: scaled magnitude; Ck undoes x when y fails.
    rig.Send(Cmd("CEC", {W16(2), W16(1)}));
    rig.Send(Cmd("CK", {W16(10), W16(10)}));
    // 0xFFFD is −3 as a signed word; scaled by 2 it is −6, and from x 20 (CK 10 scaled) the cursor
    // lands at 14.
    EXPECT_EQ(rig.Send(Cmd("Cc", {W16(0xFFFD)})), B({0x06}));
    EXPECT_EQ(rig.D().CursorX(), 14);
    // X would move to 16 but y 10 + 500 leaves the 240-row panel, so the whole move is refused and
    // x is put back.
    EXPECT_EQ(rig.Error(Cmd("Ck", {W16(1), W16(500)})), 1003);
    EXPECT_EQ(rig.D().CursorX(), 14);
    // Y stays 10, so the CEC ratio does not touch the row coordinate.
    EXPECT_EQ(rig.D().CursorY(), 10);
    // 0xFFF0 is −16; from row 10 it would go to −6, below the top edge.
    EXPECT_EQ(rig.Error(Cmd("Cr", {W16(0xFFF0)})), 1003);
}

TEST(DisplayCommands, ErrorsChangeNothing)
{
    // Each case is a refused command with the error number it must leave; afterwards the cursor,
    // frame and background must be exactly as before.
    TDisplayRig rig;
    struct TCase {
        Bytes command;
        uint16_t error;
    } cases[] = {
        {Cmd("AAB", {W16(300)}), 1005},  {Cmd("AAH", {W16(0xFF00)}), 1005}, {Cmd("DSU", {W16(0)}), 1006},
        {Cmd("DSU", {W16(40)}), 1008},   {Cmd("DSL", {W16(64)}), 1007},     {Cmd("MCC", {3}), 1043},
        {Cmd("MCS", {8}), 1042},         {Cmd("ALS", {0}), 1006},           {Cmd("CL", {0}), 1006},
        {Cmd("De", {W16(65), W16(1)}), 1002}, {Cmd("De", {W16(1), W16(41)}), 1003},
        {Cmd("Di", {W16(65), W16(1)}), 1007}, {Cmd("Da", {1, W16(1), W16(41)}), 1008},
        {Cmd("DP", {2}), 1004},          {Cmd("Dp", {W16(64), W16(0), 0}), 1002},
        {Cmd("Dp", {W16(0), W16(40), 0}), 1003}, {Cmd("Dp", {W16(0), W16(0), 2}), 1004},
        {Cmd("Dd", {W16(1), W16(40), 1, 2, 3}), 1003}, {Cmd("CEC", {W16(0), W16(1)}), 1005},
        {Cmd("CER", {W16(1), W16(0)}), 1005},
    };
    // A cursor away from the origin makes any partial cursor update visible.
    rig.Send(Cmd("CK", {W16(3), W16(4)}));
    const TFrame before = rig.Frame();
    for (const TCase &c : cases) {
        // The failure message prints the two command letters after the leading byte Cmd puts
        // first.
        EXPECT_EQ(rig.Error(c.command), c.error) << std::string(c.command.begin() + 1, c.command.begin() + 3);
        EXPECT_EQ(rig.D().CursorX(), 3);
        EXPECT_EQ(rig.D().CursorY(), 4);
    }
    EXPECT_TRUE(FramesEqual(before, rig.Frame(), "errors-change-nothing"));
    // White is the background the boot leaves; a refused attribute command must not change it.
    EXPECT_EQ(rig.D().Attributes().background, kWhite);
}

TEST(DisplayCommands, DotsBlendAndInverse)
{
    TDisplayRig rig;
    // Erase with white first, so the blend below has a known target.
    rig.Send(Cat(Cmd("ACB", {0xFF, 0xFF, 0xFF}), Cmd("DE")));
    rig.Send(Cat(Cmd("AAA", {0x80}), Cmd("DP", {0})));
    // Black foreground at weight 0x80 over white gives the same 0x7BEF as the halfway blend in the
    // colour test.
    EXPECT_EQ(rig.Frame().At(0, 0), 0x7BEF);
    // Full weight again, so the inverse checks below are not blended.
    rig.Send(Cmd("AAA", {0xFF}));
    // Inverse exchanges DP's colours; DD keeps its own.
    rig.D().Attributes().inverse = true;
    rig.Send(Cmd("Dp", {W16(1), W16(0), 0}));
    // Colour selector 0 normally draws the black foreground; with inverse set it draws white.
    EXPECT_EQ(rig.Frame().At(1, 0), kWhite);
    rig.Send(Cmd("Dp", {W16(2), W16(0), 1}));
    // Selector 1 normally draws the white background; inverse makes it black.
    EXPECT_EQ(rig.Frame().At(2, 0), 0x0000);
    rig.Send(Cmd("Dd", {W16(3), W16(0), 0x00, 0xFF, 0x00}));
    // An explicit RGB dot ignores inverse: (0, 0xFF, 0) packs to pure green 0x07E0.
    EXPECT_EQ(rig.Frame().At(3, 0), 0x07E0);
    // The cursor is left on the x of the last point dot.
    EXPECT_EQ(rig.D().CursorX(), 3);
}

// ----------------------------------------------------- orientation goldens

TEST(DisplayOrientation, DotsLandOnTheTurnedPixels)
{
    // For each orientation, where logical (0, 0), (1, 0) and (0, 1) must land in native pixels of
    // the 64 × 40 panel; in orientation 1, for example, logical x runs up the native left column
    // from row 39 and logical y runs right.
    struct TCase {
        int o;
        int native[3][2];
    } cases[] = {
        {0, {{0, 0}, {1, 0}, {0, 1}}},
        {1, {{0, 39}, {0, 38}, {1, 39}}},
        {2, {{63, 39}, {62, 39}, {63, 38}}},
        {3, {{63, 0}, {63, 1}, {62, 0}}},
    };
    for (const TCase &c : cases) {
        // A fresh rig per orientation keeps dots from one case out of the next.
        TDisplayRig rig;
        rig.Orient(c.o);
        const int logical[3][2] = {{0, 0}, {1, 0}, {0, 1}};
        for (int i = 0; i < 3; ++i)
            rig.Send(Cmd("Dp", {W16(logical[i][0]), W16(logical[i][1]), 0}));
        const TFrame frame = rig.Frame();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(frame.Native(c.native[i][0], c.native[i][1]), 0x0000) << "orientation " << c.o << " dot " << i;
    }
}

// A picture of distinct pixels, drawn by Dd so every orientation has it.
static void DrawPattern(TDisplayRig &rig, TFrame &golden)
{
    // Every second column and every third row get a dot, leaving white pixels between them, so a
    // one-pixel offset in any direction changes the frame.
    const int w = golden.LogicalWidth(), h = golden.LogicalHeight();
    Bytes all;
    for (int y = 0; y < h; y += 3)
        for (int x = 0; x < w; x += 2) {
            // Red and blue are masked to their top five bits and green to six, so each packs to
            // 565 exactly and the golden value equals the written one.
            const int r = (x * 4) & 0xF8, g = (y * 4) & 0xFC, b = ((x + y) * 8) & 0xF8;
            // All dots go into one buffer and are sent in a single call.
            all = Cat(all, Cmd("Dd", {W16(x), W16(y), r, g, b}));
            golden.At(x, y) = simfw::ConvertColour(uint8_t(r), uint8_t(g), uint8_t(b));
        }
    rig.Send(all);
}

TEST(DisplayOrientation, AreaOperationsMatchTheirGoldens)
{
    // Each orientation gets a fresh rig, so goldens are built in logical coordinates and TFrame
    // maps them to native pixels.
    for (int o = 0; o < 4; ++o) {
        const std::string tag = "o" + std::to_string(o);
        // Erase part, invert part, adjust part.
        {
            TDisplayRig rig;
            rig.Orient(o);
            TFrame golden(64, 40, o, kWhite);
            DrawPattern(rig, golden);
            // Blue background; De erases a 9 × 4 block from the cursor at (5, 7).
            rig.Send(Cat(Cmd("ACB", {0, 0, 0xF8}), Cmd("CK", {W16(5), W16(7)})));
            rig.Send(Cmd("De", {W16(9), W16(4)}));
            golden.FillLogical(5, 7, 9, 4, 0x001F);
            // Di inverts an 11 × 13 block from (2, 3), which covers x 2..12 and y 3..15 and
            // overlaps the erased block.
            rig.Send(Cat(Cmd("CK", {W16(2), W16(3)}), Cmd("Di", {W16(11), W16(13)})));
            for (int y = 3; y < 16; ++y)
                for (int x = 2; x < 13; ++x)
                    golden.At(x, y) = uint16_t(~golden.At(x, y));
            // Brightness 16, then Da with flag 0x01 and width 0 from (20, 1); width 0 runs to the
            // right edge, so the golden loop goes to LogicalWidth over rows 1 to 5.
            rig.Send(Cat(Cmd("AAB", {W16(16)}), Cmd("CK", {W16(20), W16(1)})));
            rig.Send(Cmd("Da", {0x01, W16(0), W16(5)}));
            simfw::TEffectValues v;
            v.brightness = 16;
            for (int y = 1; y < 6; ++y)
                for (int x = 20; x < golden.LogicalWidth(); ++x)
                    golden.At(x, y) = simfw::ApplyColourEffects(golden.At(x, y), 0x01, v);
            EXPECT_TRUE(FramesEqual(golden, rig.Frame(), "areas-" + tag));
            // Area commands leave the cursor where CK put it.
            EXPECT_EQ(rig.D().CursorX(), 20);
            // Whole display: DI then DA invert, then DE.
            rig.Send(Cmd("DI"));
            for (uint16_t &p : golden.pixels)
                p = uint16_t(~p);
            // DA with 0x10 inverts the whole display again, so the two golden inversions cancel
            // and the check confirms both commands acted.
            rig.Send(Cmd("DA", {0x10}));
            for (uint16_t &p : golden.pixels)
                p = uint16_t(~p);
            EXPECT_TRUE(FramesEqual(golden, rig.Frame(), "invert-" + tag));
            // DE fills the whole display with the blue background and returns the cursor to 0.
            rig.Send(Cmd("DE"));
            EXPECT_TRUE(FramesEqual(TFrame(64, 40, o, 0x001F), rig.Frame(), "erase-" + tag));
            EXPECT_EQ(rig.D().CursorX(), 0);
        }
        // The four scrolls: the moved picture plus the erased band.
        const char *letters[4] = {"DSU", "DSD", "DSL", "DSR"};
        // Each scroll direction starts from a fresh pattern, so its expectation is computed from
        // the unscrolled golden.
        for (int s = 0; s < 4; ++s) {
            TDisplayRig rig;
            rig.Orient(o);
            TFrame golden(64, 40, o, kWhite);
            DrawPattern(rig, golden);
            const int n = 5;
            // Green background (0, 0xFC, 0) is 0x07E0, the colour of the band each scroll
            // uncovers.
            rig.Send(Cat(Cmd("ACB", {0, 0xFC, 0}), Cmd(letters[s], {W16(n)})));
            TFrame expected = golden;
            const int w = golden.LogicalWidth(), h = golden.LogicalHeight();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Source of each expected pixel: scrolling up by n shows what was n rows
                    // below, scrolling left shows what was n columns to the right, and so on.
                    int sx = x, sy = y;
                    if (s == 0)
                        sy = y + n;
                    else if (s == 1)
                        sy = y - n;
                    else if (s == 2)
                        sx = x + n;
                    else
                        sx = x - n;
                    // A source outside the display means the pixel is in the uncovered band, which
                    // takes the background.
                    expected.At(x, y) = (sx >= 0 && sy >= 0 && sx < w && sy < h) ? golden.At(sx, sy) : 0x07E0;
                }
            EXPECT_TRUE(FramesEqual(expected, rig.Frame(), std::string("scroll-") + letters[s] + "-" + tag));
        }
    }
}

// Every RGB565 value once (a 256 x 256 panel) through DA and Da with each
// effect alone and mixed, blended, in every turn and in cut rectangles,
// against the colour routine applied pixel by pixel.
TEST(DisplayOrientation, AdjustmentsGiveTheColourRoutineForEveryValue)
{
    // One row per adjustment: orientation, effect flags, the four effect values, blend weight and
    // an optional Da rectangle.
    struct TCase {
        const char *name;
        int o, flags;
        int brightness, contrast, hue, saturation;
        int weight;
        // In a rectangle, width or height 0 runs to the far edge, as in "hue, part to the edges",
        // which covers x 37 to 255 and y 200 to 255.
        int x, y, w, h; // Da's rectangle; w = -1: the whole display by DA
    } cases[] = {
        {"hue", 0, 0x04, 0, 0, 16, 0, 255, 0, 0, -1, 0},
        {"hue back", 1, 0x04, 0, 0, -40, 0, 255, 0, 0, -1, 0},
        {"hue to the end", 3, 0x04, 0, 0, 255, 0, 255, 0, 0, -1, 0},
        {"hue and saturation", 0, 0x0C, 0, 0, 100, -30, 255, 0, 0, -1, 0},
        {"saturation off", 2, 0x08, 0, 0, 0, -255, 255, 0, 0, -1, 0},
        {"invert and hue", 2, 0x14, 0, 0, 7, 0, 255, 0, 0, -1, 0},
        {"everything", 3, 0x1F, -20, 50, 200, 60, 255, 0, 0, -1, 0},
        {"brightness and contrast blended", 0, 0x03, 30, -70, 0, 0, 128, 0, 0, -1, 0},
        {"invert blended", 1, 0x10, 0, 0, 0, 0, 200, 0, 0, -1, 0},
        {"no effect blended", 0, 0x00, 0, 0, 0, 0, 77, 0, 0, -1, 0},
        {"hue blended, inner part", 1, 0x04, 0, 0, 90, 0, 77, 13, 9, 100, 50},
        {"hue, part to the edges", 0, 0x04, 0, 0, -90, 0, 255, 37, 200, 0, 0},
        {"hue, one column", 3, 0x0C, 0, 0, 45, 45, 255, 255, 3, 1, 200},
        {"contrast, one row", 2, 0x02, 0, 255, 0, 0, 255, 0, 255, 256, 1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // 256 × 256 gives 65536 pixels, one for each 16-bit value.
        TDisplayRig rig(256, 256);
        rig.Orient(c.o);
        // Native pixel i holds a value of its own (an odd multiplier is a
        // permutation of the 16-bit values).
        TFrame golden(256, 256, c.o, 0);
        for (size_t i = 0; i < golden.pixels.size(); ++i)
            golden.pixels[i] = uint16_t(i * 40503u + 1);
        // The values are copied straight into SDRAM in native order, matching golden.pixels, with
        // no drawing command involved.
        std::memcpy(rig.sdram.data(), golden.pixels.data(), golden.pixels.size() * 2);
        for (const auto &[letter, value] :
             {std::pair{'B', c.brightness}, {'C', c.contrast}, {'H', c.hue}, {'S', c.saturation}})
            ASSERT_EQ(rig.Send(Cmd(std::string("AA") + letter, {W16(value & 0xFFFF)})), B({0x06}));
        ASSERT_EQ(rig.Send(Cmd("AAA", {c.weight})), B({0x06}));
        int x0 = 0, y0 = 0, x1 = 256, y1 = 256;
        if (c.w < 0) {
            ASSERT_EQ(rig.Send(Cmd("DA", {c.flags})), B({0x06}));
        } else {
            // CK places the rectangle's corner and Da adjusts from there; both must be accepted.
            ASSERT_EQ(rig.Send(Cat(Cmd("CK", {W16(c.x), W16(c.y)}), Cmd("Da", {c.flags, W16(c.w), W16(c.h)}))),
                      B({0x06, 0x06}));
            x0 = c.x;
            y0 = c.y;
            // Width 0 extends to x 256 and height 0 to y 256, matching the zero-size rule above.
            x1 = c.w != 0 ? c.x + c.w : 256;
            y1 = c.h != 0 ? c.y + c.h : 256;
        }
        simfw::TEffectValues v;
        v.brightness = c.brightness;
        v.contrast = c.contrast;
        v.hue = c.hue;
        v.saturation = c.saturation;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint16_t p = golden.At(x, y);
                // The golden is the effect applied to the pixel, then blended back over the
                // original at the command's weight.
                golden.At(x, y) = simfw::BlendPixel(p, simfw::ApplyColourEffects(p, uint8_t(c.flags), v),
                                                    uint8_t(c.weight));
            }
        EXPECT_TRUE(FramesEqual(golden, rig.Frame(), std::string("adjust-") + c.name));
    }
}

// ------------------------------------------------------------- viewports

TEST(DisplayViewports, DefineSelectAndTheirChecks)
{
    TDisplayRig rig(320, 240);
    // Viewport 1, unturned, 100 × 50, placed at the cursor at (0, 0).
    EXPECT_EQ(rig.Send(Cmd("CVD", {1, 0, W16(100), W16(50)})), B({0x06}));
    // 321 is one column wider than the 320-pixel display.
    EXPECT_EQ(rig.Error(Cmd("CVD", {1, 0, W16(321), W16(50)})), 1007);
    EXPECT_EQ(rig.Error(Cmd("CVD", {1, 0, W16(10), W16(0)})), 1008);
    // Both an id of 9 and a turn of 4 are out of range and give 1005.
    EXPECT_EQ(rig.Error(Cmd("CVD", {9, 0, W16(10), W16(10)})), 1005);
    EXPECT_EQ(rig.Error(Cmd("CVD", {1, 4, W16(10), W16(10)})), 1005);
    rig.Send(Cmd("CK", {W16(10), W16(20)}));
    // With turn 1 the width runs upward from the cursor row, so from y 20 a width of 100 does not
    // fit but 21 (rows 20 down to 0) does.
    EXPECT_EQ(rig.Error(Cmd("CVD", {1, 1, W16(100), W16(50)})), 1007);
    EXPECT_EQ(rig.Send(Cmd("CVD", {1, 1, W16(21), W16(50)})), B({0x06}));
    EXPECT_EQ(rig.Send(Cmd("CVD", {3, 0, W16(30), W16(30)})), B({0x06}));
    EXPECT_EQ(rig.Send(Cmd("CVS", {3})), B({0x06}));
    // Defining viewport 2 while viewport 3 is selected is refused.
    EXPECT_EQ(rig.Error(Cmd("CVD", {2, 0, W16(1), W16(1)})), 1058);
    // Viewport 5 was never defined, so it cannot be selected, and the selection stays at 3.
    EXPECT_EQ(rig.Error(Cmd("CVS", {5})), 1051);
    EXPECT_EQ(rig.D().CurrentViewport(), 3);
    EXPECT_EQ(rig.Error(Cmd("CVS", {10})), 1005);
    // Attributes stay with their viewport.
    rig.Send(Cat(Cmd("ACF", {0xFF, 0, 0}), Cmd("AAA", {0x40})));
    rig.Send(Cmd("CK", {W16(7), W16(8)}));
    rig.Send(Cmd("CVS", {0}));
    // Viewport 0 keeps its own defaults: black foreground and full weight.
    EXPECT_EQ(rig.D().Attributes().foreground, 0x0000);
    EXPECT_EQ(rig.D().Attributes().blendWeight, 255);
    rig.Send(Cmd("CVS", {3}));
    EXPECT_EQ(rig.D().Attributes().foreground, kRed);
    EXPECT_EQ(rig.D().Attributes().blendWeight, 0x40);
    // The cursor set inside viewport 3 comes back with it.
    EXPECT_EQ(rig.D().CursorX(), 7);
    EXPECT_EQ(rig.D().CursorY(), 8);
    // CVS 0 on screen 2 selects its full-screen viewport.
    rig.Send(Cmd("CVS", {0}));
    rig.Send(Cmd("MD", {2}));
    EXPECT_EQ(rig.Send(Cmd("CVS", {0})), B({0x06}));
    EXPECT_EQ(rig.D().CurrentViewport(), 12);
}

TEST(DisplayViewports, DrawingInsideEveryTurnHitsTheGoldenPixels)
{
    for (int o = 0; o < 4; ++o)
        for (int r = 0; r < 4; ++r) {
            // Every orientation is combined with every viewport turn, sixteen cases in all.
            TDisplayRig rig(64, 40);
            rig.Orient(o);
            const std::string tag = "o" + std::to_string(o) + "r" + std::to_string(r);
            // A viewport placed at (12, 10) with room for each turn.
            const int cx = 12, cy = 10, vw = 8, vh = 6;
            rig.Send(Cmd("CK", {W16(cx), W16(cy)}));
            ASSERT_EQ(rig.Send(Cmd("CVD", {1, r, W16(vw), W16(vh)})), B({0x06})) << tag;
            ASSERT_EQ(rig.Send(Cmd("CVS", {1})), B({0x06}));
            // Blue erase fills only the viewport; the rest stays white.
            rig.Send(Cat(Cmd("ACB", {0, 0, 0xF8}), Cmd("DE")));
            rig.Send(Cmd("Dp", {W16(1), W16(0), 0}));
            // The two black dots at (1, 0) and (0, 2) are asymmetric, so a wrong turn or mirror
            // puts them on other pixels.
            rig.Send(Cmd("Dp", {W16(0), W16(2), 0}));
            // Viewport (x, y) lies at parent-logical (cx, cy) + turn r of (x, y).
            TFrame golden(64, 40, o, kWhite);
            // Turn r rotates the viewport's axes about the corner: turn 1 sends x toward smaller
            // parent y and y toward larger parent x.
            auto place = [&](int x, int y, uint16_t colour) {
                int dx, dy;
                switch (r) {
                case 0:
                    dx = x;
                    dy = y;
                    break;
                case 1:
                    dx = y;
                    dy = -x;
                    break;
                case 2:
                    dx = -x;
                    dy = -y;
                    break;
                default:
                    dx = -y;
                    dy = x;
                    break;
                }
                golden.At(cx + dx, cy + dy) = colour;
            };
            const int lw = (r & 1) ? vh : vw, lh = (r & 1) ? vw : vh;
            (void)lw;
            (void)lh;
            for (int y = 0; y < vh; ++y)
                for (int x = 0; x < vw; ++x)
                    place(x, y, 0x001F);
            place(1, 0, 0x0000);
            place(0, 2, 0x0000);
            EXPECT_TRUE(FramesEqual(golden, rig.Frame(), "viewport-" + tag));
            // RowCheckFailures counts the model's own row checks that failed; none may fail in any
            // orientation.
            EXPECT_EQ(rig.D().RowCheckFailures(), 0u);
        }
}

TEST(DisplayViewports, TerminalViewportTurnsTheCursor)
{
    TDisplayRig rig(64, 40);
    rig.Send(Cmd("CK", {W16(9), W16(4)}));
    TDisplayModel &d = rig.D();
    // Native address of the pixel under the cursor before the switch, so the turned cursor can be
    // compared by address.
    uint16_t *before = d.PixelAddress(9, 4);
    d.Attributes().textOrientation = 1;
    // With text orientation 1 the terminal viewport turns the area a quarter, which swaps the
    // dimensions to 40 × 64.
    d.EnterTerminalViewport();
    EXPECT_EQ(d.CurrentViewport(), TDisplayModel::kTerminalViewport);
    EXPECT_EQ(d.AreaWidth(), 40);
    EXPECT_EQ(d.AreaHeight(), 64);
    // The cursor is converted into the turned coordinates so it still addresses the same pixel.
    EXPECT_EQ(d.PixelAddress(d.CursorX(), d.CursorY()), before);
    d.LeaveTerminalViewport();
    EXPECT_EQ(d.CurrentViewport(), 0);
    EXPECT_EQ(d.AreaWidth(), 64);
    // Leaving restores the original (9, 4) cursor.
    EXPECT_EQ(d.CursorX(), 9);
    EXPECT_EQ(d.CursorY(), 4);
    // Across a screen switch the terminal viewport follows the new screen.
    d.EnterTerminalViewport();
    // Selecting a drawing screen while in the terminal viewport returns 0 and keeps the terminal
    // viewport, now on screen 1.
    EXPECT_EQ(d.SelectDrawingScreen(1), 0);
    EXPECT_EQ(d.CurrentViewport(), TDisplayModel::kTerminalViewport);
    EXPECT_EQ(d.DrawingScreen(), 1);
}

TEST(DisplayViewports, CopyDefinesAndCopiesPixels)
{
    TDisplayRig rig(64, 40);
    rig.Send(Cmd("CK", {W16(4), W16(4)}));
    rig.Send(Cmd("CVD", {1, 0, W16(10), W16(6)}));
    rig.Send(Cmd("CVS", {1}));
    // Viewport 1 at (4, 4), 10 × 6, erased red, with a black dot at its (2, 1), which is parent
    // (6, 5).
    rig.Send(Cat(Cmd("ACB", {0xF8, 0, 0}), Cmd("DE")));
    rig.Send(Cmd("Dp", {W16(2), W16(1), 0}));
    // White background from here on, so a copy's own erase colour cannot be taken for copied
    // pixels.
    rig.Send(Cmd("ACB", {0xFF, 0xFF, 0xFF}));
    // Arguments are source viewport, destination viewport, screen and corner x, y; ids 9 as
    // destination and as source are refused.
    EXPECT_EQ(rig.Error(Cmd("CVC", {1, 9, 1, W16(0), W16(0)})), 1005);
    EXPECT_EQ(rig.Error(Cmd("CVC", {9, 2, 1, W16(0), W16(0)})), 1005);
    // Corners at x 64 or y 40 start off the panel.
    EXPECT_EQ(rig.Error(Cmd("CVC", {1, 2, 1, W16(64), W16(0)})), 1002);
    EXPECT_EQ(rig.Error(Cmd("CVC", {1, 2, 1, W16(0), W16(40)})), 1003);
    // No refused copy may leave viewport 2 half defined.
    EXPECT_FALSE(rig.D().Viewport(2).defined);
    // Near the far corner the size is clipped to what fits.
    EXPECT_EQ(rig.Send(Cmd("CVC", {1, 2, 1, W16(58), W16(36)})), B({0x06}));
    const TDisplayModel::TViewport &copy = rig.D().Viewport(2);
    EXPECT_TRUE(copy.defined);
    EXPECT_EQ(copy.screen, 1);
    EXPECT_EQ(copy.width, 6);
    EXPECT_EQ(copy.height, 4);
    // Copying does not change the selected viewport.
    EXPECT_EQ(rig.D().CurrentViewport(), 1);
    const TFrame screen1 = ReadFrame(rig, rig.D().ScreenOffset(1));
    // The source dot at (2, 1) appears at (58 + 2, 36 + 1) on screen 1, the red corner is copied,
    // and the column just left of the copy is not red.
    EXPECT_EQ(screen1.At(60, 37), 0x0000);
    EXPECT_EQ(screen1.At(58, 36), kRed);
    EXPECT_EQ(screen1.At(57, 36), kWhite);
    // The copy on screen 1 draws there.
    rig.Send(Cmd("CVS", {0}));
    rig.Send(Cmd("MD", {1}));
    // Viewport 2 belongs to screen 1, so it can be selected once screen 1 is the drawing screen.
    EXPECT_EQ(rig.Send(Cmd("CVS", {2})), B({0x06}));
    rig.Send(Cmd("Dp", {W16(0), W16(0), 0}));
    // Drawing at viewport (0, 0) lands on the copy's corner on screen 1.
    EXPECT_EQ(ReadFrame(rig, rig.D().ScreenOffset(1)).At(58, 36), 0x0000);
}

TEST(DisplayViewports, CursorSlotsComeBackWithTheirViewport)
{
    TDisplayRig rig(64, 40);
    rig.Send(Cmd("CK", {W16(4), W16(4)}));
    rig.Send(Cmd("CVD", {1, 0, W16(10), W16(6)}));
    rig.Send(Cmd("CVS", {1}));
    // State saved into slot 2: viewport 1, red foreground and cursor (3, 2).
    rig.Send(Cat(Cmd("ACF", {0xF8, 0, 0}), Cmd("CK", {W16(3), W16(2)})));
    rig.Send(Cmd("MCS", {2}));
    rig.Send(Cmd("CVS", {0}));
    // Different viewport, colour and cursor, so restoring must change all three.
    rig.Send(Cat(Cmd("ACF", {0, 0, 0xF8}), Cmd("CK", {W16(30), W16(30)})));
    // Restoring the slot brings back its viewport as well as its attributes and cursor.
    EXPECT_EQ(rig.Send(Cmd("MCC", {2})), B({0x06}));
    EXPECT_EQ(rig.D().CurrentViewport(), 1);
    EXPECT_EQ(rig.D().Attributes().foreground, kRed);
    EXPECT_EQ(rig.D().CursorX(), 3);
    // A slot saved on the main display does not switch to it from a screen.
    rig.Send(Cmd("CVS", {0}));
    rig.Send(Cmd("MCS", {0}));
    rig.Send(Cmd("MD", {2}));
    // Restoring slot 0, saved on the main display, leaves drawing on screen 2.
    rig.Send(Cmd("MCC", {0}));
    EXPECT_EQ(rig.D().DrawingScreen(), 2);
}

// ---------------------------------------------------------------- repaint

TEST(DisplayRepaint, OneRefreshPerDrawingOnTheVisibleScreen)
{
    TDisplayRig rig;
    rig.Send(Cmd("DP", {0}));
    // The count checked after each command is that command's own; the 0 after MD 1 shows that
    // drawing on a screen not shown does not refresh.
    EXPECT_EQ(rig.app.refreshes, 1);
    rig.Send(Cmd("DE"));
    EXPECT_EQ(rig.app.refreshes, 1);
    rig.Send(Cmd("MD", {1}));
    rig.Send(Cmd("DP", {0}));
    EXPECT_EQ(rig.app.refreshes, 0);
    // Draw on the main display again before calling the model directly.
    rig.Send(Cmd("MD", {'M'}));
    TDisplayModel &d = rig.D();
    // Clear the counters so only the direct calls below count.
    rig.app.Clear();
    d.BeginDraw();
    d.PlotPixel(1, 1, 0);
    d.PlotPixel(2, 1, 0);
    // A nested BeginDraw; its EndDraw must not refresh.
    d.BeginDraw();
    d.PlotPixel(3, 1, 0);
    d.EndDraw();
    EXPECT_EQ(rig.app.refreshes, 0);
    d.EndDraw();
    // Only the outermost EndDraw refreshes, once for all three plots.
    EXPECT_EQ(rig.app.refreshes, 1);
}

// --------------------------------------------------------- reset and panel

TEST(DisplayReset, ResetsRestoreTheInitialState)
{
    // Each of the three reset commands is tried on its own freshly altered rig.
    for (const char *reset : {"CO", "!", "$"}) {
        TDisplayRig rig;
        rig.Send(Cat(Cmd("ACB", {0xF8, 0, 0}), Cmd("ACF", {0, 0xFC, 0})));
        rig.Send(Cat(Cmd("AAA", {3}), Cmd("AAB", {W16(9)})));
        // Scaling, cursor, a selected viewport and screen 2 are set so the reset has all of them
        // to undo.
        rig.Send(Cat(Cmd("CEC", {W16(2), W16(1)}), Cmd("CK", {W16(5), W16(5)})));
        rig.Send(Cat(Cmd("CVD", {1, 0, W16(4), W16(4)}), Cmd("CVS", {1})));
        rig.Send(Cmd("MD", {2}));
        rig.Send(Cat(Cat(Cmd("ALT", {7}), Cmd("ALC", {2})), Cat(Cmd("ALM", {1}), Cmd("ALS", {0xF0}))));
        EXPECT_EQ(rig.D().Attributes().penThickness, 7) << "the pen of the screen the reset finds";
        // CO needs an orientation argument; the other resets take none.
        rig.Send(std::string(reset) == "CO" ? Cmd("CO", {0}) : Cmd(reset));
        TDisplayModel &d = rig.D();
        const simfw::TDrawingAttributes &a = d.Attributes();
        EXPECT_EQ(a.background, kWhite) << reset;
        EXPECT_EQ(a.foreground, 0);
        EXPECT_EQ(a.shadow, 0x7BEF);
        EXPECT_EQ(a.blendWeight, 255);
        EXPECT_EQ(a.cornerRadius, 5);
        EXPECT_EQ(a.lineStyle, 255);
        EXPECT_EQ(a.penThickness, 1);
        EXPECT_EQ(a.lineCaps, 0);
        EXPECT_EQ(a.endingMode, 0);
        EXPECT_EQ(d.Effects().brightness, 0);
        EXPECT_FALSE(d.ScalingActive());
        EXPECT_EQ(d.CursorX(), 0);
        EXPECT_EQ(d.CurrentViewport(), 0);
        EXPECT_EQ(d.DrawingScreen(), TDisplayModel::kMainScreen);
        EXPECT_FALSE(d.Viewport(1).defined);
        // The reset display is 64 × 40 in orientation 0 and filled with white.
        EXPECT_TRUE(FramesEqual(TFrame(64, 40, 0, kWhite), rig.Frame(), std::string("reset-") + reset));
    }
}

TEST(DisplayReset, BacklightContrastAndGammaFromTheEeprom)
{
    TDisplayRig rig;
    // EEPROM bytes 0 to 3 are read by the reset; each is given a value that can be recognised
    // below.
    rig.eeprom[0] = 33;
    rig.eeprom[1] = 7;
    rig.eeprom[2] = 1;
    rig.eeprom[3] = 44;
    rig.Send(Cmd("!"));
    ASSERT_FALSE(rig.app.intensities.empty());
    // Byte 1 sets the intensity level: 7 gives the pair (7, 128).
    EXPECT_EQ(rig.app.intensities.back(), std::make_pair(7, 128));
    ASSERT_FALSE(rig.app.backlightModes.empty());
    // Byte 2 sets the backlight mode.
    EXPECT_EQ(rig.app.backlightModes.back(), 1);
    // Byte 0 reads back through C?N and byte 3 through C?M.
    EXPECT_EQ(rig.Send(Cmd("C?N")), B({0x06, 33, 0x06}));
    EXPECT_EQ(rig.Send(Cmd("C?M")), B({0x06, 44, 0x06}));
    // 0xFF in byte 1 makes the reset use the level from the built-in setup instead.
    rig.eeprom[1] = 0xFF;
    rig.Send(Cmd("!"));
    const uint8_t setupLevel = rig.firmware.Image().SetupBytes(rig.firmware.Memory(), 1, simfw::setup::BacklightIntensity,
                                                               1, simfw::kBuiltinSetup1)[0];
    // The setup level is capped at 15 before use.
    EXPECT_EQ(rig.app.intensities.back().first, setupLevel > 15 ? 15 : setupLevel);
}

TEST(DisplayPanel, TableRecordsAndTheEepromOverride)
{
    uint8_t record[simfw::kPanelRecordSize];
    uint8_t eeprom[4096];
    // All bytes 0xFF: the lookup of id 254 must succeed without an EEPROM override.
    std::memset(eeprom, 0xFF, sizeof(eeprom));
    ASSERT_TRUE(simfw::LookUpPanel(simfw::kModelQKM7550, 254, eeprom, record));
    // Writing bytes from 100 on gives an override whose 16-bit fields are little-endian: 0x0320 =
    // 800, 0x01E0 = 480, 0x0606 = 1542 and 0x035B = 859.
    eeprom[100] = 'U';
    eeprom[104] = 0x20;
    eeprom[105] = 0x03; // 800
    eeprom[109] = 0xE0;
    eeprom[110] = 0x01; // 480
    eeprom[147] = 0x06;
    eeprom[148] = 0x06; // 1542
    eeprom[149] = 0x5B;
    eeprom[150] = 0x03;
    ASSERT_TRUE(simfw::LookUpPanel(simfw::kModelQKM7550, 254, eeprom, record));
    // The record holds width at bytes 8–9, height at 14–15 and the two further values at 72–75,
    // all little-endian.
    EXPECT_EQ(record[8] | record[9] << 8, 800);
    EXPECT_EQ(record[14] | record[15] << 8, 480);
    EXPECT_EQ(record[72] | record[73] << 8, 1542);
    EXPECT_EQ(record[74] | record[75] << 8, 859);
    EXPECT_EQ(record[36], 1);
    EXPECT_EQ(record[20], 0);
    EXPECT_EQ(record[21], 1);
    // Panel data gives 50 pixels per centimetre for an 800-wide panel; with no record the fallback
    // is 40.
    EXPECT_EQ(simfw::PixelsPerCentimetre(800, record), 50u);
    EXPECT_EQ(simfw::PixelsPerCentimetre(800, nullptr), 40u);
    // Id 17 is not in the table, with or without the override.
    EXPECT_FALSE(simfw::LookUpPanel(simfw::kModelQKM7550, 17, eeprom, record));

    // A cold start on a known 800-wide panel and on an unknown one.
    {
        // A cold boot with panel id 143 picks up the table record, so the density is 50.
        TFirmwareRig rig;
        rig.Boot(143, 0xFEBF, 800, 480);
        EXPECT_EQ(rig.firmware.Display().PixelsPerCm(), 50u);
    }
    {
        TFirmwareRig rig;
        // An unknown id boots but uses the fallback density.
        rig.Boot(17, 0xFEBF, 800, 480);
        EXPECT_EQ(rig.firmware.Display().PixelsPerCm(), 40u);
    }
}

TEST(DisplayPanel, EveryBuildServesItsCataloguePanels)
{
    // Catalogue panels are loaded from the project's data file, so the check follows that file.
    TPanelsAndControllers catalogue(QStringLiteral(VYLA_SOURCE_DIR "/project/data/Info/PanelsAndControllers.vylp-cinfo"));
    ASSERT_GT(catalogue.PanelCount, 0);
    struct TBuild {
        const simfw::TModelConstants *model;
        int chipId;
    } builds[] = {{&simfw::kModelQKM7550, 55}, {&simfw::kModelQKT6390, 39}, {&simfw::kModelQKT6380, 38},
                  {&simfw::kModelQKT6350, 35}};
    for (const TBuild &build : builds) {
        int served = 0;
        for (const TPanelsAndControllersInfo &panel : catalogue.Panels) {
            // Only panels of this build's chip with ids 1000 to 1999 are looked up.
            if (panel.ChipID != build.chipId || panel.ID < 1000 || panel.ID >= 2000)
                continue;
            uint8_t record[simfw::kPanelRecordSize];
            // Catalogue id to firmware id: (ID + 24) mod 256, so 1000 becomes 1024 mod 256 = 0.
            const uint8_t id = uint8_t((panel.ID + 24) % 256);
            ASSERT_TRUE(simfw::LookUpPanel(*build.model, id, nullptr, record)) << build.model->modelName << " " << panel.ID;
            EXPECT_EQ(record[8] | record[9] << 8, panel.Width);
            EXPECT_EQ(record[14] | record[15] << 8, panel.Height);
            // Record byte 36 equals 3 exactly when the catalogue's Touch field is 2.
            EXPECT_EQ(record[36] == 3, panel.Touch == 2) << panel.ID;
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(record + 76), 3), "QKP");
            ++served;
        }
        // Every build must serve at least one catalogue panel, and its table may not hold more
        // panels than its entry count.
        EXPECT_GT(served, 0) << build.model->modelName;
        EXPECT_LE(build.model->panels->count, build.model->panelTableEntries);
    }
}

// ------------------------------------------------------ backlight and clock

TEST(DisplayBacklight, LevelsBytesAndTheirDimming)
{
    TDisplayRig rig;
    rig.Send(Cmd("CI", {0}));
    // Level 0 reports the pair (0, 15) and dims by −239; level 15 reports (15, 255) and no
    // dimming.
    EXPECT_EQ(rig.app.intensities.back(), std::make_pair(0, 15));
    EXPECT_EQ(rig.app.dimmings.back(), -239);
    rig.Send(Cmd("CI", {15}));
    EXPECT_EQ(rig.app.intensities.back(), std::make_pair(15, 255));
    EXPECT_EQ(rig.app.dimmings.back(), 0);
    // Ci takes a raw byte: 255 gives no dimming and 0 gives −254.
    rig.Send(Cmd("Ci", {255}));
    EXPECT_EQ(rig.app.dimmings.back(), 0);
    rig.Send(Cmd("Ci", {0}));
    EXPECT_EQ(rig.app.dimmings.back(), -254);
    // The raw level reads back as the 0 last set.
    EXPECT_EQ(rig.Send(Cmd("C?i")), B({0x06, 0, 0x06}));
    rig.Send(Cmd("CU", {0x37}));
    // CU 0x37 reads back as intensity level 3.
    EXPECT_EQ(rig.Send(Cmd("C?I")), B({0x06, 3, 0x06}));
    // Mode 4, period 0, level 16 and display power 3 are each out of range.
    EXPECT_EQ(rig.Error(Cmd("CB", {4})), 1005);
    EXPECT_EQ(rig.Error(Cmd("Cb", {0})), 1006);
    EXPECT_EQ(rig.Error(Cmd("CI", {16})), 1005);
    EXPECT_EQ(rig.Error(Cmd("CD", {3})), 1001);
}

TEST(DisplayBacklight, FadeBlinkAndDisplayPowerUnderManualTicks)
{
    TDisplayRig rig;
    rig.Send(Cmd("CI", {15}));
    rig.Send(Cmd("CB", {3}));
    EXPECT_EQ(rig.Send(Cmd("C?B")), B({0x06, 3, 0x06}));
    rig.app.Clear();
    int ticks = 0;
    // Mode 3 fades; the loop stops when dimming reaches −256, with at most 100 ticks allowed.
    while (ticks < 100 && (rig.app.dimmings.empty() || rig.app.dimmings.back() != -256)) {
        rig.TickOnce();
        ++ticks;
    }
    EXPECT_LE(ticks, 100);
    ASSERT_FALSE(rig.app.backlightModes.empty());
    // When the fade ends the backlight is switched off and the mode reads back as 0.
    EXPECT_EQ(rig.app.backlightModes.back(), 0);
    EXPECT_EQ(rig.Send(Cmd("C?B")), B({0x06, 0, 0x06}));

    // Blink every 50 ticks.
    rig.Send(Cmd("CB", {1}));
    rig.Send(Cmd("Cb", {50}));
    rig.Send(Cmd("CB", {2}));
    rig.app.Clear();
    std::vector<int> changes;
    for (int t = 1; t <= 200; ++t) {
        const size_t before = rig.app.dimmings.size();
        rig.TickOnce();
        if (rig.app.dimmings.size() != before)
            changes.push_back(t);
    }
    // Dimming changes exactly on ticks 50, 100, 150 and 200, one change per period and no others.
    EXPECT_EQ(changes, (std::vector<int>{50, 100, 150, 200}));

    // Off stays dark; on answers after the panel's 30 ticks.
    rig.Send(Cmd("CB", {1}));
    // Display power off is recorded once as false.
    rig.Send(Cmd("CD", {0}));
    EXPECT_EQ(rig.app.displayPower, std::vector<bool>{false});
    rig.Send(Cmd("CB", {1}));
    // Mode 1 is refused while the display is off and reads back 0.
    EXPECT_EQ(rig.Send(Cmd("C?B")), B({0x06, 0, 0x06}));
    // Switching on gives no immediate reply; the acceptance byte is held back.
    EXPECT_EQ(rig.Send(Cmd("CD", {1})), Bytes{});
    for (int t = 1; t < 30; ++t) {
        rig.TickOnce();
        // For 29 ticks nothing arrives on reply channel 0.
        EXPECT_TRUE(rig.app.Channel(0).empty()) << t;
    }
    rig.TickOnce();
    // The 30th tick releases the reply and Pump delivers it.
    rig.Pump();
    EXPECT_EQ(rig.app.Channel(0), B({0x06}));
    EXPECT_EQ(rig.app.displayPower, std::vector<bool>{true});
    ASSERT_FALSE(rig.app.backlightModes.empty());
    EXPECT_EQ(rig.app.backlightModes.back(), 1);
    // Power on restores backlight mode 1.
    EXPECT_EQ(rig.Send(Cmd("C?B")), B({0x06, 1, 0x06}));
}

TEST(DisplayClock, DateAndTimeCommands)
{
    TDisplayRig rig;
    int64_t now = 1700000000;
    // The clock source is a fixed counter the test advances by hand, so results do not depend on
    // wall time.
    rig.firmware.Clock().SetSource([&now] { return now; });
    // Minute 60 is out of range.
    EXPECT_EQ(rig.Error(Cmd("IT", {12, 60, 0})), 1030);
    EXPECT_EQ(rig.Send(Cmd("ID", {24, 2, 29, 4})), B({0x06}));
    // Date fields come back as plain binary bytes: 24, 2, 29, 4.
    EXPECT_EQ(rig.Send(Cmd("I?D")), B({0x06, 0x18, 0x02, 0x1D, 0x04, 0x06}));
    EXPECT_EQ(rig.Send(Cmd("IT", {23, 59, 59})), B({0x06}));
    // One second after 23:59:59 the time wraps to midnight.
    ++now;
    EXPECT_EQ(rig.Send(Cmd("I?T")), B({0x06, 0, 0, 0, 0x06}));
    // The date rolls from day 29 of month 2 to day 1 of month 3, so year 24 counts as a leap year,
    // and the fourth byte steps from 4 to 5.
    EXPECT_EQ(rig.Send(Cmd("I?D")), B({0x06, 0x18, 0x03, 0x01, 0x05, 0x06}));
}

// ------------------------------------------------------------------ safety

TEST(DisplaySafety, NoPanelWritesNothing)
{
    TFirmwareRig rig;
    // Panel size 0 × 0: the display has no pixels.
    rig.Boot(255, 0xFEBF, 0, 0);
    // The first 64 KiB are filled with 0x5A so any write by the commands below shows.
    std::fill(rig.sdram.begin(), rig.sdram.begin() + 0x10000, 0x5A);
    const Bytes commands[] = {Cmd("DE"), Cmd("DP", {0}), Cmd("Dp", {W16(0), W16(0), 0}), Cmd("DI"),
                              Cmd("DSU", {W16(1)}), Cmd("MSS", {'M'}), Cmd("MSI", {'M'}), Cmd("MV", {'M'})};
    for (const Bytes &c : commands)
        rig.Send(c);
    // With width 0 no cursor position is valid, not even (0, 0).
    EXPECT_EQ(rig.Send(Cmd("CK", {W16(0), W16(0)})), B({0x15}));
    EXPECT_EQ(rig.LastErrorViaQuery(), 1002);
    EXPECT_EQ(rig.Send(Cmd("MD", {0})), B({0x15}));
    // Screen selection is refused with 1040 when there is no panel.
    EXPECT_EQ(rig.LastErrorViaQuery(), 1040);
    for (size_t i = 0; i < 0x10000; ++i)
        ASSERT_EQ(rig.sdram[i], 0x5A) << i;
}

TEST(DisplaySafety, RandomFramesKeepTheGuardPattern)
{
    // Letters sent at random, covering drawing, scrolling, cursor, viewport, screen and attribute
    // commands.
    static const char *const kLetters[] = {"DE", "De", "DI", "Di", "DA", "Da", "DP", "Dp", "DD", "Dd", "DSU", "DSD",
                                           "DSL", "DSR", "CK", "Ck", "CVD", "CVS", "CVC", "MD", "MV", "MSS", "MSC",
                                           "MSP", "MSI", "MSU", "MSD", "MSL", "MSR", "MSH", "MSW", "MA", "AAA",
                                           "CEC", "CER", "MCS", "MCC", "CO"};
    struct TSize {
        int w, h;
    } sizes[] = {{64, 40}, {800, 600}};
    for (const TSize &size : sizes) {
        TDisplayRig rig(size.w, size.h);
        const uint32_t screens = rig.firmware.ScreenBufferCount();
        // Bytes used by the main display plus every screen buffer; everything after them must keep
        // the 0xA5 guard.
        const size_t used = size_t(size.w) * size.h * 2 * (screens + 1);
        std::fill(rig.sdram.begin() + used, rig.sdram.end(), 0xA5);
        // Fixed seed: the 600 commands are the same on every run.
        std::mt19937 random(1234);
        // One word in three is any 16-bit value; the rest fall within width + 10, so many land
        // just past the edges.
        auto word = [&] { return int(random() % 3 == 0 ? random() % 0x10000 : random() % (size.w + 10)); };
        for (int i = 0; i < 600; ++i) {
            const std::string letters = kLetters[random() % (sizeof(kLetters) / sizeof(kLetters[0]))];
            std::initializer_list<int> none{};
            Bytes frame;
            if (letters == "CO") {
                frame = Cmd("CO", {int(random() % 4)});
            } else {
                frame = Cmd(letters);
                // Enough random argument bytes for any of these patterns.
                for (int k = 0; k < 5; ++k) {
                    const int v = word();
                    // A screen argument is 'M' one time in four, otherwise 0 to 9, which includes
                    // ids past the real screens.
                    const int screen = random() % 4 == 0 ? 'M' : int(random() % 10);
                    const bool screenFirst = letters[0] == 'M' && k == 0 && letters != "MA";
                    // Screen bytes go where the commands take them: first for M commands other
                    // than MA, first for CVC, and third for MA.
                    if (screenFirst || (letters == "CVC" && k == 0) || (letters == "MA" && k == 2)) {
                        frame.push_back(uint8_t(screen));
                    } else {
                        frame.push_back(uint8_t(v >> 8));
                        frame.push_back(uint8_t(v));
                    }
                    // Any 0xAA argument byte is sent twice.
                    if (frame.back() == 0xAA)
                        frame.push_back(0xAA);
                }
                (void)none;
            }
            rig.Send(frame);
            // A stray byte may have been taken as part of another command:
            // resynchronise with an introducer that every parser accepts.
            rig.Send(Cmd("'"));
        }
        // Across all 600 commands no row check may fail and no byte past the used region may
        // change.
        EXPECT_EQ(rig.D().RowCheckFailures(), 0u);
        for (size_t i = used; i < rig.sdram.size(); ++i)
            ASSERT_EQ(rig.sdram[i], 0xA5) << size.w << "x" << size.h << " byte " << i;
    }
}

TEST(DisplaySafety, WidePanelsEraseFullRows)
{
    // 1280 columns on one build and 2000 on the default build: erase must fill each row to its
    // last column.
    TDisplayRig rig(1280, 8, simfw::kModelQKT6390);
    rig.Send(Cat(Cmd("ACB", {0xF8, 0, 0}), Cmd("DE")));
    EXPECT_TRUE(FramesEqual(TFrame(1280, 8, 0, kRed), rig.Frame(), "wide-erase"));
    TDisplayRig wider(2000, 6);
    wider.Send(Cat(Cmd("ACB", {0, 0, 0xF8}), Cmd("DE")));
    EXPECT_TRUE(FramesEqual(TFrame(2000, 6, 0, 0x001F), wider.Frame(), "wider-erase"));
}
