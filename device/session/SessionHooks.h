#pragma once
// What the device session asks of the parts above it, each answering the
// truth while nothing is installed.
#include <QString>

#include <functional>

// The transfer jobs' progress, as the close guard and cancelling see it.
// The transfer jobs implement it (and extend it with what their progress
// form needs); while none is installed no transfer job runs.
class TTransferProgress {
public:
    virtual ~TTransferProgress() = default;
    // A transfer job is running.
    virtual bool IsJobRunning() const = 0;
    // Its Cancel button is enabled.
    virtual bool IsCancelEnabled() const = 0;
    // Puts the progress form into the background / brings it back.
    virtual void Hide() = 0;
    virtual void Reopen() = 0;
    // Sets the cancel mark the running job checks.
    virtual void SetCancelRequested() = 0;
};

TTransferProgress *GetTransferProgress();
TTransferProgress *SetTransferProgress(TTransferProgress *progress);

// The connection-lost box and the open-box test of the UI kit. Without an
// installed one the box goes through the central message box, and no box is
// considered open.
struct TConnectionLostBox {
    std::function<int(const QString &text)> show;
    std::function<void()> close;
    std::function<bool()> isShown;
    std::function<bool()> isMsgBoxOpen;
};

void SetConnectionLostBox(const TConnectionLostBox &box);
int ShowConnectionLostBox(const QString &text);
void CloseConnectionLostBox();
bool IsConnectionLostBoxShown();
bool IsAnyMsgBoxOpen();
