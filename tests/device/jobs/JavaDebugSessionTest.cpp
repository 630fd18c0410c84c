// The debug session against the VM of the simulator: a javac-compiled App
// linked with its debug archive, written with its project and started with
// "|JS", then run, stopped, stepped and ended by the session, with a
// recording IDE host in place of the IDE.
#include "tests/device/jobs/JavaAppRunFixture.h"

#include "java/debugger/DbgPlugin.h"
#include "java/debugger/DebugLookups.h"
#include "java/debugger/JavaDebugger.h"
#include "java/debugger/TraceLookup.h"
#include "java/editor/text/JavaConsoleRules.h"
#include "tests/java/DebugInfoText.h"
#include "tests/java/debugger/RecordingHost.h"
#include "tests/java/debugger/RecordingWindows.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace vylatest;

namespace {

// Lines: twice 3-4, main 7-23; the loop body at 9, the throw at 16.
const char *const kStepSource = "public class Hello {\n"
                                "    static int twice(int v) {\n"
                                "        int r = v * 2;\n"
                                "        return r;\n"
                                "    }\n"
                                "    public static void main(String[] args) {\n"
                                "        int count = 40;\n"
                                "        for (int i = 0; i < 5; i++) {\n"
                                "            count = count + i;\n"
                                "        }\n"
                                "        count = twice(count);\n"
                                "        count = count + 1;\n"
                                "        for (int k = 0; k < 2; k++) {\n"
                                "            try {\n"
                                "                int[] none = null;\n"
                                "                none[0] = k;\n"
                                "            } catch (NullPointerException e) {\n"
                                "                count = 1;\n"
                                "            }\n"
                                "        }\n"
                                "        System.out.println(\"Hello from the App\");\n"
                                "    }\n"
                                "}\n";

// A long loop to pause in, then an exception nobody catches.
const char *const kCrashSource = "public class Hello {\n"
                                 "    public static void main(String[] args) {\n"
                                 "        int spin = 0;\n"
                                 "        while (spin < 2000000000) {\n"
                                 "            spin = spin + 1;\n"
                                 "        }\n"
                                 "        int[] none = null;\n"
                                 "        none[0] = spin;\n"
                                 "    }\n"
                                 "}\n";

// Three kinds of call, each a caller's frame when leaf stops: a void call
// that ends its line (7, the return lands on 8), a call inside an
// expression (11) and a call on the last line of a loop (15, the return
// lands on the loop's increment, line 14). leaf divides by zero at n == 3.
const char *const kCallSource = "public class Hello {\n"
                                "    static int total;\n"
                                "    static void leaf(int n) {\n"
                                "        total = total + 10 / (3 - n);\n"
                                "    }\n"
                                "    static int middle(int n) {\n"
                                "        leaf(n);\n"
                                "        return n + 1;\n"
                                "    }\n"
                                "    static void outer(int n) {\n"
                                "        total = total + 2 * middle(n) - 1;\n"
                                "    }\n"
                                "    public static void main(String[] args) {\n"
                                "        for (int i = 0; i < 4; i++) {\n"
                                "            outer(i);\n"
                                "        }\n"
                                "        System.out.println(\"Never\");\n"
                                "    }\n"
                                "}\n";

class JavaDebugSession : public JavaDebugApp {
protected:
    ~JavaDebugSession() override { debugger.reset(); }

