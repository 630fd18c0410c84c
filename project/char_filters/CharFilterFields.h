#pragma once
// Typed access to the fixed part of a character filter (720 bytes, laid out
// as the filter record of the filter block), little-endian at fixed offsets.
#include "project/CharFilter.h"

#include <QString>
#include <cstdint>

// The kind of a filter; the numbers are stored in files.
enum TCharFilterKind : int32_t {
    cfk_none = 0,           // only in a reset object
    cfk_glyphs = 1,         // the built-in row of characters with glyphs
    cfk_text_messages = 2,  // characters of the project's text messages
    cfk_text_file = 3,      // characters of a sample text file
    cfk_script = 4,         // one language script of the script table
    cfk_user_include = 5,   // a user range, included
    cfk_user_exclude = 6,   // a user range, excluded
    cfk_surrogates = 7,     // the built-in row of surrogate codes
    cfk_macro_strings = 8,  // characters of the project's macro strings
};

namespace charfilter {
// Offsets inside the fixed part.
constexpr int NameOffset = 0;
constexpr int NameUnits = 81;  // 80 characters and the terminator
constexpr int PathOffset = 162;
constexpr int PathUnits = 261; // 260 characters and the terminator
constexpr int KindOffset = 684;
constexpr int IdOffset = 688;
constexpr int RegionOffset = 692;
constexpr int EnabledOffset = 696;
constexpr int ShownOffset = 697;
constexpr int IncludeOffset = 698;
constexpr int SingleRangeOffset = 699;
constexpr int FixedOffset = 700;
constexpr int RangeCountOffset = 704;
constexpr int CharCountOffset = 708;
constexpr int LowestOffset = 712;
constexpr int HighestOffset = 716;
constexpr int FixedPartSize = 720;
constexpr int RangeSize = 8;
constexpr int MaxNameLength = NameUnits - 1;
constexpr int MaxPathLength = PathUnits - 1;
} // namespace charfilter

static_assert(TCharFilter::FixedSize == size_t(charfilter::FixedPartSize));

// Name and path are read up to their terminator (or the end of the field).
QString CharFilterName(const TCharFilter &f);
// Stores the first 80 characters, terminated.
void SetCharFilterName(TCharFilter &f, const QString &name);
QString CharFilterPath(const TCharFilter &f);
// Stores the first 260 characters, terminated.
void SetCharFilterPath(TCharFilter &f, const QString &path);

int32_t CharFilterKind(const TCharFilter &f);
void SetCharFilterKind(TCharFilter &f, int32_t kind);
int32_t CharFilterId(const TCharFilter &f);
void SetCharFilterId(TCharFilter &f, int32_t id);
int32_t CharFilterRegion(const TCharFilter &f);
void SetCharFilterRegion(TCharFilter &f, int32_t region);

bool CharFilterEnabled(const TCharFilter &f);
void SetCharFilterEnabled(TCharFilter &f, bool on);
bool CharFilterShown(const TCharFilter &f);
void SetCharFilterShown(TCharFilter &f, bool on);
bool CharFilterInclude(const TCharFilter &f);
void SetCharFilterInclude(TCharFilter &f, bool on);
bool CharFilterSingleRange(const TCharFilter &f);
void SetCharFilterSingleRange(TCharFilter &f, bool on);
bool CharFilterFixed(const TCharFilter &f);
void SetCharFilterFixed(TCharFilter &f, bool on);

int32_t CharFilterRangeCount(const TCharFilter &f);
void SetCharFilterRangeCount(TCharFilter &f, int32_t count);
int32_t CharFilterCharCount(const TCharFilter &f);
void SetCharFilterCharCount(TCharFilter &f, int32_t count);
int32_t CharFilterLowest(const TCharFilter &f);
void SetCharFilterLowest(TCharFilter &f, int32_t code);
int32_t CharFilterHighest(const TCharFilter &f);
void SetCharFilterHighest(TCharFilter &f, int32_t code);

// The size of the filter's record in the filter block: 720 + 8 per range.
uint32_t CharFilterRecordSize(const TCharFilter &f);
