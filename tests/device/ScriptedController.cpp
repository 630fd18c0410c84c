/*
 * Plays a controller panel behind the link. The USB and serial backends installed by Install pass
 * every write to the controller, which merges escaped bytes, records the frame and then either
 * answers from a queue of expected requests or computes a reply in Answer, which injected faults
 * may alter. Replies are queued as deliveries sorted by due time and handed over by Run on the
 * controller's own thread, which waits on the link clock. With a ManualLinkTime every queued
 * delivery holds a clock event, so the clock cannot jump past it. A reset request takes the panel
 * off the visible bus until rebootMs of link time have passed.
 */
#include "tests/device/ScriptedController.h"

#include "tests/device/ManualLinkTime.h"
#include "tests/device/ScriptedDisplay.h"
#include "tests/device/ScriptedSdCard.h"

#include "project/EEProm.h"

#include <algorithm>
#include <cerrno>

namespace vylatest {

namespace {

constexpr char ACK = 0x06;
// While bootLoader is set, BLACK is the status byte in place of ACK.
constexpr char BLACK = 0x04;

QByteArray Hex(const QByteArray &b)
{
    // Upper-case, space-separated hex for the mismatch messages.
    return b.toHex(' ').toUpper();
}

QByteArray Be16(unsigned v)
{
    // Big-endian: Be16(1000) gives 03 E8.
    QByteArray b;
    b.append(char((v >> 8) & 0xFF));
    b.append(char(v & 0xFF));
    return b;
}

uint8_t Checksum(const QByteArray &bytes)
{
    // The one's complement of the byte sum modulo 256: bytes 01 02 sum to 03, and the checksum is
    // FC.
    uint8_t sum = 0;
    for (char c : bytes)
        sum = uint8_t(sum + uint8_t(c));
    return uint8_t(~sum);
}

// Only kind 1 talks to the controller. For any other kind, Enumerate leaves the list as given,
// Open checks the index against the channel's own device count, and Write drops the bytes.
class ScriptedUsb : public IUsbBackend {
public:
    ScriptedUsb(ScriptedController &c, TComm &channel, int kind) : c_(c), channel_(channel), kind_(kind) {}
    // ChannelGone waits out any delivery to this channel that is under way, then drops the
    // channel's queued deliveries.
    ~ScriptedUsb() override { c_.ChannelGone(channel_); }
    int Enumerate(std::vector<TUsbDeviceInfo> &list) override
    {
        if (kind_ != 1)
            return int(list.size());
        list.clear();
        // One entry for each visible serial number, with a path built from it.
        for (const QString &s : c_.VisibleBus()) {
            TUsbDeviceInfo entry;
            entry.serialNumber = s;
            entry.path = "/dev/hidraw-" + s;
            list.push_back(entry);
        }
        return int(list.size());
    }
    bool Open(int index, bool) override
    {
        if (kind_ != 1) {
            if (index < 0 || index >= channel_.UsbDeviceCount())
                return channel_.SetError(19);
            openIndex_ = index;
            return true;
        }
        // A nonzero usbOpenError fails every open with error 13 and that code, before the bus is
        // looked at.
        if (c_.usbOpenError != 0)
            return channel_.SetError(13, c_.usbOpenError);
        // Fails for an index past the visible bus, for example while the panel is restarting and
        // hidden.
        if (!c_.UsbOpen(channel_, index))
            return channel_.SetError(19);
        openIndex_ = index;
        return true;
    }
    bool Close() override
    {
        openIndex_ = -1;
        return true;
    }
    bool Write(const uint8_t *data, int n, int) override
    {
        if (kind_ == 1)
            c_.Receive(channel_, data, n);
        return true;
    }
    int OpenIndex() const override { return openIndex_; }
    bool IsWinUsb() const override { return false; }

private:
    ScriptedController &c_;
    TComm &channel_;
    int kind_;
    int openIndex_ = -1;
};

// An open fails for a name missing from serialPorts, which is the only case marked as reported, or
// for a rate that IsUsableSerialBaudRate rejects. The accepted rate is stored in serialRate.
class ScriptedSerial : public ISerialBackend {
public:
    ScriptedSerial(ScriptedController &c, TComm &channel) : c_(c), channel_(channel) {}
    ~ScriptedSerial() override { c_.ChannelGone(channel_); }
    bool Open(const QString &name, int rate) override
    {
        // Cleared on every open, so LastOpenReportedError describes only the latest attempt.
        reported_ = false;
        if (!c_.serialPorts.contains(name)) {
            reported_ = true;
            return channel_.SetError(21, ENOENT);
        }
        if (!IsUsableSerialBaudRate(rate))
            return channel_.SetError(21, EINVAL);
        c_.serialRate = rate;
        return true;
    }
    bool LastOpenReportedError() const override { return reported_; }
    bool Close() override { return true; }
    bool Write(const uint8_t *data, int n) override
    {
        c_.Receive(channel_, data, n);
        return true;
    }
    bool Abort() override { return true; }
    bool SetBaudRate(int rate) override
    {
        if (!IsUsableSerialBaudRate(rate))
            return channel_.SetError(8, EINVAL);
        c_.serialRate = rate;
        // serialRateChanges records each change made after the open, in order; the rate given at
        // open is not recorded there.
        c_.serialRateChanges.append(rate);
        return true;
    }
    bool GetBaudRate(int &rate) override
    {
        rate = c_.serialRate;
        return true;
    }
    bool TestBaudRate(int rate) override { return IsUsableSerialBaudRate(rate); }
    void SetIgnoreCts(bool) override {}

private:
    ScriptedController &c_;
    TComm &channel_;
    bool reported_ = false;
};

} // namespace

ScriptedController::ScriptedController(ManualLinkTime *clock) : clock_(clock)
{
    // Every EEPROM byte starts as the low byte of its address, so address 0x123 holds 0x23.
    eeprom_.resize(kEepromSize);
    for (int i = 0; i < kEepromSize; ++i)
        eeprom_[size_t(i)] = uint8_t(i & 0xFF);
    usbBus = {QString::fromLatin1(serialNumber)};
    // The delivery thread starts last, after every field it reads has been set.
    thread_ = std::thread([this] { Run(); });
}

ScriptedController::~ScriptedController()
{
    // The factories are reset only if Install ran.
    if (installed_) {
        SetUsbBackendFactory(nullptr);
        SetSerialBackendFactory(nullptr);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // stopping_ is set under the lock before the notify, so Run cannot miss it between its
        // check and its wait.
        stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
    // After the join, the events of undelivered replies are removed so they no longer hold the
    // clock back.
    for (const auto &d : queue_)
        if (clock_)
            clock_->RemoveEvent(d.event);
}

void ScriptedController::Install()
{
    installed_ = true;
    // Every backend these factories build forwards to this controller and reports to it when
    // destroyed.
    SetUsbBackendFactory([this](TComm &channel, int kind) { return std::make_unique<ScriptedUsb>(*this, channel, kind); });
    SetSerialBackendFactory([this](TComm &channel) { return std::make_unique<ScriptedSerial>(*this, channel); });
}

QByteArray ScriptedController::panelInfo() const
{
    // A 232-byte block with panelByte at offset 12 and the width and height at 13 to 16. A width
    // of 800, which is 0x320, becomes 20 03.
    QByteArray block(232, '\0');
    block[12] = char(panelByte);
    // Width and height are little-endian, as the firmware lays the block out.
    block[13] = char(displayWidth & 0xFF);
    block[14] = char(displayWidth >> 8);
    block[15] = char(displayHeight & 0xFF);
    block[16] = char(displayHeight >> 8);
    return block;
}

int ScriptedController::Family() const
{
    // Any id without one of these prefixes counts as family 3.
    if (controllerId.startsWith("QKT41"))
        return 1;
    if (controllerId.startsWith("QKT52"))
        return 2;
    if (controllerId.startsWith("QKM"))
        return 4;
    return 3;
}

void ScriptedController::Expect(const QByteArray &request, const QByteArray &reply, int delayMs)
{
    // While this queue is non-empty, ReceiveOn answers only from it, and in order.
    std::lock_guard<std::mutex> lock(mutex_);
    script_.emplace_back(request, reply, delayMs);
}

bool ScriptedController::ScriptDone() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return script_.empty();
}

QStringList ScriptedController::Mismatches() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return mismatches_;
}

