/*
 * Maps parameter-table rows to the parameter editor's control kinds and writes values as escape
 * text for its controls. GetControlKind splits row.type into a kind (low byte) and a form (next
 * byte) to pick a control, and FindFreeSlot finds a slot of that kind. FindSubRow and NextSubRow
 * walk the option or bit rows "<key>.<n>" that follow a parameter row in ParamTable. GetRangeText
 * takes its bound texts and values from TParamLookup::GetLimitText. FormatValueText escapes every
 * byte that would not read back as the same byte.
 */
#include "command_reference/values/ParamValueForms.h"

#include "command_reference/vocabulary/ParamLookup.h"
#include "foundation/Characters.h"
#include "platform/CodePages.h"

#include <algorithm>

int GetControlKind(const param_desc_t &row, bool &byName, bool &animatedOnly)
{
    const int kind = ParamKind(row);
    const int form = ParamForm(row);
    switch (kind) {
    case 0: case 1: case 3: case 4: case 8: case 14: case 19:
        return ck_Number;
    case 2: return ck_Options;
    // For this kind, form 2 is edited as text and forms above 2 have no control; forms 0 and 1 use
    // the item drop-down, and form 1 chooses by name.
    case 5:
        if (form == 2)
            return ck_Text;
        if (form > 2)
            return ck_None;
        byName = form == 1;
        // Key characters are 16-bit, so only the low byte of the first one is compared.
        animatedOnly = row.key != nullptr && (row.key[0] & 0xFF) == 0xF9;
        return ck_Items;
    case 6: case 20:
        if (form > 1)
            return ck_None;
        byName = form == 1;
        animatedOnly = false;
        return ck_Items;
    case 7: return ck_Color;
    case 9: case 17: case 21: return ck_Memo;
    case 10: case 11: return ck_Check;
    case 12: return ck_Scanline;
    case 15: case 16: return ck_AnyText;
    case 18: return ck_Char;
    default: return ck_None;
    }
}

int FindFreeSlot(const std::vector<TSlotUse> &pool, int kind)
{
    // ck_AnyText has no slots of its own and is served by a ck_Text slot.
    const int wanted = kind == ck_AnyText ? ck_Text : kind;
    for (size_t i = 0; i < pool.size(); ++i)
        if (!pool[i].inUse && pool[i].kind == wanted)
            return int(i);
    return -1;
}

int FindSubRow(int row, int number)
{
    if (row < 0 || row >= ParamTableRows || ParamTable[row].key == nullptr)
        return -1;
    // A sub-row key is the parent's first key character, a dot and the number, e.g. "x.3".
    const QString key = QChar(ParamTable[row].key[0]) + QLatin1Char('.') + QString::number(number);
    // The scan runs until the table's row with a null key, so a sub-row that does not exist costs
    // a scan to the end of the table.
    for (int r = row; r < ParamTableRows && ParamTable[r].key != nullptr; ++r)
        if (QString::fromUtf16(ParamTable[r].key) == key)
            return r;
    return -1;
}

int NextSubRow(int row, int &number)
{
    if (row < 0 || row >= ParamTableRows || ParamTable[row].key == nullptr) {
        number = -1;
        return -1;
    }
    const param_desc_t &p = ParamTable[row];
    // Bit and option numbers are small; a symbolic bound is no number here.
    const int64_t last = std::min<int64_t>(p.maximum, 255);
    // The loop starts at the caller's number, raised to the row's minimum; passing the last found
    // number plus one steps through all the sub-rows in order.
    for (int64_t n = std::max<int64_t>(number, p.minimum); n <= last; ++n) {
        const int found = FindSubRow(row, int(n));
        if (found >= 0) {
            number = int(n);
            return found;
        }
    }
    number = -1;
    return -1;
}

QString GetRangeText(const param_desc_t &row, int64_t &minimum, int64_t &maximum)
{
    const int kind = int(row.type);
    const QString low = TParamLookup::GetLimitText(row.minimum, kind, minimum);
    const QString high = TParamLookup::GetLimitText(row.maximum, kind, maximum);
    // A low text ending in "/" lists special values and is joined with a blank; any other low text
    // is joined with " ... ", as in "0 ... 255".
    return low + (low.endsWith(QLatin1Char('/')) ? QStringLiteral(" ") : QStringLiteral(" ... ")) + high;
}

QString FormatWords(const std::vector<uint8_t> &bytes)
{
    QString text;
    // Two bytes make one word, high byte first: 0x12 0x34 give "\X1234".
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += QString::asprintf("\\X%X", unsigned((bytes[i] << 8) | bytes[i + 1]));
    return text;
}

