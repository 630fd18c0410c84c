// The preview's headless rules: zoom tables and fitting, the composition of
// the work image, the card border, the panel photograph, the size rules and
// the import dialog's selection editing.
#include "graphics/preview/core/PreviewRender.h"
#include "graphics/preview/core/PreviewSizes.h"
#include "graphics/preview/core/PreviewZoom.h"
#include "graphics/preview/core/SelectionEditing.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

namespace {

const QRgb kRed = qRgb(255, 0, 0);

// Counts pixels of one colour along a row or column of the image.
int CountInRow(const QImage &image, int y, int x0, int x1, QRgb color)
{
    int n = 0;
    for (int x = x0; x < x1; ++x)
        n += image.pixel(x, y) == color ? 1 : 0;
    return n;
}

int CountInColumn(const QImage &image, int x, int y0, int y1, QRgb color)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        n += image.pixel(x, y) == color ? 1 : 0;
    return n;
}

TPreviewRenderInput Input(const QImage *source, int pw, int ph, int zoom)
{
    TPreviewRenderInput in;
    in.source = source;
    in.empty = false;
    in.previewWidth = pw;
    in.previewHeight = ph;
    in.zoom = zoom;
    return in;
}

} // namespace

TEST(PreviewZoom, SnappingStepsAndFitting)
{
    const std::vector<int> &a = PreviewZoomTable(0);
    const std::vector<int> &c = PreviewZoomTable(3);
    const struct {
        int in, out;
    } snaps[] = {{111, 100}, {112, 125}, {20, 25}, {10, 25}, {900, 500}, {175, 200}, {174, 150}};
    for (const auto &s : snaps)
        EXPECT_EQ(SnapZoom(a, s.in, false), s.out) << s.in;
    EXPECT_EQ(SnapZoom(c, 113, true), 113);
    EXPECT_EQ(FreeZoomIn(c, 113), 120);
    EXPECT_EQ(FreeZoomIn(c, 120), 130);
    EXPECT_EQ(FreeZoomIn(c, 295), 300);
    EXPECT_EQ(FreeZoomOut(c, 30), 25);
    EXPECT_EQ(FreeZoomOut(c, 25), 25);
    EXPECT_EQ(FreeZoomOut(c, 113), 110);
    EXPECT_EQ(PreviewStartZoom(0), 100);
    EXPECT_EQ(PreviewStartZoom(2), 600);
    EXPECT_EQ(PreviewZoomTable(2).front(), 100);
    EXPECT_EQ(PreviewZoomTable(2).back(), 2000);
    // Fit width with a display taller than the client: the width gives up
    // one vertical scroll bar and is computed once more.
    EXPECT_EQ(FitZoom(c, -2, 500, 200, 100, 100, 20, 20), 300);
    EXPECT_EQ(FitZoom(c, -2, 250, 600, 100, 100, 20, 20), 250);
    EXPECT_EQ(FitZoom(c, -2, 250, 200, 100, 100, 20, 20), 230);
    EXPECT_EQ(FitZoom(c, -3, 200, 250, 100, 100, 20, 20), 230);
    EXPECT_EQ(FitZoom(c, -1, 250, 120, 100, 100, 20, 20), 120);
    EXPECT_EQ(FitZoom(c, -1, 10, 10, 100, 100, 20, 20), 25);
}

