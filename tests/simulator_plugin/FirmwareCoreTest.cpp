// The firmware core linked directly: conversations, packets, parser, rings,
// utilities, clock, power states and resets, with manual ticks.
#include "FirmwareFixture.h"

#include "simulator_plugin/display/PanelTable.h"
#include "simulator_plugin/firmware/BuiltinSetup.h"
#include "simulator_plugin/firmware/ByteRing.h"
#include "simulator_plugin/firmware/FirmwareClock.h"
#include "simulator_plugin/firmware/Utilities.h"

#include <gtest/gtest.h>

#include <random>

using namespace simtest;

namespace {

// One named request and the exact bytes the booted rig must answer; the name only labels a failed
// expectation.
struct TConversation {
    const char *name;
    Bytes request;
    Bytes reply;
};

// Wraps a text reply between acknowledge bytes. For example, Framed(Text("5.70")) gives 0x06 '5'
// '.' '7' '0' 0x06, six bytes.
Bytes Framed(const Bytes &inner) { return Cat(Cat(B({0x06}), inner), B({0x06})); }

} // namespace

TEST(FirmwareConversation, AnswersTheQueriesByteExact)
{
    // All rows run in list order against one booted rig, so a row that changes state, such as the
    // accepted IB, is seen by the rows after it. Numbers in replies go high byte first: the EEPROM
    // size 0x0F,0xB0 is 4016, and the input buffer 0x04,0x00 is 1024. The IB rate is four bytes
    // after the interface byte: 0x0001C200 is 115200 and is accepted, while 0x00003840 is 14400
    // and is refused.
    const std::vector<TConversation> cases = {
        {"nop", B({0xAA, 0x27}), B({0x06})},
        {"version", B({0xAA, '?', 'V'}), Framed(Text("5.70"))},
        {"input buffer", B({0xAA, '?', 'Q'}), B({0x06, 0x04, 0x00, 0x06})},
        {"eeprom size", B({0xAA, 'E', '?'}), B({0x06, 0x0F, 0xB0, 0x06})},
        {"simulator", B({0xAA, '?', 'm'}), B({0x06, 0x01, 0x06})},
        {"java", B({0xAA, '?', 'J'}), B({0x06, 0x01, 0x06})},
        {"hardware", B({0xAA, '?', 'H'}), Framed(Text("1.0"))},
        {"name", B({0xAA, '?', 'C'}), Framed(Text("QKM7550"))},
        {"serial", B({0xAA, '?', 'S'}), Framed(Bytes(24, '0'))},
        {"flags", B({0xAA, '?', 'F'}), B({0x06, 0xFE, 0xBF, 0x06})},
        {"fixed contrast", B({0xAA, 'C', '?', 'X'}), B({0x06, 0x01, 0x06})},
        {"doubled introducer while idle", B({0xAA, 0xAA, 0x27}), B({0x06})},
        {"banner", B({0xAA, '?', 'I'}), Framed(Text("Vyla Firmware V5.70 (c) Talvener"))},
        {"identification", B({0xAA, '?', 'M'}), Framed(Text("Vyla Firmware"))},
        {"error detail", B({0xAA, '?', 'e'}), B({0x06, 0x00, 0x00, 0x00, 0x00, 0x06})},
        {"no second setup", B({0xAA, '?', 'l', 's'}), B({0x15})},
        {"orientation out of range", B({0xAA, 'C', 'O', 0x04}), B({0x15})},
        {"power notification switch", B({0xAA, 'P', 'N', 0x02}), B({0x15})},
        {"baud rate unknown", B({0xAA, 'I', 'B', 0x02, 0x00, 0x00, 0x38, 0x40}), B({0x15})},
        {"interface above 2", B({0xAA, 'I', 'B', 0x03, 0x00, 0x01, 0xC2, 0x00}), B({0x15})},
        {"baud rate known", B({0xAA, 'I', 'B', 0x01, 0x00, 0x01, 0xC2, 0x00}), B({0x06})},
        {"enabled ports", B({0xAA, 'I', 'C', '?'}), B({0x06, 0x7E, 0x06})},
        {"current port", B({0xAA, 'I', '?', 'C'}), B({0x06, 0x03, 0x06})},
        {"power state", B({0xAA, 'P', '?'}), B({0x06, 0x00, 0x06})},
        {"screen count 800x480", B({0xAA, 'M', 'S', '?'}), B({0x06, 0x08, 0x06})},
        {"touch query only on QKT63", B({0xAA, '?', 'T', 'M'}), B({0x15})},
        {"encoder only on QKT63", B({0xAA, 'I', 'E', 0x01}), B({0x15})},
    };
    // Boot must run before any Send so that the firmware has loaded its setup and panel.
    TFirmwareRig rig;
    rig.Boot();
    for (const TConversation &c : cases)
        EXPECT_EQ(rig.Send(c.request), c.reply) << c.name;
}

