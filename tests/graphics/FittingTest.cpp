// Fitting a selection onto the display, the area-average scaler and the
// blank graphic records new imports start from.
#include "GraphicTableKit.h"

#include "foundation/Error.h"
#include "graphics/convert/Fitting.h"
#include "graphics/convert/NewGraphic.h"

#include <functional>
#include <limits>

using namespace tabletest;

namespace {

// Runs f and returns the text of an EVylaError it throws, or an empty QString when f returns
// normally; any other exception type passes through to the test.
QString ErrorText(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EVylaError &e) {
        return e.Text();
    }
    return QString();
}

// Red follows x, green y and blue x + y, each taken mod 256, so pixels differ across any stretch
// shorter than 256 and a shifted crop fails a pixel-exact comparison; for example (300, 10) gives
// (44, 10, 54).
QImage Gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    return image;
}

// ------------------------------------------------------------ fitting

TEST(Fitting, SizesOnA320x240Display)
{
    // Each row gives the picture size, the selection asked for, the selection FitSelection should
    // leave, the settled size, the expected scale-down flag and the size StretchToDisplay should
    // report on a 320 x 240 display.
    struct Case {
        const char *name;
        int pw, ph;                 // picture
        TSelectionRect selection;   // asked
        TSelectionRect settled;     // after FitSelection
        int sw, sh;
        bool scaleDown;
        int nw, nh; // fitted
    } cases[] = {
        {"empty selection: the whole picture", 100, 50, {0, 0, 0, 0}, {0, 0, 100, 50}, 100, 50, false, 100, 50},
        {"equal ratios", 800, 600, {10, 10, 410, 310}, {10, 10, 410, 310}, 400, 300, true, 320, 240},
        {"wide", 800, 600, {0, 0, 400, 100}, {0, 0, 400, 100}, 400, 100, true, 320, 80},
        {"tall", 800, 600, {0, 0, 100, 300}, {0, 0, 100, 300}, 100, 300, true, 80, 240},
        {"right edge beyond the picture", 800, 600, {0, 0, 1000, 100}, {0, 0, 1000, 100}, 800, 100, true, 320, 40},
        {"exact fit", 640, 480, {5, 5, 325, 245}, {5, 5, 325, 245}, 320, 240, false, 320, 240},
        {"thin selection keeps a pixel", 2, 10000, {0, 0, 1, 10000}, {0, 0, 1, 10000}, 1, 10000, true, 1, 240},
        {"extreme stored values", 50, 40,
         {std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int32_t>::max(), 10},
         {std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int32_t>::max(), 10}, 50, 10, false, 50, 10},
    };
    // Worked row "wide": a 400 x 100 selection is too wide for 320, so width limits and the height
    // becomes 100 * 320 / 400 = 80. In "right edge beyond the picture" the width is cut to the
    // picture's 800, giving 320 x 40. In "thin selection" 1 * 240 / 10000 would round to 0 but one
    // pixel is kept.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The outputs start at -1 and the flag at the opposite of the expected value, so every
        // expectation below proves FitSelection wrote it.
        TSelectionRect s = c.selection;
        int32_t sw = -1, sh = -1;
        bool scaleDown = !c.scaleDown;
        FitSelection(s, c.pw, c.ph, sw, sh, scaleDown, 0, 0, 320, 240);
        EXPECT_EQ(s, c.settled);
        EXPECT_EQ(sw, c.sw);
        EXPECT_EQ(sh, c.sh);
        EXPECT_EQ(scaleDown, c.scaleDown);

        // A black source of the picture size, copied into before, lets the test check that a call
        // without a target leaves the source pixels alone.
        TSourcePicture source;
        source.image = QImage(c.pw, c.ph, QImage::Format_RGB32);
        source.image.fill(Qt::black);
        const QImage before = source.image;
        s = c.selection;
        // With a null target and true as the fifth argument, the expected result is only the
        // selection rewritten to the fitted size at the origin.
        StretchToDisplay(source, nullptr, s, scaleDown, true, 0, 0, 320, 240);
        EXPECT_EQ(s, (TSelectionRect{0, 0, c.nw, c.nh}));
        EXPECT_EQ(source.image, before);
    }
}

