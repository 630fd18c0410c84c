/*
 * Sends framed requests to a controller over the primary TComm channel and reads back an
 * acknowledgement, optional reply data and a final status byte. Transfer does all of this. If the
 * channel is closed it opens the port through the session. It then waits out a starting simulated
 * firmware, doubles 0xAA bytes, writes, and reads byte by byte against a deadline that restarts
 * with each byte. gateMutex_ and gateFree_ keep a keep-alive from running while any conversation
 * is open, and keep conversations of other threads from starting while a keep-alive runs.
 * Unexpected and final bytes go into received_ under receivedMutex_. stop_, set by CancelTransfer,
 * ends every wait.
 */
#include "device/link/Commands.h"

#include "device/link/LinkHooks.h"
#include "device/link/RequestFrame.h"
#include "foundation/CommandLine.h"
#include "foundation/UserInteraction.h"
#include "project/EEProm.h"
#include "ui/pagequery/RibbonPageQuery.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace {

using Frame = TRequestFrame;

// How long a request waits for a simulated firmware that has just started:
// its start-up step passes within a fraction of a second, on a loaded
// machine within a few.
constexpr int64_t kFirmwareStartLimitMs = 5000;
// Poll interval while the simulated firmware starts; with the 5000 ms limit that is about 250
// checks.
constexpr int64_t kFirmwareStartPollMs = 20;

} // namespace

// Indexes the table by the result's numeric value: 0..10 give a name, and any other value gives
// "unknown".
const char *CmdResultName(int result)
{
    static const char *const names[] = {"go_success", "go_ack",         "go_nack",       "go_eeprom_err",
                                        "go_timeout", "go_overrun",     "go_sys_err",    "go_unexpected",
                                        "go_checksum_err", "go_bl_ack", "go_stop_send"};
    if (result < 0 || result > 10)
        return "unknown";
    return names[result];
}

// Copy of channel 0's current error, or an empty record while no channel 0 exists.
TCommErrorRecord GetCommErrorRecord()
{
    TComm *primary = TComm::Primary();
    return primary ? primary->ErrorRecord() : TCommErrorRecord();
}

// Each log switch is on if the debug flag is set or if an argument equals /debug=cmd-rx or
// /debug=cmd-tx exactly, ignoring case; arguments can only turn a switch on.
TCommands::TCommands(TComm &primary, ICommandsSession *session) : comm_(primary), session_(session)
{
    // The switches stay as the command line set them: a transfer does not
    // turn them off.
    replyLog_ = IsDebugOn(dbg_cmd_rx);
    requestLog_ = IsDebugOn(dbg_cmd_tx);
    // QCoreApplication::arguments needs an application object, so the scan is skipped without one.
    if (QCoreApplication::instance()) {
        const QStringList args = QCoreApplication::arguments();
        for (const QString &a : args) {
            if (a.compare(QLatin1String("/debug=cmd-rx"), Qt::CaseInsensitive) == 0)
                replyLog_ = true;
            if (a.compare(QLatin1String("/debug=cmd-tx"), Qt::CaseInsensitive) == 0)
                requestLog_ = true;
        }
    }
}

TCommands::~TCommands() = default;

void TCommands::SetController(int family, int model)
{
    family_ = family;
    model_ = model;
}

// Blocks while another thread holds the keep-alive; the keep-alive's own thread passes, so it
// cannot block on itself. Conversations nest by counting.
void TCommands::BeginConversation()
{
    std::unique_lock<std::mutex> lock(gateMutex_);
    const std::thread::id self = std::this_thread::get_id();
    gateFree_.wait(lock, [&] { return !keepAlive_ || keepAliveThread_ == self; });
    ++conversations_;
}

// Stops at zero, so an unmatched end cannot wrap the counter.
void TCommands::EndConversation()
{
    std::lock_guard<std::mutex> lock(gateMutex_);
    if (conversations_ > 0)
        --conversations_;
}

// Never waits: fails while any conversation is counted or a keep-alive already runs. It records
// the thread so that thread's own conversations pass the gate.
bool TCommands::TryBeginKeepAlive()
{
    std::lock_guard<std::mutex> lock(gateMutex_);
    if (conversations_ > 0 || keepAlive_)
        return false;
    keepAlive_ = true;
    keepAliveThread_ = std::this_thread::get_id();
    return true;
}

