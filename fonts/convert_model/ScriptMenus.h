#pragma once
// The add-filter menu as data: what the dialog turns into its pop-up menu.
// Every entry that adds a filter carries its Tag = Id * 1000 + Kind; the
// entries of one script carry the same caption and Tag in all three script
// sub-menus (by region, by name, by code range).
#include "fonts/filters/CharFilterObject.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <vector>

struct TFilterMenuEntry {
    QString Caption;
    int32_t Tag = 0;    // 0: the entry adds nothing (a sub-menu or group)
    int Image = -1;     // picture index of the filter grid's images, -1 none
    bool Separator = false;
    std::vector<TFilterMenuEntry> Items; // a sub-menu when not empty

    bool IsSubMenu() const { return !Items.empty(); }
};

// Picture indexes of the fixed entries (the regions use their own number).
enum : int {
    FilterImageUserExclude = 12,
    FilterImageUserInclude = 13,
    FilterImageTextMessages = 14,
    FilterImageTextFile = 15,
    FilterImageMacroStrings = 19,
};

// Positions of the three script sub-menus in the menu's top level.
enum : int { FilterMenuByRegion = 7, FilterMenuByName = 8, FilterMenuByRange = 9 };

// Kind and Id of a Tag (truncating division).
inline int32_t FilterTagKind(int32_t tag) { return tag % 1000; }
inline int32_t FilterTagId(int32_t tag) { return tag / 1000; }

// One script's entry: "%s (%04X-%04X)" of Name, Lowest and Highest, the
// region's picture, Tag Id * 1000 + 4.
TFilterMenuEntry CreateScriptMenuItem(const TCharFilterObject &script);

// The whole add menu for the script filters (in any order): the five fixed
// entries, then the script sub-menus. By region and inside a name group the
// scripts stand in name order (CharFilterNameLess), inside a range group in
// code order; groups hold one tenth of the scripts each.
std::vector<TFilterMenuEntry> BuildScriptMenus(const std::vector<const TCharFilterObject *> &scriptFilters);

// Leaves the dialog's script list in ascending Lowest order (all differ).
template <class List>
void SortScriptFiltersByLowest(List &scriptFilters)
{
    std::stable_sort(scriptFilters.begin(), scriptFilters.end(),
                     [](const auto &a, const auto &b) { return a->Lowest() < b->Lowest(); });
}
