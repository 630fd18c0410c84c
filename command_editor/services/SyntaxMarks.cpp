/*
 * Computes what the syntax check shows for a command: the underlined spans of an erroneous
 * command's text, the merged runs of characters the code page had to replace, the status-bar
 * summary and the start that "next error" jumps to. The four functions share no state, and each
 * works only on the values it is given. ErrorCommandMarks relies on the caller's isComment
 * predicate to tell comment braces from ordinary ones. CodePageRuns reads the byte records
 * produced by the codec and turns their text offsets into spans of the entry.
 */
#include "command_editor/services/SyntaxMarks.h"

#include <algorithm>

namespace {

bool IsLineBreak(QChar c) { return c == u'\r' || c == u'\n'; }

// Where text[from, from + n) holds c; -1 when it does not.
int FindIn(const QString &text, QChar c, int from, int n)
{
    // The window may reach past the text; its end is clamped to the text size so the loop never
    // indexes beyond it.
    const int end = std::min<qsizetype>(text.size(), qsizetype(from) + n);
    // A negative start is searched from 0, so only the part of the window inside the text counts.
    for (int i = std::max(from, 0); i < end; ++i) {
        if (text[i] == c)
            return i;
    }
    return -1;
}

void Add(std::vector<TTextMark> &marks, int start, int end)
{
    // Empty or inverted spans are dropped. For example, a comment brace right at s gives e == s
    // and no mark.
    if (end > start)
        marks.push_back({start, end});
}

} // namespace

std::vector<TTextMark> ErrorCommandMarks(const QString &text, int s, int n, const std::function<bool(int)> &isComment)
{
    std::vector<TTextMark> marks;
    const int length = int(text.size());
    if (s < 0)
        s = 0;
    // A zero or negative length still examines one character, so a command of unknown length gets
    // at least a one-character mark.
    if (n <= 0)
        n = 1;
    while (n > 0 && s < length) {
        const int brace = FindIn(text, u'{', s, n);
        // Only a brace styled as a comment splits the text. Any other brace falls through to the
        // line-by-line marking below.
        if (brace >= 0 && isComment && isComment(brace)) {
            // The mark ends at the brace, or, when the brace begins a line,
            // at the end of the line before it.
            int e = brace;
            // Example: in "ab\r\n{c}" with s = 0 the brace is at 4, e steps back over LF and CR to
            // 2, and the mark is [0, 2).
            while (e > s && IsLineBreak(text[e - 1]))
                --e;
            Add(marks, s, e);
            // Go on right after the brace, whatever the mark covered.
            n -= brace + 1 - s;
            s = brace + 1;
            const int close = FindIn(text, u'}', s, n);
            // An unclosed comment leaves the rest of the window unmarked.
            if (close < 0)
                break;
            // When the closing brace is not styled as a comment, scanning resumes right after the
            // opening brace, and the text that follows is treated as command text.
            if (isComment(close)) {
                n -= close + 1 - s;
                s = close + 1;
                // Blanks and line breaks after a comment are consumed so that they get no mark of
                // their own.
                while (s < length && n > 0 && (text[s] == u' ' || IsLineBreak(text[s]))) {
                    ++s;
                    --n;
                }
            }
            continue;
        }
        const int cr = FindIn(text, u'\r', s, n);
        if (cr < 0) {
            // Last line of the window: the mark runs to the window end, clamped to the text.
            Add(marks, s, std::min(length, s + n));
            break;
        }
        Add(marks, s, cr);
        // Skip the CR LF.
        int next = cr + 1;
        if (next < length && text[next] == u'\n')
            ++next;
        // n shrinks by exactly what was consumed, so the loop ends when the window is used up.
        n -= next - s;
        s = next;
    }
    return marks;
}

std::vector<TTextMark> CodePageRuns(const TVRawPosInfo &records, int first, int count, int base, bool messagePage,
                                    int textLength)
{
    std::vector<TTextMark> runs;
    // A negative count reads no records, and the end is clamped to the number of records.
    const int end = std::min<qsizetype>(qsizetype(records.size()), qsizetype(first) + std::max(count, 0));
    bool open = false;
    int runStart = 0, runEnd = 0;
    auto close = [&] {
        if (open) {
            // runEnd is an inclusive text position, hence the +1. Both ends are clamped to the
            // text, and a run lying wholly beyond it is dropped.
            const int a = std::clamp(runStart, 0, textLength), b = std::clamp(runEnd + 1, 0, textLength);
            if (b > a)
                runs.push_back({a, b});
        }
        open = false;
    };
    for (int k = std::max(first, 0); k < end; ++k) {
        const TRawPosInfo &r = records[size_t(k)];
        // A replaced record counts only with valid text positions, and off the message page only
        // inside a string. Any other record ends the current run.
        const bool replaced = r.Replaced && (messagePage || r.InString) && r.TextStart >= 0 && r.TextEnd >= 0;
        if (!replaced) {
            close();
            continue;
        }
        const int a = r.TextStart + base, b = r.TextEnd + base;
        if (!open) {
            open = true;
            runStart = a;
            runEnd = b;
        } else {
            runStart = std::min(runStart, a);
            runEnd = std::max(runEnd, b);
        }
    }
    // Closes a run that reaches the last record.
    close();
    return runs;
}

QString SyntaxErrorSummaryText(int total, int items)
{
    if (total <= 0)
        return QString();
    const QString errors = total > 1 ? QStringLiteral("s") : QString();
    // Example: total 2 and items 0 give "Found 2 syntax errors"; items 3 and total 5 give "Found 3
    // macros with total 5 syntax errors".
    if (items <= 0)
        return QStringLiteral("Found %1 syntax error%2").arg(total).arg(errors);
    return QStringLiteral("Found %1 macro%2 with%3 %4 syntax error%5")
        .arg(items)
        .arg(items > 1 ? QStringLiteral("s") : QString())
        .arg(items > 1 ? QStringLiteral(" total") : QString())
        .arg(total)
        .arg(errors);
}

int NextErrorTarget(const std::vector<int> &starts, int caret)
{
    // One pass keeps the smallest start overall and the smallest start strictly after the caret;
    // the search wraps to the first. With starts {10, 40, 25}, caret 30 gives 40 and caret 50
    // gives 10. A start equal to the caret is not after it.
    int after = -1, smallest = -1;
    for (int s : starts) {
        if (smallest < 0 || s < smallest)
            smallest = s;
        if (s > caret && (after < 0 || s < after))
            after = s;
    }
    return after >= 0 ? after : smallest;
}
