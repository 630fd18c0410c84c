#pragma once
// The order and visibility of the quick-access buttons as the user arranged
// them, kept in the settings store under each button's hint text.
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// The actions the quick-access toolbar may carry, left to right.
struct TQuickAccessSlot {
    const char *actionName;
    const char *buttonName;
    const char *hint; // also the menu caption and the settings key
    int tag;
    bool shownByDefault;
};
const std::vector<TQuickAccessSlot> &QuickAccessSlots();

struct TQuickAccessEntry {
    QString key;
    int tag = 0;
    bool checked = false;
};

// A value outside this range is taken as "not stored".
constexpr int kQatNotStored = 1000;

// Applies the stored values (key -> value; nullopt when none) to the entries
// in toolbar order, then orders them by tag. A stable sort keeps entries of
// equal tag in toolbar order, so a stored value that names no position (0,
// 50, -50) only moves its entry to the front or the back.
void ApplyStoredQuickAccess(std::vector<TQuickAccessEntry> &entries,
                            const std::function<std::optional<int>(const QString &key)> &stored);
void OrderQuickAccessByTag(std::vector<TQuickAccessEntry> &entries);
