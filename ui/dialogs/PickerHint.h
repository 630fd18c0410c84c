#pragma once
// The hint of the colour fields: shown at the pointer through the office
// hint, at most once per 50 ms and not again for the same point.
#include "foundation/Color.h"

#include <QElapsedTimer>
#include <climits>
#include <QPoint>
#include <QString>

class QWidget;

// The hint format with "%r", "%g", "%b", "%h", "%s", "%l" (decimal) and
// "%hex" (RRGGBB, upper case) filled in.
QString FormatColorHint(const QString &format, TColor color, int hue, int sat, int lum);

class TOfficeHintThrottle {
public:
    // True when the hint was shown.
    bool Show(QWidget *widget, const QPoint &globalPos, const QString &markup);

private:
    QElapsedTimer timer_;
    QPoint last_{INT_MIN, INT_MIN};
};
