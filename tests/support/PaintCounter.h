#pragma once
// Counts the events of one type a widget receives: its paints, to check how
// often a change reaches the screen, or its shows, to check that it does not
// come up on the way to another state.
#include <QtCore/QEvent>
#include <QtCore/QObject>

namespace vylatest {

struct TEventCounter : QObject {
    explicit TEventCounter(QEvent::Type counted) : counted_(counted) {}
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == counted_)
            ++count;
        return false;
    }

private:
    QEvent::Type counted_;
};

struct TPaintCounter : TEventCounter {
    TPaintCounter() : TEventCounter(QEvent::Paint) {}
    int &paints = count;
};

} // namespace vylatest
