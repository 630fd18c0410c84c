/*
 * Builds the program's exception from QString text converted to UTF-8; the two-part form joins
 * origin and reason with " - ".
 */
#include "foundation/Error.h"

EVylaError::EVylaError(const QString &text) : std::runtime_error(text.toStdString()) {}

EVylaError::EVylaError(const QString &origin, const QString &reason)
    : std::runtime_error((origin + " - " + reason).toStdString())
{
}

void ThrowError(const QString &origin, const QString &reason)
{
    throw EVylaError(origin, reason);
}
