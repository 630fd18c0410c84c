#pragma once
// A character filter as a plain value: the fixed part exactly as the filter
// block stores it, then its code ranges. Copying copies the ranges.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// One code range, both ends inclusive.
struct TCharFilterItem {
    int32_t From = 0;
    int32_t To = 0;
    bool operator==(const TCharFilterItem &) const = default;
};

using TVCharFilterItems = std::vector<TCharFilterItem>;

struct TCharFilter {
    // Name, path, kind, id, region, the five flags, three reserved bytes,
    // range count, character count, lowest and highest code.
    static constexpr size_t FixedSize = 720;
    std::array<uint8_t, FixedSize> fixed{};
    TVCharFilterItems Ranges;

    bool operator==(const TCharFilter &) const = default;
};

using TVCharFilterList = std::vector<TCharFilter>;
