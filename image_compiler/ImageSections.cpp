/*
 * Lays the graphics, font and item sections of a flash image into a TImageWriter's buffer. Each
 * public writer starts at the writer's running offset, enters its table in the header's directory
 * slot and reserves the table. It then appends the variable data behind the table and leaves the
 * offset past its last byte. Every pointer comes from w.Pointer, so the file and device forms each
 * get their own pointer rule. Table records are patched in local copies, and the input lists are
 * only read.
 */
#include "image_compiler/ImageSections.h"

#include "image_compiler/FontSearchTable.h"
#include "project/BitmapCodec.h"
#include "project/CheckedAccess.h"
#include "project/EEProm.h"

#include <cstring>

using namespace flashlayout;

namespace {

// The bitmaps, frames and palettes of the graphic whose data goes into the
// image: the project's own lists, or those of the device form's row copy
// of a monochrome graphic.
void WriteGraphic(TImageWriter &w, const graphic_qkt52xx_t &g, uint64_t tableAt, bool sdCard)
{
    // A working copy: the pointers below are patched into it, never into the caller's record.
    graphic_table_t e = g.entry;
    const int mode = e.colour_mode();
    const uint32_t n = g.animation.frame_count();
    // The file form always carries the data; the device form only for an enabled graphic when the
    // graphics are not on the SD card.
    const bool writeData = w.FileForm() || (!sdCard && !e.disabled());

    if (!w.FileForm() && sdCard) {
        e.set_data_pointer(0);
        e.set_palette_pointer(0);
        e.set_reserved(0);
    } else if (!w.FileForm() && e.disabled()) {
        e.set_data_pointer(0);
    }

    // A reference, so each advance of d moves the writer's running offset itself.
    uint64_t &d = w.offset;
    uint64_t firstPalette = 0;
    // An 8-bit graphic's first palette goes before everything else; its offset is kept for the
    // frame records.
    if (writeData && mode == COLOUR_MODE_8BIT) {
        w.Put(d, At(g.palettes, 0).bytes.data(), PaletteSize);
        e.set_palette_pointer(w.Pointer(d));
        firstPalette = d;
        d += PaletteSize;
    }
    if (writeData)
        e.set_data_pointer(w.Pointer(d));

    // Animated layout after the first palette: the extra palettes of frames 1 to n-1, the
    // animation header, n frame records, then the n bitmaps.
    if (writeData && e.animated()) {
        bool palettePerFrame = false;
        // Palettes per frame only for 8-bit with at least two palettes; the data pointer then
        // moves past them to the animation header.
        if (mode == COLOUR_MODE_8BIT && g.palettes.size() >= 2) {
            for (uint32_t j = 1; j < n; ++j) {
                w.Put(d, At(g.palettes, j).bytes.data(), PaletteSize);
                d += PaletteSize;
            }
            palettePerFrame = true;
            e.set_data_pointer(w.Pointer(d));
        }
        animation_header_t header;
        // The bitmaps follow the header and all n frame records: with n = 3 starting at d, the
        // first lies at d + AnimationHeaderSize + 3 * FrameRecordSize.
        header.set_first_bitmap_pointer(w.Pointer(d + AnimationHeaderSize + uint64_t(FrameRecordSize) * n));
        header.set_frame_count(uint16_t(n));
        header.set_repetitions(g.animation.repetitions());
        w.Put(d, header.bytes.data(), AnimationHeaderSize);
        d += AnimationHeaderSize;

        uint64_t bitmapAt = d + uint64_t(FrameRecordSize) * n;
        for (uint32_t j = 0; j < n; ++j) {
            frame_qkt52xx_t frame = At(g.frames, j);
            frame.set_bitmap_pointer(w.Pointer(bitmapAt));
            uint32_t palette = 0;
            // With palettes per frame, frame j points at the j-th palette written, j = 0 at the
            // first; otherwise all frames share the first; other modes carry 0.
            if (mode == COLOUR_MODE_8BIT)
                palette = w.Pointer(firstPalette + (palettePerFrame ? uint64_t(PaletteSize) * j : 0));
            frame.set_palette_pointer(palette);
            w.Put(d, frame.bytes.data(), FrameRecordSize);
            d += FrameRecordSize;
            bitmapAt += At(g.bitmaps, j).size();
        }
    }
    // Written only now, with its pointers final; the entry goes in even when no data does.
    w.Put(tableAt, e.bytes.data(), GraphicEntrySize);

    if (writeData) {
        for (uint32_t j = 0; j < n; ++j) {
            const byte_v_t &bitmap = At(g.bitmaps, j);
            w.Put(d, bitmap.data(), bitmap.size());
            d += bitmap.size();
        }
    }
}

} // namespace

void WriteGraphicsSection(TImageWriter &w, const std::vector<graphic_qkt52xx_t> &graphics, bool sdCardGraphics)
{
    w.SetSection("graphics");
    const bool sdCard = sdCardGraphics && !w.FileForm();
    const uint64_t table = w.offset;
    const uint64_t count = graphics.size();
    w.SetDirectory(SlotGraphics, {w.Pointer(table), GraphicEntrySize, uint32_t(count)});
    w.offset = table + GraphicEntrySize * count;
    // The whole table is checked up front, so a wrong computed size fails before any graphic is
    // written.
    w.Check(table, GraphicEntrySize * count);
    for (uint64_t i = 0; i < count; ++i) {
        const graphic_qkt52xx_t &graphic = graphics[i];
        const uint64_t tableAt = table + GraphicEntrySize * i;
        // Device form: an enabled monochrome graphic not on the SD card is written from
        // EncodeGraphic's copy instead of the project's record.
        const bool rowForm = !w.FileForm() && graphic.entry.colour_mode() == COLOUR_MODE_MONO && !sdCard
                             && !graphic.entry.disabled();
        if (rowForm)
            WriteGraphic(w, EncodeGraphic(graphic), tableAt, sdCard);
        else
            WriteGraphic(w, graphic, tableAt, sdCard);
    }
}