// Each command leaves its own code, which is read back before the next command is sent. The
// success row comes right after the unknown command, so it shows that a nop clears 1001 back to 0
// rather than leaving it in place.
TEST(FirmwareConversation, ErrorCodesFollowEachCommand)
{
    struct TCase {
        const char *name;
        Bytes request;
        uint16_t error;
    };
    const std::vector<TCase> cases = {
        {"unknown command", B({0xAA, 'C', 'Z'}), 1001},
        {"success", B({0xAA, 0x27}), 0},
        {"no second setup", B({0xAA, '?', 'l', 's'}), 1209},
        {"baud rate", B({0xAA, 'I', 'B', 0x02, 0x00, 0x00, 0x38, 0x40}), 1016},
        {"interface", B({0xAA, 'I', 'B', 0x03, 0x00, 0x00, 0x25, 0x80}), 1017},
        {"switch", B({0xAA, 'P', 'N', 0x02}), 1004},
        {"orientation", B({0xAA, 'C', 'O', 0x04}), 1005},
        {"eeprom address", B({0xAA, 'E', 'R', 0x0F, 0xB0}), 1050},
        {"no Java binary", B({0xAA, 'O', 'V', 'S'}), 1400},
        {"debug start without a binary", B({0xAA, '|', 'J', 'S'}), 1400},
    };
    TFirmwareRig rig;
    rig.Boot();
    for (const TCase &c : cases) {
        rig.Send(c.request);
        EXPECT_EQ(rig.LastErrorViaQuery(), c.error) << c.name;
    }
}

TEST(FirmwareConversation, QKT6390AnswersItsOwnRows)
{
    // The model constants passed to the rig decide the version texts and which command rows exist.
    // On this model IE accepts 1 and refuses 2 with 1004, the same code a bad PN switch gets.
    TFirmwareRig rig(simfw::kModelQKT6390);
    rig.Boot();
    EXPECT_EQ(rig.Send(B({0xAA, '?', 'V'})), Framed(Text("5.08")));
    EXPECT_EQ(rig.Send(B({0xAA, '?', 'H'})), Framed(Text("3.0")));
    EXPECT_EQ(rig.Send(B({0xAA, 'I', 'E', 0x01})), B({0x06}));
    EXPECT_EQ(rig.Send(B({0xAA, 'I', 'E', 0x02})), B({0x15}));
    EXPECT_EQ(rig.LastErrorViaQuery(), 1004);
}

// `?TM` tells the kind of touch screen, which the panel properties name and
// which decides whether they show the PCAP tuning.
TEST(FirmwareConversation, QKT6390AnswersTheTouchTypeOfItsPanel)
{
    // The two flag words differ only in bit 0x0100 (0xFFBF against 0xFEBF), and clearing that bit
    // turns the answer to 0 on any panel. With the bit set, panel 153 answers 2, while the test
    // panel and panel 143 answer 1.
    struct TCase {
        const char *name;
        uint8_t type;
        uint16_t flags;
        uint8_t answer;
    } cases[] = {
        {"PCAP panel with touch", 153, 0xFFBF, 2},
        {"PCAP panel, touch off in the flags", 153, 0xFEBF, 0},
        {"resistive test panel with touch", simfw::kTestPanelId, 0xFFBF, 1},
        {"resistive test panel, touch off", simfw::kTestPanelId, 0xFEBF, 0},
        {"panel unknown to this build, with touch", 143, 0xFFBF, 1},
    };
    for (const TCase &c : cases) {
        // The panel and flags are fixed at Boot, so each row needs a rig of its own.
        TFirmwareRig rig(simfw::kModelQKT6390);
        rig.Boot(c.type, c.flags, 800, 480);
        EXPECT_EQ(rig.Send(B({0xAA, '?', 'T', 'M'})), B({0x06, c.answer, 0x06})) << c.name;
    }
    // The other build has no such row.
    TFirmwareRig other(simfw::kModelQKM7550);
    other.Boot(159, 0xFFBF, 1024, 600);
    // On the QKM7550 build the missing row is treated like any unknown command: 0x15 now and 1001
    // afterwards.
    EXPECT_EQ(other.Send(B({0xAA, '?', 'T', 'M'})), B({0x15}));
    EXPECT_EQ(other.LastErrorViaQuery(), 1001);
}

TEST(FirmwareParser, CommandCutShortByANewIntroducerIsRejectedThenTheNewOneRuns)
{
    TFirmwareRig rig;
    rig.Boot();
    // ER waits for two address bytes; a new command arrives after one.
    EXPECT_EQ(rig.Send(B({0xAA, 'E', 'R', 0x00, 0xAA, '?', 'm'})), B({0x15, 0x06, 0x01, 0x06}));
    rig.Send(B({0xAA, 'E', 'R', 0x00}));
    // The cut-short ER leaves its code behind, and ?E returns it high byte first: 0x03,0xE9 is
    // 1001.
    EXPECT_EQ(rig.Send(B({0xAA, '?', 'E'})), B({0x15, 0x06, 0x03, 0xE9, 0x06}));
}