// The selection is exactly 320 x 240, so no scaling happens: the flag is expected to drop to false
// and the target to be a pixel-exact crop from (5, 7).
TEST(Fitting, CopiesAreExactAndTransparencyTravels)
{
    TSourcePicture source;
    source.image = Gradient(640, 480);
    source.transparent = true;
    source.transparentColor = 0x123456;
    TSourcePicture target;
    TSelectionRect s{5, 7, 325, 247};
    bool scaleDown = true;
    StretchToDisplay(source, &target, s, scaleDown, false, 0, 0, 320, 240);
    EXPECT_FALSE(scaleDown);
    EXPECT_EQ(s, (TSelectionRect{0, 0, 320, 240}));
    EXPECT_EQ(target.image, source.image.copy(5, 7, 320, 240));
    // The transparency flag and its colour are expected to be copied from source to target.
    EXPECT_TRUE(target.transparent);
    EXPECT_EQ(target.transparentColor, 0x123456u);
}

TEST(Fitting, SelectionBeyondThePictureIsWhiteThere)
{
    TSourcePicture source;
    source.image = Gradient(100, 80);
    TSourcePicture target;
    // Prefilling the target with a larger picture shows that the result is built afresh at the
    // selection's size, 150 - 60 by 120 - 40 = 90 x 80.
    target.image = Gradient(500, 500); // earlier content must not show
    TSelectionRect s{60, 40, 150, 120}; // 50 beyond the right edge, 40 below
    bool scaleDown = false;
    StretchToDisplay(source, &target, s, scaleDown, false, 0, 0, 320, 240);
    ASSERT_EQ(target.image.size(), QSize(90, 80));
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 90; ++x) {
            const bool inside = 60 + x < 100 && 40 + y < 80;
            const QRgb want = inside ? source.image.pixel(60 + x, 40 + y) : 0xFFFFFFFFu;
            // ORing in the alpha byte compares only colour, since the target's alpha depends on
            // its format.
            ASSERT_EQ(target.image.pixel(x, y) | 0xFF000000u, want) << x << "," << y;
        }
}

