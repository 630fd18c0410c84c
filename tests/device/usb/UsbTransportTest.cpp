// TUSB and TWinUSB over the scripted bus: the shared device list, HID
// framing both ways, write errors, opening and closing with the reading
// thread, a lost link, the bulk interface, and the channels together.
#include "tests/device/usb/UsbFixture.h"

#include "device/link/Commands.h"
#include "device/usb/WinUsb.h"
#include "tests/device/LinkFixture.h"
#include "foundation/Dump.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <thread>

using namespace vylatest;

namespace {

QByteArray H(const char *hex)
{
    return QByteArray::fromHex(hex);
}

ScriptedHidInterface Hid(const QString &path, const QString &serial, const QString &product,
                         const QString &interfaceString = QString(), int address = 5)
{
    ScriptedHidInterface h;
    h.path = path;
    h.serialNumber = serial;
    h.product = product;
    h.interfaceString = interfaceString;
    h.address = address;
    return h;
}

// An unnumbered input report as hidraw hands it (without the id byte).
QByteArray RawReport(const QByteArray &payload, int count = -1, int length = 64)
{
    QByteArray r;
    r.append(char(count >= 0 ? count : int(payload.size())));
    r.append(payload);
    r.append(QByteArray(length - int(r.size()), '\0'));
    return r;
}

using UsbList = UsbFixture;

} // namespace

TEST_F(UsbList, EnumerationBuildsOneEntryPerController)
{
    struct Case {
        const char *name;
        std::function<void(ScriptedUsbBus &)> build;
        TUsbOptions options;
        int result;
        unsigned code;
        QStringList serials;
    };
    TUsbOptions tb;
    tb.tb = true;
    const Case cases[] = {
        {"device, debug and console of one controller",
         [](ScriptedUsbBus &b) { b.AddController("VY-1"); }, {}, 1, 0, {"VY-1"}},
        {"two controllers", [](ScriptedUsbBus &b) {
             b.AddController("VY-1");
             b.AddController("VY-2");
         }, {}, 2, 0, {"VY-1", "VY-2"}},
        {"product id 0x1610 is never listed", [](ScriptedUsbBus &b) {
             auto h = Hid("/dev/hidraw0", "VY-1", "Vyla Controller");
             h.productId = 0x1610;
             b.AddHid(h);
             b.AddHid(Hid("/dev/pid_1610-x", "VY-2", "Vyla Controller"));
         }, {}, 0, 11, {}},
        {"a second device interface of a listed serial is dropped", [](ScriptedUsbBus &b) {
             b.AddHid(Hid("/dev/hidraw0", "VY-1", "Vyla Controller"));
             b.AddHid(Hid("/dev/hidraw1", "VY-1", "Vyla Controller"));
             b.AddHid(Hid("/dev/hidraw2", "VY-9", "Vyla Debug"));
         }, {}, 1, 0, {"VY-1"}},
        {"a device tester without /tb", [](ScriptedUsbBus &b) {
             b.AddHid(Hid("/dev/hidraw0", "T-1", "Vyla Device Tester"));
         }, {}, 0, 11, {}},
        {"a device tester with /tb", [](ScriptedUsbBus &b) {
             b.AddHid(Hid("/dev/hidraw0", "T-1", "Vyla Device Tester"));
         }, tb, 1, 0, {"T-1"}},
        {"the interface's own string beats the device's", [](ScriptedUsbBus &b) {
             b.AddHid(Hid("/dev/hidraw0", "VY-1", "Vyla Controller", "Vyla Keyboard"));
             b.AddHid(Hid("/dev/hidraw1", "VY-2", "Composite thing", "Vyla Controller"));
         }, {}, 1, 0, {"VY-2"}},
        {"a serial character above 0xFF keeps its low byte", [](ScriptedUsbBus &b) {
             b.AddHid(Hid("/dev/hidraw0", QString("V") + QChar(0x0159) + "1", "Vyla Controller"));
         }, {}, 1, 0, {"VY1"}},
        {"one path listed twice counts once", [](ScriptedUsbBus &b) {
             b.listTwice = true;
             b.AddController("VY-1");
         }, {}, 1, 0, {"VY-1"}},
        {"other devices only", [](ScriptedUsbBus &b) {
             b.AddHid(Hid("/dev/hidraw0", "K-1", "Keyboard"));
         }, {}, 0, 11, {}},
        {"a failing init", [](ScriptedUsbBus &b) { b.hidInitError = EIO; }, {}, -1, 1, {}},
        {"a stack that cannot enumerate", [](ScriptedUsbBus &b) { b.hidEnumerateError = EACCES; }, {}, 0, 9, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        comm.reset();
        ScriptedUsbBus local(&clock);
        c.build(local);
        local.Install(c.options);
        TComm channel(0);
        EXPECT_EQ(channel.EnumerateUsb(), c.result);
        EXPECT_EQ(channel.ErrorCode(), c.code);
        if (c.code == 11) {
            EXPECT_EQ(channel.SystemCode(), 0);
        }
        QStringList serials;
        for (int i = 0; i < channel.UsbDeviceCount(); ++i)
            serials.append(channel.GetUsbDevice(i)->serialNumber);
        EXPECT_EQ(serials, c.serials);
    }
}

TEST_F(UsbList, DebugAndConsolePathsReachTheSharedList)
{
    bus.AddController("VY-1");
    bus.AddController("VY-2");
    // A console interface of a controller that is not listed is dropped.
    bus.AddHid(Hid("/dev/hidraw50", "VY-9", "Vyla Console"));
    Make();
    ASSERT_EQ(comm->EnumerateUsb(), 2);
    const auto first = comm->GetUsbDevice(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path, "/dev/hidraw0");
    EXPECT_EQ(first->debugPath, "/dev/hidraw1");
    EXPECT_EQ(first->consolePath, "/dev/hidraw2");
    EXPECT_EQ(first->manufacturer, "Talvener");
    EXPECT_EQ(first->product, "Vyla Controller");
    EXPECT_FALSE(first->winUsb);
    // Channels 1 and 2 see what they attached (it was written back to
    // channel 0's list, not to a copy).
    ASSERT_TRUE(TComm::DebugChannel()->GetUsbDevice(1));
    EXPECT_EQ(TComm::DebugChannel()->GetUsbDevice(1)->debugPath, "/dev/hidraw4");
    EXPECT_EQ(TComm::ConsoleChannel()->GetUsbDevice(1)->consolePath, "/dev/hidraw5");
    EXPECT_EQ(comm->UsbDeviceCount(), 2);
}

// ---- HID framing

using UsbHid = UsbFixture;

TEST_F(UsbHid, WritesAreSplitIntoReportsWithTheirCount)
{
    const QString path = bus.AddController("VY-1");
    Make();
    ASSERT_EQ(comm->EnumerateUsb(), 1);
    ASSERT_TRUE(comm->OpenUsb(0, false));
    EXPECT_FALSE(comm->IsWinUsb());
    QByteArray data(100, '\0');
    for (int i = 0; i < 100; ++i)
        data[i] = char(i + 1);
    ASSERT_TRUE(WriteText(*comm, data));
    const QList<QByteArray> reports = bus.Written(path);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0], H("003f") + data.left(63));
    EXPECT_EQ(reports[1], H("0025") + data.mid(63) + QByteArray(26, '\0'));
    // Nothing to write sends nothing.
    EXPECT_TRUE(WriteText(*comm, QByteArray()));
    EXPECT_EQ(bus.Written(path).size(), 2);
}