    void Start(const char *source)
    {
        StartForDebugging(source);
        if (HasFatalFailure())
            return;
        host.app = &java.Project();
        host.buildFolder = java.Project().GetTempFolder();
        host.javaIni[QStringLiteral("VMCommunication/LogCommunication")] = QStringLiteral("Y");
        sourcePath = QDir::cleanPath(sources.path() + "/src/Hello.java");
        debugger = std::make_unique<TJavaDebugger>(host, &windows);
    }
    bool WaitStopped(int line = -1)
    {
        const bool ok = PumpUntil([&] { return debugger->IsStopped() && (line < 0 || debugger->StopLine() == line); },
                                  30000);
        EXPECT_TRUE(ok) << "stop at " << line << ", now " << debugger->StopLine() << " state "
                        << debugger->SessionState() << " " << ui.texts.join("|").toStdString();
        return ok;
    }
    dbgtest::RecordedTab *Tab() { return host.Tab(sourcePath); }
    // Reads the rest of the console line that said the VM waits, runs to
    // main (stopped at mainLine), sets a breakpoint at breakLine and runs
    // on; true when the run to main stopped and the breakpoint was taken.
    bool RunToMainAndBreakAt(int mainLine, int breakLine)
    {
        TComm &console = *TComm::ConsoleChannel();
        EXPECT_EQ(ReadUntil(console, [](const std::string &s) { return s.size() >= 2; }, 20000), "\r\n");
        debugger->SetRunToMain(true);
        debugger->StartDebugging(java.Project().GetDebugFileName());
        if (!WaitStopped(mainLine))
            return false;
        const bool set = debugger->AddBreakpoint(sourcePath, breakLine);
        EXPECT_TRUE(set) << "breakpoint at " << breakLine;
        if (set)
            debugger->StartDebugging(java.Project().GetDebugFileName());
        return set;
    }
    // The requests the link logged, by name.
    QStringList LoggedRequests()
    {
        QFile log(host.buildFolder + "VMComm.log");
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList names;
        for (const QString &line : QString::fromUtf8(log.readAll()).split('\n'))
            if (line.contains(" OUT OK ")) {
                const int at = line.indexOf('[');
                names << line.mid(at + 1, line.indexOf(']', at) - at - 1);
            }
        return names;
    }
    int Local(const char *method, const char *name)
    {
        uint32_t value = 0;
        const int slot = javatest::LocalSlot(text, method, name);
        EXPECT_GE(slot, 0) << name;
        EXPECT_TRUE(debugger->Link()->CmdInspect(1, 0, uint16_t(slot), value));
        return int(value);
    }

    dbgtest::RecordingHost host;
    dbgtest::RecordingWindows windows;
    std::unique_ptr<TJavaDebugger> debugger;
    QString sourcePath;
};

const char *const kMain = "main.([Ljava/lang/String;)V";

} // namespace

