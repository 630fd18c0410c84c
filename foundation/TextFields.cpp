/*
 * Splits one line into fields in a single left-to-right pass: WalkFields finds each field's raw
 * span and hands it to a callback, which CountWStrFields uses only to count and GetWStrField uses
 * to stop at field n, drop the quote characters and trim. Trimming cuts the characters 0 to 32 at
 * both ends through a view, so only the kept span is copied.
 */
#include "foundation/TextFields.h"

namespace {

bool IsBlankOrControl(QChar c) { return c.unicode() <= 32; }

QStringView Trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlankOrControl(text[begin]))
        ++begin;
    while (end > begin && IsBlankOrControl(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

qsizetype FirstNonBlank(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    return i;
}

// Walks the fields in one pass; visit(index, begin, end) is called for each
// field with its raw span, and may return false to stop the walk.
template <typename Visit>
int WalkFields(const QString &text, QChar separator, bool plainQuotes, Visit visit)
{
    // Only spaces are skipped before the first field, not tabs; an empty or all-space text has no
    // fields, so the count is 0 and no field is visited.
    const qsizetype start = FirstNonBlank(text);
    if (start >= text.size())
        return 0;
    const QChar *data = text.constData();
    const qsizetype size = text.size();
    int index = 0;
    bool quoted = false;
    qsizetype fieldStart = start;
    for (qsizetype i = start; i < size; ++i) {
        const QChar c = data[i];
        if (!plainQuotes && c == QLatin1Char('"')) {
            // A quote that is never closed keeps the rest of the text in the current field,
            // separators included.
            quoted = !quoted;
        } else if (!quoted && c == separator) {
            // A visit returning false ends the walk at once, and the count returned then includes
            // the field it stopped at.
            if (!visit(index, fieldStart, i))
                return index + 1;
            ++index;
            fieldStart = i + 1;
        }
    }
    // The last field runs to the end of the text, so a trailing separator makes an empty final
    // field: "a,b," split on ',' counts 3.
    visit(index, fieldStart, size);
    return index + 1;
}

} // namespace

int CountWStrFields(const QString &text, QChar separator, bool plainQuotes)
{
    return WalkFields(text, separator, plainQuotes, [](int, qsizetype, qsizetype) { return true; });
}

QString GetWStrField(const QString &text, int n, QChar separator, bool plainQuotes)
{
    if (n < 0)
        return {};
    QString field;
    WalkFields(text, separator, plainQuotes, [&](int index, qsizetype begin, qsizetype end) {
        // Fields before n are passed over; when the text has fewer fields the walk never reaches n
        // and field stays empty.
        if (index < n)
            return true;
        // The field's characters without the quotes that delimit stretches.
        QString raw;
        raw.reserve(end - begin);
        for (qsizetype i = begin; i < end; ++i) {
            const QChar c = text[i];
            if (plainQuotes || c != QLatin1Char('"'))
                raw.append(c);
        }
        field = TrimWStr(raw, true);
        return false;
    });
    return field;
}

QString TrimWStr(QString &text, bool keepSource)
{
    QString trimmed = Trimmed(text).toString();
    if (!keepSource)
        text = trimmed;
    return trimmed;
}
