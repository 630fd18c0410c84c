/*
 * Implements the channels that talk to a controller over USB, serial, Ethernet or the simulator.
 * Channel 0 is the primary: it takes backends from the registered factories, falls back for USB
 * and serial to backends that fail every open, and builds channels 1 and 2, which share its device
 * lists. Backends push received bytes through Lock, AppendByte and Unlock into a queue that
 * ReadTimeout and WaitForData drain or wait on. Unlock also posts throttled received events to the
 * owner's handler on the GUI thread. Failures become error records whose codes map to texts, and
 * SetError's return value doubles as the caller's result.
 */
#include "device/link/Comm.h"

#include "foundation/GuiThread.h"
#include "foundation/SystemErrorText.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <shared_mutex>

namespace {

// Guards the three factories; constructors read them under it, so a swap cannot race a channel
// being built.
std::mutex factoryMutex;
SerialBackendFactory serialFactory;
UsbBackendFactory usbFactory;
EthernetBackendFactory ethernetFactory;

// Simulator writes hold this shared; replacing the host takes it exclusively.
std::shared_mutex simulatorMutex;
ISimulatorChannelHost *simulatorHost = nullptr;

// Set by the channel-0 constructor once its sub-channels exist. The destructor clears it only if
// it still points at that channel, so an older primary's teardown cannot unregister a newer one.
std::atomic<TComm *> primaryChannel{nullptr};

// What a channel uses while no real transport exists: every open fails and
// says why; nothing pretends to be a device.
class UnavailableSerial : public ISerialBackend {
public:
    explicit UnavailableSerial(TComm &c) : comm_(c) {}
    // Each failing method returns SetError's result, which is false because ENOSYS is nonzero.
    bool Open(const QString &, int) override { return comm_.SetError(21, ENOSYS); }
    // OpenSerial copies this into serialFailed_, so a failed open here counts as reported by the
    // backend.
    bool LastOpenReportedError() const override { return true; }
    bool Close() override { return comm_.SetError(8, ENOSYS); }
    bool Write(const uint8_t *, int) override { return comm_.SetError(8, ENOSYS); }
    bool Abort() override { return true; }
    bool SetBaudRate(int) override { return comm_.SetError(8, ENOSYS); }
    bool GetBaudRate(int &) override { return comm_.SetError(8, ENOSYS); }
    bool TestBaudRate(int) override { return comm_.SetError(8, ENOSYS); }
    void SetIgnoreCts(bool) override {}

private:
    TComm &comm_;
};

class UnavailableUsb : public IUsbBackend {
public:
    explicit UnavailableUsb(TComm &c) : comm_(c) {}
    // Empties the list and returns -1; EnumerateUsb then stores an empty device list.
    int Enumerate(std::vector<TUsbDeviceInfo> &list) override
    {
        list.clear();
        comm_.SetError(10, ENOSYS);
        return -1;
    }
    bool Open(int, bool) override { return comm_.SetError(19, ENOSYS); }
    bool Close() override { return comm_.SetError(6); }
    bool Write(const uint8_t *, int, int) override { return comm_.SetError(6); }
    // -1 makes UsbDeviceIndex report no open device, so CurrentUsbDevice yields nullopt.
    int OpenIndex() const override { return -1; }
    bool IsWinUsb() const override { return false; }

private:
    TComm &comm_;
};

} // namespace

// Returns the replaced factory so a caller can restore it. Channels already built keep the
// backends they got.
SerialBackendFactory SetSerialBackendFactory(SerialBackendFactory factory)
{
    std::lock_guard<std::mutex> lock(factoryMutex);
    std::swap(serialFactory, factory);
    return factory;
}

UsbBackendFactory SetUsbBackendFactory(UsbBackendFactory factory)
{
    std::lock_guard<std::mutex> lock(factoryMutex);
    std::swap(usbFactory, factory);
    return factory;
}

EthernetBackendFactory SetEthernetBackendFactory(EthernetBackendFactory factory)
{
    std::lock_guard<std::mutex> lock(factoryMutex);
    std::swap(ethernetFactory, factory);
    return factory;
}

