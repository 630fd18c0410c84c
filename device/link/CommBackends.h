#pragma once
// The seams between TComm and the transports. Each transport implements one
// of these interfaces; its receiving side appends to the channel through
// TComm::Lock/AppendByte/Unlock (or AppendBytes) and reports a lost link
// through TComm::ReportLinkLost. Until a real transport is installed, the
// channel uses a stand-in that fails honestly (no invented device).
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TComm;

// One entry of the shared USB device list.
struct TUsbDeviceInfo {
    QString serialNumber; // the USB serial-number descriptor text (8-bit): the device's id
    QString path;         // the transport's own path of the device interface
    bool winUsb = false;  // the device offers the bulk (WinUSB) interface
    QString winUsbPath;   // the bulk interface, when winUsb
    QString debugPath;    // the debug interface (channel 1), empty if none
    QString consolePath;  // the console interface (channel 2), empty if none
    QString manufacturer;
    QString product;
};

// One entry of the Ethernet device list.
struct TEthernetDeviceInfo {
    QByteArray name;          // the 24-byte name field the device reports
    uint8_t address[4] = {};  // IPv4 address
    bool usable = true;       // no cancelled password, access allowed
    bool refused = false;     // the user declined to take over another computer's connection
};

// Serial port (channel 0 only). Open and the rate operations may throw the
// serial layer's exceptions; the others report through the channel's error.
class ISerialBackend {
public:
    virtual ~ISerialBackend() = default;
    virtual bool Open(const QString &portName, int baudRate) = 0;
    // After a failed Open: whether the serial layer reported an error itself.
    virtual bool LastOpenReportedError() const = 0;
    virtual bool Close() = 0;
    virtual bool Write(const uint8_t *data, int n) = 0;
    virtual bool Abort() = 0;
    virtual bool SetBaudRate(int rate) = 0;
    virtual bool GetBaudRate(int &rate) = 0;
    virtual bool TestBaudRate(int rate) = 0;
    virtual void SetIgnoreCts(bool ignore) = 0;
};

// USB device interface of one channel: channel kind 1 (device), 2 (debug),
// 3 (console). The list belongs to channel 0 and is shared by all three.
class IUsbBackend {
public:
    virtual ~IUsbBackend() = default;
    // Fills (channel kind 1) or attaches to (kinds 2, 3) the shared list;
    // returns the number of devices or -1 on error (the channel's error set).
    virtual int Enumerate(std::vector<TUsbDeviceInfo> &list) = 0;
    virtual bool Open(int index, bool forceHid) = 0;
    virtual bool Close() = 0;
    virtual bool Write(const uint8_t *data, int n, int timeoutMs) = 0;
    // List index of the open device, -1 when none.
    virtual int OpenIndex() const = 0;
    virtual bool IsWinUsb() const = 0;
    // As IEthernetBackend::ReceiveOnCaller: waits up to ms on the calling
    // thread for the device's bytes and queues them; false when the caller
    // must wait for the queue instead.
    virtual bool ReceiveOnCaller(int ms)
    {
        (void)ms;
        return false;
    }
};

// Ethernet (channel 0 only).
class IEthernetBackend {
public:
    virtual ~IEthernetBackend() = default;
    virtual int Enumerate(std::vector<TEthernetDeviceInfo> &list) = 0;
    // asked becomes true when the user was asked to take over a connection
    // of another computer.
    virtual bool Open(int index, bool &asked) = 0;
    virtual bool Close() = 0;
    virtual bool Write(const uint8_t *data, int n) = 0;
    virtual int OpenIndex() const = 0;
    virtual void SetReplyTimeout(int ms) = 0;
    // The device's state query: true when it answered.
    virtual bool Ping() = 0;
    virtual bool IsQuerying() const = 0;
    virtual void ReportConnectionLost() = 0;
    // Waits up to ms on the calling thread for the session's bytes and puts
    // what arrived into the channel's queue, so a request's reply needs no
    // other thread. False when the transport cannot do that now: the caller
    // waits for the queue instead.
    virtual bool ReceiveOnCaller(int ms)
    {
        (void)ms;
        return false;
    }
};

// The simulator host: carries bytes of channel 0, 1 or 2 to the plug-in.
class ISimulatorChannelHost {
public:
    virtual ~ISimulatorChannelHost() = default;
    virtual bool SendToChannel(int channel, const uint8_t *data, int n, int timeoutMs) = 0;
    virtual void AbortChannel(int channel) = 0;
    // True while the firmware has been started (or restarted) and has not
    // passed its start-up step: what reaches it now is dropped. A host whose
    // firmware has no such step says false.
    virtual bool FirmwareStarting() const { return false; }
};

using SerialBackendFactory = std::function<std::unique_ptr<ISerialBackend>(TComm &channel)>;
using UsbBackendFactory = std::function<std::unique_ptr<IUsbBackend>(TComm &channel, int channelKind)>;
using EthernetBackendFactory = std::function<std::unique_ptr<IEthernetBackend>(TComm &channel)>;

// Installs the factory a channel uses when it is constructed (null: the
// honest stand-in). Returns the previous factory.
SerialBackendFactory SetSerialBackendFactory(SerialBackendFactory factory);
UsbBackendFactory SetUsbBackendFactory(UsbBackendFactory factory);
EthernetBackendFactory SetEthernetBackendFactory(EthernetBackendFactory factory);

// The simulator host, installed by the simulator while it runs (null: none).
ISimulatorChannelHost *SetSimulatorChannelHost(ISimulatorChannelHost *host);
ISimulatorChannelHost *GetSimulatorChannelHost();

// The serial rule every place shares: a rate below 300 baud (0, negative,
// garbage in the settings) is never used.
bool IsUsableSerialBaudRate(int64_t rate);
