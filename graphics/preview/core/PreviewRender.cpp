/*
 * Composes the preview picture: a frame of a panel photograph or a shadowed card, the source
 * graphic scaled by the zoom at a display origin, then border, outline, selection and grid marks,
 * while recording in TPreviewLayout where everything landed so view points can be mapped back to
 * display pixels. The panel photograph path loads and turns a picture, gives it a soft drop shadow
 * through a PNG round trip, and finds its flat display area by scanning from the centre. Zoom is a
 * percentage throughout, and all scaling uses integer arithmetic that truncates. The shadow tile
 * sheet is built once per kind and cached.
 */
#include "graphics/preview/core/PreviewRender.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QColorSpace>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

// Colours are 0x00BBGGRR: the low byte is red, so 0x00FF8000 gives red 0, green 0x80, blue 0xFF.
QColor ColorFromTColor(uint32_t color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

namespace {

QRgb RgbFromTColor(uint32_t color) { return ColorFromTColor(color).rgb(); }

// Points outside the image are dropped, so line helpers can be given ranges that run past the
// edges.
void SetPixelSafe(QImage &image, int x, int y, QRgb color)
{
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height())
        image.setPixel(x, y, color);
}

// A horizontal line from x0 to x1 (x1 excluded), every `step`-th pixel set.
void HLine(QImage &image, int x0, int x1, int y, QRgb color, int step)
{
    for (int x = x0; x < x1; x += step)
        SetPixelSafe(image, x, y, color);
}

void VLine(QImage &image, int x, int y0, int y1, QRgb color, int step)
{
    for (int y = y0; y < y1; y += step)
        SetPixelSafe(image, x, y, color);
}

// Edge markers of a rectangle of display pixels. `every` is the pixel step
// of a dotted edge (1: solid). Edges whose fixed coordinate falls into the
// right or bottom margin are skipped; edges stop before those margins.
void DrawEdges(QImage &image, const int rect[4], const QRect &view, int pictureWidth, int pictureHeight, QRgb color,
               int every)
{
    // rect is left, top, right, bottom in display pixels, right and bottom excluded.
    const int l = rect[0], t = rect[1], r = rect[2], b = rect[3];
    if (r - l <= 0 || b - t <= 0)
        return;
    // A rectangle that starts at the origin and covers the whole picture draws no marks.
    if (r - l >= pictureWidth && b - t >= pictureHeight && l <= 0 && t <= 0)
        return;
    // The last 8 pixels on the right and bottom are the frame margin, which the marks stay out of.
    const int maxX = image.width() - 8;
    const int maxY = image.height() - 8;
    const int vl = view.left(), vt = view.top(), vr = view.left() + view.width(), vb = view.top() + view.height();
    // Each edge is drawn one view pixel outside the rectangle, and only where the rectangle stops
    // short of the picture's side: the top only when t > 0, the bottom only when b <
    // pictureHeight.
    if (b - t < pictureHeight) {
        if (t > 0 && vt - 1 < maxY)
            HLine(image, vl - 1, std::min(vr + 1, maxX), vt - 1, color, every);
        if (b < pictureHeight && vb < maxY)
            HLine(image, vl - 1, std::min(vr + 1, maxX), vb, color, every);
    }
    if (r - l < pictureWidth) {
        if (l > 0 && vl - 1 < maxX)
            VLine(image, vl - 1, vt - 1, std::min(vb + 1, maxY), color, every);
        if (r < pictureWidth && vr < maxX)
            VLine(image, vr, vt - 1, std::min(vb + 1, maxY), color, every);
    }
}

// Maps a display rectangle to view pixels; e.g. {10, 20, 50, 60} at zoom 200 with origin (8, 8)
// gives left 28, top 48, size 80 x 80.
QRect ViewRect(const int rect[4], QPoint origin, int z)
{
    const int left = origin.x() + rect[0] * z / 100;
    const int top = origin.y() + rect[1] * z / 100;
    return QRect(left, top, (rect[2] - rect[0]) * z / 100, (rect[3] - rect[1]) * z / 100);
}

} // namespace

bool PreviewScalesSmoothly(int mode, int zoom, bool smoothWholeZoom)
{
    // A fractional zoom is smooth unless mode is 2; a whole zoom is smooth only when
    // smoothWholeZoom is set and mode is not 2. E.g. 150 % in mode 0 is smooth, 200 % with
    // smoothWholeZoom off is not.
    if (zoom % 100 != 0)
        return mode != 2;
    return smoothWholeZoom && mode != 2;
}

