#pragma once
// Which thread runs the user interface.

// True on the thread that runs the application's event loop, and everywhere
// while no application object exists.
bool IsGuiThread();