TEST(FirmwareParser, MatchesLettersSelectorsAndArguments)
{
    struct TCase {
        const char *name;
        Bytes request;
        Bytes reply;
        uint16_t error;
    };
    // Each row checks both the reply and the code the row leaves, so an accepted row must also
    // show 0.
    const std::vector<TCase> cases = {
        // CGA shares two letters with CG= (terminal mode); C Z matches nothing.
        {"CGA with arguments", B({0xAA, 'C', 'G', 'A', 1, 0, 2, 0, 3}), B({0x06}), 0},
        {"C Z", B({0xAA, 'C', 'Z'}), B({0x15}), 1001},
        {"IP selector 0", B({0xAA, 'I', 'P', 0, 0, 0, 0x03, 0xE8, 0x13, 0x88}), B({0x06}), 0},
        {"IP selector 1", B({0xAA, 'I', 'P', 1, 0x13, 0x88}), B({0x06}), 0},
        {"IP selector 2", B({0xAA, 'I', 'P', 2}), B({0x15}), 1001},
        {"first letter below 0x20", B({0xAA, 0x05}), B({0x15}), 1001},
    };
    TFirmwareRig rig;
    rig.Boot();
    for (const TCase &c : cases) {
        EXPECT_EQ(rig.Send(c.request), c.reply) << c.name;
        EXPECT_EQ(rig.LastErrorViaQuery(), c.error) << c.name;
    }
    // CG= still resolves after CGA ran, so the shared letters do not stick to the longer row.
    EXPECT_EQ(rig.Send(B({0xAA, 'C', 'G', '='})), B({0x06}));
}

TEST(FirmwareParser, ArgumentsAreConsumedExactly)
{
    // Without its last byte a frame stays open (no answer); the last byte
    // completes it and the frame is answered.
    struct TCase {
        const char *name;
        Bytes frame;
    };
    const std::vector<TCase> cases = {
        {"number 5 ends the command", B({0xAA, 'G', 0x00, 0x05})},
        {"0xFFFF announces a text", Cat(B({0xAA, 'G', 0xFF, 0xFF}), Cat(Text("abc"), B({0})))},
        {"number or name: 0xFFFF is a number", B({0xAA, 'O', 'E', 0xFF, 0xFF})},
        {"number or name: 0xFFFE announces a name", Cat(B({0xAA, 'O', 'E', 0xFF, 0xFE}), Cat(Text("m"), B({0})))},
        {"text of exactly 255 bytes", Cat(B({0xAA, 'X', 'S', 'O'}), Bytes(255, 'x'))},
        {"IP selector 0 long and word", B({0xAA, 'I', 'P', 0, 0, 0, 0x03, 0xE8, 0x13, 0x88})},
        {"IP selector 1 word", B({0xAA, 'I', 'P', 1, 0x13, 0x88})},
        {"word 0x00AA doubled on the wire", B({0xAA, 'D', 'C', 0x00, 0xAA, 0xAA})},
        {"eight arguments", B({0xAA, 'A', 'P', 'G', 1, 0, 2, 3, 4, 5, 6, 7, 8})},
    };
    TFirmwareRig rig;
    rig.Boot();
    for (const TCase &c : cases) {
        // Everything but the last byte must produce no reply at all. Any early answer would mean
        // the parser closed the frame too soon.
        const Bytes head(c.frame.begin(), c.frame.end() - 1);
        EXPECT_EQ(rig.Send(head), Bytes()) << c.name;
        const Bytes answer = rig.Send(Bytes(1, c.frame.back()));
        // Either acknowledge or refusal passes, because this test checks only where the frame
        // ends, not whether the command succeeds.
        EXPECT_TRUE(answer == B({0x15}) || answer == B({0x06})) << c.name;
    }
    // The zero after a 255-byte text is ignored, not taken as a command.
    rig.Send(Cat(B({0xAA, 'X', 'S', 'O'}), Bytes(255, 'x')));
    EXPECT_EQ(rig.Send(B({0x00, 0x27})), Bytes());
}

TEST(FirmwarePackets, BlockRepliesArriveInPacketsOfAtMost64Bytes)
{
    struct TCase {
        const char *name;
        Bytes request;
        std::vector<size_t> sizes;
    };
    // The sizes add up to the reply lengths: 64*3+41+1 is 234 and 64*5+55+1 is 376, the same
    // lengths the next test asserts. The device block is 64+61+1, which is 126.
    const std::vector<TCase> cases = {
        {"panel information", B({0xAA, '?', 'c'}), {64, 64, 64, 41, 1}},
        {"device information", B({0xAA, '?', 'D'}), {64, 61, 1}},
        {"setup table", B({0xAA, '?', 's'}), {64, 64, 64, 64, 64, 55, 1}},
    };
    TFirmwareRig rig;
    rig.Boot();
    for (const TCase &c : cases) {
        rig.Send(c.request);
        std::vector<size_t> sizes;
        // Only channel 0, the reply channel, is inspected here.
        for (const Bytes &packet : rig.app.packets[0])
            sizes.push_back(packet.size());
        EXPECT_EQ(sizes, c.sizes) << c.name;
    }
}

TEST(FirmwarePackets, PanelInformationCarriesTheConfiguredPanel)
{
    TFirmwareRig rig;
    rig.Boot(143, 0xFEBF, 800, 480);
    const Bytes reply = rig.Send(B({0xAA, '?', 'c'}));
    ASSERT_EQ(reply.size(), 234u);
    // The block starts after the leading 0x06. Its words are stored low byte first, unlike the
    // numbers in query replies, so the flags 0xFEBF appear as 0xBF then 0xFE, and the width 800
    // appears as 0x20,0x03.
    const uint8_t *block = reply.data() + 1;
    EXPECT_EQ(block[0], 0xBF);
    EXPECT_EQ(block[1], 0xFE);
    EXPECT_EQ(block[3], 0x10);
    // The model name is read as a zero-terminated string starting at byte 4 of the block.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(block + 4)), "QKM7550");
    EXPECT_EQ(block[12], 143);
    EXPECT_EQ(block[13] | block[14] << 8, 800);
    EXPECT_EQ(block[15] | block[16] << 8, 480);

    const Bytes setup = rig.Send(B({0xAA, '?', 's'}));
    ASSERT_EQ(setup.size(), 376u);
    EXPECT_EQ(setup[1], 143);
    EXPECT_EQ(setup[2] | setup[3] << 8, 800);
    EXPECT_EQ(setup[4] | setup[5] << 8, 480);
    // The setup reply's panel type, width and height match EEPROM bytes 4016 to 4020. The setup
    // therefore sits at 4016, exactly where the reported user size ends, which is why EW at 0x0FB0
    // is refused.
    EXPECT_EQ(Bytes(setup.begin() + 1, setup.begin() + 6), Bytes(rig.eeprom.begin() + 4016, rig.eeprom.begin() + 4021));
}