TEST_F(UsbHid, ReceivedReportsAreQueuedInOrderAndBadCountsDropped)
{
    const QString path = bus.AddController("VY-1");
    Make();
    ASSERT_EQ(comm->EnumerateUsb(), 1);
    std::atomic<int> callbacks{0};
    std::atomic<bool> onReader{true};
    const auto mainThread = std::this_thread::get_id();
    comm->SetReceivedCallback([&](TComm &) {
        ++callbacks;
        if (std::this_thread::get_id() == mainThread)
            onReader = false;
    });
    ASSERT_TRUE(comm->OpenUsb(0, false));

    // A report from a device without numbered reports comes without its id
    // byte: it still queues exactly "abc".
    bus.SendRaw(path, {RawReport("abc")});
    EXPECT_EQ(ReadBytes(*comm, 3), "abc");
    EXPECT_EQ(comm->RxCount(), 0);
    PumpUntil(clock, [&] { return callbacks.load() == 1; });
    EXPECT_EQ(callbacks.load(), 1);

    // Three reports waiting together: one batch, one callback.
    callbacks = 0;
    bus.SendRaw(path, {RawReport("one"), RawReport("two"), RawReport("three")});
    EXPECT_EQ(ReadBytes(*comm, 11), "onetwothree");
    PumpUntil(clock, [&] { return callbacks.load() >= 1; });
    EXPECT_EQ(callbacks.load(), 1);

    // A count the report cannot hold drops that report only.
    bus.SendRaw(path, {RawReport("bad", 0x40), RawReport("ok")});
    EXPECT_EQ(ReadBytes(*comm, 2), "ok");
    EXPECT_EQ(comm->RxCount(), 0);
    // A short report whose count exceeds what came.
    bus.SendRaw(path, {QByteArray("\x05" "ab", 3), RawReport("fine")});
    EXPECT_EQ(ReadBytes(*comm, 4), "fine");
    EXPECT_TRUE(onReader.load());
    // The callback refers to this test's locals: the reader ends first.
    comm->Close();
}

