// A project's Java App from its source to its run in the simulator: the
// real javac and class linker build it, the session's own project write
// puts the image with its Java section into the real QKM7550 plug-in, and
// OVS runs it there, its console read as bytes from channel 2.
#include "tests/device/jobs/JavaAppRunFixture.h"

#include "java/debugger/DbgPlugin.h"
#include "tests/support/PlainTextConsoleMemo.h"
#include "java/debugger/Console.h"
#include "java/debugger/JavaErrors.h"
#include "java/debugger/VMThread.h"
#include "java/model/JavaIDECore.h"
#include "project/JavaAppProvider.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/device/serial/PtyLine.h"
#include "tests/java/DebugInfoText.h"
#include "tests/java/JavaTestSupport.h"
#include "tests/java/debugger/RecordingSession.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <atomic>
#include <regex>
#include <chrono>
#include <thread>
#include <string>

using namespace vylatest;

TEST_F(JavaAppRun, BuiltAppWrittenIntoTheSimulatorRunsOnOVSAndAgain)
{
    BuildApp();
    if (HasFatalFailure())
        return;
    StartSimulator();
    if (HasFatalFailure())
        return;
    project.graphics.push_back(imagetest::MakeGraphic("picture", 2, 40, 40));
    project.GraphicCount = 1;
    project.macros.push_back(imagetest::MakeItem("start", "", {'\'', 0}));
    project.MacroCount = 1;

    EXPECT_EQ(CurrentBinaryValid(), B({0x06, 0x00, 0x06})); // nothing written yet
    ASSERT_TRUE(session.WriteProject(false, false)) << ui.texts.join("|").toStdString();
    ASSERT_TRUE(PumpUntil([&] { return !done.empty(); }, 120000));
    ASSERT_EQ(done, (std::vector<std::pair<int, bool>>{{fj_project, true}})) << ui.texts.join("|").toStdString();
    ASSERT_TRUE(WaitSimulatorReady(session.Comm()));

    TComm *console = TComm::ConsoleChannel();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->OpenSimulator());

    // Slot 0 of the written image was prepared at start-up: the current
    // binary is valid without any download.
    EXPECT_EQ(CurrentBinaryValid(), B({0x06, 0x01, 0x06}));

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const Run r = RunApp();
        EXPECT_EQ(r.first, B({0x06}));
        EXPECT_EQ(r.second, B({0x06}));
        EXPECT_EQ(r.console, kRunText);
        // After the end the firmware takes commands again.
        TComm &comm = session.Comm();
        comm.Purge();
        const std::vector<uint8_t> nop = Frame({'\''});
        EXPECT_TRUE(comm.Write(nop.data(), int(nop.size())));
        EXPECT_EQ(ReadReply(comm, 1), B({0x06}));
    }
}

