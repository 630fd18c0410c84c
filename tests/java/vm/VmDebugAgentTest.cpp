// The VM's debugger agent: a javac-built App runs for debugging on the VM,
// a scripted host speaks the debug protocol on its debug channel.
#include "protocol/java_debug/DebugPackets.h"
#include "tests/java/DebugInfoText.h"
#include "tests/java/vm/VmFixture.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace vmtest;
using namespace jdbg;

namespace {

// The debug channel between the scripted host and the VM's thread.
class DebugPort : public TestPort {
public:
    // Drains up to count bytes of what the host queued, oldest first, and returns how many it
    // copied. It never blocks, so 0 only means nothing is queued yet, and the VM then waits in
    // WaitWake before reading again.
    uint32_t DebugRead(uint8_t *data, uint32_t count) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        uint32_t n = 0;
        while (n < count && !toVm.empty()) {
            data[n++] = toVm.front();
            toVm.pop_front();
        }
        return n;
    }
    // Appends the VM's output to fromVm, where Next cuts it into packets; the notify comes after
    // the lock is released so a waiting Next can take the mutex at once.
    void DebugWrite(const uint8_t *data, uint32_t count) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            fromVm.insert(fromVm.end(), data, data + count);
        }
        cv.notify_all();
    }
    // Called by the VM when it has nothing to do. Before waiting it records the current send
    // count, sets waiting and notifies, so WaitIdle can see that the VM went idle after every
    // packet sent so far. The wait ends early when host bytes arrive or Stop was called, otherwise
    // after ms.
    void WaitWake(int ms) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        waitingFor = sent;
        waiting = true;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !toVm.empty() || stop.load(); });
        // Cleared while the lock is held again, so WaitIdle never sees waiting while the VM works
        // on newly arrived bytes.
        waiting = false;
    }
    // The base appends to console while this mutex is held, so WaitConsole's predicate never reads
    // the text while it grows.
    void ConsoleOut(const uint8_t *data, uint32_t count) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            TestPort::ConsoleOut(data, count);
        }
        cv.notify_all();
    }

    // ---- the host's side
    void Send(const Bytes &bytes)
    {
        {
            // Queues a host packet for DebugRead and counts it in sent; WaitIdle compares that
            // count with the one the VM recorded on entering its wait.
            std::lock_guard<std::mutex> lock(mutex);
            toVm.insert(toVm.end(), bytes.begin(), bytes.end());
            ++sent;
        }
        attention.fetch_add(1);
        cv.notify_all();
    }
    // The next whole packet from the VM (empty when none came in time).
    Bytes Next(int ms = 20000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The first two bytes of each packet are its total length, low byte first, header
        // included: a sync reply starts 0x3A 0x00, so the predicate holds once 58 bytes are in. A
        // partial packet keeps the wait going until ms runs out.
        const bool got = cv.wait_for(lock, std::chrono::milliseconds(ms), [this] {
            return fromVm.size() >= 2 && fromVm.size() >= size_t(fromVm[0] | fromVm[1] << 8);
        });
        // A timeout gives an empty packet, so callers see a missing reply as a size or content
        // mismatch instead of blocking for good.
        if (!got)
            return {};
        const size_t length = size_t(fromVm[0] | fromVm[1] << 8);
        Bytes packet(fromVm.begin(), fromVm.begin() + long(length));
        // Only the cut packet is erased; bytes behind it, such as an event following a reply, stay
        // for the next call.
        fromVm.erase(fromVm.begin(), fromVm.begin() + long(length));
        return packet;
    }
    // Until the VM has dealt with everything sent and waits for more.
    bool WaitIdle(int ms = 20000)
    {
        // Holds only when the VM is inside WaitWake, entered it after the latest Send (waitingFor
        // equals sent) and has read every queued byte; a wait begun before the last Send does not
        // count.
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(ms),
                           [this] { return waiting && waitingFor == sent && toVm.empty(); });
    }
    // True when any VM output is unread, even less than a whole packet; used to check that nothing
    // followed a reply.
    bool Pending()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return !fromVm.empty();
    }
    bool WaitConsole(const std::string &text, int ms = 20000)
    {
        // Woken by ConsoleOut's notify; the whole console is searched each time, so text written
        // before the call also satisfies it.
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return console.find(text) != std::string::npos; });
    }
    void Stop()
    {
        // Makes a current or later WaitWake return at once; TearDown calls it before joining the
        // VM thread.
        stop.store(true);
        attention.fetch_add(1);
        cv.notify_all();
    }

    // Guards both queues, sent, waitingFor, waiting and the base's console; tests also take it to
    // change the base's ticks.
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<uint8_t> toVm, fromVm;
    // sent counts Send calls; waitingFor is the value of sent when the VM last entered WaitWake.
    uint64_t sent = 0, waitingFor = 0;
    bool waiting = false;
};

