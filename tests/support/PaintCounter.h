#pragma once
// Counts the paint events a widget receives, to check how often a change
// reaches the screen.
#include <QtCore/QEvent>
#include <QtCore/QObject>

namespace vylatest {

struct TPaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace vylatest