TEST_F(JavaAppRun, TheTouchSampleDrawsItsBoxAndAnswersATouchWhileItsCounterThreadRuns)
{
    QFile file(QStringLiteral(VYLA_SOURCE_DIR "/tests/java/apps/TouchBox.java"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray source = file.readAll();
    BuildApp(source.constData(), "TouchBox.java");
    if (HasFatalFailure())
        return;
    StartSimulator();
    if (HasFatalFailure())
        return;
    project.setup.set_touch_enabled(1);
    ASSERT_TRUE(session.WriteProject(false, false)) << ui.texts.join("|").toStdString();
    ASSERT_TRUE(PumpUntil([&] { return !done.empty(); }, 120000));
    ASSERT_EQ(done, (std::vector<std::pair<int, bool>>{{fj_project, true}})) << ui.texts.join("|").toStdString();
    ASSERT_TRUE(WaitSimulatorReady(session.Comm()));
    TComm *console = TComm::ConsoleChannel();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->OpenSimulator());

    TComm &comm = session.Comm();
    comm.Purge();
    const std::vector<uint8_t> ovs = Frame({'O', 'V', 'S'});
    ASSERT_TRUE(comm.Write(ovs.data(), int(ovs.size())));
    const std::string start = "Notify - Initialising VM\r\nNotify - Starting Java app\r\nTouch the box\r\n";
    std::string text = ReadUntil(*console, [&](const std::string &s) { return s.size() >= start.size(); }, 60000);
    ASSERT_EQ(text, start);
    // A press beside the box is no field's; one inside is answered.
    simulator->SendTouch(0, 300, 300);
    simulator->SendTouch(2, 300, 300);
    simulator->SendTouch(0, 100, 60);
    simulator->SendTouch(2, 100, 60);
    text += ReadUntil(
        *console, [](const std::string &s) { return s.find("Program has ended\r\n") != std::string::npos; }, 60000);
    const std::regex want(start + "Touched at 60,30 of field 0, key B, [0-9]+ ticks after the start\r\n"
                                  "\r\nProgram has ended\r\n");
    EXPECT_TRUE(std::regex_match(text, want)) << text;
    // The counter thread was a daemon: it ended with the main thread, and
    // OVS's second answer follows.
    const std::vector<uint8_t> answers = ReadReply(comm, 2, 10000);
    EXPECT_EQ(answers, B({0x06, 0x06}));
    // The box stays drawn in the foreground colour on the erased screen.
    auto pixel = [&](uint8_t x, uint8_t y) {
        comm.Purge();
        const std::vector<uint8_t> at = Frame({'C', 'K', 0, x, 0, y});
        EXPECT_TRUE(comm.Write(at.data(), int(at.size())));
        EXPECT_EQ(ReadReply(comm, 1), B({0x06}));
        const std::vector<uint8_t> read = Frame({'D', 'N', 'R', 0, 1});
        EXPECT_TRUE(comm.Write(read.data(), int(read.size())));
        return ReadReply(comm, 4);
    };
    const std::vector<uint8_t> inside = pixel(100, 70), outside = pixel(10, 10);
    ASSERT_EQ(inside.size(), 4u);
    EXPECT_NE(inside, outside);
}

// The IDE's device console on the simulator's channel 2: the App's output,
// its last line included, reaches the memo with nothing printed after it.
TEST_F(JavaAppRun, TheDeviceConsoleShowsEverythingTheAppPrints)
{
    BuildApp();
    if (HasFatalFailure())
        return;
    StartSimulator();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(session.WriteProject(false, false)) << ui.texts.join("|").toStdString();
    ASSERT_TRUE(PumpUntil([&] { return !done.empty(); }, 120000));
    ASSERT_TRUE(WaitSimulatorReady(session.Comm()));

    QPlainTextEdit edit;
    TPlainTextConsoleMemo memo(&edit);
    TConsole console(&memo, TComm::ConsoleChannel());
    ASSERT_TRUE(console.Open());
    EXPECT_TRUE(TComm::ConsoleChannel()->IsOpen()) << "opened beside the simulator's channel 0";

    TComm &comm = session.Comm();
    comm.Purge();
    const std::vector<uint8_t> ovs = Frame({'O', 'V', 'S'});
    ASSERT_TRUE(comm.Write(ovs.data(), int(ovs.size())));
    const QString expected = QString::fromStdString(kRunText).remove(QLatin1Char('\r'));
    EXPECT_TRUE(PumpUntil([&] { return edit.toPlainText().remove(QLatin1Char('\r')) == expected; }, 60000))
        << edit.toPlainText().toStdString();
}

namespace {

const char *const kDebugSource = "public class Hello {\n"
                                 "    public static void main(String[] args) {\n"
                                 "        int count = 40;\n"
                                 "        count = count + 2;\n"
                                 "        System.out.println(\"Hello from the App\");\n"
                                 "    }\n"
                                 "}\n";

// Copies bytes between a pseudo-terminal's far side and channel 1, as a
// cable to a device would: the link then talks to the simulator's VM
// through a real serial line.
class PtyRelay {
public:
    explicit PtyRelay(PtyLine &pty) : pty_(pty)
    {
        pty_.StartPump([](const QByteArray &bytes) {
            TComm::DebugChannel()->Write(reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()));
        });
        back_ = std::thread([this] {
            while (!stop_) {
                uint8_t buffer[64];
                const int n = TComm::DebugChannel()->ReadTimeout(buffer, 1, 20);
                if (n <= 0)
                    continue;
                int more = std::min(TComm::DebugChannel()->RxCount(), 63);
                if (more > 0)
                    more = TComm::DebugChannel()->ReadTimeout(buffer + 1, more, 0);
                pty_.WriteFar(QByteArray(reinterpret_cast<const char *>(buffer), 1 + std::max(more, 0)));
            }
        });
    }
    ~PtyRelay()
    {
        stop_ = true;
        back_.join();
        pty_.StopPump();
    }

private:
    PtyLine &pty_;
    std::atomic<bool> stop_{false};
    std::thread back_;
};

class JavaDebugRun : public JavaDebugApp, public ::testing::WithParamInterface<bool> {
protected:
    void StartForDebugging()
    {
        JavaDebugApp::StartForDebugging(kDebugSource);
        if (HasFatalFailure())
            return;
        ASSERT_NE(javatest::LineOffset(text, 4), 0u);
        ASSERT_NE(javatest::LineOffset(text, 5), 0u);
    }
};

} // namespace