TEST(FirmwareEeprom, ReadWriteAndErase)
{
    TFirmwareRig rig;
    rig.Boot();
    // The address is 0x0010, that is 16. The single data byte 0xAA has to be doubled on the wire
    // so that it is not read as an introducer.
    EXPECT_EQ(rig.Send(B({0xAA, 'E', 'W', 0x00, 0x10, 0xAA, 0xAA})), B({0x06}));
    EXPECT_EQ(rig.eeprom[16], 0xAA);
    EXPECT_EQ(rig.Send(B({0xAA, 'E', 'R', 0x00, 0x10})), B({0x06, 0xAA, 0x06}));
    rig.eeprom[4015] = 0x5A;
    // The address 0x0FAF is 4015, the last byte the ER and EW commands accept.
    EXPECT_EQ(rig.Send(B({0xAA, 'E', 'R', 0x0F, 0xAF})), B({0x06, 0x5A, 0x06}));
    // The address is refused as soon as it arrives, before any data byte, so the reply comes with
    // no value sent.
    EXPECT_EQ(rig.Send(B({0xAA, 'E', 'W', 0x0F, 0xB0})), B({0x15}));
    EXPECT_EQ(rig.LastErrorViaQuery(), 1050);

    for (int i = 4; i <= 8; ++i)
        rig.eeprom[i] = uint8_t(i);
    for (int i = 4032; i < 4096; ++i)
        rig.eeprom[i] = uint8_t(i);
    // EE= sets the user bytes to 0xFF. Bytes 0 to 3 and the panel type at 4016 come back with
    // setup values, and 4032 to 4095 must stay untouched.
    EXPECT_EQ(rig.Send(B({0xAA, 'E', 'E', '='})), B({0x06}));
    for (int i = 4; i <= 8; ++i)
        EXPECT_EQ(rig.eeprom[i], 0xFF) << i;
    // ASSERT stops at the first wrong byte instead of reporting all 64.
    for (int i = 4032; i < 4096; ++i)
        ASSERT_EQ(rig.eeprom[i], uint8_t(i)) << i;
    EXPECT_EQ(rig.eeprom[0], 128); // contrast from the setup
    EXPECT_EQ(rig.eeprom[1], 15);
    EXPECT_EQ(rig.eeprom[2], 1);
    EXPECT_EQ(rig.eeprom[3], 128);
    EXPECT_EQ(rig.eeprom[4016], 143);
}

TEST(FirmwareInterfaces, DisabledHostInterfaceIgnoresBytesUntilItsTimeRunsOut)
{
    TFirmwareRig rig;
    rig.Boot();
    // The word 0x0064 is 100 ticks. During that time even a nop gets no answer.
    EXPECT_EQ(rig.Send(B({0xAA, 'I', 'C', 'D', 0x76, 0x00, 0x64})), B({0x06}));
    EXPECT_EQ(rig.Send(B({0xAA, 0x27})), Bytes());
    // After 99 ticks the interface is still ignoring bytes. The 100th tick below is the first at
    // which the nop is acknowledged.
    for (int i = 0; i < 99; ++i)
        rig.TickOnce();
    EXPECT_EQ(rig.Send(B({0xAA, 0x27})), Bytes());
    rig.TickOnce();
    EXPECT_EQ(rig.Send(B({0xAA, 0x27})), B({0x06}));
}

TEST(FirmwareReset, OrientationCommandAddsTheSetupOrientation)
{
    uint8_t setup[simfw::kSetupTableSize];
    std::memcpy(setup, simfw::kBuiltinSetup1, sizeof(setup));
    // The built-in setup table is constant, so a copy is changed to start the rig at orientation
    // 3.
    setup[simfw::setup::Orientation] = 3;
    TFirmwareRig rig(simfw::kModelQKM7550, setup);
    rig.Boot();
    EXPECT_EQ(rig.firmware.Orientation(), 3);
    // A CO argument is added to the setup orientation modulo 4: 1+3 gives 0 and 0+3 gives 3. At 3
    // the width reads 480, and at 0 it reads 800.
    EXPECT_EQ(rig.Send(B({0xAA, 'C', 'O', 0x01})), B({0x06}));
    EXPECT_EQ(rig.firmware.Orientation(), 0);
    ASSERT_FALSE(rig.app.orientations.empty());
    EXPECT_EQ(rig.app.orientations.back(), 0);
    EXPECT_EQ(rig.firmware.DisplayWidth(), 800);
    EXPECT_EQ(rig.Send(B({0xAA, 'C', 'O', 0x00})), B({0x06}));
    EXPECT_EQ(rig.app.orientations.back(), 3);
    EXPECT_EQ(rig.firmware.DisplayWidth(), 480);
    EXPECT_EQ(rig.Send(B({0xAA, '!'})), B({0x06}));
    EXPECT_EQ(rig.Send(B({0xAA, '$'})), B({0x06}));
}

