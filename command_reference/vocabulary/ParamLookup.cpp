/*
 * Identifies an encoded command from its bytes, decodes its parameter values, and writes the
 * command back as escape notation or as mini-HTML for hints and the completion list.
 * FindCommandRow, through IdentifyCommand and a static prefix index, fills ParamRows, ParamValues,
 * ScalarValues and StringBytes. Notation, RenderCommand and FormatCommandHook read that state, so
 * rendering must follow a successful FindCommandRow on the same bytes. Completion scans move
 * CommandCursor and CategoryCursor, whose positions FormatCommandRow checks. GetLimitText turns
 * symbolic range codes into text and working values.
 */
#include "command_reference/vocabulary/ParamLookup.h"

#include "command_editor/codec/StringCommandTable.h"
#include "foundation/Characters.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <string>

namespace {

int KindOf(const param_desc_t &row) { return int(row.type & 0xFF); }
int FormOf(const param_desc_t &row) { return int((row.type >> 8) & 0xFF); }

bool NameCapable(int kind) { return kind == 5 || kind == 6 || kind == 20; }

// The code must be at least as long as the prefix; reaching its terminator first means no match.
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

// Up to four characters; a longer prefix has no key (0).
uint64_t PrefixKey(QStringView prefix)
{
    // Four 16-bit characters fill the 64 bits. A longer prefix gets key 0, which
    // FirstRowWithPrefix answers as not found.
    if (prefix.size() > 4)
        return 0;
    uint64_t key = 0;
    for (qsizetype i = 0; i < prefix.size(); ++i)
        key |= uint64_t(prefix[i].unicode()) << (16 * i);
    return key;
}

// The first command row of every exact prefix of up to three code
// characters, and the first parameter row of every key and form: the
// answers the table scans give, found at once for the codec's hook, which
// runs for every command of every macro read back.
struct TIndex {
    // Keyed by the prefix's characters packed into one number (codes hold
    // no NUL, so shorter prefixes differ from longer ones).
    std::unordered_map<uint64_t, int> firstRow;
    std::map<std::pair<char16_t, int>, int> paramRow;
    TIndex()
    {
        // The table's last row is not indexed; the scans stop at the empty row.
        for (int i = 0; i < CommandTableRows - 1; ++i) {
            const std::u16string code(CommandTable[i].code);
            for (size_t n = 1; n <= 3 && n <= code.size(); ++n)
                firstRow.emplace(PrefixKey(QStringView(code.data(), qsizetype(n))), i);
        }
        for (int i = 0; i < ParamTableRows - 1; ++i) {
            const param_desc_t &row = ParamTable[i];
            // For each key and form the first row wins here too.
            paramRow.emplace(std::make_pair(row.key[0], FormOf(row)), i);
        }
    }
};

const TIndex &Index()
{
    // Built once, on first use; function-local static initialisation happens once, even across
    // threads.
    static const TIndex index;
    return index;
}

int FirstRowWithPrefix(QStringView prefix)
{
    const auto &rows = Index().firstRow;
    const uint64_t key = PrefixKey(prefix);
    if (key == 0)
        return -1;
    const auto it = rows.find(key);
    return it == rows.end() ? -1 : it->second;
}

} // namespace

TParamLookup::TParamLookup()
{
    // Cursors start with the size of their tables. The help timer repeats every 300 ms until it is
    // stopped.
    CodePage = GetAnsiCodePage();
    CommandCursor.count = CommandTableRows;
    CategoryCursor.count = CategoryTableRows;
    CategoryCursor.is_category = true;
    HelpTimer.setSingleShot(false);
    HelpTimer.setInterval(300);
    QObject::connect(&HelpTimer, &QTimer::timeout, [this] { HelpTimerTick(); });
}

const char16_t *TParamLookup::RowCode(const table_cursor_t &cursor, int index) const
{
    return cursor.is_category ? CategoryTable[index].letter : CommandTable[index].code;
}

