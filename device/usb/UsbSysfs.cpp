/*
 * Reads a hidraw node's facts from the sysfs tree under root_: the node's class entry resolves to
 * the HID device folder, whose parent is the USB interface and whose grandparent is the USB
 * device. Each text file is read with a size cap. A missing or bad file gives an empty string, -1
 * or default info, and only the report descriptor returns an errno.
 */
#include "device/usb/UsbSysfs.h"

#include "device/usb/ReportDescriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

// Reads at most maxBytes + 1 bytes so that a longer file can be told apart.
bool ReadSmallFile(const QString &path, qint64 maxBytes, QByteArray &out, int *error = nullptr)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.error() == QFileDevice::PermissionsError ? EACCES : ENOENT;
        return false;
    }
    // Reading one byte past the cap lets callers reject long files: 256 bytes read under a cap of
    // 255 means the file is longer.
    out = f.read(maxBytes + 1);
    return true;
}

QString ReadText(const QString &path)
{
    QByteArray bytes;
    if (!ReadSmallFile(path, 255, bytes) || bytes.size() > 255)
        return QString();
    // sysfs text ends in a newline; trailing NUL bytes are dropped as well.
    while (!bytes.isEmpty() && (bytes.endsWith('\n') || bytes.endsWith('\0')))
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}

int ReadNumber(const QString &path, int base, int low, int high)
{
    bool ok = false;
    const int v = ReadText(path).trimmed().toInt(&ok, base);
    // An unparsable or out-of-range value gives -1; with base 16, as used for bInterfaceNumber,
    // "0a" gives 10.
    return ok && v >= low && v <= high ? v : -1;
}

} // namespace

TUsbSysfs::TUsbSysfs(QString root) : root_(std::move(root)) {}

QString TUsbSysfs::HidDeviceFolder(const QString &devicePath) const
{
    const QString node = QFileInfo(devicePath).fileName();
    // Only a bare name starting "hidraw" is looked up, so "/dev/hidraw3" maps to
    // root_/class/hidraw/hidraw3/device; canonicalFilePath resolves that link and is empty when it
    // does not exist.
    if (!node.startsWith(QLatin1String("hidraw")) || node.contains(QLatin1Char('/')))
        return QString();
    return QFileInfo(root_ + QStringLiteral("/class/hidraw/") + node + QStringLiteral("/device")).canonicalFilePath();
}

THidrawSysfsInfo TUsbSysfs::HidrawInfo(const QString &devicePath) const
{
    THidrawSysfsInfo info;
    const QString hid = HidDeviceFolder(devicePath);
    if (hid.isEmpty())
        return info;
    // HID device -> USB interface -> USB device.
    const QString iface = QFileInfo(hid).path();
    // Without bInterfaceNumber the parent folder is not a USB interface, and info keeps its
    // defaults with onUsb false.
    if (!QFileInfo::exists(iface + QStringLiteral("/bInterfaceNumber")))
        return info;
    const QString usbDevice = QFileInfo(iface).path();
    const int bus = ReadNumber(usbDevice + QStringLiteral("/busnum"), 10, 1, 255);
    const int address = ReadNumber(usbDevice + QStringLiteral("/devnum"), 10, 1, 255);
    if (bus < 0 || address < 0)
        return info;
    info.onUsb = true;
    info.interfaceNumber = ReadNumber(iface + QStringLiteral("/bInterfaceNumber"), 16, 0, 255);
    info.interfaceString = ReadText(iface + QStringLiteral("/interface"));
    info.bus = bus;
    info.address = address;
    info.deviceProduct = ReadText(usbDevice + QStringLiteral("/product"));
    return info;
}

int TUsbSysfs::ReadReportDescriptor(const QString &devicePath, QByteArray &descriptor) const
{
    descriptor.clear();
    const QString hid = HidDeviceFolder(devicePath);
    if (hid.isEmpty())
        return ENOENT;
    int error = 0;
    QByteArray bytes;
    if (!ReadSmallFile(hid + QStringLiteral("/report_descriptor"), kMaxReportDescriptorSize, bytes, &error))
        return error;
    // An empty file or one longer than kMaxReportDescriptorSize gives EPROTO.
    if (bytes.isEmpty() || bytes.size() > kMaxReportDescriptorSize)
        return EPROTO;
    descriptor = bytes;
    return 0;
}
