#pragma once
// TUSB: a channel's USB HID interface. A controller shows up as up to three
// HID interfaces told apart by their product strings (device, debug,
// console: channel kinds 1, 2, 3); the three channels share one device list
// keyed by serial number. Bytes travel in HID reports: byte 0 the report id
// (0), byte 1 the payload count, then the payload, the rest zero. Channel
// kind 1 prefers the controller's bulk interface (TWinUSB) when it has one.
#include "device/link/CommBackends.h"
#include "device/usb/UsbBackend.h"
#include "device/usb/UsbReadThread.h"

#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

class TComm;
class TWinUSB;

// The command-line switches the USB transports read ("/debug=usb", "/nrs",
// "/tb"; each argument compared whole, without regard to case).
struct TUsbOptions {
    bool debug = false;
    bool nrs = false;
    bool tb = false;
    static TUsbOptions FromArguments(const QStringList &arguments);
    // This program's arguments and debug areas.
    static TUsbOptions FromProgram();
};

class TUSB : public IUsbBackend {
public:
    TUSB(TComm &comm, int channelKind, TUsbOptions options = TUsbOptions::FromProgram(),
         TUsbLowerBackends backends = GetUsbLowerBackends());
    ~TUSB() override;
    TUSB(const TUSB &) = delete;
    TUSB &operator=(const TUSB &) = delete;

    bool LoadHid();
    int Enumerate(std::vector<TUsbDeviceInfo> &list) override;
    bool Open(int index, bool forceHid) override;
    bool Close() override;
    bool Write(const uint8_t *data, int n, int timeoutMs) override;
    // The open device's place in the current list, found again by its serial
    // number after every enumeration (-1 when closed or gone).
    int OpenIndex() const override;
    bool IsWinUsb() const override { return IsWinUsbOpen(); }
    // The device channel's HID reports are read by the thread that waits for
    // a reply while one waits, so a request's reply needs no hand-over; the
    // reading thread stands aside meanwhile and takes what comes unasked.
    bool ReceiveOnCaller(int ms) override;

    bool IsOpen() const;
    bool IsWinUsbOpen() const;
    std::optional<TUsbDeviceInfo> GetEntry(int index) const;
    // The entry as it was when the device was opened.
    std::optional<TUsbDeviceInfo> CurrentEntry() const;

    // Test window: the tests look inside through these; the program does not call them.
    int InputReportLength() const { return inputLength_; }
    int OutputReportLength() const { return outputLength_; }

    // Whether a product string is listed for this channel kind.
    bool AcceptsProduct(const QString &product) const;

    // The largest report length accepted from a device (id byte included).
    static constexpr int kMaxReportLength = 16385;

private:
    // The open HID read handle and who reads it: the reading thread or a
    // waiting caller, one at a time under `read`, so reports enter the queue
    // in the order they came. Shared with the reading thread, which may
    // outlive this object.
    struct THidReading {
        std::shared_ptr<IHidDevice> device;
        int inputLength = 0;
        bool debug = false;
        std::mutex read;
        std::vector<uint8_t> buffer; // under `read`
        bool ended = false;          // under `read`: the loss is reported
        std::atomic<int> callersWaiting{0};
        std::atomic<int64_t> lastCallerMs{INT64_MIN / 2};
        std::mutex asideMutex;
        std::condition_variable aside;
        bool CallerActive() const;
        void WakeAside();
    };
    void Debug(const QString &text) const;
    // A scan's debug lines go to the log only when they differ from the
    // last scan's: the idle re-enumeration would repeat them every second.
    void LogScan(const QStringList &lines);
    QStringList lastScanLog_;
    void ReadLoop(TUsbReadThread::Context &context, const std::shared_ptr<THidReading> &reading);
    // Runs a step that touches the channel; false when it may not run.
    using TGuard = std::function<bool(const std::function<void()> &)>;
    // Reads one report within timeoutMs and what else waits, and queues their
    // payload through guard; under reading.read. 0 when nothing came, -errno
    // on a failure (the reports read before it are queued).
    static int ReadReportsLocked(THidReading &reading, TComm &comm, int timeoutMs, const TGuard &guard);
    void LoseLink(TUsbReadThread::Context &context, int systemCode);
    bool LinkLostRecorded();

    TComm &comm_;
    const int kind_;
    const TUsbOptions options_;
    TUsbLowerBackends backends_;
    std::unique_ptr<TWinUSB> winUsb_;
    bool hidLoaded_ = false;

    mutable std::mutex openMutex_;
    std::optional<TUsbDeviceInfo> openEntry_;
    std::mutex writeMutex_;
    std::shared_ptr<IHidDevice> writeDevice_;
    std::shared_ptr<THidReading> reading_; // under writeMutex_
    TUsbReadThread reader_;
    std::atomic<bool> hidOpen_{false};
    std::atomic<bool> linkLost_{false};
    int inputLength_ = 0;
    int outputLength_ = 0;
    // Where each listed controller sits on the bus (channel kind 1), for
    // the bulk interface search.
    std::map<QString, std::pair<int, int>> busAddress_;

    friend class TWinUSB;
};

// Makes every channel made from now on use the machine's USB stack. Returns
// the factory that was installed before.
UsbBackendFactory InstallUsbTransport();
// Installs it only when no other USB backend is installed (a test's
// scripted controller stays in place).
void InstallUsbTransportIfNone();