ISimulatorChannelHost *SetSimulatorChannelHost(ISimulatorChannelHost *host)
{
    // Waits for a write in progress through the old host to finish.
    std::unique_lock<std::shared_mutex> lock(simulatorMutex);
    std::swap(simulatorHost, host);
    return host;
}

// The lock covers only the read of the pointer; WriteTimeout instead holds it for the whole send.
ISimulatorChannelHost *GetSimulatorChannelHost()
{
    std::shared_lock<std::shared_mutex> lock(simulatorMutex);
    return simulatorHost;
}

// Example: 300 passes and 299 fails; there is no upper bound.
bool IsUsableSerialBaudRate(int64_t rate)
{
    return rate >= 300;
}

// ---------------------------------------------------------------------------

TComm::TComm(int channel) : TComm(channel, nullptr) {}

// Channel 0 is its own primary; channels 1 and 2 are built by it with primary pointing back to it.
TComm::TComm(int channel, TComm *primary)
    : channel_(channel), primary_(channel == 0 ? this : primary), notify_(std::make_shared<NotifyTarget>())
{
    // The timer turns a burst of received batches into one event; see Unlock.
    notifyTimer_.SetInterval(50);
    notifyTimer_.SetHandler([this] { OnNotifyTimer(); });
    ClearError();
    {
        std::lock_guard<std::mutex> lock(factoryMutex);
        // Example: channel 0 asks for USB kind 1, channel 1 for kind 2, any other channel for kind
        // 3.
        const int usbKind = channel == 0 ? 1 : channel == 1 ? 2 : 3;
        usb_ = usbFactory ? usbFactory(*this, usbKind) : nullptr;
        // Only channel 0 gets Ethernet and serial backends; sub-channels keep them null, which the
        // methods below test.
        if (channel == 0) {
            ethernet_ = ethernetFactory ? ethernetFactory(*this) : nullptr;
            serial_ = serialFactory ? serialFactory(*this) : nullptr;
        }
    }
    // The fallbacks are built outside the factory lock. A missing USB factory, or one that returns
    // null, gives the unavailable backend; Ethernet has no fallback and stays null.
    if (!usb_)
        usb_ = std::make_unique<UnavailableUsb>(*this);
    if (channel == 0) {
        if (!serial_)
            serial_ = std::make_unique<UnavailableSerial>(*this);
        // The sub-channels get this as primary, so their device-list queries read this channel's
        // lists.
        debug_.reset(new TComm(1, this));
        console_.reset(new TComm(2, this));
        primaryChannel.store(this);
    }
}

TComm::~TComm()
{
    if (channel_ == 0) {
        TComm *self = this;
        primaryChannel.compare_exchange_strong(self, nullptr);
    }
    // Stopping the timer and clearing the handler before closing means no received event reaches
    // the owner during teardown. Events already posted find a null handler or an expired target.
    notifyTimer_.Stop();
    {
        std::lock_guard<std::mutex> lock(notify_->mutex);
        notify_->handler = nullptr;
    }
    // Only an open link is closed; the simulator kind has no backend to close.
    if (open_.load()) {
        open_ = false;
        if (portKind_ == pk_usb)
            usb_->Close();
        else if (portKind_ == pk_serial && serial_)
            serial_->Close();
        else if (portKind_ == pk_ethernet && ethernet_)
            ethernet_->Close();
    }
    // Backends are released while the channel is still whole, since each was given a reference to
    // it.
    usb_.reset();
    ethernet_.reset();
    serial_.reset();
    debug_.reset();
    console_.reset();
}

TComm *TComm::Primary()
{
    return primaryChannel.load();
}

// This and ConsoleChannel return null while no primary channel exists.
TComm *TComm::DebugChannel()
{
    TComm *p = primaryChannel.load();
    return p ? p->debug_.get() : nullptr;
}

TComm *TComm::ConsoleChannel()
{
    TComm *p = primaryChannel.load();
    return p ? p->console_.get() : nullptr;
}

bool TComm::PrimaryIsSimulator()
{
    TComm *p = primaryChannel.load();
    return p && p->portKind_.load() == pk_simulator;
}

// ---- errors ---------------------------------------------------------------

