#include "command_editor/codec/NotationParser.h"

#include "command_editor/codec/NotationDigits.h"

#include "foundation/Characters.h"
#include "foundation/Error.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace {
constexpr uint16_t Introducer = 0xAA;
constexpr char16_t FeminineOrdinal = u'\u00AA'; // ª: always the data byte 0xAA

int DecimalDigitsOfWidth(int width)
{
    switch (width) {
    case 1:
        return 3;
    case 2:
        return 5;
    default:
        return 10;
    }
}

// Writes a record as two 64-bit stores where the layout allows, rather
// than seven narrow ones: millions of records are written per parse, and
// narrow stores to memory not yet in the cache fill the store queue.
inline void StoreRecord(TRawPosInfo *to, int32_t start, int32_t end, int32_t command, bool inString,
                        bool inText, bool replaced, bool wide)
{
    if constexpr (std::endian::native == std::endian::little && sizeof(TRawPosInfo) == 16 &&
                  offsetof(TRawPosInfo, TextStart) == 0 && offsetof(TRawPosInfo, TextEnd) == 4 &&
                  offsetof(TRawPosInfo, CommandStart) == 8 && offsetof(TRawPosInfo, InString) == 12 &&
                  offsetof(TRawPosInfo, InText) == 13 && offsetof(TRawPosInfo, Replaced) == 14 &&
                  offsetof(TRawPosInfo, Wide) == 15) {
        const uint64_t low = uint64_t(uint32_t(start)) | uint64_t(uint32_t(end)) << 32;
        const uint64_t high = uint64_t(uint32_t(command)) | uint64_t(inString) << 32 | uint64_t(inText) << 40 |
                              uint64_t(replaced) << 48 | uint64_t(wide) << 56;
        unsigned char *bytes = reinterpret_cast<unsigned char *>(to);
        std::memcpy(bytes, &low, 8);
        std::memcpy(bytes + 8, &high, 8);
    } else {
        const TRawPosInfo record{start, end, command, inString, inText, replaced, wide};
        std::memcpy(static_cast<void *>(to), &record, sizeof record);
    }
}
} // namespace

TNotationParser::TNotationParser(int mode, int codePage, qint64 limit)
    : Mode(mode), CodePage(codePage), Unicode(codePage == 65001), Limit(limit)
{
    std::fill(std::begin(AsciiBytes), std::end(AsciiBytes), int16_t(-1));
    std::fill(std::begin(RunBytes), std::end(RunBytes), UnknownRunByte);
}

void TNotationParser::Run(const char16_t *text, qsizetype n, QByteArray &bytes,
                          TVRawPosInfo &records)
{
    Text = text;
    Bytes = &bytes;
    Records = &records;
    OutSize = bytes.size();
    OutRoom = OutBudget = OutSize;
    Out = bytes.data();
    Staged = 0;
    // Cut the surplus room off however the parse ends.
    struct TTrim {
        TNotationParser &Parser;
        ~TTrim() { Parser.Bytes->resize(Parser.OutSize); }
    } trim{*this};
    for (qsizetype j = 0; j < n && !Overflow; ++j) {
        const char16_t c = text[j];
        if (State == 0) {
            // Only a character that can be part of a plain run is worth
            // the call.
            if (MayStartPlainRun(c) && PlainRunPossible()) {
                const qsizetype run = PlainRun(text, j, n);
                if (run > 0) {
                    j += run - 1;
                    continue;
                }
            }
            if (DropsTypedBlank(c)) {
                NextStart = int32_t(j + 1);
                continue;
            }
        }
        // Full notation: every escape and comments. Wide escapes: "\X", "\D".
        const bool full = Mode != 4 && !StringOpen;
        switch (State) {
        case 0:
            if (c == u'\\' && j + 1 < n) {
                // The escape's letter is read at once.
                EscapeStart = int32_t(j);
                ++j;
                AfterBackslash(text[j], j, full, full || (StringOpen && StringWide) || (Mode == 4 && Unicode));
                break;
            }
            Plain(c, j, full);
            break;
        case 1:
            AfterBackslash(c, j, full, full || (StringOpen && StringWide) || (Mode == 4 && Unicode));
            break;
        case 2:
        case 3:
            // The digits of a number are read in one go.
            for (; j < n; ++j) {
                HexDigits(text[j], j);
                if (State != 2 && State != 3)
                    break;
            }
            break;
        case 4:
        case 5:
            for (; j < n; ++j) {
                DecimalDigits(text[j], j);
                if (State != 4 && State != 5)
                    break;
            }
            break;
        default: // comment, up to the next closing brace
            j = std::find(text + j, text + n, u'}') - text;
            if (j < n)
                State = 0;
            break;
        }
    }
    if (!Overflow)
        FinishText(n);
    FlushRecords();
    if (Overflow)
        throw EVylaError(QStringLiteral("ParseString: String is too long"));
}

