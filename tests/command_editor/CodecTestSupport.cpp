/*
 * Hex drops every space before decoding, and ToHex prints upper-case bytes separated by single
 * spaces.
 */
#include "CodecTestSupport.h"

namespace codectest {

QByteArray Hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

QString ToHex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex(' ').toUpper()); }

} // namespace codectest
