/*
 * Converts between the table's Windows code pages and UTF-16 in host byte order through iconv.
 * Each table row has a PageState found by its index: availability is probed once by opening both
 * directions; a single-byte page gets a 256-entry decode table and a 65536-entry encode table
 * built once, after which its conversions need no converter; a multi-byte page uses two lazily
 * opened iconv descriptors behind a mutex. The per-unit calls go through a thread-local cache of
 * the last single-byte page, and the whole-text calls replace what cannot be converted with "?".
 */
#include "platform/CodePages.h"

#include <QtEndian>
#include <array>
#include <cerrno>
#include <iconv.h>
#include <memory>
#include <mutex>

namespace {

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
// Host byte order, so the UTF-16 output can be read straight as char16_t units.
const char *const kUtf16 = "UTF-16LE";
#else
const char *const kUtf16 = "UTF-16BE";
#endif

// Searched linearly by FindCodePage; the row order also fixes the order of AvailableCodePages.
const std::vector<TCodePageInfo> kTable = {
    {437, "CP437", true, "437 OEM United States"},
    {850, "CP850", true, "850 OEM Multilingual Latin 1"},
    {852, "CP852", true, "852 OEM Latin 2"},
    {866, "CP866", true, "866 OEM Cyrillic"},
    {874, "CP874", true, "874 Thai"},
    {932, "CP932", false, "932 Japanese (Shift-JIS)"},
    {936, "CP936", false, "936 Simplified Chinese (GBK)"},
    {949, "CP949", false, "949 Korean"},
    {950, "CP950", false, "950 Traditional Chinese (Big5)"},
    {1250, "CP1250", true, "1250 Central European"},
    {1251, "CP1251", true, "1251 Cyrillic"},
    {1252, "CP1252", true, "1252 Western European"},
    {1253, "CP1253", true, "1253 Greek"},
    {1254, "CP1254", true, "1254 Turkish"},
    {1255, "CP1255", true, "1255 Hebrew"},
    {1256, "CP1256", true, "1256 Arabic"},
    {1257, "CP1257", true, "1257 Baltic"},
    {1258, "CP1258", true, "1258 Vietnamese"},
    {65001, "UTF-8", false, "65001 Unicode (UTF-8)"},
};

// The value iconv_open returns on failure.
const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

// Per page: availability, the lookup tables of a single-byte page (built
// once, then read without a lock from any thread), and the converters of a
// multi-byte page, which only one thread at a time may use.
struct PageState {
    std::once_flag availableOnce;
    bool available = false;

    std::once_flag tablesOnce;
    std::array<char16_t, 256> decode{};
    std::unique_ptr<uint8_t[]> encode; // 65536 entries; 0 = none (except for U+0000)

    std::mutex lock;
    iconv_t toUnicode = kNoDescriptor;
    iconv_t fromUnicode = kNoDescriptor;

