/*
 * Implements the bulk USB backend over libusb with one process-wide context made by Init.
 * Enumerate and Open walk the device list, consider only vendor-specific interfaces of the active
 * configuration, and name each one with the sysfs-style path from InterfacePath, so Open finds its
 * interface by comparing that string. Open detaches any bound kernel driver, claims the interface
 * and hands the handle to TLibusbDevice, whose destructor releases, reattaches and closes it.
 * ReadBulk waits on an asynchronous transfer with no timeout that CancelRead can stop from another
 * thread. ErrnoFromLibusb turns libusb codes into errno values.
 */
#include "device/usb/LibusbBackend.h"

#include <libusb.h>

#include <cerrno>
#include <mutex>

namespace {

// Stays null until Init succeeds; Enumerate, ReadStringDescriptor and Open return ENODEV while it
// is null.
libusb_context *context = nullptr;

// "3-1.4:1.2": bus, port chain, configuration, interface, as sysfs names it.
QString InterfacePath(libusb_device *device, int configuration, int interfaceNumber)
{
    // libusb_get_port_numbers returns the chain length, or a negative code if the chain does not
    // fit. Bus 3, ports 1 and 4, configuration 1, interface 2 give "3-1.4:1.2"; with no ports it
    // gives "3-0:1.2".
    uint8_t ports[8];
    const int n = libusb_get_port_numbers(device, ports, int(sizeof ports));
    QString path = QString::number(libusb_get_bus_number(device)) + QLatin1Char('-');
    if (n <= 0)
        path += QLatin1Char('0');
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            path += QLatin1Char('.');
        path += QString::number(ports[i]);
    }
    return path + QStringLiteral(":%1.%2").arg(configuration).arg(interfaceNumber);
}

// The vendor-specific interfaces of one device (alternate setting 0).
template <typename Fn>
void ForEachVendorInterface(libusb_device *device, Fn &&fn)
{
    libusb_config_descriptor *config = nullptr;
    // With no active configuration fn is never called.
    if (libusb_get_active_config_descriptor(device, &config) != 0 || !config)
        return;
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface &iface = config->interface[i];
        // Interfaces with no alternate settings are skipped.
        if (iface.num_altsetting <= 0 || !iface.altsetting)
            continue;
        const libusb_interface_descriptor &alt = iface.altsetting[0];
        if (alt.bInterfaceClass != LIBUSB_CLASS_VENDOR_SPEC)
            continue;
        fn(config->bConfigurationValue, alt);
    }
    libusb_free_config_descriptor(config);
}

class TLibusbDevice : public IBulkDevice {
public:
    TLibusbDevice(libusb_device_handle *handle, int interfaceNumber, bool reattach,
                  std::vector<TBulkEndpoint> endpoints)
        : handle_(handle), interface_(interfaceNumber), reattach_(reattach), endpoints_(std::move(endpoints))
    {
    }
    // Releases the claim first, gives the interface back to a kernel driver that Open detached,
    // then closes.
    ~TLibusbDevice() override
    {
        libusb_release_interface(handle_, interface_);
        if (reattach_)
            libusb_attach_kernel_driver(handle_, interface_);
        libusb_close(handle_);
    }

    std::vector<TBulkEndpoint> Endpoints() const override { return endpoints_; }

    int ReadBulk(uint8_t endpoint, uint8_t *buffer, int size) override
    {
        // The mutex guards pending_ and cancelled_ against CancelRead on another thread.
        std::unique_lock<std::mutex> lock(mutex_);
        if (cancelled_)
            return -ECANCELED;
        libusb_transfer *transfer = libusb_alloc_transfer(0);
        if (!transfer)
            return -ENOMEM;
        // Reset before submitting; Done sets it while libusb handles events.
        completed_ = 0;
        // A timeout of 0 tells libusb not to time out, so only completion, an error or a cancel
        // ends the wait.
        libusb_fill_bulk_transfer(transfer, handle_, endpoint, buffer, size, &TLibusbDevice::Done, this, 0);
        const int submitted = libusb_submit_transfer(transfer);
        if (submitted != 0) {
            libusb_free_transfer(transfer);
            return -ErrnoFromLibusb(submitted);
        }
        pending_ = transfer;
        // Unlocked while waiting, so CancelRead can take the mutex and cancel pending_.
        lock.unlock();
        while (!completed_) {
            // Events are handled in slices of up to 100 ms until Done has set completed_.
            timeval tv{0, 100000};
            const int r = libusb_handle_events_timeout_completed(context, &tv, &completed_);
            if (r != 0 && r != LIBUSB_ERROR_INTERRUPTED && r != LIBUSB_ERROR_TIMEOUT) {
                // Nothing can complete the transfer any more: take it back.
                libusb_cancel_transfer(transfer);
            }
        }
        lock.lock();
        // Cleared under the lock before the free, so CancelRead cannot cancel a freed transfer.
        pending_ = nullptr;
        const int status = transfer->status;
        const int actual = transfer->actual_length;
        libusb_free_transfer(transfer);
        // Maps the transfer status to a negative errno: a stall gives -EPIPE, a cancel -ECANCELED.
        switch (status) {
        case LIBUSB_TRANSFER_COMPLETED: return actual;
        case LIBUSB_TRANSFER_CANCELLED: return -ECANCELED;
        case LIBUSB_TRANSFER_NO_DEVICE: return -ENODEV;
        case LIBUSB_TRANSFER_STALL: return -EPIPE;
        case LIBUSB_TRANSFER_OVERFLOW: return -EOVERFLOW;
        case LIBUSB_TRANSFER_TIMED_OUT: return -ETIMEDOUT;
        default: return -EIO;
        }
    }