TEST(FirmwareReset, RebootRestartsOnThe23rdTickAfterItsAcknowledge)
{
    TFirmwareRig rig;
    rig.Boot();
    EXPECT_EQ(rig.Send(B({0xAA, '#'})), B({0x06}));
    int ticks = 0;
    // The cap of 100 ticks keeps a missing restart from hanging the test. Pump runs the firmware
    // loop after each tick so that the restart flag can be raised.
    while (!rig.firmware.RestartRequested() && ticks < 100) {
        rig.TickOnce();
        rig.Pump();
        ++ticks;
    }
    EXPECT_EQ(ticks, 23);
    EXPECT_TRUE(rig.firmware.StopRequested());
    // The display is powered off exactly once on the way to the restart.
    ASSERT_EQ(rig.app.displayPower.size(), 1u);
    EXPECT_FALSE(rig.app.displayPower[0]);
}

TEST(FirmwareScreens, BufferCountStaysClearOfTheJavaWindow)
{
    struct TCase {
        uint16_t width, height;
        int screens;
    };
    // A 0x0 panel and a 2048x2048 panel both get no screen buffers.
    const TCase cases[] = {{640, 480, 8}, {800, 480, 8}, {800, 600, 6}, {1024, 600, 4}, {1280, 800, 2},
                           {2048, 2048, 0}, {0, 0, 0}};
    for (const TCase &c : cases) {
        TFirmwareRig rig;
        rig.Boot(143, 0xFFFF, c.width, c.height);
        EXPECT_EQ(rig.firmware.ScreenBufferCount(), c.screens) << c.width << "x" << c.height;
        // With no buffers the firmware also reports a display width of 0.
        if (c.screens == 0) {
            EXPECT_EQ(rig.firmware.DisplayWidth(), 0);
        }
    }
}

TEST(FirmwarePower, WatchdogWithoutFeedingPulsesTheResetOutput)
{
    TFirmwareRig rig;
    std::vector<std::string> messages;
    rig.firmware.Services().showSystemMessage = [&](const char *text) { messages.push_back(text); };
    rig.Boot();
    // PW takes a word of ticks, so 0x00,100 arms a watchdog of 100 ticks.
    EXPECT_EQ(rig.Send(B({0xAA, 'P', 'W', 0x00, 100})), B({0x06}));
    for (int i = 0; i < 99; ++i)
        rig.TickOnce();
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(rig.firmware.SpecialOutput(18));
    rig.TickOnce();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Watchdog Reset");
    // Special output 18 carries the reset pulse.
    EXPECT_TRUE(rig.firmware.SpecialOutput(18));
    // The pulse lasts the setup's reset impulse (20 ticks), once.
    for (int i = 0; i < 20; ++i)
        rig.TickOnce();
    EXPECT_FALSE(rig.firmware.SpecialOutput(18));
    // The extra 200 ticks show that the watchdog does not re-arm after it fires, because no second
    // message appears.
    for (int i = 0; i < 200; ++i)
        rig.TickOnce();
    EXPECT_EQ(messages.size(), 1u);
}

TEST(FirmwarePower, CommandsDriveThePowerOutputs)
{
    TFirmwareRig rig;
    std::vector<std::string> messages;
    rig.firmware.Services().showSystemMessage = [&](const char *text) { messages.push_back(text); };
    rig.Boot();
    EXPECT_EQ(rig.Send(B({0xAA, 'P', 'W', 0x00, 10})), B({0x06}));
    // Feeding with Pw every 9 ticks keeps a 10-tick watchdog from firing across 45 ticks.
    for (int i = 0; i < 5; ++i) {
        for (int t = 0; t < 9; ++t)
            rig.TickOnce();
        EXPECT_EQ(rig.Send(B({0xAA, 'P', 'w'})), B({0x06}));
    }
    EXPECT_TRUE(messages.empty());
    // A PW of 0 here stops the later 'P' commands from meeting a running watchdog.
    EXPECT_EQ(rig.Send(B({0xAA, 'P', 'W', 0x00, 0x00})), B({0x06}));
    EXPECT_EQ(rig.Send(B({0xAA, 'P', 'U', '='})), B({0x06}));
    EXPECT_TRUE(rig.firmware.SpecialOutput(19));
    EXPECT_EQ(rig.Send(B({0xAA, 'P', 'U', 'C'})), B({0x06}));
    EXPECT_FALSE(rig.firmware.SpecialOutput(19));
    EXPECT_EQ(rig.Send(B({0xAA, 'P', 'u', '='})), B({0x06}));
    EXPECT_TRUE(rig.firmware.SpecialOutput(19));
    EXPECT_EQ(rig.Send(B({0xAA, 'P', 'S', 0x01})), B({0x06}));
    EXPECT_TRUE(rig.firmware.SpecialOutput(20));
    EXPECT_EQ(rig.Send(B({0xAA, 'P', '!', '='})), B({0x06}));
    EXPECT_TRUE(rig.firmware.SpecialOutput(18));
    // Only PU and P! are followed by message checks, and the two texts are checked in the order
    // they were shown.
    EXPECT_EQ(messages, (std::vector<std::string>{"Shutting Down..", "Hard Shutdown"}));
}

