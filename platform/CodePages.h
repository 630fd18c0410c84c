#pragma once
// The Windows code pages the program converts texts with, and the
// conversions between them and Unicode over glibc's iconv. Page numbers here
// are explicit; resolving "the ANSI code page" is the caller's business.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

struct TCodePageInfo {
    int Number;
    const char *IconvName;
    bool SingleByte;
    // Begins with the number and a blank, e.g. "1252 Western European".
    const char *Description;
};

// The row of a page, or nullptr when the table has none.
const TCodePageInfo *FindCodePage(int page);
// True when the page is in the table and iconv can convert it (checked once).
bool IsCodePageAvailable(int page);
// True when the page is available and holds every character in one byte.
bool IsSingleByteCodePage(int page);
// The pages that are available, in ascending order.
std::vector<int> AvailableCodePages();

// One byte of the page as the one UTF-16 unit it stands for; 0 when it does
// not give exactly one unit (undefined byte, lead byte, unavailable page).
char16_t CodePageByteToUnicode(uint8_t byte, int page);
// The one byte that stands for the unit in the page and decodes back to it;
// 0 when there is none (surrogate, character the page lacks, two bytes).
uint8_t UnicodeToCodePageByte(char16_t unit, int page);

// Whole texts. A byte or character the other side cannot hold becomes "?".
// An unavailable page converts nothing (empty result).
QString CodePageBytesToUnicode(const QByteArray &bytes, int page);
QByteArray UnicodeToCodePageBytes(const QString &text, int page);

// Test window: lets the tests look inside; the program does not call these.
// Every row of the table, in ascending page order, whether iconv has it or not.
const std::vector<TCodePageInfo> &CodePageTable();