QString TComm::MessageText(unsigned code, const QString &text)
{
    // Several codes share a text; for example 6, 7, 8 and 30 all give "Device is not open.". Code
    // 0 gives an empty string and any unlisted code "Unknown error.".
    switch (code) {
    case 0: return QString();
    case 1: return QStringLiteral("Failed to load HID.DLL");
    case 2: return QStringLiteral("Couldn't find one or more HID entry points in DLL");
    case 3: case 4: case 5: case 28: return QStringLiteral("Device is already open.");
    case 6: case 7: case 8: case 30: return QStringLiteral("Device is not open.");
    case 9: return QStringLiteral("Failed to open handle to HID device set.");
    case 10: case 25: return QStringLiteral("Enumerate error.");
    case 11: return QStringLiteral("No Vyla devices found on USB port.");
    case 12: case 29: return QStringLiteral("Create file (write) failed.");
    case 13: return QStringLiteral("Create file (read) failed.");
    case 14: return QStringLiteral("Write error.");
    case 15: return QStringLiteral("Read error.");
    case 16: return QStringLiteral("Data could not be written completly.");
    case 17: case 33: return QStringLiteral("Connection to the Vyla controller lost.");
    case 18: return QStringLiteral("Failed to create input thread.");
    case 19: case 27: return QStringLiteral("Found invalid device index.");
    case 20: return QStringLiteral("Device is not connected via serial port.");
    case 21: return QStringLiteral("Unable to open serial port.");
    case 22: return QStringLiteral("Read timeout on serial port.");
    case 23: return QStringLiteral("Write timeout.");
    case 24: return QStringLiteral("Failed to open handle to Ethernet device set.");
    case 26: return QStringLiteral("No Vyla devices found on Ethernet.");
    case 31: return QStringLiteral("No password entered.");
    case 32: return QStringLiteral("Invalid password.");
    // The address comes from the device and ends up in the message box,
    // which renders HTML: it is escaped.
    case 34: return QStringLiteral("\nAccess to Vyla is restricted to <b>%1</b>.").arg(text.toHtmlEscaped());
    case 35: return QStringLiteral("Device doesn't respond.");
    case 36: return QStringLiteral("Device asked for an unexpected login method.");
    default: return QStringLiteral("Unknown error.");
    }
}

QString TComm::SystemErrorText(int systemCode)
{
    // 0 means no system error and gives no text.
    if (systemCode == 0)
        return QString();
    // System codes here are errno values; the program's texts are keyed by
    // the classic codes they stand for.
    const int64_t classic = Win32ErrorFromErrno(systemCode);
    // Falls back to the C library's text when no classic code exists or its text is empty.
    QString text = classic >= 0 ? GetSystemErrorText(uint32_t(classic)) : QString();
    if (text.isEmpty()) {
        char buffer[256];
        buffer[0] = 0;
        // The GNU form returns either the buffer or a static string, so the returned pointer is
        // used when it is non-null.
        const char *c = strerror_r(systemCode, buffer, sizeof buffer);
        text = QString::fromLocal8Bit(c ? c : buffer);
    }
    return text;
}

void TComm::ClearError()
{
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = TCommErrorRecord();
}

// Returns true only when both codes are zero, so "return SetError(7);" fails with a recorded
// reason. The texts are built before the lock is taken.
bool TComm::SetError(unsigned code, int systemCode, const QString &text)
{
    TCommErrorRecord r;
    r.code = code;
    r.systemCode = systemCode;
    r.message = MessageText(code, text);
    r.systemText = SystemErrorText(systemCode);
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = r;
    return code == 0 && systemCode == 0;
}

TCommErrorRecord TComm::ErrorRecord() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

QString TComm::ErrorMessage() const { return ErrorRecord().message; }
unsigned TComm::ErrorCode() const { return ErrorRecord().code; }
QString TComm::SystemText() const { return ErrorRecord().systemText; }
int TComm::SystemCode() const { return ErrorRecord().systemCode; }

TCommErrorRecord TComm::AsyncErrorRecord() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return asyncError_;
}

// Records an error raised outside a read and wakes every waiter: ReadTimeout stops on a nonzero
// asyncError_, and WaitForData stops on the changed wake count.
void TComm::SetAsyncError(unsigned code, int systemCode, const QString &text)
{
    TCommErrorRecord r;
    r.code = code;
    r.systemCode = systemCode;
    r.message = MessageText(code, text);
    r.systemText = SystemErrorText(systemCode);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        asyncError_ = r;
        ++wakeCount_;
    }
    dataArrived_.notify_all();
}

