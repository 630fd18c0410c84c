/*
 * Implements a channel's HID transport and its hand-off to the bulk interface. Enumerate scans the
 * HID stack and keeps only the products accepted for the channel kind. Kind 1 rebuilds the device
 * list keyed by low-byte serial and passes the bus positions to TWinUSB, while kinds 2 and 3 only
 * attach their interface paths to entries already listed. Open uses the bulk interface when the
 * entry has one; otherwise it opens the HID path twice, one handle for Write and one shared with
 * the reading thread through a THidReading. Reports are read by that thread or by a waiting
 * caller, one at a time under the reading's mutex, and Close takes the shared state away before
 * stopping the thread.
 */
#include "device/usb/Usb.h"

#include "device/link/Comm.h"
#include "device/link/LinkTime.h"
#include "device/usb/WinUsb.h"
#include "foundation/CommandLine.h"
#include "foundation/Dump.h"

#include <QCoreApplication>

#include <cerrno>
#include <chrono>
#include <set>
#include <vector>

namespace {

// Each read pass takes at most this many reports, and the read buffer holds this many input
// reports back to back.
constexpr int kReportBatch = 32;
// What a report read gives when its bytes could not be queued any more.
constexpr int kNotAppended = INT32_MIN;

// Monotonic milliseconds, compared only against lastCallerMs, so changes to the wall clock do not
// shift the stand-aside window.
int64_t SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Masking keeps only the low byte, so U+0141 becomes U+0041.
QString LowBytes(const QString &text)
{
    // The serial number is compared and stored as 8-bit text: the low byte
    // of each character.
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        out.append(QChar(ushort(c.unicode() & 0xFF)));
    return out;
}

} // namespace

// A matching argument only ever sets a flag, and unmatched arguments are ignored.
TUsbOptions TUsbOptions::FromArguments(const QStringList &arguments)
{
    TUsbOptions o;
    for (const QString &a : arguments) {
        if (a.compare(QLatin1String("/debug=usb"), Qt::CaseInsensitive) == 0)
            o.debug = true;
        else if (a.compare(QLatin1String("/nrs"), Qt::CaseInsensitive) == 0)
            o.nrs = true;
        else if (a.compare(QLatin1String("/tb"), Qt::CaseInsensitive) == 0)
            o.tb = true;
    }
    return o;
}

TUsbOptions TUsbOptions::FromProgram()
{
    TUsbOptions o;
    if (QCoreApplication::instance())
        o = FromArguments(QCoreApplication::arguments());
    o.debug = o.debug || IsDebugOn(dbg_usb);
    return o;
}

// Any kind other than 2 or 3 becomes 1, so 0 or 4 act as the device channel. Only kind 1 gets a
// TWinUSB, which shares the bulk backend.
TUSB::TUSB(TComm &comm, int channelKind, TUsbOptions options, TUsbLowerBackends backends)
    : comm_(comm), kind_(channelKind == 2 || channelKind == 3 ? channelKind : 1), options_(options),
      backends_(std::move(backends))
{
    comm_.ClearError();
    if (kind_ == 1)
        winUsb_ = std::make_unique<TWinUSB>(*this, comm_, backends_.bulk);
}

TUSB::~TUSB()
{
    // Closing first stops the reading thread and ends a bulk session while winUsb_ still exists.
    if (IsOpen())
        Close();
    winUsb_.reset();
}

void TUSB::Debug(const QString &text) const
{
    if (options_.debug)
        DebugLog(text);
}

bool TUSB::LoadHid()
{
    if (hidLoaded_)
        return true;
    Debug(QStringLiteral("hid_init()"));
    // A failed Init is not remembered, so the next call tries again.
    if (!backends_.hid || backends_.hid->Init() != 0) {
        comm_.SetError(1);
        return false;
    }
    hidLoaded_ = true;
    return true;
}

bool TUSB::AcceptsProduct(const QString &product) const
{
    switch (kind_) {
    case 2: return product == QLatin1String("Vyla Debug");
    case 3: return product == QLatin1String("Vyla Console");
    default:
        // "/nrs" names another maker's compatible controller; none is known
        // yet, so it adds nothing.
        return product == QLatin1String("Vyla Controller") ||
               (options_.tb && product == QLatin1String("Vyla Device Tester"));
    }
}