// Step into from no session: the run stops at main's first line; a
// breakpoint with a pass count, stepping into, over and out, the call
// stack and its frames, caught exceptions and the program's quiet end.
TEST_F(JavaDebugSession, RunsToMainStopsStepsAndEndsQuietly)
{
    Start(kStepSource);
    if (HasFatalFailure())
        return;
    debugger->SetRunToMain(true);
    debugger->StartDebugging(java.Project().GetDebugFileName());
    ASSERT_TRUE(debugger->IsDebugging()) << ui.texts.join("|").toStdString();
    EXPECT_EQ(LoggedRequests().mid(0, 2), (QStringList{"REQ_SYNC", "REQ_SETBREAK"}));
    ASSERT_TRUE(WaitStopped(7));
    ASSERT_NE(Tab(), nullptr);
    EXPECT_EQ(Tab()->executionPoint, 6);
    EXPECT_TRUE(Tab()->codeLines.count(8) && Tab()->codeLines.count(2)) << "code lines of main and twice";
    EXPECT_FALSE(debugger->RunToMain());
    ASSERT_FALSE(windows.classTree.empty());
    EXPECT_EQ(windows.classTree[0].className, "Hello");
    EXPECT_EQ(windows.classTree[0].image, 0);

    // The third pass through the loop body stops.
    ASSERT_TRUE(debugger->AddBreakpoint(sourcePath, 8, 2, 0));
    ASSERT_TRUE(debugger->Breakpoints()[0].valid);
    EXPECT_EQ(debugger->Breakpoints()[0].address,
              debugger->CodeBase() + javatest::LineOffset(text, 9));
    debugger->StartDebugging(java.Project().GetDebugFileName());
    ASSERT_TRUE(WaitStopped(9));
    EXPECT_EQ(Local(kMain, "i"), 2);
    EXPECT_EQ(Tab()->executionPoint, 8);
    ASSERT_TRUE(debugger->RemoveBreakpoint(sourcePath, 8));

    // Threads and the memory status at a stop.
    ASSERT_FALSE(host.threads.empty());
    EXPECT_EQ(host.threads[0].state, "Running");
    EXPECT_EQ(host.threads[0].image, 6);
    EXPECT_EQ(host.threadBox[0], QStringLiteral("%1: %2").arg(host.threads[0].id).arg(host.threads[0].className));
    debugger->ShowMemoryStatus();
    ASSERT_EQ(windows.MemoryRows().size(), 7u);
    EXPECT_EQ(windows.MemoryRows()[0], (std::pair<QString, QString>{"Total memory size", "1048576 bytes"}));
    const jdbg::RspSync &vm = debugger->Link()->SyncInfo();
    EXPECT_EQ(windows.MemoryRows()[2].second,
              QStringLiteral("%1%  [%2 of %3 bytes]")
                  .arg(uint64_t(debugger->Link()->MemStat().freeHeap) * 100 / vm.heapSize)
                  .arg(debugger->Link()->MemStat().freeHeap)
                  .arg(vm.heapSize));
    EXPECT_EQ(windows.MemoryRows()[6].second, QString::number(vm.maxBreakpoints));

    // To line 11 by a breakpoint, into twice, over its first line, out.
    ASSERT_TRUE(debugger->AddBreakpoint(sourcePath, 10));
    debugger->StartDebugging(java.Project().GetDebugFileName());
    ASSERT_TRUE(WaitStopped(11));
    debugger->ClearAllBreakpoints();
    debugger->StepInto();
    ASSERT_TRUE(WaitStopped(3));
    EXPECT_EQ(Tab()->executionPoint, 2);
    ASSERT_EQ(host.callStack.size(), 2u);
    EXPECT_EQ(host.callStack[0].method, "int Hello.twice(int)");
    EXPECT_EQ(host.callStack[1].method, "void Hello.main(String[])");
    EXPECT_EQ(host.callStack[0].addressText, QString::number(host.callStack[0].address + debugger->CodeBase()));
    EXPECT_EQ(debugger->DescribePC(int32_t(debugger->StopAddress())),
              QString::asprintf("Class: %-30s Method: %-20s Line: %s", "Hello", "twice()", "3"));
    EXPECT_EQ(debugger->DescribePC(0), "");

    // A double click on main's frame moves the highlight and the stop there.
    debugger->SelectStackFrame(host.callStack[1].address + debugger->CodeBase());
    EXPECT_EQ(debugger->StopLine(), 11);
    EXPECT_EQ(Tab()->highlighted, 10);
    debugger->SelectStackFrame(host.callStack[0].address + debugger->CodeBase());
    EXPECT_EQ(debugger->StopLine(), 3);

    debugger->StepOver();
    ASSERT_TRUE(WaitStopped(4));
    debugger->StepOut();
    ASSERT_TRUE(WaitStopped(11));
    // Back in main before the result is stored.
    EXPECT_EQ(Local(kMain, "count"), 40 + 0 + 1 + 2 + 3 + 4);
    debugger->StepOver();
    ASSERT_TRUE(WaitStopped(12));
    EXPECT_EQ(Local(kMain, "count"), 2 * (40 + 0 + 1 + 2 + 3 + 4));

    // The first exception shows its window, whose box is ticked; the
    // second stops without one.
    windows.tickDontShow = true;
    debugger->StartDebugging(java.Project().GetDebugFileName());
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(debugger->LastStopReason(), 1);
    ASSERT_EQ(windows.exceptions.size(), 1u);
    EXPECT_EQ(windows.exceptions[0].className, "Hello");
    EXPECT_EQ(windows.exceptions[0].method, "void main(String[])");
    EXPECT_EQ(windows.exceptions[0].sourceName, "Hello.java");
    EXPECT_EQ(windows.exceptions[0].line, "16 (                none[0] = k;)");
    debugger->StartDebugging(java.Project().GetDebugFileName());
    ASSERT_TRUE(PumpUntil([&] { return debugger->IsStopped() || !debugger->IsDebugging(); }, 30000));
    EXPECT_EQ(windows.exceptions.size(), 1u);
    if (debugger->IsStopped())
        debugger->StartDebugging(java.Project().GetDebugFileName());

    // "Program has ended": the session closes without a word.
    ASSERT_TRUE(PumpUntil([&] { return !debugger->IsDebugging(); }, 30000));
    EXPECT_EQ(debugger->Link(), nullptr);
    EXPECT_EQ(Tab()->executionPoint, -1);
    EXPECT_TRUE(ui.texts.isEmpty()) << ui.texts.join("|").toStdString();
}