// The debuggee. The line constants below are line numbers of this text, so its lines must not
// shift. The tests expect b to be 42 at the Probe.put line, which is twice of a at 21; main ends
// in an endless loop only when it is given an argument.
const char *kSource = R"(public class App {
    static int counter;
    static int twice(int v) {
        int r = v * 2;
        return r;
    }
    static int depth(int n) {
        if (n == 0)
            return Probe.get(0);
        return 1 + depth(n - 1);
    }
    public static void main(String[] args) {
        int a = Probe.get(21);
        int b = twice(a);
        int[] arr = new int[100];
        for (int i = 0; i < 100; i++) arr[i] = i;
        counter = b;
        Probe.put(b + arr[99]);
        for (int i = 0; i < 6; i++) counter += twice(i);
        Probe.put(depth(40));
        if (args.length > 0)
            while (counter >= 0) counter = (counter + 1) & 0xFFFF;
        Probe.put(counter);
    }
}
)";

// Lines of kSource.
constexpr int kLineTwiceBody = 4, kLineBase = 9, kLineCallTwice = 14, kLineArray = 15, kLinePut = 18,
              kLineLoopCall = 19;

// Each test starts a fresh VM on its own thread over its own DebugPort, while the linked App is
// built once per suite and shared by its tests; the subclasses below change the source by hiding
// SetUpTestSuite.
class VmDebugAgent : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BuildSuite(kSource); }
    // The suite's App, with its classes marked as ones to step into.
    static void BuildSuite(const char *source)
    {
        VmApp app;
        app.appId = "DebugApp";
        app.ownBinFolder = app.app.Folder().toStdString() + "bin";
        // Kept until TearDownTestSuite; Start's VM thread reads its image in place.
        built = new Linked(app.Build({{QStringLiteral("App.java"), QString::fromUtf8(source)}}, "App"));
    }
    static void TearDownTestSuite()
    {
        delete built;
        built = nullptr;
    }

    void Start(std::vector<std::string> args = {})
    {
        // A build error fails the test here, before any VM is made.
        ASSERT_EQ(built->error, "");
        const std::vector<uint8_t> &image = built->image;
        vm = std::make_unique<simvm::Vm>(port);
        // Set before the run so the probe natives record into this test's recorder; TearDown
        // clears it only after the join.
        Recorder::current = &recorder;
        vm->ctx.hostNatives = kProbeNatives;
        vm->ctx.hostNativeCount = 4;
        vm->ctx.args = std::move(args);
        vm->ctx.debugRequested = true;
        // The heap begins four bytes past the end of the image; its size is the bound the
        // memory-status test checks freeHeap against.
        info.heapStart = imageAddress + uint32_t(image.size()) + 4;
        info.heapSize = 0x40000;
        // image refers to the suite's build, which outlives the thread. done is set and the port's
        // cv notified so WaitDone, which waits on that cv, wakes when the run ends.
        runner = std::thread([this, &image] {
            vm->RunImage(image.data(), uint32_t(image.size()), imageAddress, info);
            done.store(true);
            port.cv.notify_all();
        });
        // No request is sent before the agent reports on the console that it waits for the host.
        ASSERT_TRUE(port.WaitConsole("DBG active, waiting for host"));
    }
    void TearDown() override
    {
        // Stop comes before join so a VM waiting in WaitWake returns at once instead of running
        // out its timeout.
        port.Stop();
        if (runner.joinable())
            runner.join();
        Recorder::current = nullptr;
    }
    bool WaitDone(int ms = 20000)
    {
        // Waits on the port's mutex and cv because the VM thread notifies that cv when it
        // finishes.
        std::unique_lock<std::mutex> lock(port.mutex);
        return port.cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done.load(); });
    }

    // Assumes the next packet from the VM answers this request; an event arriving first would be
    // taken as the reply.
    Bytes Ask(const Bytes &request)
    {
        port.Send(request);
        return port.Next();
    }
    Bytes Ask(uint16_t command) { return Ask(EncodeEmpty(command, 1)); }
    RspInspect Inspect(uint16_t kind, uint32_t ref, uint16_t index)
    {
        // An inspect reply is expected to be exactly 12 bytes.
        const Bytes r = Ask(ReqInspect{kind, ref, index}.Encode(1));
        EXPECT_EQ(r.size(), 12u);
        return RspInspect::Decode(r.data(), int(r.size()), 1);
    }
    uint16_t SetBreak(uint32_t address, uint32_t pass = 0, uint16_t mode = 1)
    {
        // Mode 1 sets and mode 0 removes the breakpoint at address; mode 2 with address 0 clears
        // all, after which the tests set new ones. pass is how many passes are skipped before a
        // stop, and the thread field 0 binds it to no thread.
        const Bytes r = Ask(ReqSetBreak{address, pass, 0, mode}.Encode(1));
        EXPECT_EQ(PacketCommand(r.data(), int(r.size()), 1), RSP_SETBREAK);
        return RspStatus::Decode(r.data(), int(r.size()), 1).status;
    }
    // Lets the program go and waits for the next stop.
    EvPcPos RunToStop(const Bytes &request)
    {
        // The run or step request gets a 4-byte empty reply first. The stop then comes as a
        // separate 14-byte PCPOS event, which is acknowledged with DRESP_PCPOS and echoed back
        // empty before the next request.
        const Bytes reply = Ask(request);
        EXPECT_EQ(reply.size(), 4u);
        const Bytes event = port.Next();
        EXPECT_EQ(event.size(), 14u);
        EXPECT_EQ(PacketCommand(event.data(), int(event.size()), 1), DREQ_PCPOS);
        const EvPcPos pos = EvPcPos::Decode(event.data(), int(event.size()), 1);
        EXPECT_EQ(Ask(DRESP_PCPOS), EncodeEmpty(DRESP_PCPOS, 1));
        return pos;
    }
    EvPcPos Run() { return RunToStop(ReqRun{0, 0}.Encode(1)); }

    // The machine address of the first instruction of a source line.
    static uint32_t LineAddress(int line)
    {
        // An offset of 0 means the line has no code in App's debug text; the address would then be
        // the image start.
        const uint32_t offset = javatest::LineOffset(AppText(), line);
        EXPECT_NE(offset, 0u) << "no line " << line;
        return imageAddress + offset;
    }
    // Local slot of a variable of main by name.
    static uint16_t LocalSlot(const std::string &method, const std::string &name)
    {
        // A negative slot means no such local. It is reported, and the cast would turn it into
        // 65535.
        const int slot = javatest::LocalSlot(AppText(), method, name);
        EXPECT_GE(slot, 0) << "no local " << name;
        return uint16_t(slot);
    }
    static std::string AppText()
    {
        // Empty when no debug entry is for class App, which makes LineAddress and LocalSlot fail
        // their checks.
        for (const vylalink::DebugEntry &entry : built->debug)
            if (entry.className == "App")
                return entry.text;
        return {};
    }

    static inline Linked *built = nullptr;
    // Also the code base the sync reply is expected to report.
    static constexpr uint32_t imageAddress = simvm::kJavaWindow + 256;
    DebugPort port;
    Recorder recorder;
    simvm::BinaryInfo info;
    std::unique_ptr<simvm::Vm> vm;
    std::thread runner;
    // Set by the VM thread when RunImage returns; WaitDone reads it while holding the port's
    // mutex.
    std::atomic<bool> done{false};
};

