/*
 * Installs an event filter on one control and forwards each of its events to a plain callback with
 * a context pointer; the callback's handled flag decides whether the control still sees the event.
 */
#include "ui/WindowProcHook.h"

TWindowProcHook::TWindowProcHook(QWidget *control, TCallback callback, void *context)
    : control_(control), callback_(callback), context_(context)
{
    if (control_)
        control_->installEventFilter(this);
}

TWindowProcHook::~TWindowProcHook()
{
    if (control_)
        control_->removeEventFilter(this);
}

bool TWindowProcHook::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != control_.data() || !callback_)
        return false;
    bool handled = false;
    callback_(context_, control_.data(), event, handled);
    return handled;
}