TEST(PreviewRender, DisplayCardPictureClippingAndBorder)
{
    // 320 x 240 at 100 % without a panel picture: 336 x 256, display at (8, 8).
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(Qt::black);
    TPreviewRenderInput in = Input(&picture, 320, 240, 100);
    in.backgroundColor = 0x00FF00; // green in 0x00BBGGRR
    TPreviewLayout layout;
    const QImage work = RenderPreviewImage(in, layout);
    EXPECT_EQ(work.size(), QSize(336, 256));
    EXPECT_EQ(layout.origin, QPoint(8, 8));
    EXPECT_EQ(work.pixel(8, 8), qRgb(0, 0, 0));
    EXPECT_EQ(work.pixel(327, 247), qRgb(0, 0, 0));
    EXPECT_NE(work.pixel(7, 7), qRgb(0, 0, 0));

    // An empty frame shows only the card and the background.
    in.empty = true;
    const QImage empty = RenderPreviewImage(in, layout);
    EXPECT_EQ(empty.pixel(100, 100), qRgb(0, 255, 0));
    EXPECT_FALSE(layout.decorated);

    // At x offset 100 on a 320-wide display the picture is cut to 220
    // columns; its dotted border has no right side.
    in.empty = false;
    in.centered = false;
    in.xOffset = 100;
    in.showPictureBorder = true;
    in.frameColor = 0x0000FF;
    const QImage cut = RenderPreviewImage(in, layout);
    EXPECT_TRUE(layout.clippedH);
    EXPECT_FALSE(layout.clippedV);
    EXPECT_EQ(layout.destRect, QRect(108, 8, 220, 240));
    const int right = layout.destRect.left() + layout.destRect.width();
    EXPECT_EQ(CountInColumn(cut, right, 8, 248, kRed), 0);
    EXPECT_GT(CountInColumn(cut, 107, 8, 248, kRed), 50);
    EXPECT_GT(CountInRow(cut, 7, 108, right, kRed), 50);
    // Dotted: not every pixel of the left side.
    EXPECT_LT(CountInColumn(cut, 107, 8, 248, kRed), 200);
}

// The frame hands each render its previous work image. A new render into
// that buffer is pixel for pixel a render into a new image, whatever the
// previous one showed; a previous image still shared elsewhere stays as it
// was, and one of another size is not taken.
TEST(PreviewRender, AReusedWorkImageGivesTheSameRender)
{
    QImage black(320, 240, QImage::Format_RGB32);
    black.fill(Qt::black);
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::white);
    TPreviewRenderInput first = Input(&black, 320, 240, 100);
    first.showPictureBorder = true;
    first.showOutline = true;
    first.frameColor = 0x0000FF;
    const int outline[4] = {0, 0, 320, 240};
    std::copy(outline, outline + 4, first.outline);
    TPreviewRenderInput second = Input(&small, 320, 240, 100);
    second.backgroundColor = 0x00FF00;
    second.centered = false;
    second.xOffset = 17;
    second.yOffset = 9;

    TPreviewLayout layout, freshLayout;
    QImage work = RenderPreviewImage(first, layout);
    const uchar *buffer = work.constBits();
    const QImage fresh = RenderPreviewImage(second, freshLayout);
    work = RenderPreviewImage(second, layout, std::move(work));
    EXPECT_EQ(work.constBits(), buffer);
    EXPECT_EQ(work, fresh);
    EXPECT_EQ(layout.destRect, freshLayout.destRect);

    const QImage held = work; // shared: a new buffer, the held picture unchanged
    const QImage heldCopy = held.copy();
    work = RenderPreviewImage(first, layout, work);
    EXPECT_NE(work.constBits(), held.constBits());
    EXPECT_EQ(held, heldCopy);
    EXPECT_EQ(work, RenderPreviewImage(first, freshLayout));

    second.zoom = 200; // another size
    work = RenderPreviewImage(second, layout, std::move(work));
    EXPECT_EQ(work, RenderPreviewImage(second, freshLayout));
    EXPECT_EQ(work.size(), QSize(656, 496));
}

TEST(PreviewRender, CentringOffsetsAndViewMapping)
{
    QImage picture(100, 50, QImage::Format_RGB32);
    picture.fill(Qt::black);
    TPreviewRenderInput in = Input(&picture, 320, 240, 200);
    TPreviewLayout layout;
    RenderPreviewImage(in, layout);
    EXPECT_EQ(layout.xOffset, 110);
    EXPECT_EQ(layout.yOffset, 95);
    EXPECT_EQ(layout.origin, QPoint(228, 198));
    QPoint display;
    ASSERT_TRUE(PreviewViewToDisplay(layout, QPoint(228 + 31, 198 + 17), display));
    EXPECT_EQ(display, QPoint(15, 8));
    EXPECT_FALSE(PreviewViewToDisplay(layout, QPoint(227, 198), display));
    EXPECT_FALSE(PreviewViewToDisplay(layout, QPoint(228 + 200, 198), display));
}

