/*
 * Builds the serial layer's error messages and converts port names and errno values to text and
 * back. Each exception message puts the port's display name and a system text into a fixed format.
 * The errno texts come from the C library and are matched back to codes by searching through them.
 */
#include "device/serial/SerialErrors.h"

#include <cerrno>
#include <cstring>

namespace {

QString Message(const char *format, const QString &port, const QString &systemText)
{
    return QString::fromLatin1(format).arg(SerialDisplayName(port), systemText);
}

} // namespace

EOpenSerialError::EOpenSerialError(const QString &port, const QString &systemText)
    : EVylaError(Message("Error opening serial port '%1'\n%2", port, systemText))
{
}

EGetCommState::EGetCommState(const QString &port, const QString &systemText)
    : EVylaError(Message("Error getting the state of the serial port '%1'\n%2", port, systemText))
{
}

// The hint is chosen only for EINVAL with a rate above 115200. For example, 230400 refused with
// EINVAL gets the extra line; 115200 refused the same way does not.
ESetCommState::ESetCommState(const QString &port, const QString &systemText, int systemCode, int64_t baudRate)
    : EVylaError(Message(systemCode == EINVAL && baudRate > 115200
                             ? "Error setting the state of the serial port '%1'\n%2\n\rProbably the selected COM "
                               "port does not support baud rates greater than 115200 baud."
                             : "Error setting the state of the serial port '%1'\n%2",
                         port, systemText))
{
}

EPurgeComm::EPurgeComm(const QString &port, const QString &systemText)
    : EVylaError(Message("Error purging the serial port '%1'\n%2", port, systemText))
{
}

ENotOpenForWrite::ENotOpenForWrite(const QString &port)
    : EVylaError(QStringLiteral("The serial port '%1': is not opened for write").arg(SerialDisplayName(port)))
{
}

QString SerialDisplayName(const QString &port)
{
    return port.isEmpty() ? QStringLiteral("[None]") : port;
}

QString SerialDevicePath(const QString &port)
{
    QString name = port;
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    if (name.isEmpty())
        return QString();
    if (name.startsWith(QLatin1Char('/')))
        return name;
    // Example: "com3:" loses its colon, the digits "3" pass every check, and the name opens
    // /dev/ttyS2. "COM0" fails n >= 1 and falls through to /dev/COM0.
    if (name.size() > 3 && name.left(3).compare(QLatin1String("com"), Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const QString digits = name.mid(3);
        const qlonglong n = digits.toLongLong(&ok);
        // Digits only: "COM+3" or "COM 3" are names of their own.
        bool allDigits = true;
        for (QChar c : digits)
            allDigits = allDigits && c.isDigit();
        if (ok && allDigits && n >= 1 && n <= 1000000)
            return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    }
    return QStringLiteral("/dev/") + name;
}

QString SerialErrnoText(int code)
{
    char buffer[256];
    buffer[0] = 0;
    // The GNU form of strerror_r returns a pointer that may or may not point into buffer, so that
    // pointer is preferred whenever it is set.
    const char *text = strerror_r(code, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text ? text : buffer);
}

int SerialErrnoOfText(const QString &text, int fallback)
{
    if (text.isEmpty())
        return fallback;
    // Codes 1 to 133 are tried in order, so when two codes share a text the lower one wins. A text
    // that matches none formats all 133 texts before returning fallback.
    for (int code = 1; code < 134; ++code) {
        if (SerialErrnoText(code) == text)
            return code;
    }
    return fallback;
}
