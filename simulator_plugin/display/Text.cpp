// Fonts, glyph lookup, glyph drawing and character output.
#include "simulator_plugin/display/Text.h"

#include "simulator_plugin/display/BuiltinFont.h"
#include "simulator_plugin/firmware/BuiltinSetup.h"
#include "simulator_plugin/firmware/Firmware.h"

#include <algorithm>
#include <cstring>

namespace simfw {

namespace {
// Font headers, entries and search tables are little-endian. These helpers read and write them
// byte by byte, so the source needs no alignment.
uint16_t Le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
// Entries a contiguous proportional font may keep in the entry cache.
constexpr uint32_t kCachedEntries = 257;
// ReadFont reads this many bytes of a search table at once. The first 10 levels use nodes 0..1022,
// so the last code read lies at 12 + 2 * 1022 and ends at byte 2058.
constexpr uint32_t kSearchTableSize = 2058;
} // namespace

// Lays out the built-in font in the firmware data block. The header sits at the block start, in
// the field layout ReadFont parses. Each character then gets an 8-byte entry (code, width, glyph
// address) in the entry table, followed by the glyph rows. out is indexed relative to
// kFirmwareDataBase, while the addresses stored in it are firmware addresses.
void BuildFirmwareData(uint8_t *out)
{
    // Zeroing leaves every unwritten header field at 0, among them the search-table address at
    // offset 56.
    std::memset(out, 0, kFirmwareDataSize);
    std::memcpy(out, "Vyla Mono 16pt", 14);
    Put16(out + 32, 0xFFFF);
    Put32(out + 34, kBuiltinFontEntries);
    Put16(out + 38, kBuiltinFontCount);
    Put16(out + 40, kBuiltinFontFirst);
    Put16(out + 42, kBuiltinFontFirst + kBuiltinFontCount - 1);
    Put16(out + 44, 13);
    Put16(out + 46, kBuiltinFontRows);
    // Bit 0x01 makes LookUpGlyph use per-character entries. Bits 4–5 at zero give 1 bit per pixel,
    // and bit 0x04 clear means there is no search table.
    Put32(out + 48, 0x01u | (1252u << 16));
    // Offsets 52 and 54 are the horizontal and vertical spacing that SelectBuiltInFont copies into
    // the text state.
    Put16(out + 52, 2);
    Put16(out + 54, 1);
    uint32_t glyph = kBuiltinFontGlyphTable;
    for (uint32_t i = 0; i < kBuiltinFontCount; ++i) {
        // Entry i is placed at its firmware address minus the block base, 8 bytes apart.
        uint8_t *entry = out + (kBuiltinFontEntries - kFirmwareDataBase) + i * 8;
        Put16(entry, uint16_t(kBuiltinFontFirst + i));
        Put16(entry + 2, kBuiltinFontWidths[i]);
        Put32(entry + 4, glyph);
        // Glyph rows are whole bytes: a width of 9 takes 2 bytes per row, times kBuiltinFontRows
        // rows, before the next glyph starts.
        glyph += (kBuiltinFontWidths[i] + 7) / 8 * kBuiltinFontRows;
    }
    std::memcpy(out + (kBuiltinFontGlyphTable - kFirmwareDataBase), kBuiltinFontGlyphs, kBuiltinFontGlyphBytes);
}

TText::TText(TFirmware &fw) : firmware(fw) {}

TTextState &TText::State() { return firmware.Display().Attributes().text; }
TDisplayModel &TText::Display() { return firmware.Display(); }

// ------------------------------------------------------------------ fonts

bool TText::ReadFont(uint8_t kind, uint16_t position, TFontData &out)
{
    const TAddressMap &map = firmware.Memory();
    // The font is built in a local and moved to out only on success, so a failed read leaves out
    // as it was.
    TFontData f;
    f.kind = kind;
    f.position = position;
    bool found = false;
    // An image font takes its header from the image's directory entry at that position.
    if (kind == TTextState::ImageFont && firmware.Image().FontEntry(map, position, f.header)) {
        found = true;
    } else if (kind == TTextState::BuiltinFont || (kind == TTextState::ImageFont && position == 0)) {
        // Position 0 of a directory without fonts is the built-in font.
        if (const uint8_t *header = map.Read(kFirmwareDataBase, kHeaderSize)) {
            std::memcpy(f.header, header, kHeaderSize);
            // An image request for position 0 that falls back here is recorded as the built-in
            // font, so later comparisons of kinds match it.
            f.kind = TTextState::BuiltinFont;
            f.position = 0;
            found = true;
        }
    }
    if (!found)
        return false;
    const uint8_t *h = f.header;
    // The same offsets BuildFirmwareData writes: data address, count, first and last code, cell
    // size, properties.
    f.data = Le32(h + 34);
    f.count = Le16(h + 38);
    f.first = Le16(h + 40);
    f.last = Le16(h + 42);
    f.cellWidth = Le16(h + 44);
    f.cellHeight = Le16(h + 46);
    f.properties = Le32(h + 48);
    f.searchTable = Le32(h + 56);
    // Bits 4–5 give 1 to 4 bits per pixel; properties 0x20, for example, gives 3.
    f.bpp = ((f.properties >> 4) & 3) + 1;
    // Bit 0x04 selects the searched layout: count entries sorted by code, found by LookUpGlyph's
    // binary search.
    if (f.properties & 0x04) {
        // The search table is a help, not a need: without a sound one the
        // entries alone are searched.
        if (f.searchTable != 0) {
            if (const uint8_t *table = map.Read(f.searchTable, kSearchTableSize)) {
                f.cache.assign(table, table + kSearchTableSize);
                // The table's levels are used only when its first three words are its own size, 1
                // and a nonzero value. Otherwise the cached bytes are kept but ignored.
                f.levelsValid = Le32(table) == kSearchTableSize && Le32(table + 4) == 1 && Le32(table + 8) != 0;
            }
        }
    } else if ((f.properties & 0x01) && f.last >= f.first) {
        const uint32_t n = uint32_t(f.last) - f.first + 1;
        if (n <= kCachedEntries) {
            const uint8_t *entries = map.Read(f.data, uint64_t(n) * 8);
            // Unlike the search table, an unreadable entry range fails the whole font.
            if (entries == nullptr)
                return false;
            f.cache.assign(entries, entries + n * 8);
            f.entriesCached = true;
        }
    }
    out = std::move(f);
    return true;
}

uint16_t TText::SelectFont(uint32_t position)
{
    // Directory positions fit 16 bits with 0xFFFF excluded.
    if (position >= 0xFFFF)
        return 1009;
    TTextState &s = State();
    // Both the text state and the cached font must name this image position. If either differs,
    // the font is read again.
    if (s.fontKind == TTextState::ImageFont && s.fontPosition == position && font.kind == TTextState::ImageFont
        && font.position == position)
        return 0;
    TFontData f;
    if (!ReadFont(TTextState::ImageFont, uint16_t(position), f))
        return 1009;
    // A failed read returns before this, leaving the cached font and the state unchanged.
    font = std::move(f);
    s.fontKind = font.kind;
    s.fontPosition = font.position;
    s.noSpacing = (font.properties & 0x02) != 0;
    s.underlineOffset = 0;
    // The header's spacing, unscaled: the zoom applies when it is used.
    s.horizontalSpacing = std::min<uint16_t>(Le16(font.header + 52), 255);
    s.verticalSpacing = std::min<uint16_t>(Le16(font.header + 54), 255);
    return 0;
}

void TText::SelectBuiltInFont()
{
    TTextState &s = State();
    // The header is read only when the built-in font is not already cached. A failed read leaves
    // the state untouched.
    if (font.kind != TTextState::BuiltinFont) {
        TFontData f;
        if (!ReadFont(TTextState::BuiltinFont, 0, f))
            return;
        font = std::move(f);
    }
    s.fontKind = TTextState::BuiltinFont;
    s.fontPosition = 0;
    s.noSpacing = (font.properties & 0x02) != 0;
    s.underlineOffset = 0;
    // Choosing the built-in font also resets the zoom to 1, which EnsureFont undoes by restoring
    // the saved zoom.
    s.zoom = 1;
    s.horizontalSpacing = Le16(font.header + 52);
    s.verticalSpacing = Le16(font.header + 54);
}

// An empty font has kind NoFont, which matches no selected kind, so the next EnsureFont reads the
// header again.
void TText::ForgetFont() { font = TFontData(); }

void TText::EnsureFont()
{
    TTextState &s = State();
    // SelectBuiltInFont resets the zoom, so the caller's zoom is saved and put back.
    if (s.fontKind == TTextState::NoFont) {
        // Text output never runs without a font.
        const TTextState keep = s;
        SelectBuiltInFont();
        s.zoom = keep.zoom;
        return;
    }
    // The cached font serves when its kind matches. The position counts only for image fonts,
    // since the built-in font has one.
    if (font.kind == s.fontKind && (s.fontKind == TTextState::BuiltinFont || font.position == s.fontPosition))
        return;
    TFontData f;
    if (ReadFont(s.fontKind, s.fontPosition, f)) {
        font = std::move(f);
    } else {
        // A font that can no longer be read falls back to the built-in one, again keeping the
        // zoom.
        const TTextState keep = s;
        SelectBuiltInFont();
        s.zoom = keep.zoom;
    }
}

void TText::ResetTextState()
{
    TTextState &s = State();
    // Every field starts from its default; only the setup values below override it.
    s = TTextState();
    auto setup8 = [&](uint32_t place) { return firmware.Setup8(place); };
    s.escapes = setup8(setup::EscapesOn) != 0;
    const uint8_t tab = setup8(setup::TabWidth);
    // A stored tab width of 0 or above 16 gives 8.
    s.tabWidth = tab >= 1 && tab <= 16 ? tab : 8;
    s.lineFeedAfterCr = setup8(setup::LineFeedAfterCr) != 0;
    s.wrap = setup8(setup::AutoWrap) != 0;
    s.scroll = setup8(setup::AutoScroll) != 0;
    unicode = false;
    escState = 0;
    box = TBox();
    measuring = false;
    messageTextFlags = 0xE3;
    messageShapeFlags = 3;
    messagePosition = 0;
    // Without this, SelectFont's shortcut could keep a stale cached header for the same position.
    ForgetFont();
    // Tries the setup's font, then position 0 (which ReadFont itself maps to the built-in font
    // when the image has none), then the built-in font directly.
    if (SelectFont(firmware.Setup16(setup::DefaultFont)) != 0 && SelectFont(0) != 0)
        SelectBuiltInFont();
    // Every selection sets the underline offset to 0, also this one.
    s.underlineOffset = 0;
}

TText::TGlyph TText::LookUpGlyph(uint32_t code)
{
    // A code that is not found returns missing with the cell width, so callers still advance by a
    // cell.
    EnsureFont();
    TGlyph g;
    g.width = font.cellWidth;
    const TAddressMap &map = firmware.Memory();
    if (font.properties & 0x04) {
        if (font.count == 0)
            return g;
        // Signed 64-bit bounds let high drop to -1 after middle 0 without wrapping.
        int64_t low = 0, high = int64_t(font.count) - 1;
        // The search table stores the middle code of each step of this binary search for its first
        // 10 levels, node n at offset 12 + 2 * n.
        uint32_t node = 0; // index in the search table's breadth-first order
        int level = 0;
        while (low <= high) {
            const int64_t middle = (low + high) / 2;
            uint32_t entryCode;
            const uint8_t *entry = nullptr;
            // Past level 10, or without a valid table, the middle entry is read from memory.
            if (font.levelsValid && level < 10) {
                entryCode = Le16(font.cache.data() + 12 + 2 * node);
            } else {
                entry = map.Read(uint32_t(font.data + uint64_t(middle) * 8), 8);
                if (entry == nullptr)
                    return g;
                entryCode = Le16(entry);
            }
            if (entryCode == code) {
                // A match taken from the table is checked against the entry itself. If the entry
                // is unreadable or holds another code, the glyph is missing.
                if (entry == nullptr)
                    entry = map.Read(uint32_t(font.data + uint64_t(middle) * 8), 8);
                if (entry == nullptr || Le16(entry) != code)
                    return g;
                g.width = Le16(entry + 2);
                g.address = Le32(entry + 4);
                // Bytes per row round up: width 10 at 2 bits per pixel takes 3 bytes.
                g.bytesPerRow = (g.width * font.bpp + 7) / 8;
                g.missing = false;
                return g;
            }
            // The next node is the start of the next level plus twice this node's offset in its
            // level, plus 1 when going right. For example, node 4 on level 2 (offset 1) goes right
            // to 7 + 2 + 1 = 10.
            const uint32_t levelStart = (1u << level) - 1;
            const uint32_t g0 = node - levelStart;
            if (entryCode < code) {
                low = middle + 1;
                node = (1u << (level + 1)) - 1 + 2 * g0 + 1;
            } else {
                high = middle - 1;
                node = (1u << (level + 1)) - 1 + 2 * g0;
            }
            ++level;
        }
        return g;
    }
    // Contiguous fonts cover only first..last; any other code is missing.
    if (code < font.first || code > font.last || font.last < font.first)
        return g;
    const uint32_t index = code - font.first;
    if (font.properties & 0x01) {
        const uint8_t *entry = nullptr;
        // A cached entry is taken from the copy made by ReadFont, otherwise read from memory.
        if (font.entriesCached)
            entry = font.cache.data() + index * 8;
        else
            entry = map.Read(uint32_t(font.data + uint64_t(index) * 8), 8);
        if (entry == nullptr)
            return g;
        g.width = Le16(entry + 2);
        g.address = Le32(entry + 4);
    } else {
        // Without entries, glyphs are fixed cells stored back to back. Width 12 at 2 bits and 16
        // rows gives 3 * 16 = 48 bytes, so index 5 starts at data + 240.
        g.width = font.cellWidth;
        const uint64_t bytes = (uint64_t(g.width) * font.bpp + 7) / 8 * font.cellHeight;
        const uint64_t address = font.data + uint64_t(index) * bytes;
        // A glyph beyond the 32-bit address space is treated as missing.
        if (address > 0xFFFFFFFFull)
            return g;
        g.address = uint32_t(address);
    }
    g.bytesPerRow = (g.width * font.bpp + 7) / 8;
    g.missing = false;
    return g;
}

uint32_t TText::FontHeight()
{
    EnsureFont();
    return font.cellHeight;
}

// Bold widens the cell by one zoom unit.
uint32_t TText::BoldExtra() { return State().bold ? State().zoom : 0; }

uint32_t TText::LineHeight()
{
    EnsureFont();
    const TTextState &s = State();
    // The cell height plus vertical spacing, both zoomed. Height 16, spacing 1 and zoom 2 give 34.
    return uint32_t(font.cellHeight) * s.zoom + (s.noSpacing ? 0 : uint32_t(s.verticalSpacing) * s.zoom);
}

void TText::CharacterCell(uint32_t &width, uint32_t &height)
{
    EnsureFont();
    const TTextState &s = State();
    // The same for width, plus the bold extra. Width 8, spacing 1, zoom 2 and bold give 16 + 2 + 2
    // = 20.
    width = uint32_t(font.cellWidth) * s.zoom + (s.noSpacing ? 0 : uint32_t(s.horizontalSpacing) * s.zoom)
            + BoldExtra();
    height = LineHeight();
}

// ---------------------------------------------------------- glyph drawing

int TText::DrawGlyph(uint32_t code, bool mayRefuse)
{
    TDisplayModel &d = Display();
    TDrawingAttributes &a = d.Attributes();
    TTextState &s = State();
    const TGlyph g = LookUpGlyph(code);
    const int64_t z = s.zoom;
    const int64_t areaW = d.AreaWidth(), areaH = d.AreaHeight();
    const int64_t x = a.cursorX, y = a.cursorY;
    const int64_t gy = s.noSpacing ? 0 : int64_t(s.verticalSpacing) * z;
    int64_t gx = s.noSpacing ? 0 : int64_t(s.horizontalSpacing) * z;
    const bool oneBit = font.bpp == 1;
    // Bold in 1-bit fonts repeats each pixel over z + 1 passes, each shifted one pixel right. Grey
    // fonts get one pass but still advance by the bold extra.
    const int64_t passes = oneBit && s.bold ? z + 1 : 1;
    gx += BoldExtra();
    const int64_t right = x + z * int64_t(g.width);
    // With wrapping on and a refusable draw, nothing is drawn once the glyph plus its bold passes
    // reaches the right edge; OutputCharacter then wraps and draws again.
    if (right + passes >= areaW && mayRefuse && s.wrap)
        return kWrapNeeded;
    // The span covers the glyph and its spacing, cut at the area's right edge.
    const int64_t spanEnd = std::min(areaW, right + gx);
    const uint16_t paper = d.PaperColour(), ink = d.InkColour();
    const int64_t rows = font.cellHeight;

    // The glyph's rows, when every one of them can be read.
    const uint8_t *bits = nullptr;
    // bits stays null when the glyph is missing or its rows cannot all be read. Opaque mode then
    // paints paper only; transparent mode paints nothing.
    if (!g.missing && g.bytesPerRow != 0)
        bits = firmware.Memory().Read(g.address, uint64_t(g.bytesPerRow) * font.cellHeight);
    // Grey levels: paper towards ink in opaque mode, the weight alone in
    // transparent mode. Made for every depth above 1 and from the colours
    // of this moment, so colour and inverse changes always apply.
    const uint32_t levels = (1u << font.bpp) - 1;
    uint16_t levelColour[16];
    uint8_t levelWeight[16];
    for (uint32_t i = 0; i <= levels && i < 16; ++i) {
        // At 2 bits per pixel, levels is 3 and the weights are 0, 85, 170 and 255.
        levelWeight[i] = uint8_t(i == levels ? 255 : i * (255 / levels));
        levelColour[i] = BlendPixel(paper, ink, levelWeight[i]);
    }
    // Only the columns that can show are read.
    const int64_t visibleColumns = std::clamp<int64_t>((std::max<int64_t>(areaW - x, 0) + z - 1) / z, 0, g.width);

    d.BeginDraw();
    const int64_t spanWidth = std::max<int64_t>(spanEnd - x, 0);
    // The member buffer is reused for every row; its size is the span width.
    row.resize(size_t(spanWidth));
    for (int64_t r = 0; r < rows; ++r) {
        const uint8_t *bytes = bits != nullptr ? bits + size_t(r) * g.bytesPerRow : nullptr;
        for (int64_t sub = 0; sub < z; ++sub) {
            const int64_t py = y + r * z + sub;
            if (py >= areaH)
                break;
            if (!s.transparent) {
                std::fill(row.begin(), row.end(), paper);
                if (bytes != nullptr) {
                    for (int64_t c = 0; c < visibleColumns; ++c) {
                        uint32_t level;
                        if (oneBit)
                            level = (bytes[c / 8] >> (7 - c % 8)) & 1;
                        else {
                            const uint64_t bit = uint64_t(c) * font.bpp;
                            // Two bytes are combined so a level crossing a byte boundary is read
                            // whole. At 3 bits, column 2 starts at bit 6 and is shifted down by 16
                            // - 3 - 6 = 7.
                            const uint32_t pair = uint32_t(bytes[bit / 8]) << 8
                                                  | (bit / 8 + 1 < g.bytesPerRow ? bytes[bit / 8 + 1] : 0);
                            level = (pair >> (16 - font.bpp - bit % 8)) & levels;
                        }
                        // Level 0 leaves the paper already in the row.
                        if (level == 0)
                            continue;
                        const uint16_t colour = oneBit ? ink : levelColour[level];
                        for (int64_t p = 0; p < passes; ++p)
                            for (int64_t k = 0; k < z; ++k) {
                                const int64_t px = c * z + k + p;
                                // Bold passes and zoom can reach past the span; those pixels are
                                // dropped.
                                if (px < spanWidth)
                                    row[size_t(px)] = colour;
                            }
                    }
                }
                // The whole span is written, paper included, so the cell and its spacing replace
                // what was there.
                d.WriteRow(int32_t(x), int32_t(py), row.data(), uint32_t(spanWidth));
            } else if (bytes != nullptr) {
                // The row's span is checked at both ends once: the pixels
                // between lie a fixed step apart in the buffer.
                uint16_t *first = spanEnd > x ? d.PixelAddress(int32_t(x), int32_t(py)) : nullptr;
                // When either end of the span has no address, each pixel is looked up on its own.
                if (first != nullptr && d.PixelAddress(int32_t(spanEnd - 1), int32_t(py)) == nullptr)
                    first = nullptr;
                const int64_t step = d.PixelStep();
                for (int64_t c = 0; c < visibleColumns; ++c) {
                    uint32_t level;
                    if (oneBit)
                        level = (bytes[c / 8] >> (7 - c % 8)) & 1;
                    else {
                        const uint64_t bit = uint64_t(c) * font.bpp;
                        const uint32_t pair = uint32_t(bytes[bit / 8]) << 8
                                              | (bit / 8 + 1 < g.bytesPerRow ? bytes[bit / 8 + 1] : 0);
                        level = (pair >> (16 - font.bpp - bit % 8)) & levels;
                    }
                    if (level == 0)
                        continue;
                    for (int64_t p = 0; p < passes; ++p)
                        for (int64_t k = 0; k < z; ++k) {
                            const int64_t px = x + c * z + k + p;
                            if (px >= spanEnd)
                                continue;
                            uint16_t *pixel =
                                first != nullptr ? first + (px - x) * step : d.PixelAddress(int32_t(px), int32_t(py));
                            if (pixel != nullptr)
                                *pixel = oneBit ? ink : BlendPixel(*pixel, ink, levelWeight[level]);
                        }
                }
                d.MarkDrawn();
            }
        }
        // Multi-row glyphs yield a time slice after each row. When ServeTimeSlice returns true,
        // the remaining rows are skipped.
        if (rows > 1 && d.ServeTimeSlice())
            break;
    }
    if (s.underline) {
        // The underline lies below the cell, its vertical spacing and the offset, z pixels thick.
        // It is drawn only when it fits wholly in the area.
        const int64_t uy = y + gy + z * (int64_t(s.underlineOffset) + rows);
        if (uy >= 0 && uy + z <= areaH && x < areaW) {
            // The underline covers the glyph and its spacing, bold included, cut at the right
            // edge.
            const int64_t w = std::min<int64_t>(z * int64_t(g.width) + gx, areaW - x);
            d.FillRect(int32_t(x), int32_t(uy), w, z, a.foreground);
        }
    }
    d.EndDraw();

    const int64_t next = right + gx;
    // At the edge the cursor does not move. Without wrapping, the overflow is recorded at the
    // cursor so later output is dropped until the cursor moves.
    if (next >= areaW) {
        if (!s.wrap) {
            s.overflow = true;
            s.overflowX = a.cursorX;
            s.overflowY = a.cursorY;
        }
        return kEdgeReached;
    }
    a.cursorX = uint16_t(next);
    return kDrawn;
}

// --------------------------------------------------------- character output

int TText::LineFeed()
{
    TDisplayModel &d = Display();
    TDrawingAttributes &a = d.Attributes();
    TTextState &s = State();
    const int64_t step = LineHeight();
    const int64_t areaH = d.AreaHeight();
    const int64_t newY = int64_t(a.cursorY) + step;
    // Scrolling or overflow is considered once the line after the next would not fit. With areaH
    // 64 and step 16, cursorY 32 simply moves to 48, while cursorY 40 takes this branch.
    if (areaH < int64_t(a.cursorY) + 2 * step) {
        if (s.scroll) {
            const int64_t overshoot = std::max<int64_t>(newY - areaH, 0);
            // Scrolls by one line plus however far the new line would reach past the bottom. The
            // cursor stays put, or rises by that overshoot.
            const int64_t by = step + overshoot;
            const int64_t y = int64_t(a.cursorY) - overshoot;
            d.BeginDraw();
            if (y < 0 || by >= areaH) {
                // A line taller than the area: the area is scrolled clear
                // and the cursor stops at the top, never above it.
                d.FillRect(0, 0, d.AreaWidth(), areaH, d.PaperColour());
                a.cursorY = 0;
            } else {
                d.ScrollArea(0, uint32_t(by));
                a.cursorY = uint16_t(y);
            }
            d.EndDraw();
            return 1;
        }
        // Without scrolling the cursor still moves while newY lies inside the area, even if the
        // line will not fully fit. For example, cursorY 40 moves to 56.
        if (newY >= areaH) {
            s.overflow = true;
            s.overflowX = a.cursorX;
            s.overflowY = a.cursorY;
            return 0;
        }
    }
    a.cursorY = uint16_t(newY);
    return 1;
}

int TText::OutputCharacter(uint32_t code)
{
    TDisplayModel &d = Display();
    TDrawingAttributes &a = d.Attributes();
    TTextState &s = State();
    EnsureFont();
    // An overflow holds only while the cursor stays where it was recorded; any cursor move clears
    // it.
    if (s.overflow && (a.cursorX != s.overflowX || a.cursorY != s.overflowY))
        s.overflow = false;
    // With escapes off, every code, controls included, is drawn as a glyph.
    if (s.escapes) {
        if (code == 13) {
            a.cursorX = 0;
            if (s.lineFeedAfterCr)
                return LineFeed();
            return 1;
        }
        if (code == 10 || code == 11 || code == 12)
            return LineFeed();
        // The escape parser sees each remaining code before tab, backspace and the other controls.
        if (EscapeCharacter(code, TEscapeMode::Full))
            return 1;
        if (code == 9) {
            if (s.overflow)
                return 0;
            uint32_t w, h;
            CharacterCell(w, h);
            // A cell of width 0 has no tab stops.
            if (w == 0)
                return 1;
            const uint64_t t = s.tabWidth;
            // Stops lie every tabWidth cells. With w 8, t 8 and cursorX 70: 70 / 8 / 8 + 1 = 2, so
            // the stop is 128.
            const uint64_t stop = uint64_t(w) * t * (a.cursorX / w / t + 1);
            // A stop must leave room for one unzoomed cell before the right edge. Otherwise the
            // tab wraps, or overflows without wrapping.
            if (int64_t(stop) < int64_t(d.AreaWidth()) - int64_t(font.cellWidth)) {
                a.cursorX = uint16_t(stop);
            } else if (s.wrap) {
                a.cursorX = 0;
                return LineFeed();
            } else {
                s.overflow = true;
                s.overflowX = a.cursorX;
                s.overflowY = a.cursorY;
                return 0;
            }
            return 1;
        }
        if (code == 8) {
            uint32_t w, h;
            CharacterCell(w, h);
            // Backspace moves back one cell and never goes below 0.
            if (a.cursorX >= w)
                a.cursorX = uint16_t(a.cursorX - w);
            return 1;
        }
        if (code < 32)
            return 1;
    }
    if (s.overflow)
        return 0;
    int result = DrawGlyph(code, true);
    // A refused glyph goes to the next line. If the line feed overflows, the character ends the
    // text.
    if (result == kWrapNeeded) {
        if (LineFeed() == 0)
            return 0;
        a.cursorX = 0;
        // Drawn once more on the new line; what still does not fit is cut
        // at the right edge.
        result = DrawGlyph(code, false);
    }
    // The glyph was drawn but left no room for more: with wrapping the cursor moves to the next
    // line, without it the text ends.
    if (result == kEdgeReached) {
        if (s.wrap) {
            if (LineFeed() == 0)
                return 0;
            a.cursorX = 0;
        } else {
            return 0;
        }
    }
    return 1;
}

void TText::BeginOutput()
{
    // Only the outermost BeginOutput opens drawing and enters the terminal viewport; nested calls
    // only count.
    if (outputNesting++ > 0)
        return;
    TDisplayModel &d = Display();
    d.BeginDraw();
    // Any nonzero orientation draws through the terminal viewport. The flag remembers this so
    // EndOutput leaves the viewport even if the orientation changes meanwhile.
    enteredTerminalViewport = (d.Attributes().textOrientation & 3) != 0;
    if (enteredTerminalViewport)
        d.EnterTerminalViewport();
}

void TText::EndOutput()
{
    // An EndOutput without a matching BeginOutput is ignored.
    if (outputNesting == 0 || --outputNesting > 0)
        return;
    TDisplayModel &d = Display();
    if (enteredTerminalViewport)
        d.LeaveTerminalViewport();
    enteredTerminalViewport = false;
    d.EndDraw();
}

void TText::StreamCharacter(uint32_t code)
{
    // While a text box is active, characters are only laid out, and nothing is drawn until
    // DrawTextBox.
    if (TextBoxActive()) {
        LayOutCharacter(code);
        return;
    }
    BeginOutput();
    OutputCharacter(code);
    EndOutput();
}

void TText::OutputText(const uint8_t *text, uint32_t count, bool utf8)
{
    if (text == nullptr)
        return;
    BeginOutput();
    // The UTF-8 decoder starts clean, so a sequence cut off by an earlier call does not run into
    // this text.
    ResetUtf8();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t code = text[i];
        if (utf8) {
            // UTF-8 text ends at a NUL byte, while 8-bit text passes 0 on as a code.
            if (text[i] == 0)
                break;
            if (!DecodeUtf8Byte(text[i], code))
                continue;
        }
        if (TextBoxActive())
            LayOutCharacter(code);
        else
            OutputCharacter(code);
    }
    if (TextBoxActive()) {
        // The closing 0 ends the layout before the box is drawn.
        LayOutCharacter(0);
        DrawTextBox();
    }
    EndOutput();
}

