#pragma once
// The line format that the debug log and the build trace log share:
// a start line, then "%8d %8d: text" with the milliseconds since the start
// and since the previous line. Written as UTF-8, so that no character can
// break the stream.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace vylalog {

// Milliseconds of a monotonic clock (stands in for the multimedia timer).
uint32_t Ticks();
// "Start date/time: " and the local date and time, with the line end.
QByteArray StartLine();
// "%8d %8d: " elapsed, delta, then the text and the line end.
QByteArray TimedLine(int32_t elapsed, int32_t delta, const QString &text);
// The text that a program writes when it ends; as the first text of a log
// it starts nothing.
inline const QString &TerminatingText()
{
    static const QString text = QStringLiteral("** Terminating **");
    return text;
}

} // namespace vylalog