// A plain run goes freely; Pause stops it, a second start while it runs
// asks nothing, and an uncaught exception ends the session with its reason.
TEST_F(JavaDebugSession, PausesAndEndsWithTheExitReason)
{
    Start(kCrashSource);
    if (HasFatalFailure())
        return;
    host.exceptionOption = 0;
    debugger->StartDebugging(java.Project().GetDebugFileName());
    ASSERT_TRUE(debugger->IsDebugging()) << ui.texts.join("|").toStdString();
    EXPECT_EQ(debugger->RunMode(), 1);
    const int requests = int(LoggedRequests().size());
    debugger->StartDebugging(java.Project().GetDebugFileName());
    EXPECT_EQ(LoggedRequests().size(), requests);

    // A pause can land before the loop has begun (the VM may be quick or the
    // request late), or halfway through "spin = spin + 1", whose store would
    // overwrite the value set below with the old one plus one: go on and
    // pause again until it stops on the loop's test.
    for (int tries = 0; tries < 200; ++tries) {
        debugger->Pause();
        ASSERT_TRUE(WaitStopped());
        EXPECT_EQ(debugger->LastStopReason(), 6);
        if (debugger->StopLine() == 4)
            break;
        debugger->StartDebugging(java.Project().GetDebugFileName());
        ASSERT_TRUE(PumpUntil([&] { return !debugger->IsStopped(); }, 30000));
    }
    EXPECT_EQ(debugger->StopLine(), 4);

    // The loop ends at once; the exception behind it ends the program.
    const int slot = javatest::LocalSlot(text, kMain, "spin");
    ASSERT_GE(slot, 0);
    ASSERT_TRUE(debugger->Link()->CmdSetValue(1, 0, uint16_t(slot), 2000000000u));
    debugger->StartDebugging(java.Project().GetDebugFileName());
    ASSERT_TRUE(PumpUntil([&] { return !debugger->IsDebugging(); }, 30000));
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_EQ(ui.texts[0], "Java VM terminated execution unexpectedly\fExit reason: Null pointer.");
    EXPECT_EQ(ui.lastFlags & 0xF0u, unsigned(MB_ICONHAND));
    EXPECT_EQ(debugger->Link(), nullptr);
}

