// Java threads on the VM's own scheduler, compiled with javac and linked by
// our linker. Ticks come every N instructions (and idle rounds), so each
// schedule is the same on every run; nothing here depends on wall time.
#include "tests/java/vm/VmFixture.h"

#include <algorithm>

using namespace vmtest;

namespace {

// The console's closing line after a normal end; tests search for it rather than compare the whole
// console, and the start-and-stop case also uses it as the line it expects.
const char *kEnded = "\r\nProgram has ended\r\n";
// The end code of a run the host stopped.
constexpr uint16_t kAborted = 135;

class VmThreads : public ::testing::Test {
protected:
    // A compile or link error fails the test through a non-fatal check, so the image is still
    // returned and the test carries on with it.
    std::vector<uint8_t> Build(const char *source)
    {
        VmApp app;
        // The file name must match the public class App, and App is also passed as the main class.
        Linked l = app.Build({{QStringLiteral("App.java"), QString::fromUtf8(source)}}, "App");
        EXPECT_EQ(l.error, "");
        return l.image;
    }
    // With the default, the scheduler gets a tick every 200 instructions; tests that need
    // switching at other points pass their own period.
    static RunOptions Ticking(uint32_t every = 200)
    {
        RunOptions o;
        o.tickEvery = every;
        o.stepCap = 20000000; // a hang ends as an aborted run, not a stuck test
        return o;
    }
};

// Lengths of the runs of equal values.
std::vector<size_t> Runs(const std::vector<int32_t> &values)
{
    // Example: {1,1,2,2,2,1} gives {2,3,1}; an empty input gives an empty result.
    std::vector<size_t> runs;
    for (size_t i = 0; i < values.size(); ++i) {
        // The i == 0 check opens the first run, so runs.back() below always has an element.
        if (i == 0 || values[i] != values[i - 1])
            runs.push_back(0);
        ++runs.back();
    }
    return runs;
}

} // namespace

// Main returns right after the two starts, so the program keeps running until both workers have
// put all 60 of their values.
TEST_F(VmThreads, EqualThreadsAlternateOnEveryTickAndOutliveMain)
{
    const auto image = Build(R"(
public class App {
    static class Worker extends Thread {
        int id;
        Worker(int id) { this.id = id; }
        public void run() {
            for (int i = 0; i < 60; i++) {
                Probe.put(id);
                for (int k = 0; k < 4; k++) { }
            }
        }
    }
    public static void main(String[] args) {
        new Worker(1).start();
        new Worker(2).start();
    }
}
)");
    // A tick every 400 instructions is short enough to split each worker's 60 iterations into
    // several slices.
    const RunResult r = RunVm(image, Ticking(400));
    EXPECT_EQ(r.end, simvm::kNormalEnd) << r.console;
    EXPECT_NE(r.console.find(kEnded), std::string::npos);
    // 120 is two workers times 60 puts each.
    ASSERT_EQ(r.values.size(), 120u);
    // With 120 values and exactly 60 ones, the other 60 must come from worker 2.
    EXPECT_EQ(std::count(r.values.begin(), r.values.end(), 1), 60);
    // Runs alternate between the two threads and, inside the interleaved
    // part, every time slice is the same number of instructions long.
    const std::vector<size_t> runs = Runs(r.values);
    // At least six runs means the scheduler switched several times before either worker finished.
    ASSERT_GE(runs.size(), 6u) << "no time slicing";
    // Only the inner runs are compared: the first run and the last two are left out, because the
    // edge runs can be cut short by where a worker starts or finishes rather than by a full slice.
    const auto [low, high] = std::minmax_element(runs.begin() + 1, runs.end() - 2);
    // Equal slices can still differ by one value, depending on where in the loop body a tick
    // lands.
    EXPECT_LE(*high - *low, 1u);
}