bool TParamLookup::CheckCursor(table_cursor_t &cursor, bool &restart)
{
    // A restart request rewinds to row 0 and is consumed. An out-of-range cursor is rewound too,
    // but this call reports no row and sets restart, so the next call begins again at 0.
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

// Steps the cursor to the next row whose code the test accepts; the
// table's empty row ends every scan.
template <typename Accept>
int TParamLookup::NextRowWhere(table_cursor_t &cursor, bool &restart, Accept accept)
{
    if (CheckCursor(cursor, restart)) {
        for (int i = cursor.current; i < cursor.count; ++i) {
            const char16_t *code = RowCode(cursor, i);
            if (code == nullptr || code[0] == 0)
                break;
            if (accept(code)) {
                // current moves past the found row so the next call continues after it. An
                // exhausted scan leaves -1, which CheckCursor later treats as out of range.
                cursor.current = i + 1;
                return i;
            }
        }
    }
    cursor.current = -1;
    return -1;
}

int TParamLookup::NextSingleLetterRow(table_cursor_t &cursor, bool &restart)
{
    // Only one-character codes pass; they make up the unfiltered list.
    return NextRowWhere(cursor, restart, [](const char16_t *code) { return code[1] == 0; });
}

int TParamLookup::NextRowWithPrefix(table_cursor_t &cursor, bool &restart, const QString &prefix, bool exactCase)
{
    return NextRowWhere(cursor, restart,
                        [&](const char16_t *code) { return SamePrefix(code, prefix, exactCase); });
}

int TParamLookup::KnownPrefixLength(const QString &text, bool exactCase)
{
    // At most three characters are checked, and the known length grows until a longer prefix has
    // no row: if "ab" has rows but "abz" has none, "abz" answers 2.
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
    // Value rows carry the key with a suffix and come after their parent:
    // the index holds the first row of each key and form, as the scan finds.
    const auto &rows = Index().paramRow;
    // Forms of 0 and below are both looked up as form 0.
    const auto it = rows.find(std::make_pair(key, form <= 0 ? 0 : form));
    return it == rows.end() ? -1 : it->second;
}

uint8_t TParamLookup::ReadByte(int64_t &position, bool &ok)
{
    // The position advances even past the end, so a short stream still moves on; ok and InRange
    // report the miss.
    const int64_t at = position++;
    ok = false;
    InRange = false;
    if (CommandBytes == nullptr || at < 0 || at >= int64_t(CommandBytes->size()))
        return 0;
    ok = true;
    InRange = true;
    const uint8_t byte = (*CommandBytes)[size_t(at)];
    // A doubled 0xAA in the stream stands for one 0xAA value, so the second byte is skipped.
    if (byte == 0xAA && at + 1 < int64_t(CommandBytes->size()) && (*CommandBytes)[size_t(at + 1)] == 0xAA)
        ++position;
    return byte;
}

const void *TParamLookup::StoreScalar(int32_t value)
{
    // A scalar beyond MaxParams sets overflow_, which FindCommandRow checks after every parameter.
    if (ScalarCount < 0 || ScalarCount >= MaxParams) {
        overflow_ = true;
        return nullptr;
    }
    ScalarValues[ScalarCount] = value;
    return &ScalarValues[ScalarCount++];
}

const void *TParamLookup::ReadParamValue(int kind, int form, int64_t &position)
{
    // Name-capable kinds in form 0 are read as kind 3, a two-byte word.
    if (NameCapable(kind) && form == 0)
        kind = 3;
    bool ok = false;
    const auto bytes = [&](int n) {
        // Big-endian: the bytes 0x01 0x02 give 258.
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
        // The count is the most recently stored scalar. Example: a kind 12 value after a count of
        // 3 reads 6 bytes, and a count of 0 or below reads none.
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
        // Colour bytes come low byte first: 0x10 0x20 0x30 give 0x302010.
        const uint32_t b1 = ReadByte(position, ok), b2 = ReadByte(position, ok), b3 = ReadByte(position, ok);
        return StoreScalar(int32_t(b1 + b2 * 256 + b3 * 65536));
    }
    case 8:
        return StoreScalar(int32_t(bytes(4)));
    case 5: case 6: case 20:
        // FindCommandRow has already looked at the two marker bytes to pick the form; here they
        // are only skipped.
        ReadByte(position, ok); // the two marker bytes
        ReadByte(position, ok);
        // When a marker byte is missing, the shared buffer is answered without reading any text.
        if (!ok)
            return &StringBytes;
        // StringStart records where the text begins, for StringOpened.
        StringStart = position;
        return text(false);
    case 9: case 15: case 16:
        StringStart = position;
        return text(false);
    case 21:
        StringStart = position;
        return text(true);
    case 12:
        StringStart = position;
        return counted(2);
    case 17:
        StringStart = position;
        return counted(1);
    default: // 13: nothing
        return nullptr;
    }
}

bool TParamLookup::IdentifyCommand(const std::vector<uint8_t> *bytes, int &row, int &form, int &letters)
{
    form = 0;
    row = -1;
    letters = 0;
    const int64_t size = bytes ? int64_t(bytes->size()) : 0;
    // Without its introducer every position below would be off by one.
    if (size == 0 || (*bytes)[0] != 0xAA)
        return false;
    // Only the first three letters are looked up (and one selector after
    // them): a string command's whole text need not be collected.
    QString text;
    for (int64_t i = 1; i < size && text.size() < 3; ++i) {
        const uint8_t b = (*bytes)[size_t(i)];
        // Collection stops at a zero byte or any byte from 0x80 on.
        if (b == 0 || b >= 0x80)
            break;
        text += QChar(char16_t(b)); // below 0x80 every code page is ASCII
    }
    if (text.isEmpty())
        return false;
    // The exact-case scans of KnownPrefixLength and NextRowWithPrefix,
    // answered from the index.
    int n = 0;
    // The prefix grows while the index still knows it, giving the same length as
    // KnownPrefixLength's exact-case scan.
    for (int k = 1; k <= 3 && k <= text.size() && FirstRowWithPrefix(QStringView(text).left(k)) >= 0; ++k)
        n = k;
    if (n == 0)
        return false;
    row = FirstRowWithPrefix(QStringView(text).left(n));
    if (row < 0)
        return false;
    // The table's own text: no copy per command.
    QStringView code(CommandTable[row].code);
    // When the row's code has a character in 0x80 ... 0x8F after the letters, the byte after the
    // letters picks the real row: byte 2 looks up the letters plus 0x82. form takes the first
    // row's selector character.
    if (n < code.size() && code[n].unicode() >= 0x80 && code[n].unicode() <= 0x8F) {
        // The selector byte sits at n + 1, since byte 0 is the introducer; if it is missing,
        // identification fails.
        if (n + 1 >= size)
            return false;
        const char16_t selector = code[n].unicode();
        const uint8_t b = (*bytes)[size_t(n + 1)];
        row = FirstRowWithPrefix(text.left(n) + QChar(char16_t(0x80 + b)));
        if (row < 0)
            return false;
        form = selector;
        ++n;
        code = QStringView(CommandTable[row].code);
    }
    int identification = 0;
    // Counts the row's leading characters in 0x21 ... 0x8F; if these are fewer than the n matched,
    // the bytes do not fit the row.
    while (identification < code.size() && code[identification].unicode() >= 0x21 &&
           code[identification].unicode() <= 0x8F)
        ++identification;
    if (identification < n)
        return false;
    letters = n;
    return true;
}

