/*
 * Compiles a list of test-made graphics into a real project image and boots the firmware on it.
 * ToRecord turns each TTestGraphic into a graphic record with its encoded bitmaps and palette.
 * TGraphicsRig::LoadImage compiles those records into a 1 MiB flash buffer and maps it as the
 * firmware's flash window. The constructor then sets the panel, resets the EEPROM and calls
 * Restart, so startup reads the new image. Tests send commands built with Cmd, W, Y and Name
 * through Run, preset the frame buffer with Fill and read it back with Pixel.
 */
#pragma once
// A firmware whose flash holds a compiled QKM7550 (or QKT6390) project with
// graphics the test makes: pixels it chooses, in every colour mode, still or
// animated. Expected pixels come from the test's own source pixels; actual
// ones from the SDRAM frame buffer.
#include "FirmwareFixture.h"
#include "foundation/Characters.h"
#include "image_compiler/ImageCompiler.h"
#include "project/BitmapCodec.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace simtest {

// W gives a big-endian word argument, so W(800) is 0x03, 0x20; Y keeps only the low byte, so
// Y(300) is 0x2C.
inline Bytes W(int v) { return Bytes{uint8_t(v >> 8), uint8_t(v)}; }
inline Bytes Y(int v) { return Bytes{uint8_t(v)}; }
// 0xAA, the letters, then the arguments.
inline Bytes Cmd(const std::string &letters, std::initializer_list<Bytes> args = {})
{
    Bytes out;
    out.reserve(1 + letters.size());
    out.push_back(0xAA);
    out.insert(out.end(), letters.begin(), letters.end());
    for (const Bytes &a : args)
        out.insert(out.end(), a.begin(), a.end());
    return out;
}
// A name argument: the marker word 0xFFFE, the text, then a terminating zero, so Name("ab") is FF
// FE 61 62 00.
inline Bytes Name(const std::string &text)
{
    Bytes out = W(0xFFFE);
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    return out;
}

using PixelFn = std::function<uint16_t(int x, int y)>;

// One frame of a graphic the test makes: its rectangle inside the graphic,
// display time and flags, and its pixels (palette indices in 8-bit mode,
// 0/1 in monochrome).
struct TTestFrame {
    // left and top place the frame inside the graphic's own width and height, not on the display.
    int left = 0, top = 0, width = 0, height = 0;
    uint16_t delay = 0;
    bool restore = false;
    PixelFn pixel;
    // ORed in after the other setters have run, so it can only add bits to what they produced.
    uint8_t extraFlags = 0; // further frame flag bits
};

// The palette function is consulted only for mode 1; ToRecord calls it for all 256 indices, so a
// mode-1 graphic must carry one.
struct TTestGraphic {
    std::string name;
    int mode = 2; // 0 mono, 1 8-bit, 2 RGB565
    int width = 0, height = 0;
    bool animated = false;
    bool transparent = false;
    uint16_t transparentValue = 0;
    bool disabled = false;
    uint16_t repetitions = 0;
    std::vector<TTestFrame> frames; // one for a still graphic
    std::function<uint16_t(int index)> palette; // 8-bit
};

// The single frame covers the whole graphic from (0, 0) with no delay. Mode 1 gets a palette
// derived from the index, so index 1 maps to 0x0101 ^ 0x1234 = 0x1335; other modes leave the
// palette empty.
inline TTestGraphic Still(const std::string &name, int mode, int w, int h, PixelFn pixel)
{
    TTestGraphic g;
    g.name = name;
    g.mode = mode;
    g.width = w;
    g.height = h;
    g.frames.push_back(TTestFrame{0, 0, w, h, 0, false, std::move(pixel)});
    if (mode == 1)
        g.palette = [](int i) { return uint16_t(i * 0x0101 ^ 0x1234); };
    return g;
}

