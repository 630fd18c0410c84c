// The controller's pins in the firmware core: the port assignment, outputs
// with their blink, inputs and analog channels, the DAC, the key matrix and
// its reports through the key event ring, PWM and relays. The host side is
// the recording callback object; ticks are manual.
#include "FirmwareFixture.h"

#include "simulator_plugin/firmware/BuiltinSetup.h"
#include "simulator_plugin/firmware/PortIo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace simtest;
using simfw::TPortIo;

namespace {

using TSetup = std::array<uint8_t, simfw::kSetupTableSize>;

TSetup DefaultSetup()
{
    TSetup setup;
    std::copy(simfw::kBuiltinSetup1, simfw::kBuiltinSetup1 + simfw::kSetupTableSize, setup.begin());
    return setup;
}

// A setup with this pin table (the rest of the 24 pins without function).
TSetup SetupWithPins(std::initializer_list<std::pair<int, uint8_t>> pins)
{
    TSetup setup = DefaultSetup();
    std::fill(setup.begin() + simfw::setup::PinTable, setup.begin() + simfw::setup::PinTable + 32, 0);
    for (const auto &[pin, code] : pins)
        setup[simfw::setup::PinTable + pin] = code;
    return setup;
}

class TIoRig : public TFirmwareRig {
public:
    explicit TIoRig(const TSetup &setup = DefaultSetup(), const simfw::TModelConstants &model = simfw::kModelQKM7550)
        : TFirmwareRig(model, nullptr), table(setup)
    {
        firmware.SetBuiltinSetup(table.data(), nullptr);
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            firmware.Tick();
            Pump();
        }
    }
    // The calls recorded since the last Clear that start with prefix.
    std::vector<std::string> Calls(const std::string &prefix) const
    {
        std::vector<std::string> out;
        for (const std::string &call : app.io)
            if (call.rfind(prefix, 0) == 0)
                out.push_back(call);
        return out;
    }
    uint16_t Error(const Bytes &command)
    {
        const Bytes reply = Send(command);
        if (reply != B({0x15}))
            return 0;
        return LastErrorViaQuery();
    }
    TPortIo &Ports() { return firmware.Ports(); }
    TSetup table;
};

Bytes Frame(std::initializer_list<int> bytes) { return Cat(B({0xAA}), B(bytes)); }

} // namespace

TEST(PortIo, PinCodesFollowTheTable)
{
    using K = TPortIo::TPinKind;
    struct TCase {
        uint8_t code;
        int pin;
        K kind;
        int index;
        bool activeHigh;
        int drive;
    };
    const TCase cases[] = {
        {1, 0, K::KeyColumn, 0, true, 0},      {16, 7, K::KeyColumn, 15, true, 0},
        {17, 3, K::None, 0, true, 0},          {24, 3, K::None, 0, true, 0},
        {25, 2, K::Output, 0, true, 0},        {40, 2, K::Output, 15, true, 0},
        {41, 2, K::Output, 0, false, 0},       {57, 2, K::Output, 0, false, 1},
        {73, 2, K::Output, 0, true, 1},        {88, 2, K::Output, 15, true, 1},
        {89, 9, K::Input, 0, true, 0},         {104, 9, K::Input, 15, true, 0},
        {105, 5, K::Input, 0, false, 0},       {110, 5, K::Input, 5, false, 0},
        {120, 5, K::Input, 15, false, 0},      {121, 0, K::Analog, 0, true, 0},
        {121, 1, K::None, 0, true, 0},         {124, 3, K::Analog, 3, true, 0},
        {125, 0, K::None, 0, true, 0},         {126, 0, K::None, 0, true, 0},
        {127, 4, K::Output, 18, true, 0},      {128, 4, K::Output, 18, false, 0},
        {129, 4, K::Output, 18, true, 1},      {130, 4, K::Output, 18, false, 1},
        {131, 4, K::Output, 19, true, 0},      {138, 4, K::Output, 20, false, 1},
        {139, 4, K::Input, 16, true, 0},       {140, 4, K::Input, 16, false, 0},
        {141, 4, K::Output, 16, true, 0},      {148, 4, K::Output, 17, false, 1},
        {149, 4, K::None, 0, true, 0},         {158, 4, K::None, 0, true, 0},
        {159, 0, K::Dac, 0, true, 0},          {161, 0, K::Dac, 0, true, 0},
        {159, 1, K::None, 0, true, 0},         {160, 0, K::None, 0, true, 0},
        {200, 0, K::None, 0, true, 0},         {25, 24, K::None, 0, true, 0},
        {25, 31, K::None, 0, true, 0},         {0, 0, K::None, 0, true, 0},
    };
    for (const TCase &c : cases) {
        const TPortIo::TPinFunction f = TPortIo::DecodePin(c.code, c.pin);
        EXPECT_EQ(f.kind, c.kind) << int(c.code) << " on pin " << c.pin;
        if (c.kind == K::None || c.kind == K::Dac)
            continue;
        EXPECT_EQ(f.index, c.index) << int(c.code);
        EXPECT_EQ(f.activeHigh, c.activeHigh) << int(c.code);
        EXPECT_EQ(f.driveMode, c.drive) << int(c.code);
    }
}

