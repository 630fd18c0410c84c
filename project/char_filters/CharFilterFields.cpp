/*
 * Gets and sets the fields of a filter's fixed part by reading or writing little-endian values at
 * fixed byte offsets in its byte array, and computes the size the filter's record takes in the
 * block.
 */
#include "project/char_filters/CharFilterFields.h"

#include "project/RecordBytes.h"

using namespace charfilter;

namespace {

// Fixed-part i32 fields go through these helpers. Signed values are written as their unsigned bit
// pattern.
int32_t GetI32At(const TCharFilter &f, int offset) { return vylabytes::GetI32(f.fixed.data() + offset); }
void PutI32At(TCharFilter &f, int offset, int32_t v) { vylabytes::PutU32(f.fixed.data() + offset, uint32_t(v)); }

} // namespace

QString CharFilterName(const TCharFilter &f) { return vylabytes::GetText16(f.fixed.data() + NameOffset, NameUnits); }

void SetCharFilterName(TCharFilter &f, const QString &name)
{
    // Cutting to MaxNameLength, one unit short of the field, leaves the last unit for the
    // terminator.
    vylabytes::PutText16(f.fixed.data() + NameOffset, NameUnits, name.left(MaxNameLength));
}

QString CharFilterPath(const TCharFilter &f) { return vylabytes::GetText16(f.fixed.data() + PathOffset, PathUnits); }

void SetCharFilterPath(TCharFilter &f, const QString &path)
{
    // As with the name, the path is cut one unit short of its 261-unit field so the terminator
    // fits.
    vylabytes::PutText16(f.fixed.data() + PathOffset, PathUnits, path.left(MaxPathLength));
}

int32_t CharFilterKind(const TCharFilter &f) { return GetI32At(f, KindOffset); }
void SetCharFilterKind(TCharFilter &f, int32_t kind) { PutI32At(f, KindOffset, kind); }
int32_t CharFilterId(const TCharFilter &f) { return GetI32At(f, IdOffset); }
void SetCharFilterId(TCharFilter &f, int32_t id) { PutI32At(f, IdOffset, id); }
int32_t CharFilterRegion(const TCharFilter &f) { return GetI32At(f, RegionOffset); }
void SetCharFilterRegion(TCharFilter &f, int32_t region) { PutI32At(f, RegionOffset, region); }

// Each flag is one byte. Any nonzero byte reads as true, and the setter writes only 0 or 1.
bool CharFilterEnabled(const TCharFilter &f) { return f.fixed[EnabledOffset] != 0; }
void SetCharFilterEnabled(TCharFilter &f, bool on) { f.fixed[EnabledOffset] = on ? 1 : 0; }
bool CharFilterShown(const TCharFilter &f) { return f.fixed[ShownOffset] != 0; }
void SetCharFilterShown(TCharFilter &f, bool on) { f.fixed[ShownOffset] = on ? 1 : 0; }
bool CharFilterInclude(const TCharFilter &f) { return f.fixed[IncludeOffset] != 0; }
void SetCharFilterInclude(TCharFilter &f, bool on) { f.fixed[IncludeOffset] = on ? 1 : 0; }
bool CharFilterSingleRange(const TCharFilter &f) { return f.fixed[SingleRangeOffset] != 0; }
void SetCharFilterSingleRange(TCharFilter &f, bool on) { f.fixed[SingleRangeOffset] = on ? 1 : 0; }
bool CharFilterFixed(const TCharFilter &f) { return f.fixed[FixedOffset] != 0; }
void SetCharFilterFixed(TCharFilter &f, bool on) { f.fixed[FixedOffset] = on ? 1 : 0; }

// This stored count can differ from Ranges.size(). SerializeCharFilter overwrites it with the true
// count when the record is written.
int32_t CharFilterRangeCount(const TCharFilter &f) { return GetI32At(f, RangeCountOffset); }
void SetCharFilterRangeCount(TCharFilter &f, int32_t count) { PutI32At(f, RangeCountOffset, count); }
int32_t CharFilterCharCount(const TCharFilter &f) { return GetI32At(f, CharCountOffset); }
void SetCharFilterCharCount(TCharFilter &f, int32_t count) { PutI32At(f, CharCountOffset, count); }
int32_t CharFilterLowest(const TCharFilter &f) { return GetI32At(f, LowestOffset); }
void SetCharFilterLowest(TCharFilter &f, int32_t code) { PutI32At(f, LowestOffset, code); }
int32_t CharFilterHighest(const TCharFilter &f) { return GetI32At(f, HighestOffset); }
void SetCharFilterHighest(TCharFilter &f, int32_t code) { PutI32At(f, HighestOffset, code); }

// The size follows the Ranges vector, not the stored count. Example: 3 ranges give 720 + 24 = 744
// bytes.
uint32_t CharFilterRecordSize(const TCharFilter &f)
{
    return uint32_t(FixedPartSize + RangeSize * f.Ranges.size());
}
