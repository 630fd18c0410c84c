#pragma once
// The bookkeeping of worker threads that free themselves (worker threads,
// timers). Handing work to the GUI thread is foundation/GuiThread.h.
#include <exception>

// Test window: lets the tests look inside; the program does not call these.
// Pumps events until every stopped worker thread is gone or the time is up;
// logs the ones that still hang. True when none is left.
bool WaitForStoppedThreads(int timeoutMs = 3000);
// Threads that free themselves when they end (worker threads, timers).
int LiveWorkerThreadCount();

namespace vylaui_detail {
void WorkerThreadCreated();
void WorkerThreadDestroyed();
// Reports an exception that escaped a job or a tick through the message box.
void ReportJobException(const char *origin, const std::exception_ptr &error);
} // namespace vylaui_detail