// The characters PlainRun can take: printable ASCII but the backslash and
// the brace, and the blank (whether a blank is taken depends on the mode).
inline bool TNotationParser::MayStartPlainRun(char16_t c)
{
    return c >= 0x20 && c <= 0x7E && c != u'\\' && c != u'{';
}

// A run of printable ASCII characters that each become one byte of their own
// and can neither start nor end a command: written in one go, with exactly
// the bytes and records the character-by-character path gives. Inside an
// 8-bit string argument the units need no looking at; outside a string each
// is collected as that path does, and the run ends with the unit that
// completes a string command. Returns the characters taken, 0 to leave the
// character to that path.
qsizetype TNotationParser::PlainRun(const char16_t *text, qsizetype j, qsizetype n)
{
    if (!PlainRunPossible())
        return 0;
    if (StringOpen)
        return StringRun(text, j, n);
    qsizetype most = RunRoom(j, n);
    if (most <= 0)
        return 0;
    // A typed blank is sent as it stands in the modes that send all white
    // space (its byte is 0x20 in every page).
    const bool spaceSent = (Mode == 2 || Mode == 4) && CodePageByte(u' ') == 0x20;
    const int32_t command = CommandStart;
    char *out = Room(most);
    TRawPosInfo *records = Stage + Staged;
    qsizetype i = 0;
    bool opened = false;
    while (i < most) {
        const int byte = RunByte(text[j + i], spaceSent);
        if (byte < 0)
            break;
        const int32_t at = int32_t(j + i);
        out[i] = char(byte);
        // Outside strings no record is in one: a string opened by this
        // unit starts after it.
        StoreRecord(records + i, at, at, command, false, false, false, false);
        ++i;
        // What TrackString and WriteUnit do with a unit outside strings.
        if (CollectedCount < StringCommandMaxPattern)
            Collected[CollectedCount] = uint16_t(byte);
        if (CollectedCount <= StringCommandMaxPattern)
            ++CollectedCount;
        if (Mode == 1 && CollectedCount >= 3 && CollectedCount <= StringCommandMaxPattern &&
            StringCommandMayMatch(Collected[1], CollectedCount)) {
            const int row = FindStringCommand(Collected, CollectedCount);
            if (row >= 0) {
                OpenString(row, at);
                if (WideCounter == 1)
                    WideCounter = 2; // the unit that completed the command is still 8-bit
                opened = true;
                break;
            }
        }
    }
    if (i == 0)
        return 0;
    // Every unit but one that completed a command clears it.
    if (i > 1 || !opened)
        PendingWideZero = false;
    return FinishRun(j, i, command);
}

// A plain run inside an 8-bit string argument: nothing is collected there
// and no command can end within it, so the characters are taken, and their
// bytes and records written, in one pass. The records differ only in the
// text position.
qsizetype TNotationParser::StringRun(const char16_t *text, qsizetype j, qsizetype n)
{
    const qsizetype most = RunRoom(j, n);
    if (most <= 0)
        return 0;
    // A blank is sent as it stands inside strings (its byte is 0x20 in every
    // page).
    const bool spaceSent = CodePageByte(u' ') == 0x20;
    const int32_t command = CommandStart;
    const bool inText = StringText;
    char *out = Room(most);
    TRawPosInfo *records = Stage + Staged;
    qsizetype i = 0;
    for (; i < most; ++i) {
        const int byte = RunByte(text[j + i], spaceSent);
        if (byte < 0)
            break;
        out[i] = char(byte);
        const int32_t at = int32_t(j + i);
        StoreRecord(records + i, at, at, command, true, inText, false, false);
    }
    if (i == 0)
        return 0;
    return FinishRun(j, i, command);
}

