#pragma once
// The record types the project is made of. A record that mirrors a table
// entry or header of the flash image or of a stored file keeps those bytes
// in a fixed byte block with named little-endian accessors; lists are
// vectors of values, so copying a record copies everything it holds.
#include "project/CharFilter.h"
#include "project/RecordBytes.h"

#include <array>
#include <cstdint>
#include <vector>

using byte_v_t = std::vector<uint8_t>;

// ---------------------------------------------------------------- fonts

// Bits of a font header's `properties`.
enum : uint32_t {
    FONT_PROPORTIONAL = 0x01,
    FONT_SYMBOL = 0x02,
    FONT_NONCONTIGUOUS = 0x04,
    FONT_UNICODE_FILTERS = 0x08,
    FONT_BPP_MASK = 0x30,
};

// The code page a font's characters are in when its header names none.
int DefaultAnsiCodePage();

// A font's table entry: 60 bytes in the project, 56 in the legacy flash
// form (everything before `extras`).
template <size_t N>
struct TFontHeader {
    static_assert(N == 56 || N == 60, "a font header has 56 or 60 bytes");
    static constexpr size_t Size = N;
    std::array<uint8_t, N> bytes{};

    VYLA_TEXT8_FIELD(font_name, 0, 32)
    VYLA_U16_FIELD(font_number, 32)
    VYLA_U32_FIELD(character_table, 34)
    VYLA_U16_FIELD(no_of_chars, 38)
    VYLA_U16_FIELD(first_char, 40)
    VYLA_U16_FIELD(last_char, 42)
    VYLA_U16_FIELD(width, 44)
    VYLA_U16_FIELD(height, 46)
    VYLA_U32_FIELD(properties, 48)
    VYLA_U16_FIELD(horz_spacing, 52)
    VYLA_U16_FIELD(vert_spacing, 54)

    uint32_t extras() const
        requires(N == 60)
    {
        return vylabytes::GetU32(bytes.data() + 56);
    }
    void set_extras(uint32_t v)
        requires(N == 60)
    {
        vylabytes::PutU32(bytes.data() + 56, v);
    }

    // 1 to 4 bits per pixel, from bits 4-5 of `properties`.
    int BitsPerPixel() const { return 1 + int((properties() >> 4) & 3); }
    // The code page half of `properties` as stored (0: the ANSI code page).
    uint16_t code_page_field() const { return uint16_t(properties() >> 16); }
    // The code page the characters are in; 0 reads as the setting
    // "AnsiCodePage".
    int CodePage() const
    {
        uint16_t cp = code_page_field();
        return cp == 0 ? DefaultAnsiCodePage() : int(cp);
    }

    bool operator==(const TFontHeader &) const = default;
};

using font_table_t = TFontHeader<60>;
using font_header56_t = TFontHeader<56>;

// One character of an editable font: its pixels in row form, `height` rows
// of ceil(width x bits per pixel / 8) bytes.
struct unichar_data_t {
    uint16_t code = 0;
    uint16_t width = 0;
    byte_v_t data;
    bool operator==(const unichar_data_t &) const = default;
};

// The font information block: where a font came from and how it was
// converted. The font conversion owns the bytes the project does not read.
struct font_file_info_t {
    static constexpr size_t Size = 1125;
    std::array<uint8_t, Size> bytes{};

    VYLA_U8_FIELD(valid, 0)
    VYLA_TEXT16_FIELD(source_path, 1, 257)
    VYLA_TEXT16_FIELD(face_name, 515, 257)
    VYLA_U8_FIELD(source_kind, 1045)
    VYLA_I32_FIELD(point_size, 1046)
    VYLA_U8_FIELD(bold, 1050)
    VYLA_U8_FIELD(italic, 1051)
    VYLA_U32_FIELD(code_page, 1052)
    VYLA_BLOCK_FIELD(font_header, 1056, 56)
    VYLA_U16_FIELD(top_offset, 1112)
    VYLA_U8_FIELD(filters_follow, 1114)
    VYLA_U8_FIELD(bits_per_pixel, 1115)
    VYLA_U8_FIELD(aa_mode, 1116)

    bool operator==(const font_file_info_t &) const = default;
};

// One editable font of the project.
struct unifont_t {
    font_table_t header;
    std::vector<unichar_data_t> chars; // sorted by code
    font_file_info_t info;
    TVCharFilterList filters;
    bool operator==(const unifont_t &) const = default;
};

// One character entry of a legacy flash font.
struct character_data_qkt52xx_t {
    static constexpr size_t Size = 8;
    std::array<uint8_t, Size> bytes{};
    VYLA_U16_FIELD(code, 0)
    VYLA_U16_FIELD(width, 2)
    VYLA_U32_FIELD(offset, 4)
    bool operator==(const character_data_qkt52xx_t &) const = default;
};

// A font in the legacy flash form: pixels of all characters in page form,
// one after the other.
struct font_qkt52xx_t {
    font_header56_t header;
    byte_v_t bitmap;
    std::vector<character_data_qkt52xx_t> chars; // a fixed-width font may have none
    bool operator==(const font_qkt52xx_t &) const = default;
};