void ScalePreviewImage(QImage &target, const QImage &source, const QRect &sourceRect, const QRect &destRect,
                       bool smooth)
{
    if (sourceRect.isEmpty() || destRect.isEmpty())
        return;
    QPainter painter(&target);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    // Smooth: bilinear through the painter, which is many times faster than
    // a separately scaled copy at the preview's sizes.
    painter.drawImage(destRect, source, sourceRect);
}

QPoint PreviewDisplayOrigin(const TPanelPicture *panel, int zoom, int xOffset, int yOffset)
{
    // With a photograph the display sits at its display window; without one an 8-pixel margin is
    // added after scaling, e.g. offsets (10, 5) at 200 % give (28, 18).
    if (panel != nullptr && !panel->image.isNull())
        return QPoint((panel->displayWindow.x() + xOffset) * zoom / 100,
                      (panel->displayWindow.y() + yOffset) * zoom / 100);
    return QPoint(xOffset * zoom / 100 + 8, yOffset * zoom / 100 + 8);
}

bool PreviewViewToDisplay(const TPreviewLayout &layout, QPoint view, QPoint &display)
{
    const QRect &r = layout.pictureViewRect;
    // Points outside the drawn picture, or an empty picture rectangle, give false and leave
    // display untouched.
    if (r.isEmpty() || layout.zoom <= 0 || view.x() < r.left() || view.y() < r.top()
        || view.x() >= r.left() + r.width() || view.y() >= r.top() + r.height())
        return false;
    // Truncating division: at 300 % with the picture left at 8, view x 20 maps to display x 4.
    display = QPoint((view.x() - r.left()) * 100 / layout.zoom, (view.y() - r.top()) * 100 / layout.zoom);
    return true;
}

namespace {

// A render per shown graphic allocated and faulted in a new buffer of a
// megabyte or more each time (fresh pages are slow to come by); the previous
// one of the same size does as well. Only a plain image of the default
// properties is taken, so the result is the same as a new one.
QImage WorkBuffer(QImage reuse, QSize size)
{
    static const QImage plain(1, 1, QImage::Format_RGB32);
    // isDetached means no other QImage shares the pixels, so writing into it changes no one else's
    // copy and causes no deep copy.
    if (reuse.size() == size && reuse.format() == QImage::Format_RGB32 && reuse.isDetached() &&
        reuse.devicePixelRatio() == plain.devicePixelRatio() && reuse.dotsPerMeterX() == plain.dotsPerMeterX() &&
        reuse.dotsPerMeterY() == plain.dotsPerMeterY() && reuse.offset() == plain.offset() &&
        reuse.textKeys().isEmpty() && reuse.colorSpace() == plain.colorSpace())
        return reuse;
    return QImage(size, QImage::Format_RGB32);
}

} // namespace