// The spinner loops forever but is a daemon; the program must still end normally once main and the
// worker have finished.
TEST_F(VmThreads, OnlyDaemonThreadsLeftEndTheProgram)
{
    const auto image = Build(R"(
public class App {
    public static void main(String[] args) throws Exception {
        Thread spinner = new Thread() {
            public void run() { Probe.put(1); while (true) { } }
        };
        spinner.setDaemon(true);
        spinner.start();
        Thread worker = new Thread() {
            public void run() {
                try { Thread.sleep(30); } catch (InterruptedException e) { }
                Probe.put(2);
            }
        };
        worker.start();
        Probe.put(0);
    }
}
)");
    const RunResult r = RunVm(image, Ticking());
    // The spinner's 1 comes before main's 0, and the worker's 2 comes last because it sleeps 30 ms
    // first.
    EXPECT_EQ(r.values, (std::vector<int32_t>{1, 0, 2}));
    EXPECT_EQ(r.end, simvm::kNormalEnd) << r.console;
    EXPECT_NE(r.console.find(kEnded), std::string::npos) << r.console;
}

// An exception no handler takes ends the whole program, whichever thread it
// leaves: main, asleep meanwhile, never prints its last value, and a
// second worker that still waits never runs again (the Java help says so).
TEST_F(VmThreads, AnUncaughtExceptionInAnyThreadEndsTheWholeProgram)
{
    // Order traced: waiting starts and sleeps 200, main puts 1, failing puts 2 and throws while
    // main sleeps 100, so neither 3 nor 4 is ever put.
    const auto image = Build(R"(
public class App {
    public static void main(String[] args) throws Exception {
        Thread failing = new Thread() {
            public void run() {
                Probe.put(2);
                throw new IllegalStateException("worker");
            }
        };
        Thread waiting = new Thread() {
            public void run() {
                try { Thread.sleep(200); } catch (InterruptedException e) { }
                Probe.put(4);
            }
        };
        waiting.start();
        Probe.put(1);
        failing.start();
        Thread.sleep(100);
        Probe.put(3);
    }
}
)");
    const RunResult r = RunVm(image, Ticking());
    EXPECT_EQ(r.values, (std::vector<int32_t>{1, 2})) << r.console;
    // The end code is the image's code for an unhandled exception, not the normal end.
    EXPECT_EQ(r.end, jimage::EndCode(jimage::Error::Unhandled)) << r.console;
    EXPECT_NE(r.console.find("Unhandled excep."), std::string::npos) << r.console;
    // The exception message "worker" appears on the console line that reports it.
    EXPECT_NE(r.console.find(": worker)"), std::string::npos) << r.console;
    // An unhandled exception must not print the normal end line.
    EXPECT_EQ(r.console.find(kEnded), std::string::npos) << r.console;
}

// The producer puts 30 squares through a one-slot box; main takes each one, then joins the
// producer and puts -1.
TEST_F(VmThreads, ProducerAndConsumerHandOverThroughWaitAndNotify)
{
    const auto image = Build(R"(
public class App {
    static class Box {
        int value;
        boolean full;
        synchronized void put(int v) throws InterruptedException {
            while (full) wait();
            value = v;
            full = true;
            notifyAll();
        }
        synchronized int take() throws InterruptedException {
            while (!full) wait();
            full = false;
            notifyAll();
            return value;
        }
    }
    public static void main(String[] args) throws Exception {
        final Box box = new Box();
        Thread producer = new Thread() {
            public void run() {
                try { for (int i = 1; i <= 30; i++) box.put(i * i); } catch (InterruptedException e) { }
            }
        };
        producer.start();
        for (int i = 0; i < 30; i++) Probe.put(box.take());
        producer.join();
        Probe.put(-1);
    }
}
)");
    // A short tick period makes switches fall inside put and take, so the hand-over must hold up
    // under wait and notifyAll.
    const RunResult r = RunVm(image, Ticking(97));
    // Expected values: 1, 4, 9, ... 900, then main's -1 after the join.
    std::vector<int32_t> want;
    for (int i = 1; i <= 30; ++i)
        want.push_back(i * i);
    want.push_back(-1);
    EXPECT_EQ(r.values, want) << r.console;
    EXPECT_EQ(r.end, simvm::kNormalEnd);
}