// A font of the oldest project files (read only to upgrade it).
struct font_t {
    static constexpr size_t EntrySize = 42;
    std::array<uint8_t, EntrySize> bytes{}; // the old font table entry
    byte_v_t bitmap;
    std::vector<uint32_t> offsets;

    // Bytes 0-2: the paged pointer, bank in the low byte.
    uint32_t data_pointer() const { return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16); }
    VYLA_U8_FIELD(first_char, 3)
    VYLA_U8_FIELD(last_char, 4)
    VYLA_U8_FIELD(height, 5)
    VYLA_U8_FIELD(width, 6)
    VYLA_U8_FIELD(properties, 7)
    VYLA_U8_FIELD(horz_spacing, 8)
    VYLA_U8_FIELD(vert_spacing, 9)
    VYLA_TEXT8_FIELD(font_name, 10, 32)
    bool operator==(const font_t &) const = default;
};

// ------------------------------------------------------------- graphics

// Bits of the graphic and frame flags.
enum : uint8_t {
    GRAPHIC_ANIMATED = 0x01,
    GRAPHIC_COLOUR_MODE_MASK = 0x18,
    GRAPHIC_TRANSPARENT = 0x20,
    FRAME_RESTORE_BACKGROUND = 0x40,
    GRAPHIC_DISABLED = 0x80,
};

// Colour modes (bits 3-4 of the flags). Mode 3 is carried but not built.
enum : int {
    COLOUR_MODE_MONO = 0,
    COLOUR_MODE_8BIT = 1,
    COLOUR_MODE_RGB565 = 2,
    COLOUR_MODE_24BIT = 3,
};

// A graphics table entry. In the project `palette_pointer` holds 1 when
// the graphic has a palette, 0 otherwise; the compiler writes pointers only
// into its image.
struct graphic_table_t {
    static constexpr size_t Size = 55;
    std::array<uint8_t, Size> bytes{};

    VYLA_TEXT8_FIELD(graphic_name, 0, 32)
    VYLA_U16_FIELD(graphic_number, 32)
    VYLA_U32_FIELD(data_pointer, 34)
    VYLA_U32_FIELD(palette_pointer, 38)
    VYLA_U32_FIELD(reserved, 42)
    VYLA_U32_FIELD(transparent_color, 46)
    VYLA_U8_FIELD(flags, 50)
    VYLA_U16_FIELD(width, 51)
    VYLA_U16_FIELD(height, 53)

    bool animated() const { return flags() & GRAPHIC_ANIMATED; }
    void set_animated(bool on) { SetFlag(GRAPHIC_ANIMATED, on); }
    int colour_mode() const { return (flags() >> 3) & 3; }
    void set_colour_mode(int mode) { set_flags(uint8_t((flags() & ~GRAPHIC_COLOUR_MODE_MASK) | ((mode & 3) << 3))); }
    bool transparent() const { return flags() & GRAPHIC_TRANSPARENT; }
    void set_transparent(bool on) { SetFlag(GRAPHIC_TRANSPARENT, on); }
    bool disabled() const { return flags() & GRAPHIC_DISABLED; }
    void set_disabled(bool on) { SetFlag(GRAPHIC_DISABLED, on); }

    bool operator==(const graphic_table_t &) const = default;

private:
    void SetFlag(uint8_t bit, bool on) { set_flags(uint8_t(on ? (flags() | bit) : (flags() & ~bit))); }
};

// The header in front of an animated graphic's frame records.
struct animation_header_t {
    static constexpr size_t Size = 8;
    std::array<uint8_t, Size> bytes{};
    VYLA_U32_FIELD(first_bitmap_pointer, 0)
    VYLA_U16_FIELD(frame_count, 4)
    VYLA_U16_FIELD(repetitions, 6)
    bool operator==(const animation_header_t &) const = default;
};

// One frame of a graphic. In the project bytes 0-3 mean nothing and bytes
// 4-7 (`palette_pointer`) hold the frame's 1-based palette number, 0 when
// it has none of its own.
struct frame_qkt52xx_t {
    static constexpr size_t Size = 27;
    std::array<uint8_t, Size> bytes{};

    VYLA_U32_FIELD(bitmap_pointer, 0)
    VYLA_U32_FIELD(palette_pointer, 4)
    VYLA_U32_FIELD(reserved, 8)
    VYLA_U32_FIELD(transparent_color, 12)
    VYLA_U8_FIELD(flags, 16)
    VYLA_U16_FIELD(width, 17)
    VYLA_U16_FIELD(height, 19)
    VYLA_U16_FIELD(left, 21)
    VYLA_U16_FIELD(top, 23)
    VYLA_U16_FIELD(delay, 25)

    int colour_mode() const { return (flags() >> 3) & 3; }
    void set_colour_mode(int mode) { set_flags(uint8_t((flags() & ~GRAPHIC_COLOUR_MODE_MASK) | ((mode & 3) << 3))); }
    bool transparent() const { return flags() & GRAPHIC_TRANSPARENT; }
    void set_transparent(bool on) { SetFlag(GRAPHIC_TRANSPARENT, on); }
    bool restore_background() const { return flags() & FRAME_RESTORE_BACKGROUND; }
    void set_restore_background(bool on) { SetFlag(FRAME_RESTORE_BACKGROUND, on); }

