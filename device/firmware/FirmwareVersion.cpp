#include "device/firmware/FirmwareVersion.h"

#include "foundation/Error.h"

#include <QRegularExpression>

uint32_t ParseVersionText(const QString &text, int &major, int &minor)
{
    // Digits, a point, digits; what follows the minor number is ignored.
    // Each number must fit 0..65535, so a long minor number never spills
    // into the major one.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+)\\.([0-9]+)"));
    const QRegularExpressionMatch m = pattern.match(text);
    bool ok1 = false, ok2 = false;
    uint64_t a = 0, b = 0;
    if (m.hasMatch()) {
        a = m.captured(1).toULongLong(&ok1);
        b = m.captured(2).toULongLong(&ok2);
    }
    if (!ok1 || !ok2 || a > 65535 || b > 65535)
        throw EVylaError(QStringLiteral("Found invalid version info: %1").arg(text.toHtmlEscaped()));
    major = int(a);
    minor = int(b);
    return uint32_t(a * 65536 + b);
}

uint32_t ParseVersion(const QByteArray &text)
{
    int major = 0, minor = 0;
    return ParseVersionText(QString::fromLatin1(text), major, minor);
}
