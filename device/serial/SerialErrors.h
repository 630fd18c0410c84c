#pragma once
// The serial layer's exceptions, its port-name rule and the system error of
// the port layer. Every exception names the port as the user gave it.
#include "foundation/Error.h"

#include <QString>

class EOpenSerialError : public EVylaError {
public:
    EOpenSerialError(const QString &port, const QString &systemText);
};

class EGetCommState : public EVylaError {
public:
    EGetCommState(const QString &port, const QString &systemText);
};

class ESetCommState : public EVylaError {
public:
    // The 115200 hint line is added when the port refused a faster rate as
    // an invalid argument: the usual answer of adapters that cannot go higher.
    ESetCommState(const QString &port, const QString &systemText, int systemCode, int64_t baudRate);
};

class EPurgeComm : public EVylaError {
public:
    EPurgeComm(const QString &port, const QString &systemText);
};

class ENotOpenForWrite : public EVylaError {
public:
    explicit ENotOpenForWrite(const QString &port);
};

// The name messages show: the name as given, "[None]" when empty.
QString SerialDisplayName(const QString &port);

// The device a port name opens: one trailing ':' is dropped; a name that
// begins with '/' is a path; "COMn" (any case, n >= 1) is /dev/ttyS(n-1);
// any other name is below /dev/. Empty for an empty name.
QString SerialDevicePath(const QString &port);

// A system error as the port layer reports it: its text and the errno value
// that stands behind it (never 0 when there is a text).
struct TSerialSystemError {
    QString text;
    int code = 0;
};

// The C library's text of an errno value.
QString SerialErrnoText(int code);
// The errno value whose text is `text` (the port layer gives only texts);
// `fallback` when no errno has that text.
int SerialErrnoOfText(const QString &text, int fallback);