// Both a waiting read and the owner's handler learn of the loss: the first through the async
// error, the second through a link-lost event.
void TComm::ReportLinkLost(unsigned code, int systemCode)
{
    SetAsyncError(code, systemCode);
    PostErrorEvent(ce_link_lost, AsyncErrorRecord());
}

// Does the same as the overload above with a record that is taken as it is, not rebuilt from
// codes.
void TComm::ReportLinkLost(const TCommErrorRecord &record)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        asyncError_ = record;
        ++wakeCount_;
    }
    dataArrived_.notify_all();
    PostErrorEvent(ce_link_lost, record);
}

// Returns success by the same rule as SetError.
bool TComm::SetErrorRecord(const TCommErrorRecord &record)
{
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = record;
    return record.code == 0 && record.systemCode == 0;
}

// Delivers an event to the owner's handler on the GUI thread; an event for a
// channel that is gone by then is dropped.
void TComm::PostEvent(const TCommEvent &event)
{
    // The weak pointer keeps the queued call from holding the target alive. The handler is copied
    // under the lock and called outside it, so it may call SetEventHandler itself.
    std::weak_ptr<NotifyTarget> weak = notify_;
    PostMainThreadCall(TPostTarget::Application, [weak, event] {
        if (auto target = weak.lock()) {
            std::function<void(const TCommEvent &)> handler;
            {
                std::lock_guard<std::mutex> lock(target->mutex);
                handler = target->handler;
            }
            if (handler)
                handler(event);
        }
    });
}

void TComm::PostErrorEvent(int kind, const TCommErrorRecord &record)
{
    TCommEvent event;
    event.kind = kind;
    event.tick = LinkNowMs();
    event.error = record;
    event.channel = channel_;
    PostEvent(event);
}

// ---- receive queue --------------------------------------------------------

void TComm::Lock()
{
    // Lock, any number of AppendByte calls and Unlock form one batch. AppendByte touches the queue
    // without locking, so it belongs only between the other two.
    mutex_.lock();
}

void TComm::AppendByte(uint8_t byte)
{
    queue_.push_back(byte);
}

void TComm::Unlock()
{
    // The wake count is raised while the lock is still held; waiters are notified after release.
    ++wakeCount_;
    mutex_.unlock();
    dataArrived_.notify_all();

    if (!notifyEnabled_.load())
        return;
    {
        std::lock_guard<std::mutex> lock(notify_->mutex);
        if (!notify_->handler)
            return;
    }
    // The exchange records this batch's time even when the event is deferred, so the 50 ms window
    // runs from the previous batch, not from the previous event.
    const int64_t now = LinkNowMs();
    const int64_t last = lastNotifyTick_.exchange(now);
    // Example: after a quiet spell, batches 30 ms apart notify at once for the first. Each later
    // one starts the 50 ms timer instead, whose OnNotifyTimer posts the event.
    if (now - last < 50) {
        // A burst: one notification 50 ms after its last batch.
        notifyTimer_.Start(50);
        return;
    }
    notifyTimer_.Stop();
    NotifyReceived();
}

void TComm::AppendBytes(const uint8_t *data, size_t n)
{
    // Bytes added here form a single batch.
    Lock();
    queue_.insert(queue_.end(), data, data + n);
    Unlock();
}

void TComm::NotifyReceived()
{
    if (!notifyEnabled_.load())
        return;
    TCommEvent event;
    event.kind = ce_received;
    // Events carry the time of the latest batch, not the time of posting.
    event.tick = lastNotifyTick_.load();
    event.channel = channel_;
    PostEvent(event);
}

void TComm::OnNotifyTimer()
{
    // Stopping first makes each deferred burst end in one event.
    notifyTimer_.Stop();
    NotifyReceived();
}

void TComm::SetEventHandler(std::function<void(const TCommEvent &)> handler)
{
    std::lock_guard<std::mutex> lock(notify_->mutex);
    notify_->handler = std::move(handler);
}