// Frame records and bitmaps are pushed in the same loop, so bitmap k always belongs to frame k,
// and the frame count equals frames.size(). Only mode 1 adds a palette, and its palette pointer is
// set to 1.
inline graphic_qkt52xx_t ToRecord(const TTestGraphic &t, uint16_t number)
{
    graphic_qkt52xx_t g;
    g.entry.set_graphic_name(QByteArray::fromStdString(t.name));
    g.entry.set_graphic_number(number);
    g.entry.set_colour_mode(t.mode);
    g.entry.set_width(uint16_t(t.width));
    g.entry.set_height(uint16_t(t.height));
    g.entry.set_transparent_color(t.transparentValue);
    g.entry.set_transparent(t.transparent);
    g.entry.set_palette_pointer(t.mode == 1 ? 1 : 0);
    g.entry.set_animated(t.animated);
    g.entry.set_disabled(t.disabled);
    g.animation.set_frame_count(uint16_t(t.frames.size()));
    g.animation.set_repetitions(t.repetitions);
    for (const TTestFrame &tf : t.frames) {
        frame_qkt52xx_t f;
        f.set_colour_mode(t.mode);
        f.set_transparent(t.transparent);
        f.set_transparent_color(t.transparentValue);
        f.set_width(uint16_t(tf.width));
        f.set_height(uint16_t(tf.height));
        f.set_left(uint16_t(tf.left));
        f.set_top(uint16_t(tf.top));
        f.set_delay(tf.delay);
        f.set_restore_background(tf.restore);
        f.set_flags(uint8_t(f.flags() | tf.extraFlags));
        g.frames.push_back(f);
        byte_v_t bits;
        if (t.mode == 0) {
            // Monochrome rows are packed most significant bit first: a 12-wide frame takes 2 bytes
            // per row, and pixel x = 9 sets mask 0x80 >> 1 = 0x40 in byte 1. Any nonzero pixel
            // value counts as set.
            const int rowBytes = (tf.width + 7) / 8;
            byte_v_t rows(size_t(rowBytes) * size_t(tf.height), 0);
            for (int y = 0; y < tf.height; ++y)
                for (int x = 0; x < tf.width; ++x)
                    if (tf.pixel(x, y))
                        rows[size_t(y) * rowBytes + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            // The row-packed bits go through RowsToPages before they are stored, so the stored
            // layout is what that routine produces, not plain rows.
            bits = RowsToPages(rows, 0, tf.width, tf.height);
        } else {
            // Pixels are stored row by row. In 8-bit mode only the low byte of the value is kept;
            // RGB565 stores low byte first, so 0x1234 becomes 34 12.
            for (int y = 0; y < tf.height; ++y)
                for (int x = 0; x < tf.width; ++x) {
                    const uint16_t v = tf.pixel(x, y);
                    bits.push_back(uint8_t(v));
                    if (t.mode == 2)
                        bits.push_back(uint8_t(v >> 8));
                }
        }
        g.bitmaps.push_back(bits);
    }
    if (t.mode == 1) {
        palette_16bit_t p;
        for (int c = 0; c < 256; ++c)
            p.set_colour(c, t.palette(c));
        g.palettes.push_back(p);
    }
    return g;
}

class TGraphicsRig : public TFirmwareRig {
public:
    explicit TGraphicsRig(const std::vector<TTestGraphic> &graphics,
                          const simfw::TModelConstants &model = simfw::kModelQKM7550, uint16_t width = 800,
                          uint16_t height = 480, uint8_t panel = 143,
                          const std::function<void(TEEProm &)> &adjust = {})
        : TFirmwareRig(model)
    {
        // The image is loaded before the panel is set and the EEPROM reset, and Restart comes
        // last, so startup sees the new flash. ASSERT failures inside LoadImage only leave
        // LoadImage, so the constructor still runs to the end.
        LoadImage(graphics, adjust);
        firmware.SetPanelConfig(panel, 0xFEBF, width, height);
        firmware.ResetEeprom();
        Restart();
    }

    // Records are numbered 1, 2, ... in vector order. A single "start" macro is added, and adjust
    // runs after all of this so it can override any field. Calling LoadImage again replaces the
    // flash contents, but only a following Restart brings the firmware up on them.
    void LoadImage(const std::vector<TTestGraphic> &graphics, const std::function<void(TEEProm &)> &adjust = {})
    {
        vylatest::AnsweringUserInteraction ui;
        TDevice device;
        TEEProm project(device, true);
        device.SetProjectModel(firmware.Model().flashBase == simfw::kModelQKM7550.flashBase ? 55 : 39);
        uint16_t number = 1;
        for (const TTestGraphic &g : graphics)
            project.graphics.push_back(ToRecord(g, number++));
        project.GraphicCount = int(graphics.size());
        project.macros.push_back(imagetest::MakeItem("start", "", {0xAA, '\''}));
        project.MacroCount = 1;
        if (adjust)
            adjust(project);
        ASSERT_TRUE(Compile(project, TCompileContext::For(project), false, false, true));
        // Unused flash stays 0xFF, and the compiled image must fit into the 0x100000 bytes or the
        // assertion stops the load.
        flash.assign(0x100000, 0xFF);
        ASSERT_LE(project.compiled_size, flash.size());
        std::memcpy(flash.data(), project.flash_buffer.get(), project.compiled_size);
        firmware.Memory().SetWindow(simfw::TAddressMap::Flash, firmware.Model().flashBase, uint32_t(flash.size()),
                                    flash.data(), false);
    }

    // Runs Startup and five ticks, then clears app so that later checks see only what the test
    // itself causes.
    void Restart()
    {
        firmware.Startup();
        for (int i = 0; i < 5; ++i)
            TickOnce();
        app.Clear();
    }

    // One manual tick with the loop run dry.
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            firmware.Tick();
            Pump();
        }
    }

    // The frame buffer is read from the start of sdram, row-major at the native display width, two
    // bytes per pixel, low byte first. With a width of 800, pixel (3, 2) is at byte (2 * 800 + 3)
    // * 2 = 3206.
    uint16_t Pixel(int x, int y) const
    {
        const size_t at = (size_t(y) * firmware.DisplayWidth() + size_t(x)) * 2;
        return uint16_t(sdram[at] | (sdram[at + 1] << 8));
    }
    // Covers exactly DisplayWidth * DisplayHeight pixels in the same layout that Pixel reads.
    void Fill(uint16_t colour)
    {
        for (size_t i = 0; i + 1 < size_t(firmware.DisplayWidth()) * firmware.DisplayHeight() * 2; i += 2) {
            sdram[i] = uint8_t(colour);
            sdram[i + 1] = uint8_t(colour >> 8);
        }
    }

    // 0 for a 0x06 answer, the error for 0x15, 0xFFFF for anything else.
    uint16_t Run(const Bytes &command)
    {
        const Bytes reply = Send(command);
        if (reply == B({0x06}))
            return 0;
        if (reply == B({0x15}))
            return LastErrorViaQuery();
        return 0xFFFF;
    }

    // Offset in the flash window of graphic n's table entry.
    size_t EntryOffset(int n) const
    {
        // The Graphics directory pointer is a flash address, so subtracting flashBase gives an
        // index into the flash vector. Entries are 55 bytes apart and n counts from 0, so n = 2
        // lies 110 bytes past the first entry.
        return firmware.Image().Entry(simfw::TImageDirectory::Graphics).pointer - firmware.Model().flashBase
               + size_t(n) * 55;
    }
};

} // namespace simtest
