/*
 * Checks the binary block that stores a list of character filters. It covers the field setters and
 * getters over each filter's fixed byte record, the serializer, the header checks and the
 * deserializer. Filters are built with MakeFilter, serialized, and then compared byte for byte or
 * read back. The layout these checks pin down is a 48-byte header (magic text, version 1 at 32,
 * header size at 36, total size at 40, filter count at 44), then a table of offset and size pairs
 * from byte 48, then each record as 720 fixed bytes plus 8 bytes per range. Every malformed block
 * must give an empty list, never a partial one.
 */
#include "project/char_filters/CharFilterBlock.h"
#include "project/char_filters/CharFilterFields.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Little-endian writers for the expected bytes, independent of the codec.
void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
// Reads four bytes low byte first; each char is cast through uint8_t first so bytes of 0x80 and
// above are not sign-extended into the higher bits.
uint32_t Get32(const QByteArray &b, qsizetype at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
    return v;
}

// Gives every filter region -1 with enabled and include set, and matches the stored range count to
// the ranges passed in; all other flags and counts stay as a default TCharFilter has them.
TCharFilter MakeFilter(const QString &name, int32_t kind, int32_t id, std::vector<TCharFilterItem> ranges)
{
    TCharFilter f;
    SetCharFilterName(f, name);
    SetCharFilterKind(f, kind);
    SetCharFilterId(f, id);
    SetCharFilterRegion(f, -1);
    SetCharFilterEnabled(f, true);
    SetCharFilterInclude(f, true);
    f.Ranges = std::move(ranges);
    // Without this the fixed record's count would disagree with Ranges, and a filter read back
    // (which carries the true count) would not compare equal to the one written.
    SetCharFilterRangeCount(f, int32_t(f.Ranges.size()));
    return f;
}

QByteArray Bytes(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}

// Fields checked here are kind at 684, id at 688, region at 692, the flag bytes 696 to 700
// (enabled, shown, include, single range, fixed), range count at 704, char count at 708, lowest at
// 712 and highest at 716; the four-byte fields are little-endian, and cfk_user_exclude is stored
// as 6.
TEST(CharFilterFields, OffsetsAndLimits)
{
    TCharFilter f;
    SetCharFilterKind(f, cfk_user_exclude);
    SetCharFilterId(f, 0x01020304);
    SetCharFilterRegion(f, -1);
    SetCharFilterEnabled(f, true);
    SetCharFilterShown(f, true);
    SetCharFilterInclude(f, false);
    SetCharFilterSingleRange(f, true);
    SetCharFilterFixed(f, true);
    SetCharFilterRangeCount(f, 3);
    SetCharFilterCharCount(f, 0x11223344);
    SetCharFilterLowest(f, 0x41);
    SetCharFilterHighest(f, 0xFFFF);
    EXPECT_EQ(f.fixed[684], 6);
    EXPECT_EQ(f.fixed[688], 0x04);
    EXPECT_EQ(f.fixed[691], 0x01);
    EXPECT_EQ(f.fixed[692], 0xFF);
    EXPECT_EQ(f.fixed[695], 0xFF);
    EXPECT_EQ(f.fixed[696], 1);
    EXPECT_EQ(f.fixed[697], 1);
    EXPECT_EQ(f.fixed[698], 0);
    EXPECT_EQ(f.fixed[699], 1);
    EXPECT_EQ(f.fixed[700], 1);
    EXPECT_EQ(f.fixed[704], 3);
    EXPECT_EQ(f.fixed[708], 0x44);
    EXPECT_EQ(f.fixed[712], 0x41);
    EXPECT_EQ(f.fixed[716], 0xFF);
    EXPECT_EQ(f.fixed[717], 0xFF);
    EXPECT_EQ(CharFilterId(f), 0x01020304);
    EXPECT_EQ(CharFilterRegion(f), -1);
    EXPECT_FALSE(CharFilterInclude(f));
    EXPECT_TRUE(CharFilterFixed(f));

    // The name holds at most 80 UTF-16 units in bytes 0 to 159, so 100 characters are cut to 80
    // and a zero terminator is written at 160 and 161.
    SetCharFilterName(f, QString(100, QChar('n')));
    EXPECT_EQ(CharFilterName(f), QString(80, QChar('n')));
    EXPECT_EQ(f.fixed[160], 0);
    EXPECT_EQ(f.fixed[161], 0);
    // The path starts at 162 and holds 260 units, so its terminator sits at 162 + 520 = 682.
    SetCharFilterPath(f, QString(300, QChar('p')));
    EXPECT_EQ(CharFilterPath(f), QString(260, QChar('p')));
    EXPECT_EQ(f.fixed[162 + 520], 0);
    // Text is stored as little-endian UTF-16: U+00C4 becomes C4 00.
    SetCharFilterName(f, QStringLiteral("Ä"));
    EXPECT_EQ(f.fixed[0], 0xC4);
    EXPECT_EQ(f.fixed[1], 0x00);

    // A record is 720 fixed bytes plus 8 per range: three ranges give 720 + 24 = 744.
    EXPECT_EQ(CharFilterRecordSize(TCharFilter()), 720u);
    TCharFilter three;
    three.Ranges.resize(3);
    EXPECT_EQ(CharFilterRecordSize(three), 744u);
}

