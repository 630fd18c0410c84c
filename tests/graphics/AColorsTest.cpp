/*
 * Checks TAColors, which builds a ramp of 2 to 16 colour steps between two colours and converts
 * single colours between 24-bit, swapped red/blue and 16-bit 5-6-5 forms. Step 0 is the second
 * colour given and the last step the first; lookups return a step index or −1. Step counts outside
 * 2–16 and step indexes outside the ramp raise EVylaError with a fixed message, and a refused
 * count leaves the ramp as it was.
 */
#include "graphics/draw/AColors.h"

#include "foundation/Error.h"

#include <gtest/gtest.h>

namespace {

TEST(AColors, TwoStepsBetweenWhiteAndBlack)
{
    TAColors c(2, 0x000000, 0xFFFFFF);
    EXPECT_EQ(c.GetColorStep(0), 0xFFFFFFu);
    EXPECT_EQ(c.GetColorStep(1), 0x000000u);
    // The first colour is 100 percent, the second 0, and a colour not on the ramp gives −1.
    EXPECT_EQ(c.GetColorStepPercent(0x000000), 100);
    EXPECT_EQ(c.GetColorStepPercent(0xFFFFFF), 0);
    EXPECT_EQ(c.GetColorStepPercent(0x123456), -1);
    // Without arguments the ramp has two steps, white to black.
    TAColors d;
    EXPECT_EQ(d.GetStepCount(), 2);
    EXPECT_EQ(d.GetColorStep(0), 0xFFFFFFu);
    EXPECT_EQ(d.GetColorStep(1), 0x000000u);
}

TEST(AColors, GreyRampsPerStepCount)
{
    TAColors three(3, 0x000000, 0xFFFFFF);
    // The middle of three steps is 0x80 in each channel.
    EXPECT_EQ(three.GetColorStep(1), 0x808080u);
    TAColors four(4, 0x000000, 0xFFFFFF);
    const uint32_t grey4[] = {0xFFFFFF, 0xAAAAAA, 0x555555, 0x000000};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(four.GetColorStep(i), grey4[i]) << i;
    TAColors sixteen(16, 0x000000, 0xFFFFFF);
    for (int i = 0; i < 16; ++i) {
        // Sixteen steps drop 0x11 per channel per step: step 1 is 0xEEEEEE and step 15 is 0xFF −
        // 0x11 × 15 = 0.
        const uint32_t g = uint32_t(0xFF - 0x11 * i);
        EXPECT_EQ(sixteen.GetColorStep(i), g | (g << 8) | (g << 16)) << i;
    }
}

TEST(AColors, RgbStepsSwapRedAndBlue)
{
    TAColors c(2, 0x0000FF /* red as TColor */, 0xFF0000 /* blue */);
    // The RGB form swaps red and blue, so TColor 0x0000FF reads 0xFF0000.
    EXPECT_EQ(c.GetRGBColorStep(1), 0xFF0000u);
    EXPECT_EQ(c.GetRGBColorStep(0), 0x0000FFu);
    EXPECT_EQ(c.FindRGBColorStep(0xFF0000), 1);
    // The top byte takes part in the comparison.
    EXPECT_EQ(c.FindRGBColorStep(0xFFFF0000u), -1);
}

TEST(AColors, EqualColoursGiveOneColourEverywhere)
{
    TAColors c(2, 0x336699, 0x336699);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(c.GetColorStep(i), 0x336699u);
    EXPECT_EQ(c.FindColorStep(0x336699), 0);
    // In between, each product is rounded down on its own.
    TAColors four(4, 0xFFFFFF, 0xFFFFFF);
    EXPECT_EQ(four.GetColorStep(0), 0xFFFFFFu);
    EXPECT_EQ(four.GetColorStep(1), 0xFEFEFEu);
    EXPECT_EQ(four.FindColorStep(0xFFFFFF), 0);
}

TEST(AColors, SetColorRangeRecomputesOnlyOnChange)
{
    TAColors c(2, 0x000000, 0xFFFFFF);
    c.SetColorRange(2, 0x000000, 0xFFFFFF);
    EXPECT_EQ(c.GetColorStep(1), 0x000000u);
    // A changed first colour shows at the last step, while step 0 keeps the second colour.
    c.SetColorRange(2, 0x0000FF, 0xFFFFFF);
    EXPECT_EQ(c.GetColorStep(1), 0x0000FFu);
    EXPECT_EQ(c.GetColorStep(0), 0xFFFFFFu);
}

TEST(AColors, BadStepCountsLeaveTheRampAlone)
{
    TAColors c(4, 0x000000, 0xFFFFFF);
    for (int bad : {1, 17, 0, -3}) {
        try {
            c.SetColors(bad);
            FAIL() << bad;
        } catch (const EVylaError &e) {
            // The message names the allowed range 2 to 16 whatever the bad value.
            EXPECT_EQ(e.Text(), QStringLiteral("TAColors::SetColors - # of colors must be between 2 and 16"));
        }
        EXPECT_EQ(c.GetStepCount(), 4);
        EXPECT_EQ(c.GetColorStep(1), 0xAAAAAAu);
    }
}

TEST(AColors, StepIndexOutsideTheRampRaises)
{
    TAColors c(4, 0x000000, 0xFFFFFF);
    // Four steps have indexes 0 to 3; 3 is the last valid one.
    EXPECT_EQ(c.GetColorStep(3), 0x000000u);
    try {
        c.GetColorStep(4);
        FAIL();
    } catch (const EVylaError &e) {
        // The message gives the bounds as 0 and the step count 4.
        EXPECT_EQ(e.Text(), QStringLiteral("TAColors::GetColorStep - must be between 0 and 4"));
    }
    try {
        c.GetRGBColorStep(-1);
        FAIL();
    } catch (const EVylaError &e) {
        EXPECT_EQ(e.Text(), QStringLiteral("TAColors::GetRGBColorStep - must be between 0 and 4"));
    }
}

TEST(AColors, Rgb565Conversions)
{
    struct {
        uint32_t rgb;
        uint16_t rgb565;
    } toShort[] = {{0x808080, 0x8410}, {0xFCFDFC, 0xFFFF}, {0x030103, 0x0000}, {0xFFFFFF, 0xFFFF}};
    for (const auto &c : toShort)
        EXPECT_EQ(TAColors::RGB24ToRGB565(c.rgb), c.rgb565) << std::hex << c.rgb;
    struct {
        uint16_t rgb565;
        uint32_t rgb;
    } toLong[] = {{0x8410, 0x808080}, {0xF800, 0xFF0000}, {0x07E0, 0x00FF00},
                  {0x001F, 0x0000FF}, {0x0821, 0x080408}, {0xFFFF, 0xFFFFFF}, {0xF000, 0xF00000}};
    for (const auto &c : toLong)
        EXPECT_EQ(TAColors::RGB565ToRGB24(c.rgb565), c.rgb) << std::hex << c.rgb565;
    // The TColor forms carry red in the low byte, so the 16-bit red 0xF800 is 0x0000FF.
    EXPECT_EQ(TAColors::RGB565ToColor(0xF800), 0x0000FFu);
    EXPECT_EQ(TAColors::ColorToRGB565(0x0000FF), 0xF800);
    // The swap also drops the top byte.
    EXPECT_EQ(TAColors::SwapRedBlue(0xAB123456u), 0x00563412u);
    // The low byte of the colour is the triple's red.
    const TRGBTriple t = TAColors::ColorToRGBTriple(0x00332211);
    EXPECT_EQ(t.rgbtRed, 0x11);
    EXPECT_EQ(t.rgbtGreen, 0x22);
    EXPECT_EQ(t.rgbtBlue, 0x33);
}

} // namespace
