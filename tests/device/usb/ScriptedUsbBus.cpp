/*
 * Simulates a USB bus for tests: once installed, the program's HID and bulk back-ends enumerate,
 * open, read and write scripted paths held in a per-path table instead of real devices. Each path
 * keeps a queue of input that readers block on through one condition variable, a record of written
 * reports, and a count of open handles. Writes are reassembled into whole messages and fed to an
 * attached ScriptedController, whose replies come back on the path that last wrote. When a
 * ManualLinkTime clock is given, every queued reply holds a clock event until a reader has taken
 * it and waits again or closes, so simulated time cannot run past unread replies. Paths stay in
 * the table after removal, so devices opened earlier still resolve their path and get -ENODEV.
 */
#include "tests/device/usb/ScriptedUsbBus.h"

#include <cerrno>
#include <chrono>

namespace vylatest {

// Per-device state; bus and path are set by the device constructors before any call into the bus,
// which looks the path up with at() on every call.
struct ScriptedUsbBus::Handle {
    ScriptedUsbBus *bus = nullptr;
    QString path;
    bool cancelled = false; // bulk: the read was cancelled
    bool woken = false;     // HID: one waiting read ends early
    std::vector<uint64_t> pendingEvents; // handed out, maybe not appended yet
};

namespace {

// Reads go through ReadReportWithId with the numbered flag fixed at open, so report-ID handling
// follows what HidOpen reported for the path.
class HidDevice : public IHidDevice {
public:
    HidDevice(ScriptedUsbBus &bus, const QString &path, bool numbered) : numbered_(numbered)
    {
        h_.bus = &bus;
        h_.path = path;
    }
    ~HidDevice() override { h_.bus->Closed(h_); }
    int Read(uint8_t *buffer, int size, int timeoutMs) override
    {
        auto raw = [this](uint8_t *b, int n, int ms) { return h_.bus->Read(h_, b, n, ms); };
        return ReadReportWithId(raw, numbered_, buffer, size, timeoutMs);
    }
    // The transferred count is dropped: HID callers only see the result, which is the byte count
    // or a negative errno.
    int Write(const uint8_t *report, int n) override
    {
        int transferred = 0;
        return h_.bus->Write(h_, report, n, transferred);
    }
    void WakeReader() override { h_.bus->Cancel(h_); }

private:
    ScriptedUsbBus::Handle h_;
    bool numbered_;
};

// ReadBulk waits with no timeout, so a blocked read only ends on input, removal of the path or
// CancelRead.
class BulkDevice : public IBulkDevice {
public:
    BulkDevice(ScriptedUsbBus &bus, const QString &path, std::vector<TBulkEndpoint> endpoints)
        : endpoints_(std::move(endpoints))
    {
        h_.bus = &bus;
        h_.path = path;
    }
    ~BulkDevice() override { h_.bus->Closed(h_); }
    std::vector<TBulkEndpoint> Endpoints() const override { return endpoints_; }
    int ReadBulk(uint8_t, uint8_t *buffer, int size) override { return h_.bus->Read(h_, buffer, size, -1); }
    void CancelRead() override { h_.bus->Cancel(h_); }
    int WriteBulk(uint8_t, const uint8_t *data, int n, int, int &transferred) override
    {
        const int r = h_.bus->Write(h_, data, n, transferred);
        // Turns the bus convention (negative errno) into a positive error code, and any success
        // into 0; the byte count is only in transferred.
        return r < 0 ? -r : 0;
    }

private:
    ScriptedUsbBus::Handle h_;
    std::vector<TBulkEndpoint> endpoints_;
};

class HidSide : public IHidBackend {
public:
    explicit HidSide(ScriptedUsbBus &bus) : bus_(bus) {}
    int Init() override { return bus_.HidInit(); }
    int Enumerate(std::vector<THidInterfaceInfo> &list) override { return bus_.HidEnumerate(list); }
    int Open(const QString &path, std::unique_ptr<IHidDevice> &device, THidReportInfo &reports) override
    {
        return bus_.HidOpen(path, device, reports);
    }

private:
    ScriptedUsbBus &bus_;
};

class BulkSide : public IBulkBackend {
public:
    explicit BulkSide(ScriptedUsbBus &bus) : bus_(bus) {}
    int Init() override { return bus_.BulkInit(); }
    int Enumerate(const std::vector<std::pair<int, int>> &devices, std::vector<TBulkInterfaceInfo> &list) override
    {
        return bus_.BulkEnumerate(devices, list);
    }
    int ReadStringDescriptor(const TBulkInterfaceInfo &iface, int index, int language, uint8_t *buffer,
                             int size) override
    {
        return bus_.BulkString(iface, index, language, buffer, size);
    }
    int Open(const QString &path, std::unique_ptr<IBulkDevice> &device) override { return bus_.BulkOpen(path, device); }

private:
    ScriptedUsbBus &bus_;
};

} // namespace

ScriptedUsbBus::ScriptedUsbBus(ManualLinkTime *clock) : clock_(clock) {}

// The controller's wire is cleared first so it no longer calls into this object; queued input is
// dropped last to take its clock events off the shared clock.
ScriptedUsbBus::~ScriptedUsbBus()
{
    if (controller_)
        controller_->wire = nullptr;
    if (installed_) {
        SetUsbBackendFactory(previousFactory_);
        SetUsbLowerBackends(previousBackends_);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto &[name, p] : paths_)
        DropInputLocked(p);
}

// The previous back-ends and factory are kept so the destructor can put them back; options are
// captured by value for every channel the factory later builds.
void ScriptedUsbBus::Install(TUsbOptions options)
{
    TUsbLowerBackends mine;
    mine.hid = std::make_shared<HidSide>(*this);
    mine.bulk = std::make_shared<BulkSide>(*this);
    previousBackends_ = SetUsbLowerBackends(mine);
    previousFactory_ = SetUsbBackendFactory(
        [options](TComm &channel, int kind) { return std::make_unique<TUSB>(channel, kind, options); });
    installed_ = true;
}

// Adding a path that already exists replaces its entry with a fresh one, drops its unread input
// and moves it to the end of the listing order.
void ScriptedUsbBus::AddHid(const ScriptedHidInterface &iface)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Path &p = paths_[iface.path];
    DropInputLocked(p);
    p = Path();
    p.hid = iface;
    order_.removeAll(iface.path);
    order_.append(iface.path);
}