void TCommands::EndKeepAlive()
{
    {
        std::lock_guard<std::mutex> lock(gateMutex_);
        keepAlive_ = false;
        keepAliveThread_ = std::thread::id();
    }
    // Notifies after leaving the lock, waking every BeginConversation waiting on the gate.
    gateFree_.notify_all();
}

// Sums the bytes modulo 256 from start, then inverts: start 0 with {0x01, 0x02} gives 0x03, so
// 0xFC is returned.
uint8_t TCommands::BlockChecksum(const uint8_t *data, size_t n, uint8_t start)
{
    uint8_t sum = start;
    for (size_t i = 0; i < n; ++i)
        sum = uint8_t(sum + data[i]);
    return uint8_t(~sum);
}

// ---------------------------------------------------------------------------
// Framing

cmd_result_t TCommands::Result(cmd_result_t result, int exitPoint)
{
    if (replyLog_)
        LinkLog(QStringLiteral("Cmd-RX: %1 (%2)").arg(QLatin1String(CmdResultName(result))).arg(exitPoint));
    return result;
}

// Turns one status byte into a log text and a result. ACK records its time only when asked; the
// boot ACK always does. Other printable ASCII shows as itself, anything else as upper-case hex, so
// 0x07 becomes "[07]".
cmd_result_t TCommands::ReplyByteText(uint8_t byte, QString &text, bool recordAckTime)
{
    switch (byte) {
    case kAck:
        text = QStringLiteral("[ACK]");
        if (recordAckTime)
            lastAckTime_ = LinkNowMs();
        return go_ack;
    case kNack: text = QStringLiteral("[NACK]"); return go_nack;
    case kOverrun: text = QStringLiteral("[OVR]"); return go_overrun;
    case kEepromError: text = QStringLiteral("[EERR]"); return go_eeprom_err;
    case kChecksumError: text = QStringLiteral("[CSERR]"); return go_checksum_err;
    case kXon: text = QStringLiteral("[XON]"); return go_unexpected;
    case kXoff: text = QStringLiteral("[XOFF]"); return go_unexpected;
    case kBootAck:
        text = QStringLiteral("[BLACK]");
        lastAckTime_ = LinkNowMs();
        return go_bl_ack;
    default:
        if (byte >= 32 && byte <= 126)
            text = QString(QChar(byte));
        else
            text = QStringLiteral("[%1]").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
        return go_unexpected;
    }
}

void TCommands::WaitForReply(int64_t deadline)
{
    // The GUI thread keeps its events running in short slices.
    if (LinkOnGuiThread())
        deadline = std::min(deadline, LinkNowMs() + 10);
    // The stop predicate lets CancelTransfer end the wait early.
    comm_.WaitForData(deadline, [this] { return stop_.load(); });
}

// Returns false only when stop_ is set. After 5000 ms it gives up waiting and returns true.
bool TCommands::WaitForFirmwareStart()
{
    // A write into the simulator's flash, Run and the simulator's Reboot
    // start its firmware anew, which drops every byte until its start-up
    // step has passed: a request sent then would go unanswered. On the GUI
    // thread the events keep running meanwhile.
    if (!comm_.PeerStarting())
        return true;
    if (replyLog_)
        LinkLog(QStringLiteral("Cmd-TX: waiting for the simulated firmware to start"));
    const int64_t end = LinkNowMs() + kFirmwareStartLimitMs;
    while (comm_.PeerStarting()) {
        if (stop_.load())
            return false;
        // A firmware that never gets there is asked all the same: the
        // request meets its own time-out and the caller's error.
        if (LinkNowMs() >= end) {
            if (replyLog_)
                LinkLog(QStringLiteral("Cmd-TX: the simulated firmware has not started"));
            break;
        }
        LinkWaitMs(kFirmwareStartPollMs);
    }
    return true;
}

