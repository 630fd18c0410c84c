/*
 * Checks the state a TDraw surface keeps apart from drawing: its defaults, the bit depth with its
 * colour steps and blank tables, the page, row and column cursor measured against Image, the
 * 32-bit check, packing rows of colour steps into font bytes, and saving and restoring state. Each
 * test builds its own surface and points Image at a QImage on its own stack. Colours are set as
 * TColor with red in the low byte, while the RGB fields and QImage pixels keep red high, which is
 * why several expectations look byte-reversed.
 */
#include "graphics/draw/Draw.h"

#include "foundation/Error.h"

#include <gtest/gtest.h>

namespace {

// Opaque pixel for an RGB value, in the form setPixel takes.
uint32_t Pixel(uint32_t rgb) { return 0xFF000000u | rgb; }

// Colours are TColor, so FrameColor 0x0000FF is red. The ink bounds start inverted, with left and
// top at 256 and right and bottom at -1, so the first ink sets all four. The 8 x 8 checker matches
// the proof pattern: grey at (0, 0) and (5, 5), white at (5, 0).
TEST(Draw, NewSurfaceDefaults)
{
    TDraw d;
    EXPECT_EQ(d.BackgroundColor, 0xFFFFFFu);
    EXPECT_EQ(d.ForegroundColor, 0x000000u);
    EXPECT_EQ(d.FrameColor, 0x0000FFu);
    EXPECT_EQ(d.BackgroundRGB, 0xFFFFFFu);
    EXPECT_EQ(d.ForegroundRGB, 0x000000u);
    EXPECT_EQ(d.BitsPerPixel, 1);
    ASSERT_NE(d.Colors, nullptr);
    EXPECT_EQ(d.Colors->GetStepCount(), 2);
    EXPECT_EQ(d.Colors->GetColorStep(0), 0xFFFFFFu);
    EXPECT_EQ(d.Colors->GetColorStep(1), 0x000000u);
    EXPECT_EQ(d.Page, 0);
    EXPECT_EQ(d.Column, 0);
    EXPECT_EQ(d.Row, 0);
    EXPECT_EQ(d.InkLeft, 256);
    EXPECT_EQ(d.InkTop, 256);
    EXPECT_EQ(d.InkRight, -1);
    EXPECT_EQ(d.InkBottom, -1);
    EXPECT_FALSE(d.Proof);
    EXPECT_EQ(d.Image, nullptr);
    EXPECT_EQ(d.Font, nullptr);
    EXPECT_EQ(d.MsbBlanks, d.MsbBlankTables[0]);
    EXPECT_EQ(d.LsbBlanks, d.LsbBlankTables[0]);
    ASSERT_EQ(d.CheckerBitmap.size(), QSize(8, 8));
    EXPECT_EQ(d.CheckerBitmap.pixel(0, 0) & 0xFFFFFF, 0xE0E0E0u);
    EXPECT_EQ(d.CheckerBitmap.pixel(5, 5) & 0xFFFFFF, 0xE0E0E0u);
    EXPECT_EQ(d.CheckerBitmap.pixel(5, 0) & 0xFFFFFF, 0xFFFFFFu);
}

// Two bits give four steps spread evenly from white to black, 255 / 3 = 85 apart: 0xFF, 0xAA, 0x55
// and 0x00 per channel. The blank tables are chosen by depth - 1, and setting the same depth again
// keeps four steps.
TEST(Draw, BitsPerPixelSetsStepsAndTables)
{
    TDraw d;
    d.SetBitsPerPixel(2);
    const uint32_t steps[] = {0xFFFFFF, 0xAAAAAA, 0x555555, 0x000000};
    ASSERT_EQ(d.Colors->GetStepCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(d.Colors->GetRGBColorStep(i), steps[i]);
    EXPECT_EQ(d.MsbBlanks, d.MsbBlankTables[1]);
    EXPECT_EQ(d.LsbBlanks, d.LsbBlankTables[1]);
    d.SetBitsPerPixel(2);
    EXPECT_EQ(d.Colors->GetStepCount(), 4);
}

// Depth 3 is set first so that a refused call can be seen to keep 8 steps and table 2. Depths 0, 5
// and -1 are refused with TAColors' message about its step count range of 2 to 16.
TEST(Draw, BadBitsPerPixelChangesNothing)
{
    TDraw d;
    d.SetBitsPerPixel(3);
    for (int bad : {0, 5, -1}) {
        try {
            d.SetBitsPerPixel(bad);
            FAIL() << bad;
        } catch (const EVylaError &e) {
            EXPECT_EQ(e.Text(), QStringLiteral("TAColors::SetColors - # of colors must be between 2 and 16"));
        }
        EXPECT_EQ(d.BitsPerPixel, 3);
        EXPECT_EQ(d.Colors->GetStepCount(), 8);
        EXPECT_EQ(d.MsbBlanks, d.MsbBlankTables[2]);
    }
}

// Each table entry counts whole blank pixels at one end of a byte: the leading or trailing zero
// bits divided by the depth and rounded down, with 0 for a zero byte. Example at 3 bits: 0xC0 has
// six trailing zeros, giving 2. 0x1C has three leading zeros, giving 1, while its two trailing
// zeros make no whole pixel.
TEST(Draw, BlankTables)
{
    TDraw d;
    struct {
        int bpp, value, msb, lsb;
    } cases[] = {
        {1, 0x10, 3, 4}, {1, 0x80, 0, 7}, {1, 0x01, 7, 0}, {1, 0xFF, 0, 0}, {1, 0x00, 0, 0},
        {2, 0x0C, 2, 1}, {2, 0x40, 0, 3}, {2, 0x03, 3, 0}, {2, 0x30, 1, 2},
        {3, 0xE0, 0, 1}, {3, 0xC0, 0, 2}, {3, 0x1C, 1, 0}, {3, 0x03, 2, 0}, {3, 0x20, 0, 1}, {3, 0x40, 0, 2}, {3, 0x04, 1, 0},
        {4, 0x10, 0, 1}, {4, 0x0F, 1, 0}, {4, 0xF1, 0, 0}, {4, 0x00, 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(d.MsbBlankTables[c.bpp - 1][c.value], c.msb) << c.bpp << " " << c.value;
        EXPECT_EQ(d.LsbBlankTables[c.bpp - 1][c.value], c.lsb) << c.bpp << " " << c.value;
    }
}

TEST(Draw, CursorFollowsTheImage)
{
    TDraw d;
    QImage img(640, 480, QImage::Format_RGB32);
    d.Image = &img;
    // 480 rows give 60 pages of 8 rows each, and page 3 starts at row 24.
    EXPECT_EQ(d.GetPageCount(), 60);
    d.SetPage(3);
    EXPECT_EQ(d.Page, 3);
    EXPECT_EQ(d.Row, 24);
    EXPECT_FALSE(d.OutOfRange);
    // A page past the last one sets OutOfRange and leaves the cursor where it was.
    d.SetPage(60);
    EXPECT_TRUE(d.OutOfRange);
    EXPECT_EQ(d.Page, 3);
    // A column at the width sets OutOfRange, and a valid column clears it again.
    d.SetColumn(640);
    EXPECT_TRUE(d.OutOfRange);
    d.SetColumn(0);
    EXPECT_FALSE(d.OutOfRange);
    // A row past the image is clamped to the last row, 479, and the page follows as 479 / 8 = 59.
    d.SetRow(1000);
    EXPECT_EQ(d.Row, 479);
    EXPECT_EQ(d.Page, 59);
    QImage ten(3, 10, QImage::Format_RGB32);
    // Pages round up, so 10 rows make 2.
    EXPECT_EQ(TDraw::GetPageCount(&ten), 2);
}

TEST(Draw, CheckBitmap32)
{
    QImage rgb32(4, 4, QImage::Format_RGB32);
    EXPECT_NO_THROW(TDraw::CheckBitmap32(&rgb32, "X"));
    QImage mono(4, 4, QImage::Format_Mono);
    // A 1-bit image and a null pointer both throw, and the given name leads the message.
    for (const QImage *img : {static_cast<const QImage *>(&mono), static_cast<const QImage *>(nullptr)}) {
        try {
            TDraw::CheckBitmap32(img, "CreatePageData");
            FAIL();
        } catch (const EVylaError &e) {
            EXPECT_EQ(e.Text(), QStringLiteral("CreatePageData: Internal error - 32 bit color bitmap expected"));
        }
    }
}

TEST(Draw, CreateRowDataPacksColourSteps)
{
    TDraw d;
    // 2 bits: white, black, light grey, dark grey, black -> 0, 3, 1, 2, 3.
    d.SetBitsPerPixel(2);
    QImage img(5, 2, QImage::Format_RGB32);
    img.fill(Qt::white);
    const uint32_t row[] = {0xFFFFFF, 0x000000, 0xAAAAAA, 0x555555, 0x000000};
    for (int x = 0; x < 5; ++x)
        img.setPixel(x, 0, Pixel(row[x]));
    uint8_t buf[4] = {0x77, 0x77, 0x77, 0x77};
    d.CreateRowData(&img, 0, buf, 5);
    // The step indices 0, 3, 1, 2 pack high bits first as 00 11 01 10, which is 0x36. The fifth
    // index, 3, fills the top of the next byte as 0xC0.
    EXPECT_EQ(buf[0], 0x36);
    EXPECT_EQ(buf[1], 0xC0);
    EXPECT_EQ(buf[2], 0x77); // only (5 * 2 + 7) / 8 bytes are touched

    // 3 bits: 7, 0, 5 -> 111 000 10|1 -> 0xE2 0x80.
    d.SetBitsPerPixel(3);
    QImage img3(3, 1, QImage::Format_RGB32);
    img3.setPixel(0, 0, Pixel(d.Colors->GetRGBColorStep(7)));
    img3.setPixel(1, 0, Pixel(d.Colors->GetRGBColorStep(0)));
    img3.setPixel(2, 0, Pixel(d.Colors->GetRGBColorStep(5)));
    uint8_t buf3[2] = {0xFF, 0xFF};
    d.CreateRowData(&img3, 0, buf3, 3);
    EXPECT_EQ(buf3[0], 0xE2);
    EXPECT_EQ(buf3[1], 0x80);

    // A colour that is no step reads as 0.
    img3.setPixel(0, 0, Pixel(0x123456));
    d.CreateRowData(&img3, 0, buf3, 3);
    // With the first pixel read as 0, the row becomes 000 000 10|1, so only the third pixel's bits
    // remain.
    EXPECT_EQ(buf3[0], 0x02);
    EXPECT_EQ(buf3[1], 0x80);

    // Past the image: width padded with 0, rows past the height blank.
    uint8_t wide[3] = {0xFF, 0xFF, 0xFF};
    // Six pixels at 3 bits need (18 + 7) / 8 = 3 bytes. Pixels 3 to 5 lie past the 3-wide image
    // and pack as zeros.
    d.CreateRowData(&img3, 0, wide, 6);
    EXPECT_EQ(wide[0], 0x02);
    EXPECT_EQ(wide[1], 0x80);
    EXPECT_EQ(wide[2], 0x00);
    // Row 1 is past the 1-row image, so all three bytes are cleared.
    d.CreateRowData(&img3, 1, wide, 6);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(wide[1], 0);
    EXPECT_EQ(wide[2], 0);
}

TEST(Draw, CreateRowDataRefusesOtherImagesAndLeavesTheBuffer)
{
    TDraw d;
    QImage gray(4, 1, QImage::Format_Grayscale8);
    uint8_t buf[1] = {0x5A};
    // Grayscale images are refused before the buffer is written.
    EXPECT_THROW(d.CreateRowData(&gray, 0, buf, 4), EVylaError);
    EXPECT_EQ(buf[0], 0x5A);
    d.Image = nullptr;
    // This overload reads from Image, so a null Image throws and again leaves the buffer alone.
    EXPECT_THROW(d.CreateRowData(0, buf, 4), EVylaError);
    EXPECT_EQ(buf[0], 0x5A);
}

TEST(Draw, SaveAndRestoreState)
{
    TDraw d;
    QImage a(100, 40, QImage::Format_RGB32), b(10, 10, QImage::Format_RGB32);
    d.Image = &a;
    d.ClipRight = 50;
    d.ClipBottom = 20;
    d.SetBackgroundColor(0x00FF00);
    d.SetForegroundColor(0x0000FF);
    d.SetFrameColor(0x123456);
    d.Proof = true;
    d.SetRow(33);
    d.SetColumn(80);
    // The saved set covers Image, the clip limits, all three colours with their RGB copies and the
    // foreground step, Proof, and the cursor.
    d.SaveState();

    d.Image = &b;
    d.ClipRight = 1;
    d.ClipBottom = 2;
    d.SetBackgroundColor(0xFFFFFF);
    d.SetForegroundColor(0x000000);
    d.SetFrameColor(0);
    d.Proof = false;
    d.SetRow(3);
    d.SetColumn(3);
    d.RestoreState();

    EXPECT_EQ(d.Image, &a);
    EXPECT_EQ(d.ClipRight, 50);
    EXPECT_EQ(d.ClipBottom, 20);
    EXPECT_EQ(d.BackgroundColor, 0x00FF00u);
    EXPECT_EQ(d.BackgroundRGB, 0x00FF00u);
    EXPECT_EQ(d.ForegroundColor, 0x0000FFu);
    EXPECT_EQ(d.ForegroundRGB, 0xFF0000u);
    EXPECT_EQ(d.Colors->GetColorStep(1), 0x0000FFu);
    EXPECT_EQ(d.FrameColor, 0x123456u);
    EXPECT_TRUE(d.Proof);
    EXPECT_EQ(d.Row, 33);
    // Row 33 lies in page 33 / 8 = 4.
    EXPECT_EQ(d.Page, 4);
    EXPECT_EQ(d.Column, 80);
    EXPECT_FALSE(d.OutOfRange);

    // A column that no longer fits the restored image sets OutOfRange.
    d.SaveState();
    // Replacing the saved image with the 10-wide one makes the restored column 80 fall outside it.
    d.SavedImage = &b;
    d.RestoreState();
    EXPECT_TRUE(d.OutOfRange);
}

} // namespace
