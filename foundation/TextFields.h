#pragma once
// Field splitting of one line of text, as the Java debugger's information
// and session files are written: blanks at the start are skipped, a double
// quote toggles a quoted stretch (and belongs to no field) unless
// plainQuotes, the separator outside quotes ends a field, and each field is
// trimmed of the characters 0 to 32 at both ends. Other Unicode spaces, such
// as U+00A0, are characters of the field.
#include <QChar>
#include <QString>

// Number of fields; 0 for an empty or all-blank text.
int CountWStrFields(const QString &text, QChar separator, bool plainQuotes);
// Field n (from 0), trimmed; "" when the text has fewer than n + 1 fields.
QString GetWStrField(const QString &text, int n, QChar separator, bool plainQuotes);
// The text without leading and trailing characters 0 to 32. Unless
// keepSource, the argument is trimmed as well.
QString TrimWStr(QString &text, bool keepSource);