TEST(CharFilterBlock, OneFilterMatchesTheLayoutByteForByte)
{
    TCharFilter f = MakeFilter(QStringLiteral("Latin"), cfk_script, 100, {{0x41, 0x5A}});
    SetCharFilterRegion(f, 5);
    SetCharFilterShown(f, true);
    SetCharFilterSingleRange(f, true);
    SetCharFilterCharCount(f, 26);
    SetCharFilterLowest(f, 0x41);
    SetCharFilterHighest(f, 0x5A);
    SetCharFilterRangeCount(f, 7); // not the true count: the writer fixes it
    f.fixed[701] = 0xAB;           // reserved bytes and units behind the
    f.fixed[20] = 'x';             // terminator are written as they stand

    // One filter with one range gives a header of 48 + 8 = 56, a record of 720 + 8 = 728 and a
    // total of 56 + 728 = 784; the magic fills bytes 0 to 17, and the rest of the first 32 bytes
    // stays zero.
    std::vector<uint8_t> expected(784, 0);
    std::memcpy(expected.data(), "Vyla_FilterSetting", 18);
    Put32(expected, 32, 1);
    Put32(expected, 36, 56);
    Put32(expected, 40, 784);
    Put32(expected, 44, 1);
    Put32(expected, 48, 56);
    Put32(expected, 52, 728);
    const size_t rec = 56;
    const char16_t name[] = u"Latin";
    for (size_t i = 0; i < 5; ++i)
        expected[rec + 2 * i] = uint8_t(name[i]);
    expected[rec + 20] = 'x';
    // cfk_script is written as kind 4; each offset below is rec plus the field offset checked in
    // OffsetsAndLimits.
    Put32(expected, rec + 684, 4);
    Put32(expected, rec + 688, 100);
    Put32(expected, rec + 692, 5);
    expected[rec + 696] = 1; // enabled
    expected[rec + 697] = 1; // shown
    expected[rec + 698] = 1; // include
    expected[rec + 699] = 1; // single range
    expected[rec + 700] = 0; // fixed
    expected[rec + 701] = 0xAB;
    // The written range count is 1, the size of Ranges, not the 7 stored in the filter.
    Put32(expected, rec + 704, 1);
    Put32(expected, rec + 708, 26);
    Put32(expected, rec + 712, 0x41);
    Put32(expected, rec + 716, 0x5A);
    // The single range follows the fixed part, From first and then To.
    Put32(expected, rec + 720, 0x41);
    Put32(expected, rec + 724, 0x5A);

    uint32_t size = 0;
    const QByteArray block = SerializeCharFilters({f}, size);
    EXPECT_EQ(size, 784u);
    EXPECT_EQ(CharFiltersDataSize({f}), 784u);
    ASSERT_EQ(block.size(), 784);
    EXPECT_EQ(block, Bytes(expected));
    // Absolute offsets: 56 + 704 = 760 for the range count, and 56 + 720 = 776 and 780 for the
    // range bounds.
    EXPECT_EQ(Get32(block, 760), 1u);
    EXPECT_EQ(Get32(block, 776), 0x41u);
    EXPECT_EQ(Get32(block, 780), 0x5Au);
}

