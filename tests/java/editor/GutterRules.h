#pragma once
// The markers a line of the Java editor must show, from the rule table of
// its gutter: a valid or an invalid breakpoint, else a code line.
#include "java/editor/JavaSourceFrame.h"

namespace javatest {

inline unsigned ExpectedMarkers(const TJavaSourceFrame &frame, int line)
{
    unsigned bits = 0;
    if (frame.HasBreakpoint(line, false))
        bits |= 1u << javamarker::Breakpoint | 1u << javamarker::BreakpointBackground;
    else if (frame.HasBreakpoint(line, true))
        bits |= 1u << javamarker::BreakpointInvalid;
    else if (frame.IsCodeLine(line))
        bits |= 1u << javamarker::ExecutionPoint;
    return bits;
}

} // namespace javatest