TEST_F(VmDebugAgent, SyncMemoryStatusAndTermination)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // The sync reply is 58 bytes: it starts with the length 0x3A 0x00 and two more fixed bytes,
    // and it ends with eight fixed bytes.
    const Bytes sync = Ask(REQ_SYNC);
    ASSERT_EQ(sync.size(), 58u);
    EXPECT_EQ(Bytes(sync.begin(), sync.begin() + 4), (Bytes{0x3A, 0x00, 0x11, 0x00}));
    EXPECT_EQ(Bytes(sync.end() - 8, sync.end()), (Bytes{'K', 'O', 'V', 'A', 0x00, 0x00, 0x00, 0x40}));
    const RspSync s = RspSync::Decode(sync.data(), 58, 1);
    EXPECT_EQ(s.codeBase, imageAddress);
    EXPECT_EQ(s.maxBreakpoints, 16);
    EXPECT_EQ(s.Name(), "DebugApp");
    EXPECT_EQ(s.debugBufferSize, 64);
    EXPECT_EQ(s.vmVersion, 307);
    // The four bytes at offsets 38 to 41 must all be zero.
    EXPECT_EQ(std::count(sync.begin() + 38, sync.begin() + 42, 0), 4);

    const Bytes mem = Ask(REQ_GETMEMSTAT);
    ASSERT_EQ(mem.size(), 14u);
    const RspGetMemStat m = RspGetMemStat::Decode(mem.data(), 14, 1);
    // The heap bounds follow from the heapSize of 0x40000 given in Start.
    EXPECT_GT(m.freeHeap, 0u);
    EXPECT_LT(m.freeHeap, 0x40000u);
    EXPECT_GT(m.freeRefs, 5000);
    EXPECT_EQ(m.freeThreads, 8);
    EXPECT_EQ(Ask(REQ_GETVMRUNNING), RspGetVmRunning{1}.Encode(1));

    // Terminate: the reply, the abort report and no program-end event.
    EXPECT_EQ(Ask(REQ_TERM), EncodeEmpty(RSP_TERM, 1));
    // After the terminate reply the VM thread ends and the console holds the abort text. No
    // further packet follows, and the program never reached a Probe.put.
    ASSERT_TRUE(WaitDone());
    EXPECT_NE(port.console.find("Program aborted by host"), std::string::npos);
    EXPECT_FALSE(port.Pending());
    EXPECT_TRUE(recorder.values.empty());
}

