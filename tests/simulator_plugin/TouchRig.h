#pragma once
// A firmware core for the touch tests: host touch events pumped through the
// main loop, manual ticks, and projects compiled with macros and messages.
#include "FirmwareFixture.h"

#include "image_compiler/ImageCompiler.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace touchtest {

using simtest::B;
using simtest::Bytes;
using simtest::Cat;
using simtest::Text;

enum { Press = 0, Move = 1, Release = 2 };

inline Bytes F(std::initializer_list<int> values) { return Cat(B({0xAA}), B(values)); }
inline Bytes Word(uint16_t v) { return B({v >> 8, v & 0xFF}); }
inline Bytes Named(char a, char b, const std::string &name)
{
    return Cat(Cat(B({0xAA, a, b, 0xFF, 0xFE}), Text(name)), B({0}));
}
inline Bytes EepromWrite(uint16_t address, uint8_t value)
{
    return B({0xAA, 'E', 'W', address >> 8, address & 0xFF, value});
}
inline Bytes Delay(uint16_t ticks) { return B({0xAA, 'O', 'D', ticks >> 8, ticks & 0xFF}); }

class TTouchRig : public simtest::TFirmwareRig {
public:
    using TFirmwareRig::TFirmwareRig;

    // One host event, then the main loop until it rests; what the host got.
    Bytes Touch(int kind, int x, int y)
    {
        app.Clear();
        firmware.TouchEvent(kind, x, y);
        Pump();
        return app.Channel(0);
    }
    // Press and release at one place.
    Bytes Tap(int x, int y)
    {
        const Bytes press = Touch(Press, x, y);
        return Cat(press, Touch(Release, x, y));
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            firmware.Tick();
            Pump();
        }
    }
    uint16_t Error(const Bytes &command)
    {
        if (Send(command) != B({0x15}))
            return 0;
        return LastErrorViaQuery();
    }
    // Loads a compiled QKM7550 project with these macros and messages (name,
    // text) into the flash.
    void LoadProject(const std::vector<std::pair<const char *, Bytes>> &macros,
                     const std::vector<std::pair<const char *, const char *>> &messages = {})
    {
        vylatest::AnsweringUserInteraction ui;
        TDevice device;
        TEEProm project(device, true);
        device.SetProjectModel(55);
        for (const auto &[name, data] : macros)
            project.macros.push_back(imagetest::MakeItem(name, "", data));
        project.MacroCount = int(macros.size());
        for (const auto &[name, text] : messages)
            project.messages.push_back(
                imagetest::MakeItem(name, QString::fromLatin1(text), std::vector<uint8_t>(text, text + std::strlen(text))));
        project.MessageCount = uint32_t(messages.size());
        project.setup.set_touch_enabled(1);
        ASSERT_TRUE(Compile(project, TCompileContext::For(project), false, false, true));
        flash.assign(0x100000, 0xFF);
        std::memcpy(flash.data(), project.flash_buffer.get(), project.compiled_size);
        firmware.Memory().SetWindow(simfw::TAddressMap::Flash, simfw::kModelQKM7550.flashBase, uint32_t(flash.size()),
                                    flash.data(), false);
    }
    uint8_t Eeprom(uint16_t address) const { return eeprom[address]; }
    // A pixel of the display buffer in display coordinates.
    uint16_t Pixel(int x, int y)
    {
        const uint16_t *p = firmware.Display().ScreenPixel(simfw::TDisplayModel::kMainScreen, x, y);
        return p != nullptr ? *p : 0xDEAD;
    }
};

} // namespace touchtest
