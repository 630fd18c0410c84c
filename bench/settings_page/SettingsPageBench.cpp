// Entering the Settings page with a project open (the frame's load, prepare
// and layout through the page change) beside entering the Device page in
// the same main window and run. Run offscreen; compare the medians (the
// aim: the Settings page at most twice the Device page).
#include "bench/support/BenchMain.h"
#include "document/Project.h"
#include "foundation/MyRegistry.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/device_page/ProjectActions.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "mainwindow/settings_page/SettingsPageSteps.h"
#include "platform/SharedMailslot.h"
#include "settings/pages/SettingsFrame.h"
#include "ui/kit/Actions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <unistd.h>

namespace {

void RunEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}


vyla_bench::BenchSetup setup([] {
    vyla_bench::UsePrivateUserFolders("benchsettings");
});

// One main window with its device parts and the Settings page, a project
// open, shared by both benchmarks.
struct TWindow {
    TMyRegistry registry;
    std::unique_ptr<TActionUpdater> updater;
    std::unique_ptr<TMForm> form;
    TWindow()
    {
        SetMyRegistry(&registry);
        updater = std::make_unique<TActionUpdater>();
        TMForm::InstallDeviceParts(true);
        RegisterSettingsPageSteps();
        form = std::make_unique<TMForm>();
        form->show();
        QElapsedTimer t;
        t.start();
        while (!form->IsStarted() && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QString sample = QCoreApplication::applicationDirPath() +
                               "/../bin/Data/Projects/Info/Sample-QKM75xx.vylp-flash";
        form->LoadProject(sample);
        form->SetActiveRibbonPage(RibbonPage::Settings);
        form->SetActiveRibbonPage(RibbonPage::Device);
        RunEvents();
    }
    ~TWindow()
    {
        form.reset();
        TMForm::ClearRegisteredSteps();
        TMForm::InstallDeviceParts(false);
        TSharedMailslot::RemoveGroupTable("VylaStudio");
        SetMyRegistry(nullptr);
    }
};

TWindow &Window()
{
    static TWindow window;
    return window;
}

void Enter(benchmark::State &state, int page, int other, bool reload)
{
    TMForm &form = *Window().form;
    if (!form.Project() || !form.Project()->is_open) {
        state.SkipWithError("the sample project did not open");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        form.SetActiveRibbonPage(other);
        RunEvents();
        state.ResumeTiming();
        // A freshly opened project is loaded into the frame before the
        // page shows it.
        if (reload)
            SettingsFrameOf(form)->LoadFromProject(true);
        form.SetActiveRibbonPage(page);
        RunEvents();
    }
}

void EnterSettingsPage(benchmark::State &state) { Enter(state, RibbonPage::Settings, RibbonPage::Device, true); }
BENCHMARK(EnterSettingsPage)->Unit(benchmark::kMicrosecond)->Iterations(30)->Repetitions(5);

void EnterDevicePage(benchmark::State &state) { Enter(state, RibbonPage::Device, RibbonPage::Settings, false); }
BENCHMARK(EnterDevicePage)->Unit(benchmark::kMicrosecond)->Iterations(30)->Repetitions(5);

} // namespace
