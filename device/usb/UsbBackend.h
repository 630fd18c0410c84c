#pragma once
// The lower layer of the USB transports: what TUSB and TWinUSB need from the
// machine's HID and bulk USB stacks. The transports hold the protocol logic
// and call only these interfaces; the hidapi and libusb backends are the
// program's implementations, and tests put a scripted device behind them
// (no USB device exists on the build machines). Failures are errno values.
#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// One HID interface as the machine lists it.
struct THidInterfaceInfo {
    QString path;            // what Open takes ("/dev/hidraw3")
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    QString manufacturer;    // the device's strings
    QString product;
    QString serialNumber;
    QString interfaceString; // the interface's own string, empty if none
    int interfaceNumber = -1;
    int bus = 0;             // USB bus number and device address, 0 when not on USB
    int address = 0;
};

// What opening a HID interface tells about its reports.
struct THidReportInfo {
    int inputLength = 0;  // largest input report in bytes, the id byte included
    int outputLength = 0; // likewise for output reports
    bool numbered = false;
};

// One open HID handle; used by one thread at a time.
class IHidDevice {
public:
    virtual ~IHidDevice() = default;
    // Reads one input report into buffer, always with the report id at byte
    // 0 (0 for devices without numbered reports). Returns its length, 0 when
    // none came within timeoutMs, or -errno.
    virtual int Read(uint8_t *buffer, int size, int timeoutMs) = 0;
    // Writes one output report as built (byte 0 = report id). Returns the
    // bytes written or -errno.
    virtual int Write(const uint8_t *report, int n) = 0;
    // Ends a waiting Read early where the stack allows it (else the read's
    // own time-out ends it).
    virtual void WakeReader() {}
};

class IHidBackend {
public:
    virtual ~IHidBackend() = default;
    // 0 or errno.
    virtual int Init() = 0;
    // Every HID interface present (a path listed once). 0 or errno.
    virtual int Enumerate(std::vector<THidInterfaceInfo> &list) = 0;
    // Opens a path for reading and writing. 0 or errno (EPROTO: the report
    // descriptor is missing, too large or unreadable).
    virtual int Open(const QString &path, std::unique_ptr<IHidDevice> &device, THidReportInfo &reports) = 0;
};

// A vendor-specific (class 0xFF) interface of a USB device.
struct TBulkInterfaceInfo {
    QString path; // sysfs-style interface name, "3-1.4:1.2"
    int bus = 0;
    int address = 0;
    int interfaceNumber = 0;
};

// An endpoint of alternate setting 0.
struct TBulkEndpoint {
    uint8_t address = 0;   // bit 7 set: in
    uint8_t type = 0;      // 0 control, 1 isochronous, 2 bulk, 3 interrupt
    int maxPacketSize = 0; // 0 = missing
};

// A claimed bulk interface.
class IBulkDevice {
public:
    virtual ~IBulkDevice() = default;
    virtual std::vector<TBulkEndpoint> Endpoints() const = 0;
    // One bulk-in transfer of up to size bytes: waits until data came, the
    // transfer failed (-errno) or CancelRead was called (-ECANCELED, also when
    // it was called before).
    virtual int ReadBulk(uint8_t endpoint, uint8_t *buffer, int size) = 0;
    virtual void CancelRead() = 0;
    // Writes n bytes (n = 0: a zero-length packet) within timeoutMs. 0 or
    // errno; transferred = the bytes that went out.
    virtual int WriteBulk(uint8_t endpoint, const uint8_t *data, int n, int timeoutMs, int &transferred) = 0;
};

class IBulkBackend {
public:
    virtual ~IBulkBackend() = default;
    virtual int Init() = 0;
    // The vendor-specific interfaces of the devices at the given bus and
    // address pairs; nothing else is looked at. 0 or errno.
    virtual int Enumerate(const std::vector<std::pair<int, int>> &devices, std::vector<TBulkInterfaceInfo> &list) = 0;
    // Reads a string descriptor of the interface's device as it comes (length
    // and type bytes first). Returns the byte count or -errno.
    virtual int ReadStringDescriptor(const TBulkInterfaceInfo &iface, int index, int language, uint8_t *buffer,
                                     int size) = 0;
    // Claims the interface of a path. 0 or errno.
    virtual int Open(const QString &path, std::unique_ptr<IBulkDevice> &device) = 0;
};

// The backends every TUSB/TWinUSB made from now on uses (null: the machine's
// hidapi/libusb ones).
struct TUsbLowerBackends {
    std::shared_ptr<IHidBackend> hid;
    std::shared_ptr<IBulkBackend> bulk;
};
TUsbLowerBackends GetUsbLowerBackends();

// Test window: the tests look inside through these; the program does not call them.
// A seam: the program installs none and uses the machine's backends; tests
// install scripted ones. Returns the previous pair.
TUsbLowerBackends SetUsbLowerBackends(TUsbLowerBackends backends);

// The machine's backends (made once).
std::shared_ptr<IHidBackend> MachineHidBackend();
std::shared_ptr<IBulkBackend> MachineBulkBackend();

// hidraw hands the report id byte only for numbered reports; the transports
// always expect it. Reads one raw report through rawRead into buffer + 1 when
// the reports are not numbered and puts the 0 id in front.
template <typename RawRead>
int ReadReportWithId(RawRead &&rawRead, bool numbered, uint8_t *buffer, int size, int timeoutMs)
{
    if (size <= 1)
        return 0;
    if (numbered)
        return rawRead(buffer, size, timeoutMs);
    const int n = rawRead(buffer + 1, size - 1, timeoutMs);
    if (n <= 0)
        return n;
    buffer[0] = 0;
    return n + 1;
}
