// The firmware's macro engine and its item commands over projects built by
// the flash image compiler: the start-up macro, calls, jumps, delays,
// protection, the host's interrupt and the final answer of OE.
#include "FirmwareFixture.h"

#include "image_compiler/ImageCompiler.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <gtest/gtest.h>

#include <functional>

using namespace simtest;

namespace {

Bytes EepromWrite(uint16_t address, uint8_t value)
{
    return B({0xAA, 'E', 'W', address >> 8, address & 0xFF, value});
}
Bytes Delay(uint16_t ticks) { return B({0xAA, 'O', 'D', ticks >> 8, ticks & 0xFF}); }
Bytes Call(char letter, uint16_t number) { return B({0xAA, 'O', letter, number >> 8, number & 0xFF}); }
Bytes CallByName(char letter, const std::string &name)
{
    return Cat(Cat(B({0xAA, 'O', letter, 0xFF, 0xFE}), Text(name)), B({0}));
}

struct TMacro {
    const char *name;
    Bytes data;
};

// A firmware whose flash holds a compiled QKM7550 project with these macros
// (numbered in order) and this start-up macro (-1: none).
class TMacroRig : public TFirmwareRig {
public:
    TMacroRig(const std::vector<TMacro> &macros, int startupMacro = -1,
              const std::function<void(TEEProm &)> &adjust = {})
    {
        vylatest::AnsweringUserInteraction ui;
        TDevice device;
        TEEProm project(device, true);
        device.SetProjectModel(55);
        for (const TMacro &m : macros)
            project.macros.push_back(imagetest::MakeItem(m.name, "", m.data));
        project.MacroCount = int(macros.size());
        project.setup.set_startup_macro(startupMacro);
        if (adjust)
            adjust(project);
        EXPECT_TRUE(Compile(project, TCompileContext::For(project), false, false, true));
        flash.assign(0x100000, 0xFF);
        EXPECT_LE(project.compiled_size, flash.size());
        std::memcpy(flash.data(), project.flash_buffer.get(), project.compiled_size);
        firmware.Memory().SetWindow(simfw::TAddressMap::Flash, simfw::kModelQKM7550.flashBase,
                                    uint32_t(flash.size()), flash.data(), false);
        firmware.SetPanelConfig(143, 0xFEBF, 800, 480);
        firmware.ResetEeprom();
        firmware.Startup();
    }

    // Ticks one by one, running the loop dry after each.
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            firmware.Tick();
            Pump();
        }
    }

    uint8_t Eeprom(uint16_t address) { return firmware.Eeprom()[address]; }
};

} // namespace

TEST(FirmwareMacros, StartupMacroRunsFiveTicksAfterStart)
{
    TMacroRig rig({{"other", EepromWrite(0x11, 0x22)}, {"start", EepromWrite(0x10, 0x5A)}}, 1);
    ASSERT_TRUE(rig.firmware.Image().Valid());
    const uint8_t before = rig.Eeprom(0x10);
    ASSERT_NE(before, 0x5A);
    rig.Ticks(4);
    EXPECT_FALSE(rig.firmware.StartupDone());
    EXPECT_EQ(rig.Eeprom(0x10), before);
    rig.app.Clear();
    rig.Ticks(1);
    EXPECT_TRUE(rig.firmware.StartupDone());
    EXPECT_FALSE(rig.firmware.MacroRunning());
    EXPECT_EQ(rig.Eeprom(0x10), 0x5A);
    // The firmware started it itself: the host gets no answer for it.
    EXPECT_TRUE(rig.app.Channel(0).empty());
    EXPECT_EQ(rig.Send(B({0xAA, 'E', 'R', 0x00, 0x10})), B({0x06, 0x5A, 0x06}));

    // 0xFFFF starts nothing, and the step is still taken.
    TMacroRig none({{"start", EepromWrite(0x10, 0x5A)}}, -1);
    none.Ticks(5);
    EXPECT_TRUE(none.firmware.StartupDone());
    EXPECT_FALSE(none.firmware.MacroRunning());
    EXPECT_NE(none.Eeprom(0x10), 0x5A);
    EXPECT_EQ(none.Send(B({0xAA, '\''})), B({0x06}));
}