void TComm::SetNotifyEnabled(bool on)
{
    notifyEnabled_ = on;
}

void TComm::SetReceivedCallback(std::function<void(TComm &)> callback)
{
    std::lock_guard<std::mutex> lock(callbackMutex_);
    receivedCallback_ = std::move(callback);
}

// The callback is copied under its own mutex and called with no lock held, so it may read from
// this channel.
void TComm::CallReceivedCallback()
{
    std::function<void(TComm &)> callback;
    {
        std::lock_guard<std::mutex> lock(callbackMutex_);
        callback = receivedCallback_;
    }
    if (callback)
        callback(*this);
}

// ---- reading --------------------------------------------------------------

int TComm::ReadTimeout(uint8_t *buffer, int n, int timeoutMs)
{
    {
        // An error recorded while no read waited belongs to the owner's
        // event, not to this read.
        std::lock_guard<std::mutex> lock(mutex_);
        error_ = TCommErrorRecord();
        asyncError_ = error_;
    }
    // On a closed channel the read records code 7 and returns 0 bytes.
    if (!open_.load()) {
        SetError(7);
        return 0;
    }

    ILinkTimeSource &clock = LinkTime();
    // A negative timeout counts as zero: the queue is drained once without waiting.
    const int64_t deadline = clock.NowMs() + std::max(timeoutMs, 0);
    int count = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    // Queued bytes are taken before the deadline is checked, so bytes already received are
    // returned even after time runs out. Example: n = 4 with 2 bytes queued and nothing more
    // before the deadline returns 2.
    while (n > 0 && asyncError_.code == 0) {
        if (!queue_.empty()) {
            buffer[count++] = queue_.front();
            queue_.pop_front();
            --n;
            continue;
        }
        if (clock.NowMs() >= deadline)
            break;
        // If the backend received something on this thread, the loop checks the queue again
        // instead of waiting.
        if (ReceiveOnCaller(lock, deadline))
            continue;
        // Otherwise the read waits for a byte, an async error, a close or the deadline.
        clock.WaitUntil(lock, dataArrived_, deadline,
                        [this] { return !queue_.empty() || asyncError_.code != 0 || !open_.load(); });
        // A close ends the read, but bytes still queued are taken first.
        if (!open_.load() && queue_.empty())
            break;
    }
    // error_ was cleared at entry, so a nonzero value here was set during this read. The result is
    // -1 even if some bytes were copied into buffer.
    if (error_.code != 0)
        return -1;
    if (asyncError_.code != 0) {
        // The async error becomes the read's error, so ErrorCode and ErrorMessage report it.
        error_ = asyncError_;
        return -1;
    }
    return count;
}

int TComm::Read(uint8_t *buffer, int n)
{
    return ReadTimeout(buffer, n, readTimeoutMs_);
}

// -1 covers both a timeout and an error; ErrorCode tells them apart and is 0 after a timeout.
int TComm::ReadByte()
{
    if (!open_.load()) {
        SetError(7);
        return -1;
    }
    uint8_t b = 0;
    int r = Read(&b, 1);
    return r == 1 ? int(b) : -1;
}

int TComm::RxCount()
{
    if (!open_.load()) {
        SetError(7);
        return 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return int(queue_.size());
}

// Unlike RxCount, which gives 0 when closed, this gives -1; both record code 7.
int TComm::BytesWaiting()
{
    if (!open_.load()) {
        SetError(7);
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return int(queue_.size());
}

void TComm::Purge()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Purge drops recorded errors along with the queued bytes.
    error_ = TCommErrorRecord();
    asyncError_ = error_;
    queue_.clear();
}

bool TComm::WaitForData(int64_t deadlineMs, const std::function<bool()> &stop)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The wake count is read under the lock, so any later batch, async error or WakeReaders call
    // ends the wait.
    const uint64_t wake = wakeCount_;
    // An asynchronous error bumps the wake count; the channel's owner
    // closes the link, which ends the request.
    const auto done = [&] { return !queue_.empty() || !open_.load() || wakeCount_ != wake || (stop && stop()); };
    // Polls the backend on this thread while each slice receives something and nothing ends the
    // wait. A slice without data, or a transport that cannot be polled, leaves the rest of the
    // time to the condition wait.
    while (!done() && LinkTime().NowMs() < deadlineMs && ReceiveOnCaller(lock, deadlineMs)) {
    }
    LinkTime().WaitUntil(lock, dataArrived_, deadlineMs, done);
    // Returns true only if bytes are queued when the wait ends.
    return !queue_.empty();
}

