/*
 * Carries debugger requests to a Java VM, either over the debug channel of the device link, which
 * may be USB or the simulator (mode 1), or over a serial port (mode 2). Cmd methods encode a
 * request and call SendRequest, which writes the packet and then waits on pushed_ for a matching
 * reply in queue_. Another thread calls WaitForInput and ReceivePacket in turn, frames one packet
 * at a time and pushes it under mutex_, raising pushCount_ and notifying waiters. Stray single
 * bytes are dropped through a handshake on dropAsked_ and readCount_. Open must come before any
 * request, and CmdSync fills sync_, whose codeBase and buffer size later requests use.
 */
#include "java/debugger/DbgPlugin.h"

#include "device/link/Comm.h"
#include "device/link/LinkTime.h"
#include "foundation/Dump.h"
#include "foundation/GuiThread.h"
#include "foundation/UserInteraction.h"
#include "java/debugger/CommPort.h"
#include "java/debugger/JavaErrors.h"
#include "java/debugger/VMThread.h"

#include <cstring>
#include <thread>

using namespace jdbg;

namespace {

// Passed as the origin of the errors that SendRequest and DbgPluginOpen throw.
const QString kSendOrigin = QStringLiteral("TDbgPlugin::SendRequest()");
const QString kOpenOrigin = QStringLiteral("TDbgPlugin::DbgPluginOpen()");

// A request that does the same when the VM gets it twice, which alone may
// be written again after a time-out: a second breakpoint set takes a second
// slot, a second run or step starts from the wrong place, a second
// terminate meets an ended program.
bool MayResend(uint16_t command, const uint8_t *payload, int n, int byteOrder)
{
    // For REQ_SETBREAK, the 16-bit field at payload offset 10 decides: the value 1 is not resent,
    // any other value is, and a payload shorter than 12 bytes is never resent.
    switch (command) {
    case REQ_SYNC:
    case REQ_GETMEMSTAT:
    case REQ_INSPECT:
    case REQ_GETARRAY:
    case REQ_GETTHREADS:
    case REQ_GETSTACK:
    case REQ_GETVMRUNNING:
    case REQ_SETVALUE:
    case REQ_SETSTRING:
        return true;
    case REQ_SETBREAK: {
        if (n < 12)
            return false;
        TMemFile f(payload, n, byteOrder);
        f.Seek(10);
        return f.ReadU16() != 1;
    }
    default:
        return false;
    }
}

} // namespace

// createdMs_ is the zero point of the log's timestamps.
TDbgPlugin::TDbgPlugin(const QString &logPath) : logPath_(logPath), createdMs_(LinkNowMs()) {}

TDbgPlugin::~TDbgPlugin()
{
    try {
        DbgPluginClose();
    } catch (...) {
    }
}

QString TDbgPlugin::SerialSettings(const QString &portName)
{
    // For example "COM3" becomes "COM3:9600,N,8,1".
    return QStringLiteral("%1:%2,N,8,1").arg(portName, QStringLiteral("9600"));
}

bool TDbgPlugin::Open(const QString &portName)
{
    // open_ follows the result; the log is created anew on every Open, and the VM thread is
    // enabled even when the open failed.
    const bool result = DbgPluginOpen(portName);
    open_ = result;
    if (!logPath_.isEmpty())
        log_ = std::make_unique<TDump>(logPath_);
    if (vmThread_)
        vmThread_->Enable();
    return result;
}

void TDbgPlugin::Close()
{
    if (vmThread_)
        vmThread_->Disable();
    {
        // A drop asked on this connection is no matter for the next one.
        std::lock_guard<std::mutex> lock(mutex_);
        dropAsked_ = 0;
    }
    open_ = false;
    log_.reset();
    DbgPluginClose();
}