void ScriptedUsbBus::AddBulk(const ScriptedBulkInterface &iface)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Path &p = paths_[iface.path];
    DropInputLocked(p);
    p = Path();
    p.bulk = true;
    p.bulkInfo = iface;
    order_.removeAll(iface.path);
    order_.append(iface.path);
}

// Builds a USB string descriptor: length, type 3, then UTF-16 little-endian units; "AB" gives 6,
// 3, 'A', 0, 'B', 0.
QByteArray ScriptedUsbBus::StringDescriptor(const QString &text)
{
    QByteArray d;
    d.append(char(2 + 2 * text.size()));
    d.append(char(3));
    for (QChar c : text) {
        d.append(char(c.unicode() & 0xFF));
        d.append(char(c.unicode() >> 8));
    }
    return d;
}

// Nodes are handed out three at a time, so the first controller gets /dev/hidraw0..2 at address
// 10, the next /dev/hidraw3..5 at address 11, and a bulk path such as "1-10:1.3".
QString ScriptedUsbBus::AddController(const QString &serial, bool withBulk, int address)
{
    int node;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        node = nextNode_;
        nextNode_ += 3;
    }
    if (address == 0)
        address = 10 + node / 3;
    const char *strings[3] = {"Vyla Controller", "Vyla Debug", "Vyla Console"};
    for (int i = 0; i < 3; ++i) {
        ScriptedHidInterface h;
        h.path = QStringLiteral("/dev/hidraw%1").arg(node + i);
        h.serialNumber = serial;
        h.interfaceString = QString::fromLatin1(strings[i]);
        h.interfaceNumber = i;
        h.address = address;
        AddHid(h);
    }
    QStringList made = {QStringLiteral("/dev/hidraw%1").arg(node), QStringLiteral("/dev/hidraw%1").arg(node + 1),
                        QStringLiteral("/dev/hidraw%1").arg(node + 2)};
    if (withBulk) {
        ScriptedBulkInterface b;
        b.path = QStringLiteral("1-%1:1.3").arg(address);
        b.address = address;
        b.stringDescriptor = StringDescriptor(serial);
        AddBulk(b);
        made.append(b.path);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        serialPaths_[serial] = made;
    }
    return QStringLiteral("/dev/hidraw%1").arg(node);
}

