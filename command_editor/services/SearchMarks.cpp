/*
 * Finds every non-overlapping match of a find text, either as plain text or as a regular
 * expression, optionally case-insensitive and limited to whole words. It also picks which match to
 * go to from the caret. The stepping expects marks sorted by start, which is the order the search
 * produces.
 */
#include "command_editor/services/SearchMarks.h"

#include <QRegularExpression>

std::vector<TTextMark> FindOccurrences(const QString &text, const TFindOptions &o,
                                       const std::function<bool(QChar)> &isWordChar)
{
    std::vector<TTextMark> marks;
    if (o.text.isEmpty())
        return marks;
    auto wordAt = [&](qsizetype i) {
        // Positions outside the text count as non-word characters, so the text's ends bound a
        // whole word; without isWordChar, letters and digits are the word characters.
        return i >= 0 && i < text.size() && (isWordChar ? isWordChar(text[i]) : text[i].isLetterOrNumber());
    };
    auto accept = [&](qsizetype start, qsizetype length) {
        if (length <= 0)
            return false;
        if (o.wholeWord && (wordAt(start - 1) || wordAt(start + length)))
            return false;
        return true;
    };
    if (o.regularExpression) {
        QRegularExpression re(o.text, o.matchCase ? QRegularExpression::NoPatternOption
                                                  : QRegularExpression::CaseInsensitiveOption);
        if (!re.isValid())
            return marks;
        qsizetype from = 0;
        // from may reach text.size(), so the pattern is still tried at the very end; an empty
        // match there is rejected, from becomes size + 1 and the loop ends.
        while (from <= text.size()) {
            const QRegularExpressionMatch m = re.match(text, from);
            if (!m.hasMatch())
                break;
            const qsizetype start = m.capturedStart(), length = m.capturedLength();
            // After an accepted match the search resumes at its end, which rules out overlaps.
            // After a rejected one it retries one character further, so a match that begins inside
            // the rejected one can still be found.
            if (accept(start, length)) {
                marks.push_back({int(start), int(start + length)});
                from = start + length;
            } else {
                from = start + 1;
            }
        }
        return marks;
    }
    const Qt::CaseSensitivity cs = o.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = text.indexOf(o.text, from, cs);
        if (start < 0)
            break;
        if (accept(start, o.text.size())) {
            marks.push_back({int(start), int(start + o.text.size())});
            from = start + o.text.size();
        } else {
            from = start + 1;
        }
    }
    return marks;
}

int StepSearchMark(const std::vector<TTextMark> &marks, int caret, bool up, bool wrap)
{
    if (marks.empty())
        return -1;
    // Up takes the last mark that starts before the caret. For example, with starts 5, 12 and 20
    // and the caret at 12, up gives index 0 and down gives index 1, whose start equals the caret.
    if (up) {
        for (int i = int(marks.size()) - 1; i >= 0; --i) {
            if (marks[size_t(i)].start < caret)
                return i;
        }
        // Past either end, wrap goes to the last mark (up) or the first (down); without wrap the
        // result is -1.
        return wrap ? int(marks.size()) - 1 : -1;
    }
    for (int i = 0; i < int(marks.size()); ++i) {
        if (marks[size_t(i)].start >= caret)
            return i;
    }
    return wrap ? 0 : -1;
}