// Stopped in leaf, each caller's frame names the line of its call: in the
// Call Stack, when it is selected (the highlight and the stop line), for a
// step from there, and in the trace the VM prints for the exception that
// ends the program.
TEST_F(JavaDebugSession, CallerFramesNameTheLineOfTheirCall)
{
    Start(kCallSource);
    if (HasFatalFailure())
        return;
    debugger->SetRunToMain(true);
    debugger->StartDebugging(java.Project().GetDebugFileName());
    ASSERT_TRUE(WaitStopped(14));
    ASSERT_TRUE(debugger->AddBreakpoint(sourcePath, 3));
    debugger->StartDebugging(java.Project().GetDebugFileName());
    ASSERT_TRUE(WaitStopped(4));
    ASSERT_NE(Tab(), nullptr);
    ASSERT_EQ(host.callStack.size(), 4u);
    EXPECT_EQ(host.callStack[0].method, "void Hello.leaf(int)");

    auto described = [](const char *method, int line) {
        return QString::asprintf("Class: %-30s Method: %-20s Line: %d", "Hello", method, line);
    };
    struct Case {
        const char *kind;
        size_t frame;
        const char *method, *shortMethod;
        int line;
    };
    const Case cases[] = {
        {"a void call that ends its line", 1, "int Hello.middle(int)", "middle()", 7},
        {"a call inside an expression", 2, "void Hello.outer(int)", "outer()", 11},
        {"a call on the last line of a loop", 3, "void Hello.main(String[])", "main()", 15},
    };
    for (const Case &c : cases) {
        const TCallStackRow row = host.callStack[c.frame];
        EXPECT_EQ(row.method, c.method) << c.kind;
        EXPECT_EQ(row.addressText, QString::number(row.address + debugger->CodeBase())) << c.kind;
        EXPECT_EQ(debugger->DescribePC(int32_t(row.address)), described(c.shortMethod, c.line)) << c.kind;
        // The double click hands over the row's address text.
        debugger->SelectStackFrame(row.addressText.toUInt());
        EXPECT_EQ(debugger->StopLine(), c.line) << c.kind;
        EXPECT_EQ(Tab()->highlighted, c.line - 1) << c.kind;
    }

    // A step from middle's selected frame goes on from its call: the call
    // returns and the run stops on the line after it.
    debugger->SelectStackFrame(host.callStack[1].addressText.toUInt());
    debugger->ClearAllBreakpoints();
    debugger->StepOver();
    ASSERT_TRUE(WaitStopped(8));

    // The rest runs into the division by zero; the trace the VM prints
    // names each frame by the line of its call.
    host.exceptionOption = 0;
    debugger->StartDebugging(java.Project().GetDebugFileName());
    ASSERT_TRUE(PumpUntil([&] { return !debugger->IsDebugging(); }, 30000));
    const std::string printed = ReadUntil(
        *TComm::ConsoleChannel(),
        [](const std::string &s) {
            const size_t at = s.find("Stack trace:\r\n");
            if (at == std::string::npos)
                return false;
            int lines = 0;
            for (size_t p = s.find("PC: 0x", at); p != std::string::npos; p = s.find("PC: 0x", p + 1))
                lines += s.find("\r\n", p) != std::string::npos ? 1 : 0;
            return lines >= 4;
        },
        20000);
    TJavaTraceLookup lookup(&java.Project());
    const QString archive = java.Project().GetDebugFileName();
    const QString shown = ApplyJavaConsoleRule(
        QString::fromStdString(printed), true, [&](quint32 pc) { return lookup.Describe(archive, int32_t(pc)); });
    const qsizetype trace = shown.indexOf("Stack trace:\r\n");
    ASSERT_GE(trace, 0) << printed;
    const QStringList frames = shown.mid(trace).split("\r\n", Qt::SkipEmptyParts).mid(1, 4);
    EXPECT_EQ(frames, (QStringList{described("leaf()", 4), described("middle()", 7), described("outer()", 11),
                                   described("main()", 15)}))
        << shown.toStdString();
}

namespace {

// leaf's line 4 stops each pass of two loops: the first calls middle (a
// stack of three frames, the call's value dropped after it returns), the
// second outer (four frames, outer's call inside an expression). Each
// method prints after its call, so the console tells which code ran.
const char *const kFramesSource = "public class Hello {\n"
                                  "    static int total;\n"
                                  "    static void leaf(int n) {\n"
                                  "        total = total + n;\n"
                                  "        System.out.println(\"leaf \" + n);\n"
                                  "    }\n"
                                  "    static int middle(int n) {\n"
                                  "        leaf(n);\n"
                                  "        System.out.println(\"middle \" + n);\n"
                                  "        return n + 1;\n"
                                  "    }\n"
                                  "    static void outer(int n) {\n"
                                  "        total = total + middle(n) * 2;\n"
                                  "        System.out.println(\"outer \" + n);\n"
                                  "    }\n"
                                  "    public static void main(String[] args) {\n"
                                  "        for (int i = 0; i < 9; i++) {\n"
                                  "            middle(i);\n"
                                  "            System.out.println(\"main \" + i);\n"
                                  "        }\n"
                                  "        for (int i = 9; i < 21; i++) {\n"
                                  "            outer(i);\n"
                                  "            System.out.println(\"main \" + i);\n"
                                  "        }\n"
                                  "        System.out.println(\"end\");\n"
                                  "    }\n"
                                  "}\n";

} // namespace

