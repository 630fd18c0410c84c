/*
 * Converts between colour values and the two literal spellings, and back from the 16-bit one. Each
 * byte is written as two upper-case hexadecimal digits.
 */
#include "ui/dialogs/ColorLiterals.h"

namespace {
QString Hex2(int value) { return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); }

int HexDigit(QChar c)
{
    const int v = QString(c).toInt(nullptr, 16);
    // Any character that is not a hexadecimal digit, including the "_" blank, yields 0 rather than
    // failing.
    return c.isLetterOrNumber() && QStringLiteral("0123456789abcdefABCDEF").contains(c) ? v : 0;
}
} // namespace

QString FormatColorLiteral(TColor color)
{
    return QStringLiteral("\\#") + Hex2(ColorRed(color)) + Hex2(ColorGreen(color)) + Hex2(ColorBlue(color));
}

QString FormatColor16Literal(TColor color)
{
    const int value = ((ColorRed(color) >> 3) << 11) | ((ColorGreen(color) >> 2) << 5) | (ColorBlue(color) >> 3);
    return QStringLiteral("\\X") + Hex2(value & 0xFF) + Hex2(value >> 8);
}

TColor DecodeColor16Literal(const QString &digits)
{
    QString text = digits;
    if (text.startsWith(QLatin1String("\\X"), Qt::CaseInsensitive))
        text = text.mid(2);
    int nibbles[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < text.size(); ++i)
        nibbles[i] = HexDigit(text.at(i));
    const int low = nibbles[0] * 16 + nibbles[1];
    const int high = nibbles[2] * 16 + nibbles[3];
    // Reassembles the value with the second digit pair as the high byte. The channels come back as
    // multiples of 8, 4 and 8, so 0xF800 decodes to red 248.
    const int value = high << 8 | low;
    return MakeColor(((value >> 11) & 0x1F) << 3, ((value >> 5) & 0x3F) << 2, (value & 0x1F) << 3);
}