TEST(PortIo, StartTellsTheHostTheDefaultAssignment)
{
    TIoRig rig;
    rig.firmware.SetPanelConfig(143, 0xFEBF, 800, 480);
    rig.firmware.Startup();
    EXPECT_EQ(rig.Calls("SetKeyboardConfig"), std::vector<std::string>{"SetKeyboardConfig(01ff)"});
    EXPECT_EQ(rig.Calls("SetPortConfig"), std::vector<std::string>{"SetPortConfig(0000,0,4095)"});
    EXPECT_EQ(rig.Calls("SetKeyboardState"), std::vector<std::string>{"SetKeyboardState(1,1)"});
    // The layout is the setup's key table (column 2, row 1 = '6').
    EXPECT_EQ(rig.Calls("SetKeyboardLayout"), std::vector<std::string>{"SetKeyboardLayout(36)"});
    EXPECT_EQ(rig.Ports().ConfiguredOutputs(), 0x7FFF);
    EXPECT_EQ(rig.Ports().BlinkPeriod(), 10);
    // Relays from the setup: both off.
    EXPECT_EQ(rig.Calls("SetPwmLevel"), (std::vector<std::string>{"SetPwmLevel(0,0)", "SetPwmLevel(1,0)"}));

    // A reset sends the configuration again and keeps the outputs.
    rig.Ticks(5);
    EXPECT_EQ(rig.Send(Frame({'I', 'L', 'S', 3, 1})), B({0x06}));
    rig.app.Clear();
    EXPECT_EQ(rig.Send(Frame({'!'})), B({0x06}));
    EXPECT_EQ(rig.Calls("SetPortConfig").size(), 1u);
    EXPECT_EQ(rig.Calls("SetKeyboardConfig").size(), 1u);
    EXPECT_EQ(rig.Calls("SetKeyboardState").size(), 1u);
    EXPECT_EQ(rig.Ports().Levels(), 0x0008);
}

