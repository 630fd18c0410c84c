// One update pass over 300 kit actions of which 100 have visible clients,
// against calling the same 100 update functions directly; the paired
// benchmark takes the two in turn and reports their ratio.
#include "bench/support/BenchMain.h"
#include "bench/support/PairedTiming.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"

#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <vector>

namespace {
int g_updates = 0;

// `count` actions whose handlers flip their state, each on a button of its
// own under the parent `parentOf` chooses.
std::vector<std::unique_ptr<TKitAction>> MakeActions(int count, const std::function<QWidget *(int)> &parentOf)
{
    std::vector<std::unique_ptr<TKitAction>> actions;
    for (int i = 0; i < count; ++i) {
        actions.push_back(std::make_unique<TKitAction>(QStringLiteral("Action %1").arg(i)));
        actions.back()->OnUpdate = [](QObject *sender) {
            static_cast<TKitAction *>(sender)->setEnabled(++g_updates % 2 == 0);
        };
        (new TGlowButton(parentOf(i)))->SetAction(actions.back().get());
    }
    return actions;
}

void ActionUpdatePass(benchmark::State &state)
{
    TActionUpdater updater;
    QWidget shown, hidden;
    const auto actions = MakeActions(300, [&](int i) { return i < 100 ? &shown : &hidden; });
    shown.show();
    for (auto _ : state)
        updater.UpdateActionsNow();
}
BENCHMARK(ActionUpdatePass)->Unit(benchmark::kMicrosecond);

void DirectUpdates(benchmark::State &state)
{
    // The same actions with the same shown buttons, so that what the
    // handlers change costs the same on both sides.
    QWidget shown;
    const auto actions = MakeActions(100, [&](int) { return &shown; });
    shown.show();
    for (auto _ : state)
        for (auto &a : actions)
            a->OnUpdate(a.get());
}
BENCHMARK(DirectUpdates)->Unit(benchmark::kMicrosecond);
void ActionUpdatePaired(benchmark::State &state)
{
    // Both sides in one run: the pass over 300 actions (100 shown) and the
    // direct calls of the shown ones' handlers, 1,000 times each per round.
    TActionUpdater updater;
    QWidget shown, hidden;
    const auto actions = MakeActions(300, [&](int i) { return i % 3 == 0 ? &shown : &hidden; });
    shown.show();
    std::vector<TKitAction *> visible;
    for (int i = 0; i < 300; i += 3)
        visible.push_back(actions[size_t(i)].get());
    for (auto _ : state) {
        const vyla_bench::TPairedMedians m = vyla_bench::PairedMedians(
            9,
            [&] {
                for (int k = 0; k < 1000; ++k)
                    updater.UpdateActionsNow();
            },
            [&] {
                for (int k = 0; k < 1000; ++k)
                    for (TKitAction *a : visible)
                        a->OnUpdate(a);
            });
        vyla_bench::Report(state, m, "pass");
    }
}
BENCHMARK(ActionUpdatePaired)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