// Identical consecutive scans are logged once; a scan that differs is logged, and so is a later
// return to the earlier lines.
void TUSB::LogScan(const QStringList &lines)
{
    if (!options_.debug || lines == lastScanLog_)
        return;
    lastScanLog_ = lines;
    for (const QString &line : lines)
        DebugLog(line);
}

int TUSB::Enumerate(std::vector<TUsbDeviceInfo> &list)
{
    // -1 reaches the caller only when the HID stack fails to load on kind 1, after the list has
    // already been cleared.
    int result = kind_ == 1 ? -1 : 0;
    QStringList scan;
    // The destructor runs on every return path, so a scan's lines are logged even after an early
    // exit.
    struct Flush {
        TUSB &usb;
        QStringList &lines;
        ~Flush() { usb.LogScan(lines); }
    } flush{*this, scan};
    // Shadows the member Debug and collects lines for LogScan instead of logging each one at once.
    const auto Debug = [this, &scan](const QString &text) {
        if (options_.debug)
            scan.append(text);
    };
    Debug(QStringLiteral("Destroying device list"));
    if (kind_ == 1) {
        list.clear();
        busAddress_.clear();
    }
    if (!LoadHid())
        return result;

    Debug(QStringLiteral("hid_enumerate()"));
    std::vector<THidInterfaceInfo> interfaces;
    if (const int e = backends_.hid->Enumerate(interfaces); e != 0) {
        Debug(QStringLiteral("hid_enumerate() failed: %1").arg(e));
        comm_.SetError(9, e);
        return 0;
    }
    comm_.ClearError();
    int attached = 0;
    std::set<QString> seen;
    for (const THidInterfaceInfo &iface : interfaces) {
        // A stack may list an interface once per report collection.
        if (!seen.insert(iface.path).second)
            continue;
        // The product id 0x1610 is never one of ours, whoever makes it.
        if (iface.productId == 0x1610 || iface.path.contains(QLatin1String("pid_1610")))
            continue;
        // A composite device gives every interface its own product string;
        // the interface's own string tells the interfaces apart.
        const QString product = iface.interfaceString.isEmpty() ? iface.product : iface.interfaceString;
        // Serials are compared in low-byte form, both here and in the lookup below.
        const QString serial = LowBytes(iface.serialNumber);
        if (options_.debug) {
            Debug(QStringLiteral("VendorID: %1, ProductID: %2, Manufacturer: %3, Product: %4, SerialNo: %5")
                      .arg(iface.vendorId, 4, 16, QLatin1Char('0'))
                      .arg(iface.productId, 4, 16, QLatin1Char('0'))
                      .arg(iface.manufacturer, product, serial));
            Debug(QStringLiteral("  Path: %1, Interface: %2 (\"%3\"), Device product: \"%4\"")
                      .arg(iface.path, QString::number(iface.interfaceNumber), iface.interfaceString,
                           iface.product));
        }
        if (!AcceptsProduct(product))
            continue;
        // For example, a kind 2 scan that finds "Vyla Debug" with the serial of a listed
        // controller stores that interface's path as the entry's debugPath.
        auto same = std::find_if(list.begin(), list.end(),
                                 [&](const TUsbDeviceInfo &e) { return e.serialNumber == serial; });
        if (same != list.end()) {
            if (kind_ == 2) {
                same->debugPath = iface.path;
                ++attached;
            } else if (kind_ == 3) {
                same->consolePath = iface.path;
                ++attached;
            }
            // Kind 1: a second device interface of a listed serial is dropped.
            continue;
        }
        // Kinds 2 and 3 never add entries; an interface whose serial is not yet listed is skipped.
        if (kind_ != 1)
            continue;
        TUsbDeviceInfo entry;
        entry.serialNumber = serial;
        entry.path = iface.path;
        entry.manufacturer = iface.manufacturer;
        entry.product = product;
        list.push_back(entry);
        // Only interfaces with a known bus position get an entry in busAddress_.
        if (iface.bus > 0)
            busAddress_[serial] = {iface.bus, iface.address};
    }

    // This is checked for every kind: on kinds 2 and 3 an empty shared list also sets error 11 and
    // returns 0.
    if (list.empty()) {
        Debug(QStringLiteral("No Vyla devices found"));
        comm_.SetError(11);
        return 0;
    }
    if (kind_ != 1)
        return attached;
    result = int(list.size());
    if (winUsb_) {
        std::vector<std::pair<int, int>> devices;
        // The positions go out in the map's serial order, not in list order.
        for (const auto &[serial, at] : busAddress_)
            devices.push_back(at);
        winUsb_->Enumerate(list, devices);
    }
    return result;
}

