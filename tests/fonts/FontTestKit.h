/*
 * Builds small fonts and a reference model of character bitmaps for the font store tests. MakeFont
 * gives a font whose header and blank characters agree; Unpack turns a character's packed bytes
 * into a Pixels matrix, the tests inspect or edit the matrix with InkBox, Resized, Shifted or
 * RandomPixels, and Pack turns it back into bytes. Rows are packed most significant bit first,
 * each pixel's bits high bit first, and every row is padded to whole bytes. Store ties a
 * TFontConvert to its own font list, backup list and renderer.
 */
#pragma once
// Small hand-made fonts and a reference model of the character pixel
// layout (unpack to a pixel matrix, operate, repack) for the font store
// tests.
#include "fonts/engine/FontConvert.h"
#include "graphics/draw/Draw.h"
#include "project/Records.h"

#include <random>
#include <vector>

namespace fonttest {

// Rounds bits up to whole bytes: 5 pixels at 3 bits per pixel are 15 bits, 2 bytes.
inline int RowBytes(int width, int bpp) { return (width * bpp + 7) / 8; }

inline unifont_t MakeFont(uint16_t first, uint16_t last, int width, int height, int bpp, bool proportional = false,
                          uint32_t extraProperties = 0)
{
    unifont_t f;
    f.header.set_font_name("Test");
    f.header.set_first_char(first);
    f.header.set_last_char(last);
    f.header.set_width(uint16_t(width));
    f.header.set_height(uint16_t(height));
    // Depth minus 1 goes from bit 4 up and the proportional flag in bit 0, e.g. 2 bits per pixel,
    // proportional: (1 << 4) | 1 = 0x11.
    f.header.set_properties(uint32_t((bpp - 1) << 4) | (proportional ? 1u : 0u) | extraProperties);
    // A 32-bit counter lets a last code of 0xFFFF end the loop; a first code above the last gives
    // no characters.
    for (uint32_t c = first; c <= last; ++c) {
        unichar_data_t ch;
        ch.code = uint16_t(c);
        ch.width = uint16_t(width);
        ch.data.assign(size_t(height * RowBytes(width, bpp)), 0);
        f.chars.push_back(ch);
    }
    f.header.set_no_of_chars(uint16_t(f.chars.size()));
    return f;
}

// A character as a matrix of pixel values [row][column].
struct Pixels {
    int width = 0, height = 0, bpp = 1;
    std::vector<std::vector<int>> v;

    Pixels() = default;
    // Rows first: v[y][x], all zero.
    Pixels(int w, int h, int b) : width(w), height(h), bpp(b), v(size_t(h), std::vector<int>(size_t(w), 0)) {}
    int &at(int x, int y) { return v[size_t(y)][size_t(x)]; }
    int at(int x, int y) const { return v[size_t(y)][size_t(x)]; }
    bool operator==(const Pixels &) const = default;
};

inline int ReadBit(const std::vector<uint8_t> &data, size_t byte, int bit)
{
    // Bit 0 is the most significant bit of the byte.
    return (data.at(byte) >> (7 - bit)) & 1;
}

inline Pixels Unpack(const unichar_data_t &ch, int height, int bpp)
{
    Pixels p(ch.width, height, bpp);
    const int r = RowBytes(ch.width, bpp);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < ch.width; ++x) {
            int value = 0;
            for (int i = 0; i < bpp; ++i) {
                const int bit = x * bpp + i;
                // Builds the value high bit first, matching Pack.
                value = value * 2 + ReadBit(ch.data, size_t(y * r + bit / 8), bit % 8);
            }
            p.at(x, y) = value;
        }
    return p;
}

inline unichar_data_t Pack(const Pixels &p, uint16_t code = 0x41)
{
    unichar_data_t ch;
    ch.code = code;
    ch.width = uint16_t(p.width);
    const int r = RowBytes(p.width, p.bpp);
    // Starts from zeros so padding bits stay clear and only set bits need ORing in.
    ch.data.assign(size_t(p.height * r), 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int i = 0; i < p.bpp; ++i)
                if ((p.at(x, y) >> (p.bpp - 1 - i)) & 1) {
                    const int bit = x * p.bpp + i;
                    ch.data[size_t(y * r + bit / 8)] |= uint8_t(0x80 >> (bit % 8));
                }
    return ch;
}

// Random pixels: some characters blank, most sparse.
inline Pixels RandomPixels(std::mt19937 &rng, int bpp)
{
    std::uniform_int_distribution<int> w(1, 21), h(1, 12), pct(0, 99), val(1, (1 << bpp) - 1);
    Pixels p(w(rng), h(rng), bpp);
    // About 15% of matrices stay blank; the rest get a density of 1 to 40 percent, and val starts
    // at 1 so every inked pixel is non-zero.
    const int density = pct(rng) < 15 ? 0 : pct(rng) % 40 + 1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (pct(rng) < density)
                p.at(x, y) = val(rng);
    return p;
}

// Ink columns and rows of a matrix; false when it has none.
inline bool InkBox(const Pixels &p, int &left, int &right, int &top, int &bottom)
{
    // Starts from an impossible box; right stays -1 unless some pixel is non-zero.
    left = p.width;
    right = -1;
    top = p.height;
    bottom = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.at(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right >= 0;
}

inline Pixels Resized(const Pixels &p, int width)
{
    // Keeps the left columns: extra columns are blank, missing ones are cut from the right.
    Pixels out(width, p.height, p.bpp);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < std::min(width, p.width); ++x)
            out.at(x, y) = p.at(x, y);
    return out;
}

inline Pixels Shifted(const Pixels &p, int dx)
{
    // Positive dx moves ink right; pixels moved past an edge are dropped and vacated columns are
    // blank.
    Pixels out(p.width, p.height, p.bpp);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (x - dx >= 0 && x - dx < p.width)
                out.at(x, y) = p.at(x - dx, y);
    return out;
}

// A store over its own font list, backup set and renderer.
struct Store {
    std::vector<unifont_t> fonts;
    std::vector<unifont_t> backup;
    TDraw draw;
    // Declared after the lists and renderer, so they exist before fc is built from them.
    TFontConvert fc{fonts, backup, draw};
};

} // namespace fonttest