    void CancelRead() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Once set, later ReadBulk calls on this device return -ECANCELED without submitting.
        cancelled_ = true;
        if (pending_)
            libusb_cancel_transfer(pending_);
    }

    int WriteBulk(uint8_t endpoint, const uint8_t *data, int n, int timeoutMs, int &transferred) override
    {
        transferred = 0;
        // A zero-length write still passes libusb a valid buffer pointer.
        uint8_t none = 0;
        const int r = libusb_bulk_transfer(handle_, endpoint, n > 0 ? const_cast<uint8_t *>(data) : &none, n,
                                           &transferred, unsigned(std::max(timeoutMs, 0)));
        // Returns 0 or a positive errno value, unlike ReadBulk's negative ones; transferred holds
        // the bytes sent.
        return r == 0 ? 0 : ErrnoFromLibusb(r);
    }

private:
    static void LIBUSB_CALL Done(libusb_transfer *transfer)
    {
        // Sets the flag that libusb_handle_events_timeout_completed watches in ReadBulk.
        static_cast<TLibusbDevice *>(transfer->user_data)->completed_ = 1;
    }

    libusb_device_handle *handle_;
    int interface_;
    bool reattach_;
    std::vector<TBulkEndpoint> endpoints_;
    std::mutex mutex_;
    libusb_transfer *pending_ = nullptr;
    bool cancelled_ = false;
    int completed_ = 0;
};

} // namespace

// Any code not listed becomes EIO.
int ErrnoFromLibusb(int error)
{
    switch (error) {
    case LIBUSB_SUCCESS: return 0;
    case LIBUSB_ERROR_IO: return EIO;
    case LIBUSB_ERROR_INVALID_PARAM: return EINVAL;
    case LIBUSB_ERROR_ACCESS: return EACCES;
    case LIBUSB_ERROR_NO_DEVICE: return ENODEV;
    case LIBUSB_ERROR_NOT_FOUND: return ENOENT;
    case LIBUSB_ERROR_BUSY: return EBUSY;
    case LIBUSB_ERROR_TIMEOUT: return ETIMEDOUT;
    case LIBUSB_ERROR_OVERFLOW: return EOVERFLOW;
    case LIBUSB_ERROR_PIPE: return EPIPE;
    case LIBUSB_ERROR_INTERRUPTED: return EINTR;
    case LIBUSB_ERROR_NO_MEM: return ENOMEM;
    case LIBUSB_ERROR_NOT_SUPPORTED: return ENOSYS;
    default: return EIO;
    }
}

int TLibusbBackend::Init()
{
    static std::once_flag once;
    static int result = 0;
    // Runs once per process. After a failure the context stays null and every later Init returns
    // the same error.
    std::call_once(once, [] {
        const int r = libusb_init(&context);
        result = r == 0 ? 0 : ErrnoFromLibusb(r);
    });
    return result;
}