std::optional<TUsbDeviceInfo> TUSB::GetEntry(int index) const
{
    // Reads the shared list held by comm_, not the list a caller passed to Enumerate.
    return comm_.GetUsbDevice(index);
}

std::optional<TUsbDeviceInfo> TUSB::CurrentEntry() const
{
    std::lock_guard<std::mutex> lock(openMutex_);
    return openEntry_;
}

bool TUSB::IsOpen() const
{
    return hidOpen_.load() || IsWinUsbOpen();
}

bool TUSB::IsWinUsbOpen() const
{
    return winUsb_ && winUsb_->IsOpen();
}

int TUSB::OpenIndex() const
{
    std::optional<TUsbDeviceInfo> entry = CurrentEntry();
    if (!entry || !IsOpen())
        return -1;
    const int n = comm_.UsbDeviceCount();
    // A linear search by serial, so the index still holds after a rescan reorders the list.
    for (int i = 0; i < n; ++i) {
        std::optional<TUsbDeviceInfo> e = comm_.GetUsbDevice(i);
        if (e && e->serialNumber == entry->serialNumber)
            return i;
    }
    return -1;
}

bool TUSB::Open(int index, bool forceHid)
{
    const std::optional<TUsbDeviceInfo> entry = GetEntry(index);
    if (!entry)
        return comm_.SetError(19);
    // A channel still open waits 100 ms, lets events run and waits again, giving a pending close
    // time to finish before error 3 is set.
    if (IsOpen()) {
        LinkWaitMs(100);
        LinkDispatchEvents();
        LinkWaitMs(100);
        if (IsOpen())
            return comm_.SetError(3);
    }
    comm_.ClearError();
    comm_.SetAsyncError(0);
    linkLost_ = false;

    // The bulk path is taken only on kind 1, when HID is not forced and the entry has a bulk path.
    // A failure returns false and leaves openEntry_ untouched.
    if (kind_ == 1 && winUsb_ && !forceHid && entry->winUsb && !entry->winUsbPath.isEmpty()) {
        if (!winUsb_->Open(entry->winUsbPath))
            return false;
        std::lock_guard<std::mutex> lock(openMutex_);
        openEntry_ = entry;
        return true;
    }

    // The path is chosen by kind: kind 2 uses the debug interface, kind 3 the console, and any
    // other kind the device path.
    const QString path = kind_ == 2 ? entry->debugPath : kind_ == 3 ? entry->consolePath : entry->path;
    if (path.isEmpty())
        return comm_.SetError(12, ENOENT);
    if (!LoadHid())
        return false;

    Debug(QStringLiteral("hid_open_path()"));
    std::unique_ptr<IHidDevice> writer;
    THidReportInfo reports;
    if (const int e = backends_.hid->Open(path, writer, reports); e != 0)
        return comm_.SetError(12, e);
    // A report must hold the id, the count and at least one byte; lengths a
    // real device cannot have are refused before they size anything.
    auto usable = [](int length) { return length >= 3 && length <= kMaxReportLength; };
    // For example, lengths of 65 pass, while a 2-byte report or one longer than kMaxReportLength
    // is refused.
    if (!usable(reports.inputLength) || !usable(reports.outputLength)) {
        Debug(QStringLiteral("USB: unusable report lengths %1/%2").arg(reports.inputLength).arg(reports.outputLength));
        return comm_.SetError(12, EPROTO);
    }
    inputLength_ = reports.inputLength;
    outputLength_ = reports.outputLength;
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        // Set under writeMutex_, so Write sees either no handle or the complete new one.
        writeDevice_ = std::shared_ptr<IHidDevice>(std::move(writer));
    }
    {
        std::lock_guard<std::mutex> lock(openMutex_);
        openEntry_ = entry;
    }
    // The channel counts as open before the read handle exists. If that second open fails, writes
    // still work, the failure is posted as async error 13, and Open returns true.
    hidOpen_ = true;
    comm_.Purge();

    // The reading thread has a handle of its own: hidapi handles are not
    // shared between threads.
    std::unique_ptr<IHidDevice> reader;
    THidReportInfo readReports;
    if (const int e = backends_.hid->Open(path, reader, readReports); e != 0) {
        comm_.SetAsyncError(13, e);
        return true;
    }
    auto reading = std::make_shared<THidReading>();
    reading->device = std::move(reader);
    reading->inputLength = inputLength_;
    reading->debug = options_.debug;
    // For example, a 65-byte input report gives a 32 x 65 = 2080-byte buffer.
    reading->buffer.resize(size_t(kReportBatch) * size_t(inputLength_));
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        reading_ = reading;
    }
    // If the thread cannot start, reading_ is cleared first, so Close hands its stop callback no
    // reading state; then error 18 is set.
    if (!reader_.Start([this, reading](TUsbReadThread::Context &c) { ReadLoop(c, reading); })) {
        {
            std::lock_guard<std::mutex> lock(writeMutex_);
            reading_.reset();
        }
        Close();
        return comm_.SetError(18);
    }
    return true;
}

