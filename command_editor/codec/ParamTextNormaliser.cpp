#include "command_editor/codec/ParamTextNormaliser.h"

#include "command_editor/codec/NotationDigits.h"

#include "foundation/Characters.h"

namespace {
enum { Plain, Backslash, HexStart, HexDigits, DecimalStart, DecimalDigits };
} // namespace

TParamTextNormaliser::TParamTextNormaliser(int codePage, bool allowWide, bool textField,
                                           bool wideOutput)
    : CodePage(codePage), AllowWide(allowWide), TextField(textField), WideOutput(wideOutput)
{
}

void TParamTextNormaliser::Write(QStringView piece)
{
    for (const QChar ch : piece) {
        const char16_t c = ch.unicode();
        if (WideOutput) {
            Output->append(char(c >> 8));
            Output->append(char(c & 0xFF));
        } else {
            const uint8_t byte = UnicodeToCodePageChar(c, CodePage);
            // What the code page cannot hold goes out as "?", as the parser
            // sends it; a zero byte would end the string early.
            Output->append(char(byte != 0 ? byte : '?'));
        }
    }
}

void TParamTextNormaliser::LineBreak()
{
    if (TextField) {
        Write(u"\\r");
        ++Count;
    }
}

// An escape that ended before its first digit goes out as typed, with its
// backslash doubled so that it cannot start an escape or a comment.
void TParamTextNormaliser::WriteUnfinished(const QString &text, qsizetype upTo)
{
    Write(u"\\\\");
    ++Count;
    for (qsizetype k = EscapeStart + 1; k <= upTo; ++k) {
        WriteChar(text[k].unicode());
        ++Count;
    }
}

int TParamTextNormaliser::PlainChar(const QString &text, qsizetype &j)
{
    const char16_t c = text[j].unicode();
    if (c == u'\\') {
        EscapeStart = j;
        return Backslash;
    }
    if (c == u'\r' || c == u'\n') {
        // CR LF, a lone CR and a lone LF are each one line break.
        if (c == u'\r' && j + 1 < text.size() && text[j + 1] == u'\n')
            ++j;
        LineBreak();
    } else if (c != u' ' || TextField) {
        WriteChar(c);
        ++Count;
    }
    return Plain;
}

bool TParamTextNormaliser::WriteNumber(const QString &text, qsizetype end)
{
    const auto isDigit = [this](char16_t c) { return Hex ? HexValue(c) >= 0 : IsDecimal(c); };
    // Full width when a digit of the number's base follows the character
    // that completed it, so that the digit cannot join the number.
    bool pad = false;
    if (end >= 0 && end + 1 < text.size()) {
        pad = isDigit(text[end + 1].unicode());
        // A data field drops blanks and line breaks, so the next character
        // written may come later: after the number's last digit, or after
        // the line break that ended it.
        const char16_t ender = text[end].unicode();
        const bool full = Hex ? HexValue(ender) >= 0 : IsDecimal(ender);
        if (!pad && !TextField && (full || ender == u'\r' || ender == u'\n')) {
            qsizetype k = end + 1;
            while (k < text.size() &&
                   (text[k] == u' ' || text[k] == u'\r' || text[k] == u'\n'))
                ++k;
            pad = k < text.size() && isDigit(text[k].unicode());
        }
    }
    QString piece;
    if (Hex) {
        const int digits = pad ? 2 * Width : 0;
        piece = (Width == 1 ? QStringLiteral("\\x") : QStringLiteral("\\X")) +
                QStringLiteral("%1").arg(Value, digits, 16, QLatin1Char('0')).toUpper();
    } else {
        const int value = Negative ? -Value : Value;
        const int digits = pad ? (Width == 1 ? 3 : 5) : 0;
        // printf-style: the sign takes one place of the width.
        QString number = QString::number(qAbs(value));
        const int places = digits - (value < 0 ? 1 : 0);
        if (number.size() < places)
            number = QString(places - number.size(), u'0') + number;
        if (value < 0)
            number.prepend(u'-');
        piece = (Width == 1 ? QStringLiteral("\\") : QStringLiteral("\\D")) + number;
    }
    Write(piece);
    Count += Width;
    return !(TextField && Value == 0);
}

