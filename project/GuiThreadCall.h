#pragma once
// Data objects raise their events on the GUI thread: directly when called
// there (or when there is no application object), else queued to the
// application object's thread.
#include <functional>

void CallOnGuiThread(std::function<void()> call);
#include "foundation/GuiThread.h"