// True while any caller waits in ReceiveOnCaller, or within 20 ms of the last stamp. A stamp at
// t=1000 keeps the thread aside at t=1015 but not at t=1020.
bool TUSB::THidReading::CallerActive() const
{
    // A caller read lately: the next request is likely close behind.
    constexpr int64_t kStandAsideMs = 20;
    return callersWaiting.load() > 0 || SteadyMs() - lastCallerMs.load() < kStandAsideMs;
}

void TUSB::THidReading::WakeAside()
{
    // Taking asideMutex keeps the notification from slipping in between the thread's predicate
    // check and its wait.
    std::lock_guard<std::mutex> lock(asideMutex);
    aside.notify_all();
}

void TUSB::LoseLink(TUsbReadThread::Context &context, int systemCode)
{
    context.Guarded([&] {
        linkLost_ = true;
        comm_.ReportLinkLost(17, systemCode);
    });
}

// A recorded async error wins; otherwise a lost link becomes error 17. Either one is copied into
// the current error, so the caller sees it.
bool TUSB::LinkLostRecorded()
{
    TCommErrorRecord async = comm_.AsyncErrorRecord();
    if (async.code == 0 && linkLost_.load()) {
        async.code = 17;
        async.message = TComm::MessageText(17);
    }
    if (async.code == 0)
        return false;
    comm_.SetErrorRecord(async);
    return true;
}