// As many characters from text position j on as the stage has room for
// (a longer run is taken by the next call), and no more bytes than the
// limit allows.
inline qsizetype TNotationParser::RunRoom(qsizetype j, qsizetype n)
{
    if (Staged == StageSize)
        FlushRecords();
    qsizetype most = std::min<qsizetype>(n - j, qsizetype(StageSize - Staged));
    if (Limit >= 0)
        most = std::min<qsizetype>(most, std::max<qint64>(0, Limit - OutSize));
    return most;
}

// The byte of an ASCII character that a plain run can take, or -1: white
// space, zero for a missing character and 0xAA have rules of their own. A
// blank is taken where it is sent as it stands.
inline int TNotationParser::RunByte(char16_t c, bool spaceSent)
{
    if (c == u' ' && spaceSent)
        return 0x20;
    if (c >= 128)
        return -1;
    int byte = RunBytes[c];
    if (byte == UnknownRunByte) {
        byte = -1;
        if (c >= 0x21 && c <= 0x7E && c != u'\\' && c != u'{') {
            const uint8_t b = CodePageByte(c);
            if (b >= 0x21 && b != Introducer)
                byte = b;
        }
        RunBytes[c] = int16_t(byte);
    }
    return byte;
}

// Counts the run's count characters from text position j as written; the
// first one also owns what was skipped before it.
qsizetype TNotationParser::FinishRun(qsizetype j, qsizetype count, int32_t command)
{
    const int32_t start = PlainStart();
    const bool inString = StringOpen && start >= StringStart;
    StoreRecord(Stage + Staged, start, int32_t(j), command, inString, inString && StringText, false, false);
    OutSize += count;
    Staged += std::size_t(count);
    NextStart = int32_t(j + count);
    EscapeStart = -1;
    return count;
}

// A typed blank, tab or line end that WriteUnit would drop: all it leaves is
// the start of the next byte's text. Checked before the general path, which
// gets there through four calls.
inline bool TNotationParser::DropsTypedBlank(char16_t c)
{
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
        return false;
    if (Overflow || (c != u'\n' && (StringOpen || Mode == 2 || Mode == 4)))
        return false;
    // The unit WriteChar hands on must be the character itself.
    return Unicode || (StringOpen && StringWide) || CodePageByte(c) == c;
}

inline void TNotationParser::Plain(char16_t c, qsizetype j, bool full)
{
    if (c == u'\\') {
        EscapeStart = int32_t(j);
        State = 1;
    } else if (c == u'{' && full) {
        EscapeStart = int32_t(j);
        State = 6;
    } else {
        WriteTypedChar(c, PlainSource(j));
    }
}