    bool operator==(const frame_qkt52xx_t &) const = default;

private:
    void SetFlag(uint8_t bit, bool on) { set_flags(uint8_t(on ? (flags() | bit) : (flags() & ~bit))); }
};

// 256 RGB565 colours, low byte first.
struct palette_16bit_t {
    static constexpr size_t Size = 512;
    std::array<uint8_t, Size> bytes{};
    uint16_t colour(int index) const { return vylabytes::GetU16(bytes.data() + 2 * (index & 0xFF)); }
    void set_colour(int index, uint16_t v) { vylabytes::PutU16(bytes.data() + 2 * (index & 0xFF), v); }
    bool operator==(const palette_16bit_t &) const = default;
};

// One graphic of the project. A new graphic has an all-zero entry, one
// frame and no repetitions.
struct graphic_qkt52xx_t {
    graphic_qkt52xx_t() { animation.set_frame_count(1); }

    graphic_table_t entry;
    animation_header_t animation;
    std::vector<frame_qkt52xx_t> frames;
    std::vector<byte_v_t> bitmaps; // one per frame; monochrome in page form
    std::vector<palette_16bit_t> palettes;

    bool operator==(const graphic_qkt52xx_t &) const = default;
};

// A frame of the oldest project files: 16-bit values big-endian except the
// delay, which the old reader left in host order.
struct frame_t {
    static constexpr size_t Size = 14;
    std::array<uint8_t, Size> bytes{};
    uint32_t bitmap_pointer() const { return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16); }
    VYLA_U8_FIELD(flags, 3)
    uint16_t width() const { return uint16_t((bytes[4] << 8) | bytes[5]); }
    uint16_t height() const { return uint16_t((bytes[6] << 8) | bytes[7]); }
    uint16_t left() const { return uint16_t((bytes[8] << 8) | bytes[9]); }
    uint16_t top() const { return uint16_t((bytes[10] << 8) | bytes[11]); }
    VYLA_U16_FIELD(delay, 12)
    bool operator==(const frame_t &) const = default;
};

// A graphic of the oldest project files (read only to upgrade it).
struct graphic_t {
    static constexpr size_t HeaderSize = 15;
    std::array<uint8_t, HeaderSize> bytes{};
    std::vector<frame_t> frames;
    std::vector<byte_v_t> bitmaps;

    uint32_t data_pointer() const { return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16); }
    uint16_t width() const { return uint16_t((bytes[3] << 8) | bytes[4]); }
    uint16_t height() const { return uint16_t((bytes[5] << 8) | bytes[6]); }
    VYLA_U8_FIELD(flags, 7)
    uint32_t first_bitmap_pointer() const { return uint32_t(bytes[8]) | (uint32_t(bytes[9]) << 8) | (uint32_t(bytes[10]) << 16); }
    VYLA_U16_FIELD(frame_count, 11)
    VYLA_U16_FIELD(repetitions, 13)
    bool operator==(const graphic_t &) const = default;
};

// Where a graphic came from and how it was imported. The import owns the
// option bytes; the project keeps them unchanged.
struct graphics_file_info_t {
    static constexpr size_t Size = 1083;
    std::array<uint8_t, Size> bytes{};

    VYLA_U8_FIELD(has_source_file, 0)
    VYLA_TEXT16_FIELD(source_path, 1, 257)
    VYLA_TEXT16_FIELD(second_path, 515, 257)
    VYLA_BLOCK_FIELD(reserved, 1029, 16)
    VYLA_U16_FIELD(source_width, 1045)
    VYLA_U16_FIELD(source_height, 1047)
    VYLA_I32_FIELD(selection_left, 1049)
    VYLA_I32_FIELD(selection_top, 1053)
    VYLA_I32_FIELD(selection_right, 1057)
    VYLA_I32_FIELD(selection_bottom, 1061)
    VYLA_U8_FIELD(scale_down, 1065)
    VYLA_U8_FIELD(color_mode_selectable, 1066)
    VYLA_U8_FIELD(dither_selectable, 1067)
    VYLA_U8_FIELD(converted_from_image, 1068)
    VYLA_I32_FIELD(color_mode, 1069)
    VYLA_U16_FIELD(dither, 1073)
    VYLA_I32_FIELD(transparency_pick_x, 1075)
    VYLA_I32_FIELD(transparency_pick_y, 1079)

    bool operator==(const graphics_file_info_t &) const = default;
};

// --------------------------------------------------- macros and messages

// One macro or message: name, item number and code page, then the source
// text and the bytes it compiles to.
struct message_qkt52xx_t {
    static constexpr size_t FixedSize = 36;
    std::array<uint8_t, FixedSize> bytes{};
    QString text;
    byte_v_t data;

    VYLA_TEXT8_FIELD(name, 0, 32)
    VYLA_U16_FIELD(item_number, 32)
    VYLA_U16_FIELD(code_page, 34) // 0: the ANSI code page, 65001: Unicode

    bool operator==(const message_qkt52xx_t &) const = default;
};