bool TDbgPlugin::DbgPluginOpen(const QString &portName)
{
    // The name "USB" selects the debug channel. It opens through the simulator when channel 0 is
    // an open simulator, otherwise through channel 0's USB device. Without a primary link or a
    // device index, false is returned with no exception.
    if (portName == QLatin1String("USB")) {
        TComm *channel = TComm::DebugChannel();
        if (!channel)
            return false;
        if (TComm::Primary() && TComm::Primary()->IsOpen() && TComm::PrimaryIsSimulator()) {
            if (!channel->OpenSimulator())
                throw EJavaError(je_vm_interface, QStringLiteral("Unable to create simulator connection to Java VM."),
                                 kOpenOrigin);
        } else {
            const int index = TComm::Primary() ? TComm::Primary()->UsbDeviceIndex() : -1;
            if (index < 0)
                return false;
            if (!channel->OpenUsb(index, false))
                throw EJavaError(je_vm_interface,
                                 QStringLiteral("Unable to open USB connection to Java VM.\nPlease check the USB "
                                                "connection or\ntry to restart Panelsmith."),
                                 kOpenOrigin);
        }
        mode_ = 1;
        return true;
    }
    // The new port is stored only after it has opened, so a failed open leaves port_ empty.
    port_.reset();
    auto port = std::make_unique<TCommPort>();
    try {
        port->SetSettings(SerialSettings(portName));
        port->Open();
    } catch (const ECommError &e) {
        throw EJavaError(je_vm_interface, QStringLiteral("Unable to create serial connection to Java VM.\v") + e.Text(),
                         kOpenOrigin);
    }
    port_ = std::move(port);
    mode_ = 2;
    return true;
}

void TDbgPlugin::DbgPluginClose()
{
    if (mode_ == 1) {
        if (TComm *channel = TComm::DebugChannel(); channel && channel->IsOpen())
            channel->Close();
    } else if (mode_ == 2 && port_) {
        port_->Close();
        port_.reset();
    }
    // mode_ is 0 after every close, so writes and reads do nothing until the next open.
    mode_ = 0;
}

bool TDbgPlugin::DbgPluginWrite(const uint8_t *bytes, int count)
{
    if (mode_ == 1) {
        TComm *channel = TComm::DebugChannel();
        // Every write is logged together with its outcome.
        const bool ok = channel && channel->Write(bytes, count);
        LogPacket(ok ? "OUT OK" : "OUT write failed", bytes);
        return ok;
    }
    if (mode_ == 2) {
        if (!port_) {
            LogPacket("OUT write failed", bytes);
            return false;
        }
        try {
            port_->Write(bytes, count);
        } catch (const ECommError &) {
            LogPacket("OUT write failed", bytes);
            return false;
        }
        LogPacket("OUT OK", bytes);
        return true;
    }
    return false;
}

void TDbgPlugin::ClearQueue()
{
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.Clear();
}

bool TDbgPlugin::SendRequest(uint16_t command, uint16_t expected, const uint8_t *payload, int n)
{
    if (!open_)
        throw EVylaError(QStringLiteral("Plugin not initialised."));
    // A negative n becomes 0, and a larger one is cut to what fits after the header.
    n = std::clamp(n, 0, kPacketSize - kHeaderSize);
    {
        // Replies nobody awaits any more (late ones, answers to a resend,
        // error replies) must not be taken as this request's answer. Events
        // stay for the event thread.
        std::lock_guard<std::mutex> lock(mutex_);
        // Only entries ahead of the first event are dropped, so a reply queued behind an event
        // stays.
        while (const uint8_t *head = queue_.Peek()) {
            if (IsEvent(PacketCommand(head, kPacketSize, byteOrder_)))
                break;
            queue_.Pop();
        }
    }
    // Layout: a 16-bit total length, the 16-bit command, then the payload; with n = 0 the length
    // is kHeaderSize.
    TMemFile packet(send_, kPacketSize, byteOrder_, false);
    packet.Seek(0);
    packet.WriteU16(uint16_t(kHeaderSize + n));
    packet.WriteU16(command);
    packet.WriteBytes(payload, n);
    const int length = kHeaderSize + n;
    if (!DbgPluginWrite(send_, length))
        throw EJavaError(je_write_failed, QString(), kSendOrigin);
    // A zero expected code writes and returns without waiting, as CmdPause does.
    if (expected == 0)
        return true;

    const bool resendable = MayResend(command, payload, n, byteOrder_);
    bool secondPeriod = false;
    int64_t deadline = LinkNowMs() + kReplyTimeoutMs;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (const uint8_t *head = queue_.Peek()) {
            const uint16_t code = PacketCommand(head, kPacketSize, byteOrder_);
            // Replies match on the low byte of the command only, and an event never counts as a
            // reply.
            if ((code & 0xFF) == (expected & 0xFF) && !IsEvent(code)) {
                std::memcpy(reply_, head, kPacketSize);
                queue_.Pop();
                lock.unlock();
                LogPacket("IN  OK", reply_);
                return true;
            }
            // The VM's error replies end the wait at once with an exception instead of running out
            // the time.
            if ((code & 0xFF) == RSP_PORT_NOT_OPEN) {
                queue_.Pop();
                throw EJavaError(je_link_problem, QStringLiteral("Debug port not open."), kSendOrigin);
            }
            if ((code & 0xFF) == RSP_VM_NOT_RUNNING) {
                queue_.Pop();
                throw EJavaError(je_vm_interface, QStringLiteral("Java VM is not running."), kSendOrigin);
            }
        }
        // Slices of at most 2 ms: the head is looked at again even when a
        // push went unnoticed.
        const uint64_t seen = pushCount_;
        // Wakes when a packet is pushed or after at most kPollMs, never past the deadline.
        LinkTime().WaitUntil(lock, pushed_, std::min(deadline, LinkNowMs() + kPollMs),
                             [&] { return pushCount_ != seen; });
        if (pushCount_ != seen)
            continue;
        if (LinkNowMs() < deadline)
            continue;
        // A byte alone cannot start a packet: when nothing follows it for a
        // while it is a stray one, which would stretch every failing
        // request by a whole period, and it goes.
        if (BytesWaiting() == 1) {
            const uint64_t before = pushCount_;
            DropLoneByte(lock);
            if (pushCount_ != before)
                continue; // a reply that came behind it is framed now
        }
        // Bytes the event thread has not framed yet are no time-out: on a
        // busy machine it may be late, and a resend would cost a second reply.
        if (BytesWaiting() > 1 && LinkNowMs() < deadline + kReplyTimeoutMs) {
            const uint64_t before = pushCount_;
            LinkTime().WaitUntil(lock, pushed_, LinkNowMs() + 10, [&] { return pushCount_ != before; });
            if (pushCount_ != before || LinkNowMs() < deadline + kReplyTimeoutMs)
                continue;
        }
        // Worked sequence for a request with no answer: wait one period, resend if MayResend
        // allows it (otherwise just wait), wait a second period, then return false.
        if (secondPeriod)
            return false;
        secondPeriod = true;
        if (resendable) {
            // The lock is released around the write so the reading thread can push packets
            // meanwhile.
            lock.unlock();
            const bool written = DbgPluginWrite(send_, length);
            lock.lock();
            if (!written)
                throw EJavaError(je_write_failed, QString(), kSendOrigin);
        }
        deadline = LinkNowMs() + kReplyTimeoutMs;
    }
}

