// Filling the drawing surface's images: background colour, the proof
// pattern anchored at the image's origin, the edge rules, Clear and the
// cursor output of monochrome bytes.
#include "graphics/draw/Draw.h"

#include <gtest/gtest.h>

namespace {

// Colour of pixels a call must leave alone; every target starts filled with it, so any stray write
// shows up as a mismatch.
constexpr uint32_t kSentinel = 0xFF123456u;

// Gives the proof pattern's colour at image coordinates: 4 x 4 squares that repeat every 8 pixels,
// grey where x and y fall in the same half of the period and white otherwise. Example: at (5, 5)
// both coordinates are in the upper half, so grey; at (5, 0) they differ, so white.
uint32_t Checker(int x, int y)
{
    const bool grey = ((x & 7) < 4) == ((y & 7) < 4);
    return grey ? 0xFFE0E0E0u : 0xFFFFFFFFu;
}

QImage Target(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(kSentinel);
    return image;
}

// Expected fill rectangle [x0, x1) x [y0, y1); everything else untouched.
void ExpectFilled(const QImage &image, int x0, int y0, int x1, int y1, bool proof, uint32_t background)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
            // Inside the expected rectangle, a proof fill must match the checker at absolute image
            // coordinates and a plain fill must be the opaque background; every pixel outside
            // keeps the sentinel.
            const uint32_t want = !inside ? kSentinel : proof ? Checker(x, y) : 0xFF000000u | background;
            ASSERT_EQ(image.pixel(x, y), want) << x << "," << y;
        }
}