int TLibusbBackend::Enumerate(const std::vector<std::pair<int, int>> &devices, std::vector<TBulkInterfaceInfo> &list)
{
    list.clear();
    if (!context)
        return ENODEV;
    libusb_device **all = nullptr;
    const ssize_t n = libusb_get_device_list(context, &all);
    if (n < 0)
        return ErrnoFromLibusb(int(n));
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device *device = all[i];
        const int bus = libusb_get_bus_number(device);
        const int address = libusb_get_device_address(device);
        bool wanted = false;
        // A device is wanted when any bus and address pair in the list matches it.
        for (const auto &[b, a] : devices)
            wanted = wanted || (b == bus && a == address);
        if (!wanted)
            continue;
        ForEachVendorInterface(device, [&](int configuration, const libusb_interface_descriptor &alt) {
            TBulkInterfaceInfo info;
            info.path = InterfacePath(device, configuration, alt.bInterfaceNumber);
            info.bus = bus;
            info.address = address;
            info.interfaceNumber = alt.bInterfaceNumber;
            list.push_back(info);
        });
    }
    // The 1 drops the list's references to the devices.
    libusb_free_device_list(all, 1);
    return 0;
}

int TLibusbBackend::ReadStringDescriptor(const TBulkInterfaceInfo &iface, int index, int language, uint8_t *buffer,
                                         int size)
{
    if (!context)
        return -ENODEV;
    libusb_device **all = nullptr;
    const ssize_t n = libusb_get_device_list(context, &all);
    if (n < 0)
        return -ErrnoFromLibusb(int(n));
    // Stays -ENODEV when no device has the interface's bus and address.
    int result = -ENODEV;
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device *device = all[i];
        if (libusb_get_bus_number(device) != iface.bus || libusb_get_device_address(device) != iface.address)
            continue;
        libusb_device_handle *handle = nullptr;
        const int opened = libusb_open(device, &handle);
        if (opened != 0) {
            result = -ErrnoFromLibusb(opened);
            break;
        }
        // On success the result is the descriptor's length in bytes.
        const int r = libusb_get_string_descriptor(handle, uint8_t(index), uint16_t(language), buffer, size);
        result = r < 0 ? -ErrnoFromLibusb(r) : r;
        libusb_close(handle);
        break;
    }
    libusb_free_device_list(all, 1);
    return result;
}

int TLibusbBackend::Open(const QString &path, std::unique_ptr<IBulkDevice> &device)
{
    device.reset();
    if (!context)
        return ENODEV;
    libusb_device **all = nullptr;
    const ssize_t n = libusb_get_device_list(context, &all);
    if (n < 0)
        return ErrnoFromLibusb(int(n));
    int result = ENOENT;
    // The loop goes on only while nothing has matched. A success or an error on the matching
    // device ends it.
    for (ssize_t i = 0; i < n && result == ENOENT; ++i) {
        libusb_device *candidate = all[i];
        int interfaceNumber = -1;
        std::vector<TBulkEndpoint> endpoints;
        ForEachVendorInterface(candidate, [&](int configuration, const libusb_interface_descriptor &alt) {
            // Only the first interface whose path matches is taken.
            if (interfaceNumber >= 0 || InterfacePath(candidate, configuration, alt.bInterfaceNumber) != path)
                return;
            interfaceNumber = alt.bInterfaceNumber;
            for (int e = 0; e < alt.bNumEndpoints && alt.endpoint; ++e) {
                TBulkEndpoint ep;
                ep.address = alt.endpoint[e].bEndpointAddress;
                // Low two bits of bmAttributes give the USB transfer type. The low 11 bits of
                // wMaxPacketSize give the packet size: 0x0200 gives 512.
                ep.type = alt.endpoint[e].bmAttributes & 3;
                ep.maxPacketSize = alt.endpoint[e].wMaxPacketSize & 0x7FF;
                endpoints.push_back(ep);
            }
        });
        if (interfaceNumber < 0)
            continue;
        libusb_device_handle *handle = nullptr;
        int r = libusb_open(candidate, &handle);
        if (r != 0) {
            result = ErrnoFromLibusb(r);
            break;
        }
        bool reattach = false;
        // A return of 1 means a kernel driver is bound; only then is it detached and later
        // reattached.
        if (libusb_kernel_driver_active(handle, interfaceNumber) == 1) {
            r = libusb_detach_kernel_driver(handle, interfaceNumber);
            if (r != 0) {
                libusb_close(handle);
                result = ErrnoFromLibusb(r);
                break;
            }
            reattach = true;
        }
        r = libusb_claim_interface(handle, interfaceNumber);
        if (r != 0) {
            // If the claim fails, the detached kernel driver is given back before the handle
            // closes.
            if (reattach)
                libusb_attach_kernel_driver(handle, interfaceNumber);
            libusb_close(handle);
            result = ErrnoFromLibusb(r);
            break;
        }
        device = std::make_unique<TLibusbDevice>(handle, interfaceNumber, reattach, std::move(endpoints));
        result = 0;
    }
    libusb_free_device_list(all, 1);
    return result;
}
