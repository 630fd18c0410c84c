#pragma once
// The language scripts the conversion dialog offers as character filters:
// the blocks of the Basic Multilingual Plane without the surrogates. The row
// index is stored data: the filter made from row i has Id 100 + i.
#include <cstdint>

struct TUnicodeScript {
    const char *Name; // null in the end row
    uint32_t From;
    uint32_t To;     // inclusive
    uint32_t Region; // image index of the region's menu entry
};

// Number of script rows (the table holds one more, all-zero end row).
constexpr int UnicodeScriptCount = 153;
// Id of the filter made from row 0.
constexpr int UnicodeScriptFirstId = 100;

extern const TUnicodeScript UnicodeScriptTable[UnicodeScriptCount + 1];
