// The byte-exact records: every named field touches exactly its own bytes,
// names never over-read or overflow their field, and copies are deep.
#include "project/EEProm.h"
#include "project/Records.h"
#include "project/SetupRecord.h"

#include "foundation/Characters.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// One named field of record type R: its byte offset, its size in bytes and a setter that writes a
// test value.
template <class R>
struct FieldCase {
    const char *name;
    size_t offset;
    size_t size;
    bool (*set)(R &); // sets the field, true when the getter reads it back
};

// Starts from all 0xFF so that every byte a setter writes differs, then
// checks that exactly the field's bytes changed.
template <class R>
void CheckFieldBytes(const std::vector<FieldCase<R>> &cases, size_t recordSize)
{
    // The record size is checked first so that a wrong layout stops before any offset is compared.
    ASSERT_EQ(R{}.bytes.size(), recordSize);
    for (const FieldCase<R> &c : cases) {
        R record;
        record.bytes.fill(0xFF);
        const R before = record;
        EXPECT_TRUE(c.set(record)) << c.name << " does not read back";
        for (size_t i = 0; i < recordSize; ++i) {
            // A byte must change exactly when it lies in [offset, offset + size): a change outside
            // means the setter overlaps a neighbour, an unchanged byte inside means the field is
            // shorter than stated.
            const bool inField = i >= c.offset && i < c.offset + c.size;
            EXPECT_EQ(record.bytes[i] != before.bytes[i], inField) << c.name << ": byte " << i;
        }
    }
}

// Test values avoid any 0xFF byte, so each byte of the field differs from the fill; 0x1234 writes
// 0x34 and 0x12, and -0x12345678 gives 0x88, 0xA9, 0xCB, 0xED.
#define NUM(R, field, off, size, value)                                                            \
    FieldCase<R>{#field, off, size, [](R &r) {                                                     \
                     r.set_##field(value);                                                         \
                     return r.field() == (value);                                                  \
                 }}
// size - 1 letters plus the terminator fill the field, every byte moving away from 0xFF.
#define TEXT8(R, field, off, size)                                                                 \
    FieldCase<R>{#field, off, size, [](R &r) {                                                     \
                     const QByteArray t((size) - 1, 'x');                                          \
                     r.set_##field(t);                                                             \
                     return r.field() == t;                                                        \
                 }}
// units - 1 characters, both of whose bytes differ from 0xFF, plus a 2-byte terminator cover
// exactly 2 × units bytes.
#define TEXT16(R, field, off, units)                                                               \
    FieldCase<R>{#field, off, 2 * (units), [](R &r) {                                              \
                     const QString t((units) - 1, QChar(0x4E2D));                                  \
                     r.set_##field(t);                                                             \
                     return r.field() == t;                                                        \
                 }}
// Fills the array with 0x5A so every byte of the block changes.
#define BLOCK(R, field, off, size)                                                                 \
    FieldCase<R>{#field, off, size, [](R &r) {                                                     \
                     std::array<uint8_t, size> a;                                                  \
                     a.fill(0x5A);                                                                 \
                     r.set_##field(a);                                                             \
                     return r.field() == a;                                                        \
                 }}

} // namespace

TEST(Records, FontHeaderFieldsTouchOnlyTheirBytes)
{
    using H = font_table_t;
    // The 60-byte header and the 56-byte one share every field except the trailing 4-byte extras.
    CheckFieldBytes<H>({TEXT8(H, font_name, 0, 32), NUM(H, font_number, 32, 2, 0x1234),
                        NUM(H, character_table, 34, 4, 0x12345678u), NUM(H, no_of_chars, 38, 2, 0x2345),
                        NUM(H, first_char, 40, 2, 0x3456), NUM(H, last_char, 42, 2, 0x4567),
                        NUM(H, width, 44, 2, 0x5678), NUM(H, height, 46, 2, 0x6789),
                        NUM(H, properties, 48, 4, 0x01020304u), NUM(H, horz_spacing, 52, 2, 0x789A),
                        NUM(H, vert_spacing, 54, 2, 0x89AB), NUM(H, extras, 56, 4, 0x11223344u)},
                       60);
    using L = font_header56_t;
    CheckFieldBytes<L>({TEXT8(L, font_name, 0, 32), NUM(L, font_number, 32, 2, 0x1234),
                        NUM(L, character_table, 34, 4, 0x12345678u), NUM(L, no_of_chars, 38, 2, 0x2345),
                        NUM(L, first_char, 40, 2, 0x3456), NUM(L, last_char, 42, 2, 0x4567),
                        NUM(L, width, 44, 2, 0x5678), NUM(L, height, 46, 2, 0x6789),
                        NUM(L, properties, 48, 4, 0x01020304u), NUM(L, horz_spacing, 52, 2, 0x789A),
                        NUM(L, vert_spacing, 54, 2, 0x89AB)},
                       56);
}