TEST(FirmwareMacros, CallByNameAnswersWhenTheMacroHasEnded)
{
    TMacroRig rig({{"first", EepromWrite(0x30, 1)}, {"slow", Cat(Delay(3), EepromWrite(0x20, 0x77))}});
    rig.Ticks(5);
    EXPECT_TRUE(rig.Send(CallByName('E', "slow")).empty());
    EXPECT_TRUE(rig.firmware.MacroRunning());
    rig.Ticks(2);
    EXPECT_TRUE(rig.app.Channel(0).empty());
    EXPECT_NE(rig.Eeprom(0x20), 0x77);
    // Host bytes other than 0xAA are dropped while it runs.
    rig.Send(B({'?', 'E'}));
    EXPECT_TRUE(rig.app.Channel(0).empty());
    rig.Ticks(1);
    EXPECT_EQ(rig.Eeprom(0x20), 0x77);
    EXPECT_EQ(rig.app.Channel(0), B({0x06}));
    EXPECT_FALSE(rig.firmware.MacroRunning());
    EXPECT_EQ(rig.firmware.MacroDepth(), 255);

    // Unknown names and numbers: 1045, nothing runs.
    EXPECT_EQ(rig.Send(CallByName('E', "nothing")), B({0x15}));
    EXPECT_EQ(rig.LastErrorViaQuery(), 1045);
    EXPECT_EQ(rig.Send(Call('J', 2)), B({0x15}));
    EXPECT_EQ(rig.LastErrorViaQuery(), 1045);
}

TEST(FirmwareMacros, FailingCommandsNestingAndJumps)
{
    TMacroRig rig({
        /*0*/ {"fails", Cat(Cat(EepromWrite(0x40, 1), B({0xAA, 'O', 'T', 51})), EepromWrite(0x41, 1))},
        /*1*/ {"self", Cat(Call('E', 1), B({0xAA, '\''}))},
        /*2*/ {"a", Cat(Call('E', 3), EepromWrite(0x50, 'a'))},
        /*3*/ {"b", Cat(Call('E', 4), EepromWrite(0x51, 'b'))},
        /*4*/ {"c", Cat(Call('J', 5), EepromWrite(0x52, 'c'))},
        /*5*/ {"d", Cat(Delay(5), EepromWrite(0x53, 'd'))},
    });
    rig.Ticks(5);
    const uint8_t erased = rig.Eeprom(0x41);

    // A failing command answers 0x15 with its code; nothing after it runs.
    EXPECT_EQ(rig.Send(Call('E', 0)), B({0x15}));
    EXPECT_EQ(rig.Eeprom(0x40), 1);
    EXPECT_EQ(rig.Eeprom(0x41), erased);
    EXPECT_FALSE(rig.firmware.MacroRunning());
    EXPECT_EQ(rig.LastErrorViaQuery(), 1005);

    // A macro calling itself fails when the ninth level would start.
    EXPECT_EQ(rig.Send(Call('E', 1)), B({0x15}));
    EXPECT_EQ(rig.LastErrorViaQuery(), 1044);
    EXPECT_FALSE(rig.firmware.MacroRunning());

    // a calls b calls c (depth 2); c jumps to d, which stays at depth 2 and
    // returns to b, then a.
    EXPECT_TRUE(rig.Send(Call('E', 2)).empty());
    EXPECT_TRUE(rig.firmware.MacroRunning());
    EXPECT_EQ(rig.firmware.MacroDepth(), 2);
    rig.Ticks(5);
    EXPECT_EQ(rig.Eeprom(0x53), 'd');
    EXPECT_EQ(rig.Eeprom(0x52), erased);
    EXPECT_EQ(rig.Eeprom(0x51), 'b');
    EXPECT_EQ(rig.Eeprom(0x50), 'a');
    EXPECT_EQ(rig.app.Channel(0), B({0x06}));
    EXPECT_FALSE(rig.firmware.MacroRunning());
}

