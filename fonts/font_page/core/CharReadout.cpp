/*
 * Builds the status-bar text for one character: its glyph, then its number in decimal or as
 * 0x-prefixed upper-case hex. A code-page font also gets the Unicode value its byte maps to, after
 * a slash. Code 0 gives an empty string.
 */
#include "fonts/font_page/core/CharReadout.h"

#include "foundation/Characters.h"

QString CharReadoutText(uint16_t code, int codePage, bool hex)
{
    if (code == 0)
        return QString();
    // Pads to at least `digits` hex digits but never cuts a longer value: 7 with 2 digits gives
    // "0x07", and 0x1234 with 2 digits stays "0x1234".
    const auto hexText = [](uint32_t v, int digits) {
        return QStringLiteral("0x") + QString::number(v, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
    };
    if (codePage == 65001) {
        const QString ch = QString(QChar(char16_t(code)));
        return QStringLiteral(" ") + ch + QStringLiteral(" (") +
               (hex ? hexText(code, 4) : QString::number(code)) + QLatin1Char(')');
    }
    // A code above 0xFF cannot be a code-page byte, so it is treated like a byte the page does not
    // map: both end in the replacement-character branch.
    const char16_t unicode = code <= 0xFF ? CodePageCharToUnicode(uint8_t(code), codePage) : 0;
    const QString first = hex ? hexText(code, 2) : QString::number(code);
    if (unicode == 0)
        return QStringLiteral(" ") + QChar(0xFFFD) + QStringLiteral(" (") + first + QStringLiteral("/\?\?\?)");
    const QString second = hex ? hexText(unicode, 4) : QString::number(unicode);
    return QStringLiteral(" ") + QChar(unicode) + QStringLiteral(" (") + first + QLatin1Char('/') + second +
           QLatin1Char(')');
}