TEST(CharFilterBlock, TwoFiltersAndTheEmptyList)
{
    TVCharFilterList list = {MakeFilter("a", cfk_text_file, 100000, {{1, 2}, {4, 5}, {7, 9}}),
                             MakeFilter("b", cfk_text_messages, 0, {})};
    uint32_t header = 0;
    // Three ranges give 744 bytes and none gives 720; the header is 48 + 2 × 8 = 64, so the total
    // is 64 + 744 + 720 = 1528 and the second record starts at 64 + 744 = 808.
    EXPECT_EQ(CalcCharFiltersSize(&list, header), 1528u);
    EXPECT_EQ(header, 64u);
    uint32_t size = 0;
    const QByteArray block = SerializeCharFilters(list, size);
    ASSERT_EQ(size, 1528u);
    EXPECT_EQ(Get32(block, 36), 64u);
    EXPECT_EQ(Get32(block, 40), 1528u);
    EXPECT_EQ(Get32(block, 44), 2u);
    EXPECT_EQ(Get32(block, 48), 64u);
    EXPECT_EQ(Get32(block, 52), 744u);
    EXPECT_EQ(Get32(block, 56), 808u);
    EXPECT_EQ(Get32(block, 60), 720u);

    TVCharFilterList empty;
    // Presetting 99 shows that an empty or null list resets header to 0 rather than leaving it
    // untouched.
    header = 99;
    EXPECT_EQ(CalcCharFiltersSize(&empty, header), 0u);
    EXPECT_EQ(header, 0u);
    header = 99;
    EXPECT_EQ(CalcCharFiltersSize(nullptr, header), 0u);
    EXPECT_EQ(header, 0u);
    EXPECT_EQ(CharFiltersDataSize(empty), 0u);
    // The same applies to size: an empty list yields 0 and no bytes at all, not even a header.
    size = 5;
    EXPECT_TRUE(SerializeCharFilters(empty, size).isEmpty());
    EXPECT_EQ(size, 0u);
}

TEST(CharFilterBlock, RoundTripKeepsEverythingAsStored)
{
    // The list mixes a duplicate Id, a char count that disagrees with the ranges, two filters with
    // the same name and kind, and one with no ranges; the reader must keep each of them as stored,
    // without merging or recomputing anything.
    TCharFilter counted = MakeFilter("counted", cfk_user_include, 1000, {{0x20, 0x24}, {0x30, 0x34}});
    SetCharFilterCharCount(counted, 10);
    TCharFilter odd = MakeFilter("odd", cfk_user_include, 1000, {{0x100, 0x1FF}}); // duplicate Id
    SetCharFilterCharCount(odd, 3);                                                   // not recomputed
    SetCharFilterPath(odd, QStringLiteral("/some/where.txt"));
    TVCharFilterList list = {counted, odd, MakeFilter("Vyla text messages", cfk_text_messages, 0, {{65, 70}}),
                             MakeFilter("Vyla text messages", cfk_text_messages, 0, {{71, 72}}),
                             MakeFilter("nothing", cfk_text_file, 100001, {})};
    uint32_t size = 0;
    const QByteArray block = SerializeCharFilters(list, size);
    // Both checks return the total size on success, and that must equal the size the writer
    // reported.
    EXPECT_EQ(CheckCharFiltersData(block), size);
    EXPECT_EQ(ValidateCharFiltersData(block), size);
    const TVCharFilterList back = DeserializeCharFilters(block, size);
    ASSERT_EQ(back.size(), list.size());
    EXPECT_EQ(back, list);
    EXPECT_EQ(CharFilterRangeCount(back[0]), 2);
    EXPECT_EQ(CharFilterCharCount(back[0]), 10);
    EXPECT_EQ(CharFilterCharCount(back[1]), 3);
    EXPECT_EQ(CharFilterId(back[0]), CharFilterId(back[1]));
    EXPECT_EQ(CharFilterKind(back[2]), 2);
    EXPECT_EQ(CharFilterKind(back[3]), 2);
    EXPECT_EQ(CharFilterPath(back[1]), QStringLiteral("/some/where.txt"));
}