TEST(FirmwareMacros, DelaySpeedAndTheHostsInterrupt)
{
    TMacroRig rig({
        {"wait", Cat(Delay(100), EepromWrite(0x60, 1))},
        {"speed", Cat(B({0xAA, 'O', 'S', 0, 2}), EepromWrite(0x61, 1))},
    });
    rig.Ticks(5);
    const uint8_t erased = rig.Eeprom(0x60);

    EXPECT_TRUE(rig.Send(Call('E', 0)).empty());
    rig.Ticks(99);
    EXPECT_EQ(rig.Eeprom(0x60), erased);
    rig.Ticks(1);
    EXPECT_EQ(rig.Eeprom(0x60), 1);
    EXPECT_EQ(rig.app.Channel(0), B({0x06}));

    // OS 2: every byte after it waits two ticks (six bytes of EW).
    EXPECT_TRUE(rig.Send(Call('E', 1)).empty());
    rig.Ticks(9);
    EXPECT_EQ(rig.Eeprom(0x61), erased);
    rig.Ticks(1);
    EXPECT_EQ(rig.Eeprom(0x61), 1);
    rig.Ticks(2);
    EXPECT_EQ(rig.app.Channel(0), B({0x06}));
    EXPECT_EQ(rig.Send(B({0xAA, 'O', 'S', 0, 0})), B({0x06}));

    // The host's 0xAA ends a waiting macro, and its command is answered.
    rig.firmware.Eeprom()[0x60] = erased;
    EXPECT_TRUE(rig.Send(Call('E', 0)).empty());
    rig.Ticks(10);
    EXPECT_EQ(rig.Send(B({0xAA, 'E', 'R', 0x00, 0x60})), B({0x06, erased, 0x06}));
    EXPECT_FALSE(rig.firmware.MacroRunning());
    rig.app.Clear();
    rig.Ticks(100);
    EXPECT_EQ(rig.Eeprom(0x60), erased);
    EXPECT_TRUE(rig.app.Channel(0).empty());
}

// A slow macro in the middle of a scan-line write: the host's 0xAA ends
// the macro, and the write draws exactly the pixels it had received.
TEST(FirmwareMacros, TheHostsInterruptClosesAScanLineWrite)
{
    TMacroRig rig({
        {"scan", Cat(B({0xAA, 'O', 'S', 0, 2, 0xAA, 'D', 'N', 'W', 0, 4}),
                     B({0x01, 0x10, 0x02, 0x20, 0x03, 0x30, 0x04, 0x40}))},
    });
    rig.Ticks(5);
    EXPECT_TRUE(rig.Send(Call('E', 0)).empty());
    rig.Ticks(22);
    EXPECT_EQ(rig.Send(B({0xAA, 'E', 'R', 0x00, 0x60})).size(), 3u);
    EXPECT_FALSE(rig.firmware.MacroRunning());
    int drawn = 0;
    for (int x = 0; x < 4; ++x) {
        const uint16_t v = uint16_t(rig.sdram[size_t(x) * 2] | rig.sdram[size_t(x) * 2 + 1] << 8);
        if (v == uint16_t((x + 1) * 0x1001) && drawn == x)
            ++drawn;
        else
            EXPECT_EQ(v, 0xFFFF) << x;
    }
    EXPECT_GE(drawn, 1);
    EXPECT_LT(drawn, 4);
    EXPECT_EQ(rig.firmware.Display().CursorX(), 0);
}

TEST(FirmwareMacros, ProtectedMacrosHoldEventsBack)
{
    TMacroRig rig(
        {
            {"guarded", Cat(Delay(5), B({0xAA, '\''}))},
            {"released", Cat(Cat(B({0xAA, 'O', 'K'}), Delay(5)), B({0xAA, '\''}))},
        },
        -1, [](TEEProm &project) { project.setup.set_touch_enabled(1); });
    rig.Ticks(5);
    EXPECT_EQ(rig.Send(B({0xAA, 'T', 'A', 0, 'A'})), B({0x06}));

    // The press becomes the pending press and is reported after the macro's
    // own answer.
    EXPECT_TRUE(rig.Send(Call('e', 0)).empty());
    EXPECT_FALSE(rig.firmware.EventsAllowed());
    rig.firmware.TouchEvent(0, 10, 10);
    rig.Ticks(2);
    EXPECT_TRUE(rig.app.Channel(0).empty());
    EXPECT_EQ(rig.firmware.Touch().PendingPressField(), 0);
    rig.Ticks(3);
    EXPECT_EQ(rig.app.Channel(0), B({0x06, 'K', 'A', 0x06}));
    rig.firmware.TouchEvent(2, 10, 10);
    rig.Pump();

    // OK lets them through while the macro still runs: the report takes
    // over from the macro.
    EXPECT_TRUE(rig.Send(Call('e', 1)).empty());
    rig.Pump();
    EXPECT_TRUE(rig.firmware.MacroRunning());
    rig.firmware.TouchEvent(0, 10, 10);
    rig.Pump();
    EXPECT_EQ(rig.app.Channel(0), B({'K', 'A', 0x06}));
    EXPECT_FALSE(rig.firmware.MacroRunning());
}

