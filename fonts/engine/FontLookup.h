#pragma once
// Finding characters in a font's character list (sorted by code): the
// lookups the font store uses.
#include "project/Records.h"

#include <cstdint>

namespace fontlookup {

// Index of the code in the font's list, or -1: -1 outside first..last; a
// binary search in a non-contiguous font; code - first_char otherwise
// (without a check against the list's length).
int32_t GetCharIndex(const unifont_t &font, uint16_t code);
// The character with exactly this code, or null.
unichar_data_t *FindChar(unifont_t &font, uint16_t code);
const unichar_data_t *FindChar(const unifont_t &font, uint16_t code);

} // namespace fontlookup
