#pragma once
// Mouse editing of the import dialog's selection rectangle, as pure rules
// over (selection, point, scale, picture size, display size, scale-down):
// which handle lies under the pointer, which cursor it shows and how a drag
// step changes the rectangle. Coordinates are preview pixels after the
// 8-pixel border was taken off; the selection is in picture pixels.
#include <cstdint>

struct TSelectionState {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
};

struct TSelectionContext {
    double scale = 1.0;        // preview pixels per picture pixel
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t displayWidth = 0;
    int32_t displayHeight = 0;
    bool scaleDown = false;
};

// Handle codes: 0 outside, 1 inside (move), 2..5 corners clockwise from the
// top left, 6 left, 7 top, 8 right, 9 bottom edge.
int SelectionHitTest(const TSelectionState &s, const TSelectionContext &c, double x, double y);
// The cursor id (ui/Cursors.h values) for a handle code.
int SelectionCursor(const TSelectionState &s, const TSelectionContext &c, int code);
// The grab offset of a mouse-down on a handle (relative to the handle's point).
void SelectionGrab(const TSelectionState &s, const TSelectionContext &c, int code, double x, double y,
                   int32_t &grabX, int32_t &grabY);
// One drag step to (x, y) with the grab offset: may change the handle
// (pulled across the opposite side). Returns whether the selection changed.
bool SelectionDrag(TSelectionState &s, const TSelectionContext &c, int &handle, int32_t grabX, int32_t grabY,
                   double x, double y);

// The import dialog's preview of a picture in an area: the scale (1 when
// the picture fits the area) and the framed size (the 8-pixel card border
// included).
void ImagePreviewGeometry(int32_t imageWidth, int32_t imageHeight, int32_t areaWidth, int32_t areaHeight,
                          double &scale, int32_t &frameWidth, int32_t &frameHeight);