TEST_F(VmDebugAgent, MalformedRequestsAreRefusedAndTheNextIsServed)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const Bytes sync = EncodeEmpty(REQ_SYNC, 1);
    // Lengths below the header and above 64: dropped with what waits.
    for (const Bytes &garbage : {Bytes{1, 0}, Bytes{2, 0, 16}, Bytes{3, 0, 16, 0}, Bytes{65, 0, 16, 0, 0, 0}}) {
        // Each bad length is sent alone, and the VM is let go idle before the sync follows,
        // because bytes waiting behind a dropped packet are dropped with it. A sync answer then
        // shows the agent still serves.
        port.Send(garbage);
        ASSERT_TRUE(port.WaitIdle());
        EXPECT_EQ(Ask(sync).size(), 58u);
    }
    // Requests too short for their payload, counts and indexes out of range,
    // null and foreign references: refused, answered, nothing touched.
    struct Case {
        const char *name;
        Bytes request;
        Bytes reply;
    };
    Bytes shortInspect = ReqInspect{1, 0, 0}.Encode(1);
    // Truncated to eight bytes with the length byte set to match, so the header is consistent but
    // the payload is short.
    shortInspect.resize(8);
    shortInspect[0] = 8;
    Bytes longString = ReqSetString{0x40000010, 0, false, {'a', 'b'}}.Encode(1);
    longString[10] = 40; // 40 characters claimed, 2 present
    // As the case names show, kinds 1, 2 and 3 address a local, a field and a static, and kind 5
    // in a set request an array element. Every refused read answers with zeros, and every refused
    // write still gets its empty acknowledgment.
    const Case cases[] = {
        {"short inspect", shortInspect, RspInspect{0, 0}.Encode(1)},
        {"local past the frame", ReqInspect{1, 0, 200}.Encode(1), RspInspect{0, 0}.Encode(1)},
        {"static past the statics", ReqInspect{3, 0, 60000}.Encode(1), RspInspect{0, 0}.Encode(1)},
        {"field of null", ReqInspect{2, 0, 0}.Encode(1), RspInspect{0, 0}.Encode(1)},
        {"field of a foreign reference", ReqInspect{2, 0x40001234, 0}.Encode(1), RspInspect{0, 0}.Encode(1)},
        {"field of a wild reference", ReqInspect{2, 0xFFFFFFFF, 3}.Encode(1), RspInspect{0, 0}.Encode(1)},
        {"array of null", ReqGetArray{4, 0, 0}.Encode(1), RspGetArray{0, 0, 0, {}, 0}.Encode(1)},
        {"array of a foreign reference", ReqGetArray{4, 0, 0x7FFFFFF8}.Encode(1), RspGetArray{0, 0, 0, {}, 0}.Encode(1)},
        {"set string beyond the packet", longString, EncodeEmpty(RSP_SETSTRING, 1)},
        {"set string of null", ReqSetString{0, 0, false, {'a'}}.Encode(1), EncodeEmpty(RSP_SETSTRING, 1)},
        {"set value of null", ReqSetValue{2, 0, 0, 7}.Encode(1), EncodeEmpty(RSP_SETVALUE, 1)},
        {"set array element of null", ReqSetValue{5, 0, 0, 7}.Encode(1), EncodeEmpty(RSP_SETVALUE, 1)},
        {"set static past the statics", ReqSetValue{3, 0, 60000, 7}.Encode(1), EncodeEmpty(RSP_SETVALUE, 1)},
        {"stack before main", ReqU16{REQ_GETSTACK, 0}.Encode(1), RspGetStack{}.Encode(1)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Ask(c.request), c.reply) << c.name;
    // Unknown commands get no answer; the next request still does.
    port.Send(EncodeEmpty(7, 1));
    // Had command 7 been answered, that answer would be taken as the sync reply and the size check
    // would fail.
    EXPECT_EQ(Ask(sync).size(), 58u);
    EXPECT_EQ(Ask(REQ_TERM), EncodeEmpty(RSP_TERM, 1));
    ASSERT_TRUE(WaitDone());
}

