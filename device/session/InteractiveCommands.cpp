// The small conversations a user starts by hand: command text from the
// command editor, a macro call, the backlight-blinking panel test, and the
// two quiet services of the simulator windows.
#include "device/session/DeviceComm.h"

#include "device/session/FlashJobs.h"
#include "device/session/SessionHooks.h"
#include "foundation/GuiThread.h"

namespace {

// Puts the received-data notification back however the request ends.
class TNotifyRestorer {
public:
    explicit TNotifyRestorer(TCommands &commands) : commands_(commands), was_(commands.ReceiveNotify())
    {
        commands_.SetReceiveNotify(false);
    }
    ~TNotifyRestorer() { commands_.SetReceiveNotify(was_); }
    TNotifyRestorer(const TNotifyRestorer &) = delete;
    TNotifyRestorer &operator=(const TNotifyRestorer &) = delete;

private:
    TCommands &commands_;
    bool was_;
};

} // namespace

bool TDeviceComm::ConversationBusy() const
{
    const TTransferProgress *progress = GetTransferProgress();
    return jobRunning_.load() || busy_.load() || (flashJobs_ && flashJobs_->IsJobRunning()) ||
           (progress && progress->IsJobRunning()) || (commands_ && commands_->IsRebooting());
}

bool TDeviceComm::SendCommands(const QByteArray &bytes, bool raw)
{
    if (ConversationBusy())
        return false;
    // The job reads its own copy, whatever the caller does with its bytes.
    auto buffer = std::make_shared<const QByteArray>(bytes);
    sendBuffer_ = buffer;
    sendRaw_ = raw;
    if (OnElapsedTime)
        OnElapsedTime(0);
    commands_->FlushInput();
    SetReceiveStart(LinkNowMs());
    RunInBackground(
        [this, buffer, raw] {
            // The panel's answers go to the command editor.
            commands_->SetReceiveNotify(true);
            const auto *data = reinterpret_cast<const uint8_t *>(buffer->constData());
            const int length = int(buffer->size());
            if (raw)
                commands_->SendRaw(data, length);
            else
                commands_->SendDefault(data, length);
        },
        [this] { CommandsSent(); });
    return true;
}

void TDeviceComm::CommandsSent()
{
    SessionIdle();
    StopWorker();
    sendBuffer_.reset();
    // The reply the request read itself, and what followed it, reach the
    // command editor as a listener's notices would have brought them.
    if (commands_->ReceiveNotify())
        PublishReceived();
    const QString error = JobError();
    if (!error.isEmpty())
        ShowCommError(error);
}

bool TDeviceComm::CallMacro(int macroNumber)
{
    QByteArray frame;
    frame.append(char(0xAA));
    frame.append("OE");
    frame.append(char((macroNumber >> 8) & 0xFF));
    frame.append(char(macroNumber & 0xFF));
    // Not raw: a 0xAA among the number bytes is doubled by the framing.
    return SendCommands(frame, false);
}

bool TDeviceComm::TestPanel()
{
    if (ConversationBusy())
        return false;
    auto raise = [this](int state) {
        testState_ = state;
        if (OnTestState)
            OnTestState(state);
    };
    raise(0);
    firstReceiveTick_ = 0;
    try {
        if (!Connect(1, false)) {
            raise(4);
            return false;
        }
    } catch (const std::exception &e) {
        raise(4);
        ShowCommError(e);
        return false;
    }
    transferShown_ = true;
    LinkDispatchEvents();
    listenMode_ = false;
    commands_->SetReceiveNotify(false);
    RunInBackground([this] { TestJob(); }, [this] { TestDone(); });
    return true;
}

void TDeviceComm::TestJob()
{
    auto raise = [this](int state) {
        testState_ = state;
        RunOnGuiThread([this, state] {
            if (OnTestState)
                OnTestState(state);
        });
    };
    uint8_t noted = 0;
    if (!commands_->QueryCB(noted) || !commands_->SendCB(1)) {
        jobResult_ = false;
        return;
    }
    testState_ = 1;
    for (int pass = 0; pass < 4; ++pass) {
        LinkWaitMs(80);
        if (!commands_->SendCB(0)) {
            jobResult_ = false;
            return;
        }
        raise(2);
        LinkWaitMs(80);
        // The last pass leaves the backlight as the test found it.
        if (!commands_->SendCB(pass < 3 ? 1 : noted)) {
            jobResult_ = false;
            return;
        }
        raise(1);
    }
    if (flashJobs_)
        RunOnGuiThread([this] { flashJobs_->CheckFirmwareUpdate(); });
}

void TDeviceComm::TestDone()
{
    SetTransferIndicator(false, true);
    testState_ = jobResult_.load() ? 3 : 4;
    if (OnTestState)
        OnTestState(testState_.load());
    cancelRequested_ = false;
    StopWorker();
    transferShown_ = false;
    try {
        commands_->SendG(true);
    } catch (const std::exception &) {
        // The resume request is a courtesy; the test's result stands.
    }
    RestartAutoCloseTimer();
    const QString error = JobError();
    if (!error.isEmpty())
        ShowCommError(error);
    if (OnTransferFinished)
        OnTransferFinished();
}

bool TDeviceComm::SendNopQuietly()
{
    if (ConversationBusy())
        return false;
    {
        TNotifyRestorer quiet(*commands_);
        commands_->SendNopTwice();
    }
    RestartAutoCloseTimer();
    return true;
}

bool TDeviceComm::SetKeyboardScan(int enableKeyboard, int enableKeyReport)
{
    if (ConversationBusy())
        return false;
    bool sent = false;
    {
        TNotifyRestorer quiet(*commands_);
        sent = commands_->SendIKEAndIKR(uint8_t(enableKeyboard), uint8_t(enableKeyReport));
    }
    RestartAutoCloseTimer();
    return sent;
}