QImage RenderPreviewImage(const TPreviewRenderInput &in, TPreviewLayout &layout, QImage reuse)
{
    const int z = in.zoom;
    const bool withPanel = in.panel != nullptr && !in.panel->image.isNull();
    const int pw = in.previewWidth, ph = in.previewHeight;
    layout = TPreviewLayout();
    layout.zoom = z;
    // With a photograph the canvas is the scaled photograph; without one it is the scaled preview
    // area plus an 8-pixel margin on each side.
    QSize size = withPanel ? QSize(in.panel->image.width() * z / 100, in.panel->image.height() * z / 100)
                           : QSize(pw * z / 100 + 16, ph * z / 100 + 16);
    size = size.expandedTo(QSize(1, 1));
    QImage comp = WorkBuffer(std::move(reuse), size);
    if (withPanel) {
        comp.fill(ColorFromTColor(kSimulatorBackground));
        QPainter painter(&comp);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRect(QPoint(0, 0), size), in.panel->image);
    } else {
        // The fill matches the background of shadow tile kind 1, so the frame blends into the
        // margin.
        comp.fill(QColor(235, 236, 238));
        DrawShadowFrame(comp, 1);
        if (comp.width() > 16 && comp.height() > 16) {
            QPainter painter(&comp);
            painter.fillRect(QRect(8, 8, comp.width() - 16, comp.height() - 16), ColorFromTColor(in.backgroundColor));
        }
    }

    // An empty preview or missing source draws no picture, but the frame and background are still
    // painted.
    int w = 0, h = 0;
    if (!in.empty && in.source != nullptr) {
        w = in.source->width();
        h = in.source->height();
    }
    bool clippedH = false, clippedV = false;
    // The source is cut to the preview size and then to the room left after the offset; e.g. a
    // 300-wide source at x offset 100 in a 320-wide preview keeps 220 columns and is marked
    // clipped.
    if (pw < w) {
        w = pw;
        clippedH = true;
    }
    if (ph < h) {
        h = ph;
        clippedV = true;
    }
    int xOffset = in.centered ? 0 : in.xOffset;
    int yOffset = in.centered ? 0 : in.yOffset;
    if (pw < w + xOffset) {
        w = std::max(0, pw - xOffset);
        clippedH = true;
    }
    if (ph < h + yOffset) {
        h = std::max(0, ph - yOffset);
        clippedV = true;
    }
    const int zw = w * z / 100, zh = h * z / 100;
    // Centred mode ignores the given offsets for clipping and then centres the kept part in the
    // display window or preview; e.g. 200 columns in 320 get x offset 60. A part as large as the
    // area keeps offset 0.
    if (in.centered) {
        const int areaW = withPanel ? in.panel->displayWindow.width() : pw;
        const int areaH = withPanel ? in.panel->displayWindow.height() : ph;
        if (w < areaW)
            xOffset = (areaW - w) / 2;
        if (h < areaH)
            yOffset = (areaH - h) / 2;
    }
    layout.xOffset = xOffset;
    layout.yOffset = yOffset;
    const QPoint origin = PreviewDisplayOrigin(in.panel, z, xOffset, yOffset);
    layout.origin = origin;
    layout.outlineViewRect = ViewRect(in.outline, origin, z);
    layout.selectionViewRect = ViewRect(in.selection, origin, z);
    layout.sourceRect = QRect(0, 0, w, h);
    layout.destRect = QRect(origin.x(), origin.y(), zw, zh);
    layout.clippedH = clippedH;
    layout.clippedV = clippedV;
    if (in.source != nullptr && w > 0 && h > 0)
        ScalePreviewImage(comp, *in.source, layout.sourceRect, layout.destRect,
                          PreviewScalesSmoothly(in.mode, z, in.smoothWholeZoom));
    // Marks are drawn only when the scaled picture is at least one view pixel in each direction,
    // and only then is pictureViewRect set for mouse mapping.
    if (zw >= 1 && zh >= 1) {
        layout.decorated = true;
        layout.pictureViewRect = layout.destRect;
        const QRgb frame = RgbFromTColor(in.frameColor);
        const int x = origin.x(), y = origin.y();
        if (in.showPictureBorder) {
            // Dotted, one pixel outside the picture; a side where the picture
            // runs past the display edge stays open.
            HLine(comp, x - 1, x + zw, y - 1, frame, 2);
            if (!clippedH)
                VLine(comp, x + zw, y - 1, y + zh, frame, 2);
            VLine(comp, x - 1, y - 1, y + zh, frame, 2);
            if (!clippedV)
                HLine(comp, x - 1, x + zw + 1, y + zh, frame, 2);
        }
        // Outline, selection and grid use the full source size, not the clipped part; pixels
        // beyond the canvas are dropped by SetPixelSafe.
        const int fullW = in.source != nullptr ? in.source->width() : 0;
        const int fullH = in.source != nullptr ? in.source->height() : 0;
        if (in.showOutline)
            DrawEdges(comp, in.outline, layout.outlineViewRect, fullW, fullH, frame, 4);
        if (in.showSelection)
            DrawEdges(comp, in.selection, layout.selectionViewRect, fullW, fullH, frame,
                      in.selection[3] - in.selection[1] > 40 ? 2 : 1);
        // The grid draws fullW + 1 vertical and fullH + 1 horizontal lines, one at each source
        // pixel boundary, and only at zooms of gridMinZoom or more.
        if (in.gridEnabled && z >= in.gridMinZoom && fullW > 0 && fullH > 0) {
            const QRgb grid = RgbFromTColor(in.gridColor);
            for (int j = 0; j <= fullW; ++j)
                VLine(comp, x + j * z / 100, y, y + fullH * z / 100 + 1, grid, 1);
            for (int j = 0; j <= fullH; ++j)
                HLine(comp, x, x + fullW * z / 100 + 1, y + j * z / 100, grid, 1);
        }
    }
    return comp;
}

// ---- shadow border