TEST_F(VmDebugAgent, BreakpointsStopInspectAndChangeValues)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // Sixteen slots, the seventeenth set is refused.
    for (uint32_t i = 1; i <= 16; ++i)
        EXPECT_EQ(SetBreak(0x10 * i), 1) << i;
    // The seventeenth address is refused with status 0, matching the 16 breakpoints the sync reply
    // reports.
    EXPECT_EQ(SetBreak(0x1000), 0);
    // Clearing all frees every slot, so the next set succeeds.
    EXPECT_EQ(SetBreak(0, 0, 2), 1);

    ASSERT_EQ(SetBreak(LineAddress(kLinePut)), 1);
    const EvPcPos stop = Run();
    EXPECT_EQ(stop.pc, LineAddress(kLinePut));
    EXPECT_EQ(stop.reason, 2);
    EXPECT_EQ(stop.extra, 0u);
    // Slots come from the local table of the debug text for main's signature.
    const uint16_t b = LocalSlot("main.([Ljava/lang/String;)V", "b");
    const uint16_t arr = LocalSlot("main.([Ljava/lang/String;)V", "arr");
    // Kind 1 with reference 0 reads a local of the stopped frame.
    EXPECT_EQ(Inspect(1, 0, b).value, 42u);
    EXPECT_EQ(Inspect(1, 0, b).valid, 1u);
    const RspInspect arrayRef = Inspect(1, 0, arr);
    ASSERT_EQ(arrayRef.valid, 1u);
    // The array reference carries bit 0x40000000, which the null references of the refused cases
    // do not.
    EXPECT_EQ(arrayRef.value & 0x40000000u, 0x40000000u);

    // Arrays: the length alone, at most 60 ints, a range past the end.
    const Bytes lengthOnly = Ask(ReqGetArray{0, 0, arrayRef.value}.Encode(1));
    // A count of 0 gives a 16-byte reply with only the length.
    EXPECT_EQ(lengthOnly.size(), 16u);
    EXPECT_EQ(RspGetArray::Decode(lengthOnly.data(), 16, 1).arrayLength, 100u);
    // The reference is passed with bit 0x40000000 cleared and is still accepted. A request for 100
    // ints is capped at 60, so the reply is 16 + 60 × 4 = 256 bytes.
    const Bytes many = Ask(ReqGetArray{100, 0, arrayRef.value & ~0x40000000u}.Encode(1));
    ASSERT_EQ(many.size(), 256u);
    const RspGetArray a = RspGetArray::Decode(many.data(), 256, 1, 4);
    EXPECT_EQ(a.count, 60u);
    EXPECT_EQ(a.Element(59, 1), 59u);
    // From index 95, ten elements would pass the end of 100. The reply holds none, yet it stays
    // valid and still gives the length.
    const Bytes past = Ask(ReqGetArray{10, 95, arrayRef.value}.Encode(1));
    const RspGetArray p = RspGetArray::Decode(past.data(), int(past.size()), 1);
    EXPECT_EQ(p.count, 0u);
    EXPECT_EQ(p.valid, 1u);
    EXPECT_EQ(p.arrayLength, 100u);
    EXPECT_EQ(Inspect(2, 0, 0).valid, 0u);
    EXPECT_EQ(Inspect(2, 0, 0).value, 0u);
    EXPECT_EQ(Inspect(2, arrayRef.value, 0).valid, 0u); // an array is no object

    // Values written by the debugger are what the program goes on with.
    EXPECT_EQ(Ask(ReqSetValue{1, 0, b, 1000}.Encode(1)), EncodeEmpty(RSP_SETVALUE, 1));
    // Index 99 is written. Index 100 is past the end and only acknowledged, so the program later
    // sees b = 1000 and arr[99] = 5 and puts 1005.
    EXPECT_EQ(Ask(ReqSetValue{5, arrayRef.value, 99, 5}.Encode(1)), EncodeEmpty(RSP_SETVALUE, 1));
    EXPECT_EQ(Ask(ReqSetValue{5, arrayRef.value, 100, 6}.Encode(1)), EncodeEmpty(RSP_SETVALUE, 1));
    // Mode 0 removes the breakpoint at this address, so the next run passes Probe.put.
    EXPECT_EQ(SetBreak(LineAddress(kLinePut), 0, 0), 1);

    // Pass count 2: the third and the sixth pass stop.
    ASSERT_EQ(SetBreak(LineAddress(kLineTwiceBody), 2), 1);
    // The loop calls twice(0) to twice(5), since the call for b came earlier. With two passes
    // skipped, i = 2 stops, the count starts again and i = 5 stops, so local 0 reads 2 and then 5.
    std::vector<uint32_t> seen;
    for (int n = 0; n < 2; ++n) {
        const EvPcPos hit = Run();
        EXPECT_EQ(hit.pc, LineAddress(kLineTwiceBody));
        seen.push_back(Inspect(1, 0, 0).value); // twice's argument
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{2, 5}));
    EXPECT_EQ(SetBreak(0, 0, 2), 1);
    // With every breakpoint cleared, the program runs to its end: first the empty run reply, then
    // a program-end event with 0x0132.
    const Bytes reply = Ask(ReqRun{0, 0}.Encode(1));
    EXPECT_EQ(reply, EncodeEmpty(RSP_RUN, 1));
    EXPECT_EQ(port.Next(), EvProgEnd{0x0132}.Encode(1));
    ASSERT_TRUE(WaitDone());
    ASSERT_GE(recorder.values.size(), 1u);
    // The first recorded value is b + arr[99] computed from the debugger's values.
    EXPECT_EQ(recorder.values[0], 1005);
}

TEST_F(VmDebugAgent, StepsStacksAndPause)
{
    // An argument makes main end in the endless loop, so there is something to pause.
    ASSERT_NO_FATAL_FAILURE(Start({"spin"}));
    ASSERT_EQ(SetBreak(LineAddress(kLineCallTwice)), 1);
    EXPECT_EQ(Run().pc, LineAddress(kLineCallTwice));
    // Step over the call: the next stop is the next line, not inside twice.
    const EvPcPos over = RunToStop(ReqStep{REQ_STEPOVER, LineAddress(kLineArray), 0}.Encode(1));
    EXPECT_EQ(over.pc, LineAddress(kLineArray));
    EXPECT_EQ(over.reason, 2);

    // Into the calls of the loop: step into stops in twice, step out returns.
    ASSERT_EQ(SetBreak(0, 0, 2), 1);
    ASSERT_EQ(SetBreak(LineAddress(kLineLoopCall)), 1);
    EXPECT_EQ(Run().pc, LineAddress(kLineLoopCall));
    // The address lies 100 bytes past the loop line, yet the stop comes with reason 5 at twice's
    // body, entered from the loop's call.
    const EvPcPos into = RunToStop(ReqStep{REQ_STEPINTO, LineAddress(kLineLoopCall) + 100, 0}.Encode(1));
    EXPECT_EQ(into.reason, 5);
    EXPECT_EQ(into.pc, LineAddress(kLineTwiceBody));
    // Step out stops with reason 4 once twice returns.
    const EvPcPos out = RunToStop(ReqU16{REQ_STEPOUT, 0}.Encode(1));
    EXPECT_EQ(out.reason, 4);

    // The stack of a 40 deep recursion: the innermost 31 frames.
    ASSERT_EQ(SetBreak(0, 0, 2), 1);
    ASSERT_EQ(SetBreak(LineAddress(kLineBase)), 1);
    // depth(40) nests 41 depth frames above main before the base case runs. The reply holds 31 of
    // them, innermost first, so the first and the last are both depth.
    EXPECT_EQ(Run().pc, LineAddress(kLineBase));
    const Bytes stack = Ask(ReqU16{REQ_GETSTACK, 0}.Encode(1));
    const RspGetStack st = RspGetStack::Decode(stack.data(), int(stack.size()), 1);
    ASSERT_EQ(st.frames.size(), 31u);
    EXPECT_EQ(st.frames[0].pc, LineAddress(kLineBase));
    EXPECT_EQ(st.frames[0].method, st.frames[30].method);
    const Bytes threads = Ask(REQ_GETTHREADS);
    const RspGetThreads t = RspGetThreads::Decode(threads.data(), int(threads.size()), 1);
    ASSERT_EQ(t.threads.size(), 1u);
    EXPECT_EQ(t.threads[0].id, 1);
    // Bit 0x20 marks the stopped thread; bit 0x01 must be clear.
    EXPECT_EQ(t.threads[0].flags & 0x21, 0x20);
    EXPECT_EQ(t.threads[0].pc, LineAddress(kLineBase));
    EXPECT_GE(t.threads[0].classRecordAddress, imageAddress);

    // Paused in the endless loop.
    ASSERT_EQ(SetBreak(0, 0, 2), 1);
    EXPECT_EQ(Ask(ReqRun{0, 0}.Encode(1)), EncodeEmpty(RSP_RUN, 1));
    // Run was acknowledged at once; the program spins until this pause stops it with a reason-6
    // event, which is acknowledged like any stop.
    port.Send(EncodeEmpty(REQ_PAUSE, 1));
    const Bytes event = port.Next();
    const EvPcPos paused = EvPcPos::Decode(event.data(), int(event.size()), 1);
    EXPECT_EQ(paused.reason, 6);
    EXPECT_EQ(Ask(DRESP_PCPOS), EncodeEmpty(DRESP_PCPOS, 1));

    // Stopping the firmware while the program waits ends the run.
    port.Stop();
    // The run ends without a terminate request once the port is stopped.
    ASSERT_TRUE(WaitDone());
}