    ~PageState()
    {
        if (toUnicode != kNoDescriptor)
            iconv_close(toUnicode);
        if (fromUnicode != kNoDescriptor)
            iconv_close(fromUnicode);
    }
};

PageState &StateOf(const TCodePageInfo *row)
{
    // One state per row in the table's order, indexed by pointer difference, so row must point
    // into kTable, as FindCodePage's results do.
    static std::unique_ptr<PageState[]> states(new PageState[kTable.size()]);
    return states[row - kTable.data()];
}

// Feeds the whole input through the converter, then flushes it: glibc's
// CP1255 and CP1258 hold a base letter back until they know no combining
// mark follows. A character the target lacks, or an invalid or incomplete
// input sequence, becomes the replacement (when one is given) or ends the
// conversion with false. The converter is reset before and after.
bool RunIconv(iconv_t cd, const char *in, size_t length, size_t unitSize, QByteArray &out,
              const QByteArray *replacement)
{
    // Clears any shift state left from an earlier use.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char buffer[512];
    char *input = const_cast<char *>(in);
    size_t left = length;
    bool ok = true;
    while (left > 0) {
        char *output = buffer;
        size_t room = sizeof buffer;
        size_t result = iconv(cd, &input, &left, &output, &room);
        // Output converted in this round is kept even when iconv stopped on an error.
        out.append(buffer, output - buffer);
        if (result != static_cast<size_t>(-1))
            continue;
        // The buffer is full; the next round empties it and continues.
        if (errno == E2BIG)
            continue;
        // Without a replacement, the first bad sequence fails the whole call; out keeps what was
        // converted before it.
        if (!replacement) {
            ok = false;
            break;
        }
        out.append(*replacement);
        // An incomplete sequence at the end gets one replacement and the rest of the input is
        // dropped.
        if (errno != EILSEQ) { // incomplete sequence at the end, or worse
            left = 0;
            break;
        }
        // An invalid sequence is skipped one unit at a time: one byte of page input, or one UTF-16
        // unit.
        size_t skip = unitSize;
        // A surrogate pair is one character: replace it once.
        if (unitSize == 2 && left >= 4) {
            char16_t first = qFromUnaligned<char16_t>(input);
            char16_t second = qFromUnaligned<char16_t>(input + 2);
            if (QChar::isHighSurrogate(first) && QChar::isLowSurrogate(second))
                skip = 4;
        }
        // Never skip past the end of the input.
        skip = std::min(skip, left);
        input += skip;
        left -= skip;
    }
    // Flushing writes out a base letter the converter still holds back; it is done only when the
    // conversion succeeded.
    if (ok) {
        char *output = buffer;
        size_t room = sizeof buffer;
        iconv(cd, nullptr, nullptr, &output, &room);
        out.append(buffer, output - buffer);
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return ok;
}

const TCodePageInfo *AvailableRow(int page)
{
    const TCodePageInfo *row = FindCodePage(page);
    if (!row)
        return nullptr;
    PageState &state = StateOf(row);
    // call_once lets concurrent first callers probe only once; a page counts as available only
    // when both directions open.
    std::call_once(state.availableOnce, [&] {
        iconv_t a = iconv_open(kUtf16, row->IconvName);
        iconv_t b = iconv_open(row->IconvName, kUtf16);
        state.available = a != kNoDescriptor && b != kNoDescriptor;
        if (a != kNoDescriptor)
            iconv_close(a);
        if (b != kNoDescriptor)
            iconv_close(b);
    });
    return state.available ? row : nullptr;
}

// The tables of an available single-byte page, built on first use.
PageState &Tables(const TCodePageInfo *row)
{
    PageState &state = StateOf(row);
    std::call_once(state.tablesOnce, [&] {
        iconv_t cd = iconv_open(kUtf16, row->IconvName);
        // Each byte is converted on its own; a byte that gives no unit or more than one keeps
        // decode 0.
        for (int byte = 0; byte < 256; ++byte) {
            char in = static_cast<char>(byte);
            QByteArray out;
            if (RunIconv(cd, &in, 1, 1, out, nullptr) && out.size() == 2)
                state.decode[byte] = qFromUnaligned<char16_t>(out.constData());
        }
        iconv_close(cd);
        state.encode.reset(new uint8_t[65536]());
        // Going downward, a lower byte is written last and wins: if 0x80 and 0xA0 decoded to the
        // same unit, encode gives 0x80. Byte 0 is left out because encode[0] is already 0.
        for (int byte = 255; byte > 0; --byte) { // the lowest byte wins a shared unit
            if (state.decode[byte] != 0)
                state.encode[state.decode[byte]] = static_cast<uint8_t>(byte);
        }
    });
    return state;
}

// Runs one conversion through a multi-byte page's shared converter.
bool ConvertLocked(const TCodePageInfo *row, bool toUnicode, const char *in, size_t length,
                   QByteArray &out, const QByteArray *replacement)
{
    PageState &state = StateOf(row);
    // The lock covers both the lazy open and the conversion, since a descriptor keeps state
    // between calls.
    std::lock_guard<std::mutex> guard(state.lock);
    iconv_t &cd = toUnicode ? state.toUnicode : state.fromUnicode;
    // Opened on first use and kept until the state is destroyed; a failed open is tried again on
    // the next call.
    if (cd == kNoDescriptor)
        cd = toUnicode ? iconv_open(kUtf16, row->IconvName) : iconv_open(row->IconvName, kUtf16);
    if (cd == kNoDescriptor)
        return false;
    return RunIconv(cd, in, length, toUnicode ? 1 : 2, out, replacement);
}

// The tables of the single-byte page this thread used last, so that a run of
// per-character calls skips the table search.
struct LastSingleBytePage {
    int page = -1;
    const PageState *tables = nullptr;
};
// Per thread, so it needs no lock; the cached pointer stays valid because the states never move.
thread_local LastSingleBytePage lastPage;

const PageState *SingleByteTables(int page)
{
    // A hit skips both the table search and the availability check; only available single-byte
    // pages are ever cached.
    if (lastPage.page == page)
        return lastPage.tables;
    const TCodePageInfo *row = AvailableRow(page);
    if (!row || !row->SingleByte)
        return nullptr;
    lastPage.tables = &Tables(row);
    lastPage.page = page;
    return lastPage.tables;
}

// The two pages whose glibc converters hold back and write base letters with combining marks.
bool IsCombiningPage(const TCodePageInfo *row) { return row->Number == 1255 || row->Number == 1258; }

} // namespace

const std::vector<TCodePageInfo> &CodePageTable() { return kTable; }

const TCodePageInfo *FindCodePage(int page)
{
    for (const TCodePageInfo &row : kTable) {
        if (row.Number == page)
            return &row;
    }
    return nullptr;
}

bool IsCodePageAvailable(int page) { return AvailableRow(page) != nullptr; }

bool IsSingleByteCodePage(int page)
{
    const TCodePageInfo *row = AvailableRow(page);
    return row && row->SingleByte;
}

std::vector<int> AvailableCodePages()
{
    std::vector<int> pages;
    for (const TCodePageInfo &row : kTable) {
        if (IsCodePageAvailable(row.Number))
            pages.push_back(row.Number);
    }
    return pages;
}

char16_t CodePageByteToUnicode(uint8_t byte, int page)
{
    if (const PageState *tables = SingleByteTables(page))
        return tables->decode[byte];
    const TCodePageInfo *row = AvailableRow(page);
    if (!row)
        return 0;
    if (row->SingleByte)
        return Tables(row).decode[byte];
    // One byte of a multi-byte page gives no unit when it is a lead byte, so the result is 0.
    char in = static_cast<char>(byte);
    QByteArray out;
    if (!ConvertLocked(row, true, &in, 1, out, nullptr) || out.size() != 2)
        return 0;
    return qFromUnaligned<char16_t>(out.constData());
}

uint8_t UnicodeToCodePageByte(char16_t unit, int page)
{
    // A lone surrogate half cannot stand for a character in any page.
    if (QChar::isSurrogate(unit))
        return 0;
    if (const PageState *tables = SingleByteTables(page))
        return tables->encode[unit];
    const TCodePageInfo *row = AvailableRow(page);
    if (!row)
        return 0;
    if (row->SingleByte)
        return Tables(row).encode[unit];
    QByteArray out;
    // A unit that needs more than one byte gives 0; with UTF-8 only units up to U+007F get
    // through.
    if (!ConvertLocked(row, false, reinterpret_cast<const char *>(&unit), 2, out, nullptr)
        || out.size() != 1)
        return 0;
    uint8_t byte = static_cast<uint8_t>(out[0]);
    // The byte is kept only if it decodes back to the same unit.
    return CodePageByteToUnicode(byte, page) == unit ? byte : 0;
}

QString CodePageBytesToUnicode(const QByteArray &bytes, int page)
{
    const TCodePageInfo *row = AvailableRow(page);
    if (!row || bytes.isEmpty())
        return QString();
    if (row->SingleByte) {
        const PageState &state = Tables(row);
        QString text(bytes.size(), Qt::Uninitialized);
        QChar *out = text.data();
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            uint8_t byte = static_cast<uint8_t>(bytes[i]);
            char16_t unit = state.decode[byte];
            // A byte without a unit becomes "?"; byte 0 stays U+0000 because its 0 entry is a real
            // mapping.
            out[i] = (unit == 0 && byte != 0) ? QChar(u'?') : QChar(unit);
        }
        return text;
    }
    // The replacement goes straight into the UTF-16 output, so it is two bytes long.
    static const QByteArray question = QByteArray("?\0", 2);
    QByteArray out;
    // With a replacement RunIconv does not report failure; false here only means the converter
    // could not be opened, which leaves out empty.
    ConvertLocked(row, true, bytes.constData(), size_t(bytes.size()), out, &question);
    return QString(reinterpret_cast<const QChar *>(out.constData()), out.size() / 2);
}