namespace {

bool IsHex(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The character of one byte when it reads back as the same byte, else 0.
char16_t MappedChar(uint8_t byte, int codePage)
{
    const char16_t c = CodePageCharToUnicode(byte, codePage);
    if (c == 0)
        return 0;
    // The reverse check uses the ANSI page when codePage is outside 1 ... 65519.
    const int page = codePage > 0 && codePage <= 65519 ? codePage : GetAnsiCodePage();
    // Bytes below 0x80 are taken without the reverse check.
    if (byte < 0x80)
        return c;
    return UnicodeToCodePageChar(c, page) == byte ? c : 0;
}

} // namespace

QString FormatValueText(const std::vector<uint8_t> &bytes, int type, int codePage)
{
    QString text;
    const size_t size = bytes.size();
    if (size == 0)
        return text;
    // Type 21 walks the value two bytes at a time; every other type walks it one byte at a time.
    const bool wide = type == 21;
    const bool data = type == 17;
    const size_t step = wide ? 2 : 1;
    // The unit at byte i (16-bit text: high byte first, a missing low byte
    // is 0), and whether it stands for its byte as a character.
    const auto unitAt = [&](size_t i, bool &mapped) -> char16_t {
        if (wide) {
            mapped = true;
            return char16_t((bytes[i] << 8) | (i + 1 < size ? bytes[i + 1] : 0));
        }
        const char16_t c = MappedChar(bytes[i], codePage);
        // A zero byte counts as mapped, so it reaches case 0 below instead of the byte escape.
        mapped = c != 0 || bytes[i] == 0;
        return mapped ? c : char16_t(bytes[i]);
    };
    for (size_t i = 0; i < size; i += step) {
        bool mapped = true;
        const char16_t c = unitAt(i, mapped);
        bool nextMapped = true;
        const char16_t next = i + step < size ? unitAt(i + step, nextMapped) : 0;
        // When the next unit will be written as a hex digit, the escape is written at full width
        // so that digit stays apart: 0x05 before 'A' gives "\x05A", not "\x5A".
        const bool padded = nextMapped && IsHex(next);
        if (!mapped) {
            // A byte the page cannot show keeps its value.
            text += QString::asprintf(padded ? "\\x%02X" : "\\x%X", unsigned(bytes[i]));
            continue;
        }
        // The command introducer never stands in a value as it is.
        if ((wide ? unsigned(c) : unsigned(bytes[i])) == 0xAA) {
            text += QStringLiteral("\\xAA");
            continue;
        }
        switch (c) {
        case 10: text += QStringLiteral("\\n"); continue;
        case 13: text += QStringLiteral("\\r"); continue;
        case 27: text += QStringLiteral("\\e"); continue;
        // Only data values (type 17) escape a blank.
        case 32: text += data ? QStringLiteral("\\s") : QStringLiteral(" "); continue;
        case u'\\': text += QStringLiteral("\\\\"); continue;
        case u'{':
        case u'}':
            // Outside a string the codec reads a brace as a comment, and
            // whether the command's string is opened is not known here.
            if (!wide) {
                text += c == u'{' ? QStringLiteral("\\x7B") : QStringLiteral("\\x7D");
                continue;
            }
            break;
        case 0:
            // Zero units are dropped from text types. Data keeps them, and they fall through to
            // the hex escape at the end.
            if (!data)
                continue;
            break;
        default:
            break;
        }
        if (wide && c >= 0xD800 && c <= 0xDFFF) {
            // A half of a surrogate pair alone is no character of any text.
            bool prevMapped = true;
            const bool pairsNext = c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF;
            // pairsPrev reads the unit two bytes back, so a low half that follows a high half is
            // kept as a character.
            const bool pairsPrev = c >= 0xDC00 && i >= 2 && unitAt(i - 2, prevMapped) >= 0xD800 &&
                                   unitAt(i - 2, prevMapped) <= 0xDBFF;
            if (!pairsNext && !pairsPrev) {
                text += QString::asprintf("\\X%04x", unsigned(c));
                continue;
            }
            text += QChar(c);
            continue;
        }
        // 16-bit units test only their low byte: 0x010A has low byte 10, so it is written as
        // "\X10a".
        if (wide ? (c & 0xFF) > 31 : bytes[i] > 31) {
            text += QChar(c);
            continue;
        }
        if (wide)
            text += QString::asprintf(padded ? "\\X%04x" : "\\X%x", unsigned(c));
        else
            text += QString::asprintf(padded ? "\\x%02x" : "\\x%x", unsigned(c));
    }
    return text;
}

QString RemoveWhiteSpace(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c != u' ' && c != u'\n' && c != u'\r' && c != u'\t')
            out += c;
    return out;
}

int SpinMaxLength(int64_t minimum, int64_t maximum, bool hex)
{
    const auto digits = [hex](int64_t v) {
        // The magnitude of a negative bound; the sign is counted apart below.
        uint64_t m = v < 0 ? uint64_t(-v) : uint64_t(v);
        int n = 1;
        while (m >= (hex ? 16u : 10u)) {
            m /= hex ? 16 : 10;
            ++n;
        }
        return n;
    };
    // Examples: -100 ... 100 in decimal has 3 digits plus 1 for the sign, giving 4; 0 ... 255 in
    // hex has 2 digits plus 2 for "0x", also 4.
    int length = std::max(digits(minimum), digits(maximum));
    if (minimum < 0)
        ++length;
    if (hex)
        length += 2;
    return length;
}

int64_t ShownSpinValue(int64_t value, int64_t minimum, int64_t maximum)
{
    // Only signed ranges are read back as signed. A maximum below 256 means a byte, any other
    // maximum a 16-bit word: 0xFFFE in -1000 ... 1000 gives -2.
    if (minimum < 0 && value > maximum)
        return maximum < 256 ? int64_t(int8_t(uint8_t(value))) : int64_t(int16_t(uint16_t(value)));
    return value;
}

int CharControlCodePage(int codePage)
{
    // A page of 0 or below, or one that is not single-byte, falls back to the ANSI page.
    return codePage > 0 && IsSingleByteCodePage(codePage) ? codePage : GetAnsiCodePage();
}
