// One ribbon page change Graphics <-> Fonts in the main window, with user
// layouts and all eleven dock panels, against the bare dock work it stands
// on: saveState and restoreState of a main window with the same panels,
// shown and hidden by hand. Run offscreen; compare the medians.
#include "bench/support/BenchMain.h"
#include "foundation/MyRegistry.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "platform/SharedMailslot.h"
#include "ui/kit/Actions.h"
#include "ui/kit/Ribbon.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <unistd.h>

namespace {

// The eleven panels the form creates. kGraphics and kFonts are the panels each page shows; in the
// bare peer all others are hidden.
const char *const kPanels[] = {"PreviewLDP",   "GraphicListLDP", "FontPreviewLDP", "FontEditLDP",
                               "FontListLDP",  "MacroLDP",       "MacroListLDP",   "MessageLDP",
                               "MessageListLDP", "CommandLDP",   "CmdHintLDP"};
const QStringList kGraphics{"PreviewLDP", "GraphicListLDP"};
const QStringList kFonts{"FontPreviewLDP", "FontEditLDP", "FontListLDP"};

// Three passes handle events posted by the previous pass (deferred layouts after show or hide),
// which a single pass could leave behind.
void RunEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}


vyla_bench::BenchSetup setup([] {
    vyla_bench::UsePrivateUserFolders("benchpage");
});

void MainWindowPageChange(benchmark::State &state)
{
    // The registry is installed globally before any form is built. Because it lives on this stack,
    // it must be unset (see the end) before it goes out of scope.
    TMyRegistry registry;
    SetMyRegistry(&registry);
    TActionUpdater updater;
    // The step must be registered before the form is built, since it adds the panels and the two
    // ribbon pages while the form is created; it is cleared again after the form is gone.
    TMForm::RegisterStep("FormCreate", "edit fields", [](TMForm &form) {
        for (const char *name : kPanels)
            form.AddDockPanel(QString::fromLatin1(name), new QLabel(QString::fromLatin1(name)));
        for (int id : {int(RibbonPage::Graphics), int(RibbonPage::Fonts)}) {
            auto *page = new TRibbonPage();
            page->AddToolBar(new TRibbonToolBar(QStringLiteral("Bar")));
            TRibbonPageHooks hooks;
            // Each page's hooks name the panels that the page shows.
            hooks.panels = id == RibbonPage::Graphics ? kGraphics : kFonts;
            form.AddRibbonPage(id, page, std::move(hooks));
        }
        return true;
    });
    {
        // The form lives in an inner scope, so it is destroyed before the steps are cleared and
        // the mailslot group table is removed.
        TMForm form;
        form.show();
        QElapsedTimer t;
        t.start();
        // Waits for the deferred start for up to 10 s; if the start never ends, the loop runs
        // anyway on a form that has not started.
        while (!form.IsStarted() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Both pages keep user layouts from here on.
        form.SetActiveRibbonPage(RibbonPage::Fonts);
        form.SetActiveRibbonPage(RibbonPage::Graphics);
        RunEvents();
        // The flag flips each iteration, so every iteration is one real page change: 50 iterations
        // make 25 round trips.
        bool fonts = true;
        for (auto _ : state) {
            form.SetActiveRibbonPage(fonts ? RibbonPage::Fonts : RibbonPage::Graphics);
            RunEvents();
            fonts = !fonts;
        }
    }
    TMForm::ClearRegisteredSteps();
    TSharedMailslot::RemoveGroupTable("VylaStudio");
    SetMyRegistry(nullptr);
}
BENCHMARK(MainWindowPageChange)->Unit(benchmark::kMicrosecond)->Iterations(50)->Repetitions(5);

void BareDockStateChange(benchmark::State &state)
{
    QMainWindow window;
    window.resize(1100, 720);
    // A nested main window, set to act as a plain child widget, serves as the dock site, as in the
    // form's layout.
    auto *site = new QMainWindow(&window);
    site->setWindowFlags(Qt::Widget);
    window.setCentralWidget(site);
    std::map<QString, QDockWidget *> docks;
    for (const char *name : kPanels) {
        auto *dock = new QDockWidget(QString::fromLatin1(name), site);
        dock->setObjectName(QString::fromLatin1(name));
        dock->setWidget(new QLabel(QString::fromLatin1(name)));
        site->addDockWidget(Qt::LeftDockWidgetArea, dock);
        // Docks are keyed by object name so that show can match them against the page lists.
        docks[dock->objectName()] = dock;
    }
    window.show();
    RunEvents();
    // Shows the listed panels and hides every other dock.
    auto show = [&](const QStringList &panels) {
        for (auto &[name, dock] : docks)
            dock->setVisible(panels.contains(name));
    };
    show(kGraphics);
    // A starting state for each layout is saved before the loop, so the first restore has data to
    // use.
    QByteArray graphics = site->saveState();
    show(kFonts);
    QByteArray fonts = site->saveState();
    bool toFonts = true;
    for (auto _ : state) {
        (toFonts ? graphics : fonts) = site->saveState();
        show(toFonts ? kFonts : kGraphics);
        site->restoreState(toFonts ? fonts : graphics);
        RunEvents();
        toFonts = !toFonts;
    }
}
BENCHMARK(BareDockStateChange)->Unit(benchmark::kMicrosecond)->Iterations(50)->Repetitions(5);

} // namespace
