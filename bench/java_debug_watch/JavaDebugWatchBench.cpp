// The whole-array text of a watch on an int[1024] through the symbol engine
// (GETARRAY requests over the debug link, element texts) against the
// simulator's VM stopped at a breakpoint, beside the same GETARRAY requests
// written and their replies read raw on channel 1. Goal: median at most
// 50 ms (the engine gives up after 200 ms).
#include "bench/java_debug_link/SimulatorVm.h"
#include "bench/support/PairedTiming.h"
#include "java/debugger/DebugInfo.h"
#include "java/debugger/SymbolEngine.h"

namespace {

const char *kApp = R"(
public class Main {
    public static void main(String[] args) {
        int[] big = new int[1024];
        for (int i = 0; i < big.length; i++)
            big[i] = i * 7;
        int x = 1;
        x++;
    }
}
)";
constexpr int kStopLine = 7;
// Matches `new int[1024]` in kApp; the last element is 1023 * 7 = 7161, which the check after the
// loop looks for.
constexpr int kLength = 1024;

// Gives the engine the link and a debug info of its own, while the stop class, PC and tab queries
// answer empty, so the engine formats only from the symbol part it is handed.
class Context : public IInspectContext {
public:
    explicit Context(TDbgPlugin &link) : link_(link) {}
    TDbgPlugin *Link() override { return &link_; }
    TDebugInfo &DebugInfo() override { return info_; }
    const TClassListData *StopClassEntry() override { return nullptr; }
    uint32_t StopPC() override { return 0; }
    bool StopClassInActiveTab() override { return false; }
    std::vector<TClassData *> ActiveTabClasses() override { return {}; }

private:
    TDbgPlugin &link_;
    TDebugInfo info_;
};

// The engine's requests, written and read without the link.
void RawArray(TComm &channel, uint32_t reference)
{
    // next counts the elements received so far; each request asks for all that remain from next
    // on, and a reply may hold fewer, so the loop repeats. For example, a first reply of 300 makes
    // the second request ask for 724 from index 300.
    uint32_t next = 0;
    while (next < uint32_t(kLength)) {
        const jdbg::Bytes request = jdbg::ReqGetArray{uint32_t(kLength) - next, next, reference}.Encode(1);
        channel.Write(request.data(), int(request.size()));
        uint8_t reply[jdbg::kHostPacketMax];
        // The 4-byte header is read first, and its first two bytes give the reply length
        // little-endian; clamping it to kHostPacketMax keeps the second read inside reply. A
        // timeout of 1000 ms or a length not past the header ends the walk.
        if (channel.ReadTimeout(reply, 4, 1000) != 4)
            return;
        const int length = std::min<int>(reply[0] | reply[1] << 8, jdbg::kHostPacketMax);
        if (length <= 4 || channel.ReadTimeout(reply + 4, length - 4, 1000) != length - 4)
            return;
        const uint32_t count = jdbg::RspGetArray::Decode(reply, length, 1, 4).count;
        // A reply with no elements would leave next unchanged and loop forever.
        if (count == 0)
            return;
        next += count;
    }
}

void BM_WholeArrayText(benchmark::State &state)
{
    javadbgbench::StoppedVm vm;
    const std::string error = vm.Start(kApp, kStopLine);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const int slot = javatest::LocalSlot(vm.debugText, "main.([Ljava/lang/String;)V", "big");
    uint32_t reference = 0;
    // The benchmark is skipped if big has no slot, if the inspect fails, or if the reference is
    // zero.
    if (slot < 0 || !vm.link.CmdInspect(1, 0, uint16_t(slot), reference) || !reference) {
        state.SkipWithError("the array is not there");
        return;
    }
    // Clears the bits RefTagMask marks, so both the engine and the raw requests get the bare
    // reference.
    reference &= ~vm.link.RefTagMask();
    Context context(vm.link);
    TInspectEngine engine(context);
    engine.InitDebugContext();
    TLocalVarData variable{QStringLiteral("big"), QStringLiteral("[I"), slot, 0, 0};
    TSymbolPart part(QStringLiteral("big"));
    part.localVar = &variable;
    // Marking big as a primitive array at that reference lets FormatArrElements fetch the elements
    // itself through the link.
    part.kind = spk_primitive_array;
    part.value = reference;
    QString text;
    TComm &channel = *TComm::DebugChannel();
    for (auto _ : state) {
        std::vector<double> viaEngine, raw;
        for (int i = 0; i < 30; ++i)
            viaEngine.push_back(vyla_bench::ElapsedMs([&] { text = engine.FormatArrElements(part, kLength, vfDecimal, nullptr); }));
        // Events are held off and the channel is emptied after a 50 ms wait, so the raw reads take
        // only GETARRAY replies off channel 1.
        vm.events->Disable();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        channel.Purge();
        for (int i = 0; i < 30; ++i)
            raw.push_back(vyla_bench::ElapsedMs([&] { RawArray(channel, reference); }));
        vm.events->Enable();
        vyla_bench::Report(state, {vyla_bench::MedianOf(viaEngine), vyla_bench::MedianOf(raw)}, "watch");
    }
    // Checked once after the timing: a complete text ends in ", 7161}".
    if (!text.endsWith(QStringLiteral(", %1}").arg((kLength - 1) * 7)))
        state.SkipWithError("the array text is incomplete");
}

} // namespace

BENCHMARK(BM_WholeArrayText)->Iterations(1)->Unit(benchmark::kMillisecond);