// expectedLength is in and out. The kLengthPrefixed bit asks for a reply that starts with a
// two-byte length, and the other bits give the reply buffer's capacity. acceptFinal lets a second
// ACK end the request. raw skips the doubling.
cmd_result_t TCommands::Transfer(const uint8_t *request, int length, int baseTimeoutMs, uint8_t *reply,
                                 uint16_t &expectedLength, bool acceptFinal, bool raw)
{
    // One request is a conversation of its own (or part of the caller's).
    TConversation conversation(*this);
    const bool prefixed = (expectedLength & kLengthPrefixed) != 0;
    expectedLength &= uint16_t(~kLengthPrefixed);
    // Capacity of reply; expectedLength then counts down from it.
    const uint16_t maximum = expectedLength;
    portFailed_ = false;
    {
        std::lock_guard<std::mutex> lock(receivedMutex_);
        received_.clear();
    }
    stop_ = false;
    if (length < 0)
        length = 0;

    comm_.SetTimeout(baseTimeoutMs);

    // A stored rate that no serial line can run at never reaches this
    // division; the arithmetic is 64-bit so no size overflows it.
    int64_t rate = session_ ? session_->SessionBaudRate() : 115200;
    if (!IsUsableSerialBaudRate(rate))
        rate = 115200;
    // rate is at least 300, so the divisor is at least 30. At 9600 baud this gives 15 ms per byte,
    // at 115200 it gives 1 ms, and above 150000 it gives 0. A 250 ms base with 10 request and 20
    // reply bytes at 9600 gives 250 + 15 * 30 = 700 ms.
    const int64_t perByteMs = 15000 / (rate / 10);
    const int64_t timeout = int64_t(baseTimeoutMs) + perByteMs * (int64_t(length) + int64_t(expectedLength));

    // The port kind comes from the session, or from the channel when there is no session.
    if (!comm_.IsOpen()) {
        const int kind = session_ ? session_->SessionPortKind() : comm_.PortKind();
        if (kind == pk_serial && session_ && !session_->HasComPortName()) {
            // The message links to the Device ribbon only when that ribbon is not already shown.
            if (GetActiveRibbonPage() == RibbonPage::Device)
                ShowMsgBox(QStringLiteral("No COM port specified\fPlease select a serial port first."), MB_ICONHAND);
            else
                ShowMsgBox(QStringLiteral("No COM port specified\fPlease select a serial port on the "
                                          "<A href=\"GoRibbon:DeviceAP\"><U>'Device'</U></A><FONT "
                                          "color=\"#000000\"> ribbon first."),
                           MB_ICONHAND);
            return Result(go_sys_err, 1);
        }
        if (kind == pk_serial && session_) {
            if (!session_->OpenSerialPort()) {
                // Posts an event only if the session's open did not report the failure itself, so
                // the user sees it once.
                if (!session_->OpenFailureReported())
                    comm_.PostErrorEvent(ce_port_error, GetCommErrorRecord());
                portFailed_ = true;
                return Result(go_sys_err, 2);
            }
        } else if ((kind == pk_usb || kind == pk_ethernet) && session_) {
            if (!session_->OpenPreferredDevice()) {
                if (!session_->OpenFailureReported())
                    comm_.PostErrorEvent(ce_port_error, GetCommErrorRecord());
                portFailed_ = true;
                return Result(go_sys_err, 3);
            }
        }
        // Other kinds, such as the simulator or none, are not opened here and end as exit 4 while
        // closed.
        if (!comm_.IsOpen())
            return Result(go_sys_err, 4);
    }

    // From here on every return calls SessionIdle first.
    if (session_)
        session_->SetBusy(true);
    if (!WaitForFirmwareStart()) {
        if (session_)
            session_->SessionIdle();
        return Result(go_stop_send, 11);
    }
    // Discards leftover bytes so the reply is not mixed with earlier input.
    comm_.Purge();

    // Every 0xAA after the first byte goes doubled (a raw request as it is).
    // Most requests hold none and go out as they are, without a copy.
    QByteArray doubled;
    static const uint8_t kNothing = 0;
    // A zero-length request still hands Write a valid pointer.
    const uint8_t *wire = length > 0 ? request : &kNothing;
    int wireLength = length;
    // The first byte is never doubled: {0xAA,0x10,0xAA,0x05} goes out as
    // {0xAA,0x10,0xAA,0xAA,0x05}.
    if (!raw && doubling_ && length > 1) {
        const uint8_t *const end = request + length;
        const uint8_t *from = request;
        const auto *at = static_cast<const uint8_t *>(std::memchr(request + 1, 0xAA, size_t(length - 1)));
        if (at) {
            doubled.reserve(qsizetype(length) * 2);
            while (at) {
                doubled.append(reinterpret_cast<const char *>(from), at + 1 - from);
                doubled.append(char(0xAA));
                from = at + 1;
                at = static_cast<const uint8_t *>(std::memchr(from, 0xAA, size_t(end - from)));
            }
            doubled.append(reinterpret_cast<const char *>(from), end - from);
            wire = reinterpret_cast<const uint8_t *>(doubled.constData());
            wireLength = int(doubled.size());
        }
    }

    if (requestLog_) {
        QString line = QStringLiteral("Cmd-TX: Start sending %1 bytes: ").arg(wireLength);
        for (int i = 0; i < wireLength; ++i) {
            const uint8_t b = wire[i];
            if (b >= 33 && b <= 125)
                line += QChar(b);
            else
                line += QStringLiteral("[%1]").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        }
        LinkLog(line);
    }

    // portFailed_ lets SendNopTwice and GetAttention tell a port failure from a silent controller.
    if (!comm_.Write(wire, wireLength)) {
        portFailed_ = true;
        if (session_)
            session_->SessionIdle();
        return Result(go_sys_err, 5);
    }

    if (replyLog_)
        LinkLog(QStringLiteral("Cmd-RX: Start RX"));
    // start restarts after every byte, so the timeout bounds each gap between bytes, not the whole
    // reply.
    int64_t start = LinkNowMs();
    bool ackSeen = false;
    int prefixBytes = 0;
    uint16_t replyLength = 0;
    uint16_t stored = 0;
    uint8_t last = 0;

    auto idle = [this] {
        if (session_)
            session_->SessionIdle();
    };

    for (;;) {
        // Bytes that are already here are the link's progress: a thread that
        // wakes late (a loaded machine) reads them before it counts the
        // wait as lost.
        if (stop_.load() || (LinkNowMs() >= start + timeout && comm_.BytesWaiting() <= 0)) {
            const bool stopped = stop_.load();
            idle();
            return Result(stopped ? go_stop_send : go_timeout, 10);
        }
        // Keeps the GUI's events running on each pass of the loop.
        LinkDispatchEvents();
        if (!comm_.IsOpen()) {
            idle();
            return Result(go_sys_err, 6);
        }
        if (comm_.BytesWaiting() <= 0) {
            WaitForReply(start + timeout);
            continue;
        }
        const int value = comm_.ReadByte();
        if (value < 0) {
            idle();
            return Result(go_sys_err, 7);
        }
        const uint8_t byte = uint8_t(value);
        if (replyLog_) {
            QString line = QStringLiteral("Cmd-RX: Got [%1] ")
                               .arg(QString::number(byte, 16).rightJustified(2, QLatin1Char('0')).toUpper());
            if (byte >= 33 && byte <= 126)
                line += QStringLiteral("'%1'").arg(QChar(byte));
            LinkLog(line);
        }
        // A pending rate change takes effect at the first byte read after it was set, and only on
        // a serial port.
        const int pending = pendingBaudRate_.load();
        if (pending != 0 && comm_.PortKind() == pk_serial) {
            if (replyLog_)
                LinkLog(QStringLiteral("Cmd-RX: Changing baud rate"));
            comm_.SetBaudRate(pending);
            pendingBaudRate_ = 0;
        }

        // Without expected data, the first byte is the whole answer; its text decides the result
        // at exit 8.
        if (expectedLength == 0 && !prefixed) {
            last = byte;
            {
                std::lock_guard<std::mutex> lock(receivedMutex_);
                received_.append(char(byte));
            }
            idle();
            if (replyLog_)
                LinkLog(QStringLiteral("Cmd-RX: in_size == 0"));
            break;
        }
        if (ackSeen) {
            if (replyLog_)
                LinkLog(QStringLiteral("Cmd-RX: in_size != 0 - ACK already got"));
            // With acceptFinal, an ACK or boot ACK after the first ACK ends the request as exit 9.
            if (acceptFinal && (byte == kAck || byte == kBootAck)) {
                idle();
                QString text;
                ReplyByteText(byte, text, true);
                return Result(byte == kAck ? go_ack : go_bl_ack, 9);
            }
            if (prefixed) {
                // The length comes big-endian: 0x01 then 0x04 gives 260. A length above the
                // capacity ends as go_unexpected, with the same exit number as a time-out.
                if (prefixBytes < 2) {
                    replyLength = uint16_t((replyLength << 8) | byte);
                    if (++prefixBytes == 2) {
                        if (replyLength > maximum) {
                            idle();
                            return Result(go_unexpected, 10);
                        }
                        expectedLength = replyLength;
                    }
                } else if (stored < replyLength) {
                    if (reply)
                        reply[stored] = byte;
                    ++stored;
                    expectedLength = uint16_t(replyLength - stored);
                } else {
                    last = byte;
                    idle();
                    // The byte after the data is the status. On ACK the caller gets the stored
                    // count; otherwise it gets the remaining count, which is 0 here.
                    expectedLength = byte == kAck ? replyLength : uint16_t(replyLength - stored);
                    {
                        std::lock_guard<std::mutex> lock(receivedMutex_);
                        received_.append(char(byte));
                    }
                    break;
                }
            } else {
                // With maximum 4, expectedLength 4..1 stores at index 0..3. Once it reaches 0, the
                // next byte takes the branch above as the status byte.
                if (reply)
                    reply[maximum - expectedLength] = byte;
                --expectedLength;
                if (expectedLength == 0) {
                    // The next byte is the final status byte.
                }
            }
        } else {
            if (replyLog_)
                LinkLog(QStringLiteral("Cmd-RX: in_size = %1 - no ACK got").arg(expectedLength));
            // Before the ACK, any other byte, such as a NACK, is the final status.
            if (byte != kAck && byte != kBootAck) {
                last = byte;
                {
                    std::lock_guard<std::mutex> lock(receivedMutex_);
                    received_.append(char(byte));
                }
                idle();
                break;
            }
            ackSeen = true;
        }
        start = LinkNowMs();
    }
    QString text;
    return Result(ReplyByteText(last, text, true), 8);
}