TEST_F(VmThreads, MonitorsQueueWaitTimesOutAndOwnershipIsChecked)
{
    const auto image = Build(R"(
public class App {
    static final Object lock = new Object();
    static class Taker extends Thread {
        int id;
        Taker(int id) { this.id = id; }
        public void run() { synchronized (lock) { Probe.put(id); } }
    }
    static class Waiter extends Thread {
        int id;
        Waiter(int id) { this.id = id; }
        public void run() {
            synchronized (lock) {
                try { lock.wait(); } catch (InterruptedException e) { }
                Probe.put(id);
            }
        }
    }
    public static void main(String[] args) throws Exception {
        // Blocked threads get the monitor in the order they blocked.
        Thread a = new Taker(30), b = new Taker(10), c = new Taker(20);
        synchronized (lock) {
            a.start(); Thread.sleep(20);
            b.start(); Thread.sleep(20);
            c.start(); Thread.sleep(20);
            Probe.put(0);
        }
        a.join(); b.join(); c.join();
        // notifyAll wakes every waiter, in table order.
        Thread w1 = new Waiter(1), w2 = new Waiter(2), w3 = new Waiter(3);
        w1.start(); w2.start(); w3.start();
        Thread.sleep(30);
        synchronized (lock) { lock.notifyAll(); Probe.put(100); }
        w1.join(); w2.join(); w3.join();
        // A timed wait ends after its ticks and owns the monitor again.
        int before = (int) System.currentTimeMillis();
        synchronized (lock) {
            lock.wait(50);
            Probe.put((int) System.currentTimeMillis() - before);
            lock.notify();
        }
        // Without the monitor: the illegal-monitor-state exception.
        try { lock.wait(); } catch (IllegalMonitorStateException e) { Probe.put(11); }
        try { lock.notify(); } catch (IllegalMonitorStateException e) { Probe.put(12); }
    }
}
)");
    // Eleven puts: 0 while main holds the lock, the three takers, 100, the three waiters, the
    // measured wait, then 11 and 12.
    const RunResult r = RunVm(image, Ticking());
    ASSERT_EQ(r.values.size(), 11u) << r.console;
    // The takers come in start order (30, 10, 20), not in id order; the waiters come after main's
    // 100 because they need the monitor that main holds while notifying.
    EXPECT_EQ(std::vector<int32_t>(r.values.begin(), r.values.begin() + 8),
              (std::vector<int32_t>{0, 30, 10, 20, 100, 1, 2, 3}));
    // The clock follows the ticks, so a wait(50) measures between 50 and 60 ms.
    EXPECT_GE(r.values[8], 50);
    EXPECT_LE(r.values[8], 60);
    EXPECT_EQ(r.values[9], 11);
    EXPECT_EQ(r.values[10], 12);
    EXPECT_EQ(r.end, simvm::kNormalEnd) << r.console;
}

