// Event sources, software timers and input states through the device API,
// from Java programs compiled with javac. Probe.signal stands for the
// firmware's inputs (touch queue, key ring, counters); ticks come every N
// steps, so every expiry happens at the same point of every run.
#include "tests/java/vm/VmFixture.h"

using namespace vmtest;

namespace {

// Wraps body in App.main, importing vyla.device and allowing any exception, builds it and runs it
// with a tick every tickEvery steps and a cap of five million steps. A build error is reported,
// but the run is still attempted.
RunResult RunMain(const char *body, uint32_t tickEvery = 100)
{
    VmApp app;
    const QString source = QStringLiteral("import vyla.device.*;\n"
                                          "public class App { public static void main(String[] args) throws Exception { %1 } }")
                               .arg(QString::fromUtf8(body));
    Linked l = app.Build({{QStringLiteral("App.java"), source}}, "App");
    EXPECT_EQ(l.error, "");
    RunOptions o;
    o.tickEvery = tickEvery;
    o.stepCap = 5000000;
    return RunVm(l.image, o);
}

// The end code the VM reports for a normal program end; the debugger's program-end event carries
// the same value.
constexpr uint16_t kNormalEnd = 0x0132;

} // namespace

TEST(VmEvents, PollRoundRobinClearAndCounters)
{
    // Expected in order: nine sources, and -1 with no listener. Then 2 and 8 as signalled, and 2
    // again because source 2 was still pending. After source 8 got three and source 2 was lowered,
    // three 8s and -1. Then -1 after clearing 8, 7 once it was lowered from 0, -1 after clearing
    // all, 1 twice for the touch queue, and -6 for clearing source 9.
    const RunResult r = RunMain(R"(
        Probe.put(Events.sourceCount());
        Probe.put(Events.poll());                    // no listener
        Events.listen(Thread.currentThread());
        Probe.signal(2, 3);
        Probe.put(Events.poll());                    // 2; the poll goes on at 3
        Probe.signal(8, 1);
        Probe.put(Events.poll());                    // 8 before 2
        Probe.put(Events.poll());                    // the key ring stays pending
        Probe.signal(2, -1);
        Probe.signal(8, 3);
        for (int i = 0; i < 4; i++) Probe.put(Events.poll());
        Probe.signal(8, 5);
        Events.clear(8);
        Probe.put(Events.poll());
        Probe.signal(7, -1);                         // lowered from 0
        Probe.put(Events.poll());
        Probe.signal(3, 1);
        Probe.signal(1, 4);
        Events.clear(-1);
        Probe.put(Events.poll());
        Probe.signal(1, 2);
        Probe.put(Events.poll());
        Probe.put(Events.poll());                    // the touch queue is read elsewhere
        try { Events.clear(9); } catch (RuntimeException e) { Probe.put(-6); }
    )");
    EXPECT_EQ(r.values, (std::vector<int32_t>{9, -1, 2, 8, 2, 8, 8, 8, -1, -1, 7, -1, 1, 1, -6})) << r.console;
    EXPECT_EQ(r.end, kNormalEnd);
}

