// Building the File view's New page from 200 panels and 60 controllers and
// showing it. Peer: loading the same catalogue.
#include "foundation/MyRegistry.h"
#include "mainwindow/filepage/FileFrame.h"
#include "project/PanelsAndControllers.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Writes the catalogue file on the first call and returns the cached path on later ones. The
// statics keep the temporary folder, and so the file, alive for the whole run. It holds 200 panel
// sections with IDs 1001 to 1200 and 60 controller sections with IDs 2001 to 2060, each
// controller's ChipID being 1 + i % 55: for example, i = 54 gives 55 and i = 55 gives 1.
QString Catalogue()
{
    static QTemporaryDir dir;
    static QString path;
    if (!path.isEmpty())
        return path;
    QByteArray text = "[General]\nPanelSectionPrefix=Panel_\nControllerSectionPrefix=Controller_\n"
                      "HTMLFileMissing=NoDescription.html\n\n";
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("[Panel_%1]\nID=%1\nVisible=1\nHTMLFile=p%1.html\nDescription=Panel %1\n"
                               "Name=Panel %1\nWidth=800\nHeight=480\nChipID=55\n\n")
                    .arg(1001 + i)
                    .toUtf8();
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("[Controller_%1]\nID=%1\nVisible=1\nName=Controller %1\nDescription=Controller %1\n"
                               "ChipID=%2\n\n")
                    .arg(2001 + i)
                    .arg(1 + i % 55)
                    .toUtf8();
    path = dir.path() + QStringLiteral("/PanelsAndControllers.vylp-cinfo");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
    return path;
}

void BM_NewPageBuildAndShow(benchmark::State &state)
{
    // The registry file sits beside the catalogue with ".ini" added. It is static so that it
    // outlives every iteration, and it is installed before the loop and removed after it.
    static TMyRegistry registry(Catalogue() + QStringLiteral(".ini"), true);
    SetMyRegistry(&registry);
    for (auto _ : state) {
        // A fresh global catalogue is made each iteration and deleted only after the inner braces
        // close, so the frame that reads it is destroyed first.
        PanelsAndControllers = new TPanelsAndControllers(Catalogue());
        {
            TFileFrame frame;
            frame.resize(1000, 700);
            frame.Init();
            frame.show();
            frame.ShowPage(TFileFrame::PageNew);
            benchmark::DoNotOptimize(frame.CurrentPage());
            // Shutdown runs while the frame is still in scope, before its destructor.
            frame.Shutdown();
        }
        delete PanelsAndControllers;
        PanelsAndControllers = nullptr;
    }
    SetMyRegistry(nullptr);
}
BENCHMARK(BM_NewPageBuildAndShow)->Unit(benchmark::kMillisecond);

void BM_CatalogueLoad(benchmark::State &state)
{
    for (auto _ : state) {
        // The peer times only the catalogue's construction, with no view built or shown.
        TPanelsAndControllers catalogue(Catalogue());
        benchmark::DoNotOptimize(catalogue.PanelCount);
    }
}
BENCHMARK(BM_CatalogueLoad)->Unit(benchmark::kMillisecond);

} // namespace
