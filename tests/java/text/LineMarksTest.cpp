// Line marks following edits: the plan of a change applied to the code-line
// set and to a real breakpoint list, and the expression around a position.
#include "java/debug_session/JavaDebugSession.h"
#include "java/editor/text/LineMarks.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace {

const QString Key = QStringLiteral("/src/Main.java");

// Collects the marks of Key only, taking one off each so they compare with the numbers the cases
// pass to AddBreakpoint. They are sorted because the session's order is not under test.
std::vector<int> LinesOf(const TNoDebugSession &session)
{
    std::vector<int> lines;
    for (const TBreakpointData &b : session.Breakpoints())
        if (b.file == Key)
            lines.push_back(b.line - 1);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Runs the steps as the editor does: removals, the shift, the new mark.
void Apply(TNoDebugSession &session, const TLineShiftPlan &plan)
{
    // The predicate asks the session as it stands before any step. So the whole plan is made from
    // the marks before the edit, and only then applied: removals, the shift, the new mark.
    const TBreakpointSteps steps =
        PlanBreakpointSteps(plan, [&](int line) { return session.HasBreakpoint(Key, line, true); });
    for (int line : steps.remove)
        session.RemoveBreakpoint(Key, line);
    if (steps.shiftBy != 0)
        session.ShiftBreakpointLines(Key, steps.shiftFrom, steps.shiftBy);
    if (steps.setOnFirst)
        session.AddBreakpoint(Key, plan.first);
}

TEST(LineMarks, BreakpointsFollowInsertsAndJoins)
{
    struct Case {
        const char *title;
        std::vector<int> before;
        int line, column, delta;
        std::vector<int> after;
    };
    const std::vector<Case> cases = {
        {"Enter mid-line keeps the mark", {10}, 10, 4, 1, {10}},
        {"Enter at column 0 moves it down", {10}, 10, 0, 1, {11}},
        {"three-line paste at column 0", {10}, 10, 0, 3, {13}},
        {"lines above stay", {9, 10, 30}, 10, 0, 2, {9, 12, 32}},
        {"joining into a line takes the lower mark up", {9, 11, 20}, 10, 7, -1, {9, 10, 19}},
        {"two marks joined become one", {10, 11, 12}, 10, 3, -1, {10, 11}},
        {"a three-line delete collapses the range", {5, 6, 8, 9, 40}, 5, 0, -3, {5, 6, 37}},
        {"no line change, nothing moves", {3}, 3, 0, 0, {3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        TNoDebugSession session;
        for (int line : c.before)
            session.AddBreakpoint(Key, line);
        // A mark on the same line of another file must stay where it is, because the shift is
        // limited to Key.
        session.AddBreakpoint("/src/Other.java", c.line);
        Apply(session, PlanLineShift(c.line, c.column, c.delta));
        EXPECT_EQ(LinesOf(session), c.after);
        EXPECT_TRUE(session.HasBreakpoint("/src/Other.java", c.line, true)) << "another file moved";
    }
}

TEST(LineMarks, CodeLinesFollowAndFitTheText)
{
    struct Case {
        const char *title;
        std::vector<bool> before;
        int line, column, delta, linesAfter;
        std::vector<bool> after;
    };
    const std::vector<Case> cases = {
        {"insert at column 0 moves the line's mark", {0, 1, 1, 0}, 1, 0, 2, 6, {0, 0, 0, 1, 1, 0}},
        {"insert mid-line moves only later lines", {0, 1, 1, 0}, 1, 3, 1, 5, {0, 1, 0, 1, 0}},
        {"a join takes the last joined line's mark", {1, 0, 1, 0}, 0, 2, -2, 2, {1, 0}},
        {"an untitled tab's empty set grows to the text", {}, 3, 0, 2, 6, {0, 0, 0, 0, 0, 0}},
        {"a change past the set's end stays inside it", {1, 1}, 9, 0, -3, 2, {1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<bool> bits = c.before;
        ShiftCodeLines(bits, PlanLineShift(c.line, c.column, c.delta), c.linesAfter);
        EXPECT_EQ(bits, c.after);
    }
}

TEST(LineMarks, TextAroundAPosition)
{
    struct Case {
        const char *line;
        int column, direction;
        const char *expected;
    };
    // Direction 0 reads both ways from the column, -1 only to the left and 1 only to the right. A
    // dot stays inside the expression and a bracket ends it. A column past the line's end, or a
    // direction other than -1, 0 and 1, gives nothing.
    const std::vector<Case> cases = {
        {"    call(obj.value);", 9, 0, ""},             // right after "("
        {"    call(obj.value);", 18, 0, "obj.value"},   // after obj.value
        {"    call(obj.value);", 13, 0, "obj.value"},   // inside it
        {"    call(obj.value);", 13, -1, "obj."},
        {"    call(obj.value);", 13, 1, ".value"},
        {"x = count + 1;", 0, 0, "x"},                  // column 0: to the right
        {"x = count + 1;", 0, 1, "x"},
        {"x = count + 1;", 0, -1, ""},
        {"(a)", 0, 0, ""},
        {"abc", 3, 0, "abc"},
        {"abc", 4, 0, ""},                              // past the line
        {"abc", 2, 2, ""},                              // no such direction
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetTextAround(c.line, c.column, c.direction), QString(c.expected))
            << c.line << " @" << c.column << " dir " << c.direction;
    // With "#" passed as the fourth argument, the text read from the end of "a.b#c" stops at the
    // "#".
    EXPECT_EQ(GetTextAround("a.b#c", 5, 0, "#"), "c");
}

} // namespace
