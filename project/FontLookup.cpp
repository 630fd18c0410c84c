// Finding characters of a font by code, and decoding the legacy one-bit
// flash fonts into editable project fonts.
#include "project/BitmapCodec.h"
#include "project/CheckedAccess.h"
#include "project/EEProm.h"

#include "foundation/UserInteraction.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

// Tells whether a font's characters are found by binary search over their codes instead of by
// offset from the first code.
bool NonContiguous(const unifont_t &font) { return font.header.properties() & FONT_NONCONTIGUOUS; }

// Search helpers: a probe character that carries only the code.
unichar_data_t Probe(uint16_t code)
{
    unichar_data_t c;
    c.code = code;
    return c;
}

// Needs font.chars sorted by code as CharCodeLess orders them. Returns the index of the character
// whose code matches exactly, or -1 when the font has no character with that code.
int LowerBoundIndex(const unifont_t &font, uint16_t code)
{
    auto it = std::lower_bound(font.chars.begin(), font.chars.end(), Probe(code), CharCodeLess);
    if (it == font.chars.end() || it->code != code)
        return -1;
    return int(it - font.chars.begin());
}

// Returns the index of the first character whose code is greater than the given code, or -1 when
// there is none. As with the lower bound, chars must be sorted.
int UpperBoundIndex(const unifont_t &font, uint16_t code)
{
    auto it = std::upper_bound(font.chars.begin(), font.chars.end(), Probe(code), CharCodeLess);
    return it == font.chars.end() ? -1 : int(it - font.chars.begin());
}

// A pixel offset from a font fits the codec's signed start, or is outside
// any font there can be.
int32_t StartOffset(uint64_t offset)
{
    if (offset > uint64_t(std::numeric_limits<int32_t>::max()))
        ThrowSubscriptError();
    return int32_t(offset);
}

} // namespace

int TEEProm::GetCharIndex(const unifont_t &font, uint16_t code)
{
    // The header's code range is checked first, so a code outside it gives -1 without any search.
    if (code > font.header.last_char() || code < font.header.first_char())
        return -1;
    if (NonContiguous(font))
        return FindCharIndex(font, code);
    // In a contiguous font the index is the distance from the first code. For example, first 32
    // and code 65 give index 33.
    return int(code) - int(font.header.first_char());
}

unichar_data_t *TEEProm::FindChar(unifont_t &font, uint16_t code)
{
    const int index = LowerBoundIndex(font, code);
    return index < 0 ? nullptr : &font.chars[size_t(index)];
}

const unichar_data_t *TEEProm::FindChar(const unifont_t &font, uint16_t code)
{
    const int index = LowerBoundIndex(font, code);
    return index < 0 ? nullptr : &font.chars[size_t(index)];
}

int TEEProm::FindCharIndex(const unifont_t &font, uint16_t code) { return LowerBoundIndex(font, code); }

// Returns -1 when code+1 lies above the last code. A non-contiguous font uses the next stored
// character. Otherwise the result is the offset of code+1, for example first 32 and code 40 give
// 9, and a code below the first gives 0.
int TEEProm::GetNextCharIndex(const unifont_t &font, uint16_t code)
{
    const int next = int(code) + 1;
    const int first = font.header.first_char();
    if (int(font.header.last_char()) < next)
        return -1;
    if (NonContiguous(font)) {
        const int index = UpperBoundIndex(font, code);
        if (index >= 0)
            return index;
    }
    return first < next ? next - first : 0;
}

uint16_t TEEProm::GetNextCharCode(const unifont_t &font, uint16_t code)
{
    // 0 means there is no next character. The search below runs for contiguous fonts too, so their
    // chars must also be sorted.
    if (int(font.header.last_char()) < int(code) + 1)
        return 0;
    const int index = UpperBoundIndex(font, code);
    return index < 0 ? 0 : font.chars[size_t(index)].code;
}

void TEEProm::SortChars(unifont_t &font)
{
    // The lookups above binary-search with CharCodeLess, so the order left here must agree with
    // it.
    std::sort(font.chars.begin(), font.chars.end(), CharCodeLessWithPump);
}

