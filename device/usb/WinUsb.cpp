/*
 * Runs a controller's vendor-specific bulk interface as a byte channel for a TComm. Enumerate
 * attaches each interface to list entries by serial-number string. Open claims the interface,
 * picks its bulk pipes and starts a reader thread that feeds received bytes into comm_. Write
 * sends synchronously on the out pipe, and Close stops the reader. The device handle is shared by
 * device_ (under writeMutex_) and the reader, so whichever lets go last frees it.
 */
#include "device/usb/WinUsb.h"

#include "device/link/Comm.h"
#include "device/link/LinkTime.h"
#include "device/usb/Usb.h"
#include "foundation/Dump.h"

#include <cerrno>

TWinUSB::TWinUSB(TUSB &usb, TComm &comm, std::shared_ptr<IBulkBackend> bulk)
    : usb_(usb), comm_(comm), bulk_(std::move(bulk))
{
    comm_.ClearError();
}

TWinUSB::~TWinUSB()
{
    if (IsOpen())
        Close();
}

void TWinUSB::Debug(const QString &text) const
{
    usb_.Debug(text);
}

bool TWinUSB::LoadWinUsb()
{
    if (loaded_)
        return true;
    Debug(QStringLiteral("libusb_init()"));
    // Init is retried on each call until it succeeds once; a null backend or a failure leaves
    // loaded_ false.
    loaded_ = bulk_ && bulk_->Init() == 0;
    return loaded_;
}

QByteArray TWinUSB::DescriptorText(const uint8_t *descriptor, int received)
{
    if (!descriptor || received < 4)
        return QByteArray();
    // The length byte bounds the text. With descriptor[0] = 10 and 20 bytes received, n = 10 and
    // bytes 2, 4, 6 and 8 are taken, the low bytes of four UTF-16LE code units. An odd n such as
    // 11 becomes 10.
    int n = std::min<int>(received, descriptor[0]);
    if (n < 4)
        return QByteArray();
    n -= (n & 1);
    QByteArray text;
    for (int i = 2; i + 1 < n; i += 2)
        text.append(char(descriptor[i]));
    return text;
}

int TWinUSB::Enumerate(std::vector<TUsbDeviceInfo> &list, const std::vector<std::pair<int, int>> &devices)
{
    if (!LoadWinUsb())
        return -1;
    std::vector<TBulkInterfaceInfo> interfaces;
    if (!devices.empty()) {
        if (bulk_->Enumerate(devices, interfaces) != 0)
            return -1;
    }
    int attached = 0;
    for (const TBulkInterfaceInfo &iface : interfaces) {
        uint8_t buffer[258] = {};
        // Index 3 in language 0x0409 is read as the serial number; 258 bytes hold any descriptor,
        // since its length byte is at most 255.
        const int n = bulk_->ReadStringDescriptor(iface, 3, 0x0409, buffer, int(sizeof buffer));
        if (n < 0) {
            // Without access to the device (no rules installed) the
            // controller still runs over HID.
            Debug(QStringLiteral("libusb_open(): %1 left out: %2").arg(iface.path, TComm::SystemErrorText(-n)));
            continue;
        }
        const QByteArray serial = DescriptorText(buffer, std::min(n, int(sizeof buffer)));
        if (serial.isEmpty())
            continue;
        // Every entry with that serial gets the path, so one interface may count more than once in
        // attached.
        for (TUsbDeviceInfo &entry : list) {
            if (entry.serialNumber == QString::fromLatin1(serial)) {
                entry.winUsbPath = iface.path;
                entry.winUsb = true;
                ++attached;
            }
        }
    }
    return attached;
}

