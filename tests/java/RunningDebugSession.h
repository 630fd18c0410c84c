#pragma once
// A debug session that runs until the user stops it, counting the stops.
#include "java/debug_session/JavaDebugSession.h"

namespace javatest {

class RunningSession : public TNoDebugSession {
public:
    bool IsDebugging() const override { return running; }
    bool StopDebugging(bool) override
    {
        running = false;
        ++stops;
        return true;
    }
    bool running = true;
    int stops = 0;
};

} // namespace javatest
