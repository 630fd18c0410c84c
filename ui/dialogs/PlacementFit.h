#pragma once
// Fitting a stored window rectangle to the desktop. Headless: the numbers
// come from a settings file that may be damaged or written on a machine with
// other monitors, so everything is computed in 64 bits before it becomes a
// QRect again.
#include <QRect>

#include <cstdint>

// A rectangle as it is read from storage: right and bottom exclusive.
struct TPlacementRect {
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;

    int64_t Width() const { return right - left; }
    int64_t Height() const { return bottom - top; }
    static TPlacementRect FromQRect(const QRect &r) { return {r.left(), r.top(), int64_t(r.left()) + r.width(), int64_t(r.top()) + r.height()}; }
};

// The rectangle moved or sized so that it lies on the desktop (the union of
// all screens, `monitors` of them):
// - larger than the desktop or empty: three quarters of the desktop (the
//   width divided by the monitor count) at desktop left/top + 50;
// - wholly inside: unchanged;
// - otherwise: moved to desktop left/top + 50 with its size, pushed back
//   inside where it would cross the right or bottom edge.
QRect FitToDesktop(const TPlacementRect &rect, const QRect &desktop, int monitors);

// A size stored at one scale and restored at another. The store holds the
// screen's pixels, so at a larger scale the window comes back smaller in
// the units its content is laid out in, and that content (tabs, status
// texts, lists) no longer fits it. Such a size grows back to what it was
// at its own scale when `room` (the work area less the window's frame)
// holds that; otherwise it takes the room and `tooSmall` is set (the
// caller may start the window maximised). At the same or a smaller scale
// the size stays.
struct TScaledSize {
    QSize size;
    bool tooSmall = false;
};
TScaledSize SizeForScale(const QSize &restored, double storedRatio, double currentRatio, const QSize &room);