int TUSB::ReadReportsLocked(THidReading &reading, TComm &comm, int timeoutMs, const TGuard &guard)
{
    const int inputLength = reading.inputLength;
    uint8_t *const buffer = reading.buffer.data();
    // Only this first read waits, for up to timeoutMs; the follow-up reads use a zero timeout.
    const int n = reading.device->Read(buffer, inputLength, timeoutMs);
    if (n <= 0)
        return n;
    const bool debug = reading.debug;
    if (debug)
        DebugLog(QStringLiteral("USB-RX: got data (overlapped)"));
    int lengths[kReportBatch];
    int count = 1;
    lengths[0] = n;
    int failed = 0;
    // What else is waiting goes into the same batch: one notification.
    while (count < kReportBatch) {
        const int m = reading.device->Read(buffer + size_t(count) * size_t(inputLength), inputLength, 0);
        if (m == 0)
            break;
        if (m < 0) {
            failed = m;
            break;
        }
        if (debug)
            DebugLog(QStringLiteral("USB-RX: got data (non overlapped)"));
        lengths[count++] = m;
    }
    // The reading thread's guard may refuse, in which case nothing is queued; a caller's guard
    // always runs the step.
    const bool appended = guard([&] {
        comm.Lock();
        for (int r = 0; r < count; ++r) {
            const uint8_t *report = buffer + size_t(r) * size_t(inputLength);
            // The clamp keeps a report longer than inputLength from being read past its slot.
            const int received = std::min(lengths[r], inputLength);
            const int payload = received >= 2 ? report[1] : -1;
            // A count the report cannot hold would append padding or
            // bytes past the report: the report is dropped whole.
            if (payload < 0 || payload > inputLength - 2 || payload > received - 2) {
                if (debug)
                    DebugLog(QStringLiteral("USB-RX: report dropped, payload count %1 in %2 of %3 bytes")
                                 .arg(payload)
                                 .arg(received)
                                 .arg(inputLength));
                continue;
            }
            for (int i = 0; i < payload; ++i)
                comm.AppendByte(report[2 + i]);
        }
        comm.Unlock();
        // The callback runs after Unlock, so it can take the queue lock itself.
        comm.CallReceivedCallback();
    });
    if (!appended)
        return kNotAppended;
    // A failure in a follow-up read is returned after the reports read before it have been queued.
    return failed != 0 ? failed : n;
}

void TUSB::ReadLoop(TUsbReadThread::Context &context, const std::shared_ptr<THidReading> &reading)
{
    // The thread may outlive this object when it is left running after a
    // close: it touches nothing of it outside the guarded steps (the reading
    // state is its own share), and no guarded step waits for the device.
    TComm &comm = comm_;
    const TGuard guard = [&context](const std::function<void()> &fn) { return context.Guarded(fn); };
    while (!context.Stopping()) {
        std::unique_lock<std::mutex> read(reading->read, std::defer_lock);
        // The thread stands aside while a caller is active or holds the read lock, waiting up to
        // 20 ms or until a stop is asked.
        if (reading->CallerActive() || !read.try_lock()) {
            std::unique_lock<std::mutex> lock(reading->asideMutex);
            reading->aside.wait_for(lock, std::chrono::milliseconds(20), [&] { return context.Stopping(); });
            continue;
        }
        // Set by a caller that already reported a failure, so the thread leaves without reporting
        // it again.
        if (reading->ended)
            return;
        // A short wait per call, so that a stop is seen.
        const int n = ReadReportsLocked(*reading, comm, 100, guard);
        if (n == kNotAppended)
            return;
        if (n < 0) {
            // A failure seen after a stop was asked is not reported as a lost link.
            if (!context.Stopping()) {
                reading->ended = true;
                LoseLink(context, -n);
            }
            return;
        }
    }
}

bool TUSB::ReceiveOnCaller(int ms)
{
    // A false result tells the caller to wait some other way. A true result does not mean that
    // anything arrived.
    if (kind_ != 1 || IsWinUsbOpen() || !hidOpen_.load() || linkLost_.load())
        return false;
    std::shared_ptr<THidReading> reading;
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        reading = reading_;
    }
    if (!reading)
        return false;
    // The count rises before the lock attempt, so the thread sees an active caller. Leave restores
    // the count and stamps the time on every exit.
    ++reading->callersWaiting;
    reading->lastCallerMs = SteadyMs();
    struct Leave {
        THidReading &r;
        ~Leave()
        {
            r.lastCallerMs = SteadyMs();
            --r.callersWaiting;
        }
    } leave{*reading};
    // The reading thread may be in a read of its own: it takes this reply,
    // and stands aside from the next request on.
    std::unique_lock<std::mutex> read(reading->read, std::try_to_lock);
    // The call never blocks: if the thread holds the read lock, it returns false at once.
    if (!read || reading->ended)
        return false;
    // A negative wait is clamped to 0, which makes the call a poll.
    const int n = ReadReportsLocked(*reading, comm_, std::max(ms, 0), [](const std::function<void()> &fn) {
        fn();
        return true;
    });
    // The caller reports the loss directly, with no guard, and marks the reading ended for the
    // thread.
    if (n < 0) {
        reading->ended = true;
        linkLost_ = true;
        comm_.ReportLinkLost(17, -n);
    }
    return true;
}