bool TComm::ReceiveOnCaller(std::unique_lock<std::mutex> &lock, int64_t deadlineMs)
{
    // A slice short enough that a cancel, which only wakes the queue's
    // waiters, is still answered at once.
    constexpr int64_t kSliceMs = 10;
    const int kind = portKind_.load();
    // Polls only with real link time and an Ethernet or USB backend; otherwise the caller waits on
    // the condition variable.
    if (!LinkTimeIsReal() || !((kind == pk_ethernet && ethernet_) || (kind == pk_usb && usb_)))
        return false;
    const int64_t left = deadlineMs - LinkTime().NowMs();
    if (left <= 0)
        return false;
    // The channel lock is dropped for the slice so the backend can append through Lock and Unlock.
    lock.unlock();
    // Example: 25 ms left gives a 10 ms slice; 4 ms left gives 4.
    const int slice = int(std::min(left, kSliceMs));
    const bool received = kind == pk_ethernet ? ethernet_->ReceiveOnCaller(slice) : usb_->ReceiveOnCaller(slice);
    lock.lock();
    return received;
}

void TComm::WakeReaders()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A raised wake count ends WaitForData. ReadTimeout's waiters wake too, but keep reading
        // unless the queue, an async error or a close gives them reason to stop.
        ++wakeCount_;
    }
    dataArrived_.notify_all();
}

// ---- opening and closing --------------------------------------------------

bool TComm::WaitWhileOpen()
{
    // Returns true at once when closed. Otherwise the previous session gets two 100 ms waits and
    // one event dispatch to close, and code 5 is recorded if it is still open.
    if (!open_.load())
        return true;
    LinkWaitMs(100);
    LinkDispatchEvents();
    LinkWaitMs(100);
    if (open_.load())
        return SetError(5);
    return true;
}

int TComm::EnumerateUsb()
{
    std::vector<TUsbDeviceInfo> list;
    // Sub-channels hand their backend a copy of channel 0's list.
    if (channel_ != 0) {
        std::lock_guard<std::mutex> lock(primary_->listMutex_);
        list = primary_->usbList_;
    }
    int n = usb_->Enumerate(list);
    if (channel_ != 0 && n > 0) {
        // The debug and console paths belong to channel 0's entries: they
        // are written back there, matched by serial number.
        std::lock_guard<std::mutex> lock(primary_->listMutex_);
        for (const TUsbDeviceInfo &found : list) {
            for (TUsbDeviceInfo &entry : primary_->usbList_) {
                if (entry.serialNumber != found.serialNumber)
                    continue;
                if (channel_ == 1 && !found.debugPath.isEmpty())
                    entry.debugPath = found.debugPath;
                if (channel_ == 2 && !found.consolePath.isEmpty())
                    entry.consolePath = found.consolePath;
            }
        }
    }
    if (channel_ == 0) {
        {
            std::lock_guard<std::mutex> lock(listMutex_);
            // A failed or empty enumeration clears the list. The list is stored before the
            // sub-channels run, since they copy it.
            usbList_ = n > 0 ? list : std::vector<TUsbDeviceInfo>();
        }
        if (n > 0) {
            debug_->EnumerateUsb();
            console_->EnumerateUsb();
        }
    }
    return n;
}

bool TComm::OpenUsb(int index, bool forceHid)
{
    if (!WaitWhileOpen())
        return false;
    // The kind is set before the attempt; a failed open leaves it set with open_ false.
    portKind_ = pk_usb;
    if (!usb_->Open(index, forceHid))
        return false;
    open_ = true;
    return true;
}

