/*
 * Moves the keyboard focus through regions that the owner's callback describes afresh on each
 * call, so hidden or changed panels count at once. Step walks one list made of all regions' stops
 * and wraps at both ends; Jump moves from region to region and lands where EntryOf chooses. The
 * application-wide focus signal feeds a history of recently focused controls, which EntryOf
 * searches newest first to return to the user's last place in a region. StopsIn and
 * SortInReadingOrder help build the regions' stop lists.
 */
#include "mainwindow/FocusWalk.h"

#include <QApplication>

#include <algorithm>

namespace {

// Enough to find the last control of every region of a page.
constexpr size_t kHistory = 64;

// The regions' stops one after another: the single cycle that Tab walks.
std::vector<QWidget *> Flattened(const std::vector<TFocusRegion> &regions)
{
    std::vector<QWidget *> all;
    for (const TFocusRegion &region : regions)
        all.insert(all.end(), region.stops.begin(), region.stops.end());
    return all;
}

Qt::FocusReason ReasonOf(bool forward) { return forward ? Qt::TabFocusReason : Qt::BacktabFocusReason; }

} // namespace

TFocusWalk::TFocusWalk(std::function<std::vector<TFocusRegion>()> regions, QObject *parent)
    : QObject(parent), regions_(std::move(regions))
{
    // focusChanged reports every focus change in the program, inside the regions or not, and every
    // one is recorded.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { FocusChanged(now); });
}

bool TFocusWalk::IsStop(const QWidget *w)
{
    // A widget with a focus proxy is skipped, because the proxy would take the focus instead.
    return w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
           !w->focusProxy();
}

std::vector<QWidget *> TFocusWalk::StopsIn(QWidget *container)
{
    std::vector<QWidget *> stops;
    if (!container || !container->isVisible())
        return stops;
    // The focus chain runs through the whole window and back; the order of
    // making is the order of the controls on the screen.
    for (QWidget *w = container->nextInFocusChain(); w && w != container; w = w->nextInFocusChain()) {
        if (container->isAncestorOf(w) && w->window() == container->window() && IsStop(w))
            stops.push_back(w);
    }
    return stops;
}

void TFocusWalk::SortInReadingOrder(std::vector<QWidget *> &stops, const QWidget *origin)
{
    struct TPlaced {
        QWidget *w;
        QRect r;
    };
    std::vector<TPlaced> placed;
    for (QWidget *w : stops)
        placed.push_back({w, QRect(origin && origin->isAncestorOf(w) ? w->mapTo(origin, QPoint(0, 0)) : w->pos(),
                                   w->size())});
    std::stable_sort(placed.begin(), placed.end(),
                     [](const TPlaced &a, const TPlaced &b) { return a.r.top() < b.r.top(); });
    stops.clear();
    for (size_t first = 0; first < placed.size();) {
        const QRect &head = placed[first].r;
        size_t end = first + 1;
        // A head at top 10 with height 20 takes every control whose top is below 20, while a
        // control at 20 starts the next row. A head of height 0 or 1 takes only controls with the
        // same top.
        while (end < placed.size() && placed[end].r.top() < head.top() + std::max(1, head.height() / 2))
            ++end;
        // The stable sort keeps controls with equal left edges in their vertical order.
        std::stable_sort(placed.begin() + long(first), placed.begin() + long(end),
                         [](const TPlaced &a, const TPlaced &b) { return a.r.left() < b.r.left(); });
        for (size_t i = first; i < end; ++i)
            stops.push_back(placed[i].w);
        first = end;
    }
}

int TFocusWalk::RegionOf(const std::vector<TFocusRegion> &regions, const QWidget *w)
{
    if (!w)
        return -1;
    // Listed stops are matched across all regions first, so a control listed in a later region
    // wins over an earlier region whose container merely holds it.
    for (size_t i = 0; i < regions.size(); ++i) {
        const std::vector<QWidget *> &stops = regions[i].stops;
        if (std::find(stops.begin(), stops.end(), w) != stops.end())
            return int(i);
    }
    for (size_t i = 0; i < regions.size(); ++i) {
        const QWidget *container = regions[i].container;
        if (container && (container == w || container->isAncestorOf(w)))
            return int(i);
    }
    return -1;
}

bool TFocusWalk::Step(QWidget *from, bool forward)
{
    if (!from)
        return false;
    const std::vector<QWidget *> all = Flattened(regions_());
    if (all.empty())
        return false;
    const auto it = std::find(all.begin(), all.end(), from);
    QWidget *target = nullptr;
    if (it != all.end()) {
        const long n = long(all.size());
        const long index = long(it - all.begin());
        // Adding n-1 steps back without a negative remainder: with 5 stops, index 0 backward gives
        // 4, and index 4 forward gives 0.
        target = all[size_t((index + (forward ? 1 : n - 1)) % n)];
    } else {
        // A control the walk does not stop at (one that takes the focus by
        // a click only): on to the nearest stop along the window's order.
        for (QWidget *w = forward ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
             w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) {
            if (std::find(all.begin(), all.end(), w) != all.end()) {
                target = w;
                break;
            }
        }
    }
    if (!target)
        return false;
    target->setFocus(ReasonOf(forward));
    return true;
}

QWidget *TFocusWalk::EntryOf(const TFocusRegion &region) const
{
    // Newest first, so the stop last focused in this region wins; entries whose widgets are gone
    // are null and skipped.
    for (auto it = history_.rbegin(); it != history_.rend(); ++it) {
        QWidget *w = it->data();
        if (w && std::find(region.stops.begin(), region.stops.end(), w) != region.stops.end())
            return w;
    }
    // The set entry counts only while it is still a stop and listed in the region.
    if (region.entry && IsStop(region.entry) &&
        std::find(region.stops.begin(), region.stops.end(), region.entry) != region.stops.end())
        return region.entry;
    // The region's main control: its list, its editor, its preview.
    QWidget *largest = nullptr;
    long largestArea = -1;
    for (QWidget *w : region.stops) {
        const long area = long(w->width()) * long(w->height());
        // Strictly larger, so among equal areas the first one listed wins; a region without stops
        // gives null, and Jump passes over it.
        if (area > largestArea) {
            largest = w;
            largestArea = area;
        }
    }
    return largest;
}

bool TFocusWalk::Jump(QWidget *from, bool forward)
{
    const std::vector<TFocusRegion> regions = regions_();
    const int n = int(regions.size());
    if (n == 0)
        return false;
    const int current = RegionOf(regions, from);
    int index = current;
    // At most n tries. From region 2 of 3 going forward the order is 0, then 1, then 2, which is
    // skipped; a single region is tried again, so F6 lands back inside it. A region with no entry
    // is passed over.
    for (int tried = 0; tried < n; ++tried) {
        if (index < 0)
            index = forward ? 0 : n - 1;
        else
            index = (index + (forward ? 1 : n - 1)) % n;
        if (index == current && n > 1)
            continue;
        if (QWidget *target = EntryOf(regions[size_t(index)])) {
            target->setFocus(ReasonOf(forward));
            return true;
        }
    }
    return false;
}

void TFocusWalk::FocusChanged(QWidget *now)
{
    if (!now)
        return;
    // Drops dead pointers and any earlier record of now, so each control appears once, newest
    // last.
    history_.erase(std::remove_if(history_.begin(), history_.end(),
                                  [now](const QPointer<QWidget> &w) { return !w || w == now; }),
                   history_.end());
    history_.emplace_back(now);
    // Once the cap is passed, the oldest entries are dropped first.
    while (history_.size() > kHistory)
        history_.pop_front();
}