// The entry is only marked absent, not erased, so open handles keep resolving it; waking all
// readers lets blocked reads return -ENODEV.
void ScriptedUsbBus::Remove(const QString &path)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = paths_.find(path);
        if (it == paths_.end())
            return;
        it->second.present = false;
        DropInputLocked(it->second);
        order_.removeAll(path);
    }
    cv_.notify_all();
}

// The paths are taken under the lock, but Remove is called after it is released because Remove
// takes the lock itself.
void ScriptedUsbBus::RemoveSerial(const QString &serial)
{
    QStringList paths;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        paths = serialPaths_.take(serial);
    }
    for (const QString &p : paths)
        Remove(p);
}

void ScriptedUsbBus::SyncWith(ScriptedController &controller, bool withBulk)
{
    const QStringList visible = controller.VisibleBus();
    QStringList present;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        present = serialPaths_.keys();
    }
    for (const QString &s : present)
        if (!visible.contains(s))
            RemoveSerial(s);
    // The listing order follows the controller's bus: what is out of
    // order is plugged in again at the end.
    QStringList order;
    for (const QString &s : visible)
        if (present.contains(s))
            order.append(s);
    int keep = 0;
    while (keep < order.size() && keep < visible.size() && order[keep] == visible[keep])
        ++keep;
    for (int i = keep; i < order.size(); ++i)
        RemoveSerial(order[i]);
    for (int i = keep; i < visible.size(); ++i)
        AddController(visible[i], withBulk);
}

void ScriptedUsbBus::RemoveAll()
{
    // Iterates a copy because Remove edits order_ while the loop runs.
    for (const QString &p : QStringList(order_))
        Remove(p);
}

QStringList ScriptedUsbBus::HidPaths() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    QStringList out;
    for (const QString &name : order_)
        if (!paths_.at(name).bulk)
            out.append(name);
    return out;
}

// A bulk path is matched by the descriptor bytes built from the serial, the same bytes
// AddController stored.
QString ScriptedUsbBus::BulkPathOf(const QString &serial) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const QByteArray d = StringDescriptor(serial);
    for (const QString &name : order_) {
        const Path &p = paths_.at(name);
        if (p.bulk && p.bulkInfo.stringDescriptor == d)
            return name;
    }
    return QString();
}

void ScriptedUsbBus::PushLocked(Path &p, const QByteArray &bytes)
{
    Queued q;
    q.bytes = bytes;
    // The clock may not run past a reply that no one has read yet.
    q.event = clock_ ? clock_->AddEvent(clock_->NowMs()) : 0;
    p.input.push_back(q);
}

void ScriptedUsbBus::DropInputLocked(Path &p)
{
    for (const Queued &q : p.input)
        if (q.event && clock_)
            clock_->RemoveEvent(q.event);
    p.input.clear();
}

