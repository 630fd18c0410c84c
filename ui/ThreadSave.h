#pragma once
// The user interface behind foundation/UserInteraction.h: any thread may
// ask; the question is handed to the GUI thread and the caller waits for
// its own answer. The main window makes one at start and keeps it to the end.
#include "foundation/UserInteraction.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <atomic>
#include <cstdint>

class TThreadSave : public IUserInteraction {
public:
    TThreadSave();  // installs itself
    ~TThreadSave() override; // puts back what was installed before

    int MsgBox(const QString &text, unsigned flags, const QString &key, const QString &checkCaption,
               const QString &button1, const QString &button2, const QString &button3) override;
    // The serial number as the device gives it (8-bit text). The password
    // is held only for the call and never logged.
    bool AskPassword(const QString &serial, QString &password) override;
    bool AskPassword(const QByteArray &serial, QByteArray &password);
    void ShowBusy(const QString &text) override;
    void ShowBusyDelayed(const QString &text, int delayMs) override;
    void HideBusy() override;
    void KeepAlive() override;
    void SetWaitCursor(bool on) override;
    bool FollowLink(const QString &link) override;
    Qt::KeyboardModifiers KeyboardModifiers() override;

private:
    // Long loops call KeepAlive per item (60,000 times for a large font):
    // the queue is pumped at most once per 15 ms, and only every stride_-th
    // call arrives to read the clock (see KeepAlive).
    static constexpr int64_t kPumpNs = 15'000'000;
    static constexpr int64_t kCheckNs = 1'000'000;
    static constexpr int kMaxStride = 128;
    std::atomic<int> stride_{1};
    // GUI thread only.
    QElapsedTimer clock_;
    int64_t lastCheckNs_ = -1;
    int64_t lastPumpNs_ = -1;
    IUserInteraction *previous_ = nullptr;
};

// Prepares the user interface once at start: the font substitutions for the
// fonts the program's texts name.
void InitUserInterface();