// Sleep order, interrupt, suspend and resume, and current-thread queries are checked in one run,
// with the values compared as a single list.
TEST_F(VmThreads, SleepInterruptSuspendAndThreadFacts)
{
    const auto image = Build(R"(
public class App {
    static class Sleeper extends Thread {
        int ms;
        Sleeper(int ms) { this.ms = ms; }
        public void run() {
            try { Thread.sleep(ms); } catch (InterruptedException e) { }
            Probe.put(ms);
        }
    }
    static int counter;
    public static void main(String[] args) throws Exception {
        // Wake-ups follow the sleep times, whatever the start order. The
        // times lie ten ticks apart: the starts take a tick or two between
        // them, and where the ticks fall moves with every instruction the
        // start-up runs before main.
        Thread s300 = new Sleeper(300), s100 = new Sleeper(100), s200 = new Sleeper(200);
        s300.start(); s100.start(); s200.start();
        s300.join(); s100.join(); s200.join();
        // An interrupt ends a long sleep at once.
        Thread longSleep = new Sleeper(1000000);
        longSleep.start();
        Thread.sleep(20);
        Probe.put(longSleep.isAlive() ? 1 : 0);
        longSleep.interrupt();
        longSleep.join();
        Probe.put(longSleep.isAlive() ? 1 : 0);
        // A suspended counter stops counting until resumed.
        Thread count = new Thread() {
            public void run() { while (true) counter++; }
        };
        count.setDaemon(true);
        count.start();
        Thread.sleep(20);
        count.suspend();
        int frozen = counter;
        Thread.sleep(50);
        Probe.put(counter == frozen ? 1 : 0);
        count.resume();
        Thread.sleep(20);
        Probe.put(counter > frozen ? 1 : 0);
        // The running thread, its id and the number of live threads.
        Probe.put(Thread.currentThread() != count ? 1 : 0);
        Probe.put(Thread.getCurrentId());
        Probe.put(Thread.activeCount());
        count.stop();
        Probe.put(Thread.activeCount());
        Probe.put(count.isAlive() ? 1 : 0);
    }
}
)");
    const RunResult r = RunVm(image, Ticking());
    // Expected, in order: wake-ups by sleep time; 1 (still asleep); 1000000 (put after the
    // interrupted sleep); 0 (ended); 1 (frozen while suspended); 1 (counting again); 1 (current
    // thread is not count); 1 (main's id); 2 then 1 live threads; 0 (count ended after stop).
    EXPECT_EQ(r.values, (std::vector<int32_t>{100, 200, 300, 1, 1000000, 0, 1, 1, 1, 1, 2, 1, 0})) << r.console;
    EXPECT_EQ(r.end, simvm::kNormalEnd);
}