bool TParamLookup::FindCommandRow(const std::vector<uint8_t> *bytes, int &row, int &form)
{
    CommandBytes = bytes;
    overflow_ = false;
    ParamCount = 0;
    StringStart = -1;
    StringIsNotation = false;
    int n = 0;
    if (!IdentifyCommand(bytes, row, form, n))
        return false;
    const int64_t size = int64_t(bytes->size());
    const QStringView code(CommandTable[row].code);

    // Parameters begin after the introducer and the n identifying bytes.
    int64_t position = n + 1;
    // Each remaining code character is a parameter key for FindParamRow.
    const QStringView keys = code.mid(n);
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
            // Two marker bytes choose the form: 0xFFFF (kind 5 only) gives form 2, 0xFFFE gives
            // form 1, and anything else gives form 0. A name-capable parameter ends the loop, so
            // keys after it are not read.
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
            // When no row fits the chosen form, nothing is read, and the final position check
            // decides.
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
        // InRange holds the outcome of the last ReadByte.
        if (!InRange)
            return false;
    }
    // Success needs every byte consumed: trailing bytes and short reads both leave position
    // unequal to size.
    return position == size;
}

// ---------------------------------------------------------------------------
// Notation

namespace {

bool StringLike(int kind) { return kind == 9 || kind == 12 || kind == 15 || kind == 16 || kind == 17 || kind == 21; }

bool HexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool Decimal(char16_t c) { return c >= u'0' && c <= u'9'; }

// A character written as itself would start an escape or a comment.
QString Plain(char16_t c)
{
    if (c == u'\\')
        return QStringLiteral("\\\\");
    // A brace gets a backslash, so it does not start a comment.
    if (c == u'{' || c == u'}')
        return QStringLiteral("\\") + QChar(c);
    return QString(QChar(c));
}

// Printable ASCII without the blank.
bool PlainByteChar(int32_t v) { return v >= 33 && v <= 126; }

} // namespace

bool TParamLookup::IsNumberDigit(char16_t c, bool hex)
{
    return Decimal(c) || (hex && HexDigit(c) );
}

QString TParamLookup::GetCommandName(int row, int &count)
{
    QString name;
    count = 0;
    if (row < 0 || row >= CommandTableRows - 1)
        return name;
    // Copies printable ASCII letters. A selector 0x80 + k is written as "\k" and ends the name,
    // and so does any other character. count adds one for each letter and one for the selector.
    for (const char16_t *c = CommandTable[row].code; *c != 0; ++c) {
        if (*c >= 33 && *c <= 126) {
            name += QChar(*c);
            ++count;
        } else if (*c >= 128 && *c <= 143) {
            name += QStringLiteral("\\%1").arg(int(*c) - 128);
            ++count;
            break;
        } else {
            break;
        }
    }
    return name;
}

bool TParamLookup::StringOpened() const
{
    // The codec opens a string only for the commands of its string table;
    // elsewhere it drops typed blanks and tabs.
    if (CommandBytes == nullptr || StringStart < 0 || StringStart > int64_t(CommandBytes->size()))
        return false;
    // The string command table is asked about the bytes up to StringStart.
    return FindStringCommand(CommandBytes->data(), size_t(StringStart)) >= 0;
}