int TDbgPlugin::BytesWaiting()
{
    // Read errors and a closed link both count as 0 bytes waiting.
    if (mode_ == 1) {
        TComm *channel = TComm::DebugChannel();
        return channel && channel->IsOpen() ? std::max(0, channel->RxCount()) : 0;
    }
    if (mode_ == 2 && port_) {
        try {
            return std::max(0, port_->InQueue());
        } catch (const ECommError &) {
        }
    }
    return 0;
}

void TDbgPlugin::DropLoneByte(std::unique_lock<std::mutex> &lock)
{
    const uint64_t reads = readCount_.load();
    // The byte counts as alone only while exactly one byte waits and the reading thread has not
    // read since; more input or any read ends the wait early.
    const auto alone = [&] { return BytesWaiting() == 1 && readCount_.load() == reads; };
    LinkTime().WaitUntil(lock, pushed_, LinkNowMs() + kLoneByteMs, [&] { return !alone(); });
    if (!alone())
        return;
    // The event thread may be reading the channel this very moment; a read
    // from here could take a byte of the reply it frames. It drops the
    // byte at its next turn, which comes at once, since input waits; on a
    // busy machine it may come later, and the ask stays for it.
    dropAsked_ = reads + 1;
    // The reading thread clears dropAsked_ in ReceivePacket; after kDropWaitMs the ask simply
    // stays for a later turn.
    LinkTime().WaitUntil(lock, pushed_, LinkNowMs() + kDropWaitMs, [&] { return dropAsked_ == 0; });
}

void TDbgPlugin::DropAskedByte(uint64_t asked)
{
    // Nothing was read since the byte was judged a stray one, so it is
    // still the first byte of the channel, also when a reply came behind it.
    if (asked == readCount_.load() + 1 && BytesWaiting() >= 1) {
        DropInputByte();
        // Raising readCount_ makes the same ask unmatchable, so one ask never drops two bytes.
        ++readCount_;
    }
}

void TDbgPlugin::DropInputByte()
{
    uint8_t stray[2] = {}; // the port's read ends what it read with a zero
    if (mode_ == 1) {
        if (TComm *channel = TComm::DebugChannel(); channel && channel->IsOpen())
            channel->Read(stray, 1);
        return;
    }
    if (mode_ == 2 && port_) {
        try {
            port_->Read(stray, 1);
        } catch (const ECommError &) {
        }
    }
}