QImage ShadowFrameTiles(int kind)
{
    // Only kinds 0 (white background) and 1 (light grey background) exist; other kinds give a null
    // image, which DrawShadowFrame ignores.
    if (kind != 0 && kind != 1)
        return QImage();
    static QImage cache[2];
    if (!cache[kind].isNull())
        return cache[kind];
    // A 24 x 24 sheet of 8 x 8 tiles: a card spanning pixels 6 to 18 with its outline, surrounded
    // by shadow.
    const QColor background = kind == 0 ? QColor(255, 255, 255) : QColor(235, 236, 238);
    QImage tiles(24, 24, QImage::Format_RGB888);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            QColor c;
            const bool inCard = x >= 6 && x <= 18 && y >= 6 && y <= 18;
            if (inCard) {
                if (y == 18)
                    c = QColor(112, 112, 112); // the bottom outline is darkest
                else if (x == 6 || x == 18 || y == 6)
                    c = QColor(160, 160, 160);
                else if (x == 7 || x == 17 || y == 7 || y == 17)
                    c = QColor(246, 246, 246);
                else
                    c = QColor(255, 255, 255);
            } else {
                // The soft shadow: darker close to the card, deepest below it.
                const int dx = x < 6 ? 6 - x : (x > 18 ? x - 18 : 0);
                const int dy = y < 6 ? 6 - y : (y > 18 ? y - 18 : 0);
                const int d = std::max(dx, dy);
                // Shadow darkens the background by a = (6 - d) / 6 times the strength, d being the
                // distance from the card; 3 pixels below it on white gives 0.15, so 255 becomes
                // 216. From 6 pixels away there is no shadow.
                const double strength = y > 18 ? 0.30 : 0.16;
                const double a = std::max(0.0, (6.0 - d) / 6.0) * strength;
                c = QColor(int(background.red() * (1 - a)), int(background.green() * (1 - a)),
                           int(background.blue() * (1 - a)));
            }
            tiles.setPixelColor(x, y, c);
        }
    }
    for (int y = 8; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            tiles.setPixelColor(x, y, QColor(255, 0, 0));
    // The cache holds one sheet per kind for the program's lifetime; later calls return it.
    cache[kind] = tiles;
    return tiles;
}

void DrawShadowFrame(QImage &image, int kind)
{
    const QImage tiles = ShadowFrameTiles(kind);
    if (tiles.isNull() || image.isNull())
        return;
    const int W = image.width(), H = image.height();
    const auto put = [&](int x, int y, int tx, int ty) {
        if (x >= 0 && y >= 0 && x < W && y < H)
            image.setPixel(x, y, tiles.pixel(tx, ty));
    };
    // The four 8 x 8 corners come from the sheet's corner tiles; on images smaller than 16 pixels
    // they overlap and off-image pixels are dropped.
    for (int ty = 0; ty < 8; ++ty)
        for (int tx = 0; tx < 8; ++tx) {
            put(tx, ty, tx, ty);
            put(W - 8 + tx, ty, 16 + tx, ty);
            put(tx, H - 8 + ty, tx, 16 + ty);
            put(W - 8 + tx, H - 8 + ty, 16 + tx, 16 + ty);
        }
    // Edge strips repeat their tile from the strip's first pixel on.
    for (int y = 8; y < H - 8; ++y)
        for (int tx = 0; tx < 8; ++tx) {
            put(tx, y, tx, 8 + (y - 8) % 8);
            put(W - 8 + tx, y, 16 + tx, 8 + (y - 8) % 8);
        }
    for (int x = 8; x < W - 8; ++x)
        for (int ty = 0; ty < 8; ++ty) {
            put(x, ty, 8 + (x - 8) % 8, ty);
            put(x, H - 8 + ty, 8 + (x - 8) % 8, 16 + ty);
        }
}

// ---- panel photograph

namespace {

// Reads and turns a picture; null when the file is missing or does not decode.
QImage LoadTurned(const QString &file, int angle)
{
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return QImage();
    QImageReader reader(file);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return QImage();
    // Normalises the angle to quarter turns 0 to 3, so -90 becomes 3 and 450 becomes 1; parts of a
    // quarter turn are dropped.
    const int quarter = ((angle / 90) % 4 + 4) % 4;
    if (quarter != 0)
        image = image.transformed(QTransform().rotate(90.0 * quarter));
    return image.convertToFormat(QImage::Format_ARGB32);
}

// A box blur of the alpha channel, `radius` pixels each way.
QImage BlurAlpha(const QImage &image, int radius)
{
    QImage out = image;
    const int w = image.width(), h = image.height();
    std::vector<int> row(size_t(std::max(w, h)));
    // Pass 0 averages along rows, pass 1 along columns of the first pass's result; near the edges
    // fewer neighbours count, and the output colour is black with only alpha kept.
    for (int pass = 0; pass < 2; ++pass) {
        QImage src = out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sum = 0, n = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int xx = pass == 0 ? x + k : x;
                    const int yy = pass == 0 ? y : y + k;
                    if (xx < 0 || yy < 0 || xx >= w || yy >= h)
                        continue;
                    sum += qAlpha(src.pixel(xx, yy));
                    ++n;
                }
                out.setPixel(x, y, qRgba(0, 0, 0, n > 0 ? sum / n : 0));
            }
    }
    return out;
}

} // namespace

