// Adding 50 PNG files of 320 x 240 through the Graphics page (list items,
// thumbnails, the batch gate, the current graphic shown) against 50 calls
// of the import alone in the same run. Offscreen; the image dialog is left
// out because the pictures fit. Compare the two times for the page's share.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_graphics_page_add
#include "bench/support/BenchMain.h"
#include "document/Project.h"
#include "foundation/MyRegistry.h"
#include "foundation/UserInteraction.h"
#include "graphics/import/GraphicImport.h"
#include "graphics/table/MyGraphics.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/graphics_page/GraphicsPage.h"
#include "platform/SharedMailslot.h"
#include "project/EEProm.h"
#include "ui/kit/Actions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <unistd.h>

namespace {

const int kFiles = 50;

QTemporaryDir *g_pictures = nullptr;

vyla_bench::BenchSetup setup([] {
    g_pictures = new QTemporaryDir;
    vyla_bench::UsePrivateUserFolders("benchgpa");
});

QStringList Pictures()
{
    QStringList files;
    for (int i = 0; i < kFiles; ++i) {
        QImage image(320, 240, QImage::Format_RGB32);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                image.setPixel(x, y, qRgb((x * 7 + i) & 0xFF, (y * 5) & 0xFF, ((x ^ y) + i * 3) & 0xFF));
        const QString path = g_pictures->filePath(QStringLiteral("p%1.png").arg(i));
        image.save(path, "PNG");
        files << path;
    }
    return files;
}

// Answers every box with OK (the question about adding more than five files).
class TOkUser : public IUserInteraction {
public:
    TOkUser() { previous_ = SetUserInteraction(this); }
    ~TOkUser() override { SetUserInteraction(previous_); }
    int MsgBox(const QString &, unsigned, const QString &, const QString &, const QString &, const QString &,
               const QString &) override
    {
        return IDOK;
    }
    bool AskPassword(const QString &, QString &) override { return false; }
    void ShowBusy(const QString &) override {}
    void ShowBusyDelayed(const QString &, int) override {}
    void HideBusy() override {}

private:
    IUserInteraction *previous_ = nullptr;
};

void ClearGraphics(TMForm &form)
{
    TEEProm &p = *form.EEProm();
    p.graphics.clear();
    p.graphic_file_infos.clear();
    p.GraphicCount = 0;
}

void Run(benchmark::State &state, bool page)
{
    TMyRegistry registry;
    SetMyRegistry(&registry);
    TActionUpdater updater;
    RegisterGraphicsPageSteps();
    const QStringList files = Pictures();
    {
        TMForm form;
        form.show();
        QElapsedTimer t;
        t.start();
        while (!form.IsStarted() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        TOkUser user;
        form.Project()->is_open = true;
        form.Graphics()->SetDisplaySize(320, 240);
        TGraphicsPageActions *actions = GraphicsPageActionsOf(form);
        TGraphicImport import(*form.Graphics(), *form.EEProm());
        const auto addAll = [&] {
            if (page) {
                benchmark::DoNotOptimize(actions->AddGraphics(false, amDropped, files));
            } else {
                for (const QString &file : files) {
                    int32_t mode = -1;
                    benchmark::DoNotOptimize(import.LoadImage(-1, file, {}, mode, 0, false));
                }
            }
        };
        // One untimed round first on either side. Whichever side ran first
        // otherwise paid alone for the process's first use of the decoders
        // and for growing its heap (fresh pages are slow to fault in on this
        // kind of machine): the import alone, run second, measured 1.5-2x
        // faster than in a fresh process.
        ClearGraphics(form);
        actions->RebuildList();
        addAll();
        for (auto _ : state) {
            state.PauseTiming();
            ClearGraphics(form);
            actions->RebuildList();
            state.ResumeTiming();
            addAll();
        }
    }
    TMForm::ClearRegisteredSteps();
    SetMyRegistry(nullptr);
    TSharedMailslot::RemoveGroupTable("VylaStudio");
}

void AddThroughThePage(benchmark::State &state) { Run(state, true); }
void LoadImageAlone(benchmark::State &state) { Run(state, false); }

BENCHMARK(AddThroughThePage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LoadImageAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