// Stopped in leaf with three and with four frames, each frame selected in
// turn and each step taken from it: over runs to that frame's next line,
// into to the next line reached from it, out to its caller (from main, to
// the next stop). The code in between runs once, as the console shows,
// and the selected frame's highlight goes with the step.
TEST_F(JavaDebugSession, AStepFromASelectedFrameGoesOnFromThatFrame)
{
    Start(kFramesSource);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(RunToMainAndBreakAt(17, 3));
    TComm &console = *TComm::ConsoleChannel();

    enum Kind { Over, Into, Out };
    struct Case {
        int frames;      // of the stack at the stop in leaf
        int selected;    // the frame double-clicked, 0 innermost
        Kind kind;
        int line;        // where the step stops; 0: the program ends
        int depth;       // frames there
        const char *top; // the innermost one's method
        int printed;     // lines of the pass printed by then
    };
    const char *const leaf = "void Hello.leaf(int)", *const middle = "int Hello.middle(int)",
                      *const outer = "void Hello.outer(int)", *const main = "void Hello.main(String[])";
    // One case a pass; stepping out of main runs on to the next pass's stop.
    const Case cases[] = {
        {3, 0, Over, 5, 3, leaf, 0},   {3, 0, Into, 5, 3, leaf, 0},   {3, 0, Out, 9, 2, middle, 1},
        {3, 1, Over, 9, 2, middle, 1}, {3, 1, Into, 9, 2, middle, 1}, {3, 1, Out, 18, 1, main, 2},
        {3, 2, Over, 19, 1, main, 2},  {3, 2, Into, 19, 1, main, 2},  {3, 2, Out, 4, 4, leaf, 3},
        {4, 0, Over, 5, 4, leaf, 0},   {4, 0, Into, 5, 4, leaf, 0},   {4, 0, Out, 9, 3, middle, 1},
        {4, 1, Over, 9, 3, middle, 1}, {4, 1, Into, 9, 3, middle, 1}, {4, 1, Out, 13, 2, outer, 2},
        {4, 2, Over, 14, 2, outer, 2}, {4, 2, Into, 14, 2, outer, 2}, {4, 2, Out, 23, 1, main, 3},
        {4, 3, Over, 23, 1, main, 3},  {4, 3, Into, 23, 1, main, 3},  {4, 3, Out, 0, 0, nullptr, 4},
    };
    // The line of each frame's call, innermost first: leaf stands on 4.
    const int calls[2][4] = {{4, 8, 18, 0}, {4, 8, 13, 22}};
    const char *const kindNames[] = {"over", "into", "out"};
    for (int pass = 0; pass < int(std::size(cases)); ++pass) {
        const Case &c = cases[pass];
        SCOPED_TRACE(QStringLiteral("pass %1: %2 frames, step %3 from frame %4")
                         .arg(pass)
                         .arg(c.frames)
                         .arg(kindNames[c.kind])
                         .arg(c.selected)
                         .toStdString());
        const QStringList lines = {QStringLiteral("leaf %1").arg(pass), QStringLiteral("middle %1").arg(pass),
                                   c.frames == 4 ? QStringLiteral("outer %1").arg(pass) : QString(),
                                   QStringLiteral("main %1").arg(pass)};
        QStringList passLines;
        for (const QString &line : lines)
            if (!line.isEmpty())
                passLines << line;
        const auto printedText = [&](int from, int to) {
            std::string text;
            for (int i = from; i < to; ++i)
                text += passLines[i].toStdString() + "\r\n";
            return text;
        };
        const auto read = [&](const std::string &expected) {
            return ReadUntil(console, [&](const std::string &s) { return s.size() >= expected.size(); }, 20000);
        };

        ASSERT_TRUE(WaitStopped(4));
        ASSERT_EQ(int(host.callStack.size()), c.frames);
        EXPECT_EQ(Local("leaf.(I)V", "n"), pass);
        const TCallStackRow row = host.callStack[size_t(c.selected)];
        debugger->SelectStackFrame(row.addressText.toUInt(), c.selected);
        const int call = calls[c.frames - 3][c.selected];
        EXPECT_EQ(debugger->StopLine(), call);
        EXPECT_EQ(Tab()->highlighted, call - 1);

        if (c.kind == Over)
            debugger->StepOver();
        else if (c.kind == Into)
            debugger->StepInto();
        else
            debugger->StepOut();
        const std::string ran = printedText(0, c.printed);
        if (c.line == 0) {
            ASSERT_TRUE(PumpUntil([&] { return !debugger->IsDebugging(); }, 30000));
            EXPECT_EQ(read(ran + "end\r\n"), ran + "end\r\n");
            break;
        }
        ASSERT_TRUE(WaitStopped());
        EXPECT_EQ(debugger->StopLine(), c.line);
        EXPECT_EQ(Tab()->executionPoint, c.line - 1);
        EXPECT_EQ(Tab()->highlighted, -1) << "the selected frame's highlight stays";
        EXPECT_EQ(int(host.callStack.size()), c.depth);
        if (!host.callStack.empty()) {
            EXPECT_EQ(host.callStack[0].method, c.top);
        }
        EXPECT_EQ(read(ran), ran);
        // The rest of the pass, to the next stop in leaf.
        if (c.printed < int(passLines.size())) {
            debugger->StartDebugging(java.Project().GetDebugFileName());
            const std::string rest = printedText(c.printed, int(passLines.size()));
            EXPECT_EQ(read(rest), rest);
        }
        if (HasFatalFailure())
            return;
    }
    EXPECT_FALSE(debugger->IsDebugging());
    EXPECT_TRUE(ui.texts.isEmpty()) << ui.texts.join("|").toStdString();
}