TEST(Fitting, AreaAverageGivesEvenGreyAndKeepsAlpha)
{
    // Black and white alternate on the parity of x + y, so every 2 x 2 block holds two of each.
    QImage checker(800, 600, QImage::Format_RGB32);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            checker.setPixel(x, y, (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
    TSourcePicture source{checker, false, 0};
    TSourcePicture target;
    TSelectionRect s{};
    bool scaleDown = false;
    // Halving 800 x 600 to 400 x 300 averages each 2 x 2 block: (2 * 255 + 2 * 0) / 4 = 127.5,
    // which the test expects as 128 in every pixel.
    StretchToDisplay(source, &target, s, scaleDown, false, 400, 300, 320, 240);
    ASSERT_TRUE(scaleDown);
    ASSERT_EQ(target.image.size(), QSize(400, 300));
    const QRgb first = target.image.pixel(0, 0);
    EXPECT_EQ(qRed(first), 128);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            ASSERT_EQ(target.image.pixel(x, y), first) << x << "," << y;

    // Left half transparent, right half opaque red.
    QImage alpha(640, 480, QImage::Format_ARGB32);
    // At factor 2, output columns 0-159 come only from transparent source columns and 160-319 only
    // from red ones, so samples at x = 10 and x = 300 never mix the halves.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            alpha.setPixel(x, y, x < 320 ? qRgba(0, 0, 255, 0) : qRgba(255, 0, 0, 255));
    TSourcePicture a{alpha, false, 0};
    // Kind 2 is what the table below records for ARGB formats without a fixed colour.
    ASSERT_EQ(GetTransparencyKind(a), 2);
    // An empty selection selects the whole 640 x 480 picture.
    s = {};
    StretchToDisplay(a, &target, s, scaleDown, false, 0, 0, 320, 240);
    ASSERT_TRUE(target.image.hasAlphaChannel());
    ASSERT_EQ(target.image.size(), QSize(320, 240));
    for (int y = 0; y < 240; y += 7) {
        EXPECT_LT(qAlpha(target.image.pixel(10, y)), 128);
        EXPECT_EQ(target.image.pixel(300, y), qRgba(255, 0, 0, 255));
    }

    // A non-integral factor: a flat picture stays flat.
    QImage flat(301, 203, QImage::Format_RGB888);
    flat.fill(QColor(10, 200, 30));
    // 301 / 97 and 203 / 61 are not whole numbers, so source pixels straddle output cells; a flat
    // picture must still come out exactly flat, with no rounding drift in the weights.
    const QImage scaled = AreaAverageScale(flat, flat.rect(), QSize(97, 61));
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 97; ++x)
            ASSERT_EQ(scaled.pixel(x, y), qRgb(10, 200, 30));
}

TEST(Fitting, TransparencyKinds)
{
    // Expected kind for each format and fixed-colour flag, as listed: 0, 1 or 2.
    struct Case {
        QImage::Format format;
        bool fixedColour;
        int kind;
    } cases[] = {{QImage::Format_RGB888, true, 1},
                 {QImage::Format_RGB888, false, 0},
                 {QImage::Format_Indexed8, true, 1},
                 {QImage::Format_RGB32, true, 0},
                 {QImage::Format_ARGB32, false, 2},
                 {QImage::Format_ARGB32_Premultiplied, false, 2},
                 {QImage::Format_RGB16, true, 1}};
    for (const Case &c : cases) {
        // The 2 x 2 pixels are never filled; only the format and the flag can decide the kind.
        TSourcePicture p{QImage(2, 2, c.format), c.fixedColour, 0};
        EXPECT_EQ(GetTransparencyKind(p), c.kind) << c.format;
    }
}

// ------------------------------------------------------------ blank graphics

TEST(NewGraphic, BlankRecords)
{
    // A blank record is expected to hold one frame, one bitmap and no palettes, with the frame
    // carrying only the size.
    const graphic_qkt52xx_t g = NewDefaultGraphic(320, 240);
    EXPECT_EQ(g.entry.width(), 320);
    EXPECT_EQ(g.entry.height(), 240);
    EXPECT_EQ(g.entry.flags(), 0);
    EXPECT_EQ(g.animation.frame_count(), 1);
    EXPECT_EQ(g.animation.repetitions(), 0);
    EXPECT_TRUE(g.palettes.empty());
    ASSERT_EQ(g.frames.size(), 1u);
    frame_qkt52xx_t f;
    f.set_width(320);
    f.set_height(240);
    EXPECT_EQ(g.frames[0], f);
    ASSERT_EQ(g.bitmaps.size(), 1u);
    // 9600 = 320 * 240 / 8: one byte per column per page of 8 rows. With 244 rows the 31st page is
    // partial but kept: 31 * 320 = 9920.
    EXPECT_EQ(g.bitmaps[0], byte_v_t(9600, 0));

    const graphic_qkt52xx_t empty = NewDefaultGraphic(0, 0);
    EXPECT_EQ(empty.frames[0].width(), 0);
    EXPECT_TRUE(empty.bitmaps[0].empty());

    // A height that is no multiple of 8 keeps its last page.
    EXPECT_EQ(NewDefaultGraphic(320, 244).bitmaps[0].size(), 9920u);
}

TEST_F(TableTest, BlankGraphicOfOddHeightDrawsWithinItsData)
{
    // The table image is prefilled with a sentinel colour, so a redraw that stopped short or read
    // past the data would leave non-white rows at the sampled heights.
    Add(NewDefaultGraphic(320, 244));
    table->Image.fill(0xFF123456u);
    EXPECT_NO_THROW(table->Redraw(false));
    ASSERT_EQ(table->Image.size(), QSize(320, 244));
    for (int y = 0; y < 244; y += 11)
        EXPECT_EQ(table->Image.pixel(5, y), 0xFFFFFFFFu) << y;
}

TEST_F(TableTest, AddingBlankGraphics)
{
    Add(Still());
    // Cleared here so the test can see AddNewGraphic set it.
    eeprom.modified = false;
    AddNewGraphic(eeprom, 320, 240);
    AddNewGraphic(eeprom, 320, 240);
    ASSERT_EQ(eeprom.graphics.size(), 3u);
    EXPECT_EQ(eeprom.graphic_file_infos.size(), 3u);
    EXPECT_EQ(eeprom.GraphicCount, 3);
    // Both added records must equal a fresh NewDefaultGraphic and each other, and the new file
    // info must be the default one.
    EXPECT_EQ(eeprom.graphics[1], eeprom.graphics[2]);
    EXPECT_EQ(eeprom.graphics[1], NewDefaultGraphic(320, 240));
    EXPECT_EQ(eeprom.graphic_file_infos[2], TEEProm::DefaultGraphicFileInfo());
    EXPECT_TRUE(eeprom.modified);

    // A snapshot of the records; the refused size below must leave records, file infos, the count
    // and the modified flag exactly as they were.
    const auto graphics = eeprom.graphics;
    eeprom.modified = false;
    EXPECT_EQ(ErrorText([&] { AddNewGraphic(eeprom, 65535, 65535); }),
              "Display size 65535 x 65535 is too large for a graphic.");
    EXPECT_EQ(eeprom.graphics, graphics);
    EXPECT_EQ(eeprom.graphic_file_infos.size(), 3u);
    EXPECT_EQ(eeprom.GraphicCount, 3);
    EXPECT_FALSE(eeprom.modified);
}

} // namespace