int TParamTextNormaliser::Run(const QString &text, QByteArray &output)
{
    Output = &output;
    output.clear();
    Count = 0;
    int state = Plain;
    const qsizetype n = text.size();
    for (qsizetype j = 0; j < n; ++j) {
        const char16_t c = text[j].unicode();
        switch (state) {
        case Plain:
            state = PlainChar(text, j);
            break;
        case Backslash:
            state = Plain;
            switch (c) {
            case u'\\':
                Write(u"\\\\");
                ++Count;
                break;
            case u'x':
                Hex = true, Width = 1, Value = 0, Digits = 0, Negative = false;
                state = HexStart;
                break;
            case u'X':
            case u'D':
                if (!AllowWide) {
                    Write(u"\\\\");
                    WriteChar(c);
                    Count += 2;
                    break;
                }
                Hex = c == u'X', Width = 2, Value = 0, Digits = 0, Negative = false;
                state = Hex ? HexStart : DecimalStart;
                break;
            case u'd':
            case u'-':
                Hex = false, Width = 1, Value = 0, Digits = 0, Negative = c == u'-';
                state = DecimalStart;
                break;
            case u'b':
            case u'n':
            case u'r':
            case u'e':
            case u't':
            case u's':
                Write(u"\\");
                WriteChar(c);
                ++Count;
                break;
            default:
                if (IsDecimal(c)) {
                    Hex = false, Width = 1, Value = c - u'0', Digits = 1, Negative = false;
                    state = DecimalDigits;
                    break;
                }
                Write(u"\\\\");
                WriteChar(c);
                Count += 2;
                break;
            }
            break;
        case HexStart:
        case HexDigits:
        case DecimalStart:
        case DecimalDigits: {
            const bool hexState = state == HexStart || state == HexDigits;
            if (state == DecimalStart && c == u'-' && !Negative) {
                Negative = true;
                break;
            }
            const int digit = hexState ? HexValue(c) : (IsDecimal(c) ? c - u'0' : -1);
            if (digit >= 0) {
                Value = Value * (hexState ? 16 : 10) + digit;
                ++Digits;
                state = hexState ? HexDigits : DecimalDigits;
                const int full = hexState ? 2 * Width : (Width == 1 ? 3 : 5);
                if (Digits == full) {
                    state = Plain;
                    if (!WriteNumber(text, j))
                        return Count;
                }
                break;
            }
            const bool unfinished = state == HexStart || state == DecimalStart;
            state = Plain;
            if (unfinished) {
                WriteUnfinished(text, j - 1);
            } else if (!WriteNumber(text, j)) {
                return Count;
            }
            // A line break after an escape is one as everywhere else. After a
            // number a backslash starts the next escape; after an unfinished
            // escape it is a character, as the parser reads it.
            if (c == u'\r' || c == u'\n' || (c == u'\\' && !unfinished)) {
                state = PlainChar(text, j);
            } else if (c == u'\\') {
                Write(u"\\\\");
                ++Count;
            } else {
                WriteChar(c);
                ++Count;
            }
            break;
        }
        default:
            break;
        }
    }
    switch (state) {
    case HexDigits:
    case DecimalDigits:
        if (!WriteNumber(text, -1))
            return Count;
        break;
    case Backslash:
        // Doubled: a single one would join the "\0" below or whatever the
        // command text puts after this parameter.
        Write(u"\\\\");
        ++Count;
        break;
    default: // an unfinished "\x", "\X", "\d", "\D" or "\-" is dropped
        break;
    }
    if (TextField) {
        Write(u"\\0");
        ++Count;
    }
    return Count;
}
