#pragma once
// The keyboard's way through a window made of regions: the ribbon and the
// panels of the page below it. Tab and Shift+Tab walk every control that
// takes the focus, region after region, and round again (Ctrl+Tab walks on
// from a text editor, which keeps Tab for itself); F6 (with Shift
// backwards) jumps from region to region and lands where the user last was
// in that region, else on its main control.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <vector>

struct TFocusRegion {
    // The region's frame (the ribbon, a dock panel, the File view's menu).
    QWidget *container = nullptr;
    // Its controls in walking order.
    std::vector<QWidget *> stops;
    // Where a jump lands without a remembered control; null: the largest stop.
    QWidget *entry = nullptr;
};

class TFocusWalk : public QObject {
public:
    // regions: what the user sees now, in walking order.
    explicit TFocusWalk(std::function<std::vector<TFocusRegion>()> regions, QObject *parent = nullptr);

    // Tab (forward) or Shift+Tab from the focused control; false when no
    // region has a control to go to (the caller walks its own way then).
    bool Step(QWidget *from, bool forward);
    // F6 (forward) or Shift+F6; from a control outside every region the
    // jump starts before the first region.
    bool Jump(QWidget *from, bool forward);

    // A control the Tab key stops at: shown, enabled, taking the focus by
    // Tab, without a proxy that takes it instead.
    static bool IsStop(const QWidget *w);
    // The stops inside container, in the window's focus order.
    static std::vector<QWidget *> StopsIn(QWidget *container);
    // Stops in the order a reader meets them on the screen: row by row (a
    // control that starts in the upper half of a row's first control
    // belongs to that row), each row from left to right.
    static void SortInReadingOrder(std::vector<QWidget *> &stops, const QWidget *origin);
    // The region holding w (-1: none).
    static int RegionOf(const std::vector<TFocusRegion> &regions, const QWidget *w);

private:
    void FocusChanged(QWidget *now);
    QWidget *EntryOf(const TFocusRegion &region) const;

    std::function<std::vector<TFocusRegion>()> regions_;
    // The controls that had the focus, newest last.
    std::deque<QPointer<QWidget>> history_;
};