void TNotationParser::AfterBackslash(char16_t c, qsizetype j, bool full, bool wideEscapes)
{
    const TSource source{EscapeStart, int32_t(j), true};
    State = 0;
    switch (c) {
    case u'\\':
        WriteUnit(0x5C, false, source);
        break;
    case u'x':
        StartHex(1);
        break;
    case u'X':
        if (!wideEscapes)
            goto unrecognised;
        StartHex(2);
        break;
    case u'#':
        if (!full)
            goto unrecognised;
        StartHex(3);
        break;
    case u'd':
        StartDecimal(1, false);
        break;
    case u'D':
        if (!wideEscapes)
            goto unrecognised;
        StartDecimal(2, false);
        break;
    case u'L':
        if (!full)
            goto unrecognised;
        StartDecimal(4, false);
        break;
    case u'-':
        if (!full)
            goto unrecognised;
        StartDecimal(1, true);
        break;
    case u'b':
        WriteUnit(0x08, false, source);
        break;
    case u'e':
        WriteUnit(0x1B, false, source);
        break;
    case u'i':
        if (Mode == 4)
            goto unrecognised;
        WriteUnit(Introducer, false, source);
        break;
    case u't': // sent only where a typed tab would be
        WriteUnit(0x09, false, source);
        break;
    case u's':
        WriteUnit(0x20, true, source);
        break;
    case u'n':
        WriteUnit(0x0A, true, source);
        break;
    case u'r':
        WriteUnit(0x0D, true, source);
        break;
    case u'm':
    case u'f':
        if (!full)
            goto unrecognised;
        WriteUnit(0xFF, true, source);
        WriteUnit(c == u'm' ? 0xFE : 0xFF, true, source);
        break;
    case u'{':
    case u'}':
        if (Mode == 4)
            goto unrecognised;
        WriteUnit(c, false, source);
        break;
    default:
        if (IsDecimal(c)) {
            StartDecimal(1, false);
            NumberValue = c - u'0';
            NumberDigits = 1;
            LastDigit = int32_t(j);
            State = 5;
            break;
        }
    unrecognised:
        // The backslash goes out as a plain 0x5C, the character as typed.
        WriteUnit(0x5C, false, {EscapeStart, EscapeStart, false});
        WriteTypedChar(c, {int32_t(j), int32_t(j), false});
        break;
    }
    if (State == 0)
        EscapeStart = -1;
}

void TNotationParser::StartHex(int width)
{
    NumberWidth = width;
    NumberNegative = false;
    NumberValue = 0;
    NumberDigits = 0;
    State = 2;
}

void TNotationParser::StartDecimal(int width, bool negative)
{
    NumberWidth = width;
    NumberNegative = negative;
    NumberValue = 0;
    NumberDigits = 0;
    State = 4;
}

inline void TNotationParser::HexDigits(char16_t c, qsizetype j)
{
    const int digit = HexValue(c);
    if (digit < 0) {
        if (State == 2)
            UnfinishedThen(c, j);
        else
            AfterNumber(c, j);
        return;
    }
    NumberValue = NumberValue * 16 + uint32_t(digit);
    ++NumberDigits;
    LastDigit = int32_t(j);
    State = 3;
    if (NumberDigits == 2 * NumberWidth) {
        WriteNumber();
        State = 0;
    }
}

inline void TNotationParser::DecimalDigits(char16_t c, qsizetype j)
{
    if (State == 4 && c == u'-' && !NumberNegative) {
        NumberNegative = true;
        return;
    }
    if (!IsDecimal(c)) {
        if (State == 4)
            UnfinishedThen(c, j);
        else
            AfterNumber(c, j);
        return;
    }
    // Unsigned, so that ten digits wrap modulo 2^32 instead of overflowing.
    NumberValue = NumberValue * 10u + uint32_t(c - u'0');
    ++NumberDigits;
    LastDigit = int32_t(j);
    State = 5;
    if (NumberDigits == DecimalDigitsOfWidth(NumberWidth)) {
        WriteNumber();
        State = 0;
    }
}

void TNotationParser::AfterNumber(char16_t c, qsizetype j)
{
    WriteNumber();
    State = 0;
    if (c == u'\\') {
        EscapeStart = int32_t(j);
        State = 1;
    } else if (c == u'{' && !StringOpen) {
        EscapeStart = int32_t(j);
        State = 6;
    } else {
        WriteTypedChar(c, PlainSource(j));
    }
}

// The characters of an escape that ended before its first digit go out as
// typed, each with its own text position.
void TNotationParser::Unfinished(qsizetype j)
{
    const int32_t start = EscapeStart;
    EscapeStart = -1;
    State = 0;
    for (int32_t k = start; k < j && !Overflow; ++k)
        WriteTypedChar(Text[k], {k, k, false});
}

