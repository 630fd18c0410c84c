#include "command_reference/vocabulary/ParamLookup.h"

namespace {

int KindOf(const param_desc_t &row) { return int(row.type & 0xFF); }
int FormOf(const param_desc_t &row) { return int((row.type >> 8) & 0xFF); }

bool NameCapable(int kind) { return kind == 5 || kind == 6 || kind == 20; }

bool SamePrefix(const char16_t *code, const QString &prefix, bool exactCase)
{
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        const char16_t c = code[i];
        if (c == 0)
            return false;
        const QChar a(c), b = prefix[i];
        if (exactCase ? a != b : a.toLower() != b.toLower())
            return false;
    }
    return true;
}

} // namespace

TParamLookup::TParamLookup()
{
    CommandCursor.count = CommandTableRows;
    CategoryCursor.count = CategoryTableRows;
    CategoryCursor.is_category = true;
}

const char16_t *TParamLookup::RowCode(const table_cursor_t &cursor, int index) const
{
    return cursor.is_category ? CategoryTable[index].letter : CommandTable[index].code;
}

bool TParamLookup::CheckCursor(table_cursor_t &cursor, bool &restart)
{
    if (restart) {
        cursor.current = 0;
        restart = false;
        return true;
    }
    if (cursor.current < 0 || cursor.current >= cursor.count) {
        cursor.current = 0;
        restart = true;
        return false;
    }
    return true;
}

int TParamLookup::NextSingleLetterRow(table_cursor_t &cursor, bool &restart)
{
    if (!CheckCursor(cursor, restart)) {
        cursor.current = -1;
        return -1;
    }
    for (int i = cursor.current; i < cursor.count; ++i) {
        const char16_t *code = RowCode(cursor, i);
        if (code == nullptr || code[0] == 0)
            break;
        if (code[1] == 0) {
            cursor.current = i + 1;
            return i;
        }
    }
    cursor.current = -1;
    return -1;
}

int TParamLookup::NextRowWithPrefix(table_cursor_t &cursor, bool &restart, const QString &prefix, bool exactCase)
{
    if (!CheckCursor(cursor, restart)) {
        cursor.current = -1;
        return -1;
    }
    for (int i = cursor.current; i < cursor.count; ++i) {
        const char16_t *code = RowCode(cursor, i);
        if (code == nullptr || code[0] == 0)
            break;
        if (SamePrefix(code, prefix, exactCase)) {
            cursor.current = i + 1;
            return i;
        }
    }
    cursor.current = -1;
    return -1;
}

int TParamLookup::KnownPrefixLength(const QString &text, bool exactCase)
{
    const QString kept = text.left(3);
    int known = 0;
    for (int n = 1; n <= kept.size(); ++n) {
        bool restart = true;
        if (NextRowWithPrefix(CommandCursor, restart, kept.left(n), exactCase) < 0)
            break;
        known = n;
    }
    return known;
}

int TParamLookup::FindParamRow(char16_t key, int form)
{
    for (int i = 0; i < ParamTableRows; ++i) {
        const param_desc_t &row = ParamTable[i];
        if (row.key == nullptr || row.name == nullptr)
            break;
        if (row.key[0] != key)
            continue;
        if ((form <= 0 && FormOf(row) == 0) || (form > 0 && FormOf(row) == form))
            return i;
    }
    return -1;
}

uint8_t TParamLookup::ReadByte(int64_t &position, bool &ok)
{
    const int64_t at = position++;
    ok = false;
    InRange = false;
    if (CommandBytes == nullptr || at < 0 || at >= int64_t(CommandBytes->size()))
        return 0;
    ok = true;
    InRange = true;
    const uint8_t byte = (*CommandBytes)[size_t(at)];
    if (byte == 0xAA && at + 1 < int64_t(CommandBytes->size()) && (*CommandBytes)[size_t(at + 1)] == 0xAA)
        ++position;
    return byte;
}

const void *TParamLookup::StoreScalar(int32_t value)
{
    if (ScalarCount < 0 || ScalarCount >= MaxParams) {
        overflow_ = true;
        return nullptr;
    }
    ScalarValues[ScalarCount] = value;
    return &ScalarValues[ScalarCount++];
}

