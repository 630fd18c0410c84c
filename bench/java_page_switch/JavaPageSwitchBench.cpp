// Ribbon page changes Graphics <-> Java in the main window with ten open
// 500-line Java tabs, against Graphics <-> Fonts (the rig of the page
// switch benchmark) in the same run: the medians of five rounds of fifty
// changes each and their ratio are the counters (aim: within 2 times).
// The first visit of a new run, which restores the ten tabs from the
// layout file, is reported apart, and so is what Qt alone spends trading
// the two sites (the floor under the Java change).
#include "bench/support/BenchMain.h"
#include "bench/support/PairedTiming.h"
#include "foundation/MyRegistry.h"
#include "java/editor/JavaTab.h"
#include "java/ide/JavaIDE.h"
#include "java/ide/JavaTabList.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/java_page/JavaPageSteps.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "platform/SharedMailslot.h"
#include "ui/kit/Actions.h"
#include "ui/kit/Ribbon.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>
#include <unistd.h>

namespace {

const char *const kPanels[] = {"PreviewLDP", "GraphicListLDP", "FontPreviewLDP", "FontEditLDP", "FontListLDP"};
const QStringList kGraphics{"PreviewLDP", "GraphicListLDP"};
const QStringList kFonts{"FontPreviewLDP", "FontEditLDP", "FontListLDP"};

void RunEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QTemporaryDir *g_sources = nullptr;

vyla_bench::BenchSetup setup([] {
    g_sources = new QTemporaryDir;
    vyla_bench::UsePrivateUserFolders("benchjava");
});

QStringList WriteSources()
{
    QStringList files;
    for (int n = 0; n < 10; ++n) {
        const QString path = g_sources->filePath(QStringLiteral("Source%1.java").arg(n));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("class Source%1 {\r\n").arg(n).toUtf8());
        for (int i = 0; i < 498; ++i)
            f.write(QStringLiteral("\tint value%1 = compute(%1, \"text\");\r\n").arg(i).toUtf8());
        f.write("}\r\n");
        files << QDir::cleanPath(path);
    }
    return files;
}

std::unique_ptr<TMForm> StartForm()
{
    TMForm::ClearRegisteredSteps();
    TMForm::RegisterStep("FormCreate", "edit fields", [](TMForm &form) {
        for (const char *name : kPanels)
            form.AddDockPanel(QString::fromLatin1(name), new QLabel(QString::fromLatin1(name)));
        for (int id : {int(RibbonPage::Graphics), int(RibbonPage::Fonts)}) {
            auto *page = new TRibbonPage();
            page->AddToolBar(new TRibbonToolBar(QStringLiteral("Bar")));
            TRibbonPageHooks hooks;
            hooks.panels = id == RibbonPage::Graphics ? kGraphics : kFonts;
            form.AddRibbonPage(id, page, std::move(hooks));
        }
        return true;
    });
    RegisterJavaPageSteps();
    auto form = std::make_unique<TMForm>();
    TMForm::ClearRegisteredSteps();
    form->show();
    QElapsedTimer t;
    t.start();
    while (!form->IsStarted() && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return form;
}

TJavaIDE *IdeOf(TMForm &form)
{
    return form.findChild<TJavaIDE *>(QStringLiteral("TJavaIDE"));
}

void BM_JavaPageChangeBesideFontsPageChange(benchmark::State &state)
{
    TMyRegistry registry;
    SetMyRegistry(&registry);
    TActionUpdater updater;
    const QStringList files = WriteSources();
    {
        // A first run leaves the ten tabs in the Java layout file.
        std::unique_ptr<TMForm> form = StartForm();
        form->SetActiveRibbonPage(RibbonPage::Java);
        for (const QString &file : files)
            IdeOf(*form)->Tabs()->OpenJavaTab(file);
        form->SetActiveRibbonPage(RibbonPage::Graphics);
        RunEvents();
    }
    for (auto _ : state) {
        std::unique_ptr<TMForm> form = StartForm();
        form->SetActiveRibbonPage(RibbonPage::Fonts);
        form->SetActiveRibbonPage(RibbonPage::Graphics);
        RunEvents();
        const double first = vyla_bench::CpuMs([&] {
            form->SetActiveRibbonPage(RibbonPage::Java);
            RunEvents();
        });
        state.counters["first_visit_ms"] = first;
        state.counters["tabs_restored"] = double(IdeOf(*form)->Tabs()->Tabs().size());
        form->SetActiveRibbonPage(RibbonPage::Graphics);
        RunEvents();
        auto round = [&](int other) {
            return [&form, other] {
                for (int i = 0; i < 25; ++i) {
                    form->SetActiveRibbonPage(other);
                    RunEvents();
                    form->SetActiveRibbonPage(RibbonPage::Graphics);
                    RunEvents();
                }
            };
        };
        const vyla_bench::TPairedMedians m =
            vyla_bench::PairedMedians(5, round(RibbonPage::Java), round(RibbonPage::Fonts));
        // Per change: fifty changes a round.
        vyla_bench::Report(state, {m.Path / 50, m.Reference / 50}, "java_change");

        // Qt's own share: the Java site and the dock site traded in place,
        // without the page change around them (their shows, hides, layouts
        // and paints), per change as above.
        form->SetActiveRibbonPage(RibbonPage::Java);
        RunEvents();
        QWidget *site = IdeOf(*form)->Site();
        QWidget *dockSite = form->DockSite();
        std::vector<double> swaps;
        for (int r = 0; r < 5; ++r)
            swaps.push_back(vyla_bench::CpuMs([&] {
                for (int i = 0; i < 25; ++i) {
                    site->hide();
                    dockSite->show();
                    RunEvents();
                    dockSite->hide();
                    site->show();
                    RunEvents();
                }
            }));
        state.counters["site_swap_ms"] = vyla_bench::MedianOf(swaps) / 50;
        form->SetActiveRibbonPage(RibbonPage::Graphics);
        RunEvents();
    }
    TSharedMailslot::RemoveGroupTable("VylaStudio");
    SetMyRegistry(nullptr);
}
BENCHMARK(BM_JavaPageChangeBesideFontsPageChange)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
