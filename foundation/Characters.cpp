/*
 * Converts between code-page bytes and UTF-16 through the platform code-page table, resolving an
 * unset page to the program's ANSI page. It also supplies small character tests, a wrapping
 * integer power and a zero-padded text copy. The ANSI page is read once from the program options
 * and cached in an atomic. A cached 0 means the option must be read again: ReloadAnsiCodePage sets
 * 0, and SetAnsiCodePage stores the new page directly.
 */
#include "foundation/Characters.h"

#include "platform/CodePages.h"

#include "foundation/ProgramOptions.h"

#include <atomic>

namespace {

const int kDefaultAnsiCodePage = 1252;
const char *const kAnsiCodePageKey = "AnsiCodePage";

// 0 while the setting has not been read.
std::atomic<int> cachedAnsiCodePage{0};

// " 1251 " gives 1251 when that is a single-byte page of the table, while "abc" or an empty
// setting gives 1252.
int ValidAnsiCodePage(const QString &stored)
{
    bool ok = false;
    const int page = stored.trimmed().toInt(&ok);
    return ok && IsSingleByteCodePage(page) ? page : kDefaultAnsiCodePage;
}

} // namespace

int GetAnsiCodePage()
{
    // Two threads may both see 0 and both read the setting; the later store wins.
    int page = cachedAnsiCodePage.load(std::memory_order_acquire);
    if (page == 0) {
        page = ValidAnsiCodePage(ReadProgramOption(kAnsiCodePageKey));
        cachedAnsiCodePage.store(page, std::memory_order_release);
    }
    return page;
}

bool SetAnsiCodePage(int page)
{
    if (!IsSingleByteCodePage(page))
        return false;
    // The option is written before the cache, so a later reload reads the same page.
    WriteProgramOption(kAnsiCodePageKey, QString::number(page));
    cachedAnsiCodePage.store(page, std::memory_order_release);
    return true;
}

void ReloadAnsiCodePage() { cachedAnsiCodePage.store(0, std::memory_order_release); }

char16_t CodePageCharToUnicode(uint8_t byte, int codePage)
{
    // Unlike UnicodeToCodePageChar, pages above 65519 also fall back to the ANSI page here.
    if (codePage < 1 || codePage > 65519)
        codePage = GetAnsiCodePage();
    return CodePageByteToUnicode(byte, codePage);
}

uint8_t UnicodeToCodePageChar(char16_t unit, int codePage)
{
    if (codePage <= 0)
        codePage = GetAnsiCodePage();
    return UnicodeToCodePageByte(unit, codePage);
}

QString CodePageToUnicode(const QByteArray &bytes, int codePage)
{
    if (codePage < 1 || codePage > 65519)
        codePage = GetAnsiCodePage();
    return CodePageBytesToUnicode(bytes, codePage);
}

QByteArray UnicodeToCodePage(const QString &text, int codePage)
{
    if (codePage <= 0)
        codePage = GetAnsiCodePage();
    return UnicodeToCodePageBytes(text, codePage);
}

bool IsHexDigitChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

bool IsCombiningChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0300 && u <= 0x036F) || (u >= 0x1DC0 && u <= 0x1DFF)
        || (u >= 0x20D0 && u <= 0x20FF) || (u >= 0xFE20 && u <= 0xFE2F);
}

bool IsPrintableChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 0xD800 && u <= 0xDFFF)
        return false;
    return u != 0 && u != u'\t' && u != u'\n' && u != u'\r';
}

// Square-and-multiply. For 3^5: rest 5 gives result 3 and factor 9, rest 2 gives factor 81, and
// rest 1 gives result 243. An exponent of 0 or below skips the loop and returns 1.
int32_t PowerOfInt(int32_t base, int exponent)
{
    // Unsigned, so that overflow wraps as the callers expect instead of
    // being undefined.
    uint32_t result = 1;
    uint32_t factor = static_cast<uint32_t>(base);
    for (int rest = exponent; rest > 0; rest >>= 1) {
        if (rest & 1)
            result *= factor;
        factor *= factor;
    }
    return static_cast<int32_t>(result);
}

int32_t PowerOfTwo(int n) { return PowerOfInt(2, n); }

namespace {
// Copying stops at n-1 places or at the source's terminator, and the rest is zero-filled. "abc"
// with n 6 gives a,b,c,0,0,0, and "abcdef" with n 4 gives a,b,c,0.
template <typename Char>
Char *CopyText(Char *destination, const Char *source, int n)
{
    if (!destination || n <= 0)
        return destination;
    int i = 0;
    if (source) {
        for (; i < n - 1 && source[i] != 0; ++i)
            destination[i] = source[i];
    }
    for (; i < n; ++i)
        destination[i] = 0;
    return destination;
}
} // namespace

char *CopyAnsiText(char *destination, const char *source, int n) { return CopyText(destination, source, n); }
