#pragma once
// The firmware's built-in font: our own 13 x 21 proportional 1-bit font of
// codes 32..128 (the glyph table is generated, see BuiltinFontData.cpp). It
// lies in the firmware's own read-only data window as a real font header,
// character entries and glyphs, so the one font reader serves it and the
// image's fonts alike.
#include <cstdint>

namespace simfw {

constexpr uint32_t kBuiltinFontCount = 97;
constexpr uint32_t kBuiltinFontFirst = 32;
constexpr uint32_t kBuiltinFontRows = 21;
constexpr uint32_t kBuiltinFontGlyphBytes = 3612;
extern const uint8_t kBuiltinFontWidths[kBuiltinFontCount];
extern const uint8_t kBuiltinFontGlyphs[kBuiltinFontGlyphBytes];

// The firmware data window: its base (clear of every flash base, the SDRAM
// and the EEPROM), the header at its start, then entries and glyphs.
constexpr uint32_t kFirmwareDataBase = 0x00100000u;
constexpr uint32_t kBuiltinFontEntries = kFirmwareDataBase + 64;
constexpr uint32_t kBuiltinFontGlyphTable = kBuiltinFontEntries + kBuiltinFontCount * 8;
constexpr uint32_t kFirmwareDataSize = 64 + kBuiltinFontCount * 8 + kBuiltinFontGlyphBytes;

// Fills the window's bytes (kFirmwareDataSize).
void BuildFirmwareData(uint8_t *out);

} // namespace simfw
