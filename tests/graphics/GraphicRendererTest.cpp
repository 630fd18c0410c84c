// Drawing frames into the preview image, compared pixel by pixel with
// images the test computes from the bytes.
#include "tests/graphics/RenderEveryFrame.h"
#include "GraphicTableKit.h"
#include "ImageFileFixtures.h"

#include "foundation/Error.h"
#include "graphics/files/ImageFileReader.h"
#include "graphics/files/ImageFileWriter.h"
#include "tests/support/TestEnvironment.h"

#include <stdexcept>

using namespace tabletest;
using namespace vylatest;

namespace {

// Opaque ARGB values, in the same form as QImage::pixel returns.
constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

// The proof background: 4 x 4 squares, alternating light grey and white. (0, 0) gives grey,
// because both coordinates are below 4; (4, 0) gives white.
uint32_t Checker(int x, int y) { return ((x & 7) < 4) == ((y & 7) < 4) ? 0xFFE0E0E0u : kWhite; }

// A monochrome frame's page bytes from a function of (x, y).
template <class F>
byte_v_t MonoBytes(int w, int h, F ink)
{
    // Eight rows make a page; each byte holds one column of a page, with row y at bit y % 8, at
    // index page * w + x. For 100 x 20 that is 3 pages, or 300 bytes, and pixel (5, 10) is bit 2
    // of byte 105.
    byte_v_t bytes(size_t((h + 7) / 8 * w), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ink(x, y))
                bytes[size_t(y / 8 * w + x)] |= uint8_t(1u << (y % 8));
    return bytes;
}

// Returns the text of an EVylaError thrown by f, or an empty string if nothing is thrown. Other
// exceptions pass through, as the std::out_of_range check below relies on.
QString ErrorText(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EVylaError &e) {
        return e.Text();
    }
    return QString();
}

using Render = TableTest;

// With no graphics, drawing any index does nothing: the image and FrameRect stay as they were.
// With one graphic, index 1 throws EVylaError with the internal-error text, and -1 throws
// std::out_of_range. Neither touches the image.
TEST_F(Render, EmptyProjectAndBadIndexes)
{
    table->Image.fill(0xFF123456u);
    const QImage before = table->Image;
    table->FrameRect = {1, 2, 3, 4};
    table->DrawGraphic(0, 0, true);
    table->DrawGraphic(5, 9, true);
    EXPECT_EQ(table->Image, before);
    EXPECT_EQ(table->FrameRect, (TFrameRect{1, 2, 3, 4}));

    graphic_qkt52xx_t g = Graphic(COLOUR_MODE_MONO, 8, 8, false);
    AddFrame(g, Frame(COLOUR_MODE_MONO, 8, 8), byte_v_t(8, 0xFF));
    Add(g);
    EXPECT_EQ(ErrorText([&] { table->DrawGraphic(1, 0, true); }), "Internal error: Invalid image index");
    EXPECT_EQ(table->Image, before);
    EXPECT_THROW(table->DrawGraphic(-1, 0, true), std::out_of_range);
    EXPECT_EQ(table->Image, before);
}

// Twenty rows need three pages; the last page uses only bits 0-3, for rows 16-19. Its high bits
// are set to ink that lies below the graphic, and the check proves that ink never reaches the
// image, which is sized to the graphic.
TEST_F(Render, MonochromeGraphicWithPartialLastPage)
{
    auto ink = [](int x, int y) { return (x * 7 + y * 3) % 5 == 0; };
    graphic_qkt52xx_t g = Graphic(COLOUR_MODE_MONO, 100, 20, false);
    byte_v_t bytes = MonoBytes(100, 20, ink);
    ASSERT_EQ(bytes.size(), 300u);
    for (size_t i = 200; i < 300; ++i)
        bytes[i] |= 0xF0; // rows 20-23: never drawn
    AddFrame(g, Frame(COLOUR_MODE_MONO, 100, 20), bytes);
    Add(g);
    table->Redraw(true);
    ASSERT_EQ(table->Image.size(), QSize(100, 20));
    EXPECT_EQ(table->FrameRect, (TFrameRect{0, 0, 100, 20}));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(table->Image.pixel(x, y), ink(x, y) ? kBlack : kWhite) << x << "," << y;
}