TEST(CharFilterBlock, HeaderRules)
{
    uint32_t size = 0;
    const QByteArray sound = SerializeCharFilters({MakeFilter("x", cfk_user_include, 1000, {{1, 2}})}, size);

    QByteArray tail = sound;
    // Changes at 20 and 31, between the magic's terminator and the version at 32, still pass both
    // the check and the load.
    tail[20] = 'Z'; // after the magic's NUL
    tail[31] = 1;
    EXPECT_EQ(CheckCharFiltersData(tail), size);
    EXPECT_EQ(DeserializeCharFilters(tail, size).size(), 1u);

    // Positions 0, 5 and 17 lie inside the magic text and 18 is its terminating zero; a change at
    // any of them is rejected.
    for (int at : {0, 5, 17, 18}) {
        QByteArray bad = sound;
        bad[at] = 'q';
        EXPECT_EQ(CheckCharFiltersData(bad), 0u) << at;
        EXPECT_TRUE(DeserializeCharFilters(bad, size).empty()) << at;
    }
    QByteArray v2 = sound;
    // Only version 1 is accepted.
    v2[32] = 2;
    EXPECT_EQ(CheckCharFiltersData(v2), 0u);
    QByteArray n0 = sound;
    // A block that claims zero filters is rejected, not loaded as an empty list.
    n0[44] = 0;
    EXPECT_EQ(CheckCharFiltersData(n0), 0u);

    // The size passed must equal the header's total exactly; one byte more or one byte fewer is
    // refused.
    EXPECT_TRUE(DeserializeCharFilters(sound, size + 1).empty());
    EXPECT_TRUE(DeserializeCharFilters(sound, size - 1).empty());
    EXPECT_TRUE(DeserializeCharFilters(sound, 0).empty());
    // 47 bytes cannot hold the 48-byte header; with 48 the check passes because it reads only the
    // header.
    EXPECT_EQ(CheckCharFiltersData(sound.left(47)), 0u);
    EXPECT_EQ(CheckCharFiltersData(sound.left(48)), size); // the check reads the header only
    EXPECT_EQ(CheckCharFiltersData(nullptr, 100), 0u);
}

TEST(CharFilterBlock, FilterWithoutRangesLoads)
{
    uint32_t size = 0;
    const QByteArray block = SerializeCharFilters({MakeFilter("Text File 'empty.txt'", cfk_text_file, 100000, {})}, size);
    // 48 + 8 + 720 = 776, so a filter without ranges is just the bare fixed record.
    ASSERT_EQ(size, 776u);
    EXPECT_EQ(CheckCharFiltersData(block), 776u);
    const TVCharFilterList back = DeserializeCharFilters(block, 776);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(back[0].Ranges.empty());
    EXPECT_EQ(CharFilterName(back[0]), QStringLiteral("Text File 'empty.txt'"));
}