QByteArray UnicodeToCodePageBytes(const QString &text, int page)
{
    const TCodePageInfo *row = AvailableRow(page);
    if (!row || text.isEmpty())
        return QByteArray();
    static const QByteArray question("?");
    if (!row->SingleByte) {
        QByteArray out;
        // The input length is in bytes: two per UTF-16 unit.
        ConvertLocked(row, false, reinterpret_cast<const char *>(text.utf16()), size_t(text.size()) * 2,
                      out, &question);
        return out;
    }
    const PageState &state = Tables(row);
    QByteArray out;
    out.reserve(text.size());
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype count = text.size();
    for (qsizetype i = 0; i < count; ++i) {
        char16_t unit = units[i];
        uint8_t byte = state.encode[unit];
        // Unit 0 maps to byte 0 genuinely and must not be taken for a missing character.
        if (byte != 0 || unit == 0) {
            out.append(static_cast<char>(byte));
            continue;
        }
        // A surrogate pair is one character: one "?" and both halves skipped.
        if (QChar::isHighSurrogate(unit) && i + 1 < count && QChar::isLowSurrogate(units[i + 1])) {
            out.append('?');
            ++i;
            continue;
        }
        // A precomposed letter that these pages write as base letter and mark.
        if (IsCombiningPage(row) && !QChar::isSurrogate(unit)) {
            QByteArray composed;
            if (ConvertLocked(row, false, reinterpret_cast<const char *>(&unit), 2, composed, nullptr)
                && !composed.isEmpty()) {
                out.append(composed);
                continue;
            }
        }
        out.append('?');
    }
    return out;
}
