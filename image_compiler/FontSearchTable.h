#pragma once
// The search table the device form carries for a font whose codes are not
// one plain range: the codes of a ten-level balanced binary search over the
// font's characters, stored level by level.
#include "project/Records.h"

#include <array>
#include <cstdint>

using font_search_table_t = std::array<uint8_t, 2058>;

// Reads `no_of_chars` and the codes of the font's characters; a count
// beyond the character list raises std::out_of_range.
font_search_table_t BuildFontSearchTable(const unifont_t &font);
