#pragma once
// The three command editor frames of the main window: device commands,
// macros and messages, set up in that order and shut down in that order.
// The active one is the frame of the active ribbon page; the send actions,
// the received bytes and the dock panels' events go to it.
#include "command_editor/frame/EditFrame.h"

#include <QPointer>

#include <array>
#include <functional>

class TCommandEditors {
public:
    // The frames become children of parent.
    explicit TCommandEditors(QWidget *parent);
    ~TCommandEditors();

    TEditFrame *Frame(int pageKind) const;
    // The ribbon page id that is active (2 macros, 3 messages, 6 device);
    // unset: the device-commands frame is active.
    std::function<int()> ActiveRibbonPage;
    TEditFrame *Active() const;
    void Shutdown();

private:
    std::array<QPointer<TEditFrame>, 3> frames_;
};