// Returns when input arrives or the time runs out; only the USB channel looks at stop, and without
// a link it just sleeps maxMs.
void TDbgPlugin::WaitForInput(int maxMs, const std::function<bool()> &stop)
{
    if (mode_ == 1) {
        if (TComm *channel = TComm::DebugChannel())
            channel->WaitForData(LinkNowMs() + maxMs, stop);
        return;
    }
    if (mode_ == 2 && port_) {
        try {
            port_->WaitReadable(maxMs);
        } catch (const ECommError &) {
        }
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(maxMs));
}

bool TDbgPlugin::ReceivePacket()
{
    // A drop the requester asked for is answered once the packet behind
    // the byte, if one came, is queued: the requester looks at the head next.
    const uint64_t asked = dropAsked_.load();
    if (asked != 0)
        DropAskedByte(asked);
    uint8_t buffer[kPacketSize] = {};
    bool got = false;
    if (mode_ == 1)
        got = ReadUsbPacket(buffer);
    else if (mode_ == 2 && port_)
        got = ReadSerialPacket(buffer);
    // With neither a packet nor an ask there is nothing to publish and no one is notified.
    if (!got && asked == 0)
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (got) {
            queue_.Push(buffer, kPacketSize);
            ++pushCount_;
        }
        uint64_t expected = asked;
        // Cleared only if it still holds this ask, so a newer ask made in the meantime is not
        // lost.
        dropAsked_.compare_exchange_strong(expected, 0);
    }
    // Notified after the lock is released, so woken waiters can take it at once.
    pushed_.notify_all();
    return got;
}

bool TDbgPlugin::ReadUsbPacket(uint8_t *buffer)
{
    TComm *channel = TComm::DebugChannel();
    if (!channel || channel->RxCount() < 2)
        return false;
    // Raised before the read so DropLoneByte sees that the reading thread took input.
    ++readCount_;
    if (channel->Read(buffer, 2) != 2)
        return false;
    // FrameRule decides from the length in the first two bytes whether to take the packet, how
    // many bytes to keep (the two read included) and how many more to read and throw away.
    const TFrameRule rule = FrameRule(PacketLength(buffer, 2, byteOrder_), kPacketSize);
    if (!rule.take)
        return false;
    const int rest = rule.keep - 2;
    if (channel->Read(buffer + 2, rest) != rest)
        return false;
    // The tail of an over-long packet belongs to it, not to the next one.
    uint8_t scrap[64];
    for (int left = rule.discard; left > 0;) {
        const int got = channel->Read(scrap, std::min<int>(left, int(sizeof scrap)));
        if (got <= 0)
            break;
        left -= got;
    }
    return true;
}

bool TDbgPlugin::ReadSerialPacket(uint8_t *buffer)
{
    try {
        if (port_->InQueue() < 2)
            return false;
        ++readCount_;
        if (port_->Read(buffer, 2) != 2)
            return false;
        const TFrameRule rule = FrameRule(PacketLength(buffer, 2, byteOrder_), kPacketSize);
        if (!rule.take)
            return false;
        const int n = rule.keep - 2;
        // Milliseconds per byte at about ten bit times, at least 1: 10000 / 9600 gives 1, so 30
        // bytes may take up to 60 ms.
        const int perByte = std::max(1, 10000 / std::max(1, port_->GetBaudRate()));
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * n * perByte);
        while (port_->InQueue() < n && std::chrono::steady_clock::now() < until)
            port_->WaitReadable(1);
        const int got = port_->Read(buffer + 2, n);
        // The rest of an over-long packet is removed by purging the whole input queue.
        if (rule.discard > 0)
            port_->PurgeInput();
        return got == n;
    } catch (const ECommError &e) {
        // The error is shown in a message box on the GUI thread, and this read counts as no
        // packet.
        const QString text = QStringLiteral("VM Interface Error\fCouldn't read from serial port\v") + e.Text();
        PostMainThreadCall([text] { ShowMsgBox(text, MB_ICONHAND); });
        return false;
    }
}

bool TDbgPlugin::PeekPacket(uint8_t *buffer)
{
    const uint8_t *head = queue_.Peek();
    if (!head)
        return false;
    std::memcpy(buffer, head, kPacketSize);
    return true;
}

void TDbgPlugin::PopPacket()
{
    queue_.Pop();
    // A reply behind the event is at the head now.
    ++pushCount_;
    pushed_.notify_all();
}

