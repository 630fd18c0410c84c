#pragma once
// Composition of the preview's work image, without widgets: the simulated
// display on its shadow card (or inside the panel photograph), the picture
// scaled into it at its position, the dotted picture border, the edge
// markers of the outline and selection rectangles and the pixel grid of
// character editing. Colours are 0x00BBGGRR values.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QColor>
#include <QString>

#include <cstdint>

// The panel photograph with its drop shadow, and where the display lies in
// it (unzoomed picture pixels).
struct TPanelPicture {
    QImage image;
    QRect displayWindow;
};

// What one render needs to know. Rectangles of display pixels are
// (left, top, right, bottom) with right and bottom exclusive, kept in a
// QRect through QRect(QPoint(l, t), QPoint(r - 1, b - 1)) -- use MakeRect.
struct TPreviewRenderInput {
    int mode = 0;
    int zoom = 100;
    int previewWidth = 0;
    int previewHeight = 0;
    const QImage *source = nullptr;
    bool empty = true;
    bool centered = true;
    int xOffset = 0;
    int yOffset = 0;
    const TPanelPicture *panel = nullptr;
    uint32_t backgroundColor = 0xFFFFFF;
    uint32_t frameColor = 0x0000FF;
    uint32_t gridColor = 0xC0C0C0;
    bool showPictureBorder = false;
    bool showOutline = false;
    bool showSelection = false;
    bool gridEnabled = false;
    int gridMinZoom = 300;
    bool smoothWholeZoom = false;
    int outline[4] = {0, 0, 0, 0};   // l, t, r, b
    int selection[4] = {0, 0, 0, 0}; // l, t, r, b
};

// What a render leaves behind (work-image pixels unless said otherwise).
struct TPreviewLayout {
    int xOffset = 0; // the offsets used (centring computes them)
    int yOffset = 0;
    QPoint origin;
    QRect sourceRect;  // part of the source drawn
    QRect destRect;    // where it went
    QRect pictureViewRect;
    QRect outlineViewRect;
    QRect selectionViewRect;
    bool clippedH = false;
    bool clippedV = false;
    bool decorated = false; // the picture had a zoomed size of at least 1 x 1
    int zoom = 100;
};

// Rect from left, top, right, bottom (right and bottom exclusive).
inline QRect MakeRect(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }

// Composes the work image; `layout` receives the geometry. `reuse`, the
// previous work image, lends its pixel buffer when it has the new size and
// nothing else shares it (every pixel is drawn anew).
QImage RenderPreviewImage(const TPreviewRenderInput &in, TPreviewLayout &layout, QImage reuse = QImage());

// Whether the picture is scaled smoothly (zooms that are no multiple of 100,
// except in character editing; whole zooms only when asked for).
bool PreviewScalesSmoothly(int mode, int zoom, bool smoothWholeZoom);

// Scales `sourceRect` of the source into `destRect` of the target.
void ScalePreviewImage(QImage &target, const QImage &source, const QRect &sourceRect, const QRect &destRect,
                       bool smooth);

// Work-image position of display pixel (0, 0) with the picture offset.
QPoint PreviewDisplayOrigin(const TPanelPicture *panel, int zoom, int xOffset, int yOffset);

// A work-image point to display pixels; false outside pictureViewRect.
bool PreviewViewToDisplay(const TPreviewLayout &layout, QPoint view, QPoint &display);

// The 8-pixel card border: kind 0 white, 1 grey, others nothing.
void DrawShadowFrame(QImage &image, int kind);
// The 24 x 24 tile picture of a kind (null for other kinds).
QImage ShadowFrameTiles(int kind);

// The panel photograph of a file turned by `angle` degrees (0, 90, 180, 270).
// False with all sizes 0 for a missing, empty or undecodable file.
bool GetShadowedPictureSize(const QString &file, int angle, int &pictureWidth, int &pictureHeight,
                            int &shadowedWidth, int &shadowedHeight);
// The turned picture with its soft drop shadow as PNG bytes (with alpha).
bool RenderShadowedPicture(const QString &file, int angle, QByteArray *png);

// Loads the panel photograph for a preview of previewWidth x previewHeight:
// false (and an empty picture) when there is no usable photograph -- none,
// undecodable, or a flat display area smaller than the preview.
bool LoadPanelPicture(const QString &file, int quarterTurns, int previewWidth, int previewHeight,
                      TPanelPicture &picture);
// Where the display lies in a shadowed photograph: the flat colour around
// its centre.
QRect FindDisplayWindow(const QImage &picture);

// Fill of the simulator's window and of an undecodable panel picture.
inline constexpr uint32_t kSimulatorBackground = 0xEEECEA;

// 0x00BBGGRR to QColor.
QColor ColorFromTColor(uint32_t color);
