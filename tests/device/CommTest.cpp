// The transport facade: error texts, channels, the receive queue with its
// time-outs and asynchronous errors, notifications and the backend seams.
#include "device/link/Comm.h"
#include "tests/device/ManualLinkTime.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <thread>
#include <tuple>

using vylatest::ManualLinkTime;

namespace {

// A USB backend that opens any listed index: enough to give a channel the
// USB port kind.
class ListUsb : public IUsbBackend {
public:
    // Holds the channel that created the backend so that Open can check an index against that
    // channel's enumerated list and report failures through it. The kind decides whether Enumerate
    // fills the list.
    ListUsb(TComm &c, int kind) : comm(c), kind(kind) {}
    int Enumerate(std::vector<TUsbDeviceInfo> &list) override
    {
        // Only kind 1 produces devices. It always gives the same two entries, and only the second
        // is marked WinUsb. Any other kind leaves the caller's list untouched and reports its
        // current size.
        if (kind == 1) {
            list.clear();
            for (const auto &[serial, path, winUsb] : {std::tuple{"SN-1", "/a", false}, std::tuple{"SN-2", "/b", true}}) {
                TUsbDeviceInfo info;
                info.serialNumber = QString::fromLatin1(serial);
                info.path = QString::fromLatin1(path);
                info.winUsb = winUsb;
                list.push_back(info);
            }
        }
        return int(list.size());
    }
    bool Open(int index, bool) override
    {
        // The bound is the channel's own device count, so an index equal to the count or negative
        // fails with code 19. SetError returns false for any nonzero code, which is what Open then
        // returns.
        if (index < 0 || index >= comm.UsbDeviceCount())
            return comm.SetError(19);
        // Remembered so that OpenIndex can report it and IsWinUsb can answer. Close resets it to
        // -1.
        openIndex = index;
        return true;
    }
    bool Close() override { openIndex = -1; return true; }
    bool Write(const uint8_t *d, int n, int) override
    {
        written.append(reinterpret_cast<const char *>(d), n);
        return true;
    }
    int OpenIndex() const override { return openIndex; }
    // True only for index 1, which matches the second listed entry, the one flagged winUsb.
    bool IsWinUsb() const override { return openIndex == 1; }

