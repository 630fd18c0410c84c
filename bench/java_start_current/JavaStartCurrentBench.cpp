// Start on the Java page with a current binary on the simulator (the
// project write off): from the action's handler to its end after the start
// acknowledge, against three bare no-operation round trips on the same link
// in the same run. The start's own conversation is three requests (the
// running-program check, the binary check and the start) and the
// simulator's 200 ms pause after the start; the aim is the reference plus
// 200 ms plus 50 ms ("budget_ms"). Wall time: the path waits on the link.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_java_start_current
#include "bench/support/BenchMain.h"
#include "bench/support/PairedTiming.h"
#include "device/link/Commands.h"
#include "device/link/LinkHooks.h"
#include "device/session/DeviceComm.h"
#include "document/Project.h"
#include "foundation/MyRegistry.h"
#include "foundation/UserInteraction.h"
#include "java/build/JavaCompiler.h"
#include "java/ide/JavaIDE.h"
#include "java/ide/JavaIDEFrame.h"
#include "java/model/JavaIDECore.h"
#include "java/model/JavaProject.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/device_page/DevicePage.h"
#include "mainwindow/items_page/MsgPageActions.h"
#include "mainwindow/java_page/JavaPageCommands.h"
#include "mainwindow/java_page/JavaPageSteps.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "platform/SharedMailslot.h"
#include "project/PanelsAndControllers.h"
#include "ui/kit/Actions.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

const char *const kApp = "public class Hello {\n"
                         "    public static void main(String[] args) {\n"
                         "        System.out.println(\"Hello from the App\");\n"
                         "    }\n"
                         "}\n";

QTemporaryDir *g_work = nullptr;

vyla_bench::BenchSetup setup([] {
    g_work = new QTemporaryDir;
    vyla_bench::UsePrivateUserFolders("benchjstart");
});

QString ProgramFolder() { return QCoreApplication::applicationDirPath() + "/../bin"; }

// Answers every box with Yes and keeps the last text.
class TYesUser : public IUserInteraction {
public:
    TYesUser() { previous_ = SetUserInteraction(this); }
    ~TYesUser() override { SetUserInteraction(previous_); }
    int MsgBox(const QString &text, unsigned, const QString &, const QString &, const QString &, const QString &,
               const QString &) override
    {
        last = text;
        return IDYES;
    }
    bool AskPassword(const QString &, QString &) override { return false; }
    void ShowBusy(const QString &) override {}
    void ShowBusyDelayed(const QString &, int) override {}
    void HideBusy() override {}
    QString last;

private:
    IUserInteraction *previous_ = nullptr;
};

bool PumpUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

bool Enabled(TMForm &form, const char *name)
{
    TActionUpdater::Instance()->UpdateActionsNow();
    TKitAction *action = form.FindAction(QString::fromLatin1(name));
    return action && action->isEnabled();
}

// The window on the sample project with the simulator running and the App
// built and written with the project into it; empty with the reason when
// that failed.
QString Prepare(TMForm &form, TJavaCompiler *&compilerOut, std::unique_ptr<TJavaCompiler> &compiler)
{
    form.Project()->defaults_folder = ProgramFolder() + "/Data/Projects/Defaults";
    form.DevicePageObject()->SimulatorFolder = ProgramFolder() + "/SimDLLs";
    if (!form.LoadProject(ProgramFolder() + "/Data/Projects/Info/Sample-QKM75xx.vylp-flash"))
        return "the sample project did not open";
    form.SetActiveRibbonPage(RibbonPage::Device);
    form.FindAction("RunSimulatorA")->trigger();
    if (!TDevicePage::LastSimulatorState() || !PumpUntil([&] { return form.DeviceComm()->IsIdle(); }, 60000))
        return "the simulator did not start";
    if (!form.SetActiveRibbonPage(RibbonPage::Java))
        return "no Java page";
    TJavaIDEFrame *frame = JavaFrameOf(form);
    TJavaProject &app = frame->Project();
    compiler = std::make_unique<TJavaCompiler>(app, frame->Ide().Core().Binaries(), frame->Ide().Core().BinariesMutex(),
                                               nullptr, ProgramFolder() + "/JavaLib");
    compiler->SetLinkerProgram(ProgramFolder() + "/VylaClassLinker");
    app.SetBuilder(compiler.get());
    compilerOut = compiler.get();
    const QString source = g_work->filePath("Hello.java");
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(kApp) < 0)
        return "cannot write the App";
    file.close();
    if (!app.CreateJavaApp("Hello", true) || !app.AddFile(source, true))
        return "no App";
    app.SetMainClass(source);
    if (!PumpUntil([&] { return Enabled(form, "BuildA"); }, 30000))
        return "no build";
    form.FindAction("BuildA")->trigger();
    PumpUntil([&] { return !app.IsBuilding() && !frame->HasBuildHandler(); }, 240000);
    if (!frame->Ide().Core().HasJavaBytecode())
        return "the App did not build (javac)";
    // The first Start writes the project with the App's binary and runs
    // it; the App prints and ends, and its binary stays the current one.
    TMyRegistry().WriteInteger("AutoWriteProject", 1, "Messages");
    frame->options.AutoWriteProject = true;
    if (!PumpUntil([&] { return Enabled(form, "StartA"); }, 30000))
        return "no start";
    bool started = false;
    form.DeviceComm()->Commands().SetRequestLog(true);
    SetLinkLogSink([&started](const QString &line) {
        if (line.startsWith("Cmd-TX") && line.endsWith("[AA]OVS"))
            started = true;
    });
    form.FindAction("StartA")->trigger();
    const bool written = PumpUntil([&] { return started; }, 180000);
    SetLinkLogSink(nullptr);
    form.DeviceComm()->Commands().SetRequestLog(false);
    if (!written)
        return "the project was not written and started";
    TMyRegistry().WriteInteger("AutoWriteProject", 0, "Messages");
    frame->options.AutoWriteProject = false;
    return {};
}