int TDbgPlugin::QueuedPackets()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.Count();
}

void TDbgPlugin::LogPacket(const char *direction, const uint8_t *packet)
{
    if (!packet || logPath_.isEmpty() || !log_)
        return;
    // Worked example: 12345 ms after creation prints as "0012.34".
    const int64_t ms = std::max<int64_t>(0, LinkNowMs() - createdMs_);
    const uint16_t length = PacketLength(packet, kPacketSize, byteOrder_);
    const uint16_t command = PacketCommand(packet, kPacketSize, byteOrder_);
    QString line = QString::asprintf("%04d.%02d %-20s: %04X %04X [%s] ", int(ms / 1000), int((ms % 1000) / 10),
                                     direction, length, command, CommandName(command));
    // The payload is written in hex up to the packet's stated length, never past kPacketSize.
    const int end = std::min<int>(length, kPacketSize);
    for (int i = kHeaderSize; i < end; ++i)
        line += QString::asprintf("%02X", packet[i]);
    try {
        log_->Write(line);
    } catch (...) {
    }
}

// ---------------------------------------------------------------- requests

template <typename Record, typename... Extra>
Record TDbgPlugin::DecodeReply(const char *origin, Extra... extra)
{
    // A reply too short for its record becomes a link-problem error carrying the command's origin.
    try {
        return Record::Decode(reply_, kPacketSize, byteOrder_, extra...);
    } catch (const EofException &) {
        throw EJavaError(je_link_problem, QStringLiteral("The VM's reply is incomplete."), QString::fromLatin1(origin));
    }
}

bool TDbgPlugin::CmdSync()
{
    // Clears the queue and both buffers, so nothing from an earlier session can pass as the sync
    // reply.
    ClearQueue();
    std::memset(reply_, 0, sizeof reply_);
    std::memset(send_, 0, sizeof send_);
    if (!SendRequest(REQ_SYNC, RSP_SYNC, nullptr, 0))
        return false;
    sync_ = DecodeReply<RspSync>("TDbgPlugin::CmdSync()");
    // The sync reply also supplies codeBase, wideChars and debugBufferSize, which later requests
    // use.
    refTagMask_ = sync_.refTagMask;
    return true;
}

bool TDbgPlugin::CmdGetMemStat()
{
    if (!SendRequest(REQ_GETMEMSTAT, RSP_GETMEMSTAT, nullptr, 0))
        return false;
    memStat_ = DecodeReply<RspGetMemStat>("TDbgPlugin::CmdGetMemStat()");
    return true;
}

namespace {
// The payload of an encoded request (the header stripped).
struct Payload {
    explicit Payload(const Bytes &packet) : bytes(packet.begin() + kHeaderSize, packet.end()) {}
    const uint8_t *data() const { return bytes.data(); }
    int size() const { return int(bytes.size()); }
    Bytes bytes;
};
} // namespace

bool TDbgPlugin::CmdSetBreak(uint32_t address, uint32_t passCount, uint16_t threadId, uint16_t mode)
{
    // With mode 2 every other field is sent as zero.
    const ReqSetBreak r = mode == 2 ? ReqSetBreak{0, 0, 0, 2} : ReqSetBreak{address, passCount, threadId, mode};
    const Payload p(r.Encode(byteOrder_));
    return SendRequest(REQ_SETBREAK, RSP_SETBREAK, p.data(), p.size());
}

bool TDbgPlugin::CmdRun(uint8_t exceptionOption, uint32_t target)
{
    // A non-zero target is an offset made absolute by adding the VM's codeBase; 0 stays 0.
    const Payload p(ReqRun{exceptionOption, target ? target + sync_.codeBase : 0}.Encode(byteOrder_));
    return SendRequest(REQ_RUN, RSP_RUN, p.data(), p.size());
}

bool TDbgPlugin::CmdStep(int runMode, uint32_t target, uint8_t exceptionOption)
{
    if (runMode != 3 && runMode != 4)
        throw EJavaError(je_unexpected_step, QString(), QStringLiteral("TDbgPlugin::CmdStep()"));
    const uint16_t command = runMode == 3 ? REQ_STEPOVER : REQ_STEPINTO;
    const Payload p(ReqStep{command, target + sync_.codeBase, exceptionOption}.Encode(byteOrder_));
    // runMode 3 steps over and 4 steps into; the awaited reply code is the request code plus one.
    return SendRequest(command, uint16_t(command + 1), p.data(), p.size());
}

