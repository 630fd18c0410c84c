#pragma once
// A USB bus for tests, behind the same lower interfaces as the machine's
// hidapi and libusb backends: HID interfaces that hand raw input reports
// (as hidraw does: without the id byte when reports are not numbered) and
// vendor interfaces with bulk pipes. A scripted controller can answer the
// host's bytes; its replies come back framed into input reports or bulk-in
// transfers. While a reply waits to be read, the manual clock holds still.
#include "device/usb/Usb.h"
#include "tests/device/ManualLinkTime.h"
#include "tests/device/ScriptedController.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace vylatest {

struct ScriptedHidInterface {
    QString path;
    uint16_t vendorId = 0x2E8A;
    uint16_t productId = 0x0101;
    QString manufacturer = QStringLiteral("Talvener");
    QString product = QStringLiteral("Vyla Controller");
    QString serialNumber;
    QString interfaceString;
    int interfaceNumber = 0;
    int bus = 1;
    int address = 5;
    int inputLength = 65;
    int outputLength = 65;
    bool numbered = false;
    int openError = 0;     // every open fails with it
    int readOpenError = 0; // the second open of the path fails with it
};

struct ScriptedBulkInterface {
    QString path;
    int bus = 1;
    int address = 5;
    int interfaceNumber = 3;
    QByteArray stringDescriptor; // string 3 as the device returns it
    int stringError = 0;         // reading it fails with this errno
    std::vector<TBulkEndpoint> endpoints = {{0x81, 2, 64}, {0x02, 2, 64}};
    int openError = 0;
    bool ignoresCancel = false; // a cancelled read keeps waiting (a stuck stack)
};

class ScriptedUsbBus {
public:
    explicit ScriptedUsbBus(ManualLinkTime *clock = nullptr);
    ~ScriptedUsbBus();
    ScriptedUsbBus(const ScriptedUsbBus &) = delete;
    ScriptedUsbBus &operator=(const ScriptedUsbBus &) = delete;

    // Puts this bus under every TUSB made from now on (with these options).
    void Install(TUsbOptions options = TUsbOptions());

    // ---- the machine
    int hidInitError = 0;
    int hidEnumerateError = 0;
    int bulkInitError = 0;
    // Called at the start of each HID enumeration (the test may change the
    // bus there).
    std::function<void(ScriptedUsbBus &)> onEnumerate;
    // Every HID interface is listed twice (one record per collection).
    bool listTwice = false;

    // ---- the devices
    void AddHid(const ScriptedHidInterface &iface);
    void AddBulk(const ScriptedBulkInterface &iface);
    // A controller's device, debug and console interfaces (paths
    // "/dev/hidraw<n>"), optionally a bulk interface; returns the device path.
    QString AddController(const QString &serial, bool withBulk = false, int address = 0);
    // Makes the bus show the controllers the scripted controller's bus shows
    // (its restart model): new ones get new paths at the end, gone ones are
    // unplugged.
    void SyncWith(ScriptedController &controller, bool withBulk);
    // Unplugs every interface of a serial number.
    void RemoveSerial(const QString &serial);
    // Unplugs an interface: listed no more, its open handles fail with ENODEV.
    void Remove(const QString &path);
    void RemoveAll();
    QStringList HidPaths() const;
    QString BulkPathOf(const QString &serial) const;
    // A UTF-16 string descriptor of text (as a device returns it).
    static QByteArray StringDescriptor(const QString &text);

    // ---- traffic
    // Input reports exactly as the stack hands them, queued at once.
    void SendRaw(const QString &path, const QList<QByteArray> &reports);
    // Bytes framed into input reports (HID) or one bulk-in transfer.
    void SendBytes(const QString &path, const QByteArray &bytes);
    // What the host wrote on a path: each report or transfer (a zero-length
    // packet as an empty array). A benchmark that sends megabytes turns the
    // record off, as a real bus keeps none.
    std::atomic<bool> keepRecord{true};
    QList<QByteArray> Written(const QString &path) const;
    // The payload bytes of the host's HID reports on a path.
    QByteArray WrittenPayload(const QString &path) const;
    // Results of the next writes on any path (bytes written or -errno for
    // HID; for bulk: -errno, or a byte count below n for a short transfer).
    void QueueWriteResults(const QList<int> &results);
    int WriteAttempts() const;
    int OpenHandles(const QString &path) const;
    int CancelledReads() const;
    // Reads waiting on a path right now.
    int WaitingReads(const QString &path) const;

    // The controller answers what arrives on a controller's device or bulk
    // path; its replies go back on the path it was last written on. HID
    // payload goes to it a write at a time: up to the first report that is
    // not full.
    void Attach(ScriptedController &controller);
    // Sees what the host writes on any HID path before the controller
    // does (a test's stand-in for another channel, e.g. the VM's debug
    // agent); true keeps it from the controller. Runs on the writer's
    // thread, outside the bus's lock.
    std::function<bool(ScriptedUsbBus &, const QString &path, const QByteArray &payload)> intercept;

    // ---- backend side
    struct Handle;
    int HidInit();
    int HidEnumerate(std::vector<THidInterfaceInfo> &list);
    int HidOpen(const QString &path, std::unique_ptr<IHidDevice> &device, THidReportInfo &reports);
    int BulkInit();
    int BulkEnumerate(const std::vector<std::pair<int, int>> &devices, std::vector<TBulkInterfaceInfo> &list);
    int BulkString(const TBulkInterfaceInfo &iface, int index, int language, uint8_t *buffer, int size);
    int BulkOpen(const QString &path, std::unique_ptr<IBulkDevice> &device);
    int Read(Handle &h, uint8_t *buffer, int size, int timeoutMs);
    int Write(Handle &h, const uint8_t *data, int n, int &transferred);
    void Cancel(Handle &h);
    void Closed(Handle &h);

private:
    struct Queued {
        QByteArray bytes;
        uint64_t event = 0;
    };
    struct Path {
        bool present = true;
        bool bulk = false;
        ScriptedHidInterface hid;
        ScriptedBulkInterface bulkInfo;
        std::deque<Queued> input;
        int handles = 0;
        int opens = 0;
        int waiting = 0;
        QList<QByteArray> written;
        QByteArray pending; // payload of the reports of a write not yet ended
    };
    void PushLocked(Path &p, const QByteArray &bytes);
    void DropInputLocked(Path &p);
    void ToController(const QString &path, const QByteArray &bytes);

    ManualLinkTime *clock_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::map<QString, Path> paths_;
    QStringList order_; // listing order
    std::deque<int> writeResults_;
    int writeAttempts_ = 0;
    int cancelled_ = 0;
    int nextNode_ = 0;
    ScriptedController *controller_ = nullptr;
    QString replyPath_;
    QMap<QString, QStringList> serialPaths_; // paths AddController made per serial
    bool installed_ = false;
    TUsbLowerBackends previousBackends_;
    UsbBackendFactory previousFactory_;
};

} // namespace vylatest
