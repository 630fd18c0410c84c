#pragma once
// TComm: one channel through which the program exchanges bytes with a
// controller or the simulator, whatever transport carries them. Channel 0 is
// the primary channel of the device session; it creates channels 1 (Java
// debugger) and 2 (Java console) and owns the shared USB device list.
#include "device/link/CommBackends.h"
#include "device/link/LinkTime.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

enum TPortKind : int {
    pk_none = 0,
    pk_usb = 1,
    pk_serial = 2,
    pk_ethernet = 3,
    pk_simulator = 4,
};

// An error of a channel, as a value: texts, code (0..36) and system code
// (errno, 0 when none).
struct TCommErrorRecord {
    QString message;
    unsigned code = 0;
    QString systemText;
    int systemCode = 0;
};

// What a channel tells its owner on the GUI thread.
enum TCommEventKind : int {
    ce_received = 1,   // bytes were queued; tick = tick of the last notification
    ce_link_lost = 2,  // the link was lost or a read failed
    ce_port_error = 3, // a port or write error
};

struct TCommEvent {
    int kind = 0;
    int64_t tick = 0;
    TCommErrorRecord error;
    int channel = 0;
};

class TComm {
public:
    // Channel 0 also creates channels 1 and 2.
    explicit TComm(int channel = 0);
    ~TComm();
    TComm(const TComm &) = delete;
    TComm &operator=(const TComm &) = delete;

    // The program-wide channels (null while no channel 0 exists).
    static TComm *Primary();
    static TComm *DebugChannel();
    static TComm *ConsoleChannel();
    // Whether the primary channel is open on the simulator: any thread.
    static bool PrimaryIsSimulator();

    int Channel() const { return channel_; }

    // ---- errors
    void ClearError();
    // Records code and system code with their texts; true only when both are 0.
    bool SetError(unsigned code, int systemCode = 0, const QString &text = QString());
    static QString MessageText(unsigned code, const QString &text = QString());
    static QString SystemErrorText(int systemCode);
    TCommErrorRecord ErrorRecord() const;
    unsigned ErrorCode() const;
    int SystemCode() const;
    TCommErrorRecord AsyncErrorRecord() const;
    // Receivers: records an error in the asynchronous record; a waiting read
    // ends with it.
    void SetAsyncError(unsigned code, int systemCode = 0, const QString &text = QString());
    // Receivers: records the lost link and tells the owner (event kind 2).
    void ReportLinkLost(unsigned code, int systemCode = 0);
    // The same with a transport's own system text (the port layer's text
    // rather than the program's text of the code).
    void ReportLinkLost(const TCommErrorRecord &record);
    // Records a transport's ready-made record as the current error; true
    // only when it holds no error.
    bool SetErrorRecord(const TCommErrorRecord &record);
    // Tells the owner about an error (kind 2 or 3) with a copy of the record.
    void PostErrorEvent(int kind, const TCommErrorRecord &record);
    void PostEvent(const TCommEvent &event);

    // ---- receive queue (receivers)
    void Lock();
    void AppendByte(uint8_t byte); // only between Lock and Unlock
    void Unlock();                 // leaves the lock, then notifies
    void AppendBytes(const uint8_t *data, size_t n);
    void NotifyReceived();

    // The owner's event handler, called on the GUI thread.
    void SetEventHandler(std::function<void(const TCommEvent &)> handler);
    void SetNotifyEnabled(bool on);
    // Received-data callback (Java console on channel 2); called by the
    // receivers that promise it, on their thread.
    void SetReceivedCallback(std::function<void(TComm &)> callback);
    void CallReceivedCallback();

    // ---- reading
    int ReadTimeout(uint8_t *buffer, int n, int timeoutMs);
    int Read(uint8_t *buffer, int n);
    int ReadByte();
    int RxCount();
    int BytesWaiting();
    void Purge();
    // Waits until bytes are queued, an asynchronous error is recorded, the
    // channel closes, `stop` turns true, WakeReaders is called, or the clock
    // reaches deadlineMs. Returns whether bytes are waiting.
    bool WaitForData(int64_t deadlineMs, const std::function<bool()> &stop = {});
    void WakeReaders();

