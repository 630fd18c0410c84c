#pragma once
// The name rules of the controller's SD card: 8.3 names of plain ASCII
// characters. The path checks accept "/" and "\" alike, because they check
// paths of the card and paths taken from files made on Windows.
#include <QChar>
#include <QString>

// "!", "#" to ")", "-", digits, "@", "A"-"Z", "_", "a"-"z", "~"; with path
// characters allowed also ".", "/" and "\".
bool IsValidNameChar(QChar c, bool pathCharsAllowed);
// At most maxLength characters, each a valid name character (empty passes).
bool IsValidNameText(const QString &text, int maxLength);
// NAME.EXT with at most 8 and 3 characters; the name part may be empty.
bool IsValid83Name(const QString &name);
// Every part between separators is a valid 8.3 name; a leading separator is
// accepted, an empty part elsewhere is not. The empty path is valid.
bool IsValid83Path(const QString &path);
// Shorter than 260 characters; one trailing separator is dropped, then the
// rest must be a valid 8.3 path.
bool IsValidShortPath(const QString &path);