void ScriptedController::InjectFault(Fault fault)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // One-shot faults. Each is used up by the next computed reply that no per-request fault
    // claimed. Scripted replies never use them up.
    faults_.push_back(fault);
}

void ScriptedController::InjectFaultFor(const QByteArray &letters, Fault fault, int times)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Applies to requests whose body, the frame without its first byte, begins with letters, for
    // at most times requests.
    requestFaults_.emplace_back(letters, fault, times);
}

QList<QByteArray> ScriptedController::Writes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

QList<QByteArray> ScriptedController::Frames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

void ScriptedController::ClearLog()
{
    std::lock_guard<std::mutex> lock(mutex_);
    writes_.clear();
    frames_.clear();
}

void ScriptedController::LoseLink()
{
    TComm *channel;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        channel = openChannel_;
    }
    // Reports the loss at once on the calling thread, unlike a LinkLost fault, which goes through
    // the delivery queue.
    if (channel)
        channel->ReportLinkLost(33);
}

void ScriptedController::SendUnsolicited(const QByteArray &bytes, int delayMs)
{
    TComm *channel;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        channel = openChannel_;
    }
    // Does nothing while no channel is open.
    if (channel)
        Schedule(channel, bytes, delayMs);
}

void ScriptedController::UpdateRestartLocked()
{
    // The caller holds mutex_. backAt_ of -1 means the panel never comes back. On return the panel
    // is in the boot loader or not, depending on the request that reset it. Its serial moves to
    // the end of the bus list, so its index changes when other devices are listed.
    if (gone_ && backAt_ >= 0 && LinkNowMs() >= backAt_) {
        // Back from the restart, at another place in the list.
        const QString own = QString::fromLatin1(serialNumber);
        gone_ = false;
        backAt_ = -1;
        bootLoader = backInBootLoader_;
        usbBus.removeAll(own);
        usbBus.append(own);
    }
}

QStringList ScriptedController::VisibleBus()
{
    ++busScans;
    // UpdateRestartLocked needs mutex_, so it runs only after the lock is taken.
    std::lock_guard<std::mutex> lock(mutex_);
    const QString own = QString::fromLatin1(serialNumber);
    UpdateRestartLocked();
    QStringList visible = usbBus;
    if (gone_)
        visible.removeAll(own);
    return visible;
}

bool ScriptedController::UsbOpen(TComm &channel, int index)
{
    // VisibleBus takes mutex_ itself, so it runs before this method's lock.
    const QStringList bus = VisibleBus();
    if (index < 0 || index >= bus.size())
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // The chosen channel and serial become the target of unsolicited data and the answer to the
    // serial query.
    openChannel_ = &channel;
    openSerial_ = bus[index];
    return true;
}

QString ScriptedController::OpenSerial() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return openSerial_;
}