// A recursion shows one call address in several rows: the row double-
// clicked is the frame the step goes on from, three calls out.
TEST_F(JavaDebugSession, AStepFromARecursionsFrameGoesOnFromTheRowChosen)
{
    Start("public class Hello {\n"
          "    static int down(int n) {\n"
          "        if (n == 0) {\n"
          "            return 0;\n"
          "        }\n"
          "        int r = down(n - 1);\n"
          "        System.out.println(\"back \" + n);\n"
          "        return r + 1;\n"
          "    }\n"
          "    public static void main(String[] args) {\n"
          "        down(3);\n"
          "        System.out.println(\"end\");\n"
          "    }\n"
          "}\n");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(RunToMainAndBreakAt(11, 3));
    TComm &console = *TComm::ConsoleChannel();
    ASSERT_TRUE(WaitStopped(4));
    ASSERT_EQ(host.callStack.size(), 5u);
    EXPECT_EQ(host.callStack[1].addressText, host.callStack[3].addressText);

    debugger->SelectStackFrame(host.callStack[3].addressText.toUInt(), 3);
    EXPECT_EQ(Tab()->highlighted, 5);
    debugger->StepOver();
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(debugger->StopLine(), 7);
    EXPECT_EQ(host.callStack.size(), 2u) << "down(3) above main";
    const std::string ran = "back 1\r\nback 2\r\n";
    EXPECT_EQ(ReadUntil(console, [&](const std::string &s) { return s.size() >= ran.size(); }, 20000), ran);
    EXPECT_EQ(Tab()->highlighted, -1);
}
