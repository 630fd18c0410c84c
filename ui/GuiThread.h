#pragma once
// The hand-over to the GUI thread and the bookkeeping of worker threads that
// free themselves.
#include <exception>
#include <functional>

#include "foundation/GuiThread.h"

// Queues fn to run on the GUI thread when it next dispatches events, through
// the main form's posted calls; never runs inside the call itself, and not
// at all once the main form closes.
void PostToGuiThread(std::function<void()> fn);

// Threads that free themselves when they end (worker threads, timers).
int LiveWorkerThreadCount();
// Pumps events until every stopped worker thread is gone or the time is up;
// logs the ones that still hang. True when none is left.
bool WaitForStoppedThreads(int timeoutMs = 3000);

namespace vylaui_detail {
void WorkerThreadCreated();
void WorkerThreadDestroyed();
// Reports an exception that escaped a job or a tick through the message box.
void ReportJobException(const char *origin, const std::exception_ptr &error);
} // namespace vylaui_detail