// While the debugger holds the VM its clock stands: ticks that pass while
// the program stands at a breakpoint count for nothing.
const char *kHoldSource = R"(public class App {
    public static void main(String[] args) {
        int start = System.currentTimeMillis();
        Probe.put(1);
        Probe.put(System.currentTimeMillis() - start);
    }
}
)";

class VmDebugHold : public VmDebugAgent {
protected:
    static void SetUpTestSuite() { BuildSuite(kHoldSource); }
};

TEST_F(VmDebugHold, TicksWhileStoppedAtABreakpointDoNotCount)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(SetBreak(LineAddress(4)), 1);
    EXPECT_EQ(Run().pc, LineAddress(4));
    // The VM must be idle in its wait at the stop before the ticks are set, so that all of them
    // fall within the hold.
    ASSERT_TRUE(port.WaitIdle());
    {
        // Two seconds of ticks while the debugger looks at the program.
        std::lock_guard<std::mutex> lock(port.mutex);
        port.ticks = 200;
    }
    ASSERT_EQ(SetBreak(0, 0, 2), 1);
    EXPECT_EQ(Ask(ReqRun{0, 0}.Encode(1)), EncodeEmpty(RSP_RUN, 1));
    ASSERT_TRUE(WaitDone());
    // The second value is the elapsed time, 0 because the 200 ticks passed while the VM was held.
    EXPECT_EQ(recorder.values, (std::vector<int32_t>{1, 0}));
}

// Three Java threads: main, a worker that calls the same method as main and
// yields after each call, and a sleeper that waits on its timer (no ticks
// come, so it sleeps for the whole test).
const char *kThreadsSource = R"(public class App {
    static int mainCount, workerCount, sleeperCount;
    static int shared(int v) {
        int r = v + 1;
        return r;
    }
    static int twice(int v) {
        int r = v * 2;
        return r;
    }
    public static void main(String[] args) {
        new Worker().start();
        new Sleeper().start();
        Thread.yield();
        int a = twice(3);
        Thread.yield();
        Probe.put(a);
        while (true) {
            mainCount = shared(mainCount);
            Thread.yield();
        }
    }
}
class Worker extends Thread {
    public void run() {
        while (true) {
            App.workerCount = App.shared(App.workerCount);
            Thread.yield();
        }
    }
}
class Sleeper extends Thread {
    public void run() {
        while (true) {
            try { Thread.sleep(50); } catch (InterruptedException e) { }
            App.sleeperCount++;
        }
    }
}
)";

// Line numbers of kThreadsSource.
constexpr int kLineShared = 4, kLineTwice = 8, kLineYield = 14, kLineMainTwice = 15, kLineYieldAgain = 16,
              kLinePutA = 17;
// Thread ids in start order: main, then the worker, then the sleeper.
constexpr uint16_t kMain = 1, kWorker = 2, kSleeper = 3;

