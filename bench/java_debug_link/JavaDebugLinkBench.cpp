// The round trip of REQ_GETMEMSTAT through the debug link (request queue,
// event thread, reply matching) against the simulator's VM stopped at a
// breakpoint, beside the raw exchange on channel 1: the 4 request bytes
// written, the 14 reply bytes read.
#include "bench/java_debug_link/LinkMain.h"
#include "bench/java_link/JavaFixtureApp.h"
#include "bench/java_link/VmChannelBridge.h"
#include "bench/support/PairedTiming.h"
#include "device/link/Comm.h"
#include "device/link/CommBackends.h"
#include "java/debugger/DbgPlugin.h"
#include "java/debugger/VMEventSink.h"
#include "java/debugger/VMThread.h"
#include "java/linker/Linker.h"
#include "simulator_plugin/java_vm/VmContext.h"

#include <QCoreApplication>

#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

const char *kApp = R"(
public class Main {
    public static void main(String[] args) {
        int x = 1;
        x++;
    }
}
)";

using Session = javabench::CountingSession;

// Links kApp and reads Main.main's address from the link map. The ten characters just before the
// needle are parsed as hex, where std::stoul accepts a 0x prefix in base 16, and 16 is added, so
// "0x00001A00" gives 0x1A10. The result is empty on a failed link or a missing entry.
std::vector<uint8_t> BuildImage(uint32_t &mainCode)
{
    const std::optional<vylalink::LinkResult> r = javabench::LinkMain(kApp);
    if (!r)
        return {};
    const std::string needle = " Main.main([Ljava/lang/String;)V";
    const size_t at = r->map.find(needle);
    // The at < 10 test keeps at - 10 from wrapping below zero before substr.
    if (at == std::string::npos || at < 10)
        return {};
    mainCode = uint32_t(std::stoul(r->map.substr(at - 10, 10), nullptr, 16)) + 16;
    return r->image;
}

void BM_MemStatRoundTrip(benchmark::State &state)
{
    uint32_t mainCode = 0;
    const std::vector<uint8_t> image = BuildImage(mainCode);
    if (image.empty()) {
        state.SkipWithError("the benchmark App did not build");
        return;
    }
    javabench::VmChannelBridge bridge;
    // The bridge serves as the channel host until the end, where the previous host is put back
    // after the VM thread has been joined.
    ISimulatorChannelHost *previousHost = SetSimulatorChannelHost(&bridge);
    TComm primary;
    primary.OpenSimulator();
    simvm::Vm vm(bridge);
    vm.ctx.debugRequested = true;
    const uint32_t imageAddress = simvm::kJavaWindow + 256;
    simvm::BinaryInfo info;
    // The image is placed 256 bytes into the Java window, and its heap starts 4 bytes past the
    // image's end.
    info.heapStart = imageAddress + uint32_t(image.size()) + 4;
    info.heapSize = 0x40000;
    std::thread runner([&] { vm.RunImage(image.data(), uint32_t(image.size()), imageAddress, info); });

    Session session;
    TDbgPlugin link;
    session.link = &link;
    auto events = std::make_unique<TVMThread>(session);
    link.SetVMThread(events.get());
    link.SetByteOrder(1);
    bool stopped = false;
    try {
        // Each step runs only if the one before succeeded. Events are then pumped for at least 5
        // s, 1 ms at a time, until the session counts a stop through VMCmdPCPosition.
        if (link.Open("USB") && link.CmdSync() && link.CmdSetBreak(imageAddress + mainCode, 0, 0, 1) && link.CmdRun(0, 0)) {
            for (int i = 0; i < 5000 && session.stops == 0; ++i) {
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            stopped = session.stops > 0;
        }
    } catch (const std::exception &e) {
        std::cerr << e.what() << "\n";
    }
    if (!stopped) {
        state.SkipWithError("the VM did not stop at its breakpoint");
    } else {
        TComm &channel = *TComm::DebugChannel();
        const uint8_t request[4] = {4, 0, 24, 0};
        for (auto _ : state) {
            std::vector<double> viaLink, raw;
            for (int i = 0; i < 200; ++i)
                viaLink.push_back(vyla_bench::ElapsedMs([&] { link.CmdGetMemStat(); }));
            // The event thread is disabled for the raw exchange. After 50 ms, Purge drops any
            // bytes still waiting, so each raw read gets the reply to its own write.
            events->Disable();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            channel.Purge();
            for (int i = 0; i < 200; ++i)
                raw.push_back(vyla_bench::ElapsedMs([&] {
                    uint8_t reply[14];
                    channel.Write(request, 4);
                    channel.ReadTimeout(reply, 14, 1000);
                }));
            events->Enable();
            vyla_bench::Report(state, {vyla_bench::MedianOf(viaLink), vyla_bench::MedianOf(raw)}, "link");
        }
    }
    // The VM thread is detached from the link before it is destroyed, and the link is closed
    // before the bridge stops and the runner is joined.
    link.SetVMThread(nullptr);
    events.reset();
    link.Close();
    bridge.Stop();
    runner.join();
    SetSimulatorChannelHost(previousHost);
}

} // namespace

BENCHMARK(BM_MemStatRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);
