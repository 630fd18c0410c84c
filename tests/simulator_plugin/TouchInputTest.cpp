// The touch layer in the firmware core: the host's events on their way to
// the firmware thread, the touch controller set-up in the EEPROM, and the
// scaling and name rules of field reports.
#include "FirmwareFixture.h"

#include "simulator_plugin/touch/TouchInput.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace simtest;
using simfw::TTouchInput;

TEST(TouchEvents, HostEventsAreMergedAndBoundedOnTheirWayToTheFirmwareThread)
{
    TFirmwareRig rig;
    rig.Boot();
    std::vector<std::tuple<char, int, int>> seen;
    rig.firmware.Services().touchInput = [&](char letter, int x, int y) { seen.emplace_back(letter, x, y); };
    // Consecutive moves collapse into the newest; a press between them
    // keeps both sides.
    EXPECT_EQ(rig.firmware.TouchEvent(0, 1, 1), 1);
    EXPECT_TRUE(rig.firmware.HostFingerDown());
    for (int i = 0; i < 10; ++i)
        rig.firmware.TouchEvent(1, 10 + i, 20);
    rig.firmware.TouchEvent(2, 30, 30);
    EXPECT_FALSE(rig.firmware.HostFingerDown());
    rig.firmware.TouchEvent(1, 40, 40);
    rig.firmware.TouchEvent(1, 41, 41);
    rig.firmware.LoopOnce();
    const std::vector<std::tuple<char, int, int>> expected = {
        {'K', 1, 1}, {'M', 19, 20}, {'k', 30, 30}, {'M', 41, 41}};
    EXPECT_EQ(seen, expected);

    // A full queue drops the new event, never an older one.
    seen.clear();
    for (int i = 0; i < 64; ++i)
        rig.firmware.TouchEvent(i % 2 == 0 ? 0 : 2, i, 0);
    rig.firmware.TouchEvent(0, 999, 0);
    rig.firmware.LoopOnce();
    ASSERT_EQ(seen.size(), 64u);
    EXPECT_EQ(std::get<1>(seen.back()), 63);
}

TEST(TouchSetup, CheckTouchSetupKeepsASoundSetupAndRepairsADamagedOne)
{
    struct TCase {
        const char *name;
        Bytes bytes; // EEPROM 4..8
        bool sound;
    };
    const TCase cases[] = {
        {"two fingers", B({2, 40, 30, 20, 92}), true},
        {"one finger, defaults", B({1, 30, 20, 0, 51}), true},
        {"five fingers, sum wraps", B({5, 255, 255, 255, (5 + 3 * 255) & 0xFF}), true},
        {"erased", B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), false},
        {"no finger", B({0, 40, 30, 20, 90}), false},
        {"six fingers", B({6, 40, 30, 20, 96}), false},
        {"check byte off by one", B({2, 40, 30, 20, 93}), false},
    };
    const Bytes defaults = B({1, 30, 20, 0, 51});
    for (const TCase &c : cases) {
        // A panel type without a record: the fixed defaults.
        TFirmwareRig rig;
        rig.Boot(200);
        std::copy(c.bytes.begin(), c.bytes.end(), rig.eeprom.begin() + 4);
        rig.firmware.Touch().CheckTouchSetup(false);
        EXPECT_EQ(Bytes(rig.eeprom.begin() + 4, rig.eeprom.begin() + 9), c.sound ? c.bytes : defaults) << c.name;
        // Forced, the defaults are always written.
        rig.firmware.Touch().CheckTouchSetup(true);
        EXPECT_EQ(Bytes(rig.eeprom.begin() + 4, rig.eeprom.begin() + 9), defaults) << c.name;
        EXPECT_EQ(rig.firmware.Touch().FingersReported(), 1) << c.name;
    }
}

TEST(TouchSetup, EpdWritesTheDefaultsAndTsnFollowsTheControllerKind)
{
    TFirmwareRig rig(simfw::kModelQKT6390);
    rig.Boot();
    std::copy_n(B({2, 40, 30, 20, 92}).begin(), 5, rig.eeprom.begin() + 4);
    EXPECT_EQ(rig.Send(B({0xAA, 'E', 'P', 'D'})), B({0x06}));
    EXPECT_EQ(Bytes(rig.eeprom.begin() + 4, rig.eeprom.begin() + 9), B({1, 30, 20, 0, 51}));

    // Resistive: one finger only.
    EXPECT_FALSE(rig.firmware.Touch().Capacitive());
    EXPECT_EQ(rig.Send(B({0xAA, 'T', 'N', '?'})), B({0x06, 0x01, 0x06}));
    for (int fingers : {0, 2, 3, 6}) {
        EXPECT_EQ(rig.Send(B({0xAA, 'T', 'S', 'N', fingers})), B({0x15})) << fingers;
        EXPECT_EQ(rig.LastErrorViaQuery(), 1005) << fingers;
    }
    EXPECT_EQ(rig.Send(B({0xAA, 'T', 'S', 'N', 1})), B({0x06}));
    EXPECT_EQ(rig.Send(B({0xAA, 'T', 'N', '?'})), B({0x06, 0x01, 0x06}));
}

TEST(TouchFields, NamesKeepAtMost32Characters)
{
    char name[TTouchInput::kNameSize + 1];
    std::memset(name, 'x', sizeof(name));
    const std::string longName(255, 'n');
    TTouchInput::KeepName(name, reinterpret_cast<const uint8_t *>(longName.c_str()));
    EXPECT_EQ(std::string(name), std::string(32, 'n'));
    TTouchInput::KeepName(name, reinterpret_cast<const uint8_t *>("abc"));
    EXPECT_EQ(std::string(name), "abc");
    EXPECT_EQ(name[32], 0);
    TTouchInput::KeepName(name, nullptr);
    EXPECT_EQ(std::string(name), "");
}
