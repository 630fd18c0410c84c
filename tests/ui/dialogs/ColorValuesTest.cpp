/*
 * Table checks for the colour helpers. Each row feeds a TColor or an encoded string through
 * formatting, 16-bit decoding, HSL conversion or QColor conversion, and compares the result with a
 * fixed value. TColor keeps red in the low byte, so MakeColor(18, 52, 86) equals 0x563412.
 */
#include "ui/dialogs/ColorLiterals.h"
#include "ui/dialogs/HslColor.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorLiterals, FormatBothForms)
{
    // The two rows with raw integers show the byte order directly: 0x0000FF is pure red and
    // formats as \#FF0000.
    struct Case {
        TColor color;
        const char *hex;
        const char *x16;
    } cases[] = {
        {MakeColor(255, 0, 0), "\\#FF0000", "\\X00F8"},
        {MakeColor(0, 255, 0), "\\#00FF00", "\\XE007"},
        {MakeColor(0, 0, 255), "\\#0000FF", "\\X1F00"},
        {MakeColor(255, 255, 255), "\\#FFFFFF", "\\XFFFF"},
        {MakeColor(0, 0, 0), "\\#000000", "\\X0000"},
        {MakeColor(255, 128, 0), "\\#FF8000", "\\X00FC"},
        {MakeColor(18, 52, 86), "\\#123456", "\\XAA11"},
        {0x563412, "\\#123456", "\\XAA11"},
        {0x0000FF, "\\#FF0000", "\\X00F8"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FormatColorLiteral(c.color).toStdString(), c.hex);
        EXPECT_EQ(FormatColor16Literal(c.color).toStdString(), c.x16);
    }
}

TEST(ColorLiterals, Decode16)
{
    // The 16-bit form keeps fewer bits per channel, so decoding FFFF gives 248, 252, 248 rather
    // than white. A leading \X and lowercase digits are accepted, an empty string gives 0, and
    // "1F__" decodes to the same colour as "1F00".
    struct Case {
        const char *digits;
        TColor expected;
    } cases[] = {
        {"1F00", MakeColor(0, 0, 248)},
        {"FFFF", MakeColor(248, 252, 248)},
        {"\\X00F8", MakeColor(248, 0, 0)},
        {"e007", MakeColor(0, 252, 0)},
        {"1F__", MakeColor(0, 0, 248)},
        {"", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DecodeColor16Literal(QString::fromLatin1(c.digits)), c.expected) << c.digits;
}

TEST(HslColor, ConversionTable)
{
    // HSL values use a 0..240 scale. The last row shows the loss on a round trip: a blue of 248
    // comes back as 249.
    struct Case {
        TColor rgb;
        THsl hsl;
        TColor back;
    } cases[] = {
        {MakeColor(255, 0, 0), {0, 240, 120}, MakeColor(255, 0, 0)},
        {MakeColor(0, 255, 0), {80, 240, 120}, MakeColor(0, 255, 0)},
        {MakeColor(0, 0, 255), {160, 240, 120}, MakeColor(0, 0, 255)},
        {MakeColor(255, 128, 0), {20, 240, 120}, MakeColor(255, 128, 0)},
        {MakeColor(255, 255, 255), {0, 0, 240}, MakeColor(255, 255, 255)},
        {MakeColor(0, 0, 0), {0, 0, 0}, MakeColor(0, 0, 0)},
        {MakeColor(128, 128, 128), {0, 0, 120}, MakeColor(128, 128, 128)},
        {MakeColor(0, 0, 248), {160, 240, 117}, MakeColor(0, 0, 249)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RgbToHsl(c.rgb), c.hsl) << std::hex << c.rgb;
        EXPECT_EQ(HslToRgb(c.hsl), c.back) << std::hex << c.rgb;
    }
    // Hue 239 is just short of a full turn, so the red picks up a little blue (6).
    EXPECT_EQ(HslToRgb(239, 240, 120), MakeColor(255, 0, 6));
    // Hue wraps and the other values are clamped rather than overflowing.
    EXPECT_EQ(HslToRgb(240, 240, 120), MakeColor(255, 0, 0));
    EXPECT_EQ(HslToRgb(0, 999, 999), MakeColor(255, 255, 255));
}

TEST(ColorValue, QColorRoundTrip)
{
    const TColor c = MakeColor(18, 52, 86);
    EXPECT_EQ(c, 0x563412u);
    EXPECT_EQ(ColorToQColor(c), QColor(18, 52, 86));
    EXPECT_EQ(QColorToColor(QColor(18, 52, 86)), c);
    EXPECT_EQ(QColorToColor(QColor::fromHsv(0, 255, 255)), MakeColor(255, 0, 0));
}

} // namespace