TEST_F(Render, TransparentMonochromeFrameShowsProofOrBackground)
{
    auto ink = [](int x, int y) { return x == y; };
    for (bool proof : {true, false}) {
        SCOPED_TRACE(proof);
        eeprom.graphics.clear();
        eeprom.graphic_file_infos.clear();
        graphic_qkt52xx_t g = Graphic(COLOUR_MODE_MONO, 40, 30, false);
        g.entry.set_transparent(true);
        AddFrame(g, Frame(COLOUR_MODE_MONO, 12, 12, 10, 5), MonoBytes(12, 12, ink));
        Add(g);
        // The background value 0x00FFFF is drawn as 0xFFFFFF00, with red taken from the low byte.
        table->SetColors(0x00FFFF, 0x000000, 0x0000FF); // yellow background
        table->SetProof(proof);
        table->Redraw(true);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool inFrame = x >= 10 && x < 22 && y >= 5 && y < 17;
                // Outside the frame's ink, the transparent graphic shows the proof checker when
                // proof is on, and otherwise the chosen background colour.
                const uint32_t back = proof ? Checker(x, y) : 0xFFFFFF00u;
                ASSERT_EQ(table->Image.pixel(x, y), inFrame && ink(x - 10, y - 5) ? kBlack : back) << x << "," << y;
            }
    }
}

// Two frames of an animation: frame 1 covers (0..5, 0..5), frame 2 a
// single pixel at (8, 8). Frame 1 may ask for its area to be restored.
graphic_qkt52xx_t TwoFrames(bool restore, bool graphicTransparentBit = false)
{
    // Frame 0 covers the whole 16 x 16 with zero bytes, 2 pages of 16. Frame 1 is 6 x 6 of ink.
    // Frame 2 is one transparent pixel at (8, 8) with bit 0 set.
    graphic_qkt52xx_t g = Graphic(COLOUR_MODE_MONO, 16, 16, true);
    g.entry.set_transparent(graphicTransparentBit);
    frame_qkt52xx_t f0 = Frame(COLOUR_MODE_MONO, 16, 16);
    AddFrame(g, f0, byte_v_t(32, 0x00)); // all background
    frame_qkt52xx_t f1 = Frame(COLOUR_MODE_MONO, 6, 6);
    f1.set_restore_background(restore);
    AddFrame(g, f1, byte_v_t(6, 0xFF));
    frame_qkt52xx_t f2 = Frame(COLOUR_MODE_MONO, 1, 1, 8, 8);
    f2.set_transparent(true);
    AddFrame(g, f2, byte_v_t(1, 0x01));
    return g;
}

TEST_F(Render, RestoreToBackgroundBetweenFrames)
{
    for (bool restore : {false, true})
        for (bool proof : {false, true}) {
            SCOPED_TRACE(testing::Message() << restore << proof);
            eeprom.graphics.clear();
            eeprom.graphic_file_infos.clear();
            Add(TwoFrames(restore));
            table->SetProof(proof);
            // Only the first draw clears. Frames 1 and 2 are drawn on top, so frame 1's restore
            // request decides what is left in its area once frame 2 is drawn.
            table->DrawGraphic(0, 0, true);
            table->DrawGraphic(0, 1, false);
            table->DrawGraphic(0, 2, false);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    uint32_t want = kWhite; // frame 0 drew background everywhere
                    if (x < 6 && y < 6)
                        want = restore ? (proof ? Checker(x, y) : kWhite) : kBlack;
                    if (x == 8 && y == 8)
                        want = kBlack;
                    ASSERT_EQ(table->Image.pixel(x, y), want) << x << "," << y;
                }
            // FrameRect ends as the area of the last frame drawn; the right and bottom edges are
            // exclusive.
            EXPECT_EQ(table->FrameRect, (TFrameRect{8, 8, 9, 9}));
        }
}

TEST_F(Render, FrameZeroWithoutClearingKeepsWhatWasThere)
{
    graphic_qkt52xx_t g = Graphic(COLOUR_MODE_MONO, 8, 8, true);
    frame_qkt52xx_t f0 = Frame(COLOUR_MODE_MONO, 2, 8);
    f0.set_transparent(true);
    AddFrame(g, f0, byte_v_t{0x01, 0x00});
    AddFrame(g, Frame(COLOUR_MODE_MONO, 8, 8), byte_v_t(8, 0xFF));
    Add(g);
    // First the full black frame 1 is drawn, then frame 0 without clearing. Frame 0 is
    // transparent, so its unlit pixels leave the black beneath, and the whole image stays black.
    table->DrawGraphic(0, 1, true);
    table->DrawGraphic(0, 0, false);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(table->Image.pixel(x, y), kBlack);
}

