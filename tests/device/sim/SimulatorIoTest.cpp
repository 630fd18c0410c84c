// Pins, keys, outputs, PWM and relays of the real QKM7550 plug-in, loaded by
// TSimulator and talked to over TComm port kind 4, with TSimState as the
// host's side: inputs and key columns set there, outputs read back from it.
// Setups come from projects built by the image compiler.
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
#include <functional>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

using vylatest::B;
using vylatest::Frame;

bool WaitFor(const std::function<bool()> &condition, int limitMs = 30000)
{
    for (int i = 0; i < limitMs && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

// The simulator on panel 1143 with its firmware started and a primary
// channel open on it.
class SimulatorIo : public vylatest::SimulatorOnOnePanel {
protected:
    // Writes the compiled image of a project with this pin table (the
    // remaining pins without function) into the flash and restarts.
    void StartWithPins(std::initializer_list<std::pair<int, uint8_t>> pins,
                       const std::function<void(TEEProm &)> &adjust = {})
    {
        vylatest::AnsweringUserInteraction ui;
        TDevice device;
        TEEProm project(device, true);
        device.SetProjectModel(55);
        project.macros.push_back(imagetest::MakeItem("start", "", {0xAA, '\''}));
        project.MacroCount = 1;
        TDevice::PinTable table{};
        for (const auto &[pin, code] : pins)
            table[size_t(pin)] = code;
        project.setup.set_pin_table(table);
        if (adjust)
            adjust(project);
        ASSERT_TRUE(Compile(project, TCompileContext::For(project), false, false, true));
        ASSERT_TRUE(simulator->WriteFlash(project.flash_buffer.get(), project.compiled_size));
        Start();
    }

    void Start()
    {
        ASSERT_TRUE(simulator->StartFirmware());
        ASSERT_TRUE(WaitReady());
    }


    // Sends a request and reads exactly replyLength bytes, then checks that
    // nothing more follows.
    Bytes Ask(const Bytes &request, size_t replyLength)
    {
        return vylatest::AskReply(comm, request, replyLength);
    }

    Bytes Read(size_t length, int timeoutMs = 2000)
    {
        return vylatest::ReadReply(comm, length, timeoutMs);
    }

    uint16_t ErrorOf(const Bytes &request)
    {
        return vylatest::ErrorOfRequest(comm, request);
    }

    TSimState &State() { return simulator->State(); }

};

struct TErrorCase {
    const char *name;
    Bytes request;
    uint16_t error;
};

} // namespace

TEST_F(SimulatorIo, KeysOutputsPwmAndRelaysWithTheDefaultSetup)
{
    // An erased flash: the built-in setup with the default pin and key tables.
    Start();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(State().KeyboardColumns(), 0x01FFu);
    EXPECT_EQ(State().DigitalInputMask(), 0u);
    EXPECT_EQ(State().AnalogInputMask(), 0u);
    EXPECT_EQ(State().AnalogMaximum(), 4095u);
    EXPECT_TRUE(State().KeyboardScanning());
    EXPECT_TRUE(State().KeyReporting());
    EXPECT_EQ(State().KeyboardLayout()[17], 0x36);

    // Column 2, row 1: press and release.
    comm.Purge();
    State().SetKeyColumn(2, 0x02);
    EXPECT_EQ(Read(3), B({0x4B, 0x36, 0x06}));
    State().SetKeyColumn(2, 0x00);
    EXPECT_EQ(Read(3), B({0x6B, 0x36, 0x06}));

    // Reports off: nothing sent, IK? shows the key.
    EXPECT_EQ(Ask(Frame({'I', 'K', 'R', 0}), 1), B({0x06}));
    EXPECT_TRUE(WaitFor([&] { return !State().KeyReporting(); }));
    State().SetKeyColumn(4, 0x10);
    Bytes pressed(18, 0);
    pressed.front() = pressed.back() = 0x06;
    pressed[1 + 4] = 0x10;
    EXPECT_TRUE(WaitFor([&] { return Ask(Frame({'I', 'K', '?'}), 18) == pressed; }));
    // Keyboard off: no scan, so IK? keeps its last picture.
    EXPECT_EQ(Ask(Frame({'I', 'K', 'E', 0}), 1), B({0x06}));
    EXPECT_TRUE(WaitFor([&] { return !State().KeyboardScanning(); }));
    State().SetKeyColumn(4, 0x00);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(Ask(Frame({'I', 'K', '?'}), 18), pressed);
    EXPECT_EQ(Ask(Frame({'I', 'K', 'E', 1}), 1), B({0x06}));
    Bytes released(18, 0);
    released.front() = released.back() = 0x06;
    EXPECT_TRUE(WaitFor([&] { return Ask(Frame({'I', 'K', '?'}), 18) == released; }));
    EXPECT_EQ(Ask(Frame({'I', 'K', 'R', 1}), 1), B({0x06}));

    // Output 3 blinks: the host sees it lit, dark and lit again.
    EXPECT_EQ(Ask(Frame({'I', 'L', 'S', 3, 2}), 1), B({0x06}));
    EXPECT_TRUE(WaitFor([&] { return State().Outputs() == 0x0008; }));
    EXPECT_EQ(State().OutputMask(), 0x7FFFu);
    EXPECT_TRUE(WaitFor([&] { return State().Outputs() == 0x0000; }));
    EXPECT_TRUE(WaitFor([&] { return State().Outputs() == 0x0008; }));
    // ILs: output 3 on without blinking.
    EXPECT_EQ(Ask(Frame({'I', 'L', 's', 0x00, 0x08, 0x00, 0x00}), 1), B({0x06}));
    EXPECT_TRUE(WaitFor([&] { return State().Outputs() == 0x0008; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(State().Outputs(), 0x0008u);

    // PWM and relays.
    EXPECT_EQ(Ask(Frame({'I', 'P', 0, 0x00, 0x00, 0x03, 0xE8, 0x13, 0x88}), 1), B({0x06}));
    EXPECT_EQ(State().Pwm(0).frequency, 1000);
    EXPECT_EQ(State().Pwm(0).duty, 5000);
    EXPECT_EQ(Ask(Frame({'I', 'P', 1, 0x00, 0x64}), 1), B({0x06}));
    EXPECT_EQ(State().Pwm(1).frequency, 1000);
    EXPECT_EQ(State().Pwm(1).duty, 100);
    EXPECT_EQ(Ask(Frame({'I', 'R', 1, 2}), 1), B({0x06}));
    EXPECT_TRUE(State().Pwm(1).running);
    State().SetPwmLevel(1, true);
    EXPECT_EQ(Ask(Frame({'I', 'R', 1, 0}), 1), B({0x06}));
    EXPECT_FALSE(State().Pwm(1).running);
    EXPECT_FALSE(State().Pwm(1).level);
    EXPECT_EQ(Ask(Frame({'I', 'r', 0, 1, 0x00, 0x64}), 1), B({0x06}));
    EXPECT_TRUE(State().Pwm(0).level);
    EXPECT_TRUE(WaitFor([&] { return !State().Pwm(0).level; }));

    const TErrorCase errors[] = {
        {"output 16", Frame({'I', 'L', 'S', 0x10, 1}), 1018},
        {"output 15 not configured", Frame({'I', 'L', 'S', 0x0F, 1}), 1019},
        {"output mode 3", Frame({'I', 'L', 'S', 3, 3}), 1020},
        {"blink period 0", Frame({'I', 'L', 'F', 0}), 1006},
        {"frequency 1000001", Frame({'I', 'P', 0, 0x00, 0x0F, 0x42, 0x41, 0x13, 0x88}), 1023},
        {"duty 0", Frame({'I', 'P', 0, 0x00, 0x00, 0x03, 0xE8, 0x00, 0x00}), 1024},
        {"duty 10000", Frame({'I', 'P', 1, 0x27, 0x10}), 1024},
        {"one-shot time 0", Frame({'I', 'r', 0, 1, 0, 0}), 1006},
        {"relay 2", Frame({'I', 'R', 2, 0}), 1025},
        {"relay mode 3", Frame({'I', 'R', 0, 3}), 1026},
        {"no DAC", Frame({'I', 'A', 0x01, 0x00}), 1052},
        {"switch 2", Frame({'I', 'K', 'R', 2}), 1004},
    };
    for (const TErrorCase &c : errors)
        EXPECT_EQ(ErrorOf(c.request), c.error) << c.name;
}

TEST_F(SimulatorIo, InputsAnalogChannelsDacAndPowerKeyFromACompiledSetup)
{
    // Input 5 active low on pin 5, analog 0 on pin 0, 121 on pin 1 (wrong
    // pin), the power key active low on pin 4.
    State().SetDigitalInput(16, true);
    StartWithPins({{5, 110}, {0, 121}, {1, 121}, {4, 140}},
                  [](TEEProm &project) { project.setup.set_power_key_debounce_ms(50); });
    if (HasFatalFailure())
        return;
    EXPECT_EQ(State().DigitalInputMask(), 0x0020u);
    EXPECT_EQ(State().AnalogInputMask(), 0x1u);

    State().SetDigitalInput(5, true);
    EXPECT_EQ(Ask(Frame({'I', '?', 'I'}), 4), B({0x06, 0x00, 0x00, 0x06}));
    State().SetDigitalInput(5, false);
    EXPECT_EQ(Ask(Frame({'I', '?', 'I'}), 4), B({0x06, 0x00, 0x20, 0x06}));
    State().SetAnalogInput(0, 1234);
    EXPECT_EQ(Ask(Frame({'I', '?', 'A', 0}), 4), B({0x06, 0x04, 0xD2, 0x06}));
    EXPECT_EQ(ErrorOf(Frame({'I', '?', 'A', 1})), 1022);
    EXPECT_EQ(ErrorOf(Frame({'I', '?', 'A', 4})), 1021);
    EXPECT_EQ(ErrorOf(Frame({'I', 'A', 0x01, 0x00})), 1052);

    // The power key held low through the host's state.
    EXPECT_EQ(Ask(Frame({'P', '?'}), 3), B({0x06, 0x00, 0x06}));
    State().SetDigitalInput(16, false);
    EXPECT_TRUE(WaitFor([&] { return Ask(Frame({'P', '?'}), 3) == B({0x06, 0x01, 0x06}); }));
    State().SetDigitalInput(16, true);
    EXPECT_TRUE(WaitFor([&] { return Ask(Frame({'P', '?'}), 3) == B({0x06, 0x00, 0x06}); }));

    // The DAC as the editor stores it (159) and as older setups do (161).
    for (uint8_t code : {uint8_t(159), uint8_t(161)}) {
        StartWithPins({{0, code}});
        if (HasFatalFailure())
            return;
        EXPECT_EQ(Ask(Frame({'I', 'A', 0x01, 0x00}), 1), B({0x06})) << int(code);
    }
}

TEST_F(SimulatorIo, TouchFieldsThroughTheHostsTouchEvents)
{
    // Two macros and the touch panel on: a make macro that writes the
    // EEPROM, a protected one that waits.
    StartWithPins({}, [](TEEProm &project) {
        project.setup.set_touch_enabled(1);
        project.macros.clear();
        project.macros.push_back(imagetest::MakeItem("mark", "", {0xAA, 'E', 'W', 0x00, 0x20, 0x5A}));
        project.macros.push_back(imagetest::MakeItem("wait", "", {0xAA, 'O', 'D', 0x00, 0x14, 0xAA, '\''}));
        project.MacroCount = 2;
    });
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Ask(Frame({'T', 'A', 0x00, 0x41}), 1), B({0x06}));
    // Presses at the field's far corner and just beyond it, each released.
    comm.Purge();
    EXPECT_EQ(simulator->SendTouch(0, 30, 20), 1);
    EXPECT_EQ(Read(3), B({0x4B, 0x41, 0x06}));
    simulator->SendTouch(2, 30, 20);
    EXPECT_EQ(Read(3), B({0x6B, 0x41, 0x06}));
    simulator->SendTouch(0, 31, 20);
    simulator->SendTouch(2, 31, 20);
    EXPECT_EQ(Ask(Frame({'\''}), 1), B({0x06}));

    // Coordinates relative to the field.
    EXPECT_EQ(Ask(Frame({'T', 'K', 1}), 1), B({0x06}));
    simulator->SendTouch(0, 12, 7);
    EXPECT_EQ(Read(7), B({0x4B, 0x41, 0x00, 0x0C, 0x00, 0x07, 0x06}));
    simulator->SendTouch(2, 12, 7);
    EXPECT_EQ(Read(7), B({0x6B, 0x41, 0x00, 0x0C, 0x00, 0x07, 0x06}));
    EXPECT_EQ(Ask(Frame({'T', 'K', 0}), 1), B({0x06}));

    // T? re-reports the last event after its own answer.
    EXPECT_EQ(Ask(Frame({'T', '?'}), 8), B({0x06, 0x6B, 0x00, 0x00, 0x0C, 0x00, 0x07, 0x06}));

    // A make macro by number runs on the press.
    EXPECT_EQ(Ask(Frame({'T', 'M', 0x00, 0x00}), 1), B({0x06}));
    EXPECT_EQ(Ask(Frame({'T', 'A', 0x01, 0x42}), 1), B({0x06}));
    EXPECT_EQ(Ask(Frame({'T', 'R', 0x00}), 1), B({0x06}));
    simulator->SendTouch(0, 5, 5);
    EXPECT_EQ(Read(3), B({0x4B, 0x42, 0x06}));
    simulator->SendTouch(2, 5, 5);
    EXPECT_EQ(Read(3), B({0x6B, 0x42, 0x06}));
    EXPECT_TRUE(WaitFor([&] { return simulator->EepromView()[0x20] == 0x5A; }));

    // TQ 1: a press during a protected macro is reported after its answer.
    EXPECT_EQ(Ask(Frame({'T', 'Q', 1}), 1), B({0x06}));
    comm.Purge();
    const Bytes protectedCall = Frame({'O', 'e', 0x00, 0x01});
    ASSERT_TRUE(comm.Write(protectedCall.data(), int(protectedCall.size())));
    EXPECT_TRUE(WaitFor([&] { return State().MacroRunning(); }));
    simulator->SendTouch(0, 5, 5);
    simulator->SendTouch(1, 6, 6);
    simulator->SendTouch(2, 6, 6);
    EXPECT_EQ(Read(7), B({0x06, 0x4B, 0x42, 0x06, 0x6B, 0x42, 0x06}));

    const TErrorCase errors[] = {
        {"TI 64", Frame({'T', 'I', 0x40}), 1038},
        {"TEM on an unused field", Frame({'T', 'E', 'M', 0x05}), 1037},
        {"TSN 3 on a resistive panel", Frame({'T', 'S', 'N', 0x03}), 1005},
    };
    for (const TErrorCase &c : errors)
        EXPECT_EQ(ErrorOf(c.request), c.error) << c.name;
    EXPECT_EQ(Ask(Frame({'T', 'N', '?'}), 3), B({0x06, 0x01, 0x06}));
}