void ScriptedController::ChannelGone(TComm &channel)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // On any thread but the delivery thread, waits until Run is no longer delivering to this
    // channel, so the channel cannot be destroyed while bytes are handed to it. On the delivery
    // thread the wait would never end, because delivering_ is cleared only after the action
    // returns.
    if (std::this_thread::get_id() != thread_.get_id())
        delivered_.wait(lock, [&] { return delivering_ != &channel; });
    if (openChannel_ == &channel)
        openChannel_ = nullptr;
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (it->channel == &channel) {
            if (clock_)
                clock_->RemoveEvent(it->event);
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
}

void ScriptedController::Schedule(TComm *channel, const QByteArray &bytes, int delayMs, bool linkLost,
                                  std::function<void()> action)
{
    // The direct path needs wire, no channel, no link loss, no action, no delay, no manual clock
    // and an empty, idle queue. Otherwise this reply could overtake one still queued.
    if (wire && !channel && !linkLost && !action && delayMs <= 0 && !clock_) {
        // A reply due now, with nothing ahead of it, leaves at once: a hand-over
        // to the controller's thread per request would cost a network peer's
        // reply more than the request itself.
        std::unique_lock<std::mutex> lock(mutex_);
        if (queue_.empty() && !inDelivery_ && !stopping_) {
            lock.unlock();
            wire(bytes);
            return;
        }
    }
    Delivery d;
    // Negative delays count as zero. The clock event is taken before the delivery is queued, so
    // the clock cannot pass the due time before Run sees the delivery.
    d.due = LinkNowMs() + std::max(delayMs, 0);
    d.event = clock_ ? clock_->AddEvent(d.due) : 0;
    d.channel = channel;
    d.bytes = bytes;
    d.linkLost = linkLost;
    d.action = std::move(action);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Inserted before the first later delivery, so deliveries with equal due times keep their
        // scheduling order.
        auto at = std::find_if(queue_.begin(), queue_.end(), [&](const Delivery &o) { return o.due > d.due; });
        queue_.insert(at, std::move(d));
    }
    cv_.notify_all();
}

void ScriptedController::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (stopping_)
            return;
        if (queue_.empty()) {
            cv_.wait(lock);
            continue;
        }
        const int64_t due = queue_.front().due;
        const size_t size = queue_.size();
        if (LinkNowMs() < due) {
            // Wakes early when stopping, when the queue empties, or when its size or head changes,
            // for example because a sooner delivery was inserted. The loop then re-reads the head.
            LinkTime().WaitUntil(lock, cv_, due, [&] {
                return stopping_ || queue_.empty() || queue_.size() != size || queue_.front().due != due;
            });
            continue;
        }
        Delivery d = std::move(queue_.front());
        queue_.pop_front();
        // Set before the lock is dropped, so ChannelGone and Schedule's direct path see the
        // hand-over in progress.
        delivering_ = d.channel;
        inDelivery_ = true;
        lock.unlock();
        // Exactly one of three things happens: a link-loss report, a write to wire when wire is
        // set, or an append to the channel. A delivery with empty bytes only runs its action.
        if (d.linkLost) {
            if (d.channel)
                d.channel->ReportLinkLost(33);
        } else if (!d.bytes.isEmpty() && wire) {
            wire(d.bytes);
        } else if (!d.bytes.isEmpty() && d.channel) {
            d.channel->AppendBytes(reinterpret_cast<const uint8_t *>(d.bytes.constData()), size_t(d.bytes.size()));
        }
        if (d.action)
            d.action();
        // The event goes only after the bytes are handed over, so a manual clock stays at the due
        // time until the reply is with the channel.
        if (clock_)
            clock_->RemoveEvent(d.event);
        lock.lock();
        delivering_ = nullptr;
        inDelivery_ = false;
        // Wakes any ChannelGone that is waiting for this delivery.
        delivered_.notify_all();
    }
}

void ScriptedController::Feed(const QByteArray &bytes)
{
    // Without a channel, replies go to wire, or nowhere when wire is unset. The open channel stays
    // as it was.
    ReceiveOn(nullptr, reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()));
}

void ScriptedController::Receive(TComm &channel, const uint8_t *data, int n)
{
    ReceiveOn(&channel, data, n);
}

