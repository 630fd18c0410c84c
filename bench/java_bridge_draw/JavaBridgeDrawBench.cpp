// Drawing from Java through the command bridges beside the host's commands:
// 10,000 "DD" dots drawn by a Java App through its bridge (row 189) against
// the same 10,000 "DD" frames the host sends to the same firmware's parser.
// Aim: the Java path at least as fast (ratio at most 1).
// Run: build/bench/bench_java_bridge_draw
#include "bench/support/PairedTiming.h"
#include "bench/support/SimJavaApp.h"

#include <iostream>

namespace {

constexpr int kDots = 10000;

const char *kApp = R"(
public class Dots {
    public static void main(String[] args) {
        for (int i = 0; i < 10000; i++)
            vyla.device.Draw.displayDotColour(0x00FF8000 ^ (i & 0x3F));
    }
}
)";

void BM_JavaBridgeDraw(benchmark::State &state)
{
    const std::vector<uint8_t> image = vyla_bench::LinkDeviceAppOrSkip(state, kApp, QStringLiteral("Dots"));
    if (image.empty())
        return;
    // The host's frames in packets of ten, as a host link sends them; no
    // colour byte is 0xAA, which the host would have to double.
    std::vector<simtest::Bytes> packets(kDots / 10);
    for (int i = 0; i < kDots; ++i) {
        const int colour = 0x00FF8000 ^ (i & 0x3F);
        packets[size_t(i / 10)].insert(packets[size_t(i / 10)].end(),
                                       {0xAA, 'D', 'D', uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)});
    }
    vyla_bench::TJavaRig java(image);
    simtest::TFirmwareRig host;
    host.Boot();
    size_t acknowledged = 0;
    auto sendAll = [&] {
        acknowledged = 0;
        for (const simtest::Bytes &packet : packets)
            acknowledged += host.Send(packet).size();
    };
    vyla_bench::TPairedMedians m;
    for (auto _ : state) {
        m = vyla_bench::PairedMedians(5, [&] { java.Run(); }, sendAll);
    }
    // Every dot acknowledged on the host's side, the App ended normally.
    const std::string console = java.Console();
    if (acknowledged != size_t(kDots) || console.find("Program has ended") == std::string::npos) {
        const std::string why = "a path did not draw every dot: " + std::to_string(acknowledged) +
                                " acknowledgements; console " + console;
        state.SkipWithError(why.c_str());
    }
    vyla_bench::Report(state, m, "java");
}
BENCHMARK(BM_JavaBridgeDraw)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
