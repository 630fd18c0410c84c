#pragma once
// Graphics, a project to hold them, a fixed clock and small file helpers for
// the image-file tests.
#include "graphics/files/ImageFileHeader.h"

#include "foundation/Characters.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace vylatest {

// Pixel bytes that differ from frame to frame and byte to byte.
inline byte_v_t Pattern(size_t size, int seed)
{
    byte_v_t bytes(size);
    uint32_t state = uint32_t(seed) * 2654435761u + 1;
    for (uint8_t &b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    return bytes;
}

inline palette_16bit_t Palette(int seed)
{
    palette_16bit_t p;
    const byte_v_t bytes = Pattern(palette_16bit_t::Size, 1000 + seed);
    std::copy(bytes.begin(), bytes.end(), p.bytes.begin());
    return p;
}

// A page-form monochrome bitmap whose bits below the last row are clear,
// as the project holds them.
inline byte_v_t MonoPages(int width, int height, int seed)
{
    byte_v_t bytes = Pattern(size_t((height + 7) / 8) * size_t(width), seed);
    if (height % 8) {
        const uint8_t mask = uint8_t((1u << (height % 8)) - 1);
        for (size_t i = size_t((height - 1) / 8) * size_t(width); i < bytes.size(); ++i)
            bytes[i] &= mask;
    }
    return bytes;
}

inline size_t HeldBitmapSize(int mode, int width, int height)
{
    switch (mode) {
    case COLOUR_MODE_MONO:
        return size_t((height + 7) / 8) * size_t(width);
    case COLOUR_MODE_8BIT:
        return size_t(width) * size_t(height);
    default:
        return size_t(width) * size_t(height) * 2;
    }
}

// A still graphic as the project holds it: one frame record that mirrors
// the entry (the form the reader builds), one bitmap.
inline graphic_qkt52xx_t StillGraphic(int mode, int width, int height, const char *name = "still")
{
    graphic_qkt52xx_t g;
    g.entry.set_graphic_name(name);
    g.entry.set_graphic_number(7);
    g.entry.set_reserved(0x01020304);
    g.entry.set_transparent_color(0x1234);
    g.entry.set_colour_mode(mode);
    g.entry.set_transparent(true);
    g.entry.set_width(uint16_t(width));
    g.entry.set_height(uint16_t(height));
    g.entry.set_palette_pointer(mode == COLOUR_MODE_8BIT ? 1 : 0xA5A5A5A5);
    frame_qkt52xx_t f;
    f.set_palette_pointer(mode == COLOUR_MODE_8BIT ? 1 : 0);
    f.set_transparent_color(g.entry.transparent_color());
    f.set_flags(g.entry.flags());
    f.set_width(uint16_t(width));
    f.set_height(uint16_t(height));
    g.frames.push_back(f);
    g.bitmaps.push_back(mode == COLOUR_MODE_MONO ? MonoPages(width, height, 1)
                                                 : Pattern(HeldBitmapSize(mode, width, height), 1));
    if (mode == COLOUR_MODE_8BIT)
        g.palettes.push_back(Palette(0));
    return g;
}

// An animated graphic of `frames` frames whose sizes differ a little;
// colour mode 1 holds one palette per frame or, with `sharedPalette`, one.
inline graphic_qkt52xx_t AnimatedGraphic(int mode, int frames, int width, int height, bool sharedPalette = false,
                                         const char *name = "animation")
{
    graphic_qkt52xx_t g;
    g.entry.set_graphic_name(name);
    g.entry.set_graphic_number(3);
    g.entry.set_reserved(0x0A0B0C0D);
    g.entry.set_colour_mode(mode);
    g.entry.set_animated(true);
    g.entry.set_width(uint16_t(width));
    g.entry.set_height(uint16_t(height));
    g.entry.set_palette_pointer(mode == COLOUR_MODE_8BIT ? 1 : 0);
    g.animation.set_frame_count(uint16_t(frames));
    g.animation.set_repetitions(5);
    for (int i = 0; i < frames; ++i) {
        const int w = width - i, h = height - 2 * i;
        frame_qkt52xx_t f;
        f.set_palette_pointer(mode == COLOUR_MODE_8BIT ? uint32_t(sharedPalette ? 1 : i + 1) : 0);
        f.set_reserved(0x11110000u + uint32_t(i));
        f.set_transparent_color(uint32_t(i));
        f.set_colour_mode(mode);
        f.set_restore_background(i % 2);
        f.set_width(uint16_t(w));
        f.set_height(uint16_t(h));
        f.set_left(uint16_t(i));
        f.set_top(uint16_t(2 * i));
        f.set_delay(uint16_t(10 * (i + 1)));
        g.frames.push_back(f);
        g.bitmaps.push_back(mode == COLOUR_MODE_MONO ? MonoPages(w, h, i + 1) : Pattern(HeldBitmapSize(mode, w, h), i + 1));
        if (mode == COLOUR_MODE_8BIT && (!sharedPalette || i == 0))
            g.palettes.push_back(Palette(i));
    }
    return g;
}

// A project with a default target, an answering user and a fixed clock.
struct ImageFileTest : ::testing::Test {
    TDevice device;
    TEEProm eeprom{device};
    AnsweringUserInteraction user;
    QDateTime now{QDate(2026, 3, 4), QTime(5, 6, 7)};

    void SetUp() override
    {
        SetImageFileClock([this] { return now; });
    }
    void TearDown() override { SetImageFileClock({}); }

    int32_t Add(const graphic_qkt52xx_t &g)
    {
        eeprom.graphics.push_back(g);
        eeprom.GraphicCount = int32_t(eeprom.graphics.size());
        return eeprom.GraphicCount - 1;
    }
};

inline QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline uint32_t U32(const QByteArray &b, qsizetype at)
{
    return vylabytes::GetU32(reinterpret_cast<const uint8_t *>(b.constData()) + at);
}
inline uint16_t U16(const QByteArray &b, qsizetype at)
{
    return vylabytes::GetU16(reinterpret_cast<const uint8_t *>(b.constData()) + at);
}
inline void PutU32(QByteArray &b, qsizetype at, uint32_t v)
{
    vylabytes::PutU32(reinterpret_cast<uint8_t *>(b.data()) + at, v);
}

// Everything of a file but the first line of its folder listing: names of
// the files a folder holds.
inline QStringList FolderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace vylatest