TEST(PreviewRender, GridAndSelectionMarkers)
{
    // At 300 % a 10 x 16 character gets 11 vertical and 17 horizontal lines.
    QImage glyph(10, 16, QImage::Format_RGB32);
    glyph.fill(Qt::white);
    TPreviewRenderInput in = Input(&glyph, 10, 16, 300);
    in.mode = 2;
    in.gridEnabled = true;
    in.gridColor = 0x0000FF;
    TPreviewLayout layout;
    QImage work = RenderPreviewImage(in, layout);
    const int midY = layout.origin.y() + 1;
    int vertical = 0;
    for (int x = 0; x < work.width(); ++x)
        vertical += work.pixel(x, midY) == kRed ? 1 : 0;
    const int midX = layout.origin.x() + 1;
    int horizontal = 0;
    for (int y = 0; y < work.height(); ++y)
        horizontal += work.pixel(midX, y) == kRed ? 1 : 0;
    EXPECT_EQ(vertical, 11);
    EXPECT_EQ(horizontal, 17);
    in.zoom = 200;
    work = RenderPreviewImage(in, layout);
    int none = 0;
    for (int x = 0; x < work.width(); ++x)
        none += work.pixel(x, layout.origin.y() + 1) == kRed ? 1 : 0;
    EXPECT_EQ(none, 0);

    // A selection more than 40 display pixels high is dotted, 40 solid.
    QImage page(200, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    TPreviewRenderInput sel = Input(&page, 200, 200, 100);
    sel.showSelection = true;
    sel.frameColor = 0x0000FF;
    for (int height : {40, 41}) {
        const int rect[4] = {20, 30, 80, 30 + height};
        std::copy(rect, rect + 4, sel.selection);
        const QImage marked = RenderPreviewImage(sel, layout);
        const int y = layout.selectionViewRect.top() - 1;
        const int x0 = layout.selectionViewRect.left();
        const int n = CountInRow(marked, y, x0, x0 + 60, kRed);
        SCOPED_TRACE(height);
        if (height == 40)
            EXPECT_EQ(n, 60);
        else
            EXPECT_EQ(n, 30);
    }
}

TEST(PreviewRender, SmoothScalingRule)
{
    const struct {
        int mode, zoom;
        bool smoothWhole, smooth;
    } cases[] = {{0, 150, false, true}, {0, 200, false, false}, {0, 200, true, true},
                 {2, 150, false, false}, {2, 200, true, false}, {3, 125, false, true}};
    for (const auto &c : cases)
        EXPECT_EQ(PreviewScalesSmoothly(c.mode, c.zoom, c.smoothWhole), c.smooth) << c.mode << " " << c.zoom;
    // Whole zooms replicate pixel blocks.
    QImage checker(2, 2, QImage::Format_RGB32);
    checker.setPixel(0, 0, qRgb(0, 0, 0));
    checker.setPixel(1, 0, qRgb(255, 255, 255));
    checker.setPixel(0, 1, qRgb(255, 255, 255));
    checker.setPixel(1, 1, qRgb(0, 0, 0));
    QImage target(4, 4, QImage::Format_RGB32);
    ScalePreviewImage(target, checker, QRect(0, 0, 2, 2), QRect(0, 0, 4, 4), false);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(target.pixel(x, y), checker.pixel(x / 2, y / 2));
    QImage smooth(3, 3, QImage::Format_RGB32);
    ScalePreviewImage(smooth, checker, QRect(0, 0, 2, 2), QRect(0, 0, 3, 3), true);
    const int mid = qRed(smooth.pixel(1, 1));
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 255);
}