TEST(VmEvents, TimersExpireOnTheirTickAndWakeTheListener)
{
    // Expected: four timers, and 30 ms for the 25 ms timer, three ticks of 10 ms. Then expiries 1
    // and 3, and -1 when none is left. Await returns 0 after 40 ms, and timer 2 is polled. The
    // toucher's 100 comes before await returns 1, and index 4 is past the four timers and throws.
    const RunResult r = RunMain(R"(
        Probe.put(Timers.count());
        // 25 ms: 25, 15, 5, then expired on the third tick (set just after one).
        int start = System.currentTimeMillis();
        while (System.currentTimeMillis() == start) { }
        start = System.currentTimeMillis();
        Timers.set(0, 25);
        while (Timers.poll() < 0) { }
        Probe.put(System.currentTimeMillis() - start);
        // Two at once: lowest index first, one per poll.
        Timers.set(3, 20);
        Timers.set(1, 20);
        Thread.sleep(40);
        Probe.put(Timers.poll());
        Probe.put(Timers.poll());
        Probe.put(Timers.poll());
        // A listener waiting for events wakes on an expiry.
        Events.listen(Thread.currentThread());
        start = System.currentTimeMillis();
        Timers.set(2, 40);
        Probe.put(Events.await());
        Probe.put(System.currentTimeMillis() - start);
        Probe.put(Timers.poll());
        // ... and on a touch, signalled while it waits.
        Thread toucher = new Thread() {
            public void run() {
                try { Thread.sleep(30); } catch (InterruptedException e) { }
                Probe.put(100);
                Probe.signal(1, 1);
            }
        };
        toucher.start();
        Probe.put(Events.await());
        try { Timers.set(4, 10); } catch (RuntimeException e) { Probe.put(-6); }
    )");
    EXPECT_EQ(r.values, (std::vector<int32_t>{4, 30, 1, 3, -1, 0, 40, 2, 100, 1, -6})) << r.console;
    EXPECT_EQ(r.end, kNormalEnd);
}

TEST(VmEvents, InterfaceSourcesLeaveTheWakeUpCheckButNotThePoll)
{
    // The listener suspends itself and is resumed only by the touch, not by the flag. It then puts
    // 1 and lowers the touch again, so main's later poll reports source 3 alone. The daemon flag
    // lets the run end normally while the listener stays suspended.
    const RunResult r = RunMain(R"(
        Thread listener = new Thread() {
            public void run() {
                Thread.currentThread().suspend();
                Probe.put(1);
                Probe.signal(1, -1);
                Thread.currentThread().suspend();
                Probe.put(-1);
            }
        };
        listener.setDaemon(true);
        listener.start();
        Events.listen(listener);
        Interfaces.interfaceEventsOff();
        Probe.signal(3, 1);
        Thread.sleep(50);                            // the flag wakes nobody
        Probe.put(2);
        Probe.signal(1, 1);                          // a touch does
        Thread.sleep(30);
        Probe.put(Events.poll());                    // the flag is still reported
    )");
    EXPECT_EQ(r.values, (std::vector<int32_t>{2, 1, 3})) << r.console;
    EXPECT_EQ(r.end, kNormalEnd);
}

TEST(VmEvents, InputStatesAndKeyReports)
{
    // Expected in put order: readInputs returns 0, and the two input bytes read 1 and -128.
    // keys[0] and keys[15] read 0xF0 and 0xFF, and touchArea gives 7. Both key reports return 0,
    // the second after three 'K's were signalled, with the report holding 'K' 'K'. There are nine
    // sources, and then the short key array, the null buffer and the one-byte report each throw.
    const RunResult r = RunMain(R"(
        byte[] inputs = new byte[2];
        Probe.put(Input.readInputs(inputs));
        Probe.put(inputs[0]); Probe.put(inputs[1]);
        int[] keys = new int[16];
        Input.readKeys(keys);
        Probe.put(keys[0]); Probe.put(keys[15]);
        Probe.put(Input.touchArea());
        byte[] report = new byte[2];
        Probe.put(Input.nextKeyReport(report));      // empty ring
        Probe.signal(2, 3);                          // 'K' 'K' 'K': not a whole report
        Probe.put(Input.nextKeyReport(report));
        Probe.put(report[0]); Probe.put(report[1]);
        Probe.signal(2, 1);
        Probe.put(Events.sourceCount());
        try { Input.readKeys(new int[15]); } catch (RuntimeException e) { Probe.put(-6); }
        try { Input.readInputs(null); } catch (NullPointerException e) { Probe.put(-5); }
        try { Input.nextKeyReport(new byte[1]); } catch (RuntimeException e) { Probe.put(-6); }
    )");
    EXPECT_EQ(r.values, (std::vector<int32_t>{0, 1, -128, 0xF0, 0xFF, 7, 0, 0, 'K', 'K', 9, -6, -5, -6})) << r.console;
    EXPECT_EQ(r.end, kNormalEnd);
}