void BM_StartWithACurrentBinaryBesideThreeNops(benchmark::State &state)
{
    TMyRegistry registry;
    registry.WriteInteger("PortType", 2, "Preferences");
    registry.WriteString("ComPortName", QString(), "Preferences");
    registry.WriteInteger("Panel", 1143, "Simulator");
    registry.WriteInteger("Touch", 0, "Simulator");
    TPanelsAndControllers catalogue(ProgramFolder() + "/Data/Projects/Info/PanelsAndControllers.vylp-cinfo");
    TPanelsAndControllers *previousCatalogue = PanelsAndControllers;
    PanelsAndControllers = &catalogue;
    TMForm::InstallDeviceParts(true);
    TActionUpdater updater;
    TJavaProject::SetBuildFolderParent(g_work->path());
    {
        TMForm::ClearRegisteredSteps();
        RegisterMsgPageSteps();
        RegisterJavaPageSteps();
        auto form = std::make_unique<TMForm>();
        TMForm::ClearRegisteredSteps();
        form->show();
        PumpUntil([&] { return form->IsStarted(); }, 30000);
        // Over the window's own boxes.
        auto answering = std::make_unique<TYesUser>();
        TYesUser &user = *answering;
        std::unique_ptr<TJavaCompiler> compiler;
        TJavaCompiler *built = nullptr;
        const QString failed = Prepare(*form, built, compiler);
        TJavaIDEFrame *frame = JavaFrameOf(*form);
        TCommands &commands = form->DeviceComm()->Commands();
        // Between rounds the App has printed and ended: the panel answers again.
        const auto ended = [&] { return PumpUntil([&] { return commands.SendNop() == go_ack; }, 30000); };
        if (!failed.isEmpty()) {
            state.SkipWithError((failed + " " + user.last).toStdString().c_str());
        } else {
            for (auto _ : state) {
                std::vector<double> start, nops;
                bool ok = true;
                for (int round = 0; round < 6 && ok; ++round) {
                    user.last.clear();
                    const double s = vyla_bench::ElapsedMs([&] { frame->ExecuteStart(); });
                    ok = user.last.isEmpty() && ended();
                    const double n = vyla_bench::ElapsedMs([&] {
                        for (int i = 0; i < 3; ++i)
                            ok = commands.SendNop() == go_ack && ok;
                    });
                    // The first round warms the link and the VM.
                    if (round > 0) {
                        start.push_back(s);
                        nops.push_back(n);
                    }
                }
                if (!ok) {
                    state.SkipWithError(("the start failed: " + user.last).toStdString().c_str());
                    break;
                }
                const vyla_bench::TPairedMedians m{vyla_bench::MedianOf(start), vyla_bench::MedianOf(nops)};
                vyla_bench::Report(state, m, "start");
                state.counters["budget_ms"] = m.Reference + 250;
                state.counters["within_budget"] = m.Path <= m.Reference + 250 ? 1 : 0;
            }
        }
        if (built)
            frame->Project().SetBuilder(nullptr);
        if (TDevicePage::LastSimulatorState())
            form->DevicePageObject()->SetSimulatorActive(false);
        answering.reset();
        form.reset();
    }
    TJavaProject::SetBuildFolderParent(QString());
    TMForm::InstallDeviceParts(false);
    PanelsAndControllers = previousCatalogue;
    TSharedMailslot::RemoveGroupTable("VylaStudio");
}
BENCHMARK(BM_StartWithACurrentBinaryBesideThreeNops)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