    TComm &comm;
    int kind;
    int openIndex = -1;
    QByteArray written;
};

// Records the channel number and bytes of the last SendToChannel, and the last aborted channel.
// Both numbers stay -1 until the channel calls in.
class SimHost : public ISimulatorChannelHost {
public:
    bool SendToChannel(int channel, const uint8_t *d, int n, int) override
    {
        lastChannel = channel;
        bytes.append(reinterpret_cast<const char *>(d), n);
        return true;
    }
    void AbortChannel(int channel) override { aborted = channel; }
    int lastChannel = -1;
    int aborted = -1;
    QByteArray bytes;
};

// Installs a factory that gives each channel a ListUsb for as long as the scope lives. The
// destructor puts the previous factory back, so later tests keep whatever was installed before.
struct UsbFactoryScope {
    UsbFactoryScope()
    {
        previous = SetUsbBackendFactory([](TComm &c, int kind) { return std::make_unique<ListUsb>(c, kind); });
    }
    ~UsbFactoryScope() { SetUsbBackendFactory(previous); }
    UsbBackendFactory previous;
};

// Runs the event loop a fixed four times so that notifications posted to the main thread are
// delivered before the test checks them.
void Drain()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(CommErrors, EachCodeGivesItsText)
{
    struct Case {
        unsigned code;
        const char *text;
    } cases[] = {
        {0, ""},
        {1, "Failed to load HID.DLL"},
        {3, "Device is already open."}, {4, "Device is already open."}, {5, "Device is already open."},
        {28, "Device is already open."},
        {6, "Device is not open."}, {7, "Device is not open."}, {8, "Device is not open."}, {30, "Device is not open."},
        {10, "Enumerate error."}, {25, "Enumerate error."},
        {11, "No Vyla devices found on USB port."},
        {16, "Data could not be written completly."},
        {17, "Connection to the Vyla controller lost."}, {33, "Connection to the Vyla controller lost."},
        {19, "Found invalid device index."}, {27, "Found invalid device index."},
        {20, "Device is not connected via serial port."},
        {21, "Unable to open serial port."},
        {23, "Write timeout."},
        {35, "Device doesn't respond."},
        {36, "Device asked for an unexpected login method."},
        {37, "Unknown error."}, {1000, "Unknown error."},
    };
    TComm comm(0);
    for (const auto &c : cases) {
        // SetError's result is true only for code 0. This lets callers return it directly as their
        // success flag.
        bool ok = comm.SetError(c.code);
        EXPECT_EQ(comm.ErrorMessage(), QString::fromUtf8(c.text)) << c.code;
        EXPECT_EQ(ok, c.code == 0) << c.code;
        EXPECT_EQ(comm.ErrorCode(), c.code);
        EXPECT_TRUE(comm.SystemText().isEmpty());
    }
    // Code 34 takes a third argument, which appears in bold inside the message.
    comm.SetError(34, 0, "10.0.0.5");
    EXPECT_EQ(comm.ErrorMessage(), "\nAccess to Vyla is restricted to <b>10.0.0.5</b>.");
    // The address comes from the device: it cannot smuggle markup or links in.
    comm.SetError(34, 0, "<a href=\"GoOptions:x\">x</a>");
    EXPECT_FALSE(comm.ErrorMessage().contains("<a"));

    // A zero code that comes with a system error number still counts as failure. It records the
    // system text for that number.
    EXPECT_FALSE(comm.SetError(0, EIO));
    EXPECT_EQ(comm.SystemText(), TComm::SystemErrorText(EIO));
    EXPECT_FALSE(comm.SystemText().isEmpty());
    EXPECT_EQ(comm.SystemCode(), EIO);
    comm.ClearError();
    EXPECT_EQ(comm.ErrorCode(), 0u);
    EXPECT_TRUE(comm.ErrorMessage().isEmpty());
}

// The channel-0 constructor registers itself as primary and creates the debug channel (1) and
// console channel (2). USB enumeration through one channel is visible in every other channel.
TEST(CommChannels, ChannelZeroMakesTheOthersAndOneSharedUsbList)
{
    UsbFactoryScope usb;
    // No channel exists yet, so Primary is null. It is null again once the scoped channel is
    // destroyed.
    EXPECT_EQ(TComm::Primary(), nullptr);
    {
        TComm comm(0);
        ASSERT_EQ(TComm::Primary(), &comm);
        ASSERT_NE(TComm::DebugChannel(), nullptr);
        ASSERT_NE(TComm::ConsoleChannel(), nullptr);
        EXPECT_EQ(TComm::DebugChannel()->Channel(), 1);
        EXPECT_EQ(TComm::ConsoleChannel()->Channel(), 2);
        EXPECT_EQ(TComm::DebugChannel()->Ethernet(), nullptr);

        EXPECT_EQ(comm.EnumerateUsb(), 2);
        EXPECT_EQ(TComm::DebugChannel()->UsbDeviceCount(), 2);
        EXPECT_EQ(TComm::ConsoleChannel()->GetUsbDevice(1)->serialNumber, "SN-2");
        // An index equal to the count and a negative index both give an empty optional rather than
        // an entry.
        EXPECT_FALSE(comm.GetUsbDevice(2).has_value());
        EXPECT_FALSE(comm.GetUsbDevice(-1).has_value());

        ASSERT_TRUE(comm.OpenUsb(1, false));
        EXPECT_EQ(comm.PortKind(), pk_usb);
        EXPECT_EQ(comm.UsbDeviceIndex(), 1);
        EXPECT_EQ(comm.CurrentUsbDevice()->serialNumber, "SN-2");
        EXPECT_TRUE(comm.IsWinUsb());
        EXPECT_FALSE(TComm::PrimaryIsSimulator());
    }
    EXPECT_EQ(TComm::Primary(), nullptr);
}

TEST(CommChannels, OpeningAnOpenChannelFailsAfter200Ms)
{
    // The manual clock moves only when the code under test waits. Elapsed link time can therefore
    // be checked exactly.
    ManualLinkTime clock;
    UsbFactoryScope usb;
    TComm comm(0);
    ASSERT_EQ(comm.EnumerateUsb(), 2);
    ASSERT_TRUE(comm.OpenUsb(0, false));
    // Every kind of open is tried on a channel that already has USB open. Each must fail with the
    // "already open" text after exactly 200 ms and leave the USB index at 0.
    for (int kind : {pk_usb, pk_serial, pk_simulator, pk_ethernet}) {
        const int64_t start = clock.NowMs();
        bool asked = false;
        bool ok = kind == pk_usb ? comm.OpenUsb(1, false)
                  : kind == pk_serial ? comm.OpenSerial("/dev/null", 115200)
                  : kind == pk_ethernet ? comm.OpenEthernet(0, asked)
                                        : comm.OpenSimulator();
        EXPECT_FALSE(ok) << kind;
        EXPECT_EQ(comm.ErrorMessage(), "Device is already open.");
        EXPECT_EQ(clock.NowMs() - start, 200) << kind;
        EXPECT_EQ(comm.UsbDeviceIndex(), 0);
    }
}

TEST(CommChannels, SerialOperationsNeedAnOpenSerialPort)
{
    UsbFactoryScope usb;
    TComm comm(0);
    int rate = 0;
    // Before any port is open, baud-rate calls fail with code 7. Once USB is open they fail with
    // code 20 instead.
    EXPECT_FALSE(comm.SetBaudRate(9600));
    EXPECT_EQ(comm.ErrorMessage(), "Device is not open.");
    EXPECT_FALSE(comm.GetBaudRate(rate));
    EXPECT_EQ(comm.ErrorCode(), 7u);
    comm.EnumerateUsb();
    ASSERT_TRUE(comm.OpenUsb(0, false));
    EXPECT_FALSE(comm.SetBaudRate(9600));
    EXPECT_EQ(comm.ErrorMessage(), "Device is not connected via serial port.");
    EXPECT_FALSE(comm.TestBaudRate(9600));
    EXPECT_EQ(comm.ErrorCode(), 20u);
}

TEST(CommChannels, WithoutTransportsEveryOpenFailsAndSaysWhy)
{
    // A device session made earlier in this run may have installed the
    // machine's network; this channel has none.
    const EthernetBackendFactory previous = SetEthernetBackendFactory(nullptr);
    // The destructor restores the previous Ethernet factory even when an ASSERT below returns
    // early from the test.
    struct Restore {
        EthernetBackendFactory factory;
        ~Restore() { SetEthernetBackendFactory(factory); }
    } restore{previous};
    TComm comm(0);
    EXPECT_FALSE(comm.OpenSerial("/dev/ttyS0", 115200));
    EXPECT_EQ(comm.ErrorCode(), 21u);
    EXPECT_EQ(comm.SystemCode(), ENOSYS);
    EXPECT_FALSE(comm.IsOpen());
    // Without a USB factory, enumeration returns -1 with code 10 and ENOSYS. The following
    // OpenUsb(0) then fails as an invalid index, because no devices were counted.
    EXPECT_EQ(comm.EnumerateUsb(), -1);
    EXPECT_EQ(comm.ErrorCode(), 10u);
    EXPECT_EQ(comm.SystemCode(), ENOSYS);
    EXPECT_FALSE(comm.OpenUsb(0, false));
    EXPECT_EQ(comm.ErrorCode(), 19u);
    EXPECT_EQ(comm.EnumerateEthernet(), -1);
    EXPECT_EQ(comm.ErrorCode(), 25u);
    EXPECT_EQ(comm.SystemCode(), ENOSYS);
    bool asked = true;
    // The out-flag starts true so the test can show that a failed Ethernet open resets it to
    // false.
    EXPECT_FALSE(comm.OpenEthernet(0, asked));
    EXPECT_FALSE(asked);
    EXPECT_EQ(comm.ErrorCode(), 35u);
    EXPECT_EQ(comm.SystemCode(), ENOSYS);
    EXPECT_FALSE(comm.IsOpen());

    // The simulator without its host.
    ASSERT_TRUE(comm.OpenSimulator());
    EXPECT_TRUE(TComm::PrimaryIsSimulator());
    const uint8_t b[] = {0xAA, 0x27};
    // Opening the simulator succeeds even with no host installed, but writing fails as not open
    // (code 7).
    EXPECT_FALSE(comm.Write(b, 2));
    EXPECT_EQ(comm.ErrorCode(), 7u);
}

TEST(CommChannels, SimulatorChannelsWriteThroughTheHostAndCloseAsNotOpen)
{
    SimHost host;
    // The setter returns the previous host, which must be empty here. The host is cleared again
    // after the scope.
    ASSERT_EQ(SetSimulatorChannelHost(&host), nullptr);
    {
        TComm comm(0);
        TComm *console = TComm::ConsoleChannel();
        ASSERT_TRUE(console->OpenSimulator());
        const uint8_t b[] = {1, 2, 3};
        EXPECT_TRUE(console->Write(b, 3));
        // The console channel passes its own number, 2, to the host.
        EXPECT_EQ(host.lastChannel, 2);
        EXPECT_EQ(host.bytes, QByteArray("\x01\x02\x03", 3));
        EXPECT_TRUE(console->Abort());
        EXPECT_EQ(host.aborted, 2);

        bool called = false;
        console->SetReceivedCallback([&](TComm &) { called = true; });
        // Closing a simulator channel returns false with code 7, yet the channel ends closed and
        // its received callback is dropped.
        EXPECT_FALSE(console->Close());
        EXPECT_EQ(console->ErrorCode(), 7u);
        EXPECT_FALSE(console->IsOpen());
        console->CallReceivedCallback();
        EXPECT_FALSE(called); // closing dropped the callback
    }
    SetSimulatorChannelHost(nullptr);
}

TEST(CommReading, EmptyQueueTimesOutWithoutError)
{
    ManualLinkTime clock;
    TComm comm(0);
    // On a closed channel a read returns -1 at once with code 7. On an open, empty channel it
    // returns -1 after 250 ms and leaves code 0.
    EXPECT_EQ(comm.ReadByte(), -1);
    EXPECT_EQ(comm.ErrorCode(), 7u); // closed
    ASSERT_TRUE(comm.OpenSimulator());
    const int64_t start = clock.NowMs();
    EXPECT_EQ(comm.ReadByte(), -1);
    EXPECT_EQ(clock.NowMs() - start, 250);
    EXPECT_EQ(comm.ErrorCode(), 0u);

    const uint8_t bytes[] = {7, 8, 9};
    comm.AppendBytes(bytes, 3);
    EXPECT_EQ(comm.RxCount(), 3);
    EXPECT_EQ(comm.BytesWaiting(), 3);
    EXPECT_EQ(comm.ReadByte(), 7);
    uint8_t buf[4] = {};
    // Four bytes are asked for, but only 8 and 9 remain after the ReadByte, so the count is 2.
    EXPECT_EQ(comm.ReadTimeout(buf, 4, 100), 2);
    EXPECT_EQ(buf[0], 8);
    EXPECT_EQ(buf[1], 9);
    comm.AppendBytes(bytes, 3);
    // Purge empties the queue. After Close, BytesWaiting reports -1 while RxCount stays 0.
    comm.Purge();
    EXPECT_EQ(comm.RxCount(), 0);
    comm.Close();
    EXPECT_EQ(comm.BytesWaiting(), -1);
    EXPECT_EQ(comm.RxCount(), 0);
}

TEST(CommReading, BytesFromAReceiverThreadEndTheWait)
{
    ManualLinkTime clock;
    TComm comm(0);
    ASSERT_TRUE(comm.OpenSimulator());
    const int64_t due = clock.NowMs() + 120;
    // Registers `due` as a pending point on the manual clock until the byte is queued. The 1000 ms
    // read then ends exactly at `due` and does not run to its time-out.
    const uint64_t event = clock.AddEvent(due);
    std::thread receiver([&] {
        // A private mutex and condition variable exist only to wait on the manual clock. Because
        // the predicate is always false, the thread sleeps until `due`.
        std::mutex m;
        std::condition_variable cv;
        std::unique_lock<std::mutex> lock(m);
        clock.WaitUntil(lock, cv, due, [] { return false; });
        // The receiver appends while holding the channel's lock.
        comm.Lock();
        comm.AppendByte(0x42);
        comm.Unlock();
        clock.RemoveEvent(event);
    });
    uint8_t b = 0;
    EXPECT_EQ(comm.ReadTimeout(&b, 1, 1000), 1);
    EXPECT_EQ(b, 0x42);
    EXPECT_EQ(clock.NowMs(), due);
    receiver.join();
}

TEST(CommReading, ALostLinkEndsAWaitingReadButNotALaterOne)
{
    ManualLinkTime clock;
    TComm comm(0);
    ASSERT_TRUE(comm.OpenSimulator());

    // Recorded before the read: the read clears it and waits its full time.
    comm.SetAsyncError(33);
    int64_t start = clock.NowMs();
    uint8_t b = 0;
    // The error recorded beforehand is cleared by the read, which then returns 0 after its full
    // 300 ms with code 0.
    EXPECT_EQ(comm.ReadTimeout(&b, 1, 300), 0);
    EXPECT_EQ(clock.NowMs() - start, 300);
    EXPECT_EQ(comm.ErrorCode(), 0u);

    // Recorded while the read waits: the read ends with it.
    const int64_t due = clock.NowMs() + 50;
    const uint64_t event = clock.AddEvent(due);
    std::thread receiver([&] {
        std::mutex m;
        std::condition_variable cv;
        std::unique_lock<std::mutex> lock(m);
        clock.WaitUntil(lock, cv, due, [] { return false; });
        comm.SetAsyncError(33);
        clock.RemoveEvent(event);
    });
    start = clock.NowMs();
    // The error arriving 50 ms into the wait ends the read with -1 and the lost-link text, well
    // before 1000 ms.
    EXPECT_EQ(comm.ReadTimeout(&b, 1, 1000), -1);
    EXPECT_EQ(comm.ErrorMessage(), "Connection to the Vyla controller lost.");
    EXPECT_EQ(clock.NowMs() - start, 50);
    receiver.join();
}

TEST(CommNotify, FirstBatchAtOnceBurstsCoalesced)
{
    ManualLinkTime clock;
    TComm comm(0);
    ASSERT_TRUE(comm.OpenSimulator());
    std::vector<TCommEvent> events;
    comm.SetEventHandler([&](const TCommEvent &e) { events.push_back(e); });
    const uint8_t b = 1;

    // Notify off: nothing.
    comm.AppendBytes(&b, 1);
    // Notifications are disabled, so 200 ms of pumping posts nothing.
    vylatest::PumpFor(clock, 200);
    EXPECT_TRUE(events.empty());

    comm.SetNotifyEnabled(true);
    // A first batch after a quiet spell is posted at once.
    const int64_t first = clock.NowMs();
    comm.AppendBytes(&b, 1);
    Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, ce_received);
    // The first batch after quiet is posted at once, and its tick is the time of the append.
    EXPECT_EQ(events[0].tick, first);

