// What lies below the USB transports: the report-descriptor reader, the
// sysfs reader over a tree of real files and links, string descriptors,
// the report-id normaliser, the access rules file, and the machine's own
// hidapi and libusb backends on a machine without controllers.
#include "device/link/Comm.h"
#include "device/usb/HidapiBackend.h"
#include "device/usb/LibusbBackend.h"
#include "device/usb/ReportDescriptor.h"
#include "device/usb/Usb.h"
#include "device/usb/UsbSysfs.h"
#include "device/usb/WinUsb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>

namespace {

// Turns hex text into bytes, so descriptors can be written compactly.
QByteArray H(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// Hands the bytes to the parser as a pointer and a length; no value means the descriptor was
// refused.
std::optional<THidReportSizes> Parse(const QByteArray &d)
{
    return ParseReportDescriptor(reinterpret_cast<const uint8_t *>(d.constData()), int(d.size()));
}

} // namespace

TEST(ReportDescriptor, SizesAndNumbering)
{
    struct Case {
        const char *name;
        QByteArray descriptor;
        int input;
        int output;
        bool numbered;
    };
    // Each length counts one id byte in front of the largest report. 64-byte reports give 65; ids
    // with 63 and 8 bytes give 63 + 1 = 64; 7 x 9 = 63 bits round up to 8 bytes, giving 9; two
    // output bytes give 3. A kind with no report stays 0.
    const Case cases[] = {
        {"64-byte vendor reports without ids",
         H("0600ff0901a101150026ff00750895400901810209019102c0"), 65, 65, false},
        {"input ids 1 (63 bytes) and 2 (8 bytes)",
         H("0600ff0901a10185017508953f090181028502950809018102c0"), 64, 0, true},
        {"size 7 x count 9 rounds up to 8 bytes", H("750795098102"), 9, 0, false},
        {"push and pop restore the globals, long items are skipped",
         H("75089504a495108102b48102fe0210aabb9101"), 21, 5, false},
        {"feature reports do not count", H("75089520b102750895029102"), 0, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = Parse(c.descriptor);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->inputLength, c.input);
        EXPECT_EQ(r->outputLength, c.output);
        EXPECT_EQ(r->numbered, c.numbered);
    }
}

TEST(ReportDescriptor, BrokenDescriptorsAreRefused)
{
    const QByteArray refused[] = {
        H("75"),                       // item without its data byte
        H("750826ff"),                 // two-byte item cut short
        H("fe0510aa"),                 // long item cut short
        H("77ffffffff97ffffffff8102"), // size x count overflows
        H("b4"),                       // pop without push
        H("7508950481020c"),           // reserved item type
        QByteArray(4097, '\0'),        // over 4096 bytes
        QByteArray(),
    };
    // Only the first 16 bytes go into the trace, so the 4097-byte case stays readable.
    for (const QByteArray &d : refused) {
        SCOPED_TRACE(d.left(16).toHex().toStdString());
        EXPECT_FALSE(Parse(d).has_value());
    }
    // The largest accepted size still parses.
    EXPECT_TRUE(Parse(QByteArray(4096, '\0')).has_value());
}

namespace {

// A sysfs tree of real files and links, as the kernel lays it out.
class SysfsTree {
public:
    // The temporary folder and everything in it go away with the tree; helper paths are appended
    // to root, so they start with a slash.
    SysfsTree() { root = dir.path(); }
    void File(const QString &path, const QByteArray &content)
    {
        // Parent folders are made first, since opening a file for writing does not create them.
        QDir().mkpath(QFileInfo(root + path).path());
        QFile f(root + path);
        // Inside a void helper, ASSERT ends only the helper; the test goes on without the file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // A hidraw node below a HID device folder (relative to root).
    void Hidraw(const QString &node, const QString &hidDevice)
    {
        // Lays out <device>/hidraw/<node> with a device link back to the HID device folder, and
        // class/hidraw/<node> linking to the node folder: the links by which a node name leads to
        // its HID device and on up to the USB device above it.
        const QString nodeDir = root + hidDevice + "/hidraw/" + node;
        QDir().mkpath(nodeDir);
        QFile::link(root + hidDevice, nodeDir + "/device");
        QDir().mkpath(root + "/class/hidraw");
        QFile::link(nodeDir, root + "/class/hidraw/" + node);
    }
    QTemporaryDir dir;
    QString root;
};

} // namespace

TEST(UsbSysfs, InterfaceAndDeviceOfAHidrawNode)
{
    SysfsTree t;
    // The USB device folder carries busnum and devnum, read below as bus 1 and address 7.
    const QString usbDevice = "/devices/pci0000:00/usb1/1-2";
    t.File(usbDevice + "/busnum", "1\n");
    t.File(usbDevice + "/devnum", "7\n");
    t.File(usbDevice + "/product", "Vyla Controller\n");
    // The debug interface names itself.
    const QString debugHid = usbDevice + "/1-2:1.1/0003:2E8A:0101.0004";
    // The interface folder 1-2:1.1 holds bInterfaceNumber "01", read as 1; its interface file
    // gives the string.
    t.File(usbDevice + "/1-2:1.1/bInterfaceNumber", "01\n");
    t.File(usbDevice + "/1-2:1.1/interface", "Vyla Debug\n");
    t.File(debugHid + "/report_descriptor", H("0600ff0901a101150026ff00750895400901810209019102c0"));
    t.Hidraw("hidraw4", debugHid);
    // The device interface has no string of its own.
    const QString deviceHid = usbDevice + "/1-2:1.0/0003:2E8A:0101.0003";
    t.File(usbDevice + "/1-2:1.0/bInterfaceNumber", "00\n");
    // 5000 bytes is over the 4096 the parser takes, so reading this descriptor fails below while
    // the sysfs fields still come through.
    t.File(deviceHid + "/report_descriptor", QByteArray(5000, '\0'));
    t.Hidraw("hidraw3", deviceHid);
    // A HID device that is not on USB.
    const QString virtualHid = "/devices/virtual/misc/uhid/0005:0000:0000.0009";
    // This device is not below a USB device folder, so it has no bus, no address and no onUsb.
    t.File(virtualHid + "/report_descriptor", H("750895408102"));
    t.Hidraw("hidraw9", virtualHid);

    TUsbSysfs sysfs(t.root);
    const THidrawSysfsInfo debug = sysfs.HidrawInfo("/dev/hidraw4");
    EXPECT_TRUE(debug.onUsb);
    EXPECT_EQ(debug.interfaceString, "Vyla Debug");
    EXPECT_EQ(debug.interfaceNumber, 1);
    EXPECT_EQ(debug.bus, 1);
    EXPECT_EQ(debug.address, 7);
    EXPECT_EQ(debug.deviceProduct, "Vyla Controller");

    const THidrawSysfsInfo device = sysfs.HidrawInfo("/dev/hidraw3");
    EXPECT_TRUE(device.onUsb);
    EXPECT_TRUE(device.interfaceString.isEmpty());
    EXPECT_EQ(device.interfaceNumber, 0);
    EXPECT_EQ(device.deviceProduct, "Vyla Controller");

    const THidrawSysfsInfo other = sysfs.HidrawInfo("/dev/hidraw9");
    EXPECT_FALSE(other.onUsb);
    EXPECT_EQ(other.bus, 0);
    EXPECT_EQ(other.address, 0);
    // A node with no entry and a path with .. both count as not on USB.
    EXPECT_FALSE(sysfs.HidrawInfo("/dev/hidraw77").onUsb);
    EXPECT_FALSE(sysfs.HidrawInfo("/dev/../etc/passwd").onUsb);

    QByteArray descriptor;
    // This is the first parser case's descriptor, so it gives 65 again.
    EXPECT_EQ(sysfs.ReadReportDescriptor("/dev/hidraw4", descriptor), 0);
    auto sizes = Parse(descriptor);
    ASSERT_TRUE(sizes.has_value());
    EXPECT_EQ(sizes->inputLength, 65);
    // descriptor still held the hidraw4 bytes, so the empty check shows that a failed read clears
    // it.
    EXPECT_EQ(sysfs.ReadReportDescriptor("/dev/hidraw3", descriptor), EPROTO); // over 4096 bytes
    EXPECT_TRUE(descriptor.isEmpty());
    EXPECT_EQ(sysfs.ReadReportDescriptor("/dev/hidraw77", descriptor), ENOENT);
}

TEST(UsbStrings, StringDescriptorsAreBounded)
{
    struct Case {
        QByteArray descriptor;
        int received;
        QByteArray text;
    };
    // Byte 0 is the length, byte 1 the descriptor type, then UTF-16LE units: 8 bytes give (8 - 2)
    // / 2 = 3 characters. The smaller of the length and the received count bounds the text, so ff
    // with 5 received leaves 3 bytes: one character plus a dropped odd byte.
    const Case cases[] = {
        {H("0803560059003100"), 8, "VY1"},
        {H("0803560059003100"), 6, "VY"},   // fewer bytes came than the length says
        {H("0603560059003100"), 8, "VY"},   // the length byte bounds it
        {H("0703560059003100"), 8, "VY"},   // odd count: the last byte is dropped
        {H("0403560059"), 5, "V"},
        {H("030356"), 3, ""},               // under 4 bytes: nothing
        {H("0803410159a23100"), 8, "AY1"}, // characters above 0xFF keep their low byte
        {H("ff03560059"), 5, "V"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.descriptor.toHex().toStdString());
        EXPECT_EQ(TWinUSB::DescriptorText(reinterpret_cast<const uint8_t *>(c.descriptor.constData()), c.received),
                  c.text);
    }
}

TEST(UsbReports, UnnumberedReportsGetTheirIdByteInFront)
{
    // hidraw hands a 64-byte report of a device without numbered reports
    // without its id byte.
    QByteArray raw(64, '\0');
    // Here byte 0 is payload, not an id.
    raw[0] = 3;
    raw[1] = 'a';
    raw[2] = 'b';
    raw[3] = 'c';
    auto rawRead = [&](uint8_t *b, int n, int) {
        const int c = std::min<int>(n, int(raw.size()));
        std::copy_n(raw.constData(), c, b);
        return c;
    };
    uint8_t buffer[65];
    // 0xEE marks any byte the call leaves unwritten.
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    // Unnumbered: a 0 id goes in front, so 64 raw bytes come back as 65, starting 00 03 'a' 'b'
    // 'c'.
    ASSERT_EQ(ReadReportWithId(rawRead, false, buffer, 65, 0), 65);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(buffer), 5), H("0003616263"));