// No reply data is expected, so the first byte alone decides the result.
cmd_result_t TCommands::Send(const uint8_t *request, int length, int baseTimeoutMs)
{
    uint16_t none = 0;
    return Transfer(request, length, baseTimeoutMs, nullptr, none, false, false);
}

cmd_result_t TCommands::Send(const QByteArray &request, int baseTimeoutMs)
{
    return Send(reinterpret_cast<const uint8_t *>(request.constData()), int(request.size()), baseTimeoutMs);
}

// The leading 0xAA is the unchanged first byte, so only 0xAA bytes inside the payload are doubled.
// True only for go_ack.
bool TCommands::SendPrefixed(const uint8_t *payload, int length, int baseTimeoutMs)
{
    QByteArray frame(1, char(0xAA));
    frame.append(reinterpret_cast<const char *>(payload), length);
    return Send(frame, baseTimeoutMs) == go_ack;
}

bool TCommands::SendPrefixed(const QByteArray &payload, int baseTimeoutMs)
{
    return SendPrefixed(reinterpret_cast<const uint8_t *>(payload.constData()), int(payload.size()), baseTimeoutMs);
}

cmd_result_t TCommands::SendDefault(const uint8_t *request, int length)
{
    return Send(request, length, 250);
}

cmd_result_t TCommands::SendDefault(const QByteArray &request)
{
    return Send(request, 250);
}

