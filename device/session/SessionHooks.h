#pragma once
// What the device session asks of the parts above it, each answering the
// truth while nothing is installed.
#include <QString>

#include <cstdint>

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

    // What a transfer job drives (all on the GUI thread). The defaults are
    // the background transfer's: nothing to show.
    // Single-bar or two-bar mode, cancel mark cleared.
    virtual void Prepare(bool singleBar) { (void)singleBar; }
    // Shows the form, or starts it hidden in the status bar.
    virtual void Show(bool hidden) { (void)hidden; }
    // The user chose to keep transfers in the background.
    virtual bool HiddenByDefault() const { return true; }
    // The form is on the screen (not only in the status bar).
    virtual bool IsShown() const { return false; }
    virtual void SetCaption(const QString &text) { (void)text; }
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
    // -1 closes the form.
    virtual void SetTotalPercent(int percent) { (void)percent; }
    virtual void SetFilePercent(int percent) { (void)percent; }
    virtual void SetBytes(uint64_t done, uint64_t total) { (void)done, (void)total; }
    virtual void SetStatusText(const QString &text, bool busy) { (void)text, (void)busy; }
    // The two-bar form's file bar and texts (the SD-card jobs).
    virtual void SetFileBytes(uint64_t done, uint64_t total) { (void)done, (void)total; }
    virtual void SetTotalCaption(const QString &text) { (void)text; }
    virtual void SetFileCaption(const QString &text) { (void)text; }
    virtual void SetSecondStatusText(const QString &text) { (void)text; }
    virtual void SetNote(const QString &text) { (void)text; }
    virtual bool CancelRequested() const { return false; }
    virtual void SetCancelEnabled(bool on) { (void)on; }
    virtual void SetStayOnTop(bool on) { (void)on; }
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

int ShowConnectionLostBox(const QString &text);
void CloseConnectionLostBox();
bool IsConnectionLostBoxShown();
bool IsAnyMsgBoxOpen();

// The main window installs the message boxes' functions while it lives;
// tests install their own box.
void SetConnectionLostBox(const TConnectionLostBox &box);
