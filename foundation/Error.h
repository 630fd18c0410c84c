#pragma once
// The program's internal error: an exception whose text names its origin,
// "TClass::Method() - reason".
#include <QString>
#include <stdexcept>

class EVylaError : public std::runtime_error {
public:
    explicit EVylaError(const QString &text);
    EVylaError(const QString &origin, const QString &reason);

    // The whole text as the user sees it.
    QString Text() const { return QString::fromUtf8(what()); }
};

// Throws EVylaError with "origin - reason".
[[noreturn]] void ThrowError(const QString &origin, const QString &reason);