void ScriptedController::ReceiveOn(TComm *channel, const uint8_t *data, int n)
{
    QByteArray raw(reinterpret_cast<const char *>(data), n);
    QByteArray frame(n, Qt::Uninitialized);
    char *out = frame.data();
    // A 0xAA after the first byte that is followed by another 0xAA is kept once and its twin
    // skipped, so AA 44 AA AA 12 becomes AA 44 AA 12. The first byte is never merged with the
    // next.
    for (int i = 0; i < n; ++i) {
        *out++ = char(data[i]);
        if (i > 0 && data[i] == 0xAA && i + 1 < n && data[i + 1] == 0xAA)
            ++i;
    }
    frame.truncate(out - frame.constData());
    bool scripted = false;
    QByteArray reply;
    int delay = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With keepRecord off, nothing is recorded for Writes or Frames.
        if (keepRecord.load()) {
            writes_.append(raw);
            frames_.append(frame);
        }
        // Any channel that writes becomes the channel for unsolicited data and for the UsbOpen
        // record.
        if (channel)
            openChannel_ = channel;
        if (!script_.empty()) {
            scripted = true;
            auto &[request, answer, ms] = script_.front();
            // A request that does not match stays at the head and is logged. Nothing is sent, and
            // the next request is compared with the same entry. An empty scripted reply also means
            // silence.
            if (request == frame) {
                reply = answer;
                delay = ms;
                script_.pop_front();
            } else {
                mismatches_.append(QString::fromLatin1(Hex(frame) + " (expected " + Hex(request) + ")"));
            }
        }
    }
    if (scripted) {
        if (!reply.isEmpty())
            Schedule(channel, reply, delay);
        return;
    }

    bool linkLost = false;
    delay = replyDelayMs;
    reply = Answer(frame, linkLost, delay);

    std::optional<Fault> fault;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Per-request faults come first: the first entry whose letters begin the body and that has
        // uses left. For example, letters "DN" match a "DNr" request. Only if no entry applies is
        // a one-shot fault used up.
        for (auto &[letters, requestFault, times] : requestFaults_) {
            if (times > 0 && frame.mid(1).startsWith(letters)) {
                fault = requestFault;
                --times;
                break;
            }
        }
        if (!fault && !faults_.empty()) {
            fault = faults_.front();
            faults_.pop_front();
        }
    }
    if (fault) {
        // Status faults replace the whole reply with one byte. StrayByte puts 'x' in front of the
        // reply, and CutReply drops its last byte. Silence sends nothing. LinkLost also sends
        // nothing and reports the loss after the delay.
        switch (*fault) {
        case Fault::Nack: reply = QByteArray(1, 0x15); break;
        case Fault::Overrun: reply = QByteArray(1, 0x19); break;
        case Fault::EepromError: reply = QByteArray(1, 0x10); break;
        case Fault::ChecksumError: reply = QByteArray(1, 0x17); break;
        case Fault::Xon: reply = QByteArray(1, 0x11); break;
        case Fault::StrayByte: reply.prepend('x'); break;
        case Fault::CutReply: reply.chop(1); break;
        case Fault::Silence: reply.clear(); break;
        case Fault::LinkLost:
            reply.clear();
            linkLost = true;
            break;
        }
    }
    if (linkLost)
        Schedule(channel, QByteArray(), delay, true);
    else if (!reply.isEmpty())
        Schedule(channel, reply, delay);
}