TEST(Records, GraphicRecordsFieldsTouchOnlyTheirBytes)
{
    using G = graphic_table_t;
    // The graphic table entry is 55 bytes, the animation header 8, the frame record 27 and the
    // character record 8.
    CheckFieldBytes<G>({TEXT8(G, graphic_name, 0, 32), NUM(G, graphic_number, 32, 2, 0x1234),
                        NUM(G, data_pointer, 34, 4, 0x12345678u), NUM(G, palette_pointer, 38, 4, 0x23456789u),
                        NUM(G, reserved, 42, 4, 0x3456789Au), NUM(G, transparent_color, 46, 4, 0x456789ABu),
                        NUM(G, flags, 50, 1, 0x5A), NUM(G, width, 51, 2, 0x1357), NUM(G, height, 53, 2, 0x2468)},
                       55);
    using A = animation_header_t;
    CheckFieldBytes<A>({NUM(A, first_bitmap_pointer, 0, 4, 0x12345678u), NUM(A, frame_count, 4, 2, 0x1234),
                        NUM(A, repetitions, 6, 2, 0x2345)},
                       8);
    using F = frame_qkt52xx_t;
    CheckFieldBytes<F>({NUM(F, bitmap_pointer, 0, 4, 0x12345678u), NUM(F, palette_pointer, 4, 4, 0x23456789u),
                        NUM(F, reserved, 8, 4, 0x3456789Au), NUM(F, transparent_color, 12, 4, 0x456789ABu),
                        NUM(F, flags, 16, 1, 0x5A), NUM(F, width, 17, 2, 0x1234), NUM(F, height, 19, 2, 0x2345),
                        NUM(F, left, 21, 2, 0x3456), NUM(F, top, 23, 2, 0x4567), NUM(F, delay, 25, 2, 0x5678)},
                       27);
    using C = character_data_qkt52xx_t;
    CheckFieldBytes<C>({NUM(C, code, 0, 2, 0x1234), NUM(C, width, 2, 2, 0x2345), NUM(C, offset, 4, 4, 0x12345678u)},
                       8);
}

TEST(Records, InformationBlocksFieldsTouchOnlyTheirBytes)
{
    using I = font_file_info_t;
    // The two 257-unit strings take 514 bytes each, at 1 and 515; bytes outside the listed fields
    // are checked only to stay unchanged.
    CheckFieldBytes<I>({NUM(I, valid, 0, 1, 0x5A), TEXT16(I, source_path, 1, 257), TEXT16(I, face_name, 515, 257),
                        NUM(I, source_kind, 1045, 1, 0x5A), NUM(I, point_size, 1046, 4, -0x12345678),
                        NUM(I, bold, 1050, 1, 0x5A), NUM(I, italic, 1051, 1, 0x5A),
                        NUM(I, code_page, 1052, 4, 0x12345678u), BLOCK(I, font_header, 1056, 56),
                        NUM(I, top_offset, 1112, 2, 0x1234), NUM(I, filters_follow, 1114, 1, 0x5A),
                        NUM(I, bits_per_pixel, 1115, 1, 0x5A), NUM(I, aa_mode, 1116, 1, 0x5A)},
                       1125);
    using G = graphics_file_info_t;
    CheckFieldBytes<G>({NUM(G, has_source_file, 0, 1, 0x5A), TEXT16(G, source_path, 1, 257), TEXT16(G, second_path, 515, 257),
                        BLOCK(G, reserved, 1029, 16), NUM(G, source_width, 1045, 2, 0x1234),
                        NUM(G, source_height, 1047, 2, 0x2345), NUM(G, selection_left, 1049, 4, 0x12345678),
                        NUM(G, selection_top, 1053, 4, 0x12345678), NUM(G, selection_right, 1057, 4, 0x12345678),
                        NUM(G, selection_bottom, 1061, 4, 0x12345678), NUM(G, scale_down, 1065, 1, 0x5A),
                        NUM(G, color_mode_selectable, 1066, 1, 0x5A), NUM(G, dither_selectable, 1067, 1, 0x5A),
                        NUM(G, converted_from_image, 1068, 1, 0x5A), NUM(G, color_mode, 1069, 4, 0x12345678),
                        NUM(G, dither, 1073, 2, 0x1234), NUM(G, transparency_pick_x, 1075, 4, 0x12345678),
                        NUM(G, transparency_pick_y, 1079, 4, 0x12345678)},
                       1083);
    using M = message_qkt52xx_t;
    CheckFieldBytes<M>({TEXT8(M, name, 0, 32), NUM(M, item_number, 32, 2, 0x1234), NUM(M, code_page, 34, 2, 0xFDE9)},
                       36);
}