class VmDebugThreads : public VmDebugAgent {
protected:
    static void SetUpTestSuite() { BuildSuite(kThreadsSource); }
    // Like SetBreak with mode 1 and no pass count, but bound to one thread id; 0 binds it to none.
    uint16_t SetBreakFor(uint32_t address, uint16_t thread)
    {
        const Bytes r = Ask(ReqSetBreak{address, 0, thread, 1}.Encode(1));
        return RspStatus::Decode(r.data(), int(r.size()), 1).status;
    }
    RspGetThreads Threads()
    {
        const Bytes r = Ask(REQ_GETTHREADS);
        return RspGetThreads::Decode(r.data(), int(r.size()), 1);
    }
    RspGetStack Stack(uint16_t id)
    {
        const Bytes r = Ask(ReqU16{REQ_GETSTACK, id}.Encode(1));
        return RspGetStack::Decode(r.data(), int(r.size()), 1);
    }
    // The thread the VM marks as the stopped (selected) one, 0 when none or several.
    uint16_t Selected()
    {
        uint16_t id = 0;
        int marked = 0;
        for (const ThreadEntry &t : Threads().threads)
            if (t.flags & 0x20) {
                id = t.id;
                ++marked;
            }
        return marked == 1 ? id : 0;
    }
    static uint32_t Method(const std::string &name)
    {
        // Looks up the method's offset in the link map; 0 means no such method.
        const uint32_t offset = MethodOffset(built->map, name);
        EXPECT_NE(offset, 0u) << name;
        return imageAddress + offset;
    }
};

TEST_F(VmDebugThreads, StepsInMainStayInMainWhileTheWorkerRuns)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // Bound to no thread, the first stop at the yield line is main's, with all three threads
    // alive.
    ASSERT_EQ(SetBreakFor(LineAddress(kLineYield), 0), 1);
    EXPECT_EQ(Run().pc, LineAddress(kLineYield));
    EXPECT_EQ(Selected(), kMain);
    EXPECT_EQ(Threads().threads.size(), 3u);
    ASSERT_EQ(SetBreak(0, 0, 2), 1);

    // Each yield hands the VM to the worker, whose own calls of App's
    // methods are no stop for a step in main.
    const EvPcPos over = RunToStop(ReqStep{REQ_STEPINTO, LineAddress(kLineMainTwice), 0}.Encode(1));
    // The step began at the first yield, which lets the worker run shared. The stop is still
    // main's at the next line, with reason 2.
    EXPECT_EQ(over.pc, LineAddress(kLineMainTwice));
    EXPECT_EQ(over.reason, 2);
    EXPECT_EQ(Selected(), kMain);

    const EvPcPos into = RunToStop(ReqStep{REQ_STEPINTO, LineAddress(kLineYieldAgain), 0}.Encode(1));
    EXPECT_EQ(into.reason, 5);
    EXPECT_EQ(into.pc, LineAddress(kLineTwice));
    // Stack 0 is the stopped thread's: twice on top of main.
    const RspGetStack inTwice = Stack(0);
    ASSERT_EQ(inTwice.frames.size(), 2u);
    EXPECT_EQ(inTwice.frames[1].method, Method("App.main([Ljava/lang/String;)V"));
    EXPECT_EQ(RunToStop(ReqU16{REQ_STEPOUT, 0}.Encode(1)).reason, 4);
    EXPECT_EQ(Selected(), kMain);
    EXPECT_EQ(RunToStop(ReqStep{REQ_STEPOVER, LineAddress(kLineYieldAgain), 0}.Encode(1)).pc, LineAddress(kLineYieldAgain));
    // Stepping over the second yield passes the other threads' turns and lands on main's Probe.put
    // line.
    const EvPcPos next = RunToStop(ReqStep{REQ_STEPOVER, LineAddress(kLinePutA), 0}.Encode(1));
    EXPECT_EQ(next.pc, LineAddress(kLinePutA));
    EXPECT_EQ(Selected(), kMain);
    EXPECT_EQ(Ask(REQ_TERM), EncodeEmpty(RSP_TERM, 1));
    ASSERT_TRUE(WaitDone());
}