void TParamLookup::RenderStringValue(QString &text, const std::vector<uint8_t> &value, bool wide, bool opened) const
{
    const size_t size = value.size();
    const size_t step = wide ? 2 : 1;
    const auto unitAt = [&](size_t i) -> char16_t {
        if (wide)
            return char16_t((value[i] << 8) | (i + 1 < size ? value[i + 1] : 0));
        return CodePageCharToUnicode(value[i], CodePage);
    };
    for (size_t i = 0; i < size; i += step) {
        const char16_t c = unitAt(i);
        // In 8-bit text, a non-zero byte that converts to 0 has no character in CodePage.
        const bool unmappable = !wide && c == 0 && value[i] != 0;
        const bool hasNext = i + step < size;
        const char16_t next = hasNext ? unitAt(i + step) : 0;
        const bool hexNext = hasNext && HexDigit(next);
        if (unmappable) {
            // A byte with no character of its own in the page (a lead byte of
            // a double-byte page, a gap of a single-byte one) keeps its value.
            text += QString::asprintf(hexNext ? "\\x%02X" : "\\x%X", unsigned(value[i]));
            continue;
        }
        switch (c) {
        case 0:
            // "\0" before a digit would read as a longer number.
            text += hasNext && Decimal(next) ? QStringLiteral("\\000") : QStringLiteral("\\0");
            continue;
        case 27: text += QStringLiteral("\\e"); continue;
        case 10: text += QStringLiteral("\\n"); continue;
        case 13: text += QStringLiteral("\\r"); continue;
        case 8: text += QStringLiteral("\\b"); continue;
        case 9:
            // Outside an opened string the codec drops a typed tab and "\\t";
            // "\\x09" has its full width already.
            text += opened ? QStringLiteral("\\t") : QStringLiteral("\\x09");
            continue;
        case 32:
            // Outside an opened string the codec drops blanks, so they become "\s".
            text += opened ? QStringLiteral(" ") : QStringLiteral("\\s");
            continue;
        default:
            break;
        }
        if (wide && c >= 0xD800 && c <= 0xDFFF) {
            // A lone half of a surrogate pair is no character of any text.
            const bool pairs = c <= 0xDBFF && hasNext && next >= 0xDC00 && next <= 0xDFFF;
            // A low half is kept only when the unit two bytes back is a high half.
            if (!pairs && !(c >= 0xDC00 && i >= 2 && unitAt(i - 2) >= 0xD800 && unitAt(i - 2) <= 0xDBFF)) {
                text += QString::asprintf("\\X%04X", unsigned(c));
                continue;
            }
        }
        // Units from 32 up are written as themselves, with backslash and braces escaped by Plain.
        if (c >= 32) {
            text += Plain(c);
            continue;
        }
        if (wide)
            text += QString::asprintf(hexNext ? "\\X%04X" : "\\X%X", unsigned(c));
        else
            text += QString::asprintf(hexNext ? "\\x%02X" : "\\x%X", unsigned(c));
    }
}

bool TParamLookup::WrittenInHex(int j) const
{
    const param_desc_t *row = ParamRows[j];
    const int kind = KindOf(*row);
    // These kinds are the ones Notation writes as \x, \X or \#, so a following value that starts
    // with a hex letter also needs padding.
    if (kind == 1 || kind == 4 || kind == 7 || kind == 10)
        return true;
    // A ParamValues entry points at a scalar, at StringBytes, or is null; only a scalar is read as
    // int32.
    if (kind == 18 && ParamValues[j] != nullptr && ParamValues[j] != &StringBytes) {
        const int32_t v = *static_cast<const int32_t *>(ParamValues[j]);
        return !PlainByteChar(v);
    }
    return false;
}

bool TParamLookup::NextParamStartsWithDigit(int j, bool hex) const
{
    // Answers whether the next value's text begins with a digit. The caller then writes this value
    // at fixed width, so that digit is not read as part of it.
    if (j + 1 >= ParamCount || ParamRows[j + 1] == nullptr)
        return false;
    const param_desc_t &next = *ParamRows[j + 1];
    const int kind = KindOf(next);
    if (StringLike(kind)) {
        QString text;
        // The whole shared buffer is rendered just to see its first character.
        RenderStringValue(text, StringBytes, kind == 21, StringOpened());
        return !text.isEmpty() && IsNumberDigit(text[0].unicode(), hex);
    }
    // A byte written as its character.
    if ((kind == 18 || kind == 2) && ParamValues[j + 1] != nullptr && ParamValues[j + 1] != &StringBytes) {
        const int32_t v = *static_cast<const int32_t *>(ParamValues[j + 1]);
        return PlainByteChar(v) && IsNumberDigit(char16_t(v), hex);
    }
    return false;
}