// A Java App started with |JS in the simulator waits for the debugger; the
// debug link attaches over channel 1 (or a serial line relayed to it), stops
// at a line's breakpoint, inspects a local, steps over a line and runs the
// program to its end.
TEST_P(JavaDebugRun, TheDebugLinkStopsStepsAndEndsTheApp)
{
    const bool overSerial = GetParam();
    StartForDebugging();
    if (HasFatalFailure())
        return;
    const uint32_t line4 = javatest::LineOffset(text, 4), line5 = javatest::LineOffset(text, 5);
    const int countSlot = javatest::LocalSlot(text, "main.([Ljava/lang/String;)V", "count");
    ASSERT_GE(countSlot, 0);
    TComm &comm = session.Comm();

    std::unique_ptr<PtyLine> pty;
    std::unique_ptr<PtyRelay> relay;
    QString port = QStringLiteral("USB");
    if (overSerial) {
        pty = std::make_unique<PtyLine>();
        ASSERT_TRUE(pty->ok());
        ASSERT_TRUE(TComm::DebugChannel()->OpenSimulator());
        relay = std::make_unique<PtyRelay>(*pty);
        port = pty->SlavePath();
    }
    dbgtest::RecordingSession debugSession;
    TDbgPlugin link;
    debugSession.link = &link;
    auto thread = std::make_unique<TVMThread>(debugSession);
    link.SetVMThread(thread.get());
    link.SetByteOrder(1);
    ASSERT_TRUE(link.Open(port));
    EXPECT_EQ(link.Mode(), overSerial ? 2 : 1);

    ASSERT_TRUE(link.CmdSync());
    const uint32_t base = link.CodeBase();
    EXPECT_EQ(link.SyncInfo().maxBreakpoints, 16);
    ASSERT_TRUE(link.CmdSetBreak(0, 0, 0, 2));
    ASSERT_TRUE(link.CmdSetBreak(base + line4, 0, 0, 1));
    ASSERT_TRUE(link.CmdRun(0, 0));
    ASSERT_TRUE(PumpUntil([&] { return !debugSession.stops.empty(); }, 20000));
    EXPECT_EQ(debugSession.stops[0].pc, base + line4);
    EXPECT_EQ(debugSession.stops[0].reason, 2);
    EXPECT_TRUE(debugSession.stops[0].onGui);
    EXPECT_EQ(debugSession.states, (std::vector<int>{3, 2}));
    uint32_t value = 0, valid = 0;
    ASSERT_TRUE(link.CmdInspect(1, 0, uint16_t(countSlot), value, &valid));
    EXPECT_EQ(value, 40u);
    EXPECT_EQ(valid, 1u);

    ASSERT_TRUE(link.CmdStep(3, line5, 0));
    ASSERT_TRUE(PumpUntil([&] { return debugSession.stops.size() == 2; }, 20000));
    EXPECT_EQ(debugSession.stops[1].pc, base + line5);
    ASSERT_TRUE(link.CmdInspect(1, 0, uint16_t(countSlot), value, &valid));
    EXPECT_EQ(value, 42u);

    ASSERT_TRUE(link.CmdSetBreak(0, 0, 0, 2));
    ASSERT_TRUE(link.CmdRun(0, 0));
    ASSERT_TRUE(PumpUntil([&] { return !debugSession.ends.empty(); }, 20000));
    EXPECT_EQ(GetVMExitReason(debugSession.ends[0]), "Program has ended");
    EXPECT_TRUE(ui.texts.isEmpty()) << ui.texts.join("|").toStdString();

    link.SetVMThread(nullptr);
    thread.reset();
    link.Close();
    debugSession.link = nullptr;
    relay.reset();
    // The firmware takes commands again.
    comm.Purge();
    const std::vector<uint8_t> nop = Frame({'\''});
    EXPECT_TRUE(comm.Write(nop.data(), int(nop.size())));
    EXPECT_EQ(ReadReply(comm, 1, 20000), B({0x06}));
}

// Unloading the simulator while its VM waits at a breakpoint ends the
// firmware thread within the stop limit.
class JavaDebugStop : public JavaDebugRun {};

TEST_F(JavaDebugStop, TheFirmwareStopsWhileTheVmWaitsAtABreakpoint)
{
    StartForDebugging();
    if (HasFatalFailure())
        return;
    dbgtest::RecordingSession debugSession;
    TDbgPlugin link;
    debugSession.link = &link;
    auto thread = std::make_unique<TVMThread>(debugSession);
    link.SetVMThread(thread.get());
    link.SetByteOrder(1);
    ASSERT_TRUE(link.Open("USB"));
    ASSERT_TRUE(link.CmdSync());
    ASSERT_TRUE(link.CmdSetBreak(link.CodeBase() + javatest::LineOffset(text, 4), 0, 0, 1));
    ASSERT_TRUE(link.CmdRun(0, 0));
    ASSERT_TRUE(PumpUntil([&] { return !debugSession.stops.empty(); }, 20000));
    EXPECT_TRUE(simulator->StopFirmware());
    link.SetVMThread(nullptr);
    thread.reset();
    link.Close();
    simulator.reset();
}

INSTANTIATE_TEST_SUITE_P(Channels, JavaDebugRun, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "SerialLine" : "Channel1"; });