// Every malformed block gives an empty list, and nothing outside the bytes
// given is read (run under the sanitizer build too).
TEST(CharFilterBlock, MalformedBlocksGiveEmptyLists)
{
    uint32_t size = 0;
    const TVCharFilterList two = {MakeFilter("a", 5, 1000, {{1, 2}}), MakeFilter("b", 6, 1001, {{3, 4}, {5, 6}})};
    const QByteArray sound = SerializeCharFilters(two, size);
    ASSERT_EQ(DeserializeCharFilters(sound, size).size(), 2u);
    // Returns a copy of the sound block with a little-endian 32-bit value written at at, so each
    // case breaks exactly one field.
    auto patch = [&](qsizetype at, uint32_t v) {
        QByteArray b = sound;
        for (int i = 0; i < 4; ++i)
            b[at + i] = char(uint8_t(v >> (8 * i)));
        return b;
    };
    // The second record starts at 64 + 728 = 792, because the first filter has one range.
    const qsizetype rec2 = qsizetype(Get32(sound, 56));
    struct Case {
        const char *what;
        QByteArray block;
        // expected is the size handed to the reader; in the total-size cases it equals the altered
        // header value, so only the deeper checks can reject the block.
        uint32_t expected;
    } cases[] = {
        {"n 0x7FFFFFFF", patch(44, 0x7FFFFFFF), size},
        {"n 3 (table beyond the header)", patch(44, 3), size},
        {"n negative", patch(44, 0x80000000u), size},
        {"header size below 48 + 8n", patch(36, 56), size},
        {"header size above the total", patch(36, size + 8), size},
        {"header size negative", patch(36, 0xFFFFFFF0u), size},
        {"total beyond the bytes", patch(40, size + 100), size + 100},
        {"total below the records", patch(40, 64 + 2 * 720 - 1), 64 + 2 * 720 - 1},
        {"table offset past the end", patch(56, size), size},
        {"table offset inside the header", patch(56, 8), size},
        {"table offset huge", patch(48, 0xFFFFFFF0u), size},
        {"range count -1", patch(rec2 + 704, 0xFFFFFFFFu), size},
        {"range count past the block", patch(rec2 + 704, 3), size},
        {"range count huge", patch(rec2 + 704, 0x7FFFFFFF), size},
    };
    // In the "total below" case, 64 + 2 × 720 − 1 = 1503 is less than even the header plus two
    // range-less records; in the "past the block" case, the second record's table size of 736 fits
    // two ranges, while three need 744 and would run past the end at 1528.
    for (const Case &c : cases)
        EXPECT_TRUE(DeserializeCharFilters(c.block, c.expected).empty()) << c.what;
    // The declared size with one byte fewer actually present must also fail.
    EXPECT_TRUE(DeserializeCharFilters(sound.left(sound.size() - 1), size).empty()) << "one byte short";
    // The pointer overload given null and zero lengths yields an empty list.
    EXPECT_TRUE(DeserializeCharFilters(nullptr, 0, 0).empty());
}

TEST(CharFilterBlock, UnterminatedTextsAndWildRanges)
{
    // All 81 name units, including the terminator slot, are filled with 'N', and all 261 path
    // units with 'P', so neither text is terminated; the range runs from -5 to 70000.
    TCharFilter f = MakeFilter(QString(), cfk_user_include, 1000, {{-5, 70000}});
    for (int u = 0; u < 81; ++u) {
        f.fixed[size_t(2 * u)] = 'N';
        f.fixed[size_t(2 * u + 1)] = 0;
    }
    for (int u = 0; u < 261; ++u)
        f.fixed[size_t(162 + 2 * u)] = 'P';
    uint32_t size = 0;
    const QByteArray block = SerializeCharFilters({f}, size);
    const TVCharFilterList back = DeserializeCharFilters(block, size);
    ASSERT_EQ(back.size(), 1u);
    // After the round trip the terminator slots are zero again, so the texts read back at their
    // maximum lengths of 80 and 260.
    EXPECT_EQ(back[0].fixed[160], 0);
    EXPECT_EQ(back[0].fixed[161], 0);
    EXPECT_EQ(back[0].fixed[162 + 520], 0);
    EXPECT_EQ(CharFilterName(back[0]), QString(80, QChar('N')));
    EXPECT_EQ(CharFilterPath(back[0]), QString(260, QChar('P')));
    ASSERT_EQ(back[0].Ranges.size(), 1u);
    // Range bounds are kept as stored, both negative values and values above 0xFFFF.
    EXPECT_EQ(back[0].Ranges[0].From, -5);
    EXPECT_EQ(back[0].Ranges[0].To, 70000);
}

} // namespace
