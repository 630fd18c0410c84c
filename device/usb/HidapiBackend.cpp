/*
 * Implements the HID backend with hidapi. Init starts the library once per process, Enumerate
 * lists each hidraw path once with USB details read from sysfs, and Open opens a path, sizes its
 * reports from the sysfs report descriptor and wraps the handle in a THidapiDevice. Backend calls
 * return 0 or a positive errno value. The device's raw reads and its writes give negative errno
 * values.
 */
#include "device/usb/HidapiBackend.h"

#include "device/usb/ReportDescriptor.h"

#include <hidapi.h>

#include <QFileInfo>

#include <cerrno>
#include <mutex>
#include <set>

namespace {

QString FromWide(const wchar_t *text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

// hidapi reports failures as -1; errno tells why when the system set it.
int LastErrno(const QString &path)
{
    // errno is read first, before the file check below can change it.
    const int e = errno;
    if (e != 0)
        return e;
    // With no errno set: EIO when the path still exists, ENODEV when the device has gone.
    return QFileInfo::exists(path) ? EIO : ENODEV;
}

class THidapiDevice : public IHidDevice {
public:
    THidapiDevice(hid_device *handle, QString path, bool numbered)
        : handle_(handle), path_(std::move(path)), numbered_(numbered)
    {
    }
    // The device owns the handle and closes it when destroyed.
    ~THidapiDevice() override { hid_close(handle_); }

    int Read(uint8_t *buffer, int size, int timeoutMs) override
    {
        auto raw = [this](uint8_t *b, int n, int ms) {
            // errno is cleared so a failure does not report a value left over from an earlier
            // call.
            errno = 0;
            const int r = hid_read_timeout(handle_, b, size_t(n), ms);
            return r < 0 ? -LastErrno(path_) : r;
        };
        // The raw reader is handed to ReadReportWithId together with the numbered flag taken from
        // the report descriptor.
        return ReadReportWithId(raw, numbered_, buffer, size, timeoutMs);
    }

    int Write(const uint8_t *report, int n) override
    {
        errno = 0;
        const int r = hid_write(handle_, report, size_t(n));
        return r < 0 ? -LastErrno(path_) : r;
    }

private:
    hid_device *handle_;
    QString path_;
    bool numbered_;
};

} // namespace

THidapiBackend::THidapiBackend(TUsbSysfs sysfs) : sysfs_(std::move(sysfs)) {}

int THidapiBackend::Init()
{
    static std::once_flag once;
    static int result = 0;
    // Later calls return the first result; a failed hid_init is not tried again.
    std::call_once(once, [] { result = hid_init() == 0 ? 0 : EIO; });
    return result;
}

int THidapiBackend::Enumerate(std::vector<THidInterfaceInfo> &list)
{
    list.clear();
    // No devices and a failed look-up both come back as null: an empty list.
    hid_device_info *all = hid_enumerate(0, 0);
    std::set<QString> seen;
    for (hid_device_info *d = all; d; d = d->next) {
        if (!d->path)
            continue;
        const QString path = QString::fromLocal8Bit(d->path);
        // One record per top-level collection: the interface counts once.
        if (!seen.insert(path).second)
            continue;
        THidInterfaceInfo info;
        info.path = path;
        info.vendorId = d->vendor_id;
        info.productId = d->product_id;
        info.manufacturer = FromWide(d->manufacturer_string);
        info.product = FromWide(d->product_string);
        info.serialNumber = FromWide(d->serial_number);
        info.interfaceNumber = d->interface_number;
        // The sysfs details are used only when the interface sits on USB. A non-negative interface
        // number from sysfs replaces hidapi's.
        const THidrawSysfsInfo sys = sysfs_.HidrawInfo(path);
        if (sys.onUsb) {
            info.interfaceString = sys.interfaceString;
            info.bus = sys.bus;
            info.address = sys.address;
            if (sys.interfaceNumber >= 0)
                info.interfaceNumber = sys.interfaceNumber;
        }
        list.push_back(info);
    }
    // Each string has already been copied into a QString, so the list can be freed here.
    hid_free_enumeration(all);
    return 0;
}

int THidapiBackend::Open(const QString &path, std::unique_ptr<IHidDevice> &device, THidReportInfo &reports)
{
    device.reset();
    reports = THidReportInfo();
    const QByteArray local = path.toLocal8Bit();
    errno = 0;
    hid_device *handle = hid_open_path(local.constData());
    if (!handle) {
        const int e = errno;
        // A path that no longer exists reports ENOENT, whatever errno says.
        if (!QFileInfo::exists(path))
            return ENOENT;
        return e != 0 ? e : EIO;
    }
    QByteArray descriptor;
    const int error = sysfs_.ReadReportDescriptor(path, descriptor);
    std::optional<THidReportSizes> sizes;
    if (error == 0)
        sizes = ParseReportDescriptor(reinterpret_cast<const uint8_t *>(descriptor.constData()), int(descriptor.size()));
    // An unreadable or unparsable descriptor closes the handle and returns EPROTO, leaving device
    // empty.
    if (!sizes) {
        hid_close(handle);
        return EPROTO;
    }
    reports.inputLength = sizes->inputLength;
    reports.outputLength = sizes->outputLength;
    reports.numbered = sizes->numbered;
    device = std::make_unique<THidapiDevice>(handle, path, sizes->numbered);
    return 0;
}
