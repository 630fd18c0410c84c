// What the USB transports add to a request. (1) 512-byte flash-block writes
// that the scripted controller acknowledges at once, over HID (65-byte
// reports) and over the bulk interface (64-byte packets), against the same
// requests on the link with no transport below it (the request layer's own
// path). (2) The CPU an idle open HID channel burns in 2 s. (3) A USB
// enumeration through TComm on this machine against bare hid_enumerate and
// libusb_get_device_list. (4) The HID writes timed in turn with the same
// request bytes written as reports and the acknowledge read on one handle of
// the same scripted bus by the calling thread, as a bare hidapi program does
// (medians of five rounds of 2000 requests each, after an untimed round).
#include "bench/support/BenchSession.h"
#include "bench/support/FlashBlockFrame.h"
#include "bench/support/PairedTiming.h"
#include "device/link/Commands.h"
#include "device/usb/Usb.h"
#include "tests/device/ScriptedController.h"
#include "tests/device/usb/ScriptedUsbBus.h"

#include <benchmark/benchmark.h>
#include <hidapi.h>
#include <libusb.h>

#include <QEventLoop>

#include <ctime>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> Block()
{
    std::vector<uint8_t> data(512);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7);
    return data;
}

double ProcessCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// A controller on the scripted bus, channel 0 open on it through TUSB.
struct TUsbLink {
    explicit TUsbLink(bool bulk)
    {
        bus.AddController(QString::fromLatin1(panel.serialNumber), bulk);
        bus.Attach(panel);
        bus.Install();
        // Neither keeps a record of the megabytes, as a real bus and panel.
        bus.keepRecord = false;
        panel.keepRecord = false;
        comm = std::make_unique<TComm>(0);
        session.comm = comm.get();
        comm->EnumerateUsb();
        comm->OpenUsb(0, false);
        commands = std::make_unique<TCommands>(*comm, &session);
    }
    ~TUsbLink()
    {
        commands.reset();
        comm.reset();
    }
    vylatest::ScriptedController panel;
    vylatest::ScriptedUsbBus bus;
    std::unique_ptr<TComm> comm;
    vyla_bench::TBenchSession session{pk_usb};
    std::unique_ptr<TCommands> commands;
};