QString TParamLookup::Notation(int j, bool fixed) const
{
    const param_desc_t &row = *ParamRows[j];
    const int kind = KindOf(row);
    const int form = FormOf(row);
    const void *where = ParamValues[j];
    const bool isString = where == &StringBytes;
    // The scalar value, or 0 for strings and absent values.
    const int32_t v = (where != nullptr && !isString) ? *static_cast<const int32_t *>(where) : 0;
    const auto str = [&](bool wide) {
        QString text;
        // When StringIsNotation is set, StringBytes are turned into text directly and are not
        // escaped.
        if (StringIsNotation) {
            if (wide) {
                // The editor's 16-bit notation: two bytes a character, high
                // byte first.
                for (size_t i = 0; i + 1 < StringBytes.size(); i += 2)
                    text += QChar(char16_t((StringBytes[i] << 8) | StringBytes[i + 1]));
                return text;
            }
            const QByteArray raw(reinterpret_cast<const char *>(StringBytes.data()), qsizetype(StringBytes.size()));
            text = CodePageToUnicode(raw, CodePage);
            if (!StringOpened()) {
                // Where the codec opens no string it drops typed blanks and
                // tabs; the escapes keep them.
                text.replace(QLatin1Char(' '), QStringLiteral("\\s"));
                text.replace(QLatin1Char('\t'), QStringLiteral("\\x09"));
            }
            return text;
        }
        RenderStringValue(text, StringBytes, wide, StringOpened());
        return text;
    };
    switch (kind) {
    case 14:
        if (v == -1)
            return QStringLiteral("\\xFF");
        if (v == -2)
            return QStringLiteral("\\xFE");
        [[fallthrough]];
    case 0:
    case 11:
        // fixed pads to three digits: 5 before a digit is "\005".
        return QString::asprintf(fixed ? "\\%03d" : "\\%d", v);
    case 1:
    case 10:
        return QString::asprintf(fixed ? "\\x%02X" : "\\x%X", unsigned(v));
    case 2:
        // Only a character that reads back as this byte, and is no escape or
        // comment, stands for itself.
        if (PlainByteChar(v) && v != '\\' && v != '{' && v != '}')
            return QString(QChar(char16_t(v)));
        // Any other byte, or one that is a backslash or a brace, is written as a decimal escape.
        return QString::asprintf(fixed ? "\\%03d" : "\\%d", v);
    case 3:
        return QString::asprintf(fixed ? "\\D%05d" : "\\D%d", v);
    case 4:
        return QString::asprintf(fixed ? "\\X%04X" : "\\X%X", unsigned(v));
    case 5:
    case 6:
    case 20:
        if (form == 0 && isString)
            return QString();
        if (form == 0) {
            if (kind == 20 && v == 0xFFFF)
                return QStringLiteral("\\D-1");
            return QString::asprintf(fixed ? "\\D%05d" : "\\D%d", v);
        }
        if (form == 1)
            return QStringLiteral("\\m") + str(false);
        if (form == 2 && kind == 5)
            return QStringLiteral("\\f") + str(false);
        return QString();
    case 7: {
        const uint32_t u = uint32_t(v);
        // Written in the command's byte order: v 0x302010 gives "\#102030", the order of the bytes
        // 0x10 0x20 0x30.
        const uint32_t stream = ((u & 0xFF) << 16) | (u & 0xFF00) | ((u >> 16) & 0xFF);
        return QString::asprintf("\\#%06X", stream);
    }
    case 8:
        return QString::asprintf("\\L%d", v);
    case 9:
    case 12:
    case 15:
    case 16:
    case 17:
        return str(false);
    case 21:
        return str(true);
    case 18:
        if (PlainByteChar(v))
            return Plain(char16_t(v));
        return QString::asprintf(fixed ? "\\x%02X" : "\\x%X", unsigned(v));
    case 19: {
        // Read as a signed word: 0xFFFF becomes -1.
        const int32_t s = v > 0x7FFF ? v - 0x10000 : v;
        return QString::asprintf(fixed ? "\\D%05d" : "\\D%d", s);
    }
    default: // 13 and kinds above 21
        return QString();
    }
}

void TParamLookup::RenderCommand()
{
    // Uses CommandName, set by the caller, and the parameter state of the last FindCommandRow.
    ResultText = QStringLiteral("\\i") + CommandName;
    for (int j = 0; j < ParamCount && j < MaxParams; ++j) {
        if (ParamRows[j] == nullptr)
            continue;
        ResultText += Notation(j, NextParamStartsWithDigit(j, WrittenInHex(j)));
    }
}

bool TParamLookup::FormatCommandHook(QString &text, const QByteArray &bytes, int codePage)
{
    CodePage = codePage;
    // The bytes are copied into hookBytes_ because CommandBytes points at them while rendering.
    hookBytes_.assign(reinterpret_cast<const uint8_t *>(bytes.constData()),
                      reinterpret_cast<const uint8_t *>(bytes.constData()) + bytes.size());
    int row = -1, form = 0;
    if (!FindCommandRow(&hookBytes_, row, form))
        return false;
    int count = 0;
    CommandName = GetCommandName(row, count);
    RenderCommand();
    text = ResultText;
    // CommandBytes is cleared so it does not keep pointing at hookBytes_ after a successful
    // render.
    CommandBytes = nullptr;
    return true;
}

// ---------------------------------------------------------------------------
// Mark-up

namespace {

const QString kCourier = QStringLiteral("Courier New");

QString Picture(const char *name)
{
    return QStringLiteral("<IMG src=\"%1\" align=\"middle\">").arg(QLatin1String(name));
}

// 0x00BBGGRR as "#RRGGBB".
QString ColourText(uint32_t colour)
{
    // Example: 0x00336699 gives "#996633".
    const uint32_t rgb = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    return QString::asprintf("#%06X", rgb);
}

} // namespace

