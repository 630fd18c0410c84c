#pragma once
// The system's beep for a refused key or input. One replaceable function,
// so that tests can count beeps instead of hearing them.
#include <functional>

void MessageBeep();
// What MessageBeep does; QApplication::beep() unless replaced.
std::function<void()> &MessageBeepFunction();
