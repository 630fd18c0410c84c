#pragma once
// Which thread runs the user interface, and the hand-over to it.
#include <functional>

// True on the thread that runs the application's event loop, and everywhere
// while no application object exists.
bool IsGuiThread();

// Runs fn on the GUI thread and waits for it: directly when called there,
// otherwise as a blocking queued call. An exception fn throws comes back to
// the caller. A GUI thread that waits for a worker must keep dispatching
// events, or the two wait for each other.
void RunOnGuiThread(const std::function<void()> &fn);