// Sends the bytes without doubling any 0xAA.
cmd_result_t TCommands::SendRaw(const uint8_t *request, int length)
{
    uint16_t none = 0;
    return Transfer(request, length, 250, nullptr, none, false, true);
}

// Resets the counter and flushes input before each of up to 3 attempts. Only a time-out after part
// of a reply arrived is retried, seen as a counter that moved. A silent time-out or any other
// result stops at once.
bool TCommands::TransferRetry(const uint8_t *request, int length, int baseTimeoutMs, uint8_t *reply,
                              uint16_t &expectedLength)
{
    const uint16_t asked = expectedLength;
    cmd_result_t r = go_timeout;
    uint16_t remaining = asked;
    for (int attempt = 0; attempt < 3; ++attempt) {
        remaining = asked;
        FlushInput();
        r = Transfer(request, length, baseTimeoutMs, reply, remaining, false, false);
        if (r != go_timeout || remaining == (asked & uint16_t(~kLengthPrefixed)))
            break;
    }
    expectedLength = remaining;
    return r == go_ack;
}

void TCommands::FlushInput()
{
    {
        std::lock_guard<std::mutex> lock(receivedMutex_);
        received_.clear();
    }
    if (comm_.IsOpen())
        comm_.Purge();
}

// A failed read empties the channel's queue, and the loop then checks again.
void TCommands::CollectReceived()
{
    while (comm_.IsOpen() && comm_.BytesWaiting() > 0) {
        const int b = comm_.ReadByte();
        if (b < 0) {
            comm_.Purge();
            continue;
        }
        std::lock_guard<std::mutex> lock(receivedMutex_);
        received_.append(char(b));
    }
}

