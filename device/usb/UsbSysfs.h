#pragma once
// What sysfs tells about a hidraw node: the USB interface it belongs to (its
// own string and number), the USB device (bus number, address, product
// string) and the HID device's report descriptor. The root folder is a
// parameter so that a test can build a tree of its own.
#include <QByteArray>
#include <QString>

struct THidrawSysfsInfo {
    bool onUsb = false;        // a USB interface was found above the HID device
    QString interfaceString;   // the interface's own string ("interface"), empty if none
    int interfaceNumber = -1;
    int bus = 0;               // 0 when not on USB
    int address = 0;
    QString deviceProduct;     // the USB device's "product", empty if none
};

class TUsbSysfs {
public:
    explicit TUsbSysfs(QString root = QStringLiteral("/sys"));

    // devicePath: "/dev/hidrawN" (only the node name is used).
    THidrawSysfsInfo HidrawInfo(const QString &devicePath) const;
    // The HID device's report descriptor: 0 or errno (EPROTO when it is
    // larger than the largest descriptor accepted).
    int ReadReportDescriptor(const QString &devicePath, QByteArray &descriptor) const;

private:
    QString HidDeviceFolder(const QString &devicePath) const;
    QString root_;
};
