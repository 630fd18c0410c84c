#include "graphics/convert/Octree.h"

#include "foundation/Error.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr int Levels = 6; // significant bits kept per channel

// The leaf key of a colour: at each level from the top, three bits (red,
// green, blue) of the channel bit of that level.
uint32_t LeafKey(int r, int g, int b)
{
    uint32_t key = 0;
    for (int level = 0; level < Levels; ++level) {
        const int bit = 7 - level;
        key = (key << 3) | uint32_t(((r >> bit) & 1) << 2 | ((g >> bit) & 1) << 1 | ((b >> bit) & 1));
    }
    return key;
}

struct TNode {
    uint32_t prefix = 0; // 3 bits per level down to `level`
    uint64_t count = 0;
    uint64_t r = 0, g = 0, b = 0;
    void Add(const TNode &other)
    {
        count += other.count;
        r += other.r;
        g += other.g;
        b += other.b;
    }
};

} // namespace

QList<QRgb> BuildOctreePalette(const QImage &source, int maxColours)
{
    if (source.format() != QImage::Format_RGB888)
        throw EVylaError(QStringLiteral("Colour reduction: 24-bit working picture expected"));
    maxColours = std::max(maxColours, 1);

    // Populations of the deepest level: a slot per possible leaf holds the
    // place of its population among those met so far (0: none yet), so the
    // table the pixels hit at random is a 1 MB one, not one of whole nodes.
    constexpr size_t LeafSlots = size_t(1) << (3 * Levels);
    std::vector<uint32_t> slot(LeafSlots, 0);
    std::vector<TNode> met(1);
    for (int y = 0; y < source.height(); ++y) {
        const uchar *in = source.constScanLine(y);
        for (int x = 0; x < source.width(); ++x) {
            const int r = in[3 * x], g = in[3 * x + 1], b = in[3 * x + 2];
            const uint32_t key = LeafKey(r, g, b);
            uint32_t &place = slot[key];
            if (place == 0) {
                place = uint32_t(met.size());
                met.emplace_back().prefix = key;
            }
            TNode &n = met[place];
            ++n.count;
            n.r += uint64_t(r);
            n.g += uint64_t(g);
            n.b += uint64_t(b);
        }
    }
    // Leaves per level, each list ordered by prefix; `merged` holds the
    // leaves that reducing their parents left at a level above.
    std::vector<TNode> leaves;
    leaves.reserve(met.size() - 1);
    for (size_t key = 0; key < LeafSlots; ++key)
        if (slot[key] != 0)
            leaves.push_back(met[slot[key]]);
    slot = std::vector<uint32_t>();
    met = std::vector<TNode>();

    struct TLeaf {
        int level;
        TNode node;
    };
    std::vector<TLeaf> result;
    int level = Levels;
    // Invariant: every leaf not in `result` lies at `level`; `result`
    // holds merged leaves one level up.
    while (int64_t(leaves.size()) + int64_t(result.size()) > maxColours && level > 0) {
        // The parents of this level's leaves, with their populations.
        std::vector<TNode> parents;
        for (const TNode &leaf : leaves) {
            const uint32_t p = leaf.prefix >> 3;
            if (parents.empty() || parents.back().prefix != p) {
                TNode parent;
                parent.prefix = p;
                parents.push_back(parent);
            }
            parents.back().Add(leaf);
        }
        std::vector<size_t> order(parents.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return parents[a].count < parents[b].count; });
        // Merge least populated parents until few enough leaves remain.
        std::vector<bool> mergedParent(parents.size(), false);
        std::vector<size_t> childCount(parents.size(), 0);
        {
            size_t pi = 0;
            for (const TNode &leaf : leaves) {
                while (parents[pi].prefix != (leaf.prefix >> 3))
                    ++pi;
                ++childCount[pi];
            }
        }
        int64_t total = int64_t(leaves.size()) + int64_t(result.size());
        for (size_t i : order) {
            if (total <= maxColours)
                break;
            mergedParent[i] = true;
            total -= int64_t(childCount[i]) - 1;
        }
        std::vector<TNode> remaining;
        size_t pi = 0;
        for (const TNode &leaf : leaves) {
            while (parents[pi].prefix != (leaf.prefix >> 3))
                ++pi;
            if (!mergedParent[pi])
                remaining.push_back(leaf);
        }
        const bool allMerged = remaining.empty();
        if (allMerged) {
            // The whole level folded up: the parents are the next level's
            // leaves, and earlier merged leaves (one level up) join them.
            std::vector<TNode> next = parents;
            for (const TLeaf &l : result)
                next.push_back(l.node);
            // Merged leaves of the level above already sit at level - 1.
            std::sort(next.begin(), next.end(), [](const TNode &a, const TNode &b) { return a.prefix < b.prefix; });
            result.clear();
            leaves = std::move(next);
            --level;
            continue;
        }
        for (size_t i = 0; i < parents.size(); ++i)
            if (mergedParent[i])
                result.push_back({level - 1, parents[i]});
        leaves = std::move(remaining);
        break;
    }
    for (const TNode &leaf : leaves)
        result.push_back({level, leaf});
    // Depth-first order: the leaf's prefix aligned to the full depth.
    std::sort(result.begin(), result.end(), [](const TLeaf &a, const TLeaf &b) {
        return (uint64_t(a.node.prefix) << (3 * (Levels - a.level))) <
               (uint64_t(b.node.prefix) << (3 * (Levels - b.level)));
    });
    QList<QRgb> colours;
    colours.reserve(qsizetype(result.size()));
    for (const TLeaf &l : result) {
        const uint64_t n = l.node.count, half = n / 2;
        colours.push_back(qRgb(int((l.node.r + half) / n), int((l.node.g + half) / n), int((l.node.b + half) / n)));
    }
    return colours;
}