QByteArray ScriptedController::Answer(const QByteArray &frame, bool &linkLost, int &delay)
{
    (void)linkLost;
    (void)delay;
    {
        // While the panel is restarting, nothing is answered, not even the terminal-mode frames.
        std::lock_guard<std::mutex> lock(mutex_);
        UpdateRestartLocked();
        if (gone_)
            return QByteArray(); // restarting: nobody answers
    }
    // withData puts data between two ACK bytes. The bare status byte is BLACK in the boot loader.
    auto withData = [](const QByteArray &data) { return QByteArray(1, ACK) + data + QByteArray(1, ACK); };
    const char status = bootLoader ? BLACK : ACK;

    // The escape frames are checked before the 0xAA test because they do not start with that byte.
    // The first one is answered only in terminal mode; the second leaves terminal mode and is
    // always acknowledged.
    if (frame.startsWith("\x1B{!a"))
        return terminalMode ? QByteArray(1, ACK) : QByteArray();
    if (frame.startsWith("\x1B{!eNd")) {
        terminalMode = false;
        return QByteArray(1, ACK);
    }
    // A frame that does not start with 0xAA gets no answer at all.
    if (frame.isEmpty() || uint8_t(frame[0]) != 0xAA)
        return QByteArray();
    const QByteArray body = frame.mid(1);
    const int family = Family();
    auto blockOf = [&](int family1, int others) {
        return withData(QByteArray(family == 1 ? family1 : others, '\0'));
    };
    // Reads a big-endian 16-bit value at the given offset, or 0 when the body is too short.
    auto arg16 = [&](int at) { return at + 1 < body.size() ? (uint8_t(body[at]) << 8) | uint8_t(body[at + 1]) : 0; };

    if (body == "'")
        return QByteArray(1, status);
    if (body == "?C")
        return withData(controllerId);
    if (body == "?H")
        return withData(hardwareRelease);
    if (body == "?V")
        return withData(bootLoader ? bootLoaderFirmware : firmwareVersion);
    if (body == "?S") {
        // The serial of the opened USB device, or the panel's own serial when none was opened. It
        // is cut or zero-padded to exactly 24 bytes and framed by status bytes, not ACKs.
        QByteArray serial = OpenSerial().toLatin1();
        if (serial.isEmpty())
            serial = serialNumber;
        serial = serial.left(24);
        serial.append(QByteArray(24 - serial.size(), '\0'));
        return QByteArray(1, status) + serial + QByteArray(1, status);
    }
    if (body == "I?C")
        return withData(QByteArray(1, char(icAnswer)));
    if (body == "C?D")
        return withData(Be16(displayWidth) + Be16(displayHeight));
    // A negative maxBlockSize or flashWriteSize leaves the request unanswered.
    if (body == "?Q")
        return maxBlockSize < 0 ? QByteArray() : withData(Be16(unsigned(maxBlockSize)));
    if (body == "|?W")
        return flashWriteSize < 0 ? QByteArray() : withData(Be16(unsigned(flashWriteSize)));
    // Family 1 refuses this request with the single byte 0x15.
    if (body == "?c")
        return family == 1 ? QByteArray(1, 0x15) : withData(panelInfo());
    if (body == "?s") {
        QByteArray setup = setupTable;
        // The setup table is cut or zero-padded to 382 bytes for family 1 and 374 for all others.
        const int size = family == 1 ? 382 : 374;
        setup = setup.left(size);
        setup.append(QByteArray(size - setup.size(), '\0'));
        return withData(setup);
    }
    if (body == "?ls") {
        QByteArray setup = storedSetup.left(374);
        setup.append(QByteArray(374 - setup.size(), '\0'));
        return withData(setup);
    }
    if (body == "?u") {
        if (lowerUSilent)
            return QByteArray();
        const int size = family == 1 ? 110 : 115;
        QByteArray block = lowerU.left(size);
        {
            // With the flash model on, the block is read from the image as
            // the firmware does: the 115 bytes from offset 20.
            std::lock_guard<std::mutex> lock(mutex_);
            // lowerU wins. The flash image is used only when lowerU is empty, the flash model is
            // on, and the image has at least 20 + size bytes.
            if (lowerU.isEmpty() && flashOn_ && flash_.size() >= 20 + size_t(size))
                block = QByteArray(reinterpret_cast<const char *>(flash_.data() + 20), size);
        }
        block.append(QByteArray(size - block.size(), '\0'));
        return withData(block);
    }
    // The display and SD card models come first and may claim any body. Next is the boot-loader
    // flash model, only while bootLoader is set, then the application flash model. Whatever they
    // pass on falls through to the fixed answers below.
    if (display) {
        bool handled = false;
        const QByteArray reply = display->Answer(body, handled);
        if (handled)
            return reply;
    }
    if (sdCard) {
        bool handled = false;
        const QByteArray reply = sdCard->Answer(body, handled);
        if (handled)
            return reply;
    }
    if (bootLoader) {
        bool handled = false;
        const QByteArray reply = BootFlashRequest(body, handled);
        if (handled)
            return reply;
    }
    {
        bool handled = false;
        const QByteArray reply = FlashRequest(body, handled);
        if (handled)
            return reply;
    }
    if (body == "?U" || body == "?i")
        return blockOf(17, 20);
    if (body == "?D")
        return blockOf(119, 124);
    if (body == "?b") {
        // The first byte holds the block's own size, 124 or 132. The boot loader version starts at
        // offset 2.
        QByteArray block(family == 1 ? 124 : 132, '\0');
        block[0] = char(block.size());
        block.replace(2, bootLoaderVersion.size(), bootLoaderVersion);
        return withData(block);
    }
    {
        bool handled = false;
        const QByteArray reply = SettingRequest(body, handled);
        if (handled)
            return reply;
    }
    if (body == "M?V")
        return withData(QByteArray("\x03\x01\x02\x03\x04\x05\x06\x07", 8));
    if (body == "?E")
        return withData(Be16(0x1234));
    if (body == "S?")
        return withData(Be16(1000) + Be16(250));
    if (body.startsWith("SG"))
        return withData(QByteArray("\x00\x00\x10\x00\x10", 5) + QByteArray(18, '\0'));
    // This is reached only when no flash model took the request, so only the length and checksum
    // are checked. The body is two letters, four bytes of offset and count, count data bytes and
    // one checksum, so a count of 3 needs a 10-byte body.
    if (body.startsWith("|W") && body.size() >= 7) {
        const int count = arg16(4);
        if (body.size() != 2 + 4 + count + 1)
            return QByteArray(1, 0x15);
        const uint8_t sum = Checksum(body.mid(2, 4 + count));
        return QByteArray(1, sum == uint8_t(body.back()) ? status : char(0x17));
    }
    if (body.startsWith("|R") && body.size() == 6) {
        const int offset = arg16(2);
        const int count = arg16(4);
        QByteArray data;
        // Data byte i is (offset + i) & 0xFF, so offset 0x01FE with count 3 gives FE FF 00. The
        // checksum covers the offset, count and data and sits inside the ACK frame.
        for (int i = 0; i < count; ++i)
            data.append(char((offset + i) & 0xFF));
        const uint8_t sum = Checksum(body.mid(2, 4) + data);
        return withData(data + QByteArray(1, char(sum)));
    }
    if (body.startsWith("SXR") && body.size() == 6) {
        const int count = arg16(4);
        QByteArray data;
        for (int i = 0; i < count; ++i)
            data.append(char(i & 0xFF));
        // The checksum covers only the count bytes and the data, not the first two argument bytes.
        return withData(data + QByteArray(1, char(Checksum(body.mid(4, 2) + data))));
    }
    if (body.startsWith("SXW") && body.size() >= 7) {
        const int count = arg16(4);
        if (body.size() != 6 + count + 1)
            return QByteArray(1, 0x15);
        return QByteArray(1, Checksum(body.mid(4, 2 + count)) == uint8_t(body.back()) ? ACK : char(0x17));
    }
    // Fallbacks for when no display model answered: 2 * count bytes of 0x11, or a fixed 3-byte
    // coded line after its big-endian length.
    if (body.startsWith("DNR") && body.size() == 5)
        return withData(QByteArray(2 * arg16(3), '\x11'));
    if (body.startsWith("DNr") && body.size() == 6) {
        const QByteArray line("\x01\x02\x03", 3);
        return withData(Be16(unsigned(line.size())) + line);
    }
    if (body.startsWith("D?r") && body.size() == 5)
        return withData(QByteArray(arg16(3), '\x22'));
    if (body.startsWith("|Ji"))
        return withData(QByteArray(101, '\x05'));
    if (body.startsWith("|Jv"))
        return withData(QByteArray(1, javaBinaryValid ? 1 : 0));
    // "#" restarts into the firmware and "|#" into the boot loader. The status reply is still
    // sent, because gone_ silences only the requests that come later.
    if (body == "#" || body == "|#") {
        const bool toBootLoader = body == "|#";
        // Acknowledged, then gone from the bus until it has restarted.
        std::lock_guard<std::mutex> lock(mutex_);
        gone_ = true;
        backInBootLoader_ = toBootLoader;
        // A plain restart after a boot-loader write comes back as rebootStaysInBootLoader says.
        // firmwareVersion changes only when firmwareAfterUpdate is set.
        if (!toBootLoader && bootLoader && updated_) {
            // Back from a firmware update: the new firmware, or the boot
            // loader again.
            backInBootLoader_ = rebootStaysInBootLoader;
            if (!firmwareAfterUpdate.isEmpty())
                firmwareVersion = firmwareAfterUpdate;
            updated_ = false;
        }
        // With neverReturns the panel stays off the bus for good.
        backAt_ = neverReturns ? -1 : LinkNowMs() + rebootMs;
        if (!toBootLoader)
            terminalMode = false;
        return QByteArray(1, status);
    }
    // In the boot loader these get BLACK even without the boot-loader flash model. Any other
    // unknown request gets the plain status byte.
    if (bootLoader && (body.startsWith("|T") || body == "|C" || body == "|I"))
        return QByteArray(1, BLACK);
    return QByteArray(1, status);
}