void TParamLookup::FontOpen(QString &text, const QString &face, int size, int64_t color) const
{
    text += QStringLiteral("<FONT");
    if (!face.isEmpty())
        text += QStringLiteral(" face=\"%1\"").arg(face);
    if (size > 0)
        text += QStringLiteral(" size=\"%1\"").arg(size);
    // A negative colour, a size of 0 or an empty face leave out their attribute.
    if (color >= 0)
        text += QStringLiteral(" color=\"%1\"").arg(ColourText(uint32_t(color)));
    text += QStringLiteral(">");
}

void TParamLookup::AppendParamType(QString &text, char16_t key, int &form, bool hintStyle) const
{
    // form goes in as the asked form (negative: none asked). It comes out as the form shown, as a
    // selector character, or as -1 when nothing fitting was shown.
    const int asked = form;
    form = -1;
    int r = FindParamRow(key, 0);
    // Only name-capable parameters have a row for each form.
    if (r >= 0 && NameCapable(KindOf(ParamTable[r])))
        r = FindParamRow(key, asked);
    QString typeName, name;
    int64_t colour = 0x000000;
    if (r < 0) {
        // Selector characters have no parameter row: they go back as form and nothing is written.
        if (key >= 0x80 && key <= 0x8F) {
            form = key;
            return;
        }
        typeName = name = QStringLiteral("UNKNOWN");
    } else {
        const param_desc_t &row = ParamTable[r];
        name = QString::fromUtf16(row.name);
        typeName = ParamTypeName(row);
        switch (KindOf(row)) {
        case 0: case 1: case 2: case 14: case 17: case 18: case 10: case 11: colour = ByteColor; break;
        case 3: case 4: case 12: case 19: colour = WordColor; break;
        case 7: colour = ColorValueColor; break;
        case 8: colour = LongColor; break;
        case 9: case 16: case 15: case 21: colour = StringColor; break;
        case 5: case 6: case 20: {
            const bool graphic = KindOf(row) == 5;
            if (asked <= 0) {
                typeName = "word", colour = WordColor;
                // With no form asked, graphics report 3 and the other name-capable kinds report 2;
                // FillCommandList lists that many forms.
                form = asked < 0 ? (graphic ? 3 : 2) : 0;
            } else if (asked == 1) {
                typeName = "by_name", colour = ByNameColor, form = 1;
            } else if (asked == 2 && graphic) {
                typeName = "by_file", colour = ByFileColor, form = 2;
            } else {
                typeName = "INVALID", colour = 0x000000, form = -1;
            }
            break;
        }
        default:
            typeName = "UNKNOWN";
            break;
        }
    }
    FontOpen(text, hintStyle ? kCourier : QString(), 0, colour);
    text += BoldOn + u' ' + typeName + QStringLiteral("::") + name + BoldOff + QStringLiteral("</FONT>");
}

QString TParamLookup::ParamTypeName(const param_desc_t &row)
{
    switch (KindOf(row)) {
    case 0: case 1: case 2: case 14: case 17: case 18: return QStringLiteral("byte");
    case 10: return QStringLiteral("bits");
    case 11: return QStringLiteral("bool");
    case 3: case 4: case 12: case 19: return QStringLiteral("word");
    case 7: return QStringLiteral("color");
    case 8: return QStringLiteral("long");
    case 9: case 16: return QStringLiteral("string");
    case 15: return QStringLiteral("file");
    case 21: return QStringLiteral("wstring");
    case 5: case 6: case 20:
        switch (FormOf(row)) {
        case 0: return QStringLiteral("word");
        case 1: return QStringLiteral("by_name");
        case 2: return KindOf(row) == 5 ? QStringLiteral("by_file") : QStringLiteral("INVALID");
        default: return QStringLiteral("INVALID");
        }
    default: return QStringLiteral("UNKNOWN");
    }
}