TEST_F(VmDebugThreads, BreakpointsKeepTheirThreadAndTheViewsShowTheStoppedOne)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const uint32_t shared = LineAddress(kLineShared);
    // Method addresses that the stack frames are compared against.
    const uint32_t sharedMethod = Method("App.shared(I)I"), mainMethod = Method("App.main([Ljava/lang/String;)V"),
                   runMethod = Method("Worker.run()V"), sleeperRun = Method("Sleeper.run()V");

    // Bound to the worker: main's calls pass, each stop is the worker's.
    // The first comes while main starts it, before the sleeper exists.
    ASSERT_EQ(SetBreakFor(shared, kWorker), 1);
    // The first stop comes before main has started the sleeper, so only two threads exist.
    EXPECT_EQ(Run().pc, shared);
    EXPECT_EQ(Threads().threads.size(), 2u);
    EXPECT_EQ(Selected(), kWorker);
    // Each further run stops in the worker again, while main keeps passing the same line in its
    // loop.
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(Run().pc, shared);
        const RspGetThreads threads = Threads();
        ASSERT_EQ(threads.threads.size(), 3u);
        std::map<uint16_t, ThreadEntry> byId;
        for (const ThreadEntry &t : threads.threads)
            byId[t.id] = t;
        // All three ids must be present.
        ASSERT_EQ(byId.count(kMain) + byId.count(kWorker) + byId.count(kSleeper), 3u);
        EXPECT_EQ(byId[kWorker].flags & 0x21, 0x20);
        EXPECT_EQ(byId[kMain].flags & 0x20, 0);
        EXPECT_EQ(byId[kWorker].pc, shared);

        // Each thread's stack from its own frames; 0 or an unknown id: the running one.
        const RspGetStack worker = Stack(kWorker);
        ASSERT_EQ(worker.frames.size(), 2u);
        EXPECT_EQ(worker.frames[0].method, sharedMethod);
        EXPECT_EQ(worker.frames[0].pc, shared);
        EXPECT_EQ(worker.frames[1].method, runMethod);
        // Ids 0 and 77 are answered with the same bytes as the worker's id.
        EXPECT_EQ(Ask(ReqU16{REQ_GETSTACK, 0}.Encode(1)), Ask(ReqU16{REQ_GETSTACK, kWorker}.Encode(1)));
        EXPECT_EQ(Ask(ReqU16{REQ_GETSTACK, 77}.Encode(1)), Ask(ReqU16{REQ_GETSTACK, kWorker}.Encode(1)));
        const RspGetStack main = Stack(kMain);
        ASSERT_FALSE(main.frames.empty());
        EXPECT_EQ(main.frames.back().method, mainMethod);
        // Main's top frame is where main stands, which is never the breakpoint line.
        EXPECT_EQ(main.frames[0].pc, byId[kMain].pc);
        EXPECT_NE(byId[kMain].pc, shared);
        const RspGetStack sleeper = Stack(kSleeper);
        ASSERT_FALSE(sleeper.frames.empty());
        EXPECT_EQ(sleeper.frames.back().method, sleeperRun);
        EXPECT_EQ(sleeper.frames[0].pc, byId[kSleeper].pc);
    }
    // By now main went round its loop, through the same line, and never stopped.
    EXPECT_EQ(Stack(kMain).frames.size(), 1u);

    // Bound to main: the worker passes.
    ASSERT_EQ(SetBreak(0, 0, 2), 1);
    ASSERT_EQ(SetBreakFor(shared, kMain), 1);
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(Run().pc, shared);
        // Bound to main, every stop is main's, and its stack has shared over main.
        EXPECT_EQ(Selected(), kMain);
        const RspGetStack main = Stack(0);
        ASSERT_EQ(main.frames.size(), 2u);
        EXPECT_EQ(main.frames[1].method, mainMethod);
    }
    // Bound to no thread: both stop there, in turn.
    ASSERT_EQ(SetBreak(0, 0, 2), 1);
    // Bound to no thread, four stops show both main and the worker as the stopped one; the sleeper
    // never calls shared.
    ASSERT_EQ(SetBreakFor(shared, 0), 1);
    std::set<uint16_t> stopped;
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(Run().pc, shared);
        stopped.insert(Selected());
    }
    EXPECT_EQ(stopped, (std::set<uint16_t>{kMain, kWorker}));
    EXPECT_EQ(Ask(REQ_TERM), EncodeEmpty(RSP_TERM, 1));
    ASSERT_TRUE(WaitDone());
}

// Four threads in four states at one stop: main asleep while it holds a
// lock, a thread blocked on that lock, one waiting for a notify, and the
// one that stopped. No ticks come, so the sleep lasts; the stopper waits
// for main to fall asleep by yielding.
const char *kStatesSource = R"(public class App {
    static final Object lock = new Object();
    static final Object signal = new Object();
    static boolean ready;
    static int count;
    public static void main(String[] args) throws InterruptedException {
        synchronized (lock) {
            new Waiter().start();
            new Blocked().start();
            new Stopper().start();
            ready = true;
            Thread.sleep(600000);
        }
    }
}
class Waiter extends Thread {
    public void run() {
        synchronized (App.signal) {
            try { App.signal.wait(); } catch (InterruptedException e) { }
        }
    }
}
class Blocked extends Thread {
    public void run() {
        synchronized (App.lock) {
            App.count++;
        }
    }
}
class Stopper extends Thread {
    public void run() {
        while (!App.ready)
            Thread.yield();
        App.count += 2;
    }
}
)";

class VmDebugThreadStates : public VmDebugAgent {
protected:
    static void SetUpTestSuite() { BuildSuite(kStatesSource); }
};

TEST_F(VmDebugThreadStates, EachThreadsFlagsAtAStop)
{
    std::string stopperText;
    for (const vylalink::DebugEntry &entry : built->debug)
        if (entry.className == "Stopper")
            stopperText = entry.text;
    const uint32_t stop = imageAddress + javatest::LineOffset(stopperText, 34);
    // An offset of 0 would leave stop at imageAddress, meaning the line was not found.
    ASSERT_NE(stop, imageAddress);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(SetBreak(stop), 1);
    EXPECT_EQ(Run().pc, stop);
    const Bytes r = Ask(REQ_GETTHREADS);
    const RspGetThreads threads = RspGetThreads::Decode(r.data(), int(r.size()), 1);
    // Keyed by id in start order: main 1, Waiter 2, Blocked 3, Stopper 4.
    std::map<uint16_t, uint16_t> flags;
    for (const ThreadEntry &t : threads.threads)
        flags[t.id] = t.flags;
    // Sleeping, waiting for a notify, blocked on the lock, stopped here.
    EXPECT_EQ(flags, (std::map<uint16_t, uint16_t>{{1, 0x02}, {2, 0x10}, {3, 0x08}, {4, 0x20}}));
    EXPECT_EQ(Ask(REQ_TERM), EncodeEmpty(RSP_TERM, 1));
    ASSERT_TRUE(WaitDone());
}

} // namespace
