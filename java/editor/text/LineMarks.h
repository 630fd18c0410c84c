#pragma once
// The editor's line marks follow the text: code lines and breakpoints move
// when lines are inserted or joined. The plan is worked out from the change
// alone, so the editor, its tests and the benchmark run the same rules.
#include <QString>
#include <vector>

struct TLineShiftPlan {
    enum Kind { None, Insert, Join } kind = None;
    // Insert: the first line that moves down. Join: the line the removed
    // lines were joined into.
    int first = 0;
    int count = 0;
};

// A change at (column, line) of the text before it that added (> 0) or
// removed (< 0) lines.
TLineShiftPlan PlanLineShift(int line, int column, int linesDelta);

// Moves the code-line bits by the plan and sizes the set to the text's line
// count after the change (an untitled tab starts with an empty set).
void ShiftCodeLines(std::vector<bool> &codeLines, const TLineShiftPlan &plan, int lineCountAfter);

// What becomes of a file's breakpoints: the memo lines (from 0) whose
// breakpoints go, the shift of the later ones (line numbers from 1 at or
// above `shiftFrom` move by `shiftBy`), and whether one is set again on the
// joined line.
struct TBreakpointSteps {
    std::vector<int> remove;
    int shiftFrom = 0;
    int shiftBy = 0;
    bool setOnFirst = false;
};
template <typename HasBreakpoint>
TBreakpointSteps PlanBreakpointSteps(const TLineShiftPlan &plan, HasBreakpoint &&hasBreakpoint)
{
    TBreakpointSteps steps;
    if (plan.kind == TLineShiftPlan::Insert) {
        steps.shiftFrom = plan.first + 1;
        steps.shiftBy = plan.count;
    } else if (plan.kind == TLineShiftPlan::Join) {
        for (int line = plan.first; line <= plan.first + plan.count; ++line)
            if (hasBreakpoint(line))
                steps.remove.push_back(line);
        steps.shiftFrom = plan.first + plan.count + 2;
        steps.shiftBy = -plan.count;
        steps.setOnFirst = !steps.remove.empty();
    }
    return steps;
}

// The expression around a position of a line: direction -1 the part left
// of it, 0 the whole, 1 from the character left of it to the next
// delimiter. Full stops belong to the expression. At column 0 there is
// nothing to the left: 0 and 1 give the text to the right, -1 nothing.
QString GetTextAround(const QString &lineText, int column, int direction, const QString &delimiters = QString());
const QString &DefaultExpressionDelimiters();
