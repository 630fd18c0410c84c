#pragma once
// Small helpers shared by the codec tests.
#include <QByteArray>
#include <QString>

namespace codectest {

// "AA 44 4C" -> the bytes; blanks between bytes are optional.
QByteArray Hex(const char *text);
// The bytes as "AA 44 4C".
QString ToHex(const QByteArray &bytes);

} // namespace codectest