bool TComm::OpenSerial(const QString &portName, int baudRate)
{
    if (!WaitWhileOpen())
        return false;
    if (!serial_)
        return SetError(21, ENOSYS);
    portKind_ = pk_serial;
    // serialFailed_ tells whether the backend itself reported the failure. It is set both on a
    // false return and on an exception, which is passed on.
    serialFailed_ = false;
    bool ok = false;
    try {
        ok = serial_->Open(portName, baudRate);
    } catch (...) {
        serialFailed_ = serial_->LastOpenReportedError();
        throw;
    }
    if (!ok) {
        serialFailed_ = serial_->LastOpenReportedError();
        return false;
    }
    open_ = true;
    return true;
}

int TComm::EnumerateEthernet()
{
    // Only channel 0 has the network; without it nothing can be found.
    if (!ethernet_) {
        SetError(25, ENOSYS);
        return -1;
    }
    std::vector<TEthernetDeviceInfo> list;
    int n = ethernet_->Enumerate(list);
    std::lock_guard<std::mutex> lock(listMutex_);
    // A failed or empty enumeration clears the stored list.
    ethernetList_ = n > 0 ? list : std::vector<TEthernetDeviceInfo>();
    return n;
}

bool TComm::OpenEthernet(int index, bool &asked)
{
    asked = false;
    if (!WaitWhileOpen())
        return false;
    if (!ethernet_)
        return SetError(35, ENOSYS);
    // Close calls the Ethernet backend whenever this is the kind, even if the open failed.
    portKind_ = pk_ethernet;
    if (!ethernet_->Open(index, asked))
        return false;
    open_ = true;
    return true;
}

bool TComm::OpenSimulator()
{
    if (!WaitWhileOpen())
        return false;
    // The simulator has no transport to open; the host is looked up at each write.
    portKind_ = pk_simulator;
    open_ = true;
    return true;
}

bool TComm::Close()
{
    // USB and serial close only when open. A channel that is not open, or a simulator channel,
    // also drops the received callback and returns false with code 7.
    const int kind = portKind_.load();
    bool result;
    if (kind == pk_ethernet && ethernet_) {
        open_ = false;
        // open_ is cleared before the readers are woken, so they see the close.
        WakeReaders();
        result = ethernet_->Close();
    } else if (open_.load() && kind != pk_simulator) {
        open_ = false;
        WakeReaders();
        if (kind == pk_usb)
            result = usb_->Close();
        else if (kind == pk_serial && serial_)
            result = serial_->Close();
        else
            result = true;
    } else {
        open_ = false;
        WakeReaders();
        SetReceivedCallback(nullptr);
        result = SetError(7);
    }
    return result;
}

// ---- writing --------------------------------------------------------------

bool TComm::WriteTimeout(const uint8_t *data, int n, int timeoutMs)
{
    if (!open_.load())
        return SetError(7);
    switch (portKind_.load()) {
    // Only USB and the simulator receive timeoutMs; serial and Ethernet writes take none.
    case pk_usb:
        return usb_->Write(data, n, timeoutMs);
    case pk_serial:
        return serial_ ? serial_->Write(data, n) : SetError(7);
    case pk_ethernet:
        return ethernet_ ? ethernet_->Write(data, n) : SetError(7);
    case pk_simulator: {
        std::shared_lock<std::shared_mutex> lock(simulatorMutex);
        if (!simulatorHost)
            return SetError(7);
        return simulatorHost->SendToChannel(channel_, data, n, timeoutMs);
    }
    default:
        return SetError(7);
    }
}

bool TComm::Write(const uint8_t *data, int n)
{
    return WriteTimeout(data, n, writeTimeoutMs_);
}

bool TComm::Abort()
{
    if (!open_.load())
        return SetError(7);
    // Readers are woken for every kind; only serial and the simulator also get a transport-level
    // abort.
    WakeReaders();
    if (portKind_ == pk_serial && serial_) {
        serial_->Abort();
    } else if (portKind_ == pk_simulator) {
        std::shared_lock<std::shared_mutex> lock(simulatorMutex);
        if (simulatorHost)
            simulatorHost->AbortChannel(channel_);
    }
    return true;
}

bool TComm::PeerStarting() const
{
    // True only for an open simulator channel whose host reports firmware starting.
    if (!open_.load() || portKind_.load() != pk_simulator)
        return false;
    std::shared_lock<std::shared_mutex> lock(simulatorMutex);
    return simulatorHost != nullptr && simulatorHost->FirmwareStarting();
}