// ---- display, touch and EEPROM settings -----------------------------------

std::vector<uint8_t> ScriptedController::EepromCopy() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return eeprom_;
}

void ScriptedController::SetEeprom(int address, const QByteArray &bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Bytes outside the EEPROM are skipped: address -2 with 4 bytes writes only addresses 0 and 1.
    for (int i = 0; i < bytes.size() && address + i < kEepromSize; ++i)
        if (address + i >= 0)
            eeprom_[size_t(address + i)] = uint8_t(bytes[i]);
}

QList<int> ScriptedController::FingersSet() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fingersSet_;
}

int ScriptedController::TouchTests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return touchTests_;
}

QByteArray ScriptedController::SettingRequest(const QByteArray &body, bool &handled)
{
    handled = true;
    // Holds mutex_ for the whole call; Answer has released its own lock by this point.
    std::lock_guard<std::mutex> lock(mutex_);
    const QByteArray ack(1, ACK);
    auto byteReply = [](int answer) {
        // A negative stored answer leaves the query unanswered.
        return answer < 0 ? QByteArray() : QByteArray(1, ACK) + char(answer & 0xFF) + QByteArray(1, ACK);
    };
    auto address = [&](int at) { return (uint8_t(body[at]) << 8) | uint8_t(body[at + 1]); };
    if (body == "C?N")
        return byteReply(contrastAnswer);
    if (body == "C?I")
        return byteReply(intensityAnswer);
    if (body == "C?B")
        return byteReply(backlightAnswer);
    if (body == "C?M")
        return byteReply(gammaAnswer);
    if (body == "C?X")
        return byteReply(fixedContrastAnswer);
    if (body == "?TM")
        return byteReply(touchTypeAnswer);
    if (body.size() == 3 && (body.startsWith("CN") || body.startsWith("CI") || body.startsWith("CM") ||
                             body.startsWith("CB"))) {
        const int value = uint8_t(body[2]);
        switch (body[1]) {
        case 'N': contrastAnswer = value; break;
        case 'I': intensityAnswer = value; break;
        case 'M': gammaAnswer = value; break;
        // The backlight value 3 is stored as 0, so a later read reports 0.
        default: backlightAnswer = value == 3 ? 0 : value; break;
        }
        return ack;
    }
    if (body.startsWith("ER") && body.size() == 4) {
        // The address is big-endian at offset 2. A 16-bit address can only be too large, never
        // negative, and an address past the EEPROM gets 0x15.
        const int at = address(2);
        return at < kEepromSize ? byteReply(eeprom_[size_t(at)]) : QByteArray(1, 0x15);
    }
    if (body.startsWith("EW") && body.size() == 5) {
        const int at = address(2);
        if (at >= kEepromSize)
            return QByteArray(1, 0x15);
        eeprom_[size_t(at)] = uint8_t(body[4]);
        return ack;
    }
    if (body == "EPD") {
        const uint8_t factory[4] = {1, 30, 20, 0};
        for (int i = 0; i < 4; ++i)
            eeprom_[size_t(4 + i)] = factory[i];
        // The byte at address 8 holds the sum of the factory bytes: 1 + 30 + 20 + 0 = 51.
        eeprom_[8] = uint8_t(factory[0] + factory[1] + factory[2] + factory[3]);
        return ack;
    }
    if (body.startsWith("TSN") && body.size() == 4) {
        fingersSet_.append(uint8_t(body[3]));
        return ack;
    }
    if (body == "TV") {
        ++touchTests_;
        return ack;
    }
    handled = false;
    return QByteArray();
}

// ---- the flash model ------------------------------------------------------

void ScriptedController::EnableFlash(uint32_t size, uint8_t fill)
{
    std::lock_guard<std::mutex> lock(mutex_);
    flashOn_ = true;
    flash_.assign(size, fill);
    // A new image also resets the selected page and the good read and write counts that the faults
    // are measured against.
    page_ = subPage_ = 0;
    goodWrites_ = goodReads_ = 0;
}

std::vector<uint8_t> ScriptedController::FlashCopy() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return flash_;
}

int ScriptedController::FlashWrites() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return goodWrites_;
}

namespace {

// Start of block n in the second family's block table: 4 KiB blocks 0-7,
// 32 KiB blocks 8-21 from 0x8000, 4 KiB blocks 22-26 from 0x78000; -1 for
// any other n. Its flash begins at 0x20000 of that table.
int64_t SecondFamilyBlock(uint32_t n, int64_t &size)
{
    // Block 8 starts at 0x8000. Block 21 starts at 0x70000 and ends at 0x78000, where block 22
    // begins.
    if (n <= 7) {
        size = 0x1000;
        return int64_t(n) * 0x1000;
    }
    if (n <= 21) {
        size = 0x8000;
        return 0x8000LL * (n - 7);
    }
    if (n <= 26) {
        size = 0x1000;
        return 0x78000 + int64_t(n - 22) * 0x1000;
    }
    return -1;
}

} // namespace

