/*
 * Zoom tables per preview mode and stateless rules over them; each rule clamps to the first and
 * last entry of the table it is given.
 */
#include "graphics/preview/core/PreviewZoom.h"

#include <algorithm>

const std::vector<int> &PreviewZoomTable(int mode)
{
    static const std::vector<int> a{25, 30, 40, 50, 60, 80, 100, 125, 150, 200, 300, 400, 500};
    static const std::vector<int> b{100, 200, 400, 600, 800, 1000, 1200, 1400, 1600, 1800, 2000};
    static const std::vector<int> c{25, 30, 40, 50, 60, 80, 90, 100, 125, 150, 200, 250, 300};
    if (mode == 2)
        return b;
    if (mode == 3)
        return c;
    return a;
}

int PreviewStartZoom(int mode) { return mode == 2 ? 600 : 100; }

bool PreviewFreeZoom(int mode) { return mode == 3; }

int SnapZoom(const std::vector<int> &table, int percent, bool freeZoom)
{
    percent = std::clamp(percent, table.front(), table.back());
    if (freeZoom)
        return percent;
    for (size_t i = 0; i + 1 < table.size(); ++i) {
        const int lo = table[i];
        const int hi = table[i + 1];
        // Between two entries the midpoint decides, with the halving truncated: 110 lies between
        // 100 and 125, midpoint 112, so 100; 112 gives 125.
        if (lo < percent && percent < hi)
            return percent < lo + (hi - lo) / 2 ? lo : hi;
    }
    return percent;
}

int FreeZoomIn(const std::vector<int> &table, int zoom)
{
    // Drops to the multiple of 10 below, then adds 10: 125 gives 130, and 130 gives 140.
    return std::min(table.back(), (zoom / 10 + 1) * 10);
}

int FreeZoomOut(const std::vector<int> &table, int zoom)
{
    // A multiple of 10 steps down by 10 (120 gives 110); another value goes to the multiple below
    // it (125 gives 120).
    const int below = zoom % 10 == 0 ? zoom - 10 : zoom / 10 * 10;
    return std::max(table.front(), below);
}

int ZoomIndex(const std::vector<int> &table, int percent)
{
    const auto it = std::find(table.begin(), table.end(), percent);
    return it == table.end() ? -1 : int(it - table.begin());
}

int FitZoom(const std::vector<int> &table, int mode, int cw, int ch, int ew, int eh, int verticalBarWidth,
            int horizontalBarHeight)
{
    const auto clampZoom = [&table](int z) { return std::clamp(z, table.front(), table.back()); };
    if (ew <= 0 || eh <= 0)
        return clampZoom(100);
    int z = 100;
    // Results are clamped, not snapped. Width fit, table A, client 400 x 300, extent 200 x 200,
    // bar 17: zoom 200 needs height 400, so width 383 gives 191.
    for (int pass = 0; pass < 2; ++pass) {
        const int zx = clampZoom(cw * 100 / ew);
        const int zy = clampZoom(ch * 100 / eh);
        if (mode == -2) {
            z = zx;
            if (eh * z / 100 <= ch)
                break;
            cw -= verticalBarWidth;
        } else if (mode == -3) {
            z = zy;
            if (ew * z / 100 <= cw)
                break;
            ch -= horizontalBarHeight;
        } else {
            z = std::min(zx, zy);
            break;
        }
    }
    return z;
}