TEST(ShadowFrame, TilesCornersAndEdges)
{
    const QImage tiles = ShadowFrameTiles(1);
    ASSERT_EQ(tiles.size(), QSize(24, 24));
    EXPECT_EQ(tiles.pixelColor(12, 12), QColor(255, 0, 0));
    // Edge tiles are uniform along their edge.
    for (int y = 8; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(tiles.pixel(x, y), tiles.pixel(x, 8));
    // The bottom outline is darker than the top one.
    EXPECT_LT(qGray(tiles.pixel(12, 18)), qGray(tiles.pixel(12, 6)));

    const QRgb inside = qRgb(1, 2, 3);
    // 16 x 16: four corners, no edge strips.
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(inside);
    DrawShadowFrame(small, 1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int tx = x < 8 ? x : 16 + x - 8;
            const int ty = y < 8 ? y : 16 + y - 8;
            EXPECT_EQ(small.pixel(x, y), tiles.pixel(tx, ty));
        }
    // Width 203: the right strip has the tile's columns 0..7 at x 195..202.
    QImage wide(203, 40, QImage::Format_RGB32);
    wide.fill(inside);
    DrawShadowFrame(wide, 1);
    for (int x = 195; x < 203; ++x)
        EXPECT_EQ(wide.pixel(x, 20), tiles.pixel(16 + x - 195, 8));
    for (int y = 8; y < 32; ++y)
        for (int x = 8; x < 195; ++x)
            ASSERT_EQ(wide.pixel(x, y), inside);
    // Kind 2 leaves the picture alone.
    QImage other(30, 30, QImage::Format_RGB32);
    other.fill(inside);
    DrawShadowFrame(other, 2);
    EXPECT_EQ(other.pixel(0, 0), inside);
    EXPECT_TRUE(ShadowFrameTiles(2).isNull());
}

TEST(ShadowedPicture, SizesRotationAndDamagedFiles)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("panel.png"));
    QImage picture(200, 100, QImage::Format_ARGB32);
    picture.fill(QColor(40, 40, 40));
    ASSERT_TRUE(picture.save(file));
    int pw, ph, sw, sh;
    ASSERT_TRUE(GetShadowedPictureSize(file, 0, pw, ph, sw, sh));
    EXPECT_EQ(QSize(pw, ph), QSize(200, 100));
    EXPECT_EQ(QSize(sw, sh), QSize(205, 105));
    ASSERT_TRUE(GetShadowedPictureSize(file, 90, pw, ph, sw, sh));
    EXPECT_EQ(QSize(pw, ph), QSize(200, 100));
    EXPECT_EQ(QSize(sw, sh), QSize(105, 205));
    QByteArray png;
    ASSERT_TRUE(RenderShadowedPicture(file, 0, &png));
    QImage shadowed;
    ASSERT_TRUE(shadowed.loadFromData(png, "PNG"));
    EXPECT_EQ(shadowed.size(), QSize(205, 105));
    EXPECT_EQ(qAlpha(shadowed.pixel(204, 104)), 0); // never drawn
    EXPECT_EQ(qAlpha(shadowed.pixel(10, 10)), 255);
    const int shade = qAlpha(shadowed.pixel(199, 50)); // the shadow right of the picture
    EXPECT_GT(shade, 0);
    EXPECT_LT(shade, 255);
    EXPECT_FALSE(RenderShadowedPicture(file, 0, nullptr));

    // Missing, empty and damaged files: false with zero sizes.
    const QString empty = dir.filePath(QStringLiteral("empty.png"));
    QFile(empty).open(QIODevice::WriteOnly);
    const QString damaged = dir.filePath(QStringLiteral("damaged.png"));
    {
        QFile good(file);
        ASSERT_TRUE(good.open(QIODevice::ReadOnly));
        QByteArray bytes = good.readAll();
        bytes.truncate(bytes.size() / 3);
        QFile bad(damaged);
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write(bytes);
    }
    for (const QString &f : {dir.filePath(QStringLiteral("missing.png")), empty, damaged}) {
        pw = ph = sw = sh = 7;
        EXPECT_FALSE(GetShadowedPictureSize(f, 0, pw, ph, sw, sh)) << f.toStdString();
        EXPECT_EQ(pw + ph + sw + sh, 0);
        TPanelPicture panel;
        EXPECT_FALSE(LoadPanelPicture(f, 0, 10, 10, panel));
        EXPECT_TRUE(panel.image.isNull());
    }
}

