/*
 * Builds and parses the filter block. CalcCharFiltersSize adds the header, the table and each
 * record's size. SerializeCharFilters then fills a zeroed buffer with the header fields, one table
 * entry per filter, and each record written by SerializeCharFilter. CheckCharFiltersData checks
 * only the header against the counts it states. DeserializeCharFilters runs that check, then tests
 * each table offset and record range count against the total before it copies anything.
 */
#include "project/char_filters/CharFilterBlock.h"

#include "foundation/Error.h"
#include "project/RecordBytes.h"
#include "project/char_filters/CharFilterFields.h"

#include <cstring>

using namespace charfilter;

const char charfilter::BlockMagic[] = "Vyla_FilterSetting";

namespace {

// The header's u32 fields sit right after the 32-byte magic field, so the fixed header ends at 48.
constexpr int VersionOffset = 32;
constexpr int HeaderSizeOffset = 36;
constexpr int TotalSizeOffset = 40;
constexpr int CountOffset = 44;
constexpr int MagicFieldSize = 32;

// The smallest record: a filter without ranges.
constexpr int64_t MinRecordSize = FixedPartSize;

} // namespace

// The fixed part is copied first and the range count written last, so the copy cannot overwrite
// it. The stored count comes from Ranges.size(), not from whatever count the fixed part held.
uint32_t SerializeCharFilter(uint8_t *destination, const TCharFilter &filter)
{
    std::memcpy(destination, filter.fixed.data(), FixedPartSize);
    uint8_t *p = destination + FixedPartSize;
    for (const TCharFilterItem &r : filter.Ranges) {
        vylabytes::PutU32(p, uint32_t(r.From));
        vylabytes::PutU32(p + 4, uint32_t(r.To));
        p += RangeSize;
    }
    vylabytes::PutU32(destination + RangeCountOffset, uint32_t(filter.Ranges.size()));
    return CharFilterRecordSize(filter);
}

uint32_t CalcCharFiltersSize(const TVCharFilterList *list, uint32_t &headerSize)
{
    headerSize = 0;
    if (!list || list->empty())
        return 0;
    // Computed in 64 bits so a long list cannot wrap before the INT32_MAX test. Example: two
    // filters, one with 3 ranges and one with none, give header 48 + 16 = 64 and total 64 + 744 +
    // 720 = 1528.
    const int64_t header = BlockHeaderFixedSize + int64_t(BlockTableEntrySize) * int64_t(list->size());
    int64_t total = header;
    for (const TCharFilter &f : *list)
        total += CharFilterRecordSize(f);
    // A block must stay readable: its sizes are stored as signed 32-bit values.
    if (total > INT32_MAX)
        ThrowError(QStringLiteral("CalcCharFiltersSize()"), QStringLiteral("filter list too large"));
    // headerSize is set only once the size check has passed, so after the throw it is still 0.
    headerSize = uint32_t(header);
    return uint32_t(total);
}

uint32_t CharFiltersDataSize(const TVCharFilterList &list)
{
    uint32_t headerSize = 0;
    return CalcCharFiltersSize(&list, headerSize);
}

QByteArray SerializeCharFilters(const TVCharFilterList &list, uint32_t &size)
{
    uint32_t headerSize = 0;
    size = CalcCharFiltersSize(&list, headerSize);
    if (size == 0)
        return QByteArray();
    QByteArray block(qsizetype(size), '\0');
    auto *b = reinterpret_cast<uint8_t *>(block.data());
    // sizeof counts the terminating NUL. The buffer was created zero-filled, so the rest of the
    // 32-byte field is already 0.
    std::memcpy(b, BlockMagic, sizeof(BlockMagic)); // with its NUL; the rest stays 0
    vylabytes::PutU32(b + VersionOffset, BlockVersion);
    vylabytes::PutU32(b + HeaderSizeOffset, headerSize);
    vylabytes::PutU32(b + TotalSizeOffset, size);
    vylabytes::PutU32(b + CountOffset, uint32_t(list.size()));
    // The first record starts right after the table. In the two-filter example, records land at 64
    // and 808, and those offsets and sizes go into the table entries.
    uint32_t offset = headerSize;
    uint8_t *entry = b + BlockHeaderFixedSize;
    for (const TCharFilter &f : list) {
        const uint32_t recordSize = SerializeCharFilter(b + offset, f);
        vylabytes::PutU32(entry, offset);
        vylabytes::PutU32(entry + 4, recordSize);
        entry += BlockTableEntrySize;
        offset += recordSize;
    }
    return block;
}

