/*
 * Formats debug and trace log lines as UTF-8 bytes, each ending in a newline.
 */
#include "foundation/LogLine.h"

#include <QDateTime>
#include <QLocale>
#include <chrono>
#include <cstdio>

namespace vylalog {

uint32_t Ticks()
{
    using namespace std::chrono;
    // Truncated to 32 bits, so the count wraps about every 49.7 days.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

QByteArray StartLine()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    QString text = QStringLiteral("Start date/time: ") + locale.toString(now.date(), QLocale::ShortFormat)
        + QLatin1Char(' ') + now.time().toString(QStringLiteral("HH:mm:ss"));
    return text.toUtf8() + '\n';
}

QByteArray TimedLine(int32_t elapsed, int32_t delta, const QString &text)
{
    // 32 bytes hold the widest case: two 11-character numbers, the space, ": " and the terminator.
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%8d %8d: ", int(elapsed), int(delta));
    return QByteArray(prefix) + text.toUtf8() + '\n';
}

} // namespace vylalog