// Does nothing and returns false while any conversation runs, so it cannot take bytes meant for a
// Transfer.
bool TCommands::TryCollectReceived()
{
    if (!TryBeginKeepAlive())
        return false;
    CollectReceived();
    EndKeepAlive();
    return true;
}

QByteArray TCommands::ReceivedBytes() const
{
    std::lock_guard<std::mutex> lock(receivedMutex_);
    return received_;
}

void TCommands::SetReceiveNotify(bool on)
{
    receiveNotify_ = on;
    comm_.SetNotifyEnabled(on);
}

// Only acts on an open channel. stop_ ends the reply loop and the waits, and Abort stops the
// write.
void TCommands::CancelTransfer()
{
    if (comm_.IsOpen()) {
        stop_ = true;
        comm_.Abort();
    }
}

// ---------------------------------------------------------------------------
// Wake-up and terminal mode

cmd_result_t TCommands::SendNop()
{
    return Send(Frame("\x27").bytes(), 300);
}

// The results are ignored; the second NOP is skipped if the first one failed at the port.
void TCommands::SendNopTwice()
{
    LinkDispatchEvents();
    const uint8_t nop = 0x27;
    SendPrefixed(&nop, 1, 250);
    if (!portFailed_.load())
        SendPrefixed(&nop, 1, 250);
}

cmd_result_t TCommands::ProbeTerminalMode()
{
    return Send(QByteArray("\x1B{!a", 4), 100);
}

bool TCommands::EndTerminalMode()
{
    return Send(QByteArray("\x1B{!eNd", 6), 200) == go_ack;
}

// A simulator target answers at once. On an ACK the probe reports terminal mode, and on a port
// failure it returns go_sys_err. Any other probe result except a time-out is returned unchanged. A
// time-out, or a skipped probe, leads to a NOP, and a NOP that times out is sent once more.
cmd_result_t TCommands::GetAttention(bool &inTerminalMode, bool probe)
{
    inTerminalMode = false;
    if (session_ && session_->IsSimulatorTarget())
        return go_ack;
    if (replyLog_)
        LinkLog(QStringLiteral("Cmd-RX: GetAttention"));
    cmd_result_t r = go_timeout;
    if (probe) {
        r = ProbeTerminalMode();
        if (portFailed_.load())
            return go_sys_err;
        if (r == go_ack) {
            inTerminalMode = true;
            return go_ack;
        }
    }
    if (r == go_timeout)
        r = SendNop();
    if (r != go_ack && r != go_bl_ack) {
        if (r == go_timeout)
            r = SendNop();
        if (replyLog_)
            LinkLog(r == go_ack ? QStringLiteral("Cmd-RX: SendNop() succeded (2)")
                                : QStringLiteral("Cmd-RX: SendNop() failed"));
    } else if (replyLog_) {
        LinkLog(QStringLiteral("Cmd-RX: SendNop() succeded (1)"));
    }
    return r;
}