TEST_F(Render, StillGraphicFollowsItsOwnTransparencyBit)
{
    // The frame's bit is always set opposite to the graphic's bit, so the result shows which bit a
    // still graphic follows: with the graphic bit, the pre-filled colour shows through; without
    // it, white background is drawn.
    for (bool graphicBit : {false, true}) {
        eeprom.graphics.clear();
        eeprom.graphic_file_infos.clear();
        graphic_qkt52xx_t g = Graphic(COLOUR_MODE_MONO, 4, 8, false);
        g.entry.set_transparent(graphicBit);
        frame_qkt52xx_t f = Frame(COLOUR_MODE_MONO, 4, 8);
        f.set_transparent(!graphicBit);
        AddFrame(g, f, byte_v_t(4, 0x00));
        Add(g);
        table->SetImageSize(4, 8, false);
        table->Image.fill(0xFF123456u);
        table->Redraw(false);
        EXPECT_EQ(table->Image.pixel(1, 1), graphicBit ? 0xFF123456u : kWhite) << graphicBit;
    }
}

TEST_F(Render, TallGraphicDrawsEveryPageAtItsRows)
{
    // The ink pattern changes from page to page and marks the last row of every page. 2100 rows
    // make 263 pages, so a page drawn at the wrong rows fails the check.
    auto ink = [](int x, int y) { return (y / 8 + x) % 3 == 0 || y % 8 == 7; };
    graphic_qkt52xx_t g = Graphic(COLOUR_MODE_MONO, 16, 2100, false);
    AddFrame(g, Frame(COLOUR_MODE_MONO, 16, 2100), MonoBytes(16, 2100, ink));
    Add(g);
    table->Redraw(true);
    ASSERT_EQ(table->Image.size(), QSize(16, 2100));
    for (int y = 0; y < 2100; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(table->Image.pixel(x, y), ink(x, y) ? kBlack : kWhite) << x << "," << y;
}

TEST_F(Render, FramesBeyondTheEdges)
{
    // Reaching beyond the right and bottom edge: cut. Starting outside the
    // graphic: nothing drawn (not at column 0 or at another page's rows).
    struct Case {
        const char *name;
        int x, y;
    } cases[] = {{"reaches beyond", 14, 13}, {"starts right of the graphic", 20, 0}, {"starts below", 0, 40}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        eeprom.graphics.clear();
        eeprom.graphic_file_infos.clear();
        graphic_qkt52xx_t g = Graphic(COLOUR_MODE_MONO, 20, 20, false);
        AddFrame(g, Frame(COLOUR_MODE_MONO, 10, 10, c.x, c.y), byte_v_t(20, 0xFF));
        Add(g);
        table->Redraw(true);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool inFrame = x >= c.x && x < c.x + 10 && y >= c.y && y < c.y + 10;
                ASSERT_EQ(table->Image.pixel(x, y), inFrame ? kBlack : kWhite) << x << "," << y;
            }
    }
}

TEST_F(Render, HugeGraphicIsRefusedAtOnce)
{
    // 65535 x 65535 is refused with a message before anything is drawn, even though the frame
    // holds only 4 bytes; the image keeps its size.
    graphic_qkt52xx_t g = Graphic(COLOUR_MODE_RGB565, 65535, 65535, false);
    AddFrame(g, Frame(COLOUR_MODE_RGB565, 65535, 65535), byte_v_t(4, 0));
    Add(g);
    const QImage before = table->Image;
    EXPECT_EQ(ErrorText([&] { table->Redraw(true); }), "Graphic 0 is too large to show (65535 x 65535 px).");
    EXPECT_EQ(table->Image.size(), before.size());
}

