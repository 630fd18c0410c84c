/*
 * Looks up characters by code in a font's chars list, which the binary searches assume is sorted
 * by ascending code. GetCharIndex first rejects codes outside the header's first..last range. It
 * searches only for non-contiguous fonts and computes contiguous indices arithmetically. Both
 * FindChar overloads always search.
 */
#include "fonts/engine/FontLookup.h"

#include <algorithm>

namespace fontlookup {

namespace {

template <class Font>
auto LowerBound(Font &font, uint16_t code)
{
    return std::lower_bound(font.chars.begin(), font.chars.end(), code,
                            [](const unichar_data_t &c, uint16_t k) { return c.code < k; });
}

} // namespace

int32_t GetCharIndex(const unifont_t &font, uint16_t code)
{
    if (code > font.header.last_char() || code < font.header.first_char())
        return -1;
    if (font.header.properties() & FONT_NONCONTIGUOUS) {
        auto it = LowerBound(font, code);
        if (it == font.chars.end() || it->code != code)
            return -1;
        return int32_t(it - font.chars.begin());
    }
    // For a contiguous font starting at 32, code 65 gives index 33.
    return int32_t(code) - int32_t(font.header.first_char());
}

unichar_data_t *FindChar(unifont_t &font, uint16_t code)
{
    auto it = LowerBound(font, code);
    if (it == font.chars.end() || it->code != code)
        return nullptr;
    return &*it;
}

const unichar_data_t *FindChar(const unifont_t &font, uint16_t code)
{
    auto it = LowerBound(font, code);
    if (it == font.chars.end() || it->code != code)
        return nullptr;
    return &*it;
}

} // namespace fontlookup
