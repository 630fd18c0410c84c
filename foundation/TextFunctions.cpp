/*
 * Wraps QRegularExpression for matching, replacing and escaping, reads capped text files whole or
 * line by line, and decodes bytes as UTF-8 or a code page. Compile turns an invalid pattern into a
 * thrown error naming the calling function; RegexReplace walks every match, copying the text
 * between matches and expanding group references through AppendReplacement. Files go through
 * ReadCapped, which refuses anything over the cap, before CodePageToUnicode decodes them.
 */
#include "foundation/TextFunctions.h"

#include "foundation/Characters.h"
#include "foundation/Error.h"

#include <QFile>
#include <QStringDecoder>
#include <QRegularExpression>

namespace {

const qint64 kMaxTextFileSize = qint64(64) << 20;

QRegularExpression Compile(const QString &pattern, const char *origin)
{
    // MultilineOption makes ^ and $ match at each line break, not only at the ends of the text.
    QRegularExpression expression(pattern, QRegularExpression::MultilineOption);
    if (!expression.isValid())
        ThrowError(origin, QString("Invalid regular expression \"%1\": %2 at offset %3")
                               .arg(pattern, expression.errorString(),
                                    QString::number(expression.patternErrorOffset())));
    return expression;
}

// Expands "$n", "$nn" and "${n}" of the replacement for one match.
void AppendReplacement(QString &out, const QString &replacement, const QRegularExpressionMatch &match)
{
    // The highest group that took part in the match; it decides whether two digits after $ form
    // one group number.
    const int groups = match.lastCapturedIndex();
    const qsizetype length = replacement.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = replacement[i];
        if (c != u'$' || i + 1 >= length) {
            out.append(c);
            continue;
        }
        const QChar next = replacement[i + 1];
        if (next == u'{') {
            const qsizetype close = replacement.indexOf(u'}', i + 2);
            bool ok = false;
            // Between the braces only one or two characters that parse as a number count; "${}",
            // "${123}" or "${-1}" leave the $ literal and the braces are copied on as text.
            const int group = close > i + 2 && close - i - 2 <= 2 ? replacement.mid(i + 2, close - i - 2).toInt(&ok) : -1;
            if (ok && group >= 0) {
                out.append(match.captured(group));
                i = close;
                continue;
            }
            out.append(c);
            continue;
        }
        // Only ASCII digits count: isDigit also accepts digits of other scripts, and all of them
        // lie above '9'.
        if (!next.isDigit() || next.unicode() > u'9') {
            out.append(c);
            continue;
        }
        int group = next.unicode() - u'0';
        qsizetype used = 2;
        if (i + 2 < length && replacement[i + 2].unicode() >= u'0' && replacement[i + 2].unicode() <= u'9') {
            const int twoDigits = group * 10 + (replacement[i + 2].unicode() - u'0');
            // A second digit joins only when that group exists: with 3 groups "$12" gives group 1
            // followed by a literal 2, with 12 groups it gives group 12.
            if (twoDigits <= groups) {
                group = twoDigits;
                used = 3;
            }
        }
        // A group beyond the last one, such as $9 with 2 groups, appends nothing.
        out.append(match.captured(group));
        i += used - 1;
    }
}

// Reads at most the cap; false when the file cannot be read or is larger.
bool ReadCapped(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // The size is checked before reading, and reading one byte past the cap still catches a file
    // that grew after the check.
    if (size < 0 || size > kMaxTextFileSize)
        return false;
    bytes = file.read(kMaxTextFileSize + 1);
    return bytes.size() <= kMaxTextFileSize && file.error() == QFileDevice::NoError;
}

} // namespace

QString RegexGroupValue(const QString &pattern, const QString &text, int group)
{
    const QRegularExpressionMatch match = Compile(pattern, "RegexGroupValue()").match(text);
    return match.hasMatch() ? match.captured(group) : QString();
}

QString RegexReplace(const QString &text, const QString &pattern, const QString &replacement, bool escape)
{
    // An empty text gives a null string, and an empty pattern returns the text untouched, so an
    // empty pattern never matches at every position.
    if (text.isEmpty())
        return QString();
    const QString used = escape ? RegexEscape(pattern) : pattern;
    if (used.isEmpty())
        return text;
    const QRegularExpression expression = Compile(used, "RegexReplace()");
    QRegularExpressionMatchIterator it = expression.globalMatch(text);
    // Without any match the text is returned as it is rather than rebuilt.
    if (!it.hasNext())
        return text;
    QString out;
    qsizetype done = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Copies verbatim the text between the previous match's end and this match's start.
        out.append(QStringView(text).mid(done, match.capturedStart() - done));
        AppendReplacement(out, replacement, match);
        done = match.capturedEnd();
    }
    out.append(QStringView(text).mid(done));
    return out;
}

QString RegexRemove(const QString &text, const QString &pattern, bool escape)
{
    return RegexReplace(text, pattern, QString(), escape);
}

QString RegexEscape(const QString &text)
{
    // Leading and trailing blanks are cut before escaping, so they are lost from the pattern.
    qsizetype first = 0, last = text.size();
    while (first < last && text[first].unicode() <= 0x20)
        ++first;
    while (last > first && text[last - 1].unicode() <= 0x20)
        --last;
    static const QString special = QStringLiteral(".\\+*?^$[]{}()|/");
    QString out;
    out.reserve((last - first) * 2);
    for (qsizetype i = first; i < last; ++i) {
        if (special.contains(text[i]))
            out.append(u'\\');
        out.append(text[i]);
    }
    return out;
}

QString LoadTextFile(const QString &path)
{
    QByteArray bytes;
    if (path.isEmpty() || !ReadCapped(path, bytes))
        return QString();
    // Only CR LF pairs become LF; a lone CR stays in the text.
    bytes.replace("\r\n", "\n");
    return CodePageToUnicode(bytes, 0);
}

QString ReadFileLine(const QString &path, int lineNumber)
{
    if (lineNumber <= 0 || path.isEmpty())
        return QString();
    QByteArray bytes;
    if (!ReadCapped(path, bytes))
        return QString();
    qsizetype start = 0;
    // Walks past lineNumber - 1 line ends; a missing one means the file has too few lines.
    for (int line = 1; line < lineNumber; ++line) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            return QString();
        start = end + 1;
    }
    if (start >= bytes.size())
        return QString();
    qsizetype end = bytes.indexOf('\n', start);
    if (end < 0)
        end = bytes.size();
    else if (end > start && bytes[end - 1] == '\r')
        --end;
    return CodePageToUnicode(bytes.mid(start, end - start), 0);
}

int WrapModulo(int a, int n)
{
    if (n == 0)
        return 0;
    const int64_t modulus = n;
    // C++ % keeps the sign of a: with a = -7 and n = 3, -7 % 3 is -1 and (3 + -1) % 3 is 2. The
    // 64-bit sum cannot overflow when n is near the int limit.
    return int((modulus + int64_t(a) % modulus) % modulus);
}

QString DecodeUnmarkedText(const QByteArray &bytes, int codePage)
{
    // Stateless decoding judges these bytes alone; any invalid sequence sets hasError and the
    // whole text is decoded again in the code page.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return CodePageToUnicode(bytes, codePage);
}
