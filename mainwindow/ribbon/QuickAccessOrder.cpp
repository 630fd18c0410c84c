/*
 * Keeps the fixed list of actions the quick-access toolbar may carry, and turns the values kept
 * for each button into a tag and a checked state. Entries are then sorted by tag, so the tag
 * decides the button's place.
 */
#include "mainwindow/ribbon/QuickAccessOrder.h"

#include <algorithm>
#include <cstdlib>

const std::vector<TQuickAccessSlot> &QuickAccessSlots()
{
    static const std::vector<TQuickAccessSlot> table{
        {"SaveProjectA", "SaveProjectAGB", "&Save Project", 1, true},
        {"SaveProjectAsA", "SaveProjectAsAGB", "Save Project &As", 2, false},
        {"LoadProjectA", "LoadProjectAGB", "&Open Project", 3, true},
        {"OpenProgOptionsA", "ProgOptionsAGB", "&Program Options", 4, true},
        {"WriteProjectQAMAction", "WriteProjectAGB", "&Write Project", 5, true},
        {"ReadProjectA", "ReadProjectAGB", "&Read Project", 6, false},
        {"Get_Vyla_InfoA", "VylaPropertiesAGB", "&Get Vyla Panel Properties", 7, false},
        {"Test_Vyla_A", "VylaTestAGB", "&Test Vyla Panel", 8, false},
        {"RunSimulatorA", "RunSimulatorAGB", "R&un Vyla Simulator", 8, true},
    };
    return table;
}

void OrderQuickAccessByTag(std::vector<TQuickAccessEntry> &entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TQuickAccessEntry &a, const TQuickAccessEntry &b) { return a.tag < b.tag; });
}

void ApplyStoredQuickAccess(std::vector<TQuickAccessEntry> &entries,
                            const std::function<std::optional<int>(const QString &key)> &stored)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        TQuickAccessEntry &e = entries[i];
        // When there is no lookup function or no stored value, the entry is handled like an
        // out-of-range value.
        const std::optional<int> value = stored ? stored(e.key) : std::nullopt;
        // A missing or out-of-range value gives the entry its own position as tag and leaves
        // checked as it was; for example, the third entry gets tag 3. The range check also keeps
        // std::abs below away from values that int cannot negate.
        if (!value || *value >= kQatNotStored || *value <= -kQatNotStored) {
            e.tag = int(i) + 1;
            continue;
        }
        // The sign holds the visibility and the magnitude holds the tag. For example, -3 gives tag
        // 3 and unchecked, 2 gives tag 2 and checked, and 0 gives tag 0 and checked.
        e.tag = std::abs(*value);
        e.checked = *value >= 0;
    }
    OrderQuickAccessByTag(entries);
}