bool TText::DecodeUtf8Byte(uint8_t b, uint32_t &code)
{
    if (b == 0) {
        utf8Pending = 0;
        code = 0;
        return true;
    }
    if (b < 0x80) {
        utf8Pending = 0;
        code = b;
        return true;
    }
    // 4-byte leads are dropped. Their continuation bytes then find nothing pending and are skipped
    // too.
    if (b >= 0xF0) {
        utf8Pending = 0;
        return false;
    }
    if (b >= 0xE0) {
        // A new lead always restarts the code, dropping any unfinished sequence. E2 82 AC gives
        // 0x2000, then 0x20A0, then 0x20AC.
        utf8Code = uint32_t(b & 0x0F) << 12;
        utf8Pending = 2;
        return false;
    }
    if (b >= 0xC0) {
        utf8Code = uint32_t(b & 0x1F) << 6;
        utf8Pending = 1;
        return false;
    }
    // A continuation byte.
    if (utf8Pending == 0)
        return false;
    --utf8Pending;
    utf8Code |= uint32_t(b & 0x3F) << (6 * utf8Pending);
    if (utf8Pending != 0)
        return false;
    code = utf8Code;
    return true;
}

// ---------------------------------------------------------------- setters

uint16_t TText::SetCharacterSpacing(uint32_t h, uint32_t v)
{
    TDisplayModel &d = Display();
    // Spacing is scaled by the display first, and the scaled values are limited to 15. Both are
    // checked before either is stored.
    const uint64_t sh = d.ScaleX(h), sv = d.ScaleY(v);
    if (sh > 15)
        return 1002;
    if (sv > 15)
        return 1003;
    State().horizontalSpacing = uint16_t(sh);
    State().verticalSpacing = uint16_t(sv);
    return 0;
}

uint16_t TText::SetZoom(uint32_t zoom)
{
    if (zoom == 0 || zoom > 16)
        return 1005;
    State().zoom = uint8_t(zoom);
    return 0;
}

uint16_t TText::SetTextOrientation(uint32_t orientation)
{
    if (orientation > 3)
        return 1005;
    Display().Attributes().textOrientation = uint8_t(orientation);
    return 0;
}

uint16_t TText::SetEscapes(uint32_t on)
{
    if (on > 1)
        return 1004;
    State().escapes = on != 0;
    // Switching escapes on or off drops any half-read sequence.
    escState = 0;
    return 0;
}

} // namespace simfw
