/*
 * Builds and reads the text of one macro or message block. It writes the header and end lines,
 * appends a whole block while recording its offsets, and finds the name and code-page spans inside
 * a header. It also turns an item's raw bytes into the text shown for it. Offsets and spans are
 * QString indices.
 */
#include "command_editor/items/ItemBlocks.h"

#include "foundation/Characters.h"

QString ItemHeaderLine(bool messages, int number, const QString &name, int codePage)
{
    // For example, ItemHeaderLine(false, 3, "Test", 1252) gives #macro_start(3, "Test", 1252).
    if (codePage == 0)
        codePage = GetAnsiCodePage();
    // One substitution for all parts: a name may itself hold "%1" ... "%4".
    return QStringLiteral("#%1_start(%2, \"%3\", %4)")
        .arg(messages ? QStringLiteral("message") : QStringLiteral("macro"), QString::number(number), name,
             QString::number(codePage));
}

QString ItemEndLine(bool messages)
{
    return messages ? QStringLiteral("#message_end") : QStringLiteral("#macro_end");
}

TBlockPositions AppendItemBlockText(QString &text, const QString &header, const QString &body, const QString &endLine)
{
    TBlockPositions p;
    // For example, with an empty text, a 10-character header, body "ab" and a 10-character end
    // line: HeaderEndPos 10, EndLineStartPos 15, BlockEndPos 28, BodyOffset 12 (the body's first
    // index) and BodyEndOffset -13.
    p.BlockStartPos = int(text.size());
    text += header;
    p.HeaderEndPos = int(text.size());
    text += QLatin1String("\r\n");
    text += body;
    // The end range starts on the second character of the body's line break.
    p.EndLineStartPos = int(text.size()) + 1;
    text += QLatin1String("\r\n");
    text += endLine;
    text += QLatin1String("\r\n");
    p.BlockEndPos = int(text.size());
    p.BodyOffset = p.HeaderEndPos - p.BlockStartPos + 2;
    p.BodyEndOffset = p.EndLineStartPos - p.BlockEndPos;
    return p;
}

TTextSpan HeaderNameSpan(const QString &header)
{
    const qsizetype open = header.indexOf(QLatin1Char('"'));
    if (open < 0)
        return {};
    const qsizetype close = header.indexOf(QLatin1Char('"'), open + 1);
    if (close < 0)
        return {};
    // For #macro_start(3, "Test", 1252) the quotes are at 16 and 21, giving start 17 and length 4.
    return {int(open + 1), int(close - open - 1)};
}

TTextSpan HeaderCodePageSpan(const QString &header)
{
    int quotes = 0;
    bool comma = false;
    for (qsizetype i = 0; i < header.size(); ++i) {
        const QChar c = header[i];
        // Before the comma, the loop only counts quotes, so a comma inside the name is passed
        // over.
        if (!comma) {
            if (c == QLatin1Char('"'))
                ++quotes;
            else if (c == QLatin1Char(',') && quotes >= 2)
                comma = true;
            continue;
        }
        // After that comma, the first ASCII digit starts the span; the same example gives start 24
        // and length 4.
        if (!c.isDigit() || c.unicode() > 127)
            continue;
        qsizetype end = i;
        while (end < header.size() && header[end].unicode() >= '0' && header[end].unicode() <= '9')
            ++end;
        return {int(i), int(end - i)};
    }
    // There is no span when no comma follows the second quote or no digit follows the comma.
    return {};
}

QString DecodeItemDisplayText(const std::vector<uint8_t> &bytes, const TVRawPosInfo &positions, int codePage,
                              bool messages)
{
    QString out;
    const size_t n = bytes.size();
    out.reserve(qsizetype(n));
    bool textFlag = false;
    bool escape = false;
    // Only messages in code page 65001 decode two bytes per character; macros take width per byte
    // from the position record.
    const bool wideMessage = messages && codePage == 65001;
    size_t i = 0;
    while (i < n) {
        bool wide = wideMessage;
        if (!messages) {
            const TRawPosInfo *record = i < positions.size() ? &positions[i] : nullptr;
            // A byte outside a string of a text command is skipped, and the text run it ends gets
            // a newline, so each run is one line.
            if (!record || !record->InString || !record->InText) {
                if (textFlag) {
                    out += QChar(u'\n');
                    textFlag = false;
                }
                ++i;
                continue;
            }
            textFlag = true;
            wide = record->Wide;
        }
        if (wide) {
            uint8_t b = bytes[i++];
            // A 0xAA right after a 0xAA is dropped and the next byte is taken, so a doubled 0xAA
            // yields one byte.
            if (b == 0xAA && escape) {
                if (i >= n)
                    break;
                b = bytes[i++];
            }
            const uint8_t high = b;
            escape = b == 0xAA;
            // A wide character missing its second byte is dropped.
            if (i >= n)
                break;
            b = bytes[i];
            if (b == 0xAA && escape) {
                if (++i >= n)
                    break;
                b = bytes[i];
            }
            // High byte first, so 0x00 0x41 gives U+0041.
            out += QChar(char16_t(high * 256 + b));
            escape = b == 0xAA;
        } else {
            uint8_t b = bytes[i];
            if (b == 0xAA && escape) {
                if (++i >= n)
                    break;
                b = bytes[i];
            }
            out += QChar(CodePageCharToUnicode(b, codePage));
            escape = b == 0xAA;
        }
        ++i;
    }
    // A newline left at the end, such as the one closing the last text run, is removed.
    if (!out.isEmpty() && out.back() == QChar(u'\n'))
        out.chop(1);
    return out;
}