    // Numbered reports already start with their id.
    raw[0] = 1;
    raw[1] = 3;
    // Numbered: the 64 bytes pass through as read, id 1 first.
    ASSERT_EQ(ReadReportWithId(rawRead, true, buffer, 65, 0), 64);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[1], 3);

    // Nothing read, or a failure, passes through untouched.
    auto none = [](uint8_t *, int, int) { return 0; };
    auto gone = [](uint8_t *, int, int) { return -ENODEV; };
    // Zero and negative results come back unchanged.
    EXPECT_EQ(ReadReportWithId(none, false, buffer, 65, 0), 0);
    EXPECT_EQ(ReadReportWithId(gone, false, buffer, 65, 0), -ENODEV);
}

TEST(UsbRules, TheRulesFileGrantsTheSeatAndPlugdevOnly)
{
    // The copy the build put into the program folder.
    const QString path = qEnvironmentVariable("VYLA_PROGRAM_DIR") + "/USB_Driver/70-vyla-controllers.rules";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    // One rule per line; blank and # lines are skipped below.
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');

    // Captures: 1 the key, 2 an ENV name, 3 an ATTR name, 4 the operator, 5 the quoted value. Any
    // part that fails the whole pattern fails the test.
    static const QRegularExpression token(
        R"re(^(SUBSYSTEM|ENV\{(\w+)\}|ATTRS?\{(\w+)\}|MODE|GROUP|TAG)(==|\+=|=)"([^"]*)"$)re");
    QSet<QString> products;
    QSet<QString> subsystems;
    int rules = 0;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        ++rules;
        QString mode;
        bool uaccess = false;
        bool plugdev = false;
        for (const QString &part : line.split(',')) {
            const auto m = token.match(part.trimmed());
            ASSERT_TRUE(m.hasMatch()) << "unknown token: " << part.toStdString();
            const QString key = m.captured(1);
            const QString op = m.captured(4);
            const QString value = m.captured(5);
            if (key == "SUBSYSTEM") {
                EXPECT_EQ(op, "==");
                subsystems.insert(value);
            } else if (key.startsWith("ATTR")) {
                EXPECT_EQ(op, "==");
                const QString attr = m.captured(3);
                EXPECT_TRUE(attr == "product" || attr == "interface") << attr.toStdString();
                // A value may list alternatives with |; each is collected as a product name,
                // whether the attribute is product or interface.
                for (const QString &p : value.split('|'))
                    products.insert(p);
            } else if (key == "MODE") {
                EXPECT_EQ(op, "=");
                mode = value;
            } else if (key == "GROUP") {
                // GROUP's operator is not checked, only that the group is plugdev.
                plugdev = value == "plugdev";
            } else if (key == "TAG") {
                EXPECT_EQ(op, "+=");
                uaccess = value == "uaccess";
            }
        }
        EXPECT_EQ(mode, "0660") << line.toStdString(); // never readable by every user
        EXPECT_TRUE(uaccess) << line.toStdString();
        EXPECT_TRUE(plugdev) << line.toStdString();
    }
    // There must be exactly three rules, matched on exactly these two subsystems; ENV keys pass
    // the pattern but are not checked.
    EXPECT_EQ(rules, 3);
    EXPECT_EQ(subsystems, QSet<QString>({"hidraw", "usb"}));
    for (const char *p : {"Vyla Controller", "Vyla Device Tester", "Vyla Debug", "Vyla Console"})
        EXPECT_TRUE(products.contains(p)) << p;
}

// The machine's own stacks. The build machines have no controller (and
// often no USB at all): everything lists nothing and fails cleanly.
TEST(UsbMachine, TheRealBackendsListNothingAndFailCleanly)
{
    THidapiBackend hid;
    // Init has to work even on a machine without controllers, and enumeration has to return 0.
    ASSERT_EQ(hid.Init(), 0);
    std::vector<THidInterfaceInfo> interfaces;
    EXPECT_EQ(hid.Enumerate(interfaces), 0);
    std::unique_ptr<IHidDevice> device;
    THidReportInfo reports;
    // A missing node gives ENOENT and leaves no device.
    EXPECT_EQ(hid.Open("/dev/hidraw-does-not-exist", device, reports), ENOENT);
    EXPECT_FALSE(device);

    TLibusbBackend bulk;
    // libusb may fail to start on a machine without USB; then the bulk checks are skipped.
    if (bulk.Init() == 0) {
        std::vector<TBulkInterfaceInfo> vendor;
        std::vector<std::pair<int, int>> everywhere;
        // Buses 1 to 8 times addresses 1 to 8 gives 64 pairs to search, and no vendor interface
        // may be found on any of them.
        for (int b = 1; b <= 8; ++b)
            for (int a = 1; a <= 8; ++a)
                everywhere.push_back({b, a});
        EXPECT_EQ(bulk.Enumerate(everywhere, vendor), 0);
        EXPECT_TRUE(vendor.empty());
        std::unique_ptr<IBulkDevice> pipe;
        // A made-up path fails to open with some nonzero code and leaves no pipe.
        EXPECT_NE(bulk.Open("9-9:1.0", pipe), 0);
        EXPECT_FALSE(pipe);
    }

    // Through the channel, as the program makes it.
    const TUsbLowerBackends previousLower = SetUsbLowerBackends({});
    const UsbBackendFactory previous = InstallUsbTransport();
    {
        // Scoped so the channel is destroyed before the previous backends return.
        TComm comm(0);
        EXPECT_EQ(comm.EnumerateUsb(), 0);
        // With nothing listed, enumeration reports error 11 with this text and no system code.
        EXPECT_EQ(comm.ErrorCode(), 11u);
        EXPECT_EQ(comm.ErrorMessage(), "No Vyla devices found on USB port.");
        EXPECT_EQ(comm.SystemCode(), 0);
        EXPECT_EQ(comm.UsbDeviceCount(), 0);
        // Index 0 of zero devices is out of range, giving error 19.
        EXPECT_FALSE(comm.OpenUsb(0, false));
        EXPECT_EQ(comm.ErrorCode(), 19u);
        EXPECT_EQ(comm.ErrorMessage(), "Found invalid device index.");
        EXPECT_FALSE(comm.IsOpen());
    }
    SetUsbBackendFactory(previous);
    SetUsbLowerBackends(previousLower);
}

namespace {
// Lists one controller whose node is missing and opens through hidapi.
class MissingNode : public IHidBackend {
public:
    // Init and Open go to the real hidapi backend and only the listing is made up, so opening its
    // one path meets a real missing node.
    int Init() override { return real.Init(); }
    int Enumerate(std::vector<THidInterfaceInfo> &list) override
    {
        THidInterfaceInfo i;
        i.path = "/dev/hidraw-vanished";
        i.product = "Vyla Controller";
        i.serialNumber = "VY-1";
        // Replaces the whole list with the one record.
        list = {i};
        return 0;
    }
    int Open(const QString &path, std::unique_ptr<IHidDevice> &device, THidReportInfo &reports) override
    {
        return real.Open(path, device, reports);
    }
    THidapiBackend real;
};
} // namespace

TEST(UsbMachine, AMissingNodeFailsToOpenWithItsReason)
{
    TUsbLowerBackends lower;
    lower.hid = std::make_shared<MissingNode>();
    const TUsbLowerBackends previousLower = SetUsbLowerBackends(lower);
    const UsbBackendFactory previous = InstallUsbTransport();
    {
        TComm comm(0);
        // The made-up record counts as one device.
        ASSERT_EQ(comm.EnumerateUsb(), 1);
        EXPECT_FALSE(comm.OpenUsb(0, false));
        // The failed open becomes error 12 with this text, while the backend's ENOENT stays as the
        // system code along with its text.
        EXPECT_EQ(comm.ErrorCode(), 12u);
        EXPECT_EQ(comm.ErrorMessage(), "Create file (write) failed.");
        EXPECT_EQ(comm.SystemCode(), ENOENT);
        EXPECT_EQ(comm.SystemText(), TComm::SystemErrorText(ENOENT));
    }
    // Puts back the factory and then the lower backends, in reverse of how they were installed.
    SetUsbBackendFactory(previous);
    SetUsbLowerBackends(previousLower);
}