QString TParamLookup::FormatCommandRow(table_cursor_t &cursor, int row, int underline, int &form, bool noDescription,
                                       bool hintStyle)
{
    // An out-of-range cursor is rewound and yields no text, so callers set current to 0 and
    // restore it afterwards.
    if (cursor.current < 0 || cursor.current >= cursor.count) {
        cursor.current = 0;
        return QString();
    }
    if (row < 0 || row >= cursor.count)
        return QString();
    const char16_t *raw = RowCode(cursor, row);
    if (raw == nullptr || raw[0] == 0)
        return QString();
    const QString code = QString::fromUtf16(raw);
    qsizetype n = 0;
    // The letters are the leading printable ASCII; the first other character is a selector or a
    // parameter key.
    while (n < code.size() && code[n].unicode() >= 0x21 && code[n].unicode() <= 0x7E)
        ++n;
    if (n == 0)
        return QString();
    const QString letters = code.left(n);
    int selector = -1;
    if (n < code.size() && code[n].unicode() >= 0x80 && code[n].unicode() <= 0x8F)
        selector = code[n].unicode() - 0x80;
    QString shown = letters;
    if (cursor.is_category) {
        // Category rows end with the ANSI page's ellipsis character, or with nothing when that
        // page has none.
        const char16_t ellipsis = CodePageCharToUnicode(0x85, GetAnsiCodePage());
        if (ellipsis != 0)
            shown += QChar(ellipsis);
    } else if (selector >= 0) {
        shown += QStringLiteral("\\%1").arg(selector);
    }
    const QString face = hintStyle ? kCourier : QString();
    QString text = Picture(hintStyle ? "idx:1" : "VSpacer");
    FontOpen(text, face, 0, IntroducerColor);
    text += BoldOn + QStringLiteral("\\i") + BoldOff + QStringLiteral("</FONT>");
    FontOpen(text, face, 0, LettersColor);
    text += BoldOn;
    // underline indexes the character to underline (the first untyped letter in a filtered list);
    // a selector's backslash is never underlined.
    if (underline >= 0 && underline < shown.size() && shown[underline] != u'\\')
        text += shown.left(underline) + UnderlineOn + shown[underline] + UnderlineOff + shown.mid(underline + 1);
    else
        text += shown;
    text += BoldOff + QStringLiteral("</FONT>");
    int most = -1;
    if (!cursor.is_category) {
        // Each key adds its type. A reported form that is no selector ends the loop; selectors let
        // it go on. most keeps the highest form reported.
        for (qsizetype k = n; k < code.size(); ++k) {
            int handed = form;
            AppendParamType(text, code[k].unicode(), handed, hintStyle);
            if (handed >= 0) {
                most = std::max(most, handed);
                if (handed < 0x80 || handed > 0x8F)
                    break;
            }
        }
    }
    if (!noDescription) {
        FontOpen(text, face, 7, -1);
        if (hintStyle)
            text += QStringLiteral("&nbsp;") + Picture("idx:0") + QStringLiteral("&nbsp;");
        else
            text += Picture("VSpacer");
        text += QStringLiteral("</FONT>");
        if (!hintStyle)
            text += IndentMark;
        FontOpen(text, QStringLiteral("Tahoma"), UiFontSize, -1);
        text += cursor.is_category ? QString::fromUtf16(CategoryTable[row].menu_caption)
                                   : QString::fromUtf16(CommandTable[row].description);
        text += QStringLiteral("</FONT>");
    }
    // form comes out as the highest form reported, or unchanged when none was.
    if (most >= 0)
        form = most;
    return text;
}

QString TParamLookup::GetCommandHint(const std::vector<uint8_t> *bytes, int &width, bool &notACommand, bool hintOff)
{
    width = 0;
    notACommand = false;
    int row = -1, form = 0;
    const bool found = FindCommandRow(bytes, row, form);
    QString text;
    if (found && !hintOff) {
        // The shared cursor is rewound because FormatCommandRow refuses one that is out of range.
        CommandCursor.current = 0;
        text = FormatCommandRow(CommandCursor, row, -1, form, false, true);
        if (MeasureMarkup)
            width = MeasureMarkup(text);
    }
    // notACommand is set for bytes that do not parse, even when hintOff is set.
    if (!found)
        notACommand = true;
    return text;
}

QString TParamLookup::GetHelpTitle(const std::vector<uint8_t> *bytes)
{
    QString title;
    int row = -1, form = 0, letters = 0;
    // Help concerns the command the letters name, even while its parameters
    // are unfinished or written in a form the command does not take.
    if (IdentifyCommand(bytes, row, form, letters))
        title = QString::fromUtf16(CommandTable[row].description);
    if (title.isEmpty())
        title = QStringLiteral("Command Overview");
    return title;
}

int TParamLookup::FillCommandList(const QString &text, bool exactCase, int &matchedLength)
{
    matchedLength = 0;
    int rows = 0;
    const auto begin = [&] {
        if (ListSink) {
            ListSink->BeginList();
            ListSink->ClearList();
        }
        Entries.clear();
    };
    const auto add = [&](const QString &markup, const CommandListEntry &entry) {
        if (ListSink)
            ListSink->AddRow(markup);
        Entries.push_back(entry);
        ++rows;
    };
    if (text.isEmpty()) {
        begin();
        MatchedLength = 0;
        Filter.clear();
        for (table_cursor_t *cursor : {&CommandCursor, &CategoryCursor}) {
            bool restart = true;
            // Single-letter commands come first, then single-letter categories.
            for (int r = NextSingleLetterRow(*cursor, restart); r >= 0; r = NextSingleLetterRow(*cursor, restart)) {
                int form = -1;
                const int at = cursor->current;
                // FormatCommandRow checks the cursor, so the cursor is set to 0 for the call and
                // then restored for the scan.
                cursor->current = 0;
                const QString markup = FormatCommandRow(*cursor, r, 0, form, false, false);
                cursor->current = at;
                add(markup, {r, -1, cursor->is_category ? 1 : 0});
            }
        }
        if (ListSink)
            ListSink->EndList();
        return rows;
    }
    QString t = text;
    if (t.startsWith(QLatin1String("\\i")))
        t = t.mid(2);
    const int n = KnownPrefixLength(t, exactCase);
    // A text with no known prefix gives no list and leaves the sink untouched.
    if (n == 0)
        return 0;
    t = t.left(n);
    Filter = t;
    bool restart = true;
    for (int r = NextRowWithPrefix(CommandCursor, restart, t, exactCase); r >= 0;
         r = NextRowWithPrefix(CommandCursor, restart, t, exactCase)) {
        // The sink is only opened once the first row is found.
        if (rows == 0) {
            begin();
            MatchedLength = n;
        }
        const int at = CommandCursor.current;
        int f = -1;
        const QString markup = FormatCommandRow(CommandCursor, r, n, f, false, false);
        // An f of 2 ... 127 counts the name forms: the row goes in as form 0 and the loop adds
        // forms 1 ... f-1. A selector passes through, and anything else gives -1.
        const int entryForm = (f >= 2 && f <= 127) ? 0 : (f >= 0x80 && f <= 0x8F) ? f : -1;
        add(markup, {r, entryForm, 0});
        if (f >= 2 && f <= 127) {
            for (int k = 1; k < f; ++k) {
                int form = k;
                add(FormatCommandRow(CommandCursor, r, n, form, false, false), {r, k, 0});
            }
        }
        CommandCursor.current = at;
    }
    if (rows > 0 && ListSink)
        ListSink->EndList();
    matchedLength = n;
    return rows;
}

