// The font search table: header, node rule and its range error.
#include "image_compiler/FontSearchTable.h"

#include "tests/image_compiler/TestProjects.h"

#include <gtest/gtest.h>
#include <functional>
#include <stdexcept>

namespace {

// Reads the 1023 little-endian u16 node codes that follow the 12-byte header. The node area ends
// at 12 + 2 * 1023 = 2058, the table size.
std::vector<uint16_t> Codes(const font_search_table_t &table)
{
    std::vector<uint16_t> codes(1023);
    for (int i = 0; i < 1023; ++i)
        codes[i] = uint16_t(table[12 + 2 * i] | (table[13 + 2 * i] << 8));
    return codes;
}

unifont_t FontWithCodes(const std::vector<uint16_t> &codes)
{
    std::vector<std::pair<uint16_t, uint16_t>> chars;
    for (uint16_t code : codes)
        chars.emplace_back(code, 1);
    return imagetest::MakeFont("search", FONT_NONCONTIGUOUS, 1, 1, chars);
}

// Codes are spaced 3 apart from first. With a nonzero first, none of them is 0, the value that
// marks an empty node.
std::vector<uint16_t> Ascending(int n, uint16_t first = 0x20)
{
    std::vector<uint16_t> codes;
    for (int i = 0; i < n; ++i)
        codes.push_back(uint16_t(first + 3 * i));
    return codes;
}

} // namespace

TEST(FontSearchTable, HeaderAndSmallTrees)
{
    // Node i has children 2i + 1 and 2i + 2. With four codes, 20 is the root, 10 and 30 are its
    // children, and 40 is the right child of 30 at index 6.
    struct Case {
        std::vector<uint16_t> codes;
        std::vector<uint16_t> leading; // node codes from node 0; all later nodes 0
    } cases[] = {
        {{}, {}},
        {{0x41}, {0x41}},
        {{0x20, 0x21}, {0x20, 0, 0x21}},
        {{65, 66, 67}, {66, 65, 67}},
        {{10, 20, 30, 40}, {20, 10, 30, 0, 0, 0, 40}},
    };
    for (const Case &c : cases) {
        font_search_table_t table = BuildFontSearchTable(FontWithCodes(c.codes));
        // The first u32 of the header holds the whole table size, 2058, and bytes 4 and 8 each
        // hold 1.
        EXPECT_EQ(imagetest::U32(std::vector<uint8_t>(table.begin(), table.end()), 0), 2058u);
        EXPECT_EQ(table[4], 1);
        EXPECT_EQ(table[8], 1);
        EXPECT_EQ(table.size(), 2058u);
        std::vector<uint16_t> expected = c.leading;
        expected.resize(1023, 0);
        EXPECT_EQ(Codes(table), expected) << c.codes.size() << " codes";
    }
}

TEST(FontSearchTable, FullTreeHoldsEveryCodeInOrder)
{
    const std::vector<uint16_t> codes = Ascending(1023);
    const std::vector<uint16_t> nodes = Codes(BuildFontSearchTable(FontWithCodes(codes)));
    std::vector<uint16_t> walked;
    // An in-order walk over the child rule must yield the codes in ascending order, which proves
    // the nodes form a complete binary search tree.
    std::function<void(int)> inOrder = [&](int i) {
        if (i >= 1023)
            return;
        inOrder(2 * i + 1);
        walked.push_back(nodes[i]);
        inOrder(2 * i + 2);
    };
    inOrder(0);
    EXPECT_EQ(walked, codes);
}

TEST(FontSearchTable, LargeFontsFillTenLevels)
{
    // With more codes than 1023 nodes, every node is filled (ten levels). The root is the middle
    // code: index 511 for 1024 codes and 999 for 2000.
    for (int n : {1024, 2000}) {
        const std::vector<uint16_t> codes = Ascending(n, 1);
        const std::vector<uint16_t> nodes = Codes(BuildFontSearchTable(FontWithCodes(codes)));
        int nonZero = 0;
        for (uint16_t code : nodes)
            nonZero += code != 0 ? 1 : 0;
        EXPECT_EQ(nonZero, 1023) << n;
        EXPECT_EQ(nodes[0], codes[(n - 1) / 2]);
    }
}

TEST(FontSearchTable, CountBeyondTheListRaisesTheRangeError)
{
    unifont_t font = FontWithCodes({1, 2, 3});
    // Claiming 4 characters when the font lists only 3 makes the build read past the list.
    font.header.set_no_of_chars(4);
    EXPECT_THROW(BuildFontSearchTable(font), std::out_of_range);
    // The font is read only.
    unifont_t copy = font;
    font.header.set_no_of_chars(3);
    copy.header.set_no_of_chars(3);
    BuildFontSearchTable(font);
    EXPECT_EQ(font, copy);
}
