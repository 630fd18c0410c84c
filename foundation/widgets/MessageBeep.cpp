/*
 * Keeps one replaceable beep action, defaulting to the Qt application beep, and plays it when set.
 */
#include "foundation/widgets/MessageBeep.h"

#include <QApplication>

std::function<void()> &MessageBeepFunction()
{
    static std::function<void()> beep = [] { QApplication::beep(); };
    return beep;
}

void MessageBeep()
{
    if (MessageBeepFunction())
        MessageBeepFunction()();
}
