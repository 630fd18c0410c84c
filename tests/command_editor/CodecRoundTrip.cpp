/*
 * Builds random macro texts from a small grammar and checks that their bytes survive formatting
 * and parsing again. RandomMacroText strings together commands from Command, which either spells
 * out a row of StringCommandTable through PatternUnitText and fills its string with StringContent
 * and NumberEscape, or writes an introducer with letters and parameters. MacroRoundTripProperty
 * parses each text to bytes and hands them to MacroRoundTrips; MessageRoundTrips does the same for
 * messages. One generator is passed through every helper, so a seed fixes the whole sequence.
 */
#include "CodecRoundTrip.h"

#include "CodecTestSupport.h"
#include "command_editor/codec/StringCommandTable.h"

#include <QStringList>

namespace codectest {

namespace {

// Each character outside 0x20 to 0x7E becomes <U+xxxx> with four lower-case hex digits, e.g. a CR
// becomes <U+000d>, so failure reports stay readable on one line.
QString Printable(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            out += QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// One draw reduced to 0 to n-1; n must be positive, as n = 0 would divide by zero.
int Pick(std::mt19937 &random, int n) { return int(random() % uint32_t(n)); }

// A character whose byte in the code page is 0xAA, and one the code page
// cannot hold.
char16_t CharOfAA(int codePage)
{
    switch (codePage) {
    case 1251:
        return u'\u0404';
    case 932:
        return u'\uFF6A';
    default:
        return u'\u00AA';
    }
}

char16_t Unmappable(int codePage) { return codePage == 932 ? u'\u0416' : u'\u4E00'; }

// The letter followed by the value zero-padded to digits upper-case hex digits: ("\\x", 0x5C, 2)
// gives \x5C and ("\\X", 0xAA0D, 4) gives \XAA0D.
QString HexEscape(const char *letter, uint32_t value, int digits)
{
    return QString::fromLatin1(letter) +
           QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// A byte value that tends to trouble the notation.
uint32_t AwkwardByte(std::mt19937 &random)
{
    static const uint32_t values[] = {0x00, 0x5C, 0x7B, 0x7D, 0x20, 0xAA, 0x0A, 0x0D, 0x09,
                                      0xFF, 0xFE, 0x41, 0x30, 0x39};
    if (Pick(random, 3) == 0)
        return uint32_t(Pick(random, 256));
    return values[Pick(random, int(std::size(values)))];
}

QString NumberEscape(std::mt19937 &random, bool inWideString)
{
    const uint32_t b = AwkwardByte(random);
    // Inside a 16-bit string only the first three forms are drawn, and form 2 there is a
    // four-digit \X; outside one, all seven forms occur.
    switch (Pick(random, inWideString ? 3 : 7)) {
    case 0:
        return HexEscape("\\x", b, 2);
    case 1:
        return QStringLiteral("\\d%1").arg(b);
    case 2:
        return inWideString ? HexEscape("\\X", b << 8 | AwkwardByte(random), 4)
                            : QStringLiteral("\\%1").arg(b, 3, 10, QLatin1Char('0'));
    case 3:
        return HexEscape("\\X", b << 8 | AwkwardByte(random), 4);
    case 4:
        // Sixteen-bit decimal with b as high byte and a second draw as low byte, e.g. 0x12 and
        // 0x34 give \D4660.
        return QStringLiteral("\\D%1").arg(b << 8 | AwkwardByte(random));
    case 5:
        return HexEscape("\\#", b << 16 | AwkwardByte(random) << 8 | AwkwardByte(random), 6);
    default:
        // \L holds b in the top byte and one drawn byte at the bottom with the middle bytes zero,
        // e.g. 0xFF and 0x41 give \L4278190145; the negative form uses b + 1, so it runs from -1
        // to -256 and is never zero.
        return Pick(random, 2) ? QStringLiteral("\\L%1").arg(qint64(b) << 24 | AwkwardByte(random))
                               : QStringLiteral("\\L-%1").arg(b + 1);
    }
}

QString StringContent(std::mt19937 &random, int codePage, bool wide)
{
    QString text;
    // Zero to seven pieces, so empty string content occurs; draws 11 to 13 all fall to the
    // default, making printable ASCII the most likely piece.
    const int pieces = Pick(random, 8);
    for (int i = 0; i < pieces; ++i) {
        switch (Pick(random, 14)) {
        case 0:
            text += QStringLiteral("\\\\");
            break;
        case 1:
            text += Pick(random, 2) ? u'{' : u'}';
            break;
        case 2:
            text += Pick(random, 2) ? QStringLiteral(" ") : QStringLiteral("\t");
            break;
        case 3:
            text += u'\u00AA';
            break;
        case 4:
            text += CharOfAA(codePage);
            break;
        case 5:
            text += u'\u30AA';
            break;
        case 6:
            text += Unmappable(codePage);
            break;
        case 7:
            text += NumberEscape(random, wide);
            break;
        case 8: {
            static const char *escapes[] = {"\\t", "\\n", "\\r", "\\e", "\\s", "\\b", "\\{", "\\}"};
            text += QString::fromLatin1(escapes[Pick(random, 8)]);
            break;
        }
        case 9:
            text += QStringLiteral("\r\n");
            break;
        case 10:
            text += QChar(char16_t(0x100 + Pick(random, 0x2F00)));
            break;
        default:
            text += QChar(char16_t(0x21 + Pick(random, 0x5E)));
            break;
        }
    }
    return text;
}

// The notation of one pattern unit of the string-command table.
QString PatternUnitText(std::mt19937 &random, char16_t unit)
{
    // Unit 0xAA is written as \i, and wildcard units get a value they accept, e.g. PatternAnyUpTo7
    // yields \x00 to \x07 and PatternAnyUpTo3 \0 to \3; any other unit is written as the character
    // itself.
    switch (unit) {
    case 0xAA:
        return QStringLiteral("\\i");
    case PatternAnyUpTo7:
        return QStringLiteral("\\x0%1").arg(Pick(random, 8));
    case PatternAnyUpTo3:
        return QStringLiteral("\\%1").arg(Pick(random, 4));
    case PatternAny:
    case PatternAnyToo:
        return HexEscape("\\x", AwkwardByte(random), 2);
    default:
        return QString(QChar(unit));
    }
}

QString Command(std::mt19937 &random, int codePage)
{
    QString text;
    // Half the commands spell out a random string-command row followed by string content, the
    // other half a plain introducer command.
    if (Pick(random, 2)) {
        const TStringCommand &row = StringCommandTable[std::size_t(Pick(random, StringCommandCount))];
        for (std::size_t i = 0; i < row.Pattern.size(); ++i) {
            // A 0xFF unit followed by 0xFE becomes \m, followed by anything else \f, and both
            // units are consumed; a 0xFF in last place has no partner and goes through
            // PatternUnitText.
            if (row.Pattern[i] == 0xFF && i + 1 < row.Pattern.size()) {
                text += row.Pattern[i + 1] == 0xFE ? QStringLiteral("\\m") : QStringLiteral("\\f");
                ++i;
            } else {
                text += PatternUnitText(random, row.Pattern[i]);
            }
        }
        text += StringContent(random, codePage, row.Wide);
        if (Pick(random, 4)) // else the next command closes it
            text += QStringLiteral("\\0");
    } else {
        static const char letters[] = "ABCDGLOSTXZadegtw?@";
        text += QStringLiteral("\\i");
        // One to three of the 19 letters; sizeof minus one keeps the terminating zero out.
        const int n = 1 + Pick(random, 3);
        for (int i = 0; i < n; ++i)
            text += QChar(letters[Pick(random, int(sizeof letters) - 1)]);
        const int parameters = Pick(random, 4);
        for (int i = 0; i < parameters; ++i) {
            switch (Pick(random, 4)) {
            case 0:
                text += NumberEscape(random, false);
                break;
            case 1:
                text += QChar(char16_t(0x21 + Pick(random, 0x5E)));
                break;
            case 2:
                text += Pick(random, 2) ? QChar(u'\u00AA') : QChar(CharOfAA(codePage));
                break;
            default:
                text += Pick(random, 2) ? QStringLiteral("\\m") : QStringLiteral("\\f");
                break;
            }
        }
    }
    return text;
}

} // namespace

::testing::AssertionResult MacroRoundTrips(const TInterpretCommand &codec, const QByteArray &bytes,
                                           int codePage)
{
    // Formats the whole array in mode 0, parses the text back in mode 1 and requires identical
    // bytes.
    const QString text = codec.FormatBytes(bytes, bytes.size(), 0, codePage);
    const QByteArray back = codec.Parse(text, 1, codePage).Bytes;
    if (back == bytes)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "code page " << codePage << "\n bytes  " << ToHex(bytes).toStdString()
           << "\n text   " << Printable(text).toStdString() << "\n parsed "
           << ToHex(back).toStdString();
}

::testing::AssertionResult MessageRoundTrips(const TInterpretCommand &codec,
                                             const QByteArray &bytes, int codePage)
{
    // A message ends at a zero, so one is appended before formatting; the parse is compared with
    // the bytes without it, so mode 4 must not emit that zero.
    const QByteArray terminated = bytes + QByteArray(1, '\0');
    const QString text = codec.FormatBytes(terminated, terminated.size(), 1, codePage);
    const QByteArray back = codec.Parse(text, 4, codePage).Bytes;
    if (back == bytes)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "code page " << codePage << "\n bytes  " << ToHex(bytes).toStdString()
           << "\n text   " << Printable(text).toStdString() << "\n parsed "
           << ToHex(back).toStdString();
}

QString RandomMacroText(std::mt19937 &random, int codePage)
{
    QString text;
    // One to six commands, each followed by a line break, a comment containing \i, a space or, two
    // times in five, nothing, so commands often abut and an open string runs into the next
    // command.
    const int commands = 1 + Pick(random, 6);
    for (int i = 0; i < commands; ++i) {
        text += Command(random, codePage);
        switch (Pick(random, 5)) {
        case 0:
            text += QStringLiteral("\r\n");
            break;
        case 1:
            text += QStringLiteral(" {a comment \\i}");
            break;
        case 2:
            text += u' ';
            break;
        default:
            break;
        }
    }
    return text;
}

::testing::AssertionResult MacroRoundTripProperty(const TInterpretCommand &codec, uint32_t seed,
                                                  int count)
{
    std::mt19937 random(seed);
    for (int codePage : {1252, 1251, 932}) {
        for (int i = 0; i < count; ++i) {
            const QString text = RandomMacroText(random, codePage);
            // Only the bytes are round-tripped, not the text, so a text that formats back
            // differently still passes when it parses to the same bytes.
            const QByteArray bytes = codec.Parse(text, 1, codePage).Bytes;
            ::testing::AssertionResult result = MacroRoundTrips(codec, bytes, codePage);
            if (!result)
                return result << "\n from   " << Printable(text).toStdString();
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace codectest
