// The touch set-up of the real QKM7550 plug-in, loaded by TSimulator and
// talked to over TComm port kind 4, touches sent the way the simulator's
// window sends them: calibration, the test screen, the demonstration mode,
// field messages, the capacitive set-up in the EEPROM, and the records of
// terminal mode. Images come from the project's compiler.
#include "tests/device/SimulatorTestSupport.h"
#include "device/link/Comm.h"
#include "device/sim/Simulator.h"
#include "foundation/MyRegistry.h"
#include "image_compiler/ImageCompiler.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

using vylatest::B;
using vylatest::Frame;

Bytes Named(std::initializer_list<int> letters, const std::string &name)
{
    Bytes out = Frame(letters);
    out.insert(out.end(), {0xFF, 0xFE});
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    return out;
}

bool WaitFor(const std::function<bool()> &condition, int limitMs = 30000)
{
    for (int i = 0; i < limitMs && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

// Panel 1143 (resistive, 800 x 480) and panel 1159 (PCAP, 1024 x 600), both
// of the QKM7550.
class TTouchPanels final : public ISimPanelCatalogue {
public:
    std::optional<TSimPanelEntry> FindPanel(int id) const override
    {
        if (id == 1143)
            return TSimPanelEntry{55, 800, 480, 3, 0x0040};
        if (id == 1159)
            return TSimPanelEntry{55, 1024, 600, 3, 0x0040};
        return std::nullopt;
    }
};

class SimulatorTouch : public ::testing::Test {
protected:
    ~SimulatorTouch() override { comm.Close(); }

    // The simulator on this panel with its touch panel mounted, running a
    // project with touch on and these macros and messages.
    void StartOn(int panel, const std::vector<std::pair<const char *, Bytes>> &macros,
                 const std::vector<std::pair<const char *, std::string>> &messages = {})
    {
        TMyRegistry registry;
        registry.WriteInteger("Panel", panel, "Simulator");
        registry.WriteInteger("Touch", 1, "Simulator");
        comm.OpenSimulator();
        simulator = std::make_unique<TSimulator>(vylatest::ProgramDir() + "/SimDLLs", &catalogue);

        vylatest::AnsweringUserInteraction ui;
        TDevice device;
        TEEProm project(device, true);
        device.SetProjectModel(55);
        for (const auto &[name, data] : macros)
            project.macros.push_back(imagetest::MakeItem(name, "", data));
        project.MacroCount = int(macros.size());
        for (const auto &[name, text] : messages)
            project.messages.push_back(imagetest::MakeItem(name, QString::fromStdString(text),
                                                           std::vector<uint8_t>(text.begin(), text.end())));
        project.MessageCount = uint32_t(messages.size());
        project.setup.set_touch_enabled(1);
        // Key column 2 on pin 0, its row 1 reported as '6'.
        project.setup.set_pin(0, 3);
        auto keys = project.setup.key_table();
        keys[2 * 8 + 1] = 0x36;
        project.setup.set_key_table(keys);
        project.setup.set_keyboard_enabled(1);
        project.setup.set_key_report(1);
        ASSERT_TRUE(Compile(project, TCompileContext::For(project), false, false, true));
        ASSERT_TRUE(simulator->WriteFlash(project.flash_buffer.get(), project.compiled_size));
        ASSERT_TRUE(simulator->StartFirmware());
        ASSERT_TRUE(vylatest::WaitSimulatorReady(comm));
    }

    Bytes Ask(const Bytes &request, size_t replyLength)
    {
        return vylatest::AskReply(comm, request, replyLength);
    }

    // Exactly `length` bytes, and nothing after them.
    Bytes Read(size_t length, int timeoutMs = 2000)
    {
        return vylatest::ReadReply(comm, length, timeoutMs);
    }

    uint16_t ErrorOf(const Bytes &request)
    {
        return vylatest::ErrorOfRequest(comm, request);
    }

    // A press and release, and what they sent.
    Bytes Tap(int x, int y, size_t expected)
    {
        comm.Purge();
        simulator->SendTouch(0, x, y);
        simulator->SendTouch(2, x, y);
        return Read(expected);
    }

    // The shown display's pixel (orientation 0, buffer at offset 0).
    uint16_t Pixel(int x, int y, int width)
    {
        const uint8_t *p = simulator->SdramView() + (size_t(y) * size_t(width) + size_t(x)) * 2;
        return uint16_t(p[0] | p[1] << 8);
    }

    TTouchPanels catalogue;
    TComm comm;
    std::unique_ptr<TSimulator> simulator;
};

} // namespace

TEST_F(SimulatorTouch, ResistivePanelCalibrationDemonstrationMessagesAndTerminalMode)
{
    StartOn(1143, {{"demo", Frame({'E', 'W', 0x00, 0x40, 0x66})}}, {{"hello", "Hi"}});
    if (HasFatalFailure())
        return;

    // Tc: two targets, then the simulator's message and the report.
    EXPECT_EQ(Ask(Frame({'T', 'c'}), 1), B({0x06}));
    EXPECT_TRUE(Tap(100, 100, 0).empty());
    EXPECT_EQ(Tap(700, 400, 2), B({0x54, 0x06}));
    EXPECT_EQ(ErrorOf(Frame({'T', 'S', 'N', 0x03})), 1005);
    EXPECT_EQ(Ask(Frame({'T', 'N', '?'}), 3), B({0x06, 0x01, 0x06}));

    // TD writes the field's message; without a message and key, 1010.
    EXPECT_EQ(Ask(Named({'T', 'T'}, "hello"), 1), B({0x06}));
    EXPECT_EQ(Ask(Frame({'T', 'A', 0x00, 0x41}), 1), B({0x06}));
    EXPECT_EQ(Ask(Frame({'T', 'D', 0x00}), 1), B({0x06}));
    EXPECT_EQ(Ask(Frame({'T', 'T', 0xFF, 0xFF}), 1), B({0x06}));
    EXPECT_EQ(Ask(Frame({'T', 'A', 0x01, 0x00}), 1), B({0x06}));
    EXPECT_EQ(ErrorOf(Frame({'T', 'D', 0x01})), 1010);

    // The demonstration runs its macro once the screen was left untouched.
    EXPECT_EQ(Ask(Frame({'T', 'v', 0x01, 0x00, 0x05, 0x00, 0x00}), 1), B({0x06}));
    EXPECT_TRUE(WaitFor([&] { return simulator->EepromView()[0x40] == 0x66; }));
    EXPECT_EQ(ErrorOf(Frame({'T', 'v', 0x02, 0x00, 0x05, 0x00, 0x00})), 1005);

    // Terminal mode: a field press is its key, a key its code; nothing else.
    EXPECT_EQ(Ask(Frame({'T', 'R', 0xFF}), 1), B({0x06}));
    EXPECT_EQ(Ask(Frame({'C', 'K', 0x00, 0x00, 0x00, 0x00}), 1), B({0x06}));
    EXPECT_EQ(Ask(Frame({'T', 'A', 0x00, 0x41}), 1), B({0x06}));
    ASSERT_TRUE(simulator->State().KeyboardScanning() && simulator->State().KeyReporting());
    ASSERT_EQ(simulator->State().KeyboardColumns() & 0x04, 0x04u);
    EXPECT_EQ(Ask(Frame({'C', 'G', '='}), 1), B({0x06}));
    EXPECT_EQ(Tap(5, 5, 1), B({0x41}));
    comm.Purge();
    simulator->State().SetKeyColumn(2, 0x02);
    EXPECT_EQ(Read(1), B({0x36}));
    // Back in command mode the key's release is a whole record again.
    const Bytes leave = {0x1B, '{', '!', 'e', 'N', 'd'};
    EXPECT_EQ(Ask(leave, 1), B({0x06}));
    simulator->State().SetKeyColumn(2, 0x00);
    EXPECT_EQ(Read(3), B({0x6B, 0x36, 0x06}));
    EXPECT_EQ(Tap(5, 5, 6), B({0x4B, 0x41, 0x06, 0x6B, 0x41, 0x06}));
}

TEST_F(SimulatorTouch, PcapPanelSetupFingersAndTestScreen)
{
    StartOn(1159, {});
    if (HasFatalFailure())
        return;
    EXPECT_EQ(ErrorOf(Frame({'T', 'C'})), 1001);
    EXPECT_EQ(ErrorOf(Frame({'T', 'c'})), 1001);

    // A sound set-up of two fingers, taken at the next full touch reset.
    const uint8_t setup[5] = {2, 40, 30, 20, 92};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Ask(Frame({'E', 'W', 0x00, 4 + i, setup[i]}), 1), B({0x06}));
    EXPECT_EQ(Ask(Frame({'!'}), 1), B({0x06}));
    EXPECT_EQ(Ask(Frame({'T', 'N', '?'}), 3), B({0x06, 0x02, 0x06}));

    // The finger byte follows the key.
    EXPECT_EQ(Ask(Frame({'T', 'A', 0x00, 0x41}), 1), B({0x06}));
    EXPECT_EQ(Tap(5, 5, 8), B({0x4B, 0x41, 0x00, 0x06, 0x6B, 0x41, 0x00, 0x06}));

    // The test screen keeps the sound set-up and shows the touches.
    EXPECT_EQ(Ask(Frame({'T', 'V'}), 1), B({0x06}));
    EXPECT_EQ(std::memcmp(simulator->EepromView() + 4, setup, 5), 0);
    comm.Purge();
    simulator->SendTouch(0, 300, 200);
    EXPECT_TRUE(WaitFor([&] { return Pixel(300, 200, 1024) == 0xF800; }));
    simulator->SendTouch(2, 300, 200);
    EXPECT_TRUE(WaitFor([&] { return Pixel(300, 200, 1024) == 0xB7FF; }));
    EXPECT_TRUE(Read(0, 50).empty());

    // After EE= the test screen writes the defaults with their check byte.
    EXPECT_EQ(Ask(Frame({'E', 'E', '='}), 1), B({0x06}));
    EXPECT_EQ(Ask(Frame({'T', 'V'}), 1), B({0x06}));
    const uint8_t *e = simulator->EepromView();
    EXPECT_EQ(e[4], 1);
    EXPECT_EQ(e[8], uint8_t(e[4] + e[5] + e[6] + e[7]));
    EXPECT_EQ(Ask(Frame({'T', 'N', '?'}), 3), B({0x06, 0x01, 0x06}));
}