TEST_F(UsbHid, NumberedReportsKeepTheirId)
{
    auto h = Hid("/dev/hidraw0", "VY-1", "Vyla Controller");
    h.numbered = true;
    h.inputLength = 64;
    bus.AddHid(h);
    Make();
    ASSERT_EQ(comm->EnumerateUsb(), 1);
    ASSERT_TRUE(comm->OpenUsb(0, false));
    bus.SendBytes("/dev/hidraw0", QByteArray(100, 'z'));
    EXPECT_EQ(ReadBytes(*comm, 100), QByteArray(100, 'z'));
}

TEST_F(UsbHid, WriteErrors)
{
    struct Case {
        const char *name;
        QList<int> results;
        unsigned code;
        int systemCode;
        int minAttempts;
    };
    const Case cases[] = {
        {"device gone", {-ENODEV}, 14, ENODEV, 1},
        {"busy until the time-out", QList<int>(200, -EAGAIN), 23, EAGAIN, 10},
        {"short write", {10}, 16, 0, 1},
        {"busy once, then written", {-EAGAIN}, 0, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUsbBus local(&clock);
        const QString path = local.AddController("VY-1");
        local.Install();
        TComm channel(0);
        ASSERT_EQ(channel.EnumerateUsb(), 1);
        ASSERT_TRUE(channel.OpenUsb(0, false));
        local.QueueWriteResults(c.results);
        const int64_t start = LinkNowMs();
        const bool ok = channel.WriteTimeout(reinterpret_cast<const uint8_t *>("hello"), 5, 40);
        EXPECT_EQ(ok, c.code == 0);
        EXPECT_EQ(channel.ErrorCode(), c.code);
        EXPECT_EQ(channel.SystemCode(), c.systemCode);
        EXPECT_GE(local.WriteAttempts(), c.minAttempts);
        if (c.code == 23) {
            // Retried for the whole time-out of that report, 1 ms apart.
            EXPECT_GE(LinkNowMs() - start, 40);
            EXPECT_LE(local.WriteAttempts(), 45);
        }
        channel.Close();
    }
}

// ---- opening and closing

using UsbOpen = UsbFixture;

TEST_F(UsbOpen, OpenFailures)
{
    bus.AddController("VY-1");
    auto refused = Hid("/dev/hidraw20", "VY-2", "Vyla Controller");
    refused.openError = EACCES;
    bus.AddHid(refused);
    auto tiny = Hid("/dev/hidraw21", "VY-3", "Vyla Controller");
    tiny.outputLength = 2;
    bus.AddHid(tiny);
    auto huge = Hid("/dev/hidraw22", "VY-4", "Vyla Controller");
    huge.inputLength = 16386;
    bus.AddHid(huge);
    auto noReader = Hid("/dev/hidraw23", "VY-5", "Vyla Controller");
    noReader.readOpenError = EBUSY;
    bus.AddHid(noReader);
    Make();
    ASSERT_EQ(comm->EnumerateUsb(), 5);

    EXPECT_FALSE(comm->OpenUsb(5, false));
    EXPECT_EQ(comm->ErrorCode(), 19u);
    EXPECT_FALSE(comm->OpenUsb(-1, false));
    EXPECT_EQ(comm->ErrorCode(), 19u);

    EXPECT_FALSE(comm->OpenUsb(1, false));
    EXPECT_EQ(comm->ErrorCode(), 12u);
    EXPECT_EQ(comm->ErrorMessage(), "Create file (write) failed.");
    EXPECT_EQ(comm->SystemCode(), EACCES);

    for (int index : {2, 3}) {
        EXPECT_FALSE(comm->OpenUsb(index, false));
        EXPECT_EQ(comm->ErrorCode(), 12u);
        EXPECT_EQ(comm->SystemCode(), EPROTO);
        EXPECT_FALSE(comm->IsOpen());
    }
    EXPECT_EQ(bus.OpenHandles("/dev/hidraw21"), 0);
    EXPECT_EQ(bus.OpenHandles("/dev/hidraw22"), 0);

    // The reading handle fails: the open stands, the asynchronous record
    // says why and the next write returns it.
    ASSERT_TRUE(comm->OpenUsb(4, false));
    EXPECT_EQ(comm->AsyncErrorRecord().code, 13u);
    EXPECT_EQ(comm->AsyncErrorRecord().systemCode, EBUSY);
    EXPECT_FALSE(WriteText(*comm, "x"));
    EXPECT_EQ(comm->ErrorCode(), 13u);
    EXPECT_EQ(comm->ErrorMessage(), "Create file (read) failed.");
    EXPECT_TRUE(bus.Written("/dev/hidraw23").isEmpty());
    EXPECT_TRUE(comm->Close());
}

TEST_F(UsbOpen, OpeningTwiceAndClosingTwice)
{
    bus.AddController("VY-1");
    Make();
    ASSERT_EQ(comm->EnumerateUsb(), 1);
    // A TUSB of its own on the same list, as TComm drives it.
    TUSB usb(*comm, 1, TUsbOptions(), GetUsbLowerBackends());
    ASSERT_TRUE(usb.Open(0, true));
    EXPECT_EQ(usb.OpenIndex(), 0);
    EXPECT_EQ(usb.CurrentEntry()->serialNumber, "VY-1");
    EXPECT_EQ(usb.InputReportLength(), 65);
    EXPECT_EQ(usb.OutputReportLength(), 65);
    const int64_t start = LinkNowMs();
    EXPECT_FALSE(usb.Open(0, true));
    EXPECT_EQ(comm->ErrorCode(), 3u);
    EXPECT_GE(LinkNowMs() - start, 200);
    // A re-enumeration that no longer finds it: the open entry stays what
    // it was, its index is gone (never another controller's).
    bus.RemoveSerial("VY-1");
    bus.AddController("VY-2");
    ASSERT_EQ(comm->EnumerateUsb(), 1);
    EXPECT_EQ(usb.OpenIndex(), -1);
    EXPECT_EQ(usb.CurrentEntry()->serialNumber, "VY-1");
    ASSERT_TRUE(usb.Close());
    EXPECT_FALSE(usb.Close());
    EXPECT_EQ(comm->ErrorCode(), 6u);
    EXPECT_EQ(comm->ErrorMessage(), "Device is not open.");
    EXPECT_EQ(usb.OpenIndex(), -1);

    ASSERT_TRUE(comm->OpenUsb(0, false));
    EXPECT_EQ(comm->CurrentUsbDevice()->serialNumber, "VY-2");
    EXPECT_FALSE(comm->OpenUsb(0, false));
    EXPECT_EQ(comm->ErrorCode(), 5u);
}

TEST_F(UsbOpen, NothingArrivesAfterClose)
{
    const QString path = bus.AddController("VY-1");
    Make();
    ASSERT_EQ(comm->EnumerateUsb(), 1);
    std::atomic<int> callbacks{0};
    comm->SetReceivedCallback([&](TComm &) { ++callbacks; });
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(comm->OpenUsb(0, false));
        bus.SendRaw(path, {RawReport("late"), RawReport("later")});
        if (round % 2)
            std::this_thread::yield();
        ASSERT_TRUE(comm->Close());
        // The reading thread has ended with the close: its handle is gone
        // and no report can be appended any more.
        EXPECT_EQ(bus.OpenHandles(path), 0);
        const int seen = callbacks.load();
        bus.SendRaw(path, {RawReport("never")});
        ASSERT_TRUE(comm->OpenUsb(0, false));
        EXPECT_EQ(comm->RxCount(), 0);
        EXPECT_EQ(callbacks.load(), seen);
        ASSERT_TRUE(comm->Close());
    }
}

