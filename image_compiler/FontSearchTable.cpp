#include "image_compiler/FontSearchTable.h"

#include "image_compiler/FlashLayout.h"
#include "project/CheckedAccess.h"

namespace {
constexpr int NodeCount = 1023;
constexpr uint32_t CodesOffset = 12;

struct Node {
    int32_t lo = 0;
    int32_t hi = 0;
    int32_t mid = 0;
};
} // namespace

font_search_table_t BuildFontSearchTable(const unifont_t &font)
{
    std::array<Node, NodeCount> nodes{};
    int32_t n = font.header.no_of_chars();
    nodes[0] = {0, n - 1, (n - 1) / 2};
    // Children of node p are 2p + 1 and 2p + 2; filling in index order
    // fills every level from the one above. An empty range stays empty
    // below: lo only grows and hi only shrinks.
    for (int p = 0; 2 * p + 2 < NodeCount; ++p) {
        const Node &parent = nodes[p];
        nodes[2 * p + 1] = {parent.lo, parent.mid - 1, (parent.lo + parent.mid - 1) / 2};
        nodes[2 * p + 2] = {parent.mid + 1, parent.hi, (parent.mid + 1 + parent.hi) / 2};
    }

    font_search_table_t table{};
    flashlayout::PutU32(table.data(), flashlayout::FontSearchTableSize);
    flashlayout::PutU32(table.data() + 4, 1);
    flashlayout::PutU32(table.data() + 8, 1);
    for (int i = 0; i < NodeCount; ++i) {
        const Node &node = nodes[i];
        if (node.lo <= node.hi)
            flashlayout::PutU16(table.data() + CodesOffset + 2 * i, At(font.chars, node.mid).code);
    }
    return table;
}