// Replies for unknown, removed or unopened paths are dropped, so nothing is queued before the
// program opens the path.
void ScriptedUsbBus::SendRaw(const QString &path, const QList<QByteArray> &reports)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = paths_.find(path);
        if (it == paths_.end() || !it->second.present || it->second.handles == 0)
            return;
        for (const QByteArray &r : reports)
            PushLocked(it->second, r);
    }
    cv_.notify_all();
}

void ScriptedUsbBus::SendBytes(const QString &path, const QByteArray &bytes)
{
    QList<QByteArray> chunks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = paths_.find(path);
        if (it == paths_.end())
            return;
        const Path &p = it->second;
        if (p.bulk) {
            chunks.append(bytes);
        } else {
            // Each HID report carries a count byte and room payload bytes, plus a leading report
            // ID 1 when numbered; with inputLength 64, 100 bytes become two reports with counts 62
            // and 38, the second padded with 24 zeros.
            const int room = p.hid.inputLength - 2;
            for (int at = 0; at < bytes.size(); at += room) {
                const QByteArray part = bytes.mid(at, room);
                QByteArray report;
                if (p.hid.numbered)
                    report.append(char(1));
                report.append(char(part.size()));
                report.append(part);
                report.append(QByteArray(room - int(part.size()), '\0'));
                chunks.append(report);
            }
        }
    }
    SendRaw(path, chunks);
}

QList<QByteArray> ScriptedUsbBus::Written(const QString &path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = paths_.find(path);
    return it == paths_.end() ? QList<QByteArray>() : it->second.written;
}

// Assumes the layout Write parses: byte 1 holds the count and the payload starts at byte 2;
// shorter reports are skipped.
QByteArray ScriptedUsbBus::WrittenPayload(const QString &path) const
{
    QByteArray out;
    for (const QByteArray &r : Written(path))
        if (r.size() >= 2)
            out.append(r.mid(2, uint8_t(r[1])));
    return out;
}

// Each queued value replaces the result of one later write, in order; a negative value makes that
// write fail with that errno.
void ScriptedUsbBus::QueueWriteResults(const QList<int> &results)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (int r : results)
        writeResults_.push_back(r);
}

int ScriptedUsbBus::WriteAttempts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return writeAttempts_;
}

int ScriptedUsbBus::OpenHandles(const QString &path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = paths_.find(path);
    return it == paths_.end() ? 0 : it->second.handles;
}

int ScriptedUsbBus::WaitingReads(const QString &path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = paths_.find(path);
    return it == paths_.end() ? 0 : it->second.waiting;
}

int ScriptedUsbBus::CancelledReads() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_;
}

void ScriptedUsbBus::Attach(ScriptedController &controller)
{
    controller_ = &controller;
    // Replies go to the path recorded by the latest ToController; the lock is held only to read it
    // since SendBytes locks on its own.
    controller.wire = [this](const QByteArray &bytes) {
        QString path;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            path = replyPath_;
        }
        SendBytes(path, bytes);
    };
}

// The reply path is set before Feed so replies the controller produces while it is fed go back on
// the path that wrote.
void ScriptedUsbBus::ToController(const QString &path, const QByteArray &bytes)
{
    if (!controller_ || bytes.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        replyPath_ = path;
    }
    controller_->Feed(bytes);
}

// ---- backend side

int ScriptedUsbBus::HidInit()
{
    return hidInitError;
}

int ScriptedUsbBus::HidEnumerate(std::vector<THidInterfaceInfo> &list)
{
    list.clear();
    // The hook runs before the lock is taken, so it may add or remove paths and see them in this
    // listing.
    if (onEnumerate)
        onEnumerate(*this);
    if (hidEnumerateError != 0)
        return hidEnumerateError;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const QString &name : order_) {
        const Path &p = paths_.at(name);
        if (p.bulk || !p.present)
            continue;
        THidInterfaceInfo i;
        i.path = p.hid.path;
        i.vendorId = p.hid.vendorId;
        i.productId = p.hid.productId;
        i.manufacturer = p.hid.manufacturer;
        i.product = p.hid.product;
        i.serialNumber = p.hid.serialNumber;
        i.interfaceString = p.hid.interfaceString;
        i.interfaceNumber = p.hid.interfaceNumber;
        i.bus = p.hid.bus;
        i.address = p.hid.address;
        list.push_back(i);
        // listTwice reports every interface twice, to exercise duplicate handling in the caller.
        if (listTwice)
            list.push_back(i);
    }
    return 0;
}

