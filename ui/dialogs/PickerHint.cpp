/*
 * Fills the colour hint's placeholders and shows that hint through the shared office hint, held
 * back by a throttle that remembers the last point shown and the time of the last show.
 */
#include "ui/dialogs/PickerHint.h"

#include "ui/kit/OfficeHint.h"

#include <climits>

QString FormatColorHint(const QString &format, TColor color, int hue, int sat, int lum)
{
    QString text = format;
    // Packs the channels as 0xRRGGBB and pads to six hex digits, e.g. red 255, green 0, blue 16
    // gives "FF0010".
    const QString hex = QStringLiteral("%1").arg((ColorRed(color) << 16) | (ColorGreen(color) << 8) | ColorBlue(color), 6, 16,
                                                 QLatin1Char('0')).toUpper();
    // "%hex" must be replaced before "%h", or "%h" would take its first two characters and leave
    // "ex" behind.
    text.replace(QLatin1String("%hex"), hex);
    text.replace(QLatin1String("%r"), QString::number(ColorRed(color)));
    text.replace(QLatin1String("%g"), QString::number(ColorGreen(color)));
    text.replace(QLatin1String("%b"), QString::number(ColorBlue(color)));
    text.replace(QLatin1String("%h"), QString::number(hue));
    text.replace(QLatin1String("%s"), QString::number(sat));
    text.replace(QLatin1String("%l"), QString::number(lum));
    return text;
}

bool TOfficeHintThrottle::Show(QWidget *widget, const QPoint &globalPos, const QString &markup)
{
    // The first call always passes, since last_ starts at INT_MIN and the timer is invalid until
    // the first show.
    if (globalPos == last_ || (timer_.isValid() && timer_.elapsed() < 50))
        return false;
    TOfficeHint *hint = TOfficeHint::Instance();
    if (!hint)
        return false;
    // Point and timer change only once a hint exists, so a missing hint does not hold back later
    // calls.
    last_ = globalPos;
    timer_.start();
    hint->ShowHintAt(widget, globalPos, markup);
    return true;
}