// ---- serial ---------------------------------------------------------------

bool TComm::SetBaudRate(int rate)
{
    if (!open_.load())
        return SetError(7);
    if (portKind_ != pk_serial || !serial_)
        return SetError(20);
    return serial_->SetBaudRate(rate);
}

bool TComm::GetBaudRate(int &rate)
{
    if (!open_.load())
        return SetError(7);
    if (portKind_ != pk_serial || !serial_)
        return SetError(20);
    return serial_->GetBaudRate(rate);
}

bool TComm::TestBaudRate(int rate)
{
    if (!open_.load())
        return SetError(7);
    if (portKind_ != pk_serial || !serial_)
        return SetError(20);
    // No notifications while the rate is tried.
    const bool wasEnabled = notifyEnabled_.exchange(false);
    bool ok;
    try {
        ok = serial_->TestBaudRate(rate);
    } catch (...) {
        notifyEnabled_ = wasEnabled;
        throw;
    }
    // Errors left by the attempt are cleared; the returned result alone tells the outcome.
    ClearError();
    notifyEnabled_ = wasEnabled;
    return ok;
}

void TComm::SetIgnoreCts(bool ignore)
{
    // The setting is stored even on a channel without a serial backend.
    ignoreCts_ = ignore;
    if (serial_)
        serial_->SetIgnoreCts(ignore);
}

// ---- queries --------------------------------------------------------------

namespace {
// One entry of a shared device list, taken under the list's lock.
template <typename T>
std::optional<T> ListEntry(std::mutex &mutex, const std::vector<T> &list, int index)
{
    // Returns a copy, which stays valid after the lock is released and later enumerations.
    std::lock_guard<std::mutex> lock(mutex);
    if (index < 0 || size_t(index) >= list.size())
        return std::nullopt;
    return list[size_t(index)];
}
} // namespace

std::optional<TUsbDeviceInfo> TComm::GetUsbDevice(int index) const
{
    // Sub-channels read channel 0's list through primary_.
    return ListEntry(primary_->listMutex_, primary_->usbList_, index);
}

int TComm::UsbDeviceCount() const
{
    std::lock_guard<std::mutex> lock(primary_->listMutex_);
    return int(primary_->usbList_.size());
}

int TComm::UsbDeviceIndex() const
{
    // -1 when closed or not on USB; CurrentUsbDevice then yields nullopt.
    if (!open_.load() || portKind_ != pk_usb)
        return -1;
    return usb_->OpenIndex();
}

std::optional<TUsbDeviceInfo> TComm::CurrentUsbDevice() const
{
    return GetUsbDevice(UsbDeviceIndex());
}

bool TComm::IsWinUsb() const
{
    return portKind_ == pk_usb && open_.load() && usb_->IsWinUsb();
}

std::optional<TEthernetDeviceInfo> TComm::GetEthernetDevice(int index) const
{
    return ListEntry(primary_->listMutex_, primary_->ethernetList_, index);
}

int TComm::EthernetDeviceIndex() const
{
    if (!ethernet_ || !open_.load() || portKind_ != pk_ethernet)
        return -1;
    return ethernet_->OpenIndex();
}

std::optional<TEthernetDeviceInfo> TComm::CurrentEthernetDevice() const
{
    return GetEthernetDevice(EthernetDeviceIndex());
}

bool TComm::EthernetDeviceUsable(int index) const
{
    // While this channel is open, every entry counts as not usable.
    if (open_.load())
        return false;
    auto entry = GetEthernetDevice(index);
    return entry && entry->usable;
}

void TComm::SetEthernetDeviceMarks(int index, bool usable, bool refused)
{
    std::lock_guard<std::mutex> lock(primary_->listMutex_);
    auto &list = primary_->ethernetList_;
    // Out-of-range indexes are ignored.
    if (index < 0 || size_t(index) >= list.size())
        return;
    list[size_t(index)].usable = usable;
    list[size_t(index)].refused = refused;
}

void TComm::SetTimeout(int ms)
{
    // Stored on every channel; only a channel with an Ethernet backend also passes it on as the
    // reply timeout.
    ackTimeoutMs_ = ms;
    if (ethernet_)
        ethernet_->SetReplyTimeout(ms);
}
