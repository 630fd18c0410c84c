// The round trip of REQ_GETMEMSTAT through the debug link (request queue,
// event thread, reply matching) against the simulator's VM stopped at a
// breakpoint, beside the raw exchange on channel 1: the 4 request bytes
// written, the 14 reply bytes read.
#include "bench/java_debug_link/SimulatorVm.h"
#include "bench/support/PairedTiming.h"

namespace {

const char *kApp = R"(
public class Main {
    public static void main(String[] args) {
        int x = 1;
        x++;
    }
}
)";


void BM_MemStatRoundTrip(benchmark::State &state)
{
    javadbgbench::StoppedVm vm;
    const std::string error = vm.Start(kApp, 4);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    TDbgPlugin &link = vm.link;
    TComm &channel = *TComm::DebugChannel();
    const uint8_t request[4] = {4, 0, 24, 0};
    for (auto _ : state) {
        std::vector<double> viaLink, raw;
        for (int i = 0; i < 200; ++i)
            viaLink.push_back(vyla_bench::ElapsedMs([&] { link.CmdGetMemStat(); }));
        vm.events->Disable();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        channel.Purge();
        for (int i = 0; i < 200; ++i)
            raw.push_back(vyla_bench::ElapsedMs([&] {
                uint8_t reply[14];
                channel.Write(request, 4);
                channel.ReadTimeout(reply, 14, 1000);
            }));
        vm.events->Enable();
        vyla_bench::Report(state, {vyla_bench::MedianOf(viaLink), vyla_bench::MedianOf(raw)}, "link");
    }
}

} // namespace

BENCHMARK(BM_MemStatRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);