uint32_t CheckCharFiltersData(const uint8_t *data, size_t length)
{
    static_assert(sizeof(BlockMagic) <= size_t(MagicFieldSize));
    if (!data || length < size_t(BlockHeaderFixedSize))
        return 0;
    // The magic up to and including its NUL; what follows the NUL is not read.
    if (std::memcmp(data, BlockMagic, sizeof(BlockMagic)) != 0)
        return 0;
    if (vylabytes::GetU32(data + VersionOffset) != BlockVersion)
        return 0;
    // Read as signed, so a stored value at or above 2^31 comes out negative and fails the checks
    // below.
    const int64_t count = vylabytes::GetI32(data + CountOffset);
    const int64_t headerSize = vylabytes::GetI32(data + HeaderSizeOffset);
    const int64_t total = vylabytes::GetI32(data + TotalSizeOffset);
    if (count < 1)
        return 0;
    // Every block the writer makes passes: the table fits the header, and
    // the records (720 bytes at least each) fit the total.
    if (headerSize < BlockHeaderFixedSize + BlockTableEntrySize * count)
        return 0;
    // With count 2 the total must be at least 48 + 2 × 728 = 1504. This lower bound is what keeps
    // the later reserve from asking for a huge list.
    if (total < headerSize || total < BlockHeaderFixedSize + (BlockTableEntrySize + MinRecordSize) * count)
        return 0;
    return uint32_t(total);
}

uint32_t CheckCharFiltersData(const QByteArray &data)
{
    return CheckCharFiltersData(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
}

TVCharFilterList DeserializeCharFilters(const uint8_t *data, size_t length, uint32_t expectedSize)
{
    const uint32_t total = CheckCharFiltersData(data, length);
    // The header check never compares the total with length, so a truncated buffer is rejected
    // here. A total that differs from the size the caller recorded is rejected too.
    if (total == 0 || total != expectedSize || uint64_t(total) > uint64_t(length))
        return {};
    const int64_t count = vylabytes::GetI32(data + CountOffset);
    const int64_t headerSize = vylabytes::GetI32(data + HeaderSizeOffset);

    TVCharFilterList list;
    list.reserve(size_t(count)); // bounded: the check made total >= 728 x count
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t *entry = data + BlockHeaderFixedSize + BlockTableEntrySize * i;
        // An unsigned offset widened to 64 bits cannot go negative. The test must place the whole
        // fixed part, not just its start, inside the block.
        const int64_t offset = vylabytes::GetU32(entry);
        if (offset < headerSize || offset + FixedPartSize > int64_t(total))
            return {};
        const uint8_t *record = data + offset;
        const int64_t rangeCount = vylabytes::GetI32(record + RangeCountOffset);
        // In 64 bits, RangeSize × rangeCount (at most 8 × 2^31) cannot overflow, so a huge count
        // fails the bound instead of wrapping.
        if (rangeCount < 0 || offset + FixedPartSize + RangeSize * rangeCount > int64_t(total))
            return {};

        TCharFilter f;
        std::memcpy(f.fixed.data(), record, FixedPartSize);
        // A name or path without its terminator ends at the last unit.
        vylabytes::PutU16(f.fixed.data() + NameOffset + 2 * (NameUnits - 1), 0);
        vylabytes::PutU16(f.fixed.data() + PathOffset + 2 * (PathUnits - 1), 0);
        f.Ranges.resize(size_t(rangeCount));
        const uint8_t *r = record + FixedPartSize;
        for (TCharFilterItem &item : f.Ranges) {
            item.From = vylabytes::GetI32(r);
            item.To = vylabytes::GetI32(r + 4);
            r += RangeSize;
        }
        list.push_back(std::move(f));
    }
    return list;
}

TVCharFilterList DeserializeCharFilters(const QByteArray &data, uint32_t expectedSize)
{
    return DeserializeCharFilters(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()),
                                  expectedSize);
}
