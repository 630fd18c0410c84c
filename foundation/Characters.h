#pragma once
// Single characters and whole texts between Windows code pages and Unicode,
// character classes, small integer powers and bounded text copies.
//
// Code page 0 (and, where noted, pages above 65519) stands for the program's
// ANSI code page: the setting "AnsiCodePage" in "ProgramOptions", default 1252.
#include <QByteArray>
#include <QChar>
#include <QString>
#include <cstdint>

// The ANSI code page, read from the settings on first use and kept.
int GetAnsiCodePage();

// Test window: lets the tests look inside; the program does not call these.
// Stores a new ANSI code page and uses it from now on; false (and nothing
// changes) when the page is not a single-byte page of the code-page table.
bool SetAnsiCodePage(int page);
// Forgets the kept value, so that the next use reads the setting again.
void ReloadAnsiCodePage();

// The byte as the one UTF-16 unit it stands for in the page, or 0. Pages
// below 1 or above 65519 mean the ANSI code page.
char16_t CodePageCharToUnicode(uint8_t byte, int codePage);
// The one byte of the page that stands for the unit and reads back as it, or
// 0. Pages of 0 or below mean the ANSI code page; others are used unchanged.
uint8_t UnicodeToCodePageChar(char16_t unit, int codePage);
// Whole texts, with the same page rules; what the other side cannot hold
// becomes "?", and an unknown page gives an empty result.
QString CodePageToUnicode(const QByteArray &bytes, int codePage);
QByteArray UnicodeToCodePage(const QString &text, int codePage);

bool IsHexDigitChar(QChar c);
// The combining-mark blocks: U+0300-036F, U+1DC0-1DFF, U+20D0-20FF, U+FE20-FE2F.
bool IsCombiningChar(QChar c);
// False for surrogate units and for NUL, TAB, LF and CR.
bool IsPrintableChar(QChar c);

// base to the power of exponent in 32-bit arithmetic (wrapping); 1 for an
// exponent below 1.
int32_t PowerOfInt(int32_t base, int exponent);
int32_t PowerOfTwo(int n);

// Copy at most n - 1 characters, terminate, and zero the rest of the n
// places, so that fixed-size records come out byte for byte the same. With
// no destination or n <= 0 nothing is written. A null source copies as empty.
char *CopyAnsiText(char *destination, const char *source, int n);