bool TDbgPlugin::CmdStepOut(uint8_t exceptionOption)
{
    const Payload p(ReqU16{REQ_STEPOUT, exceptionOption}.Encode(byteOrder_));
    return SendRequest(REQ_STEPOUT, RSP_STEPOUT, p.data(), p.size());
}

std::optional<RspGetThreads> TDbgPlugin::CmdGetThreads()
{
    if (!SendRequest(REQ_GETTHREADS, RSP_GETTHREADS, nullptr, 0))
        return std::nullopt;
    return DecodeReply<RspGetThreads>("TDbgPlugin::CmdGetThreads()");
}

std::optional<RspGetStack> TDbgPlugin::CmdGetStack(uint16_t threadId)
{
    const Payload p(ReqU16{REQ_GETSTACK, threadId}.Encode(byteOrder_));
    if (!SendRequest(REQ_GETSTACK, RSP_GETSTACK, p.data(), p.size()))
        return std::nullopt;
    return DecodeReply<RspGetStack>("TDbgPlugin::CmdGetStack()");
}

bool TDbgPlugin::CmdInspect(uint16_t kind, uint32_t reference, uint16_t index, uint32_t &value, uint32_t *valid)
{
    const Payload p(ReqInspect{kind, reference, index}.Encode(byteOrder_));
    if (!SendRequest(REQ_INSPECT, RSP_INSPECT, p.data(), p.size()))
        return false;
    const RspInspect r = DecodeReply<RspInspect>("TDbgPlugin::CmdInspect()");
    value = r.value;
    if (valid)
        *valid = r.valid;
    return true;
}

std::optional<RspGetArray> TDbgPlugin::CmdGetArray(uint32_t count, uint32_t first, uint32_t reference,
                                                   uint32_t elementSize)
{
    const Payload p(ReqGetArray{count, first, reference}.Encode(byteOrder_));
    if (!SendRequest(REQ_GETARRAY, RSP_GETARRAY, p.data(), p.size()))
        return std::nullopt;
    return DecodeReply<RspGetArray>("TDbgPlugin::CmdGetArray()", elementSize);
}

bool TDbgPlugin::CmdSetValue(uint16_t kind, uint32_t reference, uint16_t index, uint32_t value)
{
    const Payload p(ReqSetValue{kind, reference, index, value}.Encode(byteOrder_));
    return SendRequest(REQ_SETVALUE, RSP_SETVALUE, p.data(), p.size());
}

bool TDbgPlugin::CmdSetString(uint32_t reference, uint16_t start, const QString &text)
{
    ReqSetString r;
    r.reference = reference;
    r.start = start;
    r.wide = sync_.wideChars != 0;
    // The VM's strings are UTF-8 when its characters are 8 bits wide.
    const int limit = std::max(0, int(sync_.debugBufferSize ? sync_.debugBufferSize : kVmRequestMax) - 12);
    if (r.wide) {
        for (QChar c : text.left(limit / 2))
            r.units.push_back(c.unicode());
    } else {
        QByteArray utf8 = text.toUtf8();
        // Never cut inside a character.
        int n = std::min<int>(int(utf8.size()), limit);
        // Bytes of the form 10xxxxxx continue a character, so the cut moves back until it falls on
        // the start of one.
        while (n > 0 && n < utf8.size() && (uint8_t(utf8[n]) & 0xC0) == 0x80)
            --n;
        for (int i = 0; i < n; ++i)
            r.units.push_back(uint8_t(utf8[i]));
    }
    const Payload p(r.Encode(byteOrder_));
    return SendRequest(REQ_SETSTRING, RSP_SETSTRING, p.data(), p.size());
}

bool TDbgPlugin::CmdPause() { return SendRequest(REQ_PAUSE, 0, nullptr, 0); }

bool TDbgPlugin::CmdTerm()
{
    ClearQueue();
    // The queue is cleared first, so earlier replies and events cannot pass as the reply.
    return SendRequest(REQ_TERM, RSP_TERM, nullptr, 0);
}

bool TDbgPlugin::CmdGetVMRunning()
{
    try {
        if (!SendRequest(REQ_GETVMRUNNING, RSP_GETVMRUNNING, nullptr, 0))
            return false;
    } catch (const EJavaError &e) {
        // A "VM not running" reply throws je_vm_interface, and it is turned into false here; any
        // other error propagates.
        if (e.Code() == je_vm_interface)
            return false;
        throw;
    }
    return DecodeReply<RspGetVmRunning>("TDbgPlugin::CmdGetVMRunning()").running != 0;
}
