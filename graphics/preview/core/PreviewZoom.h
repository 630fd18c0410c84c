#pragma once
// The zoom tables of the preview modes and the rules on them: snapping a
// percentage to the table, the steps of free zoom and the fit computation.
#include <vector>

// Table A (modes 0 and 1), B (mode 2) or C (mode 3), ascending.
const std::vector<int> &PreviewZoomTable(int mode);
// The zoom a mode starts with (600 in character editing, else 100).
int PreviewStartZoom(int mode);
// Whether a mode zooms by percent (mode 3) instead of by table entries.
bool PreviewFreeZoom(int mode);

// Clamps to the table and, without free zoom, snaps to the nearer entry
// (the upper one from the middle on).
int SnapZoom(const std::vector<int> &table, int percent, bool freeZoom);
// Free zoom one step in or out: the next multiple of 10, within the table.
int FreeZoomIn(const std::vector<int> &table, int zoom);
int FreeZoomOut(const std::vector<int> &table, int zoom);
// Index of an entry, -1 when absent.
int ZoomIndex(const std::vector<int> &table, int percent);

// The zoom that fits an extent into a client area: fit window (-1), width
// (-2, which gives up one vertical scroll bar and computes once more when
// the height then does not fit) or height (-3).
int FitZoom(const std::vector<int> &table, int mode, int clientWidth, int clientHeight, int extentWidth,
            int extentHeight, int verticalBarWidth, int horizontalBarHeight);
