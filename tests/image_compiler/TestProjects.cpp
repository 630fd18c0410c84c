/*
 * Builds small graphics, fonts and message items in memory whose pixel, palette and header bytes
 * follow fixed patterns from a seed, so the section tests can predict every written byte and
 * offset. MakeGraphic sizes each frame's bitmap with BitmapSize and adds palettes only in 8-bit
 * mode. MakeFont sizes each character from its width, bits per pixel and height. MakePlainFont
 * builds a run of equal-width characters and passes it to MakeFont.
 */
#include "tests/image_compiler/TestProjects.h"

namespace imagetest {

namespace {
byte_v_t Pattern(size_t size, uint8_t seed)
{
    byte_v_t bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

size_t BitmapSize(int mode, int width, int height)
{
    switch (mode) {
    // Mode 0 stores 8-row pages of column bytes, so a 10×12 bitmap takes 10 × 2 = 20 bytes; mode 1
    // takes one byte per pixel and any other mode two.
    case 0: return size_t(width) * size_t((height + 7) / 8);
    case 1: return size_t(width) * size_t(height);
    default: return size_t(width) * size_t(height) * 2;
    }
}
} // namespace

graphic_qkt52xx_t MakeGraphic(const QByteArray &name, int mode, int width, int height, int frames, int palettes,
                              uint8_t seed)
{
    graphic_qkt52xx_t g;
    g.entry.set_graphic_name(name);
    g.entry.set_graphic_number(uint16_t(seed));
    g.entry.set_colour_mode(mode);
    g.entry.set_width(uint16_t(width));
    g.entry.set_height(uint16_t(height));
    g.entry.set_transparent_color(0x1234);
    g.entry.set_palette_pointer(mode == 1 ? 1 : 0);
    g.entry.set_animated(frames > 1);
    g.animation.set_frame_count(uint16_t(frames));
    g.animation.set_repetitions(3);
    for (int j = 0; j < frames; ++j) {
        frame_qkt52xx_t f;
        f.set_colour_mode(mode);
        f.set_width(uint16_t(width));
        f.set_height(uint16_t(height));
        f.set_left(uint16_t(j));
        f.set_delay(uint16_t(10 + j));
        // In the project the palette field holds the frame's palette number.
        f.set_palette_pointer(mode == 1 ? uint32_t(palettes > 1 ? j + 1 : 0) : 0);
        f.set_bitmap_pointer(0xDEADBEEF);
        g.frames.push_back(f);
        // Each frame's pattern starts 31 further on, so the bitmaps of different frames differ.
        g.bitmaps.push_back(Pattern(BitmapSize(mode, width, height), uint8_t(seed + 31 * j)));
    }
    if (mode == 1)
        for (int p = 0; p < palettes; ++p) {
            palette_16bit_t palette;
            for (int c = 0; c < 256; ++c)
                palette.set_colour(c, uint16_t(c * 3 + p * 1000 + seed));
            g.palettes.push_back(palette);
        }
    return g;
}

unifont_t MakeFont(const QByteArray &name, uint32_t properties, int bpp, uint16_t height,
                   const std::vector<std::pair<uint16_t, uint16_t>> &chars)
{
    unifont_t font;
    font.header.set_font_name(name);
    font.header.set_font_number(7);
    // A nonzero value, which the section writer turns into an address; a 0 here is kept as 0.
    font.header.set_character_table(1);
    font.header.set_no_of_chars(uint16_t(chars.size()));
    font.header.set_first_char(chars.empty() ? 0 : chars.front().first);
    font.header.set_last_char(chars.empty() ? 0 : chars.back().first);
    font.header.set_width(8);
    font.header.set_height(height);
    // Bits per pixel less one go in bit 4 and up, so bpp 2 adds 0x10.
    font.header.set_properties(properties | (uint32_t(bpp - 1) << 4));
    font.header.set_horz_spacing(1);
    font.header.set_vert_spacing(2);
    font.header.set_extras(0x55555555);
    uint8_t seed = 1;
    for (auto [code, width] : chars) {
        unichar_data_t c;
        c.code = code;
        c.width = width;
        // Rows of (width·bpp + 7)/8 bytes. For example, width 9 at 1 bpp and height 3 gives 6
        // bytes, and a width-0 character gets no bytes.
        c.data = Pattern(size_t((width * bpp + 7) / 8) * height, seed++);
        font.chars.push_back(c);
    }
    return font;
}

unifont_t MakePlainFont(const QByteArray &name, uint16_t first, uint16_t count, uint16_t width, uint16_t height)
{
    std::vector<std::pair<uint16_t, uint16_t>> chars;
    for (uint16_t i = 0; i < count; ++i)
        chars.emplace_back(uint16_t(first + i), width);
    unifont_t font = MakeFont(name, 0, 1, height, chars);
    font.header.set_width(width);
    return font;
}

message_qkt52xx_t MakeItem(const QByteArray &name, const QString &text, const std::vector<uint8_t> &data,
                           uint16_t codePage)
{
    message_qkt52xx_t item;
    item.set_name(name);
    // A number unlike any list position, so the tests can see that the writer stores the position
    // instead.
    item.set_item_number(999);
    item.set_code_page(codePage);
    item.text = text;
    item.data = data;
    return item;
}

} // namespace imagetest
