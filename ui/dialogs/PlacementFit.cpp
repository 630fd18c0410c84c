/*
 * Computes where a stored window rectangle and size come back on the current desktop and scale, in
 * 64-bit arithmetic so that damaged stored values cannot overflow before they are checked.
 */
#include "ui/dialogs/PlacementFit.h"

#include <algorithm>

QRect FitToDesktop(const TPlacementRect &rect, const QRect &desktop, int monitors)
{
    const int64_t dl = desktop.left(), dt = desktop.top();
    const int64_t dw = desktop.width(), dh = desktop.height();
    const int64_t w = rect.Width(), h = rect.Height();
    if (w <= 0 || h <= 0 || w > dw || h > dh) {
        // Example: a 3840-wide desktop with 2 monitors gives 3840 * 0.75 / 2 = 1440; max(1,
        // monitors) keeps a zero or negative count from dividing by zero.
        const int64_t fw = int64_t(double(dw) * 0.75 / std::max(1, monitors));
        const int64_t fh = int64_t(double(dh) * 0.75);
        return QRect(int(dl + 50), int(dt + 50), int(fw), int(fh));
    }
    if (rect.left >= dl && rect.top >= dt && rect.right <= dl + dw && rect.bottom <= dt + dh)
        return QRect(int(rect.left), int(rect.top), int(w), int(h));
    // Partly or wholly off the desktop (a monitor that is gone): keep the size,
    // which already fits, and bring it in near the top-left corner.
    int64_t left = dl + 50, top = dt + 50;
    // w is at most dw here, so pulling left back never moves it left of the desktop.
    if (left + w > dl + dw)
        left = dl + dw - w;
    if (top + h > dt + dh)
        top = dt + dh - h;
    return QRect(int(left), int(top), int(w), int(h));
}

TScaledSize SizeForScale(const QSize &restored, double storedRatio, double currentRatio, const QSize &room)
{
    // The 0.1% margin treats ratios that differ only by rounding as the same scale; stored 1.0 and
    // current 1.5 turn 800x600 into 1200x900, capped at 1e6 so the int conversion stays in range.
    if (storedRatio <= 0 || currentRatio <= storedRatio * 1.001)
        return {restored, false};
    const double grow = currentRatio / storedRatio;
    const QSize was(int(std::min<double>(restored.width() * grow + 0.5, 1e6)),
                    int(std::min<double>(restored.height() * grow + 0.5, 1e6)));
    if (was.width() <= room.width() && was.height() <= room.height())
        return {was, false};
    return {was.boundedTo(room), true};
}