void TNotationParser::UnfinishedThen(char16_t c, qsizetype j)
{
    Unfinished(j);
    if (c == u'{' && !StringOpen) {
        EscapeStart = int32_t(j);
        State = 6;
    } else {
        WriteTypedChar(c, {int32_t(j), int32_t(j), false});
    }
}

void TNotationParser::FinishText(qsizetype n)
{
    switch (State) {
    case 1: // a lone backslash
        WriteUnit(0x5C, false, {EscapeStart, EscapeStart, false});
        break;
    case 2:
    case 4:
        Unfinished(n);
        break;
    case 3:
    case 5:
        WriteNumber();
        break;
    default:
        break;
    }
    State = 0;
}

void TNotationParser::WriteNumber()
{
    const TSource source{EscapeStart, LastDigit, true};
    const int width = NumberWidth;
    uint32_t value = NumberNegative ? 0u - NumberValue : NumberValue;
    if (width < 4)
        value &= (uint32_t(1) << (8 * width)) - 1;
    if (width == 2 && ((Mode == 4 && Unicode) || (StringOpen && StringWide))) {
        WriteNumberUnit(uint16_t(value), source);
    } else {
        for (int i = width - 1; i >= 0 && !Overflow; --i)
            WriteNumberUnit(uint16_t((value >> (8 * i)) & 0xFF), source);
    }
    EscapeStart = -1;
}

void TNotationParser::WriteNumberUnit(uint16_t unit, const TSource &source)
{
    if (unit == Introducer && Mode != 4)
        WriteDataAA(source, true);
    else
        WriteUnit(unit, true, source);
}

// A typed character: ª, and any character whose code-page byte is 0xAA, is
// data and never starts a command; only "\i" does.
inline void TNotationParser::WriteTypedChar(char16_t c, const TSource &source)
{
    if (c == FeminineOrdinal && Mode != 4)
        WriteDataAA(source, false);
    else
        WriteChar(c, source);
}

inline void TNotationParser::WriteChar(char16_t c, const TSource &source)
{
    if (c == 0 || Unicode || (StringOpen && StringWide)) {
        WriteUnit(c, false, source);
        return;
    }
    const uint8_t byte = CodePageByte(c);
    if (byte == 0)
        WriteUnit(u'?', false, source, true);
    else if (byte == Introducer && Mode != 4)
        WriteDataAA(source, false);
    else
        WriteUnit(byte, false, source);
}

inline uint8_t TNotationParser::CodePageByte(char16_t c)
{
    if (c < 128) {
        int16_t &cached = AsciiBytes[c];
        if (cached < 0)
            cached = UnicodeToCodePageChar(c, CodePage);
        return uint8_t(cached);
    }
    return UnicodeToCodePageChar(c, CodePage);
}

// 0xAA as data is written twice, so that the controller reads one 0xAA byte.
void TNotationParser::WriteDataAA(const TSource &source, bool alwaysSend)
{
    WriteUnit(Introducer, alwaysSend, source, false, TRaw::First);
    WriteUnit(Introducer, alwaysSend, source, false, TRaw::Second);
}

// Inlined into every caller, as are TrackString and PutByte: writing a unit
// is the parser's innermost step, and a call would cost about as much as
// the step itself.
[[gnu::always_inline]] inline void TNotationParser::WriteUnit(uint16_t unit, bool alwaysSend, const TSource &source,
                                                              bool replaced, TRaw raw)
{
    if (Overflow)
        return;
    // White space typed in the text.
    bool send = true;
    if (unit == 0x20 || unit == 0x09 || unit == 0x0D)
        send = alwaysSend || StringOpen || Mode == 2 || Mode == 4;
    else if (unit == 0x0A)
        send = alwaysSend;
    if (!send) {
        NextStart = source.End + 1;
        return;
    }

    TrackString(unit, raw != TRaw::None, source);

    bool wide = false;
    if (StringOpen) {
        if (WideCounter >= 2)
            wide = true;
        else if (WideCounter == 1)
            WideCounter = 2; // the unit that completed the command is still 8-bit
    } else {
        wide = unit == 0 && PendingWideZero;
        PendingWideZero = false;
    }
    if (Unicode)
        wide = true;

    if (!wide) {
        PutByte(uint8_t(unit), source, replaced, wide);
    } else if (raw == TRaw::Second) {
        // Data 0xAA in a 16-bit unit: the first write gave 00 AA, this one
        // the repetition.
        PutByte(uint8_t(unit), source, replaced, wide);
    } else {
        const uint8_t high = uint8_t(unit >> 8);
        const uint8_t low = uint8_t(unit);
        const bool repeat = raw == TRaw::None && Mode != 4;
        PutByte(high, source, replaced, wide);
        if (repeat && high == Introducer)
            PutByte(high, source, replaced, wide);
        PutByte(low, source, replaced, wide);
        if (repeat && low == Introducer)
            PutByte(low, source, replaced, wide);
    }
    NextStart = source.End + 1;
    EscapeStart = -1;
}