TEST(Records, SetupRecordFieldsTouchOnlyTheirBytes)
{
    using S = setup_record_t;
    // Only a selection of setup fields is listed; the gaps between them are checked to stay
    // unchanged by every listed setter.
    CheckFieldBytes<S>({NUM(S, lcd_type, 0, 1, 0x5A), NUM(S, lcd_width, 1, 4, 0x12345678u),
                        NUM(S, lcd_height, 5, 4, 0x12345678u), NUM(S, spi_mode, 13, 4, 0x12345678u),
                        NUM(S, touch_enabled, 21, 1, 0x5A), NUM(S, encoder_report_ms, 35, 4, 0x12345678u),
                        BLOCK(S, pin_table, 39, 32), NUM(S, relay1_on, 84, 1, 0x5A),
                        TEXT8(S, power_key_text, 115, 16), TEXT8(S, sysmsg_hard_shutdown, 184, 16),
                        NUM(S, keep_extras, 220, 1, 0x5A), NUM(S, startup_picture, 221, 4, -0x12345678),
                        NUM(S, startup_picture_y, 234, 4, 0x12345678u), NUM(S, backlight_state, 258, 1, 0x5A),
                        BLOCK(S, key_table, 261, 128), TEXT8(S, password, 392, 17), BLOCK(S, netmask, 421, 4),
                        NUM(S, startup_macro, 425, 4, -0x12345678), BLOCK(S, reserved, 429, 7),
                        NUM(S, read_protect, 436, 1, 0x5A), NUM(S, sd_card_graphics, 437, 1, 0x5A),
                        TEXT8(S, sd_card_path, 438, 41)},
                       479);
}

TEST(Records, NewGraphicAndDefaultFileInfo)
{
    graphic_qkt52xx_t g;
    // A new graphic has an all-zero table entry and an animation header of one frame with no
    // repetitions.
    for (uint8_t b : g.entry.bytes)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(g.animation.frame_count(), 1);
    EXPECT_EQ(g.animation.repetitions(), 0);
    EXPECT_TRUE(g.frames.empty() && g.bitmaps.empty() && g.palettes.empty());

    const graphics_file_info_t info = TEEProm::DefaultGraphicFileInfo();
    // The default file info is zero up to 1075, and the 8 bytes of 0xFF from there read back as -1
    // for both pick coordinates.
    for (size_t i = 0; i < info.bytes.size(); ++i)
        EXPECT_EQ(info.bytes[i], i >= 1075 ? 0xFF : 0x00) << "byte " << i;
    EXPECT_EQ(info.transparency_pick_x(), -1);
    EXPECT_EQ(info.transparency_pick_y(), -1);
}

TEST(Records, GraphicFlagHelpersKeepTheOtherBits)
{
    graphic_table_t e;
    // Each helper touches only its bits: animated 0x01, colour mode in bits 3 and 4 (0x18 for
    // 24-bit), transparent 0x20, disabled 0x80. Switching to 8-bit rewrites the mode bits to 0x08,
    // value 1, and clearing the other three leaves 0x46 | 0x08.
    e.set_flags(0x46); // bits 1, 2 and 6 are carried unchanged
    e.set_animated(true);
    e.set_colour_mode(COLOUR_MODE_24BIT);
    e.set_transparent(true);
    e.set_disabled(true);
    EXPECT_EQ(e.flags(), 0x46 | 0x01 | 0x18 | 0x20 | 0x80);
    e.set_colour_mode(COLOUR_MODE_8BIT);
    EXPECT_EQ(e.colour_mode(), 1);
    e.set_animated(false);
    e.set_transparent(false);
    e.set_disabled(false);
    EXPECT_EQ(e.flags(), 0x46 | 0x08);

    frame_qkt52xx_t f;
    // Frame flags use a different layout: RGB565 gives 0x10, transparent 0x20 and background
    // restore 0x40.
    f.set_colour_mode(COLOUR_MODE_RGB565);
    f.set_restore_background(true);
    f.set_transparent(true);
    EXPECT_EQ(f.flags(), 0x10 | 0x40 | 0x20);
}