void WriteBlocks(benchmark::State &state, TCommands &commands, vylatest::ScriptedController &panel)
{
    const std::vector<uint8_t> data = Block();
    uint16_t offset = 0;
    for (auto _ : state) {
        if (commands.WriteFlashBlock(data.data(), int(data.size()), offset) != go_ack)
            state.SkipWithError("not acknowledged");
        offset = uint16_t(offset + 512);
        if (offset == 0)
            panel.ClearLog();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_WriteFlashBlockHid(benchmark::State &state)
{
    TUsbLink link(false);
    WriteBlocks(state, *link.commands, link.panel);
}
BENCHMARK(BM_WriteFlashBlockHid)->Iterations(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_WriteFlashBlockBulk(benchmark::State &state)
{
    TUsbLink link(true);
    if (!link.comm->IsWinUsb())
        state.SkipWithError("bulk interface not open");
    WriteBlocks(state, *link.commands, link.panel);
}
BENCHMARK(BM_WriteFlashBlockBulk)->Iterations(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The peer: the scripted controller straight behind the channel.
void BM_WriteFlashBlockNoTransport(benchmark::State &state)
{
    vylatest::ScriptedController panel;
    panel.Install();
    TComm comm(0);
    vyla_bench::TBenchSession session(pk_usb);
    session.comm = &comm;
    comm.EnumerateUsb();
    comm.OpenUsb(0, false);
    TCommands commands(comm, &session);
    WriteBlocks(state, commands, panel);
}
BENCHMARK(BM_WriteFlashBlockNoTransport)->Iterations(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The peer of the HID link: its reports written and its acknowledge read
// straight through the bus's HID handle, all on the calling thread.
struct TBareHid {
    vylatest::ScriptedController panel;
    vylatest::ScriptedUsbBus bus;
    std::unique_ptr<IHidDevice> device;
    THidReportInfo reports;
    std::vector<uint8_t> report;

    TBareHid()
    {
        const QString path = bus.AddController(QString::fromLatin1(panel.serialNumber), false);
        bus.Attach(panel);
        if (bus.HidOpen(path, device, reports) != 0)
            device.reset();
        report.resize(size_t(std::max(reports.outputLength, 2)));
    }
    bool RoundTrip(const std::vector<char> &wire)
    {
        const int length = int(report.size());
        for (size_t done = 0; done < wire.size();) {
            const size_t c = std::min(wire.size() - done, size_t(length - 2));
            std::fill(report.begin(), report.end(), uint8_t(0));
            report[1] = uint8_t(c);
            std::copy_n(wire.begin() + ptrdiff_t(done), c, report.begin() + 2);
            if (device->Write(report.data(), length) != length)
                return false;
            done += c;
        }
        uint8_t in[TUSB::kMaxReportLength];
        const int n = device->Read(in, reports.inputLength, 1000);
        return n >= 3 && in[1] == 1 && in[2] == 0x06;
    }
};

void BM_HidLinkAgainstBareReports(benchmark::State &state)
{
    constexpr int kRequests = 2000;
    TUsbLink link(false);
    TBareHid bare;
    if (!bare.device) {
        state.SkipWithError("no bare HID handle");
        return;
    }
    const std::vector<uint8_t> data = Block();
    std::vector<std::vector<char>> frames;
    for (int i = 0; i < kRequests; ++i)
        frames.push_back(vyla_bench::FlashBlockFrame(uint16_t(i * 512), data));
    bare.panel.keepRecord = false;
    bare.bus.keepRecord = false;
    int failed = 0;
    // The link's requests come from a worker, as the transfer jobs send
    // them, while the GUI thread waits in its event loop.
    const auto ours = [&] {
        QEventLoop loop;
        std::thread worker([&] {
            for (int i = 0; i < kRequests; ++i)
                if (link.commands->WriteFlashBlock(data.data(), int(data.size()), uint16_t(i * 512)) != go_ack)
                    ++failed;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
    };
    const auto reference = [&] {
        for (const std::vector<char> &f : frames)
            if (!bare.RoundTrip(f))
                ++failed;
    };
    for (auto _ : state) {
        ours();
        reference();
        std::vector<double> path, peer;
        for (int i = 0; i < 5; ++i) {
            path.push_back(vyla_bench::ElapsedMs(ours));
            peer.push_back(vyla_bench::ElapsedMs(reference));
        }
        vyla_bench::Report(state, {vyla_bench::MedianOf(path), vyla_bench::MedianOf(peer)}, "hid");
        state.counters["hid_us_per_request"] = vyla_bench::MedianOf(path) * 1000.0 / kRequests;
    }
    state.counters["failed"] = failed;
}
BENCHMARK(BM_HidLinkAgainstBareReports)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// An open HID channel with nothing to read, for 2 s.
void BM_IdleHidChannelCpu(benchmark::State &state)
{
    TUsbLink link(false);
    double cpu = 0;
    for (auto _ : state) {
        const double start = ProcessCpuMs();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        cpu = ProcessCpuMs() - start;
    }
    state.counters["cpu_percent_of_a_core"] = cpu / 2000.0 * 100.0;
}
BENCHMARK(BM_IdleHidChannelCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EnumerateThroughTComm(benchmark::State &state)
{
    const TUsbLowerBackends previousLower = SetUsbLowerBackends({});
    const UsbBackendFactory previous = InstallUsbTransport();
    {
        TComm comm(0);
        for (auto _ : state)
            benchmark::DoNotOptimize(comm.EnumerateUsb());
    }
    SetUsbBackendFactory(previous);
    SetUsbLowerBackends(previousLower);
}
BENCHMARK(BM_EnumerateThroughTComm)->Iterations(50)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The peer: the two libraries' own listing calls.
void BM_EnumerateBare(benchmark::State &state)
{
    hid_init();
    libusb_context *context = nullptr;
    const bool usb = libusb_init(&context) == 0;
    for (auto _ : state) {
        hid_device_info *all = hid_enumerate(0, 0);
        hid_free_enumeration(all);
        if (usb) {
            libusb_device **list = nullptr;
            const ssize_t n = libusb_get_device_list(context, &list);
            if (n >= 0)
                libusb_free_device_list(list, 1);
        }
    }
    if (usb)
        libusb_exit(context);
}
BENCHMARK(BM_EnumerateBare)->Iterations(50)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