TEST(FirmwareChannels, DebugDataWithoutAVmIsAnsweredOnChannelOne)
{
    TFirmwareRig rig;
    rig.Boot();
    const uint8_t data[3] = {1, 2, 3};
    // DebugFromHost only queues the data. The answer appears after Pump runs the firmware side.
    EXPECT_TRUE(rig.firmware.DebugFromHost(data, 3));
    rig.Pump();
    // With no VM, the three debug bytes are answered on channel 1 by a fixed four-byte reply.
    EXPECT_EQ(rig.app.Channel(1), B({0x04, 0x00, 0xFF, 0x00}));
    EXPECT_TRUE(rig.firmware.ConsoleFromHost(data, 3));
    rig.Pump();
    // Console data in the same situation produces nothing on channel 2.
    EXPECT_TRUE(rig.app.packets[2].empty());
}

TEST(FirmwareChannels, ReceiveWithTimeOutZeroTakesWhatFits)
{
    TFirmwareRig rig;
    rig.Boot();
    Bytes many(1500, 0x27);
    // A timeout of 0 means no waiting. The false result for 1500 bytes goes with the next call
    // also failing until Pump drains the input.
    EXPECT_FALSE(rig.firmware.ReceiveHostBytes(many.data(), uint32_t(many.size()), 0));
    Bytes few(10, 0x27);
    EXPECT_FALSE(rig.firmware.ReceiveHostBytes(few.data(), 10, 0));
    rig.Pump();
    EXPECT_TRUE(rig.firmware.ReceiveHostBytes(few.data(), 10, 0));
    // An empty request succeeds even with a null pointer, while a null pointer with a nonzero
    // count fails.
    EXPECT_TRUE(rig.firmware.ReceiveHostBytes(nullptr, 0, 0));
    EXPECT_FALSE(rig.firmware.ReceiveHostBytes(nullptr, 3, 0));
}

TEST(FirmwareChannels, TouchEventsAreCheckedAndQueuedForTheFirmwareThread)
{
    TFirmwareRig rig;
    rig.Boot();
    rig.firmware.Services().touchInput = nullptr;
    // TouchEvent returns 0 while no touch input is bound, and also when a coordinate is negative
    // or larger than 65535 (the 70000 case).
    EXPECT_EQ(rig.firmware.TouchEvent(0, 10, 10), 0); // no touch input bound
    std::vector<std::tuple<char, int, int>> seen;
    rig.firmware.Services().touchInput = [&](char letter, int x, int y) { seen.emplace_back(letter, x, y); };
    EXPECT_EQ(rig.firmware.TouchEvent(0, 10, 20), 1);
    EXPECT_EQ(rig.firmware.TouchEvent(2, 11, 21), 1);
    EXPECT_EQ(rig.firmware.TouchEvent(3, 1, 1), 1);
    EXPECT_EQ(rig.firmware.TouchEvent(0, -1, 5), 0);
    EXPECT_EQ(rig.firmware.TouchEvent(0, 5, 70000), 0);
    EXPECT_TRUE(seen.empty());
    // Accepted events are queued and passed to touchInput only when the firmware loop runs. Type 0
    // becomes 'K', type 2 becomes 'k', and type 3 becomes letter 0.
    rig.Pump();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_tuple('K', 10, 20));
    EXPECT_EQ(seen[1], std::make_tuple('k', 11, 21));
    EXPECT_EQ(std::get<0>(seen[2]), 0);
}

TEST(FirmwareRobustness, RandomBytesNeverCrashOrHang)
{
    for (const simfw::TModelConstants *model : {&simfw::kModelQKM7550, &simfw::kModelQKT6390}) {
        TFirmwareRig rig(*model);
        rig.Boot();
        const Bytes eepromTail(rig.eeprom.begin() + 4032, rig.eeprom.end());
        // A fixed seed makes every run feed the same bytes, so any failure can be repeated.
        std::mt19937 random(20261214);
        std::vector<uint8_t> chunk(257);
        size_t total = 0;
        // 3 << 20 is 3145728 bytes per model, fed in 257-byte chunks.
        while (total < (3u << 20)) {
            for (uint8_t &b : chunk) {
                const uint32_t r = random();
                // Plenty of introducers and letters keep the parser busy.
                b = (r & 7) == 0 ? 0xAA : uint8_t(r >> 8);
            }
            rig.firmware.ReceiveHostBytes(chunk.data(), uint32_t(chunk.size()), 0);
            // LoopOnce is repeated until it reports no more work. A restart that the random bytes
            // request is handled here, the way a host would restart the firmware.
            while (rig.firmware.LoopOnce()) {
                if (rig.firmware.RestartRequested()) {
                    rig.firmware.ClearRestart();
                    rig.firmware.ClearStop();
                    rig.firmware.Startup();
                }
            }
            // The test is true only for the chunk that crosses a 64 KiB boundary, so the clock
            // ticks about once per 255 chunks, which is 48 ticks over the whole run.
            if ((total & 0xFFFF) < chunk.size())
                rig.TickOnce();
            total += chunk.size();
        }
        // Random commands must never reach EEPROM bytes 4032 to 4095.
        EXPECT_EQ(Bytes(rig.eeprom.begin() + 4032, rig.eeprom.end()), eepromTail);
        // Still answering.
        rig.Send(B({0xAA, 0xAA}));
        EXPECT_EQ(rig.Send(B({0xAA, 0x27})).back(), 0x06);
    }
}

