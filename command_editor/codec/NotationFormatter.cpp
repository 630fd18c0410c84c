#include "command_editor/codec/NotationFormatter.h"

#include "command_editor/codec/StringCommandTable.h"
#include "foundation/Characters.h"

#include <algorithm>

namespace {
constexpr uint8_t Introducer = 0xAA;
// Command texts share a line while their lengths add up to less than this.
constexpr int LineBudget = 61;

const char HexDigits[] = "0123456789ABCDEF";

bool IsCommandLetter(uint8_t b) { return (b >= '?' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
} // namespace

TNotationFormatter::TNotationFormatter(int codePage, const TFormatCommandHook *hook)
    : CodePage(codePage), Hook(hook && *hook ? hook : nullptr)
{
    std::fill(std::begin(ByteChars), std::end(ByteChars), -1);
}

void TNotationFormatter::AppendHex2(QString &text, uint8_t b)
{
    text += u"\\x";
    text += QChar(HexDigits[b >> 4]);
    text += QChar(HexDigits[b & 15]);
}

void TNotationFormatter::AppendHex2(std::u16string &text, uint8_t b)
{
    const char16_t hex[4] = {u'\\', u'x', char16_t(HexDigits[b >> 4]), char16_t(HexDigits[b & 15])};
    text.append(hex, 4);
}

char16_t TNotationFormatter::RoundTripChar(uint8_t b)
{
    int32_t &cached = ByteChars[b];
    if (cached < 0) {
        const char16_t c = CodePageCharToUnicode(b, CodePage);
        // A backslash or a line feed from any other byte would read back as
        // an escape or a dropped line break.
        const bool usable = c != 0 && UnicodeToCodePageChar(c, CodePage) == b &&
                            (c != u'\\' || b == 0x5C) && c != u'\n';
        cached = usable ? c : 0;
    }
    return char16_t(cached);
}

// ---------------------------------------------------------------- messages

QString TNotationFormatter::FormatMessage(const uint8_t *data, qsizetype n)
{
    const bool unicode = CodePage == 65001;
    const qsizetype units = unicode ? (n + 1) / 2 : n;
    QString text;
    text.reserve(units + units / 8);
    // A zero is "\0" unless a digit or "{" follows, which would extend the
    // number or open a comment.
    bool pendingZero = false;
    auto put = [&](QStringView piece) {
        if (pendingZero) {
            const char16_t first = piece.front().unicode();
            const bool extends = (first >= u'0' && first <= u'9') || first == u'{';
            text += extends ? u"\\x00" : u"\\0";
            pendingZero = false;
        }
        text += piece;
    };
    for (qsizetype k = 0; k < units; ++k) {
        uint16_t unit;
        if (unicode) {
            const uint8_t high = data[2 * k];
            const uint8_t low = 2 * k + 1 < n ? data[2 * k + 1] : 0;
            unit = uint16_t(high << 8 | low);
        } else {
            unit = data[k];
        }
        switch (unit) {
        case 0x00:
            if (k != units - 1) { // the message's terminator is not written
                if (pendingZero)
                    text += u"\\0";
                pendingZero = true;
            }
            continue;
        case 0x0A:
            put(u"\\n");
            continue;
        case 0x0D:
            put(u"\\r");
            continue;
        case 0x1B:
            put(u"\\e");
            continue;
        case 0x5C:
            put(u"\\\\");
            continue;
        default:
            break;
        }
        char16_t c = unicode ? char16_t(unit) : RoundTripChar(uint8_t(unit));
        if (c != 0) {
            put(QStringView(&c, 1));
        } else {
            QString hex;
            AppendHex2(hex, uint8_t(unit));
            put(hex);
        }
    }
    if (pendingZero)
        text += u"\\0";
    return text;
}

// ------------------------------------------------------------------ macros

bool TNotationFormatter::MatchStringCommand()
{
    if (StringOpen)
        return true;
    const int row = FindStringCommand(reinterpret_cast<const uint8_t *>(CommandBytes.data()),
                                      CommandBytes.size());
    if (row < 0)
        return false;
    StringOpen = true;
    StringWide = StringCommandTable[std::size_t(row)].Wide;
    LetterCount = -1;
    return true;
}

void TNotationFormatter::StartCommand()
{
    CommandBytes += char(Introducer);
    Command += u"\\i";
    LetterCount = 0;
}

void TNotationFormatter::CloseString()
{
    StringOpen = false;
    StringWide = false;
}

QString TNotationFormatter::FormatMacro(const uint8_t *data, qsizetype n)
{
    // Most bytes become one or a few characters: room for the usual text at
    // once, and the command buffers keep theirs from command to command.
    Output.reserve(n + n / 2 + 16);
    Command.reserve(128);
    CommandBytes.reserve(64);
    qsizetype j = 0;
    while (j < n) {
        const uint8_t b = data[j];
        const bool doubled = b == Introducer && j + 1 < n && data[j + 1] == Introducer;

        if (b == Introducer && !doubled) {
            // The next command: it closes an open string, as in the parser.
            const bool open = StringOpen;
            CloseString();
            Flush(open);
            StartCommand();
            ++j;
            continue;
        }

        if (StringOpen && StringWide) {
            // A 16-bit unit whose 0xAA bytes come doubled, as the parser
            // writes them.
            qsizetype p = j + (doubled ? 2 : 1);
            uint16_t unit = uint16_t(b << 8);
            if (p < n) {
                const uint8_t low = data[p];
                if (low != Introducer) {
                    unit |= low;
                    ++p;
                } else if (p + 1 < n && data[p + 1] == Introducer) {
                    unit |= low;
                    p += 2;
                }
                // else the unit is cut off: the lone 0xAA at p opens the
                // next command.
            }
            CommandBytes.append(reinterpret_cast<const char *>(data + j), std::size_t(p - j));
            j = p;
            WriteInside16(unit);
            continue;
        }

        if (doubled) {
            CommandBytes += char(Introducer);
            CommandBytes += char(Introducer);
            j += 2;
            if (StringOpen) {
                const char16_t c = RoundTripChar(Introducer);
                if (c != 0)
                    Command += c;
                else
                    AppendHex2(Command, Introducer);
            } else {
                AppendHex2(Command, Introducer);
                MatchStringCommand();
            }
            continue;
        }

        CommandBytes += char(b);
        ++j;
        if (StringOpen) {
            WriteInside8(b);
        } else {
            // The byte that completes a string command belongs to the
            // command; the string starts after it.
            WriteOutside(b);
            MatchStringCommand();
        }
    }
    Flush(StringOpen);
    return Output;
}

void TNotationFormatter::WriteOutside(uint8_t b)
{
    switch (b) {
    case 0x09:
    case 0x0A:
    case 0x0D:
    case 0x1B:
    case 0x20:
        AppendHex2(Command, b);
        return;
    default:
        break;
    }
    if (IsCommandLetter(b) && LetterCount >= 0 && LetterCount <= 3) {
        Command += char16_t(b);
        ++LetterCount;
        return;
    }
    AppendHex2(Command, b);
    LetterCount = -1;
}

void TNotationFormatter::WriteInside8(uint8_t b)
{
    switch (b) {
    case 0x00:
        Command += u"\\0";
        CloseString();
        Flush(false);
        return;
    case 0x09:
        Command += u"\\t";
        return;
    case 0x0A:
        Command += u"\\n";
        return;
    case 0x0D:
        Command += u"\\r";
        return;
    case 0x1B:
        Command += u"\\e";
        return;
    case 0x5C:
        Command += u"\\\\";
        return;
    default:
        break;
    }
    if (b >= 0x20 && b <= 0x7E)
        Command += char16_t(b);
    else
        AppendHex2(Command, b);
}

void TNotationFormatter::WriteInside16(uint16_t unit)
{
    switch (unit) {
    case 0x0000:
        Command += u"\\0";
        CloseString();
        Flush(false);
        return;
    case 0x0009:
        Command += u"\\t";
        return;
    case 0x000A:
        Command += u"\\n";
        return;
    case 0x000D:
        Command += u"\\r";
        return;
    case 0x001B:
        Command += u"\\e";
        return;
    case 0x005C:
        Command += u"\\\\";
        return;
    default:
        break;
    }
    if (unit >= 0x20) {
        Command += char16_t(unit);
        return;
    }
    Command += u"\\X00";
    Command += char16_t(HexDigits[unit >> 4]);
    Command += char16_t(HexDigits[unit & 15]);
}

void TNotationFormatter::Flush(bool endsInOpenString)
{
    if (Command.empty()) {
        CommandBytes.clear();
        return;
    }
    if (Hook) {
        QString replaced = QString::fromStdU16String(Command);
        (*Hook)(replaced, QByteArray(CommandBytes.data(), qsizetype(CommandBytes.size())), CodePage);
        // A hook that leaves nothing keeps the formatter's own text, so that
        // no command is lost.
        if (!replaced.isEmpty())
            Command = replaced.toStdU16String();
    }
    CommandBytes.clear();
    const int length = int(Command.size());
    const QStringView command(Command.data(), qsizetype(Command.size()));
    if (Output.isEmpty()) {
        Output += command;
        LineLength = length;
    } else if (!PreviousEndedInString && LineLength + length < LineBudget) {
        Output += u' ';
        Output += command;
        LineLength += length;
    } else {
        // A line feed is never sent, so it also parts a command whose string
        // the next introducer closed, where a blank would be string text.
        Output += u'\n';
        Output += command;
        LineLength = length;
    }
    PreviousEndedInString = endsInOpenString;
    Command.clear();
}