// Runs each case on a small heap and a small handle count, to show either the thread limit or that
// frames are reused.
TEST_F(VmThreads, ThreadLimitAndStartStopLoop)
{
    struct Case {
        const char *name;
        const char *body;
        // A line the console must contain somewhere, not necessarily at its end.
        const char *endLine;
    };
    // In "limit" the ninth start fails before its put, so only 0 to 7 are reported; "start and
    // stop" runs 1000 cycles against a run limited to 700 handles.
    const Case cases[] = {
        // The main thread and eight started ones fill the table.
        {"limit",
         "for (int i = 0; i < 9; i++) { Thread t = new Thread() { public void run() { while (true) Thread.yield(); } };"
         " t.setDaemon(true); t.start(); Probe.put(i); }",
         "Exception: 0x01: 0x35 - Thread limit\r\n"},
        // Stopped threads give their frames back.
        {"start and stop",
         "for (int i = 0; i < 1000; i++) { Thread t = new Thread() { public void run() { while (true) Thread.yield(); } };"
         " t.start(); t.stop(); } Probe.put(1000);",
         kEnded},
    };
    for (const Case &c : cases) {
        VmApp local;
        // The body goes inside a main that throws Exception, so bodies can call sleep and join
        // without their own handlers.
        const QString source =
            QStringLiteral("public class App { public static void main(String[] args) throws Exception { %1 } }")
                .arg(QString::fromUtf8(c.body));
        Linked l = local.Build({{QStringLiteral("App.java"), source}}, "App");
        ASSERT_EQ(l.error, "") << c.name;
        RunOptions small = Ticking();
        // The small heap and handle count make exhaustion show up within the loop's iterations.
        small.heapSize = 0x10000;
        small.handles = 700;
        const RunResult r = RunVm(l.image, small);
        EXPECT_NE(r.console.find(c.endLine), std::string::npos) << c.name << "\n" << r.console;
        // Neither case may run out of frames, whether or not it ends normally.
        EXPECT_EQ(r.console.find("No frames"), std::string::npos) << c.name;
        if (std::string(c.name) == "limit")
            EXPECT_EQ(r.values, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
        else
            EXPECT_EQ(r.values, (std::vector<int32_t>{1000}));
    }
}

// Four workers enter add, which calls the synchronized check on the same object, and twice, which
// calls the static synchronized once on the class monitor, so both monitors are re-entered by
// their owner.
TEST_F(VmThreads, ReentrantMonitorsUnderHeavySwitching)
{
    const auto image = Build(R"(
public class App {
    static class Account {
        int total;
        synchronized void add(int v) { total += v; check(); }
        synchronized void check() { if (total < 0) total = 0; }
        static synchronized int twice(int v) { return once(v) + once(v); }
        static synchronized int once(int v) { return v; }
    }
    public static void main(String[] args) throws Exception {
        final Account account = new Account();
        Thread[] workers = new Thread[4];
        for (int w = 0; w < 4; w++) {
            workers[w] = new Thread() {
                public void run() {
                    for (int i = 0; i < 500; i++) account.add(Account.twice(1));
                }
            };
            workers[w].start();
        }
        for (int w = 0; w < 4; w++) workers[w].join();
        Probe.put(account.total);
    }
}
)");
    // A tick every few instructions switches inside the monitors.
    const RunResult r = RunVm(image, Ticking(7));
    // 4000 is 4 workers times 500 iterations times twice(1) = 2; any update lost while switching
    // inside add would lower the total.
    EXPECT_EQ(r.values, (std::vector<int32_t>{4000})) << r.console;
    EXPECT_EQ(r.end, simvm::kNormalEnd);
}

// None of these programs can end by itself, so each must be stopped by the host at its step cap.
TEST_F(VmThreads, HostStopEndsSleepingDeadlockedAndWaitingPrograms)
{
    const char *bodies[] = {
        // every thread sleeps
        "Thread t = new Thread() { public void run() { try { Thread.sleep(1000000); } catch (InterruptedException e) { } } };"
        " t.start(); Thread.sleep(1000000);",
        // two threads deadlock on two monitors
        "final Object a = new Object(), b = new Object();"
        " Thread t = new Thread() { public void run() { synchronized (b) { try { Thread.sleep(20); } catch (InterruptedException e) { }"
        " synchronized (a) { Probe.put(1); } } } };"
        " synchronized (a) { t.start(); Thread.sleep(40); synchronized (b) { Probe.put(2); } }",
        // the only thread waits without a time-out
        "Object o = new Object(); synchronized (o) { o.wait(); }",
    };
    for (const char *body : bodies) {
        VmApp local;
        const QString source =
            QStringLiteral("public class App { public static void main(String[] args) throws Exception { %1 } }")
                .arg(QString::fromUtf8(body));
        Linked l = local.Build({{QStringLiteral("App.java"), source}}, "App");
        ASSERT_EQ(l.error, "") << body;
        // Unlike Ticking, the cap here is only 20000 steps, so the stop comes quickly.
        RunOptions o;
        o.tickEvery = 50;
        o.stepCap = 20000;
        const RunResult r = RunVm(l.image, o);
        // Sleeping, deadlocked and waiting programs all end with the host's stop code rather than
        // the normal end.
        EXPECT_EQ(r.end, kAborted) << body << "\n" << r.console;
        // No body reaches a put: the sleepers never wake, and in the deadlock each thread blocks
        // on the monitor the other holds before its put.
        EXPECT_TRUE(r.values.empty()) << body;
    }
}

// The VM enters a thread's body itself: a synchronized one holds the thread
// object's monitor from its start to its end, as a call would, and gives it
// back when the body returns.
TEST_F(VmThreads, SynchronizedRunHoldsItsThreadsMonitor)
{
    // Two rounds check that the monitor is given back after every run, not just after the first.
    const auto image = Build(R"(
public class App {
    static class Worker extends Thread {
        volatile boolean began;
        int n;
        public synchronized void run() {
            began = true;
            for (int i = 0; i < 50; i++) { n++; Thread.yield(); }
        }
    }
    public static void main(String[] a) throws Exception {
        for (int k = 0; k < 2; k++) {
            Worker w = new Worker();
            w.start();
            while (!w.began) Thread.yield();
            synchronized (w) { Probe.put(w.n); }
            w.join();
            synchronized (w) { Probe.put(k); }
        }
    }
}
)");
    const RunResult r = RunVm(image, Ticking(50));
    // Per round: main waits until began is set, then synchronized(w) blocks until run returns, so
    // n is already 50; after the join it puts k, giving 50, 0, 50, 1.
    EXPECT_EQ(r.values, (std::vector<int32_t>{50, 0, 50, 1})) << r.console;
}