TEST(ShadowedPicture, DisplayWindowOfAPanelPhotograph)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("photo.png"));
    // A grey case with a flat green display of 120 x 80 at (40, 30).
    QImage photo(200, 140, QImage::Format_ARGB32);
    photo.fill(QColor(90, 90, 90));
    {
        QPainter p(&photo);
        p.fillRect(QRect(40, 30, 120, 80), QColor(0, 200, 0));
    }
    ASSERT_TRUE(photo.save(file));
    TPanelPicture panel;
    ASSERT_TRUE(LoadPanelPicture(file, 0, 100, 60, panel));
    // The picture is drawn 2 pixels up and left of its origin.
    EXPECT_EQ(panel.displayWindow, QRect(38, 28, 120, 80));
    EXPECT_EQ(panel.image.size(), QSize(205, 145));
    // A display larger than the flat area: the photograph is not used.
    EXPECT_FALSE(LoadPanelPicture(file, 0, 121, 60, panel));
    EXPECT_TRUE(panel.image.isNull());
    // Turned a quarter, the window turns too.
    ASSERT_TRUE(LoadPanelPicture(file, 1, 60, 100, panel));
    EXPECT_EQ(panel.displayWindow.size(), QSize(80, 120));

    // The composition draws the display inside the photograph's window.
    QImage display(100, 60, QImage::Format_RGB16);
    display.fill(Qt::blue);
    ASSERT_TRUE(LoadPanelPicture(file, 0, 100, 60, panel));
    TPreviewRenderInput in = Input(&display, 100, 60, 100);
    in.panel = &panel;
    in.centered = false;
    TPreviewLayout layout;
    const QImage work = RenderPreviewImage(in, layout);
    EXPECT_EQ(work.size(), QSize(205, 145));
    EXPECT_EQ(layout.origin, QPoint(38, 28));
    EXPECT_EQ(work.pixel(38, 28), qRgb(0, 0, 255));
}

TEST(PreviewSizes, Rules)
{
    EXPECT_EQ(EncodePreviewSize(320, 240), 3200240);
    int w, h;
    DecodePreviewSize(12800800, w, h);
    EXPECT_EQ(QSize(w, h), QSize(1280, 800));
    EXPECT_TRUE(PreviewSizeAccepted(1280, 1280));
    EXPECT_FALSE(PreviewSizeAccepted(2000, 480));
    EXPECT_FALSE(PreviewSizeAccepted(0, 480));
    EXPECT_EQ(RoundPreviewWidth(501), 500);
    EXPECT_EQ(RoundPreviewHeight(300), 296);
    EXPECT_EQ(PreviewMinimumSide(true), 240);
    EXPECT_EQ(PreviewMinimumSide(false), 32);
    EXPECT_EQ(CustomSizeCaption(500, 296), QStringLiteral("Custom 500 x 296"));
    EXPECT_EQ(CustomSizeCaption(0, 296), QStringLiteral("Custom Size"));
    EXPECT_EQ(LimitPreviewOffset(700, 640), 639);
    EXPECT_EQ(LimitPreviewOffset(-3, 640), 0);
    EXPECT_EQ(CheckedColor(0x1000000, 0xC0C0C0), 0xC0C0C0u);
    EXPECT_EQ(CheckedColor(-1, 7), 7u);
    EXPECT_EQ(CheckedColor(0x123456, 7), 0x123456u);
    PreviewSendSize(320, 240, 100, 0, w, h);
    EXPECT_EQ(QSize(w, h), QSize(100, 240));
    PreviewSendSize(320, 240, 400, 50, w, h);
    EXPECT_EQ(QSize(w, h), QSize(320, 50));
    const QStringList four{AlphaStepCaption(0, 4), AlphaStepCaption(1, 4), AlphaStepCaption(2, 4),
                           AlphaStepCaption(3, 4)};
    EXPECT_EQ(four, (QStringList{"  100% Opacity", " 66% Opacity", " 33% Opacity", "       0% (Blank Pixel)"}));
}

TEST(SelectionEditing, HitTestTolerance)
{
    const TSelectionState s{100, 100, 200, 100};
    TSelectionContext c;
    c.scale = 1.0;
    c.imageWidth = 1000;
    c.imageHeight = 800;
    c.displayWidth = 320;
    c.displayHeight = 240;
    // The top-left handle answers for rx, ry from -5 to 4 at scale 1.
    for (int r : {-5, 0, 4})
        EXPECT_EQ(SelectionHitTest(s, c, 100 + r, 100 + r), 2) << r;
    EXPECT_NE(SelectionHitTest(s, c, 100 + 5, 100 + 5), 2);
    EXPECT_EQ(SelectionHitTest(s, c, 100 - 6, 100), 0);
    const struct {
        int x, y, code;
    } table[] = {{300, 100, 3}, {300, 200, 4}, {100, 200, 5}, {100, 150, 6}, {200, 100, 7},
                 {300, 150, 8}, {200, 200, 9}, {150, 130, 1}, {50, 50, 0}};
    for (const auto &t : table)
        EXPECT_EQ(SelectionHitTest(s, c, t.x, t.y), t.code) << t.x << "," << t.y;
    // At scale 0.5 the tolerance is 10 picture pixels (still 5 preview pixels).
    c.scale = 0.5;
    EXPECT_EQ(SelectionHitTest(s, c, (100 - 10) * 0.5, (100 - 10) * 0.5), 2);
    EXPECT_EQ(SelectionHitTest(s, c, (100 + 9) * 0.5, (100 + 9) * 0.5), 2);
    EXPECT_NE(SelectionHitTest(s, c, (100 - 11) * 0.5 - 0.5, 100 * 0.5), 2);
}