TEST(PortIo, OutputsBlinkOnTheFirmwareTick)
{
    TIoRig rig;
    rig.Boot();
    EXPECT_EQ(rig.Send(Frame({'I', 'L', 'S', 3, 2})), B({0x06}));
    EXPECT_EQ(rig.app.io, std::vector<std::string>{"SetOutputs(0008,7fff)"});
    rig.app.Clear();
    rig.Ticks(9);
    EXPECT_TRUE(rig.app.io.empty());
    rig.Ticks(1);
    EXPECT_EQ(rig.app.io, std::vector<std::string>{"SetOutputs(0000,7fff)"});
    rig.Ticks(10);
    EXPECT_EQ(rig.app.io, (std::vector<std::string>{"SetOutputs(0000,7fff)", "SetOutputs(0008,7fff)"}));

    // ILs with the output on and no blink keeps it on.
    rig.Ticks(10); // off phase
    EXPECT_EQ(rig.Send(Frame({'I', 'L', 's', 0x00, 0x08, 0x00, 0x00})), B({0x06}));
    EXPECT_EQ(rig.app.io, std::vector<std::string>{"SetOutputs(0008,7fff)"});
    rig.Ticks(40);
    EXPECT_EQ(rig.app.io.size(), 1u);
    EXPECT_EQ(rig.Ports().BlinkMask(), 0);

    // ILF sets ticks; a blink mask beyond the lit outputs does not count.
    EXPECT_EQ(rig.Send(Frame({'I', 'L', 'F', 3})), B({0x06}));
    EXPECT_EQ(rig.Send(Frame({'I', 'L', 's', 0x00, 0x01, 0x00, 0x03})), B({0x06}));
    EXPECT_EQ(rig.Ports().BlinkMask(), 0x0001);
    rig.app.Clear();
    rig.Ticks(3);
    EXPECT_EQ(rig.app.io, std::vector<std::string>{"SetOutputs(0000,7fff)"});

    struct TCase {
        const char *name;
        Bytes command;
        uint16_t error;
    };
    const TCase errors[] = {
        {"output 16", Frame({'I', 'L', 'S', 0x10, 1}), 1018},
        {"output 15 not configured", Frame({'I', 'L', 'S', 0x0F, 1}), 1019},
        {"mode 3", Frame({'I', 'L', 'S', 3, 3}), 1020},
        {"blink period 0", Frame({'I', 'L', 'F', 0}), 1006},
    };
    for (const TCase &c : errors)
        EXPECT_EQ(rig.Error(c.command), c.error) << c.name;
}

TEST(PortIo, SetupInitialOutputsAndSpecialOutputs)
{
    // Outputs 0 (active low) and 1 lit at start, output 1 blinking; the
    // reset line on pin 6 active low.
    TSetup setup = SetupWithPins({{0, 41}, {1, 26}, {6, 128}});
    setup[simfw::setup::StartupHighMask] = 0x03;
    setup[simfw::setup::StartupBlinkMask] = 0x06;
    setup[simfw::setup::ResetPulse] = 3;
    TIoRig rig(setup);
    rig.firmware.Startup();
    EXPECT_EQ(rig.Ports().Levels(), 0x0003);
    EXPECT_EQ(rig.Ports().BlinkMask(), 0x0002);
    EXPECT_EQ(rig.Calls("SetOutputs"), std::vector<std::string>{"SetOutputs(0003,0003)"});
    // Power states start with the reset line off: its pin is driven high.
    EXPECT_EQ(rig.Calls("SetOutput("), std::vector<std::string>{"SetOutput(18,1)"});
    rig.Ticks(5);
    rig.app.Clear();
    // P!= pulses the reset line through its pin.
    EXPECT_EQ(rig.Send(Frame({'P', '!', '='})), B({0x06}));
    EXPECT_EQ(rig.Calls("SetOutput("), std::vector<std::string>{"SetOutput(18,0)"});
    rig.Ticks(3);
    EXPECT_EQ(rig.Calls("SetOutput("), (std::vector<std::string>{"SetOutput(18,0)", "SetOutput(18,1)"}));
}

