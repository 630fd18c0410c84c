/*
 * Keeps a flag per line in step with edits: PlanLineShift turns an edit's line, column and change
 * in line count into an insert or a join, and ShiftCodeLines applies it to the flags.
 * GetTextAround takes the word around a column between delimiters.
 */
#include "java/editor/text/LineMarks.h"

#include <algorithm>

TLineShiftPlan PlanLineShift(int line, int column, int linesDelta)
{
    TLineShiftPlan plan;
    if (linesDelta > 0) {
        plan.kind = TLineShiftPlan::Insert;
        plan.first = column == 0 ? line : line + 1;
        plan.count = linesDelta;
    } else if (linesDelta < 0) {
        plan.kind = TLineShiftPlan::Join;
        plan.first = line;
        plan.count = -linesDelta;
    }
    return plan;
}

void ShiftCodeLines(std::vector<bool> &codeLines, const TLineShiftPlan &plan, int lineCountAfter)
{
    if (plan.kind == TLineShiftPlan::Insert) {
        const size_t at = std::min(size_t(std::max(plan.first, 0)), codeLines.size());
        codeLines.insert(codeLines.begin() + long(at), size_t(plan.count), false);
    } else if (plan.kind == TLineShiftPlan::Join) {
        const size_t from = std::min(size_t(std::max(plan.first, 0)), codeLines.size());
        const size_t to = std::min(from + size_t(plan.count), codeLines.size());
        codeLines.erase(codeLines.begin() + long(from), codeLines.begin() + long(to));
    }
    // Whatever the plan did, the vector ends at the new line count, cut or padded with false.
    codeLines.resize(size_t(std::max(lineCountAfter, 0)), false);
}

const QString &DefaultExpressionDelimiters()
{
    static const QString set = QStringLiteral("({[]})+-*/%&|^!,<>:;='\"\t ");
    return set;
}

// Direction -1 scans left, 1 right and 0 both ways: in "a+foo.bar" at column 4, direction 0 backs
// up to the "f" at 2 and reads right to "foo.bar", as "." is no delimiter.
QString GetTextAround(const QString &lineText, int column, int direction, const QString &delimiters)
{
    const QString &set = delimiters.isEmpty() ? DefaultExpressionDelimiters() : delimiters;
    const int length = int(lineText.size());
    if (direction < -1 || direction > 1 || column < 0 || column > length)
        return {};
    auto isDelimiter = [&](int i) { return set.contains(lineText.at(i)); };
    int p = column - 1;
    int k = 0;
    if (column == 0) {
        if (direction == -1)
            return {};
        p = 0;
    } else if (direction <= 0) {
        while (p >= 0 && !isDelimiter(p)) {
            --p;
            ++k;
        }
        if (k > 0)
            ++p;
    }
    if (direction >= 0) {
        k = 0;
        while (p + k < length && !isDelimiter(p + k))
            ++k;
    }
    return k > 0 ? lineText.mid(p, k).trimmed() : QString();
}