const void *TParamLookup::ReadParamValue(int kind, int form, int64_t &position)
{
    if (NameCapable(kind) && form == 0)
        kind = 3;
    bool ok = false;
    const auto bytes = [&](int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | ReadByte(position, ok);
        return v;
    };
    // Zero-terminated 8-bit text, or pairs ending with a zero pair.
    const auto text = [&](bool pairs) {
        for (;;) {
            const uint8_t a = ReadByte(position, ok);
            if (!ok)
                break;
            StringBytes.push_back(a);
            if (!pairs) {
                if (a == 0)
                    break;
                continue;
            }
            const uint8_t b = ReadByte(position, ok);
            if (!ok)
                break;
            StringBytes.push_back(b);
            if (a == 0 && b == 0)
                break;
        }
        return static_cast<const void *>(&StringBytes);
    };
    // As many elements as the parameter before says; none when there is no
    // value before or it is 0 or less.
    const auto counted = [&](int size) {
        const int64_t count = ScalarCount > 0 ? ScalarValues[ScalarCount - 1] : 0;
        for (int64_t i = 0; i < count; ++i) {
            bool stop = false;
            for (int k = 0; k < size; ++k) {
                const uint8_t b = ReadByte(position, ok);
                if (!ok) {
                    stop = true;
                    break;
                }
                StringBytes.push_back(b);
            }
            if (stop)
                break;
        }
        return static_cast<const void *>(&StringBytes);
    };
    switch (kind) {
    case 0: case 1: case 2: case 10: case 11: case 14: case 18:
        return StoreScalar(int32_t(bytes(1)));
    case 3: case 4: case 19:
        return StoreScalar(int32_t(bytes(2)));
    case 7: {
        const uint32_t b1 = ReadByte(position, ok), b2 = ReadByte(position, ok), b3 = ReadByte(position, ok);
        return StoreScalar(int32_t(b1 + b2 * 256 + b3 * 65536));
    }
    case 8:
        return StoreScalar(int32_t(bytes(4)));
    case 5: case 6: case 20:
        ReadByte(position, ok); // the two marker bytes
        ReadByte(position, ok);
        if (!ok)
            return &StringBytes;
        return text(false);
    case 9: case 15: case 16:
        return text(false);
    case 21:
        return text(true);
    case 12:
        return counted(2);
    case 17:
        return counted(1);
    default: // 13: nothing
        return nullptr;
    }
}

bool TParamLookup::FindCommandRow(const std::vector<uint8_t> *bytes, int &row, int &form)
{
    CommandBytes = bytes;
    form = 0;
    row = -1;
    overflow_ = false;
    ParamCount = 0;
    const int64_t size = bytes ? int64_t(bytes->size()) : 0;
    // Without its introducer every position below would be off by one.
    if (size == 0 || (*bytes)[0] != 0xAA)
        return false;
    QString letters;
    for (int64_t i = 1; i < size; ++i) {
        const uint8_t b = (*bytes)[size_t(i)];
        if (b == 0 || b >= 0x80)
            break;
        letters += QChar(char16_t(b)); // below 0x80 every code page is ASCII
    }
    if (letters.isEmpty())
        return false;
    int n = KnownPrefixLength(letters, true);
    if (n == 0)
        return false;
    bool restart = true;
    row = NextRowWithPrefix(CommandCursor, restart, letters.left(n), true);
    if (row < 0)
        return false;
    QString code = QString::fromUtf16(CommandTable[row].code);
    if (n < code.size() && code[n].unicode() >= 0x80 && code[n].unicode() <= 0x8F) {
        if (n + 1 >= size)
            return false;
        const char16_t selector = code[n].unicode();
        const uint8_t b = (*bytes)[size_t(n + 1)];
        restart = true;
        row = NextRowWithPrefix(CommandCursor, restart, letters.left(n) + QChar(char16_t(0x80 + b)), true);
        if (row < 0)
            return false;
        form = selector;
        ++n;
        code = QString::fromUtf16(CommandTable[row].code);
    }
    int identification = 0;
    while (identification < code.size() && code[identification].unicode() >= 0x21 &&
           code[identification].unicode() <= 0x8F)
        ++identification;
    if (identification < n)
        return false;

    int64_t position = n + 1;
    const QString keys = code.mid(n);
    if (!keys.isEmpty()) {
        ScalarCount = 0;
        StringBytes.clear();
        InRange = true;
        for (QChar key : keys) {
            int r = FindParamRow(key.unicode(), 0);
            if (r < 0)
                return false;
            const int kind = KindOf(ParamTable[r]);
            bool last = false;
            if (NameCapable(kind)) {
                const auto at = [&](int64_t i) { return i < size ? (*bytes)[size_t(i)] : uint8_t(0); };
                const int mark = (at(position) << 8) | at(position + 1);
                if (mark == 0xFFFF && kind == 5) {
                    form = 2;
                    r = FindParamRow(key.unicode(), 2);
                } else if (mark == 0xFFFE) {
                    form = 1;
                    r = FindParamRow(key.unicode(), 1);
                } else {
                    form = 0;
                }
                last = true;
            }
            if (r >= 0) {
                if (ParamCount >= MaxParams)
                    return false;
                ParamRows[ParamCount] = &ParamTable[r];
                ParamValues[ParamCount] = ReadParamValue(KindOf(ParamTable[r]), form, position);
                ++ParamCount;
                if (overflow_)
                    return false;
            }
            if (last)
                break;
        }
        if (!InRange)
            return false;
    }
    return position == size;
}