    // ---- opening and closing
    int EnumerateUsb();
    bool OpenUsb(int index, bool forceHid);
    bool OpenSerial(const QString &portName, int baudRate);
    int EnumerateEthernet();
    bool OpenEthernet(int index, bool &asked);
    bool OpenSimulator();
    bool Close();
    bool IsOpen() const { return open_.load(); }
    int PortKind() const { return portKind_.load(); }
    bool SerialFailed() const { return serialFailed_.load(); }

    // ---- writing
    bool WriteTimeout(const uint8_t *data, int n, int timeoutMs);
    bool Write(const uint8_t *data, int n);
    bool Abort();
    // An open simulator channel whose firmware is starting and drops what
    // is written to it (ISimulatorChannelHost::FirmwareStarting).
    bool PeerStarting() const;

    // ---- serial only
    bool SetBaudRate(int rate);
    bool GetBaudRate(int &rate);
    bool TestBaudRate(int rate);
    void SetIgnoreCts(bool ignore);
    bool IgnoreCts() const { return ignoreCts_.load(); }

    // ---- queries
    std::optional<TUsbDeviceInfo> GetUsbDevice(int index) const;
    std::optional<TUsbDeviceInfo> CurrentUsbDevice() const;
    int UsbDeviceIndex() const;
    int UsbDeviceCount() const;
    bool IsWinUsb() const;
    std::optional<TEthernetDeviceInfo> GetEthernetDevice(int index) const;
    std::optional<TEthernetDeviceInfo> CurrentEthernetDevice() const;
    int EthernetDeviceIndex() const;
    bool EthernetDeviceUsable(int index) const;
    // The Ethernet transport keeps its marks of the list entries here.
    void SetEthernetDeviceMarks(int index, bool usable, bool refused);
    void SetTimeout(int ms);

    // The Ethernet transport of channel 0 (null elsewhere).
    IEthernetBackend *Ethernet() const { return ethernet_.get(); }

    // Test window: lets the tests look inside; the program does not call these.
    QString ErrorMessage() const;
    QString SystemText() const;

private:
    TComm(int channel, TComm *primary);
    bool WaitWhileOpen();
    void OnNotifyTimer();
    // Lets the transport read on the waiting thread for at most the time
    // to the deadline (in slices, so a wake-up is seen soon); `lock` is
    // released meanwhile. False: wait for the queue as usual.
    bool ReceiveOnCaller(std::unique_lock<std::mutex> &lock, int64_t deadlineMs);

    const int channel_;
    TComm *primary_ = nullptr; // channel 0 (this for channel 0)

    mutable std::mutex mutex_; // guards the queue and both error records
    std::condition_variable dataArrived_;
    std::deque<uint8_t> queue_;
    TCommErrorRecord error_;
    TCommErrorRecord asyncError_;
    uint64_t wakeCount_ = 0;

    struct NotifyTarget {
        std::mutex mutex;
        std::function<void(const TCommEvent &)> handler;
    };
    std::shared_ptr<NotifyTarget> notify_;
    std::atomic<bool> notifyEnabled_{false};
    std::atomic<int64_t> lastNotifyTick_{INT64_MIN / 2};
    TLinkTimer notifyTimer_;

    std::mutex callbackMutex_;
    std::function<void(TComm &)> receivedCallback_;

    int readTimeoutMs_ = 250;
    std::atomic<int> ackTimeoutMs_{1000};
    int writeTimeoutMs_ = 2000;
    std::atomic<bool> ignoreCts_{false};
    std::atomic<bool> open_{false};
    std::atomic<int> portKind_{pk_none};
    std::atomic<bool> serialFailed_{false};

    std::unique_ptr<IUsbBackend> usb_;
    std::unique_ptr<IEthernetBackend> ethernet_;
    std::unique_ptr<ISerialBackend> serial_;

    // Channel 0 only: the shared lists and the other two channels.
    mutable std::mutex listMutex_;
    std::vector<TUsbDeviceInfo> usbList_;
    std::vector<TEthernetDeviceInfo> ethernetList_;
    std::unique_ptr<TComm> debug_;
    std::unique_ptr<TComm> console_;
};
