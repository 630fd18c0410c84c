#pragma once
// Regular expressions (multi-line, case-sensitive), whole text files and
// single lines of them read through the ANSI code page, and a small
// arithmetic helper. An invalid pattern raises EVylaError naming the
// function and the error.
#include <QString>

// The given capture group of the first match; "" when there is none.
QString RegexGroupValue(const QString &pattern, const QString &text, int group);
// Replaces every match. In the replacement "$0" to "$99" and "${n}" stand
// for groups; everything else, a backslash included, is literal. With escape
// the pattern is first passed through RegexEscape.
QString RegexReplace(const QString &text, const QString &pattern, const QString &replacement, bool escape);
QString RegexRemove(const QString &text, const QString &pattern, bool escape);
// The text without leading and trailing characters up to U+0020, with a
// backslash before each of . \ + * ? ^ $ [ ] { } ( ) | /
QString RegexEscape(const QString &text);

// The whole file, a CR before an LF dropped; "" when it cannot be read or is
// larger than 64 MiB.
QString LoadTextFile(const QString &path);
// Line number lineNumber (from 1) without its line end; "" when there is no
// such line.
QString ReadFileLine(const QString &path, int lineNumber);

// a modulo n in 0 to n-1 for positive n, also for negative a; 0 for n = 0.
int WrapModulo(int a, int n);

// Bytes of a text file without a byte-order mark: UTF-8 when they are valid
// UTF-8, else the given code page (0 or less: the "AnsiCodePage" page).
// A pure ASCII text reads the same either way.
QString DecodeUnmarkedText(const QByteArray &bytes, int codePage = 0);