bool GetShadowedPictureSize(const QString &file, int angle, int &pictureWidth, int &pictureHeight,
                            int &shadowedWidth, int &shadowedHeight)
{
    pictureWidth = pictureHeight = shadowedWidth = shadowedHeight = 0;
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return false;
    QImageReader reader(file);
    QImage image;
    // A picture that does not decode counts as missing: its header size
    // alone would promise a picture that never comes.
    if (!reader.read(&image) || image.isNull())
        return false;
    // The reported picture size is before turning; the shadowed size is after turning, plus 5
    // pixels each way for the shadow.
    pictureWidth = image.width();
    pictureHeight = image.height();
    const int quarter = ((angle / 90) % 4 + 4) % 4;
    const int w = quarter % 2 ? pictureHeight : pictureWidth;
    const int h = quarter % 2 ? pictureWidth : pictureHeight;
    if (w <= 0 || h <= 0) {
        pictureWidth = pictureHeight = 0;
        return false;
    }
    shadowedWidth = w + 5;
    shadowedHeight = h + 5;
    return true;
}

bool RenderShadowedPicture(const QString &file, int angle, QByteArray *png)
{
    if (png == nullptr)
        return false;
    const QImage picture = LoadTurned(file, angle);
    if (picture.isNull())
        return false;
    // The canvas is d = 5 pixels larger each way, matching the size GetShadowedPictureSize
    // reports, which LoadPanelPicture uses for its panel image.
    const int d = 5, half = d / 2;
    const int W = picture.width(), H = picture.height();
    // The silhouette in black at 40 %, softened.
    QImage shadow(W, H, QImage::Format_ARGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            shadow.setPixel(x, y, qRgba(0, 0, 0, qAlpha(picture.pixel(x, y)) * 40 / 100));
    shadow = BlurAlpha(shadow, 1);
    QImage result(W + d, H + d, QImage::Format_ARGB32);
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        painter.drawImage(QRect(half, half, W - half, H - half), shadow, QRect(0, 0, W - half, H - half));
        painter.drawImage(QRect(0, 0, W - half, H - half), picture, QRect(half, half, W - half, H - half));
    }
    // The PNG is written into the caller's byte array; the result is whether the writer succeeded.
    QBuffer buffer(png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    return writer.write(result);
}

QRect FindDisplayWindow(const QImage &picture)
{
    if (picture.isNull())
        return QRect();
    // Takes the colour at the centre and walks left, right, up and down while it stays the same;
    // right and bottom stop on the first differing pixel, so a run from x 40 to 279 gives left 40
    // and width 240. Only the centre row and column are checked.
    const int cx = picture.width() / 2, cy = picture.height() / 2;
    const QRgb c = picture.pixel(cx, cy);
    int left = cx;
    while (left > 0 && picture.pixel(left - 1, cy) == c)
        --left;
    int right = cx;
    while (right < picture.width() && picture.pixel(right, cy) == c)
        ++right;
    int top = cy;
    while (top > 0 && picture.pixel(cx, top - 1) == c)
        --top;
    int bottom = cy;
    while (bottom < picture.height() && picture.pixel(cx, bottom) == c)
        ++bottom;
    return QRect(left, top, right - left, bottom - top);
}

bool LoadPanelPicture(const QString &file, int quarterTurns, int previewWidth, int previewHeight,
                      TPanelPicture &picture)
{
    // The output is reset first, so every false return leaves an empty picture.
    picture = TPanelPicture();
    if (file.isEmpty())
        return false;
    int pw, ph, sw, sh;
    if (!GetShadowedPictureSize(file, quarterTurns * 90, pw, ph, sw, sh))
        return false;
    QImage panel(sw, sh, QImage::Format_ARGB32);
    // Areas the decoded shadow picture leaves transparent keep the simulator background.
    panel.fill(ColorFromTColor(kSimulatorBackground));
    QByteArray png;
    QRect window;
    if (RenderShadowedPicture(file, quarterTurns * 90, &png)) {
        QImage decoded;
        if (decoded.loadFromData(png, "PNG")) {
            decoded = decoded.convertToFormat(QImage::Format_ARGB32);
            window = FindDisplayWindow(decoded);
            QPainter painter(&panel);
            painter.drawImage(0, 0, decoded);
        }
    }
    // A photograph whose flat display area cannot hold the display is not used.
    if (window.width() < previewWidth || window.height() < previewHeight)
        return false;
    picture.image = panel;
    picture.displayWindow = window;
    return true;
}
