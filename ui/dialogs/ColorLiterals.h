#pragma once
// The controller's colour literals as the command language writes them:
// "\#RRGGBB" (24-bit) and "\XLLHH" (a 16-bit 5-6-5 value, low byte first).
#include "foundation/Color.h"

#include <QString>

QString FormatColorLiteral(TColor color);
QString FormatColor16Literal(TColor color);
// The colour of a 5-6-5 value given as four hexadecimal digits, low byte
// first ("1F00" is pure blue); each channel is shifted up without filling
// the low bits. A leading "\X" is allowed; blanks ("_") and anything that is
// not a hexadecimal digit count as 0.
TColor DecodeColor16Literal(const QString &digits);