bool TUSB::Close()
{
    // A bulk session is closed first; the HID state is not touched in that case.
    if (IsWinUsbOpen()) {
        const bool ok = winUsb_->Close();
        std::lock_guard<std::mutex> lock(openMutex_);
        openEntry_.reset();
        return ok;
    }
    if (!hidOpen_.load()) {
        std::lock_guard<std::mutex> lock(openMutex_);
        openEntry_.reset();
        return comm_.SetError(6);
    }
    std::shared_ptr<THidReading> reading;
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        // Taking the reading state and dropping the write handle under writeMutex_ means later
        // Writes and caller reads find nothing. A Write already running keeps its own reference.
        reading = std::move(reading_);
        writeDevice_.reset();
    }
    // The callback wakes both a blocked device read and an aside wait, so the thread sees the stop
    // without running out its 100 ms or 20 ms timeout.
    reader_.Stop([reading] {
        if (reading) {
            reading->device->WakeReader();
            reading->WakeAside();
        }
    });
    hidOpen_ = false;
    std::lock_guard<std::mutex> lock(openMutex_);
    openEntry_.reset();
    return true;
}

// Sends data in chunks of outputLength - 2 bytes. With 65-byte reports and n = 100, it writes a
// report with count 63, then one with count 37 and zeros after it. n = 0 writes nothing and
// returns true.
bool TUSB::Write(const uint8_t *data, int n, int timeoutMs)
{
    comm_.ClearError();
    if (IsWinUsbOpen())
        return winUsb_->Write(data, n, timeoutMs);
    std::shared_ptr<IHidDevice> device;
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        device = writeDevice_;
        // The writer of a request waits for its reply and reads it itself:
        // the reading thread starts no read of its own meanwhile.
        if (reading_ && kind_ == 1)
            reading_->lastCallerMs = SteadyMs();
    }
    // The retry below lets GUI events run, which may close the channel:
    // the handle stays alive for this write through its own reference.
    if (!hidOpen_.load() || !device)
        return comm_.SetError(6);
    if (LinkLostRecorded())
        return false;

    const int length = outputLength_;
    std::vector<uint8_t> report(size_t(length), 0);
    int done = 0;
    while (done < n) {
        std::fill(report.begin(), report.end(), uint8_t(0));
        // report[0] stays 0, which is the report id.
        const int c = std::min(n - done, length - 2);
        report[1] = uint8_t(c);
        std::copy(data + done, data + done + c, report.begin() + 2);

        const int64_t first = LinkNowMs();
        int written = -1;
        int error = 0;
        // Retries with a 1 ms pause until the write succeeds, fails with ENODEV, or timeoutMs has
        // passed since this report's first attempt. A timeout of 0 allows only one attempt.
        for (;;) {
            written = device->Write(report.data(), length);
            if (written >= 0)
                break;
            error = -written;
            if (error == ENODEV || LinkNowMs() - first >= timeoutMs)
                break;
            LinkWaitMs(1);
        }
        // A failure or a short write returns at once, and any reports already sent stay sent.
        if (written < 0) {
            Debug(QStringLiteral("USB-TX: write error"));
            return comm_.SetError(error == ENODEV ? 14 : 23, error);
        }
        if (written < length) {
            Debug(QStringLiteral("USB-TX: partially data written"));
            return comm_.SetError(16);
        }
        Debug(QStringLiteral("USB-TX: data written"));
        done += c;
    }
    return true;
}

UsbBackendFactory InstallUsbTransport()
{
    // The installed factory builds each TUSB with the default options and backends.
    return SetUsbBackendFactory([](TComm &channel, int kind) { return std::make_unique<TUSB>(channel, kind); });
}

void InstallUsbTransportIfNone()
{
    // Installing first and then restoring any earlier factory means the USB transport stays in
    // place only when no factory was set before.
    UsbBackendFactory previous = InstallUsbTransport();
    if (previous)
        SetUsbBackendFactory(std::move(previous));
}