bool TWinUSB::Open(const QString &path)
{
    writeTimeoutMs_ = 100;
    // A channel that is still open is closed first, and pending events are dispatched between two
    // 100 ms waits; if it still counts as open, Open fails with error 3.
    if (IsOpen()) {
        Close();
        LinkWaitMs(100);
        LinkDispatchEvents();
        LinkWaitMs(100);
        if (IsOpen())
            return comm_.SetError(3);
    }
    if (!LoadWinUsb())
        return comm_.SetError(12, ENOSYS);
    Debug(QStringLiteral("libusb_claim_interface()"));
    std::unique_ptr<IBulkDevice> opened;
    if (const int e = bulk_->Open(path, opened); e != 0)
        return comm_.SetError(12, e);
    std::shared_ptr<IBulkDevice> device = std::move(opened);

    int inMax = 0, outMax = 0;
    uint8_t inPipe = 0, outPipe = 0xFF;
    // In each direction the last bulk endpoint with a nonzero packet size wins. outPipe left at
    // 0xFF means none was found, because 0xFF has bit 7 set and is never taken as an out address.
    for (const TBulkEndpoint &ep : device->Endpoints()) {
        if (ep.type != 2 || ep.maxPacketSize <= 0)
            continue;
        if (ep.address & 0x80) {
            inPipe = ep.address;
            inMax = ep.maxPacketSize;
        } else {
            outPipe = ep.address;
            outMax = ep.maxPacketSize;
        }
    }
    if (inMax == 0 || outMax == 0 || outPipe == 0xFF) {
        Debug(QStringLiteral("USB: %1 lacks a bulk pipe").arg(path));
        return comm_.SetError(12, ENODEV);
    }
    inPipe_ = inPipe;
    outPipe_ = outPipe;
    inMaxPacket_ = inMax;
    outMaxPacket_ = outMax;
    linkLost_ = false;
    comm_.Purge();
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        device_ = device;
    }
    // Each bulk read asks for 32 packets, for example 2048 bytes on a pipe with 64-byte packets.
    const int size = 32 * inMax;
    const bool debug = usb_.options_.debug;
    if (!reader_.Start([this, device, inPipe, size, debug](TUsbReadThread::Context &c) {
            ReadLoop(c, device, inPipe, size, debug);
        })) {
        std::lock_guard<std::mutex> lock(writeMutex_);
        device_.reset();
        return comm_.SetError(18);
    }
    open_ = true;
    // The first thing the controller sees after the open is a zero-length
    // packet (it ends whatever a previous connection left half sent).
    int transferred = 0;
    device->WriteBulk(outPipe_, nullptr, 0, writeTimeoutMs_, transferred);
    return true;
}

void TWinUSB::ReadLoop(TUsbReadThread::Context &context, const std::shared_ptr<IBulkDevice> &device, uint8_t endpoint,
                       int size, bool debug)
{
    // Left running after a close, the thread touches nothing of this object
    // outside the guarded steps.
    std::vector<uint8_t> buffer(size_t(std::max(size, 1)));
    while (!context.Stopping()) {
        const int n = device->ReadBulk(endpoint, buffer.data(), int(buffer.size()));
        // Stopping is checked after each read as well, so data that arrives during a close is
        // dropped rather than delivered.
        if (n == -ECANCELED || context.Stopping())
            return;
        if (n < 0) {
            // A read error marks the link lost only while the owner still waits; later writes then
            // fail with error 17.
            context.Guarded([&] {
                linkLost_ = true;
                comm_.ReportLinkLost(17, -n);
            });
            return;
        }
        if (n == 0)
            continue;
        if (debug)
            DebugLog(QStringLiteral("USB-RX: got data (overlapped)"));
        const int count = std::min(n, int(buffer.size()));
        // When Guarded refuses because the reader is stopped or abandoned, the thread ends without
        // touching comm_.
        if (!context.Guarded([&] {
                comm_.AppendBytes(buffer.data(), size_t(count));
                comm_.CallReceivedCallback();
            }))
            return;
    }
}

bool TWinUSB::Close()
{
    // The exchange makes any Close after the first return false without stopping anything.
    if (!open_.exchange(false))
        return false;
    std::shared_ptr<IBulkDevice> device;
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        device = std::move(device_);
    }
    // Cancelling the pending transfer ends the thread at once. One that
    // still hangs keeps its share of the device; it is freed when that
    // thread ends, never under it.
    if (!reader_.Stop([device] {
            if (device)
                device->CancelRead();
        }))
        Debug(QStringLiteral("USB: the bulk reading thread hangs; its handle is left to it"));
    device.reset();
    writeTimeoutMs_ = -1;
    return true;
}

bool TWinUSB::Write(const uint8_t *data, int n, int timeoutMs)
{
    comm_.ClearError();
    std::shared_ptr<IBulkDevice> device;
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        device = device_;
    }
    if (!open_.load() || !device)
        return comm_.SetError(6);
    // A lost link already recorded on the TUSB fails the write without setting a new error code.
    if (usb_.LinkLostRecorded())
        return false;
    if (linkLost_.load()) {
        comm_.SetError(17);
        return false;
    }
    if (n <= 0)
        return true;
    // The time-out travels with each transfer.
    writeTimeoutMs_ = timeoutMs;
    int transferred = 0;
    const int e = device->WriteBulk(outPipe_, data, n, timeoutMs, transferred);
    if (e != 0) {
        Debug(QStringLiteral("USB-TX: write error"));
        // ENODEV maps to error 14 and any other errno to 23; a short write is error 16.
        return comm_.SetError(e == ENODEV ? 14 : 23, e);
    }
    if (transferred < n) {
        Debug(QStringLiteral("USB-TX: partially data written"));
        return comm_.SetError(16);
    }
    Debug(QStringLiteral("USB-TX: data written"));
    return true;
}