TEST_F(UsbOpen, DestroyingTheChannelsWhileOpen)
{
    const QString path = bus.AddController("VY-1");
    Make();
    ASSERT_EQ(comm->EnumerateUsb(), 1);
    ASSERT_TRUE(comm->OpenUsb(0, false));
    ASSERT_TRUE(TComm::ConsoleChannel()->OpenUsb(0, false));
    ASSERT_TRUE(TComm::DebugChannel()->OpenUsb(0, false));
    bus.SendRaw(path, {RawReport("abc")});
    comm.reset();
    EXPECT_EQ(bus.OpenHandles(path), 0);
    EXPECT_EQ(bus.OpenHandles("/dev/hidraw1"), 0);
    EXPECT_EQ(bus.OpenHandles("/dev/hidraw2"), 0);
}

TEST_F(UsbOpen, AnUnpluggedControllerLosesTheLinkOnce)
{
    const QString path = bus.AddController("VY-1");
    Make();
    ASSERT_EQ(comm->EnumerateUsb(), 1);
    ASSERT_TRUE(comm->OpenUsb(0, false));
    bus.RemoveSerial("VY-1");
    ASSERT_TRUE(PumpUntil(clock, [&] { return !Events(ce_link_lost).empty(); }));
    const auto lost = Events(ce_link_lost);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].error.code, 17u);
    EXPECT_EQ(lost[0].error.systemCode, ENODEV);
    EXPECT_EQ(lost[0].error.message, "Connection to the Vyla controller lost.");
    EXPECT_EQ(comm->AsyncErrorRecord().code, 17u);
    // The next write returns the lost link and sends nothing.
    EXPECT_FALSE(WriteText(*comm, "x"));
    EXPECT_EQ(comm->ErrorCode(), 17u);
    EXPECT_TRUE(bus.Written(path).isEmpty());
    // Even after a read took the asynchronous record.
    uint8_t b;
    comm->ReadTimeout(&b, 1, 0);
    EXPECT_FALSE(WriteText(*comm, "x"));
    EXPECT_EQ(comm->ErrorCode(), 17u);
    EXPECT_TRUE(comm->Close());
    EXPECT_EQ(Events(ce_link_lost).size(), 1u);
}

