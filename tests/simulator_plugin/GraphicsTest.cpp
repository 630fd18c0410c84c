// Stored graphics of a compiled image drawn by the firmware core: colour
// modes, transparency, zoom, clipping, blending and effects, parts,
// alignment, the information answer, palettes and patterns.
#include "GraphicsFixture.h"

#include "simulator_plugin/display/Colour.h"
#include "simulator_plugin/display/Shapes.h"

namespace simtest {
namespace {

// Mono graphics draw set bits in kInk and clear bits in kPaper, and the tests use these two values
// as the expected colours.
constexpr uint16_t kPaper = 0xFFFF; // the reset background
constexpr uint16_t kInk = 0x0000;

// Each pixel gets its own value, so a misplaced pixel shows: Rgb(0, 0) is 0x0844 and Rgb(3, 2) is
// 0x2104 + 0x4000 + 3 = 0x6107, wrapping at 16 bits.
uint16_t Rgb(int x, int y) { return uint16_t(0x0841 * (x + 1) + 0x2000 * y + 3); }
// True for two of every five residues: Bit(0, 0) is set and Bit(1, 0) is not, because 7 % 5 = 2.
bool Bit(int x, int y) { return ((x * 7 + y * 3) % 5) < 2; }
// An 8-bit palette index, for example Index(2, 1) = 26 + 29 = 55.
uint16_t Index(int x, int y) { return uint16_t((x * 13 + y * 29) & 0xFF); }

// Compares the w x h block at (x0, y0) with expected(x, y) (-1: untouched,
// i.e. what `before` says) and a one-pixel frame around it with `before`.
::testing::AssertionResult Block(const TGraphicsRig &rig, int x0, int y0, int w, int h,
                                 const std::function<int(int, int)> &expected, uint16_t before)
{
    // The scan covers the block grown by one pixel on every side, so drawing that spills past the
    // block fails as well. Coordinates off the display are skipped, and the first mismatch ends
    // the check with its position.
    for (int y = y0 - 1; y <= y0 + h; ++y)
        for (int x = x0 - 1; x <= x0 + w; ++x) {
            if (x < 0 || y < 0 || x >= rig.firmware.DisplayWidth() || y >= rig.firmware.DisplayHeight())
                continue;
            const bool inside = x >= x0 && y >= y0 && x < x0 + w && y < y0 + h;
            int want = inside ? expected(x - x0, y - y0) : -1;
            if (want < 0)
                want = before;
            if (rig.Pixel(x, y) != want)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                                     << rig.Pixel(x, y) << " instead of " << want;
        }
    return ::testing::AssertionSuccess();
}

TEST(SimGraphics, StillGraphicsDrawTheirOwnPixelsInEveryColourMode)
{
    // The cases below refer to graphics by their position in the rig: 0 mono, 1 monoclear, 2
    // indexed, 3 rgb.
    TTestGraphic mono = Still("mono", 0, 12, 5, [](int x, int y) { return uint16_t(Bit(x, y)); });
    TTestGraphic monoClear = mono;
    monoClear.name = "monoclear";
    monoClear.transparent = true;
    TTestGraphic indexed = Still("indexed", 1, 9, 6, Index);
    indexed.transparent = true;
    // The transparent values are taken from real pixels, so at least one pixel must be skipped.
    // The expected functions compare values, so any other pixel with the same value is also
    // expected to stay untouched.
    indexed.transparentValue = Index(2, 1);
    TTestGraphic rgb = Still("rgb", 2, 7, 4, Rgb);
    rgb.transparent = true;
    rgb.transparentValue = Rgb(3, 2);
    const auto palette = indexed.palette;

    struct TCase {
        const char *name;
        int graphic;
        bool inverse;
        int w, h;
        std::function<int(int, int)> expected;
    } cases[] = {
        {"mono", 0, false, 12, 5, [](int x, int y) { return Bit(x, y) ? kInk : kPaper; }},
        {"mono inverse", 0, true, 12, 5, [](int x, int y) { return Bit(x, y) ? kPaper : kInk; }},
        {"mono transparent", 1, false, 12, 5, [](int x, int y) { return Bit(x, y) ? int(kInk) : -1; }},
        {"8-bit", 2, false, 9, 6,
         [&](int x, int y) { return Index(x, y) == Index(2, 1) ? -1 : int(palette(Index(x, y))); }},
        {"RGB565", 3, false, 7, 4, [](int x, int y) { return Rgb(x, y) == Rgb(3, 2) ? -1 : int(Rgb(x, y)); }},
    };
    TGraphicsRig rig({mono, monoClear, indexed, rgb});
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // 0x5555 differs from both kInk and kPaper, so a transparent pixel cannot pass by looking
        // like drawn paper.
        const uint16_t before = 0x5555;
        rig.Fill(before);
        // Ink and paper of the inverse test are the reset colours swapped.
        rig.firmware.Display().Attributes().inverse = c.inverse;
        ASSERT_EQ(rig.Run(Cmd("CK", {W(10), W(20)})), 0);
        ASSERT_EQ(rig.Run(Cmd("G", {W(c.graphic)})), 0);
        EXPECT_TRUE(Block(rig, 10, 20, c.w, c.h, c.expected, before));
        EXPECT_EQ(rig.firmware.Display().CursorX(), 10);
        EXPECT_EQ(rig.firmware.Display().CursorY(), 20);
        // Inverse is cleared again so that the next case starts with normal colours.
        rig.firmware.Display().Attributes().inverse = false;
    }
}

TEST(SimGraphics, ZoomClippingBlendingEffectsAndTurning)
{
    TTestGraphic rgb = Still("rgb", 2, 10, 10, Rgb);
    TTestGraphic indexed = Still("indexed", 1, 4, 3, Index);
    TTestGraphic mono = Still("mono", 0, 4, 3, [](int x, int y) { return uint16_t(Bit(x, y)); });
    TTestGraphic wide = Still("wide", 2, 2000, 4, Rgb);
    TGraphicsRig rig({rgb, indexed, mono, wide});
    const uint16_t before = 0x4208;

    // Zoom 3: every source pixel covers 3 x 3.
    rig.Fill(before);
    ASSERT_EQ(rig.Run(Cmd("CEG", {Y(3)})), 0);
    ASSERT_EQ(rig.Run(Cmd("CK", {W(0), W(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("G", {W(0)})), 0);
    EXPECT_TRUE(Block(rig, 0, 0, 30, 30, [](int x, int y) { return Rgb(x / 3, y / 3); }, before));
    // Zoom 0 and zoom 17 are refused with 1005; zooms 1 to 4 are accepted in the loop below.
    EXPECT_EQ(rig.Run(Cmd("CEG", {Y(0)})), 1005);
    EXPECT_EQ(rig.Run(Cmd("CEG", {Y(17)})), 1005);

    // A zoomed graphic ending 2 pixels past an edge: at the right edge only
    // whole zoomed source pixels (the last columns stay as they were), at
    // the bottom edge every row up to the edge.
    for (int zoom = 1; zoom <= 4; ++zoom) {
        SCOPED_TRACE(zoom);
        ASSERT_EQ(rig.Run(Cmd("CEG", {Y(uint8_t(zoom))})), 0);
        // With zoom 3, right = 800 - 30 + 2 = 772, so 28 columns remain. shown = 28 / 3 * 3 = 27,
        // and the 28th column keeps its old value. bottom = 452, and all 28 rows up to the edge
        // are drawn.
        const int right = 800 - 10 * zoom + 2, bottom = 480 - 10 * zoom + 2;
        const int shown = (800 - right) / zoom * zoom;
        rig.Fill(before);
        ASSERT_EQ(rig.Run(Cmd("CK", {W(uint16_t(right)), W(100)})), 0);
        ASSERT_EQ(rig.Run(Cmd("G", {W(0)})), 0);
        EXPECT_TRUE(Block(rig, right, 100, 800 - right, 10 * zoom,
                          [&](int x, int y) { return x < shown ? int(Rgb(x / zoom, y / zoom)) : -1; }, before));
        rig.Fill(before);
        ASSERT_EQ(rig.Run(Cmd("CK", {W(100), W(uint16_t(bottom))})), 0);
        ASSERT_EQ(rig.Run(Cmd("G", {W(0)})), 0);
        EXPECT_TRUE(Block(rig, 100, bottom, 10 * zoom, 480 - bottom,
                          [&](int x, int y) { return int(Rgb(x / zoom, y / zoom)); }, before));
    }
    ASSERT_EQ(rig.Run(Cmd("CEG", {Y(1)})), 0);

    // Crossing the right and bottom edges: clipped.
    rig.Fill(before);
    ASSERT_EQ(rig.Run(Cmd("CK", {W(795), W(476)})), 0);
    ASSERT_EQ(rig.Run(Cmd("G", {W(0)})), 0);
    // A 10 x 10 graphic at (795, 476) on an 800 x 480 display leaves 5 x 4 pixels visible.
    EXPECT_TRUE(Block(rig, 795, 476, 5, 4, [](int x, int y) { return Rgb(x, y); }, before));
    // Far wider than the line buffer: only the visible part is drawn.
    rig.Fill(before);
    ASSERT_EQ(rig.Run(Cmd("CK", {W(100), W(50)})), 0);
    ASSERT_EQ(rig.Run(Cmd("G", {W(3)})), 0);
    // The 2000-wide graphic at x = 100 shows 700 columns, and the firmware's row checks report no
    // failures.
    EXPECT_TRUE(Block(rig, 100, 50, 700, 4, [](int x, int y) { return Rgb(x, y); }, before));
    EXPECT_EQ(rig.firmware.Display().RowCheckFailures(), 0u);

    // Blend weight 128 mixes every pixel with what was there.
    rig.Fill(before);
    // The weight remains in effect until it is set back to 255, so it is restored right after this
    // check.
    ASSERT_EQ(rig.Run(Cmd("AAA", {Y(128)})), 0);
    ASSERT_EQ(rig.Run(Cmd("CK", {W(0), W(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("G", {W(0)})), 0);
    EXPECT_TRUE(Block(rig, 0, 0, 10, 10,
                      [&](int x, int y) { return simfw::BlendPixel(before, Rgb(x, y), 128); }, before));
    ASSERT_EQ(rig.Run(Cmd("AAA", {Y(255)})), 0);

    // Invert: 8- and 16-bit pixels only.
    rig.Fill(before);
    // With the invert effect, the RGB graphic and the palette colours come out bitwise inverted,
    // while the mono graphic still gives plain ink and paper.
    ASSERT_EQ(rig.Run(Cmd("AAG", {Y(0x10)})), 0);
    ASSERT_EQ(rig.Run(Cmd("G", {W(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("CK", {W(20), W(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("G", {W(1)})), 0);
    ASSERT_EQ(rig.Run(Cmd("CK", {W(30), W(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("G", {W(2)})), 0);
    EXPECT_TRUE(Block(rig, 0, 0, 10, 10, [](int x, int y) { return uint16_t(~Rgb(x, y)); }, before));
    EXPECT_TRUE(Block(rig, 20, 0, 4, 3,
                      [&](int x, int y) { return uint16_t(~indexed.palette(Index(x, y))); }, before));
    EXPECT_TRUE(Block(rig, 30, 0, 4, 3, [](int x, int y) { return Bit(x, y) ? kInk : kPaper; }, before));
    ASSERT_EQ(rig.Run(Cmd("AAG", {Y(0)})), 0);

    // A quarter turn of text and graphics: the graphic's rows run down.
    rig.Fill(before);
    // The orientation is set directly on the attributes and reset before the checks. The cursor
    // stays where it was, and exactly 100 changed pixels inside the 21 x 21 area around it show
    // that the 10 x 10 graphic was drawn whole.
    rig.firmware.Display().Attributes().textOrientation = 1;
    ASSERT_EQ(rig.Run(Cmd("CK", {W(100), W(100)})), 0);
    ASSERT_EQ(rig.Run(Cmd("G", {W(0)})), 0);
    rig.firmware.Display().Attributes().textOrientation = 0;
    EXPECT_EQ(rig.firmware.Display().CursorX(), 100);
    EXPECT_EQ(rig.firmware.Display().CursorY(), 100);
    int drawn = 0;
    for (int y = 90; y < 111; ++y)
        for (int x = 90; x < 111; ++x)
            drawn += rig.Pixel(x, y) != before;
    EXPECT_EQ(drawn, 100);
    // Turned clockwise: source row 0 becomes a column, source column 0 a row.
    bool rotated = false;
    for (int y = 90; y < 111 && !rotated; ++y)
        for (int x = 90; x < 111 && !rotated; ++x)
            rotated = rig.Pixel(x, y) == Rgb(0, 0)
                      && (rig.Pixel(x, y + 1) == Rgb(1, 0) || rig.Pixel(x, y - 1) == Rgb(1, 0));
    EXPECT_TRUE(rotated);
}

// 8-bit graphics at their own size, with and without a transparent index
// (in runs, alone, at both ends of a row): inside the display, across its
// right and bottom edges, blended, and on turned displays. Every pixel of
// the frame is compared: the palette's where the graphic lands and is not
// transparent, the old one everywhere else.
TEST(SimGraphics, EightBitGraphicsGiveThePaletteOnEveryPixel)
{
    constexpr int kW = 300, kH = 40;
    constexpr uint8_t kClear = 55;
    // Gaps come in runs of seven columns, and on every third row at the first and last column.
    // Some non-gap pixels also compute to 55 (Index(2, 1) is 55), and the expected frame treats
    // those as transparent too.
    const auto index = [](int x, int y) {
        const bool gap = (x / 7 + y) % 5 == 0 || (y % 3 == 0 && (x == 0 || x == kW - 1));
        return uint16_t(gap ? kClear : (x * 13 + y * 29) & 0xFF);
    };
    TTestGraphic clear = Still("clear", 1, kW, kH, index);
    clear.transparent = true;
    clear.transparentValue = kClear;
    TTestGraphic solid = Still("solid", 1, kW, kH, index);
    const auto palette = clear.palette;
    TGraphicsRig rig({clear, solid});
    const int nativeW = rig.firmware.DisplayWidth(), nativeH = rig.firmware.DisplayHeight();

    struct TCase {
        const char *name;
        int graphic, orientation, x, y, weight;
    } cases[] = {
        {"transparent", 0, 0, 10, 20, 255},
        {"opaque", 1, 0, 10, 20, 255},
        {"transparent across the right edge", 0, 0, 700, 30, 255},
        {"opaque across both edges", 1, 0, 650, 470, 255},
        {"transparent across the bottom", 0, 0, 5, 460, 255},
        {"transparent blended", 0, 0, 10, 20, 128},
        {"opaque blended across the edges", 1, 0, 650, 470, 128},
        {"transparent turned once", 0, 1, 10, 20, 255},
        {"opaque turned once across the right edge", 1, 1, 400, 5, 255},
        {"transparent upside down", 0, 2, 100, 300, 255},
        {"transparent turned three times across the bottom", 0, 3, 200, 790, 255},
        {"transparent turned three times, blended", 0, 3, 20, 30, 77},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(rig.Run(Cmd("CO", {Y(c.orientation)})), 0);
        std::vector<uint16_t> frame(size_t(nativeW) * size_t(nativeH));
        // Each pixel is seeded with a hashed value, so an offset or a wrong transparency shows up
        // as a mismatch against the expected copy.
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = uint16_t(i * 2654435761u >> 13);
        std::memcpy(rig.sdram.data(), frame.data(), frame.size() * 2);
        const bool turned = c.orientation & 1;
        // Odd orientations swap width and height, so orientations 1 and 3 work on a 480 x 800
        // logical display.
        const int logicalW = turned ? nativeH : nativeW, logicalH = turned ? nativeW : nativeH;
        const TTestGraphic &g = c.graphic == 0 ? clear : solid;
        // Only the part inside the logical display is expected to change, which is how the edge
        // cases are clipped.
        for (int y = c.y; y < std::min(c.y + kH, logicalH); ++y)
            for (int x = c.x; x < std::min(c.x + kW, logicalW); ++x) {
                const uint16_t i = index(x - c.x, y - c.y);
                if (g.transparent && i == kClear)
                    continue;
                int nx = x, ny = y;
                switch (c.orientation) {
                // These map logical to native coordinates. For orientation 1, logical (10, 20)
                // goes to native (20, 469) when nativeH is 480.
                case 1: nx = y, ny = nativeH - 1 - x; break;
                case 2: nx = nativeW - 1 - x, ny = nativeH - 1 - y; break;
                case 3: nx = nativeW - 1 - y, ny = x; break;
                }
                uint16_t &p = frame[size_t(ny) * size_t(nativeW) + size_t(nx)];
                // The expected value is the seeded pixel blended with the palette colour at the
                // case's weight, through the same BlendPixel the firmware uses.
                p = simfw::BlendPixel(p, palette(i), uint8_t(c.weight));
            }
        ASSERT_EQ(rig.Run(Cmd("AAA", {Y(c.weight)})), 0);
        ASSERT_EQ(rig.Run(Cmd("CK", {W(c.x), W(c.y)})), 0);
        ASSERT_EQ(rig.Run(Cmd("G", {W(c.graphic)})), 0);
        ASSERT_EQ(rig.Run(Cmd("AAA", {Y(255)})), 0);
        std::vector<uint16_t> drawn(frame.size());
        std::memcpy(drawn.data(), rig.sdram.data(), drawn.size() * 2);
        // Mismatches are counted across the whole frame, and the first one is kept so its native
        // position can be reported.
        int wrong = 0, first = -1;
        for (size_t i = 0; i < frame.size(); ++i)
            if (drawn[i] != frame[i] && wrong++ == 0)
                first = int(i);
        EXPECT_EQ(wrong, 0) << "first at native (" << first % nativeW << ", " << first / nativeW << ")";
        EXPECT_EQ(rig.firmware.Display().RowCheckFailures(), 0u);
    }
}

TEST(SimGraphics, RefusedGraphicsDrawNothing)
{
    TTestGraphic rgb = Still("rgb", 2, 8, 8, Rgb);
    TTestGraphic off = rgb;
    off.name = "off";
    off.disabled = true;
    TTestGraphic damaged = rgb;
    damaged.name = "damaged";
    TGraphicsRig rig({rgb, off, damaged});
    // The third graphic's bitmap now starts 10 bytes before the flash ends.
    const size_t entry = rig.EntryOffset(2);
    const uint32_t outside = rig.firmware.Model().flashBase + uint32_t(rig.flash.size()) - 10;
    // The address is written least significant byte first into four bytes of the entry.
    for (int i = 0; i < 4; ++i)
        rig.flash[entry + 34 + size_t(i)] = uint8_t(outside >> (8 * i));
    // After each refused command, the top-left 10 x 10 pixels must still hold this value, so
    // nothing was drawn before the refusal.
    const uint16_t before = 0x1111;
    rig.Fill(before);
    struct TCase {
        const char *name;
        Bytes command;
        uint16_t error;
    } cases[] = {
        {"reserved number", Cmd("G", {W(0xFFE1)}), 1005},
        {"reserved number top", Cmd("G", {W(0xFFFD)}), 1005},
        {"unknown", Cmd("G", {W(3)}), 1011},
        {"disabled", Cmd("G", {W(1)}), 1011},
        {"bitmap leaves flash", Cmd("G", {W(2)}), 1011},
        {"unknown name", Cmd("G", {Name("nothing")}), 1011},
        {"part x beyond the width", Cmd("gA", {W(9), W(0), W(2), W(2), W(0)}), 1002},
        {"part y beyond the height", Cmd("gA", {W(0), W(9), W(2), W(2), W(0)}), 1003},
        {"query of an unknown graphic", Cmd("C?G", {W(7)}), 1011},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(rig.Run(c.command), c.error) << c.name;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(rig.Pixel(x, y), before) << c.name;
    }
}

TEST(SimGraphics, NamesPrefixesOffsetsAndParts)
{
    TTestGraphic a = Still("logo", 2, 6, 6, Rgb);
    TTestGraphic b = Still("btn_logo", 2, 6, 6, [](int x, int y) { return uint16_t(Rgb(x, y) ^ 0xF0F0); });
    TGraphicsRig rig({a, b});
    rig.Fill(0);
    ASSERT_EQ(rig.Run(Cmd("G", {Name("logo")})), 0);
    EXPECT_EQ(rig.Pixel(1, 1), Rgb(1, 1));
    // With the prefix "btn_", the name "logo" resolves to btn_logo. The prefix is then emptied,
    // and offset 1 makes number 0 draw the second graphic.
    ASSERT_EQ(rig.Run(Cmd("XPG", {Text("btn_"), B({0})})), 0);
    ASSERT_EQ(rig.Run(Cmd("G", {Name("logo")})), 0);
    EXPECT_EQ(rig.Pixel(1, 1), Rgb(1, 1) ^ 0xF0F0);
    ASSERT_EQ(rig.Run(Cmd("XPG", {B({0})})), 0);
    ASSERT_EQ(rig.Run(Cmd("XOG", {W(1)})), 0);
    ASSERT_EQ(rig.Run(Cmd("G", {W(0)})), 0);
    EXPECT_EQ(rig.Pixel(1, 1), Rgb(1, 1) ^ 0xF0F0);
    // The offset is reset so that the later gA commands address graphic 0.
    ASSERT_EQ(rig.Run(Cmd("XOG", {W(0)})), 0);

    // gA: exactly the source pixels of the part.
    const uint16_t before = 0x2222;
    rig.Fill(before);
    ASSERT_EQ(rig.Run(Cmd("CK", {W(50), W(60)})), 0);
    ASSERT_EQ(rig.Run(Cmd("gA", {W(2), W(3), W(4), W(5), W(0)})), 0);
    // 4 x 5 from (2, 3) of a 6 x 6 graphic: cut to 4 x 3.
    EXPECT_TRUE(Block(rig, 50, 60, 4, 3, [](int x, int y) { return Rgb(x + 2, y + 3); }, before));
    // Under scaling whose ratios equal the zoom, the part is in source pixels.
    rig.Fill(before);
    // The column and row ratios are both 2, equal to the zoom of 2, so cursor (10, 10) lands at
    // (20, 20). The 2 x 2 part starting at source (1, 1) then covers 4 x 4 display pixels.
    ASSERT_EQ(rig.Run(Cmd("CEC", {W(2), W(1)})), 0);
    ASSERT_EQ(rig.Run(Cmd("CER", {W(2), W(1)})), 0);
    ASSERT_EQ(rig.Run(Cmd("CEG", {Y(2)})), 0);
    ASSERT_EQ(rig.Run(Cmd("CK", {W(10), W(10)})), 0); // (20, 20)
    ASSERT_EQ(rig.Run(Cmd("gA", {W(1), W(1), W(2), W(2), W(0)})), 0);
    EXPECT_TRUE(Block(rig, 20, 20, 4, 4, [](int x, int y) { return Rgb(1 + x / 2, 1 + y / 2); }, before));
}

TEST(SimGraphics, AlignmentBoxHoldsForOneGraphic)
{
    TTestGraphic g = Still("g", 2, 40, 10, Rgb);
    TGraphicsRig rig({g});
    const uint16_t before = 0x3333;
    struct TCase {
        const char *name;
        uint8_t flags;
        int w, h;
        int x, y; // where the graphic lands from the cursor (100, 100)
    } cases[] = {
        {"centre", 0x81, 100, 0, 130, 100},
        {"right", 0x84, 100, 0, 160, 100},
        {"bottom", 0x88, 0, 30, 100, 120},
        {"centre both", 0x83, 60, 20, 110, 105},
        {"off", 0x01, 100, 0, 100, 100},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        rig.Fill(before);
        ASSERT_EQ(rig.Run(Cmd("CK", {W(100), W(100)})), 0);
        ASSERT_EQ(rig.Run(Cmd("CGA", {Y(c.flags), W(c.w), W(c.h)})), 0);
        ASSERT_EQ(rig.Run(Cmd("G", {W(0)})), 0);
        EXPECT_TRUE(Block(rig, c.x, c.y, 40, 10, [](int x, int y) { return Rgb(x, y); }, before));
        // The next one is not aligned.
        rig.Fill(before);
        ASSERT_EQ(rig.Run(Cmd("G", {W(0)})), 0);
        EXPECT_TRUE(Block(rig, 100, 100, 40, 10, [](int x, int y) { return Rgb(x, y); }, before));
    }
    // A box wider than 800 is refused with 1007, and one taller than 480 with 1008.
    EXPECT_EQ(rig.Run(Cmd("CGA", {Y(0x81), W(801), W(0)})), 1007);
    EXPECT_EQ(rig.Run(Cmd("CGA", {Y(0x81), W(0), W(481)})), 1008);
}

TEST(SimGraphics, InformationAnswer)
{
    TTestGraphic still = Still("still picture", 2, 300, 20, Rgb);
    still.transparent = true;
    TTestGraphic anim = Still("moving", 1, 20, 10, Index);
    anim.animated = true;
    anim.frames.push_back(TTestFrame{2, 2, 5, 5, 3, true, Index});
    anim.frames.push_back(TTestFrame{0, 0, 20, 10, 3, false, Index});
    TGraphicsRig rig({still, anim});
    // Width 300 and height 20 arrive as big-endian words. The name follows zero-padded to 32 bytes
    // and a closing 0x06, giving the 43 bytes checked for the second reply.
    Bytes expected = B({0x06, 0x01, 0x2C, 0x00, 0x14, 0x30, 0x00, 0x00, 0x00, 0x01});
    Bytes name(32, 0);
    std::memcpy(name.data(), "still picture", 13);
    expected = Cat(Cat(expected, name), B({0x06}));
    EXPECT_EQ(rig.Send(Cmd("C?G", {W(0)})), expected);
    const Bytes reply = rig.Send(Cmd("C?G", {Name("moving")}));
    ASSERT_EQ(reply.size(), 43u);
    EXPECT_EQ(reply[5], 0x09); // animated, 8-bit
    EXPECT_EQ(reply[6], 0x00);
    // Still's single frame plus the two pushed here make three.
    EXPECT_EQ(reply[7], 0x03); // three frames
    EXPECT_EQ(reply[9], 0x02); // the graphic's own number
}

TEST(SimGraphics, PalettesFollowTheGraphicAndTheImage)
{
    TTestGraphic a = Still("a", 1, 4, 4, Index);
    TTestGraphic b = Still("b", 1, 4, 4, Index);
    b.palette = [](int i) { return uint16_t(0xFFFF - i); };
    TGraphicsRig rig({a, b});
    // Two rounds check that drawing one graphic doesn't change the palette used for the other.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(rig.Run(Cmd("CK", {W(0), W(0)})), 0);
        ASSERT_EQ(rig.Run(Cmd("G", {W(0)})), 0);
        ASSERT_EQ(rig.Run(Cmd("CK", {W(10), W(0)})), 0);
        ASSERT_EQ(rig.Run(Cmd("G", {W(1)})), 0);
        EXPECT_EQ(rig.Pixel(1, 2), a.palette(Index(1, 2)));
        EXPECT_EQ(rig.Pixel(11, 2), b.palette(Index(1, 2)));
    }
    // A new image with another palette at the same place, then a restart.
    TTestGraphic c = a;
    c.palette = [](int i) { return uint16_t(i * 77); };
    // The same position now holds a different palette, and after Restart the new image's colours
    // are the ones drawn.
    rig.LoadImage({c, b});
    rig.Restart();
    ASSERT_EQ(rig.Run(Cmd("G", {W(0)})), 0);
    EXPECT_EQ(rig.Pixel(1, 2), c.palette(Index(1, 2)));
}

TEST(SimGraphics, AnimatedGraphicUnderGDrawsItsFirstFrame)
{
    TTestGraphic anim = Still("anim", 2, 30, 20, Rgb);
    anim.animated = true;
    anim.frames[0] = TTestFrame{5, 4, 6, 3, 10, false, Rgb};
    anim.frames.push_back(TTestFrame{0, 0, 30, 20, 10, false, Rgb});
    TGraphicsRig rig({anim});
    const uint16_t before = 0x0F0F;
    rig.Fill(before);
    ASSERT_EQ(rig.Run(Cmd("CEG", {Y(2)})), 0);
    ASSERT_EQ(rig.Run(Cmd("CK", {W(100), W(100)})), 0);
    ASSERT_EQ(rig.Run(Cmd("G", {W(0)})), 0);
    // Frame 0 sits at (5, 4) with zoom 2, so it lands at (110, 108) as 12 x 6 pixels. The frame's
    // pixels come from Rgb at frame-local coordinates.
    EXPECT_TRUE(Block(rig, 110, 108, 12, 6, [](int x, int y) { return Rgb(x / 2, y / 2); }, before));
    // The frame's place lies beyond the area: nothing, and no error.
    rig.Fill(before);
    // The frame's left edge is 795 + 2 * 5 = 805, beyond the 800-wide display.
    ASSERT_EQ(rig.Run(Cmd("CK", {W(795), W(0)})), 0);
    EXPECT_EQ(rig.Run(Cmd("G", {W(0)})), 0);
    for (int x = 790; x < 800; ++x)
        EXPECT_EQ(rig.Pixel(x, 8), before);
}

TEST(SimGraphics, PatternFillTilesTheGraphicAndRefusalsKeepTheStyle)
{
    TTestGraphic tile = Still("tile", 2, 7, 5, Rgb);
    TGraphicsRig rig({tile});
    const uint16_t before = 0x7777;
    rig.Fill(before);
    ASSERT_EQ(rig.Run(Cmd("APT", {W(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("CEG", {Y(2)})), 0);
    ASSERT_EQ(rig.Run(Cmd("CK", {W(20), W(30)})), 0);
    ASSERT_EQ(rig.Run(Cmd("Df", {W(18), W(12)})), 0);
    // An area fill repeats the pattern with the graphics zoom, cut at the
    // rectangle's edges.
    EXPECT_TRUE(Block(rig, 20, 30, 18, 12, [](int x, int y) { return Rgb((x / 2) % 7, (y / 2) % 5); }, before));
    // A pattern larger than the rectangle is cut.
    rig.Fill(before);
    ASSERT_EQ(rig.Run(Cmd("CEG", {Y(1)})), 0);
    ASSERT_EQ(rig.Run(Cmd("Df", {W(4), W(3)})), 0);
    EXPECT_TRUE(Block(rig, 20, 30, 4, 3, [](int x, int y) { return Rgb(x, y); }, before));
    // Both refusals leave the pattern style set by APT 0 unchanged.
    EXPECT_EQ(rig.Run(Cmd("APT", {W(0xFFE1)})), 1005);
    EXPECT_EQ(rig.Run(Cmd("APT", {W(9)})), 1011);
    EXPECT_EQ(rig.firmware.Display().Attributes().fillKind, 2);
    EXPECT_EQ(rig.firmware.Display().Attributes().fillGraphic, 0);
}

// Fill-style kind 2 inside circles and boxes: the pattern starts at the
// shape's bounding box, is unzoomed, keeps to the shape's spans (blending
// each pixel once) and follows a start clipped at the area's left or top.
TEST(SimGraphics, PatternsInsideShapesKeepToTheirSpans)
{
    TTestGraphic tile = Still("tile", 2, 7, 5, Rgb);
    TGraphicsRig rig({tile});
    const uint16_t before = 0x7777;
    auto pattern = [](int x, int y) { return Rgb(x % 7, y % 5); };
    struct TCase {
        const char *name;
        int cx, cy, r;
        uint8_t weight;
    } circles[] = {
        {"inside", 40, 30, 12, 255}, {"left edge", 3, 30, 10, 255}, {"top-left corner", 4, 2, 9, 255},
        {"blended", 60, 40, 11, 128},
    };
    for (const TCase &c : circles) {
        SCOPED_TRACE(c.name);
        rig.Fill(before);
        ASSERT_EQ(rig.Run(Cmd("APT", {W(0)})), 0);
        ASSERT_EQ(rig.Run(Cmd("CEG", {Y(2)})), 0);
        ASSERT_EQ(rig.Run(Cmd("AAA", {Y(c.weight)})), 0);
        ASSERT_EQ(rig.Run(Cmd("CK", {W(c.cx), W(c.cy)})), 0);
        // The CEG 2 set here has no effect, since patterns in shapes are unzoomed.
        ASSERT_EQ(rig.Run(Cmd("Dc", {Y(0x60), W(c.r)})), 0);
        std::vector<int32_t> spans;
        simfw::TShapes::CircleSpans(c.r, spans);
        int wrong = 0;
        for (int y = std::max(0, c.cy - c.r - 2); y <= c.cy + c.r + 2; ++y)
            for (int x = std::max(0, c.cx - c.r - 2); x <= c.cx + c.r + 2; ++x) {
                // A pixel is inside when its horizontal distance is within the span for its row
                // distance. The pattern origin is the bounding box corner (cx - r, cy - r): for
                // "left edge", x = 0 gives pattern(7, ...), which is column 0.
                const int dy = std::abs(y - c.cy);
                const bool inside = dy <= c.r && std::abs(x - c.cx) <= spans[size_t(dy)];
                const uint16_t source = pattern(x - (c.cx - c.r), y - (c.cy - c.r));
                const uint16_t want = inside ? simfw::BlendPixel(before, source, c.weight) : before;
                // Only the first five mismatches are reported, while all of them are counted.
                if (rig.Pixel(x, y) != want && wrong++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << rig.Pixel(x, y)
                                  << " instead of " << want;
            }
        EXPECT_EQ(wrong, 0);
        ASSERT_EQ(rig.Run(Cmd("AAA", {Y(255)})), 0);
    }

    // A rounded box without outline: its rounded rows, the pattern from the
    // box's corner.
    rig.Fill(before);
    ASSERT_EQ(rig.Run(Cmd("APT", {W(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("AHR", {W(4)})), 0);
    ASSERT_EQ(rig.Run(Cmd("CK", {W(100), W(50)})), 0);
    ASSERT_EQ(rig.Run(Cmd("DR", {Y(0x61), W(30), W(20)})), 0);
    std::vector<int32_t> corner;
    simfw::TShapes::CircleSpans(4, corner);
    EXPECT_TRUE(Block(rig, 100, 50, 30, 20,
                      [&](int x, int y) {
                          // Rows within four of the top or bottom are inset using the corner
                          // spans: row 0 uses corner[4] and row 3 uses corner[1].
                          const int edge = std::min(y, 19 - y);
                          const int inset = edge < 4 ? 4 - corner[size_t(4 - edge)] : 0;
                          return (x < inset || x > 29 - inset) ? -1 : int(pattern(x, y));
                      },
                      before));
    // An ellipse keeps to its own spans too.
    rig.Fill(before);
    ASSERT_EQ(rig.Run(Cmd("CK", {W(200), W(100)})), 0);
    ASSERT_EQ(rig.Run(Cmd("DY", {Y(0x60), W(15), W(6)})), 0);
    std::vector<int32_t> ellipse;
    simfw::TShapes::EllipseSpans(15, 6, ellipse);
    // An ellipse with half-axes 15 and 6 at (200, 100) has a bounding box from (185, 94), 31 x 13
    // pixels.
    EXPECT_TRUE(Block(rig, 185, 94, 31, 13,
                      [&](int x, int y) {
                          const int dy = std::abs(y - 6);
                          return std::abs(x - 15) <= ellipse[size_t(dy)] ? int(pattern(x, y)) : -1;
                      },
                      before));
}

// gA under an alignment box smaller than the part: the part's start moves
// by the excess (half of it centred, all of it right or bottom) and the
// drawing is cut to the box; the box holds for one graphic.
TEST(SimGraphics, AlignedPartsLargerThanTheBoxAreCropped)
{
    TTestGraphic wide = Still("wide", 2, 20, 5, Rgb);
    TGraphicsRig rig({wide});
    const uint16_t before = 0x7777;
    struct TCase {
        const char *name;
        int flags, boxW, boxH, zoom;
        int w, h; // drawn size
        std::function<int(int, int)> expected;
    } cases[] = {
        {"centred", 0x81, 10, 0, 1, 10, 5, [](int x, int y) { return Rgb(5 + x, y); }},
        {"right", 0x84, 10, 0, 1, 10, 5, [](int x, int y) { return Rgb(10 + x, y); }},
        {"no direction: cut only", 0x80, 10, 0, 1, 10, 5, [](int x, int y) { return Rgb(x, y); }},
        {"centred, zoom 2", 0x81, 10, 0, 2, 10, 10, [](int x, int y) { return Rgb(7 + x / 2, y / 2); }},
        {"bottom", 0x88, 0, 3, 1, 20, 3, [](int x, int y) { return Rgb(x, 2 + y); }},
        {"centred vertically", 0x82, 0, 3, 1, 20, 3, [](int x, int y) { return Rgb(x, 1 + y); }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        rig.Fill(before);
        ASSERT_EQ(rig.Run(Cmd("CEG", {Y(c.zoom)})), 0);
        ASSERT_EQ(rig.Run(Cmd("CK", {W(100), W(50)})), 0);
        ASSERT_EQ(rig.Run(Cmd("CGA", {Y(c.flags), W(c.boxW), W(c.boxH)})), 0);
        ASSERT_EQ(rig.Run(Cmd("gA", {W(0), W(0), W(20), W(5), W(0)})), 0);
        EXPECT_TRUE(Block(rig, 100, 50, c.w, c.h, c.expected, before));
        // The next part is neither moved nor cut.
        rig.Fill(before);
        ASSERT_EQ(rig.Run(Cmd("gA", {W(0), W(0), W(20), W(5), W(0)})), 0);
        EXPECT_TRUE(Block(rig, 100, 50, 20 * c.zoom, 5 * c.zoom,
                          [&](int x, int y) { return Rgb(x / c.zoom, y / c.zoom); }, before));
    }
    // A whole graphic under G is not cropped: it starts at the cursor.
    rig.Fill(before);
    // Zoom is reset to 1 here because the last case left it at its own value.
    ASSERT_EQ(rig.Run(Cmd("CEG", {Y(1)})), 0);
    ASSERT_EQ(rig.Run(Cmd("CGA", {Y(0x81), W(10), W(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("G", {W(0)})), 0);
    EXPECT_TRUE(Block(rig, 100, 50, 20, 5, [](int x, int y) { return Rgb(x, y); }, before));
}

TEST(SimGraphics, ScreenCommandsStillWork)
{
    TTestGraphic g = Still("g", 2, 5, 5, Rgb);
    TGraphicsRig rig({g});
    ASSERT_EQ(rig.Run(Cmd("G", {W(0)})), 0);
    ASSERT_EQ(rig.Run(Cmd("MSS", {Y(0)})), 0);
    // DE clears to paper, and MSC restores the saved screen at (0, 0).
    ASSERT_EQ(rig.Run(Cmd("DE")), 0);
    EXPECT_EQ(rig.Pixel(2, 2), kPaper);
    ASSERT_EQ(rig.Run(Cmd("MSC", {Y(0)})), 0);
    EXPECT_EQ(rig.Pixel(2, 2), Rgb(2, 2));
    // A stored screen goes through the graphics' drawing routine as a
    // picture of its own: unzoomed, without the graphics' colour effects,
    // blended with the weight.
    ASSERT_EQ(rig.Run(Cmd("DE")), 0);
    ASSERT_EQ(rig.Run(Cmd("AAG", {Y(0x10)})), 0);
    ASSERT_EQ(rig.Run(Cmd("CEG", {Y(3)})), 0);
    ASSERT_EQ(rig.Run(Cmd("MSC", {Y(0)})), 0);
    EXPECT_EQ(rig.Pixel(2, 2), Rgb(2, 2));
    // Under zoom 3, (7, 7) would be covered; it stays paper because the 5 x 5 screen is drawn
    // unzoomed.
    EXPECT_EQ(rig.Pixel(7, 7), kPaper);
    ASSERT_EQ(rig.Run(Cmd("DE")), 0);
    ASSERT_EQ(rig.Run(Cmd("AAA", {Y(128)})), 0);
    ASSERT_EQ(rig.Run(Cmd("CK", {W(10), W(10)})), 0);
    ASSERT_EQ(rig.Run(Cmd("MSP", {Y(0)})), 0);
    // At cursor (10, 10), display pixel (12, 12) shows stored pixel (2, 2) blended at 128, and (9,
    // 12), left of the cursor, is untouched.
    EXPECT_EQ(rig.Pixel(12, 12), simfw::BlendPixel(kPaper, Rgb(2, 2), 128));
    EXPECT_EQ(rig.Pixel(9, 12), kPaper);
}

} // namespace
} // namespace simtest