TEST(Records, BitsPerPixelAndCodePageOfFontHeader)
{
    font_table_t h;
    const struct {
        uint32_t properties;
        int bpp;
    } cases[] = {{0x00, 1}, {0x10, 2}, {0x20, 3}, {0x30, 4}, {0xFDE9003F, 4}};
    for (const auto &c : cases) {
        h.set_properties(c.properties);
        EXPECT_EQ(h.BitsPerPixel(), c.bpp) << c.properties;
    }

    // A code-page half of 0 reads as the setting, 65001 stays.
    const QString dir = vylatest::ConfigHome() + "/Talvener/Vyla";
    QDir().mkpath(dir);
    const QString ini = dir + "/Config.ini";
    QFile::remove(ini);
    ReloadAnsiCodePage();
    h.set_properties(0x00000010);
    EXPECT_EQ(h.CodePage(), 1252);
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[ProgramOptions]\nAnsiCodePage=1250\n");
    }
    ReloadAnsiCodePage();
    EXPECT_EQ(h.CodePage(), 1250);
    h.set_properties(0xFDE90000u);
    EXPECT_EQ(h.CodePage(), 65001);
    QFile::remove(ini);
    ReloadAnsiCodePage();
}

TEST(Records, NamesStopAtTheFieldAndKeepTheirTerminator)
{
    graphic_table_t e;
    // All 55 bytes are set, then the number rewrites bytes 32 and 33, so reading the name must
    // stop at 32 bytes.
    e.bytes.fill('N'); // a full 32-byte name from a file, no NUL; then other fields
    e.set_graphic_number(0x4141);
    EXPECT_EQ(e.graphic_name(), QByteArray(32, 'N'));

    font_table_t h;
    // Forty letters are cut to 31 with a NUL at byte 31.
    h.set_font_name(QByteArray(40, 'F'));
    EXPECT_EQ(h.font_name(), QByteArray(31, 'F'));
    EXPECT_EQ(h.bytes[31], 0);
    EXPECT_EQ(h.bytes[32], 0); // the font number stays untouched

    // A shorter name clears what a longer one left.
    h.set_font_name("ab");
    EXPECT_EQ(h.font_name(), QByteArray("ab"));
    for (size_t i = 2; i < 32; ++i)
        EXPECT_EQ(h.bytes[i], 0);

    font_file_info_t info;
    // Reading stops at 257 units without a terminator; the setter keeps 256 units and writes the
    // terminator at bytes 513 and 514, 1 + 2 × 256.
    info.bytes.fill(0x41); // no terminator anywhere: the path stops at its 257 units
    EXPECT_EQ(info.source_path().size(), 257);
    info.set_source_path(QString(300, QChar('p')));
    EXPECT_EQ(info.source_path(), QString(256, QChar('p')));
    EXPECT_EQ(info.bytes[513], 0);
    EXPECT_EQ(info.bytes[514], 0);
    EXPECT_EQ(info.bytes[515], 0x41); // the face name is untouched
}

TEST(Records, CopiesAreDeep)
{
    graphic_qkt52xx_t g;
    g.bitmaps = {{1, 2, 3}, {4, 5}};
    g.frames.resize(2);
    g.palettes.resize(1);
    // Changes to the copy's bitmaps, frame records and palettes must leave the original alone.
    graphic_qkt52xx_t copy = g;
    copy.bitmaps[0][0] = 99;
    copy.frames[1].set_delay(7);
    copy.palettes[0].set_colour(3, 0xF800);
    EXPECT_EQ(g.bitmaps[0][0], 1);
    EXPECT_EQ(g.frames[1].delay(), 0);
    EXPECT_EQ(g.palettes[0].colour(3), 0);

    unifont_t font;
    font.chars.push_back({65, 8, {0xFF, 0x81}});
    TCharFilter filter;
    filter.fixed[0] = 'A';
    filter.Ranges.push_back({0x41, 0x5A});
    font.filters.push_back(filter);
    // The copy's character data, filter range and fixed bytes are changed, and neither the
    // original nor equality may follow.
    unifont_t fontCopy = font;
    fontCopy.chars[0].data[0] = 0;
    fontCopy.filters[0].Ranges[0].To = 0x60;
    fontCopy.filters[0].fixed[0] = 'B';
    EXPECT_EQ(font.chars[0].data[0], 0xFF);
    EXPECT_EQ(font.filters[0].Ranges[0].To, 0x5A);
    EXPECT_EQ(font.filters[0].fixed[0], 'A');
    // Font equality compares contents, so the edited copy no longer equals the original.
    EXPECT_FALSE(font == fontCopy);
}