TEST(DrawFill, FillAreaCases)
{
    // Each case pairs a request with the rectangle it must actually cover, and an empty expected
    // rectangle means no pixel changes. Example: x = 40 on a 30-wide image is pulled back to
    // column 29, so only [29, 30) is filled over rows 2 to 5, while a y at or past the bottom
    // fills nothing at all.
    struct Case {
        const char *name;
        int w, h;           // image
        int x, y, fw, fh;   // fill request
        int x0, y0, x1, y1; // expected rectangle
        bool proof;
    } cases[] = {
        {"plain", 30, 30, 2, 3, 10, 5, 2, 3, 12, 8, false},
        {"proof from origin", 30, 30, 0, 0, 20, 20, 0, 0, 20, 20, true},
        {"proof at (3, 5) keeps the image's phase", 30, 30, 3, 5, 20, 20, 3, 5, 23, 25, true},
        {"x beyond the right edge fills the last column", 30, 30, 40, 2, 5, 4, 29, 2, 30, 6, false},
        {"y beyond the bottom fills nothing", 30, 30, 2, 35, 5, 4, 0, 0, 0, 0, false},
        {"y at the bottom fills nothing", 30, 30, 2, 30, 5, 4, 0, 0, 0, 0, false},
        {"cut at the right and bottom", 30, 30, 25, 26, 100, 100, 25, 26, 30, 30, false},
        {"negative origin is cut by the image", 30, 30, -5, -3, 10, 10, 0, 0, 5, 7, true},
        {"zero size", 30, 30, 4, 4, 0, 0, 0, 0, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDraw d;
        d.SetBackgroundColor(0x3366CC); // TColor: red 0xCC in the low byte
        d.Proof = c.proof;
        QImage image = Target(c.w, c.h);
        d.FillArea(&image, c.x, c.y, c.fw, c.fh);
        // ExpectFilled compares RGB values, so the background set as TColor 0x3366CC is expected
        // as 0xCC6633.
        ExpectFilled(image, c.x0, c.y0, c.x1, c.y1, c.proof, 0xCC6633);
    }
}

// A zero-wide image, a null image pointer and Clear over a zero-wide Image must all return without
// writing anything; reaching SUCCEED is the check.
TEST(DrawFill, EmptyImagesAreNeverWritten)
{
    TDraw d;
    QImage zeroWide(0, 10, QImage::Format_RGB32);
    d.FillArea(&zeroWide, 0, 0, 5, 5);
    d.FillArea(nullptr, 0, 0, 5, 5);
    d.Image = &zeroWide;
    d.Clear();
    SUCCEED();
}

// The pieces start at x = 11 and y = 7, off the 8-pixel period. The split fill can only equal the
// whole one if each fill takes the pattern's phase from the image origin and not from its own
// corner.
TEST(DrawFill, AdjacentProofFillsJoinSeamlessly)
{
    TDraw d;
    d.Proof = true;
    QImage split = Target(24, 16), whole = Target(24, 16);
    d.FillArea(&split, 0, 0, 11, 16);
    d.FillArea(&split, 11, 0, 13, 7);
    d.FillArea(&split, 11, 7, 13, 9);
    d.FillArea(&whole, 0, 0, 24, 16);
    EXPECT_EQ(split, whole);
}

TEST(DrawFill, NonRgb32TargetsAreFilledToo)
{
    TDraw d;
    d.SetBackgroundColor(0x0000FF);
    QImage image(10, 10, QImage::Format_RGB888);
    image.fill(Qt::black);
    d.FillArea(&image, 2, 2, 3, 3);
    // TColor 0x0000FF is red, so the RGB888 pixel reads back as opaque 0xFF0000. The 3 x 3 fill
    // from (2, 2) ends at (4, 4), which leaves (5, 5) black.
    EXPECT_EQ(image.pixel(2, 2), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(5, 5), 0xFF000000u);
    d.Proof = true;
    d.FillArea(&image, 0, 0, 10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(image.pixel(x, y), Checker(x, y));
}

// The cursor is first moved to page 2, column 9 so that Clear's reset to page 0, row 0, column 0
// can be seen. The fill uses the default white background.
TEST(DrawFill, ClearFillsEverythingAndHomesTheCursor)
{
    for (bool proof : {false, true}) {
        TDraw d;
        QImage image = Target(17, 21);
        d.Image = &image;
        d.Proof = proof;
        d.SetPage(2);
        d.SetColumn(9);
        d.Clear();
        ExpectFilled(image, 0, 0, 17, 21, proof, 0xFFFFFF);
        EXPECT_EQ(d.Page, 0);
        EXPECT_EQ(d.Row, 0);
        EXPECT_EQ(d.Column, 0);
        EXPECT_FALSE(d.OutOfRange);
    }
}

// A list keeps each drawn picture, sharing its pixels with the surface's
// image: the next whole clear must leave that picture as it was and keep the
// image's properties; a partial fill of a shared image too.
TEST(DrawFill, FillsOfASharedImageLeaveTheOtherPictureAlone)
{
    for (bool proof : {false, true}) {
        SCOPED_TRACE(proof ? "proof" : "plain");
        TDraw d;
        QImage image = Target(17, 21);
        image.setDevicePixelRatio(2.0);
        image.setDotsPerMeterX(5000);
        image.setDotsPerMeterY(6000);
        image.setText(QStringLiteral("Origin"), QStringLiteral("list"));
        d.Image = &image;
        d.Proof = proof;
        // Copying the QImage shares its pixel data. Clear must therefore write to the surface's
        // image without changing this copy, and it must keep the format, pixel ratio, resolution
        // and text on the image itself.
        const QImage kept = image;
        d.Clear();
        ExpectFilled(image, 0, 0, 17, 21, proof, 0xFFFFFF);
        // An empty expected rectangle requires the sentinel at every pixel of the copy.
        ExpectFilled(kept, 0, 0, 0, 0, false, 0);
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        EXPECT_EQ(image.devicePixelRatio(), 2.0);
        EXPECT_EQ(image.dotsPerMeterX(), 5000);
        EXPECT_EQ(image.dotsPerMeterY(), 6000);
        EXPECT_EQ(image.text(QStringLiteral("Origin")), QStringLiteral("list"));

        QImage part = Target(17, 21);
        const QImage keptPart = part;
        d.FillArea(&part, 1, 2, 5, 6);
        // A 5 x 6 fill from (1, 2) covers [1, 6) x [2, 8).
        ExpectFilled(part, 1, 2, 6, 8, proof, 0xFFFFFF);
        ExpectFilled(keptPart, 0, 0, 0, 0, false, 0);
    }
}

// TColor keeps red in the low byte, so foreground 0x0000FF reads as pixel 0xFFFF0000 and
// background 0xFF0000 reads as 0xFF0000FF. Byte 0x81 sets the top and bottom rows of the 8-row
// page at column 1, the six rows between take the background, and the column moves on by one.
TEST(DrawFill, WriteByteAtCursorUsesTheSurfaceColours)
{
    TDraw d;
    d.SetForegroundColor(0x0000FF); // red
    d.SetBackgroundColor(0xFF0000); // blue
    QImage image = Target(4, 8);
    d.Image = &image;
    d.SetPage(0);
    d.SetColumn(1);
    d.WriteByteAtCursor(0x81, 0, 0, false);
    EXPECT_EQ(d.Column, 2);
    EXPECT_EQ(image.pixel(1, 0), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(1, 7), 0xFFFF0000u);
    for (int y = 1; y < 7; ++y)
        EXPECT_EQ(image.pixel(1, y), 0xFF0000FFu);
    // With transparency on, a zero byte changes no pixel of column 2, yet the cursor still
    // advances.
    d.WriteByteAtCursor(0x00, 0, 0, true);
    EXPECT_EQ(d.Column, 3);
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(image.pixel(2, y), kSentinel);
}

} // namespace