bool FontHasSearchTable(const unifont_t &font)
{
    return (font.header.properties() & (FONT_NONCONTIGUOUS | FONT_UNICODE_FILTERS)) != 0;
}

void WriteFontSection(TImageWriter &w, const std::vector<unifont_t> &fonts, uint32_t entrySize)
{
    w.SetSection("font");
    const bool device = !w.FileForm();
    const uint64_t count = fonts.size();
    const uint64_t table = w.offset;
    // Layout: font table, then in the device form one search table per font that needs one, then
    // each font's block. With two fonts, one needing a search table, and 60-byte entries from T,
    // the search table sits at T + 120 and the first block at T + 120 + FontSearchTableSize.
    uint64_t searchTable = table + uint64_t(entrySize) * count;
    uint64_t searchTables = 0;
    if (device)
        for (const unifont_t &font : fonts)
            searchTables += FontHasSearchTable(font) ? 1 : 0;
    w.SetDirectory(SlotFonts, {w.Pointer(table), entrySize, uint32_t(count)});

    uint64_t block = searchTable + FontSearchTableSize * searchTables;
    for (uint64_t index = 0; index < count; ++index) {
        const unifont_t &font = fonts[index];
        const uint32_t properties = font.header.properties();
        const int bpp = font.header.BitsPerPixel();
        const uint16_t height = font.header.height();
        const bool withSearchTable = device && FontHasSearchTable(font);

        font_table_t entry = font.header;
        // A zero character-table pointer stays zero; any other is repointed at this font's block.
        if (entry.character_table() != 0)
            entry.set_character_table(w.Pointer(block));
        entry.set_extras(withSearchTable ? w.Pointer(searchTable) : 0);
        w.Put(table + uint64_t(entrySize) * index, entry.bytes.data(), entrySize);

        uint64_t at = block;
        // Character records only for these fonts: code, width and, in the device form, the
        // character's bitmap pointer, advanced by the same sizes the bitmap loop writes.
        if (properties & (FONT_PROPORTIONAL | FONT_NONCONTIGUOUS | FONT_UNICODE_FILTERS)) {
            const uint64_t m = font.chars.size();
            uint64_t bitmapAt = block + CharacterEntrySize * m;
            for (const unichar_data_t &c : font.chars) {
                uint8_t record[CharacterEntrySize];
                PutU16(record, c.code);
                PutU16(record + 2, c.width);
                PutU32(record + 4, device ? w.Pointer(bitmapAt) : 0);
                w.Put(at, record, CharacterEntrySize);
                at += CharacterEntrySize;
                bitmapAt += TEEProm::GetImageBytes(c, bpp, height);
            }
            // FontHasSearchTable implies one of the bits tested above, so each search table
            // counted earlier is written exactly once here.
            if (withSearchTable) {
                const font_search_table_t search = BuildFontSearchTable(font);
                w.Put(searchTable, search.data(), search.size());
                searchTable += FontSearchTableSize;
            }
        }
        for (const unichar_data_t &c : font.chars) {
            const uint64_t size = TEEProm::GetImageBytes(c, bpp, height);
            // Character data shorter than its computed bitmap size raises the subscript error
            // rather than reading past it.
            if (size > c.data.size())
                ThrowSubscriptError();
            w.Put(at, c.data.data(), size_t(size));
            at += size;
        }
        block = at;
    }
    w.offset = block;
}

void WriteItemSection(TImageWriter &w, const std::vector<message_qkt52xx_t> &items, int slot)
{
    w.SetSection(slot == SlotMacros ? "macro" : "message");
    const uint64_t count = items.size();
    // An empty list gets an empty directory entry and no table, and the offset stays put.
    if (count == 0) {
        w.SetDirectory(slot, {});
        return;
    }
    const uint64_t table = w.offset;
    w.offset = table + ItemEntrySize * count;
    w.SetDirectory(slot, {w.Pointer(table), ItemEntrySize, uint32_t(count)});
    for (uint64_t i = 0; i < count; ++i) {
        const message_qkt52xx_t &item = items[i];
        uint8_t entry[ItemEntrySize] = {};
        // At most 31 name bytes: a full 32-byte name field has no NUL of
        // its own, and the controller compares the whole field.
        const uint8_t *name = item.bytes.data();
        for (uint32_t k = 0; k < ItemNameSize - 1 && name[k] != 0; ++k)
            entry[k] = name[k];
        PutU16(entry + 32, uint16_t(i));
        PutU32(entry + 34, w.Pointer(w.offset));
        // File form: the length counts UTF-16 units and 2 * length bytes follow; device form:
        // compiled bytes.
        const uint64_t length = w.FileForm() ? uint64_t(item.text.size()) : uint64_t(item.data.size());
        PutU16(entry + 38, uint16_t(length));
        PutU16(entry + 40, item.code_page());
        w.Put(table + ItemEntrySize * i, entry, ItemEntrySize);

        if (w.FileForm()) {
            // This path writes through Buffer(), not Put, so the range is checked by hand first.
            w.Check(w.offset, 2 * length);
            uint8_t *p = w.Buffer() + w.offset;
            // High byte first: 'A' (0x0041) becomes 0x00 0x41.
            for (QChar ch : item.text) {
                *p++ = uint8_t(ch.unicode() >> 8);
                *p++ = uint8_t(ch.unicode());
            }
            w.offset += 2 * length;
        } else {
            w.Put(w.offset, item.data.data(), item.data.size());
            w.offset += length;
        }
    }
}