font_qkt52xx_t TEEProm::FlashFontToRowForm(const font_qkt52xx_t &font)
{
    font_qkt52xx_t copy = font;
    copy.bitmap.clear();
    const int first = font.header.first_char();
    const int last = font.header.last_char();
    const int height = font.header.height();
    // One page is eight pixel rows, so a height of 12 takes 2 pages.
    const uint64_t pages = (uint64_t(height) + 7) / 8;

    if (!(font.header.properties() & FONT_PROPORTIONAL)) {
        const int width = font.header.width();
        for (int code = first; code <= last; ++code) {
            // In a fixed-width font each character takes width × pages bytes. For example, width
            // 8, 2 pages and the fourth character give a start of 48.
            const uint64_t start = uint64_t(code - first) * uint64_t(width) * pages;
            const byte_v_t rows = PagesToRows(font.bitmap, StartOffset(start), width, height);
            copy.bitmap.insert(copy.bitmap.end(), rows.begin(), rows.end());
            KeepUserInterfaceAlive();
        }
        return copy;
    }

    uint64_t offset = 0;
    for (int code = first; code <= last; ++code) {
        const int index = code - first;
        const character_data_qkt52xx_t &entry = At(font.chars, index);
        const byte_v_t rows = PagesToRows(font.bitmap, StartOffset(entry.offset()), entry.width(), height);
        copy.bitmap.insert(copy.bitmap.end(), rows.begin(), rows.end());
        // Unlike the fixed-width case, each entry of the copy is given its new start, which is the
        // running sum of the row-form bytes written so far.
        At(copy.chars, index).set_offset(uint32_t(offset));
        offset += rows.size();
        KeepUserInterfaceAlive();
    }
    return copy;
}

// Converts the flash font to row form first, then copies the header and cuts each character's
// bytes out of the converted bitmap.
void TEEProm::FlashFontToUnifont(unifont_t &out, const font_qkt52xx_t &font)
{
    const font_qkt52xx_t converted = FlashFontToRowForm(font);
    out.chars.clear();
    ClearFontInfo(&out.info);

    // The legacy header is the first 56 bytes of the project's header.
    std::copy(font.header.bytes.begin(), font.header.bytes.end(), out.header.bytes.begin());
    out.header.set_extras(0);
    // Legacy characters are one bit per pixel, whatever else the property
    // byte holds: the sizes and the compiler take the depth from here.
    out.header.set_properties(out.header.properties() & ~uint32_t(FONT_BPP_MASK));
    // A zero code page is replaced by the default ANSI code page in the upper 16 bits of the
    // properties; the lower 16 bits are kept.
    if (out.header.code_page_field() == 0) {
        const uint32_t page = uint32_t(DefaultAnsiCodePage()) & 0xFFFF;
        out.header.set_properties((out.header.properties() & 0xFFFF) | (page << 16));
    }

    const int first = font.header.first_char();
    const int last = font.header.last_char();
    const uint64_t height = font.header.height();
    const bool proportional = font.header.properties() & FONT_PROPORTIONAL;
    // A last character below the first gives an empty font.
    for (int i = 0; first + i <= last; ++i) {
        unichar_data_t c;
        c.code = uint16_t(first + i);
        uint64_t offset = 0;
        if (proportional) {
            const character_data_qkt52xx_t &entry = At(converted.chars, i);
            c.width = entry.width();
            offset = entry.offset();
        } else {
            c.width = font.header.width();
            // Each row takes whole bytes. For example, width 10 takes 2 bytes a row, height 16
            // takes 32 bytes a character, and the fourth character (i = 3) starts at 96.
            offset = (uint64_t(c.width) + 7) / 8 * height * uint64_t(i);
        }
        const uint64_t length = (uint64_t(c.width) + 7) / 8 * height;
        // Written so that offset + length cannot wrap. A span that runs past the converted bitmap
        // throws instead of being read.
        if (offset > converted.bitmap.size() || length > converted.bitmap.size() - offset)
            ThrowSubscriptError();
        c.data.assign(converted.bitmap.begin() + ptrdiff_t(offset), converted.bitmap.begin() + ptrdiff_t(offset + length));
        out.chars.push_back(std::move(c));
        KeepUserInterfaceAlive();
    }
    // The legacy count may differ from the span the characters come from;
    // the font holds exactly the characters converted.
    out.header.set_no_of_chars(uint16_t(out.chars.size()));
}

// Returns -1 when every font converts. Otherwise it returns the index of the first font that
// throws std::out_of_range, and out then holds only the fonts before that one. Other exceptions
// are passed on to the caller.
int TEEProm::ConvertFlashFonts(std::vector<unifont_t> &out, const std::vector<font_qkt52xx_t> &flashFonts)
{
    out.clear();
    for (size_t i = 0; i < flashFonts.size(); ++i) {
        unifont_t converted;
        try {
            FlashFontToUnifont(converted, flashFonts[i]);
        } catch (const std::out_of_range &) {
            return int(i);
        }
        out.push_back(std::move(converted));
    }
    return -1;
}
