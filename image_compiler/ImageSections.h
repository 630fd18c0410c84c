#pragma once
// The section writers of the flash image: graphics, fonts, macros and
// messages. Each starts at the writer's running offset, fills its
// directory slot, and leaves the running offset where the next section
// begins. They read the project's records and never change them: pointers
// are patched only into working copies of the small table records.
#include "image_compiler/ImageWriter.h"
#include "project/Records.h"

#include <vector>

// The graphics table and the graphics' data. In SD-card mode (device form
// only) the table alone, with zero data, palette and reserved fields.
void WriteGraphicsSection(TImageWriter &writer, const std::vector<graphic_qkt52xx_t> &graphics, bool sdCardGraphics);

// True when a font carries a search table in the device form.
bool FontHasSearchTable(const unifont_t &font);
// The font table (entries of `entrySize` bytes, 60 or 56), the device
// form's search tables and each font's character entries and bitmaps.
void WriteFontSection(TImageWriter &writer, const std::vector<unifont_t> &fonts, uint32_t entrySize);

// The item table and texts of the macros (slot 4) or messages (slot 5).
// The file form carries the source text (UTF-16, high byte first), the
// device form the compiled bytes. Counts and lengths must fit 16 bits:
// the compiler refuses larger ones before it builds.
void WriteItemSection(TImageWriter &writer, const std::vector<message_qkt52xx_t> &items, int slot);
