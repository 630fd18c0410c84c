#pragma once
// Running a helper program for a bounded time from the GUI thread: timers
// and repaints go on while it runs, the user's input waits.
#include <QProcess>

// Starts the process as set up and waits at most limitMs; a process still
// running then is killed. True when it started and ended within the limit.
bool RunProcessWithin(QProcess &process, int limitMs);