// ---- the bulk interface

using UsbBulk = UsbFixture;

TEST_F(UsbBulk, TheBulkInterfaceIsPreferredUnlessHidIsForced)
{
    const QString hidPath = bus.AddController("VY-1", true);
    const QString bulkPath = bus.BulkPathOf("VY-1");
    // A device with a bulk interface only is never listed.
    ScriptedBulkInterface lone;
    lone.path = "1-40:1.0";
    lone.address = 40;
    lone.stringDescriptor = ScriptedUsbBus::StringDescriptor("VY-7");
    bus.AddBulk(lone);
    Make();
    ASSERT_EQ(comm->EnumerateUsb(), 1);
    const auto entry = comm->GetUsbDevice(0);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->winUsb);
    EXPECT_EQ(entry->winUsbPath, bulkPath);

    ASSERT_TRUE(comm->OpenUsb(0, false));
    EXPECT_TRUE(comm->IsWinUsb());
    // The first thing sent is a zero-length packet; bytes go out raw.
    ASSERT_EQ(bus.Written(bulkPath).size(), 1);
    EXPECT_TRUE(bus.Written(bulkPath)[0].isEmpty());
    ASSERT_TRUE(WriteText(*comm, "hello"));
    EXPECT_TRUE(WriteText(*comm, QByteArray()));
    ASSERT_EQ(bus.Written(bulkPath).size(), 2);
    EXPECT_EQ(bus.Written(bulkPath)[1], "hello");
    EXPECT_TRUE(bus.Written(hidPath).isEmpty());

    // Received bytes are appended raw and in order.
    bus.SendBytes(bulkPath, "abc");
    bus.SendBytes(bulkPath, "def");
    EXPECT_EQ(ReadBytes(*comm, 6), "abcdef");

    // Close returns once the reader has ended.
    ASSERT_TRUE(comm->Close());
    EXPECT_EQ(bus.OpenHandles(bulkPath), 0);
    EXPECT_GE(bus.CancelledReads(), 1);

    ASSERT_TRUE(comm->OpenUsb(0, true));
    EXPECT_FALSE(comm->IsWinUsb());
    ASSERT_TRUE(WriteText(*comm, "hid"));
    EXPECT_EQ(bus.WrittenPayload(hidPath), "hid");
}

TEST_F(UsbBulk, BulkInterfacesThatDoNotQualify)
{
    bus.AddController("VY-1", true);
    bus.AddController("VY-2", true);
    bus.AddController("VY-3", true);
    {
        // VY-1's bulk interface has an input pipe only.
        ScriptedBulkInterface b;
        b.path = bus.BulkPathOf("VY-1");
        b.address = 10;
        b.stringDescriptor = ScriptedUsbBus::StringDescriptor("VY-1");
        b.endpoints = {{0x81, 2, 64}, {0x02, 2, 0}};
        bus.AddBulk(b);
        // VY-2's device cannot be opened by this user: it runs over HID.
        b.path = bus.BulkPathOf("VY-2");
        b.address = 11;
        b.stringDescriptor = ScriptedUsbBus::StringDescriptor("VY-2");
        b.endpoints = {{0x81, 2, 64}, {0x02, 2, 64}};
        b.stringError = EACCES;
        bus.AddBulk(b);
        // VY-3's string is too short to match anything.
        b.path = bus.BulkPathOf("VY-3");
        b.address = 12;
        b.stringDescriptor = H("0203");
        b.stringError = 0;
        bus.AddBulk(b);
    }
    Make();
    ASSERT_EQ(comm->EnumerateUsb(), 3);
    EXPECT_TRUE(comm->GetUsbDevice(0)->winUsb);
    EXPECT_FALSE(comm->GetUsbDevice(1)->winUsb);
    EXPECT_FALSE(comm->GetUsbDevice(2)->winUsb);

    EXPECT_FALSE(comm->OpenUsb(0, false));
    EXPECT_EQ(comm->ErrorCode(), 12u);
    EXPECT_FALSE(comm->IsOpen());
    ASSERT_TRUE(comm->OpenUsb(1, false));
    EXPECT_FALSE(comm->IsWinUsb());
}

