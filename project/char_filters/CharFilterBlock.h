#pragma once
// The character-filter block: the one stored form of a filter list. It is
// the whole of a filter file and travels, one block per Unicode font, in
// font files and in the project's file-information block.
//
// Layout (little-endian): a 32-byte magic "Vyla_FilterSetting" with its NUL,
// u32 version 1, u32 header size 48 + 8n, u32 total size, u32 n, then n
// table entries {u32 offset, u32 size}; the records follow in list order,
// each the 720-byte fixed part and its {i32 From, i32 To} ranges.
//
// Blocks come from files people exchange: the readers check every number
// against the bytes present before they use it, and a block that fails any
// check gives an empty list, never a partial one.
#include "project/CharFilter.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace charfilter {
constexpr int BlockHeaderFixedSize = 48; // the header without its table
constexpr int BlockTableEntrySize = 8;
constexpr uint32_t BlockVersion = 1;
extern const char BlockMagic[]; // "Vyla_FilterSetting"
} // namespace charfilter

// Writes the filter's record (fixed part, then its ranges, with the true
// range count) at `destination`, which holds at least CharFilterRecordSize
// bytes; returns that size.
uint32_t SerializeCharFilter(uint8_t *destination, const TCharFilter &filter);

// The total block size of the list and its header size; 0 and 0 for an
// absent or empty list.
uint32_t CalcCharFiltersSize(const TVCharFilterList *list, uint32_t &headerSize);
// The total block size; 0 for an empty list.
uint32_t CharFiltersDataSize(const TVCharFilterList &list);

// The block of the list and its size; an empty array and size 0 for an
// empty list.
QByteArray SerializeCharFilters(const TVCharFilterList &list, uint32_t &size);

// Checks the 48 header bytes and returns the block's total size, or 0. It
// reads nothing past those bytes (fewer than 48 give 0), so the caller
// compares the total with the bytes it really holds.
uint32_t CheckCharFiltersData(const uint8_t *data, size_t length);
uint32_t CheckCharFiltersData(const QByteArray &data);
// The name under which the file-information reader calls the same check.
inline uint32_t ValidateCharFiltersData(const uint8_t *data, size_t length) { return CheckCharFiltersData(data, length); }
inline uint32_t ValidateCharFiltersData(const QByteArray &data) { return CheckCharFiltersData(data); }

// The filter list of a block of `length` bytes whose total size must equal
// `expectedSize`; an empty list when anything about the block is wrong.
TVCharFilterList DeserializeCharFilters(const uint8_t *data, size_t length, uint32_t expectedSize);
TVCharFilterList DeserializeCharFilters(const QByteArray &data, uint32_t expectedSize);
