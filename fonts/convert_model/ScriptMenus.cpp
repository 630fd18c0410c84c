/*
 * Builds the add-filter menu as a tree of TFilterMenuEntry values: fixed entries for user lists
 * and text sources, then three sub-menus that list the same script filters by region, in name
 * groups and in code-range groups. Every script entry comes from CreateScriptMenuItem, so it
 * carries the same caption and Tag wherever it appears. The list is sorted by name once for the
 * region and name menus, then stably re-sorted by Lowest for the range menu, so those steps must
 * stay in this order.
 */
#include "fonts/convert_model/ScriptMenus.h"

namespace {

struct TRegionEntry {
    // A zero Region goes with a null Caption and marks a separator.
    int Region; // 0: separator
    const char *Caption;
};

// Region 10 has no scripts and no entry.
constexpr TRegionEntry RegionEntries[] = {
    {1, "African Scripts"},      {2, "American Scripts"},        {3, "Central Asia Scripts"},
    {4, "East Asia Scripts"},    {5, "European Scripts"},        {6, "Middle East Scripts"},
    {7, "South Asia Scripts"},   {8, "South-East Asia Scripts"}, {9, "Philippine Scripts"},
    {0, nullptr},                {11, "Symbol Scripts"},
};

TFilterMenuEntry Entry(const QString &caption, int32_t tag, int image)
{
    TFilterMenuEntry e;
    e.Caption = caption;
    e.Tag = tag;
    e.Image = image;
    return e;
}

TFilterMenuEntry Separator()
{
    TFilterMenuEntry e;
    e.Separator = true;
    return e;
}

// Groups of g = n / 10 scripts in the list's order. open(first) gives the
// caption's start, close(last) its end.
template <class Open, class Close>
std::vector<TFilterMenuEntry> Groups(const std::vector<const TCharFilterObject *> &list, Open open, Close close)
{
    std::vector<TFilterMenuEntry> groups;
    // g is at least 1 so fewer than ten scripts never divide by zero. With 25 scripts g is 2,
    // giving 13 groups and a last group of one; with 7 scripts there are seven groups of one.
    const size_t g = std::max<size_t>(1, list.size() / 10);
    for (size_t i = 0; i < list.size(); ++i) {
        if (i % g == 0) {
            // Opening a group completes the previous group's caption with close() of the script
            // just before it, e.g. "Ara - " plus "Bal".
            if (!groups.empty())
                groups.back().Caption += close(*list[i - 1]);
            groups.push_back(Entry(open(*list[i]), 0, -1));
        }
        groups.back().Items.push_back(CreateScriptMenuItem(*list[i]));
    }
    // The final group is closed here; an empty list produces no groups.
    if (!groups.empty())
        groups.back().Caption += close(*list.back());
    return groups;
}

// At least four uppercase hex digits, e.g. 0x3b1 becomes "03B1"; larger values keep every digit,
// so 0x10000 becomes "10000".
QString Hex4(int32_t v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper(); }

} // namespace

TFilterMenuEntry CreateScriptMenuItem(const TCharFilterObject &script)
{
    // For a script with Id 7 the Tag is 7000 + cfk_script; the image is the script's region
    // number.
    return Entry(QStringLiteral("%1 (%2-%3)").arg(script.Name(), Hex4(script.Lowest()), Hex4(script.Highest())),
                 script.Id() * 1000 + cfk_script, script.Region());
}

std::vector<TFilterMenuEntry> BuildScriptMenus(const std::vector<const TCharFilterObject *> &scriptFilters)
{
    // Null pointers are dropped before sorting or grouping.
    std::vector<const TCharFilterObject *> list;
    for (const TCharFilterObject *f : scriptFilters)
        if (f)
            list.push_back(f);

    std::vector<TFilterMenuEntry> menu;
    // Two entries, a separator, three entries and a separator make seven, so the script sub-menus
    // land at indexes 7, 8 and 9 (FilterMenuByRegion..FilterMenuByRange).
    menu.push_back(Entry(QStringLiteral("User Defined Includes"), cfk_user_include, FilterImageUserInclude));
    menu.push_back(Entry(QStringLiteral("User Defined Excludes"), cfk_user_exclude, FilterImageUserExclude));
    menu.push_back(Separator());
    menu.push_back(Entry(QStringLiteral("Characters from Vyla Text Messages"), cfk_text_messages,
                         FilterImageTextMessages));
    menu.push_back(Entry(QStringLiteral("Text Strings from Vyla Macros"), cfk_macro_strings, FilterImageMacroStrings));
    menu.push_back(Entry(QStringLiteral("Characters from Sample Text File"), cfk_text_file, FilterImageTextFile));
    menu.push_back(Separator());

    // The names are unique, so any sort gives the same order.
    std::sort(list.begin(), list.end(), CharFilterNameLess);

    TFilterMenuEntry byRegion = Entry(QStringLiteral("Language Scripts by Geographical Region"), 0, -1);
    // Regions follow the table's order. A region with no matching script still gets an entry, but
    // with no Items, so IsSubMenu is false for it.
    for (const TRegionEntry &r : RegionEntries) {
        if (!r.Caption) {
            byRegion.Items.push_back(Separator());
            continue;
        }
        TFilterMenuEntry region = Entry(QString::fromLatin1(r.Caption), 0, r.Region);
        for (const TCharFilterObject *f : list)
            if (f->Region() == r.Region)
                region.Items.push_back(CreateScriptMenuItem(*f));
        byRegion.Items.push_back(std::move(region));
    }

    TFilterMenuEntry byName = Entry(QStringLiteral("Language Scripts by Name"), 0, -1);
    byName.Items = Groups(
        list, [](const TCharFilterObject &f) { return f.Name().left(3) + QStringLiteral(" - "); },
        [](const TCharFilterObject &f) { return f.Name().left(3); });

    // Being stable, the sort keeps name order among scripts with equal Lowest.
    std::stable_sort(list.begin(), list.end(),
                     [](const TCharFilterObject *a, const TCharFilterObject *b) { return a->Lowest() < b->Lowest(); });
    TFilterMenuEntry byRange = Entry(QStringLiteral("Language Scripts by Character Range"), 0, -1);
    byRange.Items = Groups(
        list, [](const TCharFilterObject &f) { return Hex4(f.Lowest()) + QStringLiteral(" - "); },
        [](const TCharFilterObject &f) { return Hex4(f.Highest()); });

    menu.push_back(std::move(byRegion));
    menu.push_back(std::move(byName));
    menu.push_back(std::move(byRange));
    return menu;
}