TEST(PortIo, InputsAnalogChannelsAndTheDac)
{
    {
        TIoRig rig(SetupWithPins({{5, 110}, {0, 121}, {1, 121}, {2, 89}}));
        rig.app.Clear();
        rig.Boot();
        EXPECT_EQ(rig.Ports().ConfiguredInputs(), 0x0021);
        rig.app.digitalInputs[5] = true;
        EXPECT_EQ(rig.Send(Frame({'I', '?', 'I'})), B({0x06, 0x00, 0x00, 0x06}));
        rig.app.digitalInputs[5] = false;
        EXPECT_EQ(rig.Send(Frame({'I', '?', 'I'})), B({0x06, 0x00, 0x20, 0x06}));
        rig.app.digitalInputs[0] = true; // input 0 on pin 2, active high
        EXPECT_EQ(rig.Send(Frame({'I', '?', 'I'})), B({0x06, 0x00, 0x21, 0x06}));
        // An input that is not configured reads 0 whatever the host says.
        rig.app.digitalInputs[7] = true;
        EXPECT_EQ(rig.Send(Frame({'I', '?', 'I'})), B({0x06, 0x00, 0x21, 0x06}));

        rig.app.analogInputs[0] = 1234;
        EXPECT_EQ(rig.Send(Frame({'I', '?', 'A', 0})), B({0x06, 0x04, 0xD2, 0x06}));
        EXPECT_EQ(rig.Error(Frame({'I', '?', 'A', 1})), 1022);
        EXPECT_EQ(rig.Error(Frame({'I', '?', 'A', 4})), 1021);
        EXPECT_EQ(rig.Error(Frame({'I', 'A', 0x01, 0x00})), 1052);
    }
    struct TDac {
        std::initializer_list<std::pair<int, uint8_t>> pins;
        bool assigned;
    };
    const TDac dacs[] = {
        {{{0, 159}}, true},
        {{{0, 161}}, true},
        {{{0, 161}, {2, 121}}, false},
        {{{1, 159}}, false},
        {{{0, 160}}, false},
    };
    for (const TDac &d : dacs) {
        TIoRig rig(SetupWithPins(d.pins));
        rig.Boot();
        EXPECT_EQ(rig.Send(Frame({'I', 'A', 0x01, 0x00})), B({uint8_t(d.assigned ? 0x06 : 0x15)}));
    }
    // The analog channel count goes to the host with the digital inputs.
    TIoRig rig(SetupWithPins({{3, 124}, {4, 100}}));
    rig.firmware.Startup();
    EXPECT_EQ(rig.Calls("SetPortConfig"), std::vector<std::string>{"SetPortConfig(0800,8,4095)"});
}

TEST(PortIo, PowerKeyPinDrivesThePowerKeyState)
{
    // Power key on pin 4, active low; debounce 4 ticks.
    TSetup setup = SetupWithPins({{4, 140}});
    setup[simfw::setup::PowerKeyDebounce] = 4;
    TIoRig rig(setup);
    rig.app.digitalInputs[16] = true; // released
    rig.Boot();
    EXPECT_EQ(rig.Send(Frame({'P', '?'})), B({0x06, 0x00, 0x06}));
    rig.app.digitalInputs[16] = false; // held low
    rig.Ticks(6);
    EXPECT_EQ(rig.Send(Frame({'P', '?'})), B({0x06, 0x01, 0x06}));
    rig.app.digitalInputs[16] = true;
    rig.Ticks(6);
    EXPECT_EQ(rig.Send(Frame({'P', '?'})), B({0x06, 0x00, 0x06}));

    // Without a power-key pin the key is never pressed.
    TIoRig none(SetupWithPins({}));
    none.Boot();
    none.Ticks(10);
    EXPECT_EQ(none.Send(Frame({'P', '?'})), B({0x06, 0x00, 0x06}));
}