TEST(FirmwareRings, PoolAndRingOperations)
{
    simfw::TRingPool pool;
    simfw::TByteRing ring;
    // A request for 100 bytes is refused, while 128 bytes is taken whole, as Used shows. A second
    // Create on a ring that already exists returns 0, and so does the 4096-byte ring.
    EXPECT_EQ(ring.Create(pool, 0, 100), 0);
    EXPECT_EQ(ring.Create(pool, 0, 128), 1);
    EXPECT_EQ(pool.Used(), 128u);
    EXPECT_EQ(ring.Create(pool, 0, 128), 0);
    simfw::TByteRing big;
    EXPECT_EQ(big.Create(pool, 0, 4096), 0);
    const uint8_t data[100] = {1, 2, 3, 4, 5, 6};
    ring.PutBlock(data, 100);
    // 100 bytes in a 128-byte ring is more than half. After 90 are read, the 10 left are below a
    // quarter, which is 32.
    EXPECT_TRUE(ring.MoreThanHalf());
    uint8_t out[100];
    ring.ReadBlock(out, 90);
    EXPECT_TRUE(ring.BelowQuarter());
    // Adding 100 to the 10 left gives a count of 110. Skipping the old 10 leaves exactly the new
    // block, which is compared byte for byte.
    ring.PutBlock(data, 100); // wraps
    EXPECT_EQ(ring.Count(), 110u);
    ring.Skip(10);
    ring.ReadBlock(out, 100);
    EXPECT_EQ(std::memcmp(out, data, 100), 0);
}

TEST(FirmwareRings, ReplyPacketsFlushWhenTheNextWriteWouldNotFit)
{
    TFirmwareRig rig;
    rig.Boot();
    const uint8_t one = 0x41;
    for (int i = 0; i < 63; ++i)
        rig.firmware.ReplyWrite(&one, 1);
    // After 63 one-byte writes a 63-byte packet has already been sent. The 64th byte waits until
    // ReplyFlush sends it as a one-byte packet.
    ASSERT_EQ(rig.app.packets[0].size(), 1u);
    EXPECT_EQ(rig.app.packets[0][0].size(), 63u);
    rig.firmware.ReplyWrite(&one, 1);
    EXPECT_EQ(rig.app.packets[0].size(), 1u);
    rig.firmware.ReplyFlush();
    ASSERT_EQ(rig.app.packets[0].size(), 2u);
    EXPECT_EQ(rig.app.packets[0][1].size(), 1u);
    const Bytes seventy(70, 0x42);
    // This single 70-byte write adds no packet to channel 0, even after the flush.
    rig.firmware.ReplyWrite(seventy.data(), 70);
    rig.firmware.ReplyFlush();
    EXPECT_EQ(rig.app.packets[0].size(), 2u);
}

TEST(FirmwareUtilities, TextAndNumbers)
{
    char buffer[40];
    struct TCase {
        int32_t value;
        int radix;
        const char *text;
    };
    // Digits are upper case. A radix of 1 or 37 gives empty text, and INT32_MIN prints in full as
    // -80000000.
    const TCase cases[] = {{-255, 16, "-FF"}, {255, 16, "FF"}, {0, 10, "0"}, {35, 36, "Z"}, {5, 2, "101"},
                           {1, 1, ""}, {1, 37, ""}, {INT32_MIN, 16, "-80000000"}};
    for (const TCase &c : cases)
        EXPECT_STREQ(simfw::IntToText(c.value, buffer, c.radix), c.text) << c.value << " " << c.radix;
    // Rounded to the nearest integer.
    const std::pair<uint64_t, uint64_t> roots[] = {{8, 3}, {6, 2}, {0, 0}, {0xFFFFFFFFu, 65536}};
    for (const auto &[n, root] : roots)
        EXPECT_EQ(simfw::IntegerSqrt64(n), root) << n;
}

