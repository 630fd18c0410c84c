#pragma once
// Version texts of controllers and firmware files ("major.minor").
#include <QByteArray>
#include <QString>

#include <cstdint>

// Reads "major.minor" (digits, a point, digits; text after the minor number
// is ignored); each number 0..65535. Returns major * 65536 + minor, or
// throws EVylaError "Found invalid version info: <text>" (the text escaped
// for the message box).
uint32_t ParseVersionText(const QString &text, int &major, int &minor);
uint32_t ParseVersion(const QByteArray &text);