TEST_F(UsbBulk, WriteErrors)
{
    struct Case {
        const char *name;
        int result;
        unsigned code;
        int systemCode;
    };
    const Case cases[] = {
        {"time-out", -ETIMEDOUT, 23, ETIMEDOUT},
        {"device gone", -ENODEV, 14, ENODEV},
        {"short transfer", 3, 16, 0},
    };
    bus.AddController("VY-1", true);
    Make();
    ASSERT_EQ(comm->EnumerateUsb(), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(comm->OpenUsb(0, false));
        ASSERT_TRUE(comm->IsWinUsb());
        bus.QueueWriteResults({c.result});
        EXPECT_FALSE(WriteText(*comm, "hello"));
        EXPECT_EQ(comm->ErrorCode(), c.code);
        EXPECT_EQ(comm->SystemCode(), c.systemCode);
        ASSERT_TRUE(comm->Close());
    }
}

TEST_F(UsbBulk, AnUnpluggedBulkDeviceLosesTheLink)
{
    bus.AddController("VY-1", true);
    Make();
    ASSERT_EQ(comm->EnumerateUsb(), 1);
    ASSERT_TRUE(comm->OpenUsb(0, false));
    ASSERT_TRUE(comm->IsWinUsb());
    bus.RemoveSerial("VY-1");
    ASSERT_TRUE(PumpUntil(clock, [&] { return !Events(ce_link_lost).empty(); }));
    EXPECT_EQ(Events(ce_link_lost).size(), 1u);
    EXPECT_EQ(comm->AsyncErrorRecord().systemCode, ENODEV);
    EXPECT_FALSE(WriteText(*comm, "x"));
    EXPECT_EQ(comm->ErrorCode(), 17u);
    EXPECT_TRUE(comm->Close());
}

TEST_F(UsbBulk, AReaderThatHangsKeepsItsHandleUntilItEnds)
{
    bus.AddController("VY-1", true);
    {
        ScriptedBulkInterface b;
        b.path = bus.BulkPathOf("VY-1");
        b.address = 10;
        b.stringDescriptor = ScriptedUsbBus::StringDescriptor("VY-1");
        b.ignoresCancel = true;
        bus.AddBulk(b);
    }
    const QString bulkPath = bus.BulkPathOf("VY-1");
    Make();
    ASSERT_EQ(comm->EnumerateUsb(), 1);
    ASSERT_TRUE(comm->OpenUsb(0, false));
    ASSERT_TRUE(comm->IsWinUsb());
    // The cancelled transfer does not end: the close gives up waiting after
    // its bound and leaves the handle to the thread instead of freeing it
    // under it.
    for (int i = 0; i < 100000 && bus.WaitingReads(bulkPath) == 0; ++i)
        std::this_thread::yield();
    ASSERT_EQ(bus.WaitingReads(bulkPath), 1);
    ASSERT_TRUE(comm->Close());
    EXPECT_EQ(bus.OpenHandles(bulkPath), 1);
    // When the stuck transfer finally ends, the thread frees the handle and
    // tells the closed channel nothing.
    bus.Remove(bulkPath);
    for (int i = 0; i < 100000 && bus.OpenHandles(bulkPath) != 0; ++i)
        std::this_thread::yield();
    EXPECT_EQ(bus.OpenHandles(bulkPath), 0);
    EXPECT_TRUE(Events(ce_link_lost).empty());
    EXPECT_EQ(comm->AsyncErrorRecord().code, 0u);
}

// ---- the channels together

using UsbChannels = UsbFixture;