TEST(FirmwareClock, DateAndTime)
{
    // The source returns 10:00 on a chosen day in seconds. Resync later returns to that hour.
    int64_t now = simfw::TFirmwareClock::DaysFromCivil(2026, 12, 14) * 86400 + 10 * 3600;
    simfw::TFirmwareClock clock;
    clock.SetSource([&] { return now; });
    clock.InitialiseOnce();
    EXPECT_EQ(clock.SetDate(26, 12, 31, 4), 0);
    EXPECT_EQ(clock.SetTime(23, 59, 59), 0);
    // One second after 23:59:59 on the last day of year 26, the clock reads the first day of year
    // 27, and the weekday moves from 4 to 5.
    now += 1;
    int h, m, s, y, mo, d, wd;
    clock.GetTime(h, m, s);
    EXPECT_EQ(h * 10000 + m * 100 + s, 0);
    clock.GetDate(y, mo, d, wd);
    EXPECT_EQ(y, 27);
    EXPECT_EQ(mo, 1);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(wd, 5);

    struct TCase {
        int year, month, day, weekday;
        uint16_t error;
    };
    // A weekday of 7 gives 1034, a month outside 1 to 12 gives 1032, and an impossible day gives
    // 1033. Day 29 of month 2 is refused in year 25 and accepted in year 24, which is divisible by
    // 4.
    const TCase cases[] = {{25, 3, 2, 7, 1034}, {25, 13, 1, 0, 1032}, {25, 0, 1, 0, 1032}, {25, 1, 0, 0, 1033},
                           {25, 2, 30, 0, 1033}, {25, 4, 31, 0, 1033}, {25, 2, 29, 0, 1033}, {24, 2, 29, 4, 0}};
    for (const TCase &c : cases) {
        clock.GetDate(y, mo, d, wd);
        const int before = y * 10000 + mo * 100 + d;
        EXPECT_EQ(clock.SetDate(c.year, c.month, c.day, c.weekday), c.error) << c.month << "/" << c.day;
        // A refused date must leave the stored date unchanged.
        if (c.error != 0) {
            clock.GetDate(y, mo, d, wd);
            EXPECT_EQ(y * 10000 + mo * 100 + d, before);
        }
    }
    // An hour, minute or second out of range each has its own code: 1029, 1030 and 1031.
    EXPECT_EQ(clock.SetTime(24, 0, 0), 1029);
    EXPECT_EQ(clock.SetTime(0, 60, 0), 1030);
    EXPECT_EQ(clock.SetTime(0, 0, 60), 1031);
    clock.Resync();
    clock.GetTime(h, m, s);
    EXPECT_EQ(h, 10);
}

TEST(FirmwareClock, BacklightDimming)
{
    // The results are negative, 120000 and 119950 both give -256, and 0 gives 0.
    EXPECT_EQ(simfw::BacklightDimming(112500), -239);
    EXPECT_EQ(simfw::BacklightDimming(120000), -256);
    EXPECT_EQ(simfw::BacklightDimming(119950), -256);
    EXPECT_EQ(simfw::BacklightDimming(0), 0);
}

TEST(FirmwareSetup, BuiltinTableHoldsTheSystemTexts)
{
    struct TCase {
        uint32_t place;
        const char *text;
    };
    // The texts lie 16 bytes apart in the built-in setup. They are the messages the power tests
    // expect.
    const TCase cases[] = {{81, "Powering Down.."}, {97, "Watchdog Reset"}, {113, "Shutting Down.."},
                           {129, "Hard Shutdown"}, {145, "!Power-Key!"}};
    for (const TCase &c : cases)
        EXPECT_STREQ(reinterpret_cast<const char *>(simfw::kBuiltinSetup1 + c.place), c.text);
}

TEST(FirmwarePower, PowerKeyNotifiesAndStartsTheSmartPowerOff)
{
    TFirmwareRig rig;
    bool released = true;
    std::vector<std::string> messages;
    // The key reads true while released, so setting released to false below presses it.
    rig.firmware.Services().powerKeyLevel = [&] { return released; };
    rig.firmware.Services().showSystemMessage = [&](const char *text) { messages.push_back(text); };
    rig.Boot();
    // PS 1 switches on power notification. Without it the key press below would not send '*'.
    EXPECT_EQ(rig.Send(B({0xAA, 'P', 'S', 0x01})), B({0x06}));
    rig.app.Clear();
    released = false;
    // The change, a debounce of 4 stable ticks, then the notification
    // "*" 0x06 and the countdown.
    for (int i = 0; i < 4; ++i)
        rig.TickOnce();
    rig.Pump();
    EXPECT_TRUE(rig.app.Channel(0).empty());
    rig.TickOnce();
    rig.Pump();
    EXPECT_EQ(rig.app.Channel(0), B({'*', 0x06}));
    EXPECT_EQ(messages, std::vector<std::string>{"Powering Down.."});
    // The power state reads 0x81 while the countdown runs, and 0x01 after it ends, so bit 0x80
    // marks the countdown.
    EXPECT_EQ(rig.Send(B({0xAA, 'P', '?'})), B({0x06, 0x81, 0x06}));
    // The setup's 5 s countdown ends in a reset pulse without a message.
    rig.app.Clear();
    // 500 ticks cover the setup's 5 s countdown.
    for (int i = 0; i < 500; ++i)
        rig.TickOnce();
    EXPECT_TRUE(rig.firmware.SpecialOutput(18));
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(rig.Send(B({0xAA, 'P', '?'})), B({0x06, 0x01, 0x06}));
    EXPECT_EQ(rig.Send(B({0xAA, 'P', 'U', 'C'})), B({0x06}));
}

TEST(FirmwareConversation, JavaArgumentsAreCollectedOnlyWhereTheRowExists)
{
    TFirmwareRig rig;
    rig.Boot();
    // OVA collects the arguments, but OVS still fails because no Java binary is loaded, which is
    // the 1400 case seen earlier.
    EXPECT_EQ(rig.Send(Cat(B({0xAA, 'O', 'V', 'A'}), Cat(Text("one  two\tthree"), B({0})))), B({0x06}));
    EXPECT_EQ(rig.Send(B({0xAA, 'O', 'V', 'S'})), B({0x15}));
    // The QKT6380 build has no OVA row and reports its own version text.
    TFirmwareRig older(simfw::kModelQKT6380);
    older.Boot();
    EXPECT_EQ(older.Send(B({0xAA, 'O', 'V', 'A'})), B({0x15}));
    EXPECT_EQ(older.Send(B({0xAA, '?', 'V'})), Cat(Cat(B({0x06}), Text("4.72")), B({0x06})));
}
