#pragma once
// TWinUSB: channel 0's bytes raw over the controller's bulk pipes, when it
// offers a vendor-specific interface besides its HID interfaces. It belongs
// to channel 0's TUSB, attaches the bulk interface to the controller's list
// entry (by serial number, string descriptor 3) and is preferred by
// TUSB::Open unless HID is forced.
#include "device/link/CommBackends.h"
#include "device/usb/UsbBackend.h"
#include "device/usb/UsbReadThread.h"

#include <QString>

#include <atomic>
#include <mutex>

class TComm;
class TUSB;

class TWinUSB {
public:
    TWinUSB(TUSB &usb, TComm &comm, std::shared_ptr<IBulkBackend> bulk);
    ~TWinUSB();
    TWinUSB(const TWinUSB &) = delete;
    TWinUSB &operator=(const TWinUSB &) = delete;

    bool LoadWinUsb();
    // Attaches bulk paths to the entries of list; devices: bus and address
    // of the listed controllers. Returns how many entries got one, -1 when
    // the bulk stack is not available.
    int Enumerate(std::vector<TUsbDeviceInfo> &list, const std::vector<std::pair<int, int>> &devices);
    bool Open(const QString &path);
    bool Close();
    bool IsOpen() const { return open_.load(); }
    bool Write(const uint8_t *data, int n, int timeoutMs);

    // The 8-bit text of a string descriptor as it came (length and type
    // bytes first): bounded by its length byte and the bytes received; an
    // odd count drops the last byte; under 4 bytes it is empty.
    static QByteArray DescriptorText(const uint8_t *descriptor, int received);

private:
    void Debug(const QString &text) const;
    void ReadLoop(TUsbReadThread::Context &context, const std::shared_ptr<IBulkDevice> &device, uint8_t endpoint,
                  int size, bool debug);

    TUSB &usb_;
    TComm &comm_;
    std::shared_ptr<IBulkBackend> bulk_;
    bool loaded_ = false;

    std::mutex writeMutex_;
    std::shared_ptr<IBulkDevice> device_;
    TUsbReadThread reader_;
    std::atomic<bool> open_{false};
    std::atomic<bool> linkLost_{false};
    int inMaxPacket_ = 0;
    int outMaxPacket_ = 0;
    uint8_t inPipe_ = 0;
    uint8_t outPipe_ = 0xFF;
    int writeTimeoutMs_ = -1;
};