TEST_F(UsbChannels, ConsoleCallbacksAndReenumerationWithChannelsOpen)
{
    bus.AddController("VY-0");
    bus.AddController("VY-1");
    bus.Attach(panel);
    panel.serialNumber = "VY-1";
    Make();
    ASSERT_EQ(comm->EnumerateUsb(), 2);
    ASSERT_TRUE(comm->OpenUsb(1, false));
    TComm *console = TComm::ConsoleChannel();
    std::atomic<int> callbacks{0};
    std::atomic<bool> onReader{true};
    const auto mainThread = std::this_thread::get_id();
    console->SetReceivedCallback([&](TComm &) {
        ++callbacks;
        if (std::this_thread::get_id() == mainThread)
            onReader = false;
    });
    ASSERT_TRUE(console->OpenUsb(1, false));
    EXPECT_EQ(console->CurrentUsbDevice()->consolePath, "/dev/hidraw5");
    bus.SendBytes("/dev/hidraw5", "console says hi");
    EXPECT_EQ(ReadBytes(*console, 15), "console says hi");
    ASSERT_TRUE(PumpUntil(clock, [&] { return callbacks.load() >= 1; }));
    EXPECT_TRUE(onReader.load());

    // The other controller goes away: both open channels find theirs again
    // by serial number, at its new index.
    bus.RemoveSerial("VY-0");
    ASSERT_EQ(comm->EnumerateUsb(), 1);
    EXPECT_EQ(comm->UsbDeviceIndex(), 0);
    EXPECT_EQ(console->UsbDeviceIndex(), 0);
    EXPECT_EQ(comm->CurrentUsbDevice()->serialNumber, "VY-1");
    EXPECT_EQ(console->CurrentUsbDevice()->consolePath, "/dev/hidraw5");

    // Channel 0 still talks to its controller (the built-in panel answers
    // the ping), the console still hears.
    ASSERT_TRUE(WriteText(*comm, H("aa27")));
    EXPECT_EQ(ReadBytes(*comm, 1), H("06"));
    bus.SendBytes("/dev/hidraw5", "again");
    EXPECT_EQ(ReadBytes(*console, 5), "again");
    console->Close();
}

