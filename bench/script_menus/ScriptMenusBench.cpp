// The add menu that the conversion dialog builds at program start: the
// locale sort and grouping of 153 scripts into 459 entries and 22 groups,
// each entry made an action. The peer makes the same 459 actions in table
// order without sorting or grouping.
#include "fonts/convert_model/ScriptMenus.h"
#include "fonts/filters/UnicodeScriptTable.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QObject>

#include <memory>

namespace {

// One filter is made per table row, with ids running from UnicodeScriptFirstId upward by row
// index. The unique pointers own the filters for the whole benchmark.
std::vector<std::unique_ptr<TCharFilterObject>> Scripts()
{
    std::vector<std::unique_ptr<TCharFilterObject>> list;
    for (int i = 0; i < UnicodeScriptCount; ++i) {
        const TUnicodeScript &row = UnicodeScriptTable[i];
        auto f = std::make_unique<TCharFilterObject>(QString::fromLatin1(row.Name));
        f->SetKind(cfk_script);
        f->SetId(UnicodeScriptFirstId + i);
        f->SetRegion(int32_t(row.Region));
        f->SetLowest(int32_t(row.From));
        f->SetHighest(int32_t(row.To));
        list.push_back(std::move(f));
    }
    return list;
}

// The function recurses into sub-menus, skips separators and makes one action per remaining entry.
// Every action is parented to owner, so destroying owner deletes them all. It returns the number
// of actions made.
int MakeActions(QObject &owner, const std::vector<TFilterMenuEntry> &entries)
{
    int made = 0;
    for (const TFilterMenuEntry &e : entries) {
        if (e.IsSubMenu()) {
            made += MakeActions(owner, e.Items);
        } else if (!e.Separator) {
            auto *a = new QAction(e.Caption, &owner);
            a->setData(e.Tag);
            ++made;
        }
    }
    return made;
}

void BM_BuildScriptMenus(benchmark::State &state)
{
    const auto scripts = Scripts();
    // This is a non-owning view of the same filters, built outside the timed loop.
    std::vector<const TCharFilterObject *> view;
    for (const auto &f : scripts)
        view.push_back(f.get());
    for (auto _ : state) {
        // Owner is destroyed at the end of each iteration, so deleting the actions is timed as
        // well.
        QObject owner;
        benchmark::DoNotOptimize(MakeActions(owner, BuildScriptMenus(view)));
    }
}

void BM_UnsortedActions(benchmark::State &state)
{
    const auto scripts = Scripts();
    for (auto _ : state) {
        QObject owner;
        // Three actions per script match the three entries per script in the menus.
        for (int copy = 0; copy < 3; ++copy)
            for (const auto &f : scripts) {
                auto *a = new QAction(CreateScriptMenuItem(*f).Caption, &owner);
                // The tag is the id times 1000 plus 4. For example, id 7 gives 7004.
                a->setData(f->Id() * 1000 + 4);
            }
        benchmark::DoNotOptimize(owner.children().size());
    }
}

} // namespace

BENCHMARK(BM_BuildScriptMenus)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnsortedActions)->Unit(benchmark::kMicrosecond);