int ScriptedUsbBus::HidOpen(const QString &path, std::unique_ptr<IHidDevice> &device, THidReportInfo &reports)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = paths_.find(path);
    // Missing, removed and bulk paths fail with a positive ENOENT, unlike the negative errno codes
    // of reads and writes.
    if (it == paths_.end() || !it->second.present || it->second.bulk)
        return ENOENT;
    Path &p = it->second;
    if (p.hid.openError != 0)
        return p.hid.openError;
    ++p.opens;
    // Each open of a channel opens the path twice: the second is the reader's.
    if (p.opens % 2 == 0 && p.hid.readOpenError != 0)
        return p.hid.readOpenError;
    reports.inputLength = p.hid.inputLength;
    reports.outputLength = p.hid.outputLength;
    reports.numbered = p.hid.numbered;
    // The handle count only rises on success; SendRaw needs it above zero and Closed drops the
    // input when it reaches zero.
    ++p.handles;
    device = std::make_unique<HidDevice>(*this, path, p.hid.numbered);
    return 0;
}

int ScriptedUsbBus::BulkInit()
{
    return bulkInitError;
}

int ScriptedUsbBus::BulkEnumerate(const std::vector<std::pair<int, int>> &devices, std::vector<TBulkInterfaceInfo> &list)
{
    list.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    for (const QString &name : order_) {
        const Path &p = paths_.at(name);
        if (!p.bulk || !p.present)
            continue;
        bool wanted = false;
        // Only bulk paths whose bus and address appear in the requested device list are reported.
        for (const auto &[b, a] : devices)
            wanted = wanted || (b == p.bulkInfo.bus && a == p.bulkInfo.address);
        if (!wanted)
            continue;
        TBulkInterfaceInfo i;
        i.path = p.bulkInfo.path;
        i.bus = p.bulkInfo.bus;
        i.address = p.bulkInfo.address;
        i.interfaceNumber = p.bulkInfo.interfaceNumber;
        list.push_back(i);
    }
    return 0;
}

int ScriptedUsbBus::BulkString(const TBulkInterfaceInfo &iface, int index, int language, uint8_t *buffer, int size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = paths_.find(iface.path);
    if (it == paths_.end() || !it->second.present)
        return -ENODEV;
    const Path &p = it->second;
    if (p.bulkInfo.stringError != 0)
        return -p.bulkInfo.stringError;
    // Only string index 3 in language 0x0409 is served; anything else fails with -EPIPE, and the
    // copy is cut to the buffer size.
    if (index != 3 || language != 0x0409)
        return -EPIPE;
    const int n = std::min<int>(size, int(p.bulkInfo.stringDescriptor.size()));
    std::copy_n(p.bulkInfo.stringDescriptor.constData(), n, buffer);
    return n;
}

int ScriptedUsbBus::BulkOpen(const QString &path, std::unique_ptr<IBulkDevice> &device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = paths_.find(path);
    if (it == paths_.end() || !it->second.present || !it->second.bulk)
        return ENOENT;
    Path &p = it->second;
    if (p.bulkInfo.openError != 0)
        return p.bulkInfo.openError;
    ++p.handles;
    device = std::make_unique<BulkDevice>(*this, path, p.bulkInfo.endpoints);
    return 0;
}