TEST_F(UsbChannels, DebugLinesNameEveryInterfaceAndWrite)
{
    QTemporaryDir dir;
    TDump dump(dir.filePath("usb.log"));
    SetDebugDump(&dump);
    bus.AddController("VY-1");
    bus.AddHid(Hid("/dev/hidraw9", "K-1", "Keyboard"));
    TUsbOptions debug;
    debug.debug = true;
    Make(debug);
    ASSERT_EQ(comm->EnumerateUsb(), 1);
    ASSERT_TRUE(comm->OpenUsb(0, false));
    ASSERT_TRUE(WriteText(*comm, "x"));
    comm->Close();
    SetDebugDump(nullptr);
    QFile f(dump.FilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(f.readAll());
    // Channel 0 examines four interfaces, channels 1 and 2 the same four.
    EXPECT_EQ(log.count("VendorID: 2e8a, ProductID: 0101, Manufacturer: Talvener, Product: "), 12);
    EXPECT_TRUE(log.contains("Product: Vyla Debug, SerialNo: VY-1"));
    EXPECT_TRUE(log.contains("Destroying device list"));
    EXPECT_TRUE(log.contains("hid_enumerate()"));
    EXPECT_TRUE(log.contains("hid_open_path()"));
    EXPECT_EQ(log.count("USB-TX: data written"), 1);
}

TEST_F(UsbChannels, DebugLinesOfAScanOnlyWhenItsResultChanges)
{
    QTemporaryDir dir;
    TDump dump(dir.filePath("usb.log"));
    SetDebugDump(&dump);
    TUsbOptions debug;
    debug.debug = true;
    Make(debug);
    const auto log = [&] {
        QFile f(dump.FilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // An empty bus asked again and again: said once.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(comm->EnumerateUsb(), 0);
    EXPECT_EQ(log().count("hid_enumerate()"), 1);
    EXPECT_EQ(log().count("No Vyla devices found"), 1);
    // A controller comes: its scan is logged, once.
    bus.AddController("VY-7");
    EXPECT_EQ(comm->EnumerateUsb(), 1);
    const QString found = log();
    EXPECT_GT(found.count("hid_enumerate()"), 1);
    EXPECT_TRUE(found.contains("SerialNo: VY-7"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(comm->EnumerateUsb(), 1);
    EXPECT_EQ(log(), found);
    // And gone again: said again.
    bus.RemoveSerial("VY-7");
    EXPECT_EQ(comm->EnumerateUsb(), 0);
    EXPECT_EQ(log().count("No Vyla devices found"), 2);
    SetDebugDump(nullptr);
}

TEST_F(UsbChannels, RequestsOverHidAndBulkAreAnswered)
{
    bus.AddController("VY-000123", true);
    bus.Attach(panel);
    Make();
    FakeSession session;
    session.comm = comm.get();
    TCommands commands(*comm, &session);
    ASSERT_EQ(comm->EnumerateUsb(), 1);
    std::vector<uint8_t> block(512);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 7); // holds 0xAA bytes, which travel doubled
    for (bool forceHid : {true, false}) {
        SCOPED_TRACE(forceHid ? "HID" : "bulk");
        ASSERT_TRUE(comm->OpenUsb(0, forceHid));
        EXPECT_EQ(comm->IsWinUsb(), !forceHid);
        EXPECT_EQ(commands.SendNop(), go_ack);
        EXPECT_EQ(commands.WriteFlashBlock(block.data(), int(block.size()), 0x200), go_ack);
        EXPECT_TRUE(panel.Mismatches().isEmpty());
        ASSERT_TRUE(comm->Close());
    }
}

// ---- replies read by the waiting thread (real clock)

namespace {

// Channel 0 over HID on the real clock, where a waiting request reads the
// reports itself.
class UsbCallerReads : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = bus.AddController("VY-000777");
        bus.Attach(panel);
        bus.Install();
        comm = std::make_unique<TComm>(0);
        comm->SetEventHandler([this](const TCommEvent &e) {
            std::lock_guard<std::mutex> lock(eventMutex);
            events.push_back(e);
        });
        session.comm = comm.get();
        commands = std::make_unique<TCommands>(*comm, &session);
        ASSERT_EQ(comm->EnumerateUsb(), 1);
        ASSERT_TRUE(comm->OpenUsb(0, true));
    }
    void TearDown() override
    {
        commands.reset();
        comm.reset();
        DrainEvents();
    }
    int LinkLostEvents()
    {
        DrainEvents();
        std::lock_guard<std::mutex> lock(eventMutex);
        return int(std::count_if(events.begin(), events.end(),
                                 [](const TCommEvent &e) { return e.kind == ce_link_lost; }));
    }
    // Waits (on the real clock) until done() or 10 s have passed.
    template <typename Done>
    static bool WaitUntil(Done done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    ScriptedController panel;
    ScriptedUsbBus bus;
    QString path;
    std::unique_ptr<TComm> comm;
    FakeSession session;
    std::unique_ptr<TCommands> commands;
    std::mutex eventMutex;
    std::vector<TCommEvent> events;
};

} // namespace

TEST_F(UsbCallerReads, RepliesReachTheRequestingThreadAndUnaskedBytesKeepTheirOrder)
{
    // Which thread queued each reply: the requests' own, not the reader's.
    std::mutex mutex;
    int onRequester = 0, elsewhere = 0;
    std::thread::id requester;
    comm->SetReceivedCallback([&](TComm &) {
        std::lock_guard<std::mutex> lock(mutex);
        (std::this_thread::get_id() == requester ? onRequester : elsewhere)++;
    });
    std::vector<uint8_t> block(512);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 7);
    int acknowledged = 0;
    std::thread worker([&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            requester = std::this_thread::get_id();
        }
        for (int i = 0; i < 200; ++i)
            acknowledged += commands->WriteFlashBlock(block.data(), int(block.size()), uint16_t(i * 512)) == go_ack;
    });
    worker.join();
    EXPECT_EQ(acknowledged, 200);
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_GT(onRequester, 150) << elsewhere << " replies went through the reading thread";
    }
    comm->SetReceivedCallback(nullptr);

    // Bytes nobody asked for, in several reports, read by a waiting caller:
    // in the order they came.
    QByteArray unasked;
    for (int i = 0; i < 300; ++i)
        unasked.append(char('A' + i % 26));
    bus.SendBytes(path, unasked);
    QByteArray got(unasked.size(), '\0');
    EXPECT_EQ(comm->ReadTimeout(reinterpret_cast<uint8_t *>(got.data()), int(got.size()), 5000), unasked.size());
    EXPECT_EQ(got, unasked);

    // With nobody waiting, the reading thread takes them again.
    bus.SendBytes(path, "later");
    EXPECT_TRUE(WaitUntil([&] { return comm->BytesWaiting() == 5; }));
    EXPECT_EQ(LinkLostEvents(), 0);
}

TEST_F(UsbCallerReads, AControllerUnpluggedWhileARequestReadsLosesTheLinkOnce)
{
    int result = -2;
    std::atomic<bool> started{false};
    std::thread worker([&] {
        uint8_t b = 0;
        started = true;
        result = comm->ReadTimeout(&b, 1, 10000);
    });
    ASSERT_TRUE(WaitUntil([&] { return started.load() && bus.WaitingReads(path) > 0; }));
    bus.RemoveSerial("VY-000777");
    worker.join();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(comm->ErrorCode(), 17u);
    EXPECT_EQ(comm->SystemCode(), ENODEV);
    EXPECT_TRUE(WaitUntil([&] { return LinkLostEvents() >= 1; }));
    EXPECT_TRUE(comm->Close());
    EXPECT_EQ(LinkLostEvents(), 1);
}