// Room for at least `count` more bytes, and for as many again as the
// bytes so far, so that growing is rare.
void TNotationParser::Grow(qsizetype count)
{
    Bytes->resize(std::max<qsizetype>({OutSize + count, 2 * OutSize, Bytes->capacity(), 64}));
    Out = Bytes->data();
    OutRoom = Bytes->size();
    OutBudget = Limit >= 0 ? std::min<qsizetype>(OutRoom, Limit) : OutRoom;
}

// The byte budget is spent: either the limit is reached (the parse fails)
// or the bytes need more room.
bool TNotationParser::MakeRoomForByte()
{
    if (Overflow)
        return false;
    if (Limit >= 0 && OutSize >= Limit) {
        Overflow = true;
        return false;
    }
    Grow(1);
    return true;
}

// The byte and its record; the string state is read as it stands after
// the unit was tracked.
[[gnu::always_inline]] inline void TNotationParser::PutByte(uint8_t byte, const TSource &source, bool replaced, bool wide)
{
    if (OutSize >= OutBudget && !MakeRoomForByte())
        return;
    if (Staged == StageSize)
        FlushRecords();
    const bool inString = StringOpen && source.Start >= StringStart;
    StoreRecord(Stage + Staged, source.Start, source.End, CommandStart, inString, inString && StringText, replaced,
                wide);
    ++Staged;
    Out[OutSize++] = char(byte);
}

void TNotationParser::FlushRecords()
{
    Records->insert(Records->end(), Stage, Stage + Staged);
    Staged = 0;
}

inline void TNotationParser::StartCommand(const TSource &source)
{
    Collected[0] = Introducer;
    CollectedCount = 1;
    CommandStart = source.Escape ? source.Start : -1;
}

[[gnu::always_inline]] inline void TNotationParser::TrackString(uint16_t unit, bool data, const TSource &source)
{
    const bool introducer = unit == Introducer && !data;
    if (StringOpen) {
        if (unit == 0) {
            StringOpen = false;
            PendingWideZero = WideCounter >= 2;
        } else if (introducer) {
            StringOpen = false;
            StartCommand(source);
        }
        return;
    }
    if (introducer) {
        StartCommand(source);
        return;
    }
    if (CollectedCount < StringCommandMaxPattern)
        Collected[CollectedCount] = unit;
    if (CollectedCount <= StringCommandMaxPattern)
        ++CollectedCount;
    // Every row has at least three units.
    if (Mode != 1 || CollectedCount < 3 || CollectedCount > StringCommandMaxPattern ||
        !StringCommandMayMatch(Collected[1], CollectedCount))
        return;
    const int row = FindStringCommand(Collected, CollectedCount);
    if (row >= 0)
        OpenString(row, source.End);
}

// The units up to the one at text position end matched the string
// command's row: its string starts after that character.
inline void TNotationParser::OpenString(int row, int32_t end)
{
    const TStringCommand &command = StringCommandTable[std::size_t(row)];
    StringOpen = true;
    StringText = command.Text;
    StringWide = command.Wide;
    WideCounter = command.Wide ? 1 : 0;
    StringStart = end + 1;
    CollectedCount = 0;
}