    // Two batches 10 ms apart inside that burst: one notification, 50 ms
    // after the second.
    clock.Advance(10);
    // Appends at +10 and +20 ms fall inside the burst. Nothing is posted until 50 ms after the
    // later one, and that single event carries the later append's tick.
    comm.AppendBytes(&b, 1);
    clock.Advance(10);
    comm.AppendBytes(&b, 1);
    const int64_t second = clock.NowMs();
    Drain();
    EXPECT_EQ(events.size(), 1u);
    clock.Advance(49);
    Drain();
    EXPECT_EQ(events.size(), 1u);
    clock.Advance(1);
    Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].tick, second);
    // After the coalesced event fires, 500 more ms bring nothing further.
    vylatest::PumpFor(clock, 500);
    EXPECT_EQ(events.size(), 2u);

    // A lost link reaches the owner as a value.
    comm.ReportLinkLost(33);
    // The link-lost event copied code 33 and its text when it was reported. An error set
    // afterwards does not change the queued event.
    comm.SetAsyncError(15, EIO); // later changes do not touch the event
    Drain();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].kind, ce_link_lost);
    EXPECT_EQ(events[2].error.code, 33u);
    EXPECT_EQ(events[2].error.message, "Connection to the Vyla controller lost.");
}

TEST(CommLinkTimer, StartsWithoutIntervalAtOneSecondAndRepeats)
{
    ManualLinkTime clock;
    int ticks = 0;
    TLinkTimer timer([&] { ++ticks; });
    // An interval of 0 is stored as 1000 ms.
    timer.SetInterval(0);
    EXPECT_EQ(timer.Interval(), 1000);
    timer.Start();
    vylatest::PumpFor(clock, 999);
    EXPECT_EQ(ticks, 0);
    // With the 999 ms already pumped, the total reaches 3000 ms, giving ticks at 1000, 2000 and
    // 3000.
    vylatest::PumpFor(clock, 2001);
    EXPECT_EQ(ticks, 3);
    timer.Stop();
    // After Stop, no further ticks arrive.
    vylatest::PumpFor(clock, 3000);
    EXPECT_EQ(ticks, 3);
}

// 300 is the lowest accepted rate. Zero, negative rates and anything below 300 are rejected.
TEST(CommSerialRule, UsableRates)
{
    for (int64_t r : {-1LL, 0LL, 5LL, 9LL, 299LL})
        EXPECT_FALSE(IsUsableSerialBaudRate(r)) << r;
    for (int64_t r : {300LL, 9600LL, 115200LL, 230400LL})
        EXPECT_TRUE(IsUsableSerialBaudRate(r)) << r;
}
