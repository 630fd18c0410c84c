// One update pass over 300 kit actions of which 100 have visible clients,
// against calling the same 100 update functions directly.
#include "bench/support/BenchMain.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"

#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {
int g_updates = 0;

void ActionUpdatePass(benchmark::State &state)
{
    TActionUpdater updater;
    QWidget shown, hidden;
    std::vector<std::unique_ptr<TKitAction>> actions;
    for (int i = 0; i < 300; ++i) {
        actions.push_back(std::make_unique<TKitAction>(QStringLiteral("Action %1").arg(i)));
        actions.back()->OnUpdate = [](QObject *sender) {
            static_cast<TKitAction *>(sender)->setEnabled(++g_updates % 2 == 0);
        };
        auto *button = new TGlowButton(i < 100 ? &shown : &hidden);
        button->SetAction(actions.back().get());
    }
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
    std::vector<std::unique_ptr<TKitAction>> actions;
    for (int i = 0; i < 100; ++i) {
        actions.push_back(std::make_unique<TKitAction>(QStringLiteral("Action %1").arg(i)));
        actions.back()->OnUpdate = [](QObject *sender) {
            static_cast<TKitAction *>(sender)->setEnabled(++g_updates % 2 == 0);
        };
        (new TGlowButton(&shown))->SetAction(actions.back().get());
    }
    shown.show();
    for (auto _ : state)
        for (auto &a : actions)
            a->OnUpdate(a.get());
}
BENCHMARK(DirectUpdates)->Unit(benchmark::kMicrosecond);
} // namespace