int ScriptedUsbBus::Read(Handle &h, uint8_t *buffer, int size, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // A reader that waits again has appended what it took before (reads
    // without waiting belong to the same batch): the clock may go on.
    if (timeoutMs != 0) {
        for (uint64_t e : h.pendingEvents)
            if (e && clock_)
                clock_->RemoveEvent(e);
        h.pendingEvents.clear();
    }
    Path &p = paths_.at(h.path);
    auto ready = [&] { return !p.present || !p.input.empty() || h.cancelled || h.woken; };
    ++p.waiting;
    // Negative waits forever, positive waits at most 100 ms whatever is asked, zero does not wait
    // at all.
    if (timeoutMs < 0)
        cv_.wait(lock, ready);
    else if (timeoutMs > 0)
        cv_.wait_for(lock, std::chrono::milliseconds(std::min(timeoutMs, 100)), ready);
    --p.waiting;
    // Cancellation is checked before wake-up and before removal, and the flag is not reset, so
    // every later read on this handle returns -ECANCELED.
    if (h.cancelled)
        return -ECANCELED;
    if (h.woken) {
        h.woken = false;
        return 0;
    }
    if (!p.present)
        return -ENODEV;
    if (p.input.empty())
        return 0;
    Queued &q = p.input.front();
    const int n = std::min<int>(size, int(q.bytes.size()));
    std::copy_n(q.bytes.constData(), n, buffer);
    // A bulk read shorter than the queued chunk leaves the rest queued with its clock event; a HID
    // report is always taken whole and any excess is discarded.
    if (p.bulk && n < int(q.bytes.size())) {
        q.bytes.remove(0, n);
        return n;
    }
    // The taken reply's event moves to the handle, holding the clock until the reader waits again
    // or closes.
    h.pendingEvents.push_back(q.event);
    p.input.pop_front();
    return n;
}

int ScriptedUsbBus::Write(Handle &h, const uint8_t *data, int n, int &transferred)
{
    QByteArray forController;
    int result;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Attempts are counted before any check, so writes to a removed path and scripted failures
        // are included.
        ++writeAttempts_;
        Path &p = paths_.at(h.path);
        transferred = 0;
        if (!p.present)
            return -ENODEV;
        result = n;
        if (!writeResults_.empty()) {
            result = writeResults_.front();
            writeResults_.pop_front();
        }
        if (result < 0)
            return result;
        const QByteArray bytes(reinterpret_cast<const char *>(data), n);
        if (keepRecord.load())
            p.written.append(bytes);
        transferred = result;
        if (p.bulk) {
            forController = bytes.left(result);
        } else if (n >= 2 && result == n) {
            const int count = uint8_t(bytes[1]);
            p.pending.append(bytes.mid(2, count));
            if (count < n - 2) {
                forController = p.pending;
                p.pending.clear();
            }
        }
    }
    // The intercept hook runs outside the lock and can take the bytes itself, in which case the
    // controller never sees them.
    if (!forController.isEmpty() && intercept && intercept(*this, h.path, forController))
        return result;
    ToController(h.path, forController);
    return result;
}

void ScriptedUsbBus::Cancel(Handle &h)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Path &p = paths_.at(h.path);
        // A bulk path that ignores cancels only counts the attempt, so its reader keeps waiting; a
        // HID wake ends just one wait, returning 0.
        if (p.bulk && p.bulkInfo.ignoresCancel) {
            ++cancelled_;
        } else if (p.bulk) {
            h.cancelled = true;
            ++cancelled_;
        } else {
            h.woken = true;
        }
    }
    cv_.notify_all();
}

void ScriptedUsbBus::Closed(Handle &h)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (uint64_t e : h.pendingEvents)
        if (e && clock_)
            clock_->RemoveEvent(e);
    h.pendingEvents.clear();
    Path &p = paths_.at(h.path);
    // When the last handle closes, unread input is dropped with its clock events, so a later open
    // starts with an empty queue.
    if (--p.handles <= 0) {
        p.handles = 0;
        DropInputLocked(p);
    }
}

} // namespace vylatest