// ---------------------------------------------------------------------------
// Bounds

namespace {

struct TSymbolicBound {
    uint32_t code;
    bool minimum; // used as a minimum (else as a maximum)
    const char16_t *text;
    int32_t value;
};

// Range codes from 0x70000000 up stand for bounds that have a text and a working value.
const TSymbolicBound SymbolicBounds[] = {
    {0x70000000, false, u"display width", 1280},
    {0x70000001, false, u"display width - 1", 1279},
    {0x70000002, true, u"- (display width - 1)", -1279},
    {0x70000003, false, u"display height", 1280},
    {0x70000004, false, u"display height - 1", 1279},
    {0x70000005, true, u"- (display height - 1)", -1279},
    {0x70000006, false, u"max. graphic index", 65519},
    {0x70000007, false, u"max. font index", 65519},
    {0x70000008, false, u"max. text message index", 65519},
    {0x70000009, false, u"max. macro index", 65519},
    {0x70000010, false, u"max. graphic index - 1", 65518},
    {0x70000011, false, u"max. font index - 1", 65518},
    {0x70000012, false, u"max. text message index - 1", 65518},
    {0x70000013, false, u"max. macro index - 1", 65518},
    {0x70000014, true, u"M = main screen /", 0},
    {0x70000015, false, u"0 ... max. 7", 7},
    {0x70000016, false, u"touch field index (max. 63)", 63},
    {0x70000017, true, u"-1 = all, -2 = all in viewport /", -2},
    {0x70000018, true, u"-1 = current /", -1},
    {0x70000019, true, u"-1 = next free /", -1},
    {0x7000001A, true, u"A = all /", 0},
    {0x7000001B, false, u"anim. location (0 .. 7)", 7},
    {0x7000001C, false, u"65535 (units of 10ms)", 65535},
    {0x7000001D, false, u"50 (units of 100ms)", 50},
    {0x7000001E, false, u"display width (0 = full width)", 1280},
    {0x7000001F, false, u"display height (0 = full height)", 1280},
    {0x70000020, false, u"max. macro index (-1 = none)", 65519},
    {0x70000021, true, u"0", -1},
    {0x70000022, false, u"255 (units of 10ms)", 255},
    {0x70000023, false, u"65535 (units of 10ms)", 65535},
    {0x70000024, false, u"9999 (units of 0.01%)", 9999},
    {0x70000025, false, u"graphic width - 1", 1279},
    {0x70000026, false, u"graphic height - 1", 1279},
    {0x70000027, false, u"graphic width", 1280},
    {0x70000028, false, u"graphic height", 1280},
    {0x70000029, false, u"display width * 2 + 2", 2562},
    {0x70000030, false, u"8 (y-offset of scanline referred to, 0 = none = 1D encoded)", 8},
    {0x70000031, false, u"max[width, height]", 1280},
    {0x70000032, false, u"max[width, height] (0 = maximum)", 1280},
    {0x70000033, false, u"max. text index (-1 = none)", 65519},
    {0x70000034, true, u"0", -1},
    {0x70000035, false, u"EEPROM size - 1", 4015},
};

} // namespace

QString TParamLookup::GetLimitText(int64_t bound, int kind, int64_t &value)
{
    for (const TSymbolicBound &b : SymbolicBounds) {
        // A bound is symbolic only when it equals a table code; any other value is a plain number.
        if (int64_t(b.code) == bound) {
            value = b.value;
            return QString::fromUtf16(b.text);
        }
    }
    value = bound;
    // Kind 1 bounds get two hex digits and kind 4 bounds four: 255 gives "0xFF".
    if (kind == 1)
        return QString::asprintf("0x%02llX", static_cast<unsigned long long>(bound));
    if (kind == 4)
        return QString::asprintf("0x%04llX", static_cast<unsigned long long>(bound));
    return QString::number(bound);
}