// The flash byte a page-relative offset reaches, -1 when none.
int64_t ScriptedController::FlashLinear(uint32_t offset) const
{
    // The caller holds mutex_. The family comes from TEEProm::GetFamilyFromName, not from Family.
    int model = 0;
    const int family = TEEProm::GetFamilyFromName(controllerId, model);
    int64_t size = 0;
    switch (family) {
    case 1:
        // Bank pages of 32 KiB, seen at 0x8000..0xFFFF; page 1 is the first.
        if (page_ < 1 || offset < 0x8000)
            return -1;
        return int64_t(page_ - 1) * 0x8000 + (offset - 0x8000);
    case 2: {
        const int64_t start = SecondFamilyBlock(page_, size);
        // Blocks below 0x20000 lie before the flash. Block 12, which starts at 0x28000, maps
        // offset 0 to 0x8000.
        return start < 0x20000 ? -1 : start - 0x20000 + offset;
    }
    default:
        break;
    }
    if (model == 38)
        return page_ < 256 ? -1 : int64_t(page_ - 256) * 0x4000 + offset;
    if (model == 39)
        return page_ < 256 ? -1 : int64_t(page_ - 256) * 0x20000 + int64_t(subPage_) * 0x10000 + offset;
    if (model == 55)
        return page_ < 0x100 ? -1 : int64_t(page_) * 0x1000 - 0x100000 + offset;
    // Other models: 64 KiB blocks 128..159 from the flash start.
    if (page_ < 128 || page_ > 159)
        return -1;
    return int64_t(page_ - 128) * 0x10000 + offset;
}

void ScriptedController::EraseFlash(int64_t from, int64_t size)
{
    // The caller holds mutex_. A negative start erases nothing, and the range is clipped at the
    // end of the image.
    if (from < 0)
        return;
    for (int64_t i = from; i < from + size && i < int64_t(flash_.size()); ++i)
        flash_[size_t(i)] = 0xFF;
}

QByteArray ScriptedController::FlashRequest(const QByteArray &body, bool &handled)
{
    handled = false;
    std::unique_lock<std::mutex> lock(mutex_);
    // With the model off the request is left unhandled, so it falls through to the fixed answers
    // in Answer.
    if (!flashOn_)
        return QByteArray();
    auto arg16 = [&](int at) { return (uint8_t(body[at]) << 8) | uint8_t(body[at + 1]); };
    const QByteArray ack(1, ACK);
    handled = true;
    if (body.startsWith("|p") && body.size() == 4) {
        // The 16-bit form also resets the sub-page; the 8-bit form below keeps it.
        page_ = uint32_t(arg16(2));
        subPage_ = 0;
        return ack;
    }
    if (body.startsWith("|P") && body.size() == 3) {
        page_ = uint8_t(body[2]);
        return ack;
    }
    if (body.startsWith("|s") && body.size() == 4) {
        subPage_ = uint32_t(arg16(2));
        return ack;
    }
    if (body.startsWith("|E") && body.size() == 4) {
        int model = 0;
        const int family = TEEProm::GetFamilyFromName(controllerId, model);
        // The start is taken with the sub-page at 0 and from offset 0, or 0x8000 where family 1's
        // bank window begins, so the whole page is erased. For model 39 that means both sub-pages.
        const uint32_t savedSub = subPage_;
        subPage_ = 0;
        const int64_t start = FlashLinear(family == 1 ? 0x8000 : 0);
        subPage_ = savedSub;
        int64_t size = 0x10000;
        if (family == 1)
            size = 0x8000;
        else if (family == 2)
            SecondFamilyBlock(page_, size);
        else if (model == 38)
            size = 0x4000;
        else if (model == 39)
            size = 0x20000;
        EraseFlash(start, size);
        return ack;
    }
    if (body == "|K") {
        std::fill(flash_.begin(), flash_.end(), uint8_t(0xFF));
        return ack;
    }
    if (body == "|L" || body == "|V")
        return ack;
    if (body.startsWith("|W") && body.size() >= 7) {
        const uint32_t offset = uint32_t(arg16(2));
        const int count = arg16(4);
        if (body.size() != 2 + 4 + count + 1)
            return QByteArray(1, 0x15);
        if (Checksum(body.mid(2, 4 + count)) != uint8_t(body.back()))
            return QByteArray(1, 0x17);
        // Once writeFaultsAfter good writes have been made, the next writeChecksumErrors writes
        // are rejected as checksum errors even though their checksum is right.
        if (goodWrites_ >= writeFaultsAfter && writeChecksumErrors > 0) {
            --writeChecksumErrors;
            return QByteArray(1, 0x17);
        }
        const int64_t at = FlashLinear(offset);
        if (at < 0 || at + count > int64_t(flash_.size()))
            return QByteArray(1, 0x15);
        // Writing ANDs into the image, so without an erase first bits can only go from 1 to 0.
        for (int i = 0; i < count; ++i)
            flash_[size_t(at + i)] &= uint8_t(body[6 + i]);
        const int n = ++goodWrites_;
        // The hook is copied and called after unlocking, so it may call back into the controller,
        // which takes mutex_.
        auto hook = onFlashWrite;
        lock.unlock();
        if (hook)
            hook(n);
        return ack;
    }
    if (body.startsWith("|R") && body.size() == 6) {
        const uint32_t offset = uint32_t(arg16(2));
        const int count = arg16(4);
        const int64_t at = FlashLinear(offset);
        if (at < 0 || at + count > int64_t(flash_.size()))
            return QByteArray(1, 0x15);
        const QByteArray data(reinterpret_cast<const char *>(flash_.data() + at), count);
        uint8_t sum = Checksum(body.mid(2, 4) + data);
        // Once readFaultsAfter good reads have been made, the next readFaults reads either get no
        // reply or carry an inverted checksum. Faulty reads are not counted as good.
        if (goodReads_ >= readFaultsAfter && readFaults > 0) {
            --readFaults;
            if (readFaultIsTimeout)
                return QByteArray();
            sum = uint8_t(~sum);
        } else {
            ++goodReads_;
        }
        return QByteArray(1, ACK) + data + QByteArray(1, char(sum)) + QByteArray(1, ACK);
    }
    handled = false;
    return QByteArray();
}