TEST(PortIo, KeyMatrixDebouncesAndReports)
{
    TIoRig rig;
    rig.Boot();
    // Column 2 is scanned every second tick; a press counts at the second
    // scan that sees it.
    rig.app.keyColumns[2] = 0x02;
    rig.Ticks(2);
    EXPECT_TRUE(rig.app.Channel(0).empty());
    rig.Ticks(2);
    EXPECT_EQ(rig.app.Channel(0), B({'K', 0x36, 0x06}));
    EXPECT_EQ(rig.Send(Frame({'I', 'K', '?'})), Cat(Cat(B({0x06, 0, 0, 0x02}), Bytes(13, 0)), B({0x06})));
    rig.app.keyColumns[2] = 0;
    rig.app.Clear();
    rig.Ticks(4);
    EXPECT_EQ(rig.app.Channel(0), B({'k', 0x36, 0x06}));

    // Pressed and released within one scan period: nothing.
    rig.app.Clear();
    rig.app.keyColumns[2] = 0x02;
    rig.Ticks(2);
    rig.app.keyColumns[2] = 0;
    rig.Ticks(8);
    EXPECT_TRUE(rig.app.Channel(0).empty());

    // Key reports off: nothing sent, IK? follows the keys.
    EXPECT_EQ(rig.Send(Frame({'I', 'K', 'R', 0})), B({0x06}));
    EXPECT_EQ(rig.app.io, std::vector<std::string>{"SetKeyboardState(1,0)"});
    rig.app.Clear();
    rig.app.keyColumns[8] = 0x80;
    rig.Ticks(4);
    EXPECT_TRUE(rig.app.Channel(0).empty());
    EXPECT_EQ(rig.firmware.Ports().StableKeys()[8], 0x80);
    EXPECT_EQ(rig.Send(Frame({'I', 'K', 'R', 1})), B({0x06}));

    // Keyboard off: no scan at all.
    EXPECT_EQ(rig.Send(Frame({'I', 'K', 'E', 0})), B({0x06}));
    rig.app.Clear();
    rig.app.keyColumns[0] = 0x01;
    rig.Ticks(6);
    EXPECT_TRUE(rig.app.Channel(0).empty());
    EXPECT_EQ(rig.firmware.Ports().StableKeys()[0], 0);
    EXPECT_EQ(rig.Send(Frame({'I', 'K', 'E', 1})), B({0x06}));
    rig.app.Clear();
    rig.Ticks(4);
    EXPECT_EQ(rig.app.Channel(0), B({'K', 0x31, 0x06}));
    EXPECT_EQ(rig.Error(Frame({'I', 'K', 'E', 2})), 1004);
}

TEST(PortIo, KeyReportsWaitForRoomAndForTheStartupStep)
{
    // Before the start-up step the reports are dropped unsent.
    TIoRig rig;
    rig.firmware.SetPanelConfig(143, 0xFEBF, 800, 480);
    rig.firmware.Startup();
    rig.app.keyColumns[0] = 0x01;
    rig.Ticks(4);
    EXPECT_TRUE(rig.app.Channel(0).empty());
    EXPECT_EQ(rig.firmware.Ports().StableKeys()[0], 0x01);
    rig.Ticks(6);
    EXPECT_TRUE(rig.firmware.StartupDone());
    EXPECT_TRUE(rig.app.Channel(0).empty());
    rig.app.keyColumns[0] = 0;
    rig.Ticks(4);
    EXPECT_EQ(rig.app.Channel(0), B({'k', 0x31, 0x06}));

    // Six keys at once: the 16-byte ring takes five reports; the sixth is
    // sent at a later scan, and none is lost or cut.
    rig.app.Clear();
    for (int c = 0; c < 6; ++c)
        rig.app.keyColumns[c] = 0x01;
    rig.Ticks(3);
    // The ring took five reports at the scan that acted; the sixth waited.
    EXPECT_EQ(rig.firmware.Ports().StableKeys()[5], 0);
    rig.Ticks(4);
    const Bytes expected = {'K', 0x31, 6, 'K', 0x32, 6, 'K', 0x33, 6, 'K', 0x41, 6, 'K', 0x41, 6, 'K', 0x51, 6};
    EXPECT_EQ(rig.app.Channel(0), expected);
}

