/*
 * Reads and writes the text fields inside fixed record bytes: 8-bit fields as raw bytes, UTF-16
 * fields as little-endian units through GetU16 and PutU16. Each reader stops at the first zero or
 * at the field's end.
 */
#include "project/RecordBytes.h"

#include <algorithm>

namespace vylabytes {

QByteArray GetText8(const uint8_t *p, size_t size)
{
    size_t n = 0;
    while (n < size && p[n] != 0)
        ++n;
    return QByteArray(reinterpret_cast<const char *>(p), qsizetype(n));
}

void PutText8(uint8_t *p, size_t size, const QByteArray &text)
{
    if (size == 0)
        return;
    // A zero-size field is left alone; a 5-byte text in a 4-byte field keeps 3 bytes, then a 0.
    size_t n = std::min(size - 1, size_t(text.size()));
    for (size_t i = 0; i < n; ++i)
        p[i] = uint8_t(text[qsizetype(i)]);
    for (size_t i = n; i < size; ++i)
        p[i] = 0;
}

QString GetText16(const uint8_t *p, size_t units)
{
    QString s;
    for (size_t i = 0; i < units; ++i) {
        uint16_t u = GetU16(p + 2 * i);
        if (u == 0)
            break;
        s.append(QChar(u));
    }
    return s;
}

void PutText16(uint8_t *p, size_t units, const QString &text)
{
    if (units == 0)
        return;
    size_t n = std::min(units - 1, size_t(text.size()));
    // Each QChar is stored as one unit, so a character outside the BMP takes two units.
    for (size_t i = 0; i < n; ++i)
        PutU16(p + 2 * i, text[qsizetype(i)].unicode());
    for (size_t i = n; i < units; ++i)
        PutU16(p + 2 * i, 0);
}

} // namespace vylabytes