TEST(FirmwareMacros, KeyPressesWaitForAProtectedMacro)
{
    // Key column 0 on pin 4, its first key reports '1'.
    TMacroRig rig(
        {
            {"guarded", Cat(Delay(20), B({0xAA, '\''}))},
            {"released", Cat(Cat(Cat(Delay(10), B({0xAA, 0x4F, 0x4B})), Delay(20)), B({0xAA, 0x27}))},
            {"plain", Cat(Delay(30), B({0xAA, 0x27}))},
        },
        -1, [](TEEProm &project) {
            project.setup.set_pin_table(TDevice::DefaultPins);
            std::array<uint8_t, 128> keys{};
            keys[0] = '1';
            project.setup.set_key_table(keys);
            project.setup.set_keyboard_enabled(1);
            project.setup.set_key_report(1);
        });
    rig.Ticks(5);
    const uint16_t columns = rig.firmware.Ports().KeyColumnMask();
    ASSERT_NE(columns & 1, 0) << columns;

    // Oe: the press waits until the macro ends, then goes to the host after
    // the macro's own answer.
    EXPECT_TRUE(rig.Send(Call('e', 0)).empty());
    rig.app.keyColumns[0] = 0x01;
    rig.Ticks(10);
    EXPECT_TRUE(rig.app.Channel(0).empty());
    EXPECT_EQ(rig.firmware.Ports().StableKeys()[0], 0);
    rig.Ticks(12);
    const Bytes afterEnd = rig.app.Channel(0);
    ASSERT_EQ(afterEnd.size(), 4u);
    EXPECT_EQ(afterEnd[0], 0x06);
    EXPECT_EQ(afterEnd[1], 'K');
    EXPECT_EQ(afterEnd[3], 0x06);
    rig.app.keyColumns[0] = 0;
    rig.Ticks(4);

    // OK lets a held press through while the macro still runs; the report
    // stops that macro (its answer follows the report).
    EXPECT_TRUE(rig.Send(Call('e', 1)).empty());
    rig.app.keyColumns[0] = 0x01;
    rig.Ticks(8);
    EXPECT_TRUE(rig.app.Channel(0).empty());
    rig.Ticks(4);
    // The report stops the macro inside its OK, whose answer then goes to
    // the host: the host's Oe is answered before the report.
    EXPECT_EQ(rig.app.Channel(0), B({0x06, 'K', '1', 0x06}));
    EXPECT_FALSE(rig.firmware.MacroRunning());
    rig.app.keyColumns[0] = 0;
    rig.Ticks(4);

    // An unprotected macro is stopped by the key report, which reaches the
    // host the macro was started from.
    rig.app.Clear();
    EXPECT_EQ(rig.Send(Call('E', 2)), Bytes());
    rig.app.keyColumns[0] = 0x01;
    rig.Ticks(4);
    EXPECT_FALSE(rig.firmware.MacroRunning());
    EXPECT_EQ(rig.app.Channel(0).size(), 3u);
    EXPECT_EQ(rig.app.Channel(0)[0], 'K');
}

TEST(FirmwareMacros, ProtectionTimerHoldsHostBytes)
{
    TMacroRig rig({{"long", Cat(Delay(50), B({0xAA, '\''}))}});
    rig.Ticks(5);
    EXPECT_EQ(rig.Send(B({0xAA, 'O', 'T', 30})), B({0x06}));
    EXPECT_TRUE(rig.Send(Call('E', 0)).empty());
    EXPECT_EQ(rig.firmware.MacroProtectionTimer(), 30);
    // The host's 0xAA waits in the ring while the timer runs.
    rig.Send(B({0xAA, '?', 'E'}));
    EXPECT_TRUE(rig.app.Channel(0).empty());
    EXPECT_TRUE(rig.firmware.MacroRunning());
    rig.Ticks(49);
    EXPECT_TRUE(rig.firmware.MacroRunning());
    rig.Ticks(1);
    EXPECT_FALSE(rig.firmware.MacroRunning());
    // The end's 0x06, then the answer to the held query.
    EXPECT_EQ(rig.app.Channel(0), B({0x06, 0x06, 0x00, 0x00, 0x06}));
}

