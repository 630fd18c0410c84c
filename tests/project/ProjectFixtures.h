/*
 * Builds small in-memory graphics, fonts and macro or message items whose flash bytes can be
 * worked out by hand, plus a Java-app provider with a fixed answer. Graphics go into a TEEProm
 * through AddGraphic, which keeps GraphicCount equal to the list size; fonts and items are
 * assigned to the container's lists directly. Characters carry no pixel data, so font sizes follow
 * from widths, height and the header's properties.
 */
#pragma once
// Small project items for the size, usage and feature tests.
#include "project/EEProm.h"
#include "project/JavaAppProvider.h"

#include <QString>
#include <algorithm>
#include <initializer_list>

namespace vylatest {

inline graphic_qkt52xx_t MonoStill(uint16_t width, uint16_t height, size_t bitmapBytes)
{
    graphic_qkt52xx_t g;
    g.entry.set_width(width);
    g.entry.set_height(height);
    // The stored byte count is independent of width and height, so a test can store more or fewer
    // bytes than the rows need.
    g.bitmaps.push_back(byte_v_t(bitmapBytes, 0x5A));
    return g;
}

inline graphic_qkt52xx_t Animated(int frames, uint16_t width, uint16_t height, size_t bitmapBytes)
{
    graphic_qkt52xx_t g;
    // Every frame gets its own record and a bitmap filled with its index, and the frame count in
    // the animation header matches the number of frames.
    g.entry.set_animated(true);
    g.entry.set_width(width);
    g.entry.set_height(height);
    g.animation.set_frame_count(uint16_t(frames));
    for (int i = 0; i < frames; ++i) {
        frame_qkt52xx_t f;
        f.set_width(width);
        f.set_height(height);
        g.frames.push_back(f);
        g.bitmaps.push_back(byte_v_t(bitmapBytes, uint8_t(i)));
    }
    return g;
}

inline graphic_qkt52xx_t Colour(size_t bitmapBytes, int palettes)
{
    graphic_qkt52xx_t g;
    // Width and height are fixed at 100 × 50; the palettes are default-constructed.
    g.entry.set_colour_mode(COLOUR_MODE_8BIT);
    g.entry.set_width(100);
    g.entry.set_height(50);
    g.bitmaps.push_back(byte_v_t(bitmapBytes, 0x11));
    g.palettes.resize(size_t(palettes));
    return g;
}

inline void AddGraphic(TEEProm &eeprom, const graphic_qkt52xx_t &g)
{
    eeprom.graphics.push_back(g);
    // Tests that want GraphicCount out of step with the list assign it after this call.
    eeprom.GraphicCount = int32_t(eeprom.graphics.size());
}

// A font whose characters carry no pixels: the sizes follow from the
// widths, the height and the bits per pixel alone.
inline unifont_t Font(uint32_t properties, uint16_t height, std::initializer_list<uint16_t> widths,
                      uint16_t firstCode = 32)
{
    unifont_t f;
    f.header.set_properties(properties);
    f.header.set_height(height);
    uint16_t code = firstCode;
    uint16_t widest = 0;
    for (uint16_t w : widths) {
        unichar_data_t c;
        c.code = code++;
        c.width = w;
        f.chars.push_back(c);
        widest = std::max(widest, w);
    }
    f.header.set_width(widest);
    f.header.set_first_char(firstCode);
    // With no widths the last character ends one below the first, and the uint16_t cast wraps it
    // to 65535 when firstCode is 0.
    f.header.set_last_char(uint16_t(code - 1));
    return f;
}

inline unifont_t UniformFont(uint32_t properties, int count, uint16_t width, uint16_t height, uint16_t firstCode = 32)
{
    // Starts from an empty font so the header fields are set, then appends the characters and
    // overwrites width and last character.
    unifont_t f = Font(properties, height, {}, firstCode);
    for (int i = 0; i < count; ++i) {
        unichar_data_t c;
        c.code = uint16_t(firstCode + i);
        c.width = width;
        f.chars.push_back(c);
    }
    f.header.set_width(width);
    f.header.set_last_char(uint16_t(firstCode + count - 1));
    return f;
}

inline message_qkt52xx_t Item(const QString &text, size_t compiledBytes, uint16_t codePage = 0)
{
    message_qkt52xx_t m;
    m.text = text;
    // The compiled data is compiledBytes bytes of 0x41, separate from the text.
    m.data.assign(compiledBytes, 0x41);
    m.set_code_page(codePage);
    return m;
}

// A Java IDE stand-in with a fixed answer, installed while it lives.
class FixedJavaApp : public IJavaAppProvider {
public:
    // SetJavaAppProvider returns the provider it replaces, which the destructor puts back, so
    // nested instances must end in reverse order.
    FixedJavaApp(bool hasApp, uint32_t size) : hasApp_(hasApp), size_(size) { previous_ = SetJavaAppProvider(this); }
    ~FixedJavaApp() override { SetJavaAppProvider(previous_); }
    bool HasJavaApp() const override { return hasApp_; }
    uint32_t GetJavaBinariesSize() const override { return size_; }

private:
    bool hasApp_;
    uint32_t size_;
    IJavaAppProvider *previous_ = nullptr;
};

} // namespace vylatest