TEST(PortIo, PwmAndRelays)
{
    TIoRig rig;
    rig.Boot();
    EXPECT_EQ(rig.Send(Frame({'I', 'P', 0, 0, 0, 0x03, 0xE8, 0x13, 0x88})), B({0x06}));
    EXPECT_EQ(rig.app.io, std::vector<std::string>{"SetPwm(0,1000,5000)"});
    EXPECT_EQ(rig.Send(Frame({'I', 'P', 1, 0x00, 0x64})), B({0x06}));
    EXPECT_EQ(rig.app.io, std::vector<std::string>{"SetPwm(1,1000,100)"});

    EXPECT_EQ(rig.Send(Frame({'I', 'R', 1, 2})), B({0x06}));
    EXPECT_EQ(rig.app.io, std::vector<std::string>{"SetPwmMode(1,1)"});
    EXPECT_EQ(rig.Send(Frame({'I', 'R', 1, 0})), B({0x06}));
    EXPECT_EQ(rig.app.io, (std::vector<std::string>{"SetPwmMode(1,0)", "SetPwmLevel(1,0)"}));

    // One-shot: on now, off 100 ticks later.
    EXPECT_EQ(rig.Send(Frame({'I', 'r', 0, 1, 0x00, 0x64})), B({0x06}));
    EXPECT_EQ(rig.app.io, std::vector<std::string>{"SetPwmLevel(0,1)"});
    rig.app.Clear();
    rig.Ticks(99);
    EXPECT_TRUE(rig.app.io.empty());
    rig.Ticks(1);
    EXPECT_EQ(rig.app.io, std::vector<std::string>{"SetPwmLevel(0,0)"});
    EXPECT_EQ(rig.firmware.Ports().RelayMode(0), 0);

    // A one-shot from PWM ends in off, leaving PWM mode first; IR cancels
    // a pending one-shot.
    EXPECT_EQ(rig.Send(Frame({'I', 'r', 1, 2, 0x00, 0x05})), B({0x06}));
    rig.app.Clear();
    rig.Ticks(5);
    EXPECT_EQ(rig.app.io, (std::vector<std::string>{"SetPwmMode(1,0)", "SetPwmLevel(1,0)"}));
    EXPECT_EQ(rig.Send(Frame({'I', 'r', 0, 1, 0x00, 0x05})), B({0x06}));
    EXPECT_EQ(rig.Send(Frame({'I', 'R', 0, 1})), B({0x06}));
    rig.app.Clear();
    rig.Ticks(10);
    EXPECT_TRUE(rig.app.io.empty());
    EXPECT_EQ(rig.firmware.Ports().RelayMode(0), 1);

    struct TCase {
        const char *name;
        Bytes command;
        uint16_t error;
    };
    const TCase errors[] = {
        {"frequency 1000001", Frame({'I', 'P', 0, 0x00, 0x0F, 0x42, 0x41, 0x13, 0x88}), 1023},
        {"frequency 0", Frame({'I', 'P', 0, 0, 0, 0, 0, 0x13, 0x88}), 1023},
        {"duty 0", Frame({'I', 'P', 0, 0, 0, 0x03, 0xE8, 0, 0}), 1024},
        {"duty 10000", Frame({'I', 'P', 0, 0, 0, 0x03, 0xE8, 0x27, 0x10}), 1024},
        {"second channel duty 10000", Frame({'I', 'P', 1, 0x27, 0x10}), 1024},
        {"one-shot time 0", Frame({'I', 'r', 0, 1, 0, 0}), 1006},
        {"relay 2", Frame({'I', 'R', 2, 0}), 1025},
        {"mode 3", Frame({'I', 'R', 0, 3}), 1026},
        {"one-shot relay 2", Frame({'I', 'r', 2, 0, 0, 1}), 1025},
    };
    for (const TCase &c : errors) {
        rig.app.Clear();
        EXPECT_EQ(rig.Error(c.command), c.error) << c.name;
        EXPECT_TRUE(rig.Calls("SetPwm").empty()) << c.name;
    }
}

TEST(PortIo, RelaysFromTheSetupAtStartAndReset)
{
    TSetup setup = DefaultSetup();
    setup[simfw::setup::Relay0] = 1;
    setup[simfw::setup::Relay1] = 2; // anything but 1 is off
    TIoRig rig(setup);
    rig.Boot();
    EXPECT_EQ(rig.firmware.Ports().RelayMode(0), 1);
    EXPECT_EQ(rig.firmware.Ports().RelayMode(1), 0);
    EXPECT_EQ(rig.Send(Frame({'I', 'R', 1, 2})), B({0x06}));
    rig.app.Clear();
    EXPECT_EQ(rig.Send(Frame({'!'})), B({0x06}));
    EXPECT_EQ(rig.Calls("SetPwm"),
              (std::vector<std::string>{"SetPwmLevel(0,1)", "SetPwmMode(1,0)", "SetPwmLevel(1,0)"}));
}