TEST(FirmwareMacros, ItemOffsetsPrefixesAndSuffixes)
{
    TMacroRig rig({
        {"zero", EepromWrite(0x70, 1)},
        {"one", EepromWrite(0x71, 1)},
        {"abmenu_x", EepromWrite(0x72, 1)},
    });
    rig.Ticks(5);
    EXPECT_EQ(rig.Send(B({0xAA, 'X', 'O', 'O', 0, 1})), B({0x06}));
    rig.Send(Call('E', 0));
    EXPECT_EQ(rig.Eeprom(0x71), 1);
    EXPECT_EQ(rig.app.Channel(0), B({0x06}));
    EXPECT_NE(rig.Eeprom(0x70), 1);

    EXPECT_EQ(rig.Send(Cat(B({0xAA, 'X', 'P', 'O'}), Cat(Text("ab"), B({0})))), B({0x06}));
    EXPECT_EQ(rig.Send(Cat(B({0xAA, 'X', 'S', 'O'}), Cat(Text("_x"), B({0})))), B({0x06}));
    EXPECT_EQ(rig.Send(Cat(B({0xAA, 'X', 'S', 'O'}), Cat(Text("toolong"), B({0})))), B({0x15}));
    EXPECT_EQ(rig.LastErrorViaQuery(), 1061);
    EXPECT_EQ(rig.firmware.Items().ComposeName(0, "menu", true), "abmenu_x");
    rig.Send(CallByName('E', "menu"));
    EXPECT_EQ(rig.Eeprom(0x72), 1);
    EXPECT_EQ(rig.app.Channel(0), B({0x06}));

    // The other kinds' settings go to their own records.
    EXPECT_EQ(rig.Send(B({0xAA, 'X', 'O', 'G', 0x01, 0x00})), B({0x06}));
    EXPECT_EQ(rig.firmware.Items().Offset(2), 0x100);
    EXPECT_EQ(rig.firmware.Items().Offset(0), 1);
    // A reset clears them (the setup does not ask to keep them).
    EXPECT_EQ(rig.Send(B({0xAA, '!'})), B({0x06}));
    EXPECT_EQ(rig.firmware.Items().Offset(0), 0);
}

TEST(FirmwareMacros, MacroTextOutsideTheFlashIsNoMacro)
{
    TMacroRig rig({{"only", EepromWrite(0x70, 1)}});
    rig.Ticks(5);
    // Point the entry's text past the end of the flash window.
    const uint32_t directory = uint32_t(rig.firmware.Image().Entry(simfw::TImageDirectory::Macros).pointer
                                        - simfw::kModelQKM7550.flashBase);
    const uint32_t outside = simfw::kModelQKM7550.flashBase + uint32_t(rig.flash.size()) - 2;
    for (int i = 0; i < 4; ++i)
        rig.flash[directory + 34 + i] = uint8_t(outside >> (8 * i));
    EXPECT_EQ(rig.Send(Call('E', 0)), B({0x15}));
    EXPECT_EQ(rig.LastErrorViaQuery(), 1045);
    EXPECT_FALSE(rig.firmware.MacroRunning());
}

TEST(FirmwareMacros, LookupSettingsComeFromTheSecondSetupTable)
{
    // Bytes 0-3 of the second table: graphics, fonts, macros, messages.
    TMacroRig rig({{"only", EepromWrite(0x70, 1)}}, -1, [](TEEProm &project) {
        project.setup.bytes[429 + 2] = 1;
        project.setup.bytes[429 + 3] = 1;
    });
    rig.Ticks(5);
    EXPECT_FALSE(rig.firmware.Items().UsesLookup(simfw::TItemAddressing::Graphics));
    EXPECT_FALSE(rig.firmware.Items().UsesLookup(simfw::TItemAddressing::Fonts));
    EXPECT_TRUE(rig.firmware.Items().UsesLookup(simfw::TItemAddressing::Macros));
    EXPECT_TRUE(rig.firmware.Items().UsesLookup(simfw::TItemAddressing::Messages));
    // The macro is found by its own number through the cache.
    EXPECT_EQ(rig.Send(Call('E', 0)), B({0x06}));
    EXPECT_EQ(rig.Eeprom(0x70), 1);

    TMacroRig plain({{"only", EepromWrite(0x70, 1)}});
    plain.Ticks(5);
    EXPECT_FALSE(plain.firmware.Items().UsesLookup(simfw::TItemAddressing::Macros));
}

TEST(FirmwareMacros, ARebootFromAMacroEndsItFirst)
{
    TMacroRig rig({{"reboot", Cat(B({0xAA, '#'}), EepromWrite(0x70, 1))}});
    rig.Ticks(5);
    const uint8_t erased = rig.Eeprom(0x70);
    EXPECT_EQ(rig.Send(Call('E', 0)), B({0x15}));
    EXPECT_FALSE(rig.firmware.MacroRunning());
    EXPECT_FALSE(rig.firmware.RestartRequested());
    rig.Ticks(30);
    EXPECT_TRUE(rig.firmware.RestartRequested());
    EXPECT_EQ(rig.Eeprom(0x70), erased);
}