TEST(SelectionEditing, DragRules)
{
    TSelectionContext c;
    c.imageWidth = 1000;
    c.imageHeight = 800;
    c.displayWidth = 320;
    c.displayHeight = 240;
    int32_t gx, gy;
    // Moving stops at the picture's edges.
    TSelectionState s{100, 100, 320, 240};
    int handle = 1;
    SelectionGrab(s, c, 1, 150, 150, gx, gy);
    EXPECT_TRUE(SelectionDrag(s, c, handle, gx, gy, 5000, 150));
    EXPECT_EQ(s.x + s.w, 1000);
    EXPECT_TRUE(SelectionDrag(s, c, handle, gx, gy, -5000, -5000));
    EXPECT_EQ(QPoint(s.x, s.y), QPoint(0, 0));
    EXPECT_FALSE(SelectionDrag(s, c, handle, gx, gy, -6000, -6000));

    // Crop mode: pulling the left edge of a 320-wide selection on a
    // 320-wide display changes nothing; its cursor says "only inwards".
    s = {100, 100, 320, 240};
    handle = 6;
    SelectionGrab(s, c, 6, 100, 220, gx, gy);
    EXPECT_FALSE(SelectionDrag(s, c, handle, gx, gy, 40, 220));
    EXPECT_EQ(s.x, 100);
    EXPECT_EQ(s.w, 320);
    EXPECT_EQ(SelectionCursor(s, c, 6), 7); // "DECREASE_LM"
    c.scaleDown = true;
    EXPECT_EQ(SelectionCursor(s, c, 6), -9); // the horizontal sizing cursor
    EXPECT_TRUE(SelectionDrag(s, c, handle, gx, gy, 40, 220));
    EXPECT_EQ(s.x, 40);
    EXPECT_EQ(s.w, 380);

    // Pulling the right handle past the left edge switches to the left one.
    s = {100, 100, 200, 100};
    handle = 8;
    SelectionGrab(s, c, 8, 300, 150, gx, gy);
    EXPECT_TRUE(SelectionDrag(s, c, handle, gx, gy, 50, 150));
    EXPECT_EQ(handle, 6);
    EXPECT_EQ(s.x, 50);
    EXPECT_EQ(s.x + s.w, 300); // from the pointer to the old right edge

    // Zero width keeps 1.
    s = {100, 100, 200, 100};
    handle = 8;
    SelectionGrab(s, c, 8, 300, 150, gx, gy);
    SelectionDrag(s, c, handle, gx, gy, 100, 150);
    EXPECT_EQ(s.w, 1);

    // Cursors at the picture's edges.
    c.scaleDown = false;
    s = {0, 0, 100, 100};
    EXPECT_EQ(SelectionCursor(s, c, 2), 2);    // "DECREASE_UL"
    EXPECT_EQ(SelectionCursor(s, c, 4), -8);   // diagonal
    EXPECT_EQ(SelectionCursor(s, c, 1), -22);  // move
    EXPECT_EQ(SelectionCursor({0, 0, 1000, 800}, c, 1), 0);
}

TEST(SelectionEditing, PreviewGeometry)
{
    double scale;
    int32_t fw, fh;
    // 2000 pixels in a 600-pixel area: 0.3 and a frame 616 wide.
    ImagePreviewGeometry(2000, 1000, 600, 600, scale, fw, fh);
    EXPECT_DOUBLE_EQ(scale, 0.3);
    EXPECT_EQ(fw, 616);
    EXPECT_EQ(fh, 316);
    ImagePreviewGeometry(200, 100, 600, 600, scale, fw, fh);
    EXPECT_DOUBLE_EQ(scale, 1.0);
    EXPECT_EQ(fw, 216);
    EXPECT_EQ(fh, 116);
}