TEST_F(Render, ColourFramesAndPlainDrawing)
{
    graphic_qkt52xx_t g = Graphic(COLOUR_MODE_RGB565, 4, 3, true);
    // The 2 x 2 frame at (1, 1) holds little-endian RGB565 pixels: 0xF800 red, 0x07E0 green,
    // 0x001F blue, 0xFFFF white.
    AddFrame(g, Frame(COLOUR_MODE_RGB565, 2, 2, 1, 1, 3), byte_v_t{0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF});
    AddFrame(g, Frame(COLOUR_MODE_RGB565, 1, 1, 0, 0, 4), byte_v_t{0x00, 0x00});
    Add(g);
    Add(Still());
    table->SetColors(0x00FF00, 0xFF0000, 0x123456);
    table->SetProof(true);
    table->OnFrameChange = [](TMyGraphics &) {};
    table->SelectGraphic(1);
    table->SetAnimate(true); // halted on the still graphic
    // Plain drawing ignores the proof checker and the chosen colours: the background is white, and
    // only frame 0 is drawn. Colours, proof, animation and selection keep their settings.
    table->DrawGraphicPlain(0, 0, true);
    ASSERT_EQ(table->Image.size(), QSize(4, 3));
    const uint32_t want[3][4] = {{kWhite, kWhite, kWhite, kWhite},
                                 {kWhite, 0xFFFF0000u, 0xFF00FF00u, kWhite},
                                 {kWhite, 0xFF0000FFu, kWhite, kWhite}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(table->Image.pixel(x, y), want[y][x]) << x << "," << y;
    EXPECT_EQ(table->BackgroundColor, 0x00FF00u);
    EXPECT_EQ(table->ForegroundColor, 0xFF0000u);
    EXPECT_EQ(table->FrameColor, 0x123456u);
    EXPECT_TRUE(table->Proof);
    EXPECT_TRUE(draw.Proof);
    EXPECT_TRUE(table->Animate);
    EXPECT_EQ(table->CurrentGraphic, 1);
    EXPECT_EQ(table->CurrentFrame, 0);

    // Without restoring, a running animation is left stopped.
    table->SelectGraphic(0);
    // RestartAnimation arms the timer. Plain drawing without restoring then stops the animation,
    // disarms the timer, and leaves the drawn frame as the current one.
    table->RestartAnimation();
    ASSERT_TRUE(timer->armed);
    table->DrawGraphicPlain(0, 1, false);
    EXPECT_FALSE(table->Animate);
    EXPECT_FALSE(timer->armed);
    EXPECT_EQ(table->CurrentFrame, 1);
}

} // namespace

namespace {

// Graphics written to image files and read back render identically.
TEST_F(ImageFileTest, GraphicsRenderIdenticallyAfterAnImageFile)
{
    // Each graphic is exported alone to a .vyi file and read back into a second eeprom. Then every
    // frame of both projects is rendered and compared image by image.
    const QString folder = MakeScratchDir("table-render");
    std::vector<graphic_qkt52xx_t> sources{StillGraphic(COLOUR_MODE_MONO, 19, 13, "mono"),
                                           StillGraphic(COLOUR_MODE_8BIT, 9, 7, "eight"),
                                           AnimatedGraphic(COLOUR_MODE_RGB565, 3, 11, 9, false, "sixteen"),
                                           AnimatedGraphic(COLOUR_MODE_8BIT, 2, 8, 8, false, "eights"),
                                           AnimatedGraphic(COLOUR_MODE_MONO, 3, 10, 12, false, "monos")};
    // One animated frame is made transparent, so the transparency must also survive the file round
    // trip.
    sources[2].frames[1].set_transparent(true);
    TDevice readDevice;
    TEEProm read(readDevice);
    for (size_t i = 0; i < sources.size(); ++i) {
        eeprom.graphics.clear();
        const int32_t index = Add(sources[i]);
        image_file_header_t header;
        const QString path = folder + QStringLiteral("/g%1.vyi").arg(i);
        ASSERT_TRUE(ExportGraphic(eeprom, index, path, header));
        graphic_qkt52xx_t record;
        ASSERT_TRUE(LoadImageFile(eeprom, path, record));
        read.graphics.push_back(record);
    }
    read.GraphicCount = int32_t(read.graphics.size());
    eeprom.graphics = sources;
    eeprom.GraphicCount = int32_t(sources.size());
    const std::vector<QImage> before = tabletest::RenderEveryFrame(eeprom);
    const std::vector<QImage> after = tabletest::RenderEveryFrame(read);
    // Two images for each of the 1 + 1 + 3 + 2 + 3 = 10 frames, 20 in all.
    ASSERT_EQ(before.size(), 2u * (1 + 1 + 3 + 2 + 3));
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i]) << "render " << i;
}

} // namespace