// ---- the boot loader's flash mode ---------------------------------------

void ScriptedController::EnableBootLoaderFlash(std::vector<BootMapEntry> map, uint32_t base)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bootMap_ = std::move(map);
    bootBase_ = base;
    bootFlashOn_ = true;
    // Resets the erase log, the counts and the search position so each update starts from the
    // map's first entry.
    bootWrites_ = alternativeErases_ = bootEntry_ = 0;
    bootErases_.clear();
}

QStringList ScriptedController::BootErases() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bootErases_;
}

int ScriptedController::AlternativeErases() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return alternativeErases_;
}

QByteArray ScriptedController::BootFlashRequest(const QByteArray &body, bool &handled)
{
    handled = false;
    std::unique_lock<std::mutex> lock(mutex_);
    // Captured under the lock for the link cut, which is scheduled after unlocking.
    TComm *channel = openChannel_;
    if (!bootFlashOn_)
        return QByteArray();
    auto arg16 = [&](int at) { return (uint8_t(body[at]) << 8) | uint8_t(body[at + 1]); };
    const QByteArray black(1, BLACK);
    const QByteArray nak(1, 0x15);
    handled = true;
    if (body.startsWith("|T") && body.size() == 3) {
        // 'M' selects area 0 and any other letter area 1.
        bootArea_ = body[2] == 'M' ? 0 : 1;
        return black;
    }
    if (body.startsWith("|P") && body.size() == 3) {
        bootBlock_ = uint8_t(body[2]);
        return black;
    }
    // Block numbers go as their low 8 bits: of the entries that match, the
    // one at or after the entry worked on last is meant.
    auto find = [&](const std::function<bool(const BootMapEntry &)> &match) -> int {
        // For example, map blocks 0x105 and 0x005 both match a selected block of 5. After entry 3
        // was used, the search starts again at entry 3.
        const size_t n = bootMap_.size();
        for (size_t k = 0; k < n; ++k) {
            const size_t i = (size_t(bootEntry_) + k) % n;
            if ((bootMap_[i].block & 0xFF) == bootBlock_ && bootMap_[i].area == bootArea_ && match(bootMap_[i]))
                return int(i);
        }
        return -1;
    };
    if ((body.startsWith("|E") || body.startsWith("|e")) && body.size() == 4) {
        const uint16_t sub = uint16_t(arg16(2));
        const int i = find([&](const BootMapEntry &e) { return e.sub == sub; });
        // Entries without the erase flag refuse with 0x15 even when they match.
        if (i < 0 || !bootMap_[size_t(i)].erase)
            return nak;
        const BootMapEntry &e = bootMap_[size_t(i)];
        bootEntry_ = i;
        EraseFlash(int64_t(e.start) - int64_t(bootBase_), e.size);
        // Logged as area/block/sub, with sub in hex. Only the "|e" form adds to
        // alternativeErases_.
        bootErases_.append(QStringLiteral("%1/%2/%3").arg(e.area).arg(e.block).arg(e.sub, 0, 16));
        if (body[1] == 'e')
            ++alternativeErases_;
        return black;
    }
    if (body == "|C") {
        bootEntry_ = 0; // an update starts from the map's beginning
        return black;
    }
    if (body == "|L")
        return black;
    if (body.startsWith("|W") && body.size() >= 7) {
        const uint32_t offset = uint32_t(arg16(2));
        const int count = arg16(4);
        if (body.size() != 2 + 4 + count + 1)
            return nak;
        if (Checksum(body.mid(2, 4 + count)) != uint8_t(body.back()))
            return QByteArray(1, 0x17);
        if (bootWrites_ >= writeFaultsAfter && writeChecksumErrors > 0) {
            --writeChecksumErrors;
            return QByteArray(1, 0x17);
        }
        // The entry whose sub to sub + size range holds the offset. With start 0x10000, sub 0x8000
        // and base 0, offset 0x8010 lands at 0x10010.
        const int i = find([&](const BootMapEntry &e) { return e.sub <= offset && offset - e.sub < e.size; });
        if (i < 0)
            return nak;
        bootEntry_ = i;
        const BootMapEntry *entry = &bootMap_[size_t(i)];
        const int64_t at = int64_t(entry->start) + (offset - entry->sub) - int64_t(bootBase_);
        if (at < 0 || at + count > int64_t(flash_.size()))
            return nak;
        for (int i = 0; i < count; ++i)
            flash_[size_t(at + i)] &= uint8_t(body[6 + i]);
        // updated_ makes the next plain restart count as a return from a firmware update.
        updated_ = true;
        const int n = ++bootWrites_;
        ++goodWrites_;
        // On exactly the write numbered cutLinkAfterBootWrites, a link loss is scheduled and no
        // reply is sent. Schedule takes mutex_, so it runs after the unlock.
        const bool cut = cutLinkAfterBootWrites > 0 && n == cutLinkAfterBootWrites;
        lock.unlock();
        if (cut && channel) {
            // The answer never arrives: the cable is pulled after the write.
            Schedule(channel, QByteArray(), 0, true);
            return QByteArray();
        }
        return black;
    }
    handled = false;
    return QByteArray();
}

} // namespace vylatest
