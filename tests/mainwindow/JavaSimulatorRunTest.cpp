// A Java App from the Java page into the real simulator plug-in: built by
// javac and the class linker, written with the project, started with OVS,
// terminated, and its binary written alone; each step's requests read from
// the link's own log.
#include "device/link/LinkHooks.h"
#include "device/session/DeviceComm.h"
#include "document/DefaultProjects.h"
#include "foundation/MyRegistry.h"
#include "java/build/JavaCompiler.h"
#include "java/debugger/JavaDebugger.h"
#include "java/editor/JavaSourceFrame.h"
#include "java/editor/JavaTab.h"
#include "java/ide/JavaDebugViews.h"
#include "java/ide/JavaEditorViews.h"
#include "java/ide/JavaIDE.h"
#include "java/ide/JavaIDEFrame.h"
#include "java/ide/JavaTabList.h"
#include "java/ide/JavaWatchView.h"
#include "java/model/JavaIDECore.h"
#include "java/model/JavaBinary.h"
#include "java/model/JavaProject.h"
#include "mainwindow/MainFilePage.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/filepage/FileFrame.h"
#include "mainwindow/filepage/NewPage.h"
#include "mainwindow/filepage/RecentPage.h"
#include "mainwindow/device_page/ProjectActions.h"
#include "mainwindow/fonts_page/FontPageActions.h"
#include "mainwindow/graphics_page/GraphicsPage.h"
#include "mainwindow/items_page/MsgPageActions.h"
#include "mainwindow/java_page/JavaPageCommands.h"
#include "mainwindow/java_page/JavaPageSteps.h"
#include "mainwindow/ribbon/DockLayouts.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/ProjectGallery.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "command_editor/editing/MemoHoverHint.h"
#include "ui/kit/OfficeHint.h"
#include "ui/memo/SyntaxMemo.h"
#include "ui/kit/Ribbon.h"

#include "MainWindowFixture.h"
#include "PageLayoutChecks.h"
#include "tests/java/JavaTestSupport.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <QDir>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QDockWidget>
#include <QMenu>
#include <QTimer>
#include <QFile>
#include <QComboBox>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <mutex>



using vylatest::WaitUntil;

namespace {

const char *const kSource = javatest::kHelloSource;

// Closes the active modal window, as its Cancel would; its title.
QString CloseModalWindow()
{
    QWidget *w = QApplication::activeModalWidget();
    if (!w)
        return QString();
    const QString title = w->windowTitle();
    if (auto *dialog = qobject_cast<QDialog *>(w))
        dialog->reject();
    else
        w->close();
    return title;
}
// Where the text at a byte offset of a memo begins, in its viewport.
QPoint PointOfByte(TSyntaxMemo *memo, long byte)
{
    return QPoint(int(memo->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, byte)),
                  int(memo->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, byte)));
}

class JavaSimulatorRun : public vylatest::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        folder = vylatest::MakeScratchDir("java-sim-run");
        QFile::remove(DockLayouts::UserLayoutPath("JavaIDE"));
        QDir().mkpath(folder + "/build");
        TJavaProject::SetBuildFolderParent(folder + "/build");
        // The debugger's settings beside the program, as the program has them.
        SetJavaIniPath(vylatest::ProgramDir() + "/JavaLib/Lib/Java.ini");
        TMyRegistry registry;
        registry.WriteInteger("Panel", 1143, "Simulator");
        registry.WriteInteger("Touch", 0, "Simulator");
        registry.WriteInteger("AutoWriteProject", 0, "Messages");
        // Each run starts without a project: the newest one an earlier test
        // of the process saved is not opened (with its report) at the start.
        registry.WriteInteger("AutoLoadProject", 0, "ProgramOptions");
    }
    void TearDown() override
    {
        SetLinkLogSink(nullptr);
        if (compiler && form)
            JavaFrameOf(*form)->Project().SetBuilder(nullptr);
        compiler.reset();
        StopSimulator();
        ui.reset();
        MainWindowFixture::TearDown();
        TJavaProject::SetBuildFolderParent(QString());
        SetJavaIniPath(QString());
    }
    // The window with the Java page, whose builds run javac and the class
    // linker of the build's program folder; null when it failed.
    // allPages: the File view and the Graphics and Fonts pages too, in the
    // program's order.
    TJavaIDEFrame *StartWindowWithJavaBuild(bool allPages = false)
    {
        StartWindow([allPages] {
            if (allPages) {
                RegisterFilePageSteps();
                RegisterGraphicsPageSteps();
                RegisterFontPageSteps();
            }
            RegisterMsgPageSteps();
            RegisterJavaPageSteps();
        });
        ui = std::make_unique<vylatest::AnsweringUserInteraction>();
        UseProgramFolders();
        TJavaIDEFrame *frame = JavaFrameOf(*form);
        EXPECT_NE(frame, nullptr);
        if (!frame)
            return nullptr;
        TJavaProject &app = frame->Project();
        compiler = std::make_unique<TJavaCompiler>(app, frame->Ide().Core().Binaries(),
                                                   frame->Ide().Core().BinariesMutex(), nullptr,
                                                   vylatest::ProgramDir() + "/JavaLib");
        compiler->SetLinkerProgram(vylatest::ProgramDir() + "/VylaClassLinker");
        app.SetBuilder(compiler.get());
        return frame;
    }
    // The simulator from the Device page; false when it did not start.
    bool RunSimulator()
    {
        EXPECT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
        Action("RunSimulatorA")->trigger();
        if (!TDevicePage::LastSimulatorState() || !WaitUntil([&] { return form->DeviceComm()->IsIdle(); }, 60000)) {
            ADD_FAILURE() << "simulator " << ui->texts.join("|").toStdString();
            return false;
        }
        return true;
    }
    // BuildA on the Java page, to its end; false when no bytecode came of it.
    bool BuildFromThePage(TJavaIDEFrame &frame)
    {
        EXPECT_TRUE(WaitUntil([&] { return Enabled("BuildA"); }, 30000));
        Action("BuildA")->trigger();
        EXPECT_TRUE(WaitUntil([&] { return !frame.Project().IsBuilding() && !frame.HasBuildHandler(); }, 240000));
        if (!frame.Ide().Core().HasJavaBytecode()) {
            ADD_FAILURE() << ui->texts.join("|").toStdString();
            return false;
        }
        return true;
    }
    // The sample project in the window with the simulator running and an
    // App of one class (its source text given) built from the Java page;
    // null when it failed. `maximised`: the window is maximised before the
    // page shows.
    TJavaIDEFrame *BuildAppOnTheSimulator(const char *text = kSource, bool maximised = false)
    {
        TJavaIDEFrame *frame = StartWindowWithJavaBuild();
        if (!frame)
            return nullptr;
        if (maximised) {
            form->showMaximized();
            EXPECT_TRUE(WaitUntil([&] { return form->isMaximized(); }, 10000));
        }
        TJavaProject &app = frame->Project();
        if (!form->LoadProject(SampleProject())) {
            ADD_FAILURE() << ui->texts.join("|").toStdString();
            return nullptr;
        }
        if (!RunSimulator())
            return nullptr;

        // The App of one class, built from the page.
        EXPECT_TRUE(form->SetActiveRibbonPage(RibbonPage::Java)) << ui->texts.join("|").toStdString();
        EXPECT_TRUE(app.CreateJavaApp("Hello", true));
        sourcePath = QFileInfo(folder + "/Hello.java").absoluteFilePath();
        QFile source(sourcePath);
        EXPECT_TRUE(source.open(QIODevice::WriteOnly));
        source.write(text);
        source.close();
        EXPECT_NE(app.AddFile(source.fileName(), true), nullptr);
        app.SetMainClass(sourcePath);
        return BuildFromThePage(*frame) ? frame : nullptr;
    }
    QString sourcePath;
    // The App's source opened in the page's editor and selected there; null
    // when it did not open.
    TJavaTab *OpenTheAppsSource(TJavaIDEFrame &frame)
    {
        TJavaTab *tab = frame.Ide().Tabs()->OpenJavaTab(sourcePath, QString());
        if (!tab) {
            ADD_FAILURE() << "the App's source did not open";
            return nullptr;
        }
        frame.Ide().Tabs()->SelectTab(tab);
        return tab;
    }
    // The App's source tab as it stands now (a stop may have opened it).
    TJavaTab *SourceTab(TJavaIDEFrame &frame) { return frame.Ide().Tabs()->GetJavaTab(sourcePath, QString()); }
    // The sample project, copied into the test's folder: the session file
    // that a debug run writes beside it stays there.
    QString SampleProject()
    {
        const QString copy = folder + "/Sample-QKM75xx.vylp-flash";
        if (!QFileInfo::exists(copy))
            QFile::copy(vylatest::ProgramDir() + "/Data/Projects/Info/Sample-QKM75xx.vylp-flash", copy);
        return copy;
    }
    // The requests sent since the last call, as the log writes them.
    QStringList Sent()
    {
        std::lock_guard lock(mutex);
        QStringList out;
        out.swap(sent);
        return out;
    }
    QString Status() { return form->StatusBar()->Panel(3)->PanelText(); }
    // The session's panels, as a stop shows them and its end hides them.
    static constexpr const char *kDebugPanels[] = {"WatchListLDP", "ThreadsLDP", "CallStackLDP"};
    static bool DebugPanelShown(TJavaIDE &ide, const char *name)
    {
        return vylatest::DockPanelShown(ide.Site(), ide.Panel(QString::fromLatin1(name)));
    }
    // The page's action starts a debug session (the project written
    // without a question) that runs to its first stop.
    ::testing::AssertionResult DebugToAStop(const char *action, TJavaDebugger &session)
    {
        TMyRegistry().WriteInteger("AutoWriteProject", 1, "Messages");
        ui->defaultAnswer = IDYES;
        ui->texts.clear();
        if (!WaitUntil([&] { return Enabled(action); }, 30000))
            return ::testing::AssertionFailure() << action << " stays disabled";
        Action(action)->trigger();
        if (!WaitUntil([&] { return session.IsStopped(); }, 240000))
            return ::testing::AssertionFailure() << "state " << session.SessionState() << " "
                                                 << ui->texts.join("|").toStdString() << " " << Status().toStdString();
        return ::testing::AssertionSuccess();
    }
    // The page's action sets the one breakpoint on a 0-based line of the
    // tab's source, then a debug run (RunA) goes to its stop.
    ::testing::AssertionResult RunToABreakpointAt(TJavaTab &tab, int line, TJavaDebugger &session)
    {
        tab.Frame()->Memo()->setCursorPosition(line, 0);
        if (!WaitUntil([&] { return Enabled("ToggleBreakpointA"); }, 30000))
            return ::testing::AssertionFailure() << "ToggleBreakpointA stays disabled";
        Action("ToggleBreakpointA")->trigger();
        if (session.Breakpoints().size() != 1)
            return ::testing::AssertionFailure() << session.Breakpoints().size() << " breakpoints";
        if (!QTest::qWaitForWindowActive(form.get()))
            return ::testing::AssertionFailure() << "the window is not active";
        return DebugToAStop("RunA", session);
    }
    // The App of one class built from `text` on the simulator, its source
    // open and a debug run stopped at the breakpoint on a 0-based line;
    // null when any of it failed.
    TJavaIDEFrame *BuildAndStopAt(const char *text, int line)
    {
        TJavaIDEFrame *frame = BuildAppOnTheSimulator(text);
        TJavaTab *tab = frame ? OpenTheAppsSource(*frame) : nullptr;
        if (!tab)
            return nullptr;
        const ::testing::AssertionResult stopped = RunToABreakpointAt(*tab, line, frame->Debugger());
        if (!stopped) {
            ADD_FAILURE() << stopped.message();
            return nullptr;
        }
        return frame;
    }
    // The mouse comes to rest over the text at a position of the tab's
    // editor, with the window active and the editor focused as the value
    // hint asks; true when the hint shows. Each rest is a pixel off the
    // last, so that it is a move.
    bool RestTheMouseAt(TJavaTab &tab, int position)
    {
        // A dialog that closed may leave the window to be activated anew.
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get()))
            return false;
        TSyntaxMemo *memo = tab.Frame()->Memo();
        memo->setFocus();
        if (!WaitUntil([&] { return memo->hasFocus(); }, 10000))
            return false;
        const QPoint local = PointOfByte(memo, memo->ByteOfPos(position)) + QPoint(++mouseRests % 2, 4);
        QTest::mouseMove(memo->viewport(), QPoint(2, 2));
        QTest::mouseMove(memo->viewport(), local);
        return WaitUntil([&] { return tab.Frame()->ValueHint().IsShown(); }, 10000);
    }
    int mouseRests = 0;
    // StartA with the project's write allowed (the question answered Yes);
    // false when the action stays disabled.
    bool StartWithTheProjectWrite()
    {
        TMyRegistry().WriteInteger("AutoWriteProject", 1, "Messages");
        ui->defaultAnswer = IDYES;
        if (!WaitUntil([&] { return Enabled("StartA"); }, 30000))
            return false;
        Action("StartA")->trigger();
        return true;
    }
    // The title of the modal window an action opens; it is closed at once.
    QString ModalTitleOf(const char *action)
    {
        if (!Enabled(action))
            return QStringLiteral("(disabled)");
        QString title;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget()) {
                title = CloseModalWindow();
                poll.stop();
            }
        });
        poll.start();
        Action(action)->trigger();
        return title;
    }

    std::unique_ptr<vylatest::AnsweringUserInteraction> ui;
    // The program finds its Java tools beside itself; the test's live in
    // the build's program folder.
    std::unique_ptr<TJavaCompiler> compiler;
    QString folder;
    std::mutex mutex;
    QStringList sent;
};

// Bytes of a logged request after its introducer, e.g. "OVS" or "'".
bool Carries(const QStringList &lines, const QString &request)
{
    for (const QString &line : lines)
        if (line.endsWith("[AA]" + request))
            return true;
    return false;
}

} // namespace

TEST_F(JavaSimulatorRun, BuildStartTerminateAndDeployOnTheSimulator)
{
    TJavaIDEFrame *frame = BuildAppOnTheSimulator();
    ASSERT_NE(frame, nullptr);
    form->DeviceComm()->Commands().SetRequestLog(true);
    SetLinkLogSink([this](const QString &line) {
        if (line.startsWith("Cmd-TX")) {
            std::lock_guard lock(mutex);
            sent << line;
        }
    });

    // Nothing runs: one no-operation tells so.
    ASSERT_TRUE(WaitUntil([&] { return Enabled("TerminateVM"); }, 30000));
    Sent();
    ui->texts.clear();
    Action("TerminateVM")->trigger();
    EXPECT_EQ(Status(), "Remote Java VM not running");
    QStringList requests = Sent();
    ASSERT_EQ(requests.size(), 1) << requests.join("\n").toStdString();
    EXPECT_TRUE(Carries(requests, "'")) << requests.join("\n").toStdString();
    EXPECT_TRUE(ui->texts.isEmpty()) << ui->texts.join("|").toStdString();

    // Start with the project write allowed: the project goes over with the
    // App's binary in it, and OVS starts it.
    ASSERT_TRUE(StartWithTheProjectWrite());
    ASSERT_TRUE(WaitUntil([&] { return Carries(requests += Sent(), "OVS"); }, 180000))
        << ui->texts.join("|").toStdString() << requests.join("\n").toStdString();
    EXPECT_EQ(Status(), "Vyla project and Java Binary written");
    EXPECT_FALSE(frame->HasTransferHandler());
    EXPECT_FALSE(frame->HasBuildHandler());
    for (const QString &text : ui->texts) {
        EXPECT_FALSE(text.contains("rror")) << text.toStdString();
        EXPECT_FALSE(text.contains("successfully written")) << text.toStdString();
    }
    // The App prints and ends: the firmware takes commands again.
    EXPECT_TRUE(WaitUntil([&] { return frame->IsRespondingVylaPanel(); }, 30000));

    // Deploy without the project write: the binary alone (kind 4).
    TMyRegistry().WriteInteger("AutoWriteProject", 0, "Messages");
    frame->options.AutoWriteProject = false;
    ui->texts.clear();
    int kind = 0;
    ASSERT_TRUE(WaitUntil([&] { return Enabled("DeployA"); }, 30000));
    Action("DeployA")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !ui->texts.isEmpty() && form->DeviceComm()->IsIdle(); }, 120000));
    EXPECT_TRUE(ui->texts.last().startsWith("Java Binary successfully written")) << ui->texts.join("|").toStdString();
    (void)kind;

    // Start again: the binary on the panel is the App's and runs without a
    // write (the project question answered No).
    ASSERT_TRUE(WaitUntil([&] { return frame->IsRespondingVylaPanel(); }, 30000));
    ui->texts.clear();
    ui->defaultAnswer = IDNO;
    Sent();
    ASSERT_TRUE(WaitUntil([&] { return Enabled("StartA"); }, 30000));
    Action("StartA")->trigger();
    requests = Sent();
    EXPECT_TRUE(Carries(requests, "OVS")) << requests.join("\n").toStdString() << ui->texts.join("|").toStdString();
    EXPECT_TRUE(Carries(requests, "|Jv[00][00][00][00]")) << requests.join("\n").toStdString();
    EXPECT_TRUE(WaitUntil([&] { return frame->IsRespondingVylaPanel(); }, 30000));
}

// The gallery's Java sample: listed for the QKM7550, opened as the New
// page opens a sample, with its App read from the shipped source; the App
// builds from the Java page, and Start writes the project with it into the
// simulator and starts it there.
TEST_F(JavaSimulatorRun, TheGallerysJavaSampleOpensBuildsAndStarts)
{
    const QString info = vylatest::ProgramDir() + "/Data/Projects/Info";
    const TProjectObject *sample = nullptr;
    const auto gallery = ReadProjectGallery(info);
    for (const auto &entry : gallery)
        if (QFileInfo(entry->ProjectFileName).fileName() == TouchSample::kProjectFile)
            sample = entry.get();
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->Attributes.ProjectType, int(PROJECT_KIND_SAMPLE));
    EXPECT_EQ(sample->Attributes.MinChipId, 55);
    EXPECT_EQ(sample->Attributes.MaxChipId, 55);
    EXPECT_TRUE(QFileInfo(sample->HTMLDescriptionFileName).isFile());

    TJavaIDEFrame *frame = StartWindowWithJavaBuild();
    ASSERT_NE(frame, nullptr);
    TProjectAttributes chosen; // the 7" panel 1143 and its controller
    chosen.type = sample->Attributes.ProjectType;
    chosen.targetModel = 55;
    chosen.lowestModel = sample->Attributes.MinChipId;
    chosen.width = 800;
    chosen.height = 480;
    ASSERT_TRUE(form->ProjectActions()->LoadProject(sample->ProjectFileName, &chosen)) << ui->texts.join("|").toStdString();
    EXPECT_EQ(form->Project()->short_name, "Sample file");
    EXPECT_EQ(form->Device()->project_model, 55);
    EXPECT_EQ(form->EEProm()->setup.touch_enabled(), 1);

    // The App is the tests' TouchBox, read where the program ships it.
    TJavaProject &app = frame->Project();
    ASSERT_TRUE(app.HasJavaApp()) << ui->texts.join("|").toStdString();
    EXPECT_EQ(app.MainClassName(), TouchSample::kMainClass);
    ASSERT_EQ(app.Files().size(), 1u);
    const QString shipped = info + "/" + TouchSample::kSource;
    EXPECT_EQ(QFileInfo(app.Files()[0]->FFullName).canonicalFilePath(), QFileInfo(shipped).canonicalFilePath());
    QFile ours(QStringLiteral(VYLA_SOURCE_ROOT "/tests/java/apps/TouchBox.java")), theirs(shipped);
    ASSERT_TRUE(ours.open(QIODevice::ReadOnly) && theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), ours.readAll());

    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Java)) << ui->texts.join("|").toStdString();
    ASSERT_TRUE(BuildFromThePage(*frame));
    ASSERT_TRUE(RunSimulator());
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Java)) << ui->texts.join("|").toStdString();

    form->DeviceComm()->Commands().SetRequestLog(true);
    SetLinkLogSink([this](const QString &line) {
        if (line.startsWith("Cmd-TX")) {
            std::lock_guard lock(mutex);
            sent << line;
        }
    });
    TMyRegistry().WriteInteger("AutoWriteProject", 1, "Messages");
    ui->defaultAnswer = IDYES;
    ui->texts.clear();
    ASSERT_TRUE(WaitUntil([&] { return Enabled("StartA"); }, 30000));
    Action("StartA")->trigger();
    QStringList requests;
    ASSERT_TRUE(WaitUntil([&] { return Carries(requests += Sent(), "OVS"); }, 180000))
        << ui->texts.join("|").toStdString() << requests.join("\n").toStdString();
    EXPECT_EQ(Status(), "Vyla project and Java Binary written");
    for (const QString &text : ui->texts)
        EXPECT_FALSE(text.contains("rror")) << text.toStdString();
    // The App waits for a touch: the panel does not answer until it ends.
    EXPECT_FALSE(frame->IsRespondingVylaPanel());
}

// F7 on the Java page with no session: the App goes over with the project,
// starts under the debugger and stops at main's first line with the debug
// cursor on it; the page's inspector, add-watch, breakpoint-list and
// memory-status actions open their windows and the value hint shows the
// array; a breakpoint set there stops the next F5; the Device and Settings
// tabs stay locked until the program has run to its end. A static
// initializer (which javac writes without a local table) does not hide the
// class's debug information.
TEST_F(JavaSimulatorRun, StepIntoFromThePageStopsAtTheFirstLineOfMain)
{
    const char *src = "public class Hello {\n"
                      "    static int[] table = {1, 2, 3};\n"
                      "    public static void main(String[] args) {\n"
                      "        int sum = table[0] + table[2];\n"
                      "        System.out.println(\"Hello \" + sum);\n"
                      "    }\n"
                      "}\n";
    TJavaIDEFrame *frame = BuildAppOnTheSimulator(src);
    ASSERT_NE(frame, nullptr);
    TJavaDebugger &session = frame->Debugger();
    // After the updater's pass, as Enabled() reads actions.
    auto locked = [&] {
        TActionUpdater::Instance()->UpdateActionsNow();
        for (int id : {int(RibbonPage::Device), int(RibbonPage::Settings)})
            if (form->Pager()->TabEnabled(form->PagerIndexOf(id)))
                return false;
        return true;
    };
    EXPECT_FALSE(locked());

    ASSERT_TRUE(DebugToAStop("StepIntoA", session));
    EXPECT_EQ(session.StopLine(), 4);
    TJavaTab *tab = SourceTab(*frame);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->Frame()->DebugCursorLine(), 3);
    EXPECT_TRUE(locked());
    for (const QString &text : ui->texts)
        EXPECT_FALSE(text.contains("rror")) << text.toStdString();

    // The debug windows from the page's actions during the stop.
    EXPECT_EQ(ModalTitleOf("OpenInspectMenuA"), "Inspect Symbol");
    EXPECT_EQ(ModalTitleOf("AddWatchA"), "Add Watch Symbol");
    tab->Frame()->Memo()->setCursorPosition(4, 0);
    ASSERT_TRUE(Enabled("ToggleBreakpointA"));
    Action("ToggleBreakpointA")->trigger();
    ASSERT_EQ(session.Breakpoints().size(), 1u);
    EXPECT_TRUE(session.Breakpoints()[0].valid);
    EXPECT_EQ(ModalTitleOf("OpenBreakpointListA"), "Breakpoints");
    ASSERT_TRUE(Enabled("ShowMemoryStatusA"));
    Action("ShowMemoryStatusA")->trigger();
    bool memoryShown = false;
    for (QWidget *w : QApplication::topLevelWidgets())
        memoryShown = memoryShown || (w->isVisible() && w->windowTitle() == "Java VM Memory Status");
    EXPECT_TRUE(memoryShown);
    // The value hint over "table" shows the engine's text of the array.
    {
        TSyntaxMemo *memo = tab->Frame()->Memo();
        const int at = int(memo->text().indexOf("table[0]")) + 2;
        const QPoint local = PointOfByte(memo, memo->ByteOfPos(at)) + QPoint(0, 2);
        tab->Frame()->ValueHint().MouseMoved(memo->viewport()->mapToGlobal(local));
        tab->Frame()->ShowValueHint();
        EXPECT_TRUE(tab->Frame()->ValueHint().IsShown());
        EXPECT_TRUE(TOfficeHint::Instance()->HintMarkup().contains("int[3] = {1, 2, 3}"))
            << TOfficeHint::Instance()->HintMarkup().toStdString();
        tab->Frame()->HideValueHint();
    }

    // F5 runs to the breakpoint on the next line, then to the end: the
    // program ends and the session with it.
    ASSERT_TRUE(WaitUntil([&] { return Enabled("RunA"); }, 30000));
    Action("RunA")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return session.IsStopped() && session.StopLine() == 5; }, 60000))
        << session.StopLine() << " " << ui->texts.join("|").toStdString();
    EXPECT_EQ(tab->Frame()->DebugCursorLine(), 4);
    ASSERT_TRUE(WaitUntil([&] { return Enabled("RunA"); }, 30000));
    Action("RunA")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !session.IsDebugging(); }, 60000)) << ui->texts.join("|").toStdString();
    EXPECT_TRUE(WaitUntil([&] { return !locked(); }, 10000));
    EXPECT_EQ(tab->Frame()->DebugCursorLine(), -1);
}

// F5 on an App whose exception is never caught, two calls below main: the
// program ends under the debugger, and the VM's stack trace in the Console
// panel names each frame's class, method and source line instead of its
// raw method and counter words; the end's error box is answered. The App
// prints steadily up to the exception, so the console's next flush, which
// brings the trace, is due only after the VM has sent the end.
TEST_F(JavaSimulatorRun, AnUncaughtExceptionUnderTheDebuggerShowsItsTraceBySourceLine)
{
    const char *src = "public class Hello {\n"
                      "    static int[] cells;\n"
                      "    static int inner(int n) {\n"
                      "        return cells[n] + 1;\n"
                      "    }\n"
                      "    static int outer(int n) {\n"
                      "        return inner(n) * 2;\n"
                      "    }\n"
                      "    public static void main(String[] args) throws InterruptedException {\n"
                      "        for (int i = 0; i < 12; i++) {\n"
                      "            System.out.println(\"Tick \" + i);\n"
                      "            Thread.sleep(15);\n"
                      "        }\n"
                      "        System.out.println(outer(3));\n"
                      "    }\n"
                      "}\n";
    TJavaIDEFrame *frame = BuildAppOnTheSimulator(src);
    ASSERT_NE(frame, nullptr);
    TJavaDebugger &session = frame->Debugger();
    TJavaConsoleView *console = frame->Ide().ConsoleView();
    ASSERT_NE(console, nullptr);

    // A window of the debugger's own (the runtime-exception window) would
    // wait for an answer: it is closed and its title kept.
    QStringList windows;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget())
            windows << CloseModalWindow();
    });
    poll.start();
    TMyRegistry().WriteInteger("AutoWriteProject", 1, "Messages");
    ui->defaultAnswer = IDYES;
    ui->texts.clear();
    ASSERT_TRUE(WaitUntil([&] { return Enabled("RunA"); }, 30000));
    Action("RunA")->trigger();
    // The build, the write and the run, to the program's end and the
    // session's with it.
    ASSERT_TRUE(WaitUntil([&] { return console->Text().contains("Null pointer") && !session.IsDebugging(); }, 300000))
        << ui->texts.join("|").toStdString() << " " << windows.join("|").toStdString() << " "
        << console->Text().toStdString();
    // The debug session's end was told as an error, not as a normal end.
    bool told = false;
    for (const QString &text : ui->texts)
        told = told || text.startsWith("Java VM terminated execution unexpectedly");
    EXPECT_TRUE(told) << ui->texts.join("|").toStdString();

    const QString text = console->Text();
    EXPECT_TRUE(text.contains("Tick 11")) << text.toStdString();
    EXPECT_TRUE(text.contains("Stack trace:")) << text.toStdString();
    EXPECT_FALSE(text.contains("PC: 0x")) << text.toStdString();
    // Innermost first: the frames of inner, outer and main, each by line.
    const QStringList frames{
        QString::asprintf("Class: %-30s Method: %-20s Line: %s", "Hello", "inner()", "4"),
        QString::asprintf("Class: %-30s Method: %-20s Line: %s", "Hello", "outer()", "7"),
        QString::asprintf("Class: %-30s Method: %-20s Line: %s", "Hello", "main()", "14"),
    };
    qsizetype at = text.indexOf("Stack trace:");
    for (const QString &line : frames) {
        const qsizetype next = text.indexOf(line, at);
        EXPECT_GT(next, at) << line.toStdString() << "\n" << text.toStdString();
        if (next > at)
            at = next;
    }
}

// Start on a fresh simulator writes the App's binary and runs it; then
// each edit of the source runs edited, whichever road starts it: F5
// (build, binary write, start under the debugger), Deploy then Start, and
// Start alone. The binary written without the project is the one the
// panel starts.
TEST_F(JavaSimulatorRun, AnEditedAppRunsEditedWhateverStartsIt)
{
    const char *src = "public class Hello {\n"
                      "    public static void main(String[] args) {\n"
                      "        System.out.println(\"Hello 0\");\n"
                      "    }\n"
                      "}\n";
    TJavaIDEFrame *frame = BuildAppOnTheSimulator(src);
    ASSERT_NE(frame, nullptr);
    TJavaDebugger &session = frame->Debugger();
    TJavaConsoleView *console = frame->Ide().ConsoleView();
    ASSERT_NE(console, nullptr);
    auto ranToItsEnd = [&](const QString &line) {
        return WaitUntil(
            [&] { return console->Text().contains(line) && !session.IsDebugging() && frame->IsRespondingVylaPanel(); },
            180000);
    };
    // The project stays as it is on the panel (the question answered No):
    // only the binary goes over. Start on a panel that has no binary yet
    // writes the App's first.
    TMyRegistry().WriteInteger("AutoWriteProject", 0, "Messages");
    frame->options.AutoWriteProject = false;
    ui->defaultAnswer = IDNO;
    ui->texts.clear();
    ASSERT_TRUE(WaitUntil([&] { return Enabled("StartA"); }, 30000));
    Action("StartA")->trigger();
    ASSERT_TRUE(ranToItsEnd("Hello 0")) << ui->texts.join("|").toStdString() << console->Text().toStdString();
    for (const QString &box : ui->texts)
        EXPECT_TRUE(box.startsWith("Write Vyla project before Java Binary start?")) << box.toStdString();
    TJavaTab *tab = frame->Ide().Tabs()->OpenJavaTab(sourcePath);
    ASSERT_NE(tab, nullptr);
    int edits = 0;
    QString previous = "Hello 0";
    auto edit = [&] {
        const QString next = QString("EDITED %1").arg(++edits);
        TSyntaxMemo *memo = tab->GetMemo();
        memo->selectAll();
        memo->replaceSelectedText(memo->Text().replace(previous, next));
        previous = next;
        ui->texts.clear();
        return next;
    };
    // A write that is a step of a Run or Start shows no box: only the
    // project question comes up.
    auto onlyTheQuestion = [&] {
        EXPECT_FALSE(ui->texts.isEmpty());
        for (const QString &box : ui->texts)
            EXPECT_TRUE(box.startsWith("Write Vyla project before Java Binary start?")) << box.toStdString();
    };
    auto trigger = [&](const char *action) {
        ASSERT_TRUE(WaitUntil([&] { return Enabled(action); }, 30000)) << action;
        Action(action)->trigger();
    };

    // F5.
    QString text = edit();
    trigger("RunA");
    EXPECT_TRUE(ranToItsEnd(text)) << ui->texts.join("|").toStdString() << console->Text().toStdString();
    EXPECT_FALSE(console->Text().contains("Hello 0")) << console->Text().toStdString();
    onlyTheQuestion();

    // Deploy, then Start.
    text = edit();
    trigger("BuildA");
    ASSERT_TRUE(WaitUntil([&] { return !frame->Project().IsBuilding() && !frame->HasBuildHandler(); }, 240000));
    trigger("DeployA");
    ASSERT_TRUE(WaitUntil([&] { return !ui->texts.isEmpty() && form->DeviceComm()->IsIdle(); }, 120000));
    EXPECT_TRUE(ui->texts.last().startsWith("Java Binary successfully written")) << ui->texts.join("|").toStdString();
    trigger("StartA");
    EXPECT_TRUE(ranToItsEnd(text)) << ui->texts.join("|").toStdString() << console->Text().toStdString();

    // Ctrl+F5 alone.
    text = edit();
    trigger("StartA");
    EXPECT_TRUE(ranToItsEnd(text)) << ui->texts.join("|").toStdString() << console->Text().toStdString();
    onlyTheQuestion();
}

// The newcomer's walk, as a user takes it from a fresh start: a new project
// for the QKM7550's 7" panel, the Java page, New Java App from the
// templates, Build without an error, the simulator, F5 to a breakpoint in
// the App class, F8 out of the method, Add Watch, Shift+F5; then the text
// edited, and F5 runs the edited program to its end; then the Graphics and
// Fonts pages. Run at 100 % and (by its own ctest entry) at 200 %.
// A project with an App, closed through File > Close and opened again from
// the Recent list, comes back on the Java page, whichever page was in front
// before, at every scale.
TEST_F(JavaSimulatorRun, TheNewcomersWalkReopensAnAppProjectFromRecentOnTheJavaPage)
{
    TJavaIDEFrame *frame = StartWindowWithJavaBuild(true);
    ASSERT_NE(frame, nullptr);
    TFileFrame *files = FileFrameOf(*form);
    ASSERT_NE(files, nullptr);
    ShowFilePage(*form, TFileFrame::PageNew);
    ASSERT_TRUE(files->NewPage()->SelectTag(1143));
    ASSERT_TRUE(files->NewPage()->CreateNewProject(false)) << ui->texts.join("|").toStdString();
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Java)) << ui->texts.join("|").toStdString();
    frame->SaveClassDialog = [&](const QString &, const QString &, const QString &name) { return folder + "/" + name; };
    ui->answers = {IDOK};
    ASSERT_TRUE(WaitUntil([&] { return Enabled("CreateNewJavaProjectA"); }, 30000));
    Action("CreateNewJavaProjectA")->trigger();
    ASSERT_TRUE(frame->Project().HasJavaApp()) << ui->texts.join("|").toStdString();
    const QString path = folder + "/Threads.vylp-flash";
    ui->texts.clear();
    ui->answers = {IDNO}; // saved without building the App first
    ASSERT_TRUE(form->Project()->Save(path)) << ui->texts.join("|").toStdString();
    files->AddRecentProject(path);

    for (const int before : {int(RibbonPage::Java), int(RibbonPage::Graphics)}) {
        SCOPED_TRACE(before);
        ASSERT_TRUE(form->SetActiveRibbonPage(before));
        // File > Close.
        ShowFilePage(*form);
        ASSERT_TRUE(WaitUntil([&] { return files->isVisible(); }));
        ui->texts.clear();
        files->ActivateMenuEntry(TFileFrame::meClose);
        ASSERT_TRUE(WaitUntil([&] { return !form->Project()->is_open; })) << ui->texts.join("|").toStdString();
        EXPECT_FALSE(frame->Project().HasJavaApp());
        // File > Recent, the project's entry.
        ShowFilePage(*form);
        ASSERT_TRUE(WaitUntil([&] { return files->isVisible(); }));
        TRecentFileObject *entry = files->Recent()->List(0).Find(TRecentList::KindProject, path, false);
        ASSERT_NE(entry, nullptr);
        files->Recent()->OpenEntry(0, entry);
        ASSERT_TRUE(WaitUntil([&] { return form->Project()->is_open && !files->isVisible(); }))
            << ui->texts.join("|").toStdString();
        EXPECT_TRUE(frame->Project().HasJavaApp());
        QCoreApplication::processEvents();
        EXPECT_EQ(form->GetRibbonPageIndex(), RibbonPage::Java);
        EXPECT_TRUE(form->JavaSite()->isVisible());
    }
}

TEST_F(JavaSimulatorRun, TheNewcomersWalkFromANewProjectToAnEditedRun)
{
    TJavaIDEFrame *frame = StartWindowWithJavaBuild(true);
    ASSERT_NE(frame, nullptr);
    TJavaIDE &ide = frame->Ide();
    const int statusHeight = form->StatusBar()->height();
    TFileFrame *files = FileFrameOf(*form);
    ASSERT_NE(files, nullptr);
    ShowFilePage(*form, TFileFrame::PageNew);
    ASSERT_TRUE(files->NewPage()->SelectTag(1143));
    ASSERT_TRUE(files->NewPage()->CreateNewProject(false)) << ui->texts.join("|").toStdString();
    EXPECT_EQ(form->Device()->project_model, 55);

    // New Java App: the two classes saved where the user says.
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Java)) << ui->texts.join("|").toStdString();
    frame->SaveClassDialog = [&](const QString &, const QString &, const QString &name) { return folder + "/" + name; };
    ui->texts.clear();
    ui->answers = {IDOK};
    ASSERT_TRUE(WaitUntil([&] { return Enabled("CreateNewJavaProjectA"); }, 30000));
    Action("CreateNewJavaProjectA")->trigger();
    TJavaProject &app = frame->Project();
    ASSERT_TRUE(app.HasJavaApp()) << ui->texts.join("|").toStdString();
    const QString appSource = folder + "/App.java";
    EXPECT_EQ(app.MainClassFile(), folder + "/MainClass.java");
    ASSERT_TRUE(app.HasFile(appSource));

    // Build: no error.
    ui->texts.clear();
    ASSERT_TRUE(BuildFromThePage(*frame));
    EXPECT_TRUE(ui->texts.isEmpty()) << ui->texts.join("|").toStdString();

    ASSERT_TRUE(RunSimulator());
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Java)) << ui->texts.join("|").toStdString();

    // A breakpoint on the App's output line.
    TJavaTab *tab = frame->Ide().Tabs()->OpenJavaTab(appSource);
    ASSERT_NE(tab, nullptr);
    frame->Ide().Tabs()->SelectTab(tab);
    TSyntaxMemo *memo = tab->GetMemo();
    const QStringList lines = memo->Text().split("\r\n");
    const int outputLine = int(lines.indexOf(QRegularExpression(".*System\\.out\\.println.*")));
    ASSERT_GE(outputLine, 0) << memo->Text().toStdString();
    tab->Frame()->Memo()->setCursorPosition(outputLine, 0);
    ASSERT_TRUE(WaitUntil([&] { return Enabled("ToggleBreakpointA"); }, 30000));
    Action("ToggleBreakpointA")->trigger();
    TJavaDebugger &session = frame->Debugger();
    ASSERT_EQ(session.Breakpoints().size(), 1u);

    // F5: the project goes over with the App (the question answered Yes)
    // and the program stops at the breakpoint.
    ui->defaultAnswer = IDYES;
    ui->texts.clear();
    ASSERT_TRUE(WaitUntil([&] { return Enabled("RunA"); }, 30000));
    Action("RunA")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return session.IsStopped(); }, 240000))
        << "state " << session.SessionState() << " " << ui->texts.join("|").toStdString();
    EXPECT_EQ(session.StopLine(), outputLine + 1);
    for (const QString &box : ui->texts)
        EXPECT_TRUE(box.startsWith("Write Vyla project before Java Binary start?")) << box.toStdString();
    // The stop shows where it is and the session's panels.
    ASSERT_EQ(ide.Tabs()->GetJavaTab(appSource, QString()), tab);
    EXPECT_TRUE(WaitUntil([&] { return tab->Frame()->DebugCursorLine() == outputLine; }, 10000))
        << tab->Frame()->DebugCursorLine();
    EXPECT_TRUE(tab->Frame()->MarkersAt(outputLine) & (1u << javamarker::DebugCursor));
    for (const char *name : kDebugPanels)
        EXPECT_TRUE(WaitUntil([&] { return DebugPanelShown(ide, name); }, 10000)) << name;

    // F8: out of onUpdate() into the App's run loop.
    ASSERT_TRUE(WaitUntil([&] { return Enabled("StepOutA"); }, 30000));
    Action("StepOutA")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return session.IsStopped() && session.StopLine() != outputLine + 1; }, 60000))
        << session.StopLine();
    EXPECT_EQ(session.StopLine(), lines.indexOf(QRegularExpression(".*while \\(onUpdate\\(\\)\\).*")) + 1);

    // Add Watch: the symbol typed into its window and taken with Enter.
    QString watchTitle;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            return;
        watchTitle = w->windowTitle();
        poll.stop();
        QComboBox *symbol = w->findChild<QComboBox *>();
        if (symbol && symbol->lineEdit()) {
            symbol->lineEdit()->setText("updates");
            QTest::keyClick(symbol->lineEdit(), Qt::Key_Return);
        }
        if (QApplication::activeModalWidget() == w)
            CloseModalWindow();
    });
    poll.start();
    ASSERT_TRUE(Enabled("AddWatchA"));
    Action("AddWatchA")->trigger();
    EXPECT_EQ(watchTitle, "Add Watch Symbol");
    // The watch is listed in the Watch List on the screen.
    auto watchListed = [&] {
        for (int i = 0; i < ide.WatchView()->topLevelItemCount(); ++i)
            if (ide.WatchView()->topLevelItem(i)->text(0) == "updates")
                return DebugPanelShown(ide, "WatchListLDP") && ide.WatchView()->isVisible();
        return false;
    };
    EXPECT_TRUE(WaitUntil(watchListed, 10000));

    // Shift+F5 ends the session.
    ASSERT_TRUE(WaitUntil([&] { return Enabled("StopDebuggingA"); }, 30000));
    Action("StopDebuggingA")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !session.IsDebugging(); }, 60000));
    // The cursor goes with the session.
    EXPECT_TRUE(WaitUntil([&] { return tab->Frame()->DebugCursorLine() == -1; }, 10000));
    for (int line = 0; line < memo->LineTotal(); ++line)
        EXPECT_FALSE(tab->Frame()->MarkersAt(line) & (1u << javamarker::DebugCursor)) << line;

    // The text edited, a line inserted above the breakpoint; F5 runs the
    // edited program, stops on the breakpoint's new line with the cursor
    // there alone, and goes on to its end.
    memo->InsertText(memo->LineStartPos(outputLine), "\t\t// edited\r\n");
    const int editedLine = outputLine + 1;
    const QString hello = "Hello from the Vyla panel";
    const int column = int(memo->Text().split("\r\n").value(editedLine).indexOf(hello));
    ASSERT_GE(column, 0) << memo->Text().toStdString();
    memo->setSelection(editedLine, column, editedLine, column + int(hello.size()));
    memo->replaceSelectedText("EDITED by the newcomer");
    // The breakpoint went down with its line.
    ASSERT_EQ(session.Breakpoints().size(), 1u);
    EXPECT_EQ(session.Breakpoints().front().line, editedLine + 1);
    TJavaConsoleView *console = frame->Ide().ConsoleView();
    ASSERT_NE(console, nullptr);
    ui->defaultAnswer = IDNO;
    ui->texts.clear();
    ASSERT_TRUE(WaitUntil([&] { return Enabled("RunA"); }, 30000));
    Action("RunA")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return session.IsStopped(); }, 240000))
        << "state " << session.SessionState() << " " << ui->texts.join("|").toStdString();
    EXPECT_EQ(session.StopLine(), editedLine + 1);
    EXPECT_EQ(tab->Frame()->DebugCursorLine(), editedLine);
    for (int line = 0; line < memo->LineTotal(); ++line)
        EXPECT_EQ(bool(tab->Frame()->MarkersAt(line) & (1u << javamarker::DebugCursor)), line == editedLine) << line;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (session.IsStopped() && Enabled("RunA"))
                Action("RunA")->trigger();
            return console->Text().contains("EDITED by the newcomer") && !session.IsDebugging();
        },
        240000))
        << ui->texts.join("|").toStdString() << console->Text().toStdString();
    EXPECT_FALSE(console->Text().contains("Hello from the Vyla panel")) << console->Text().toStdString();
    for (const QString &box : ui->texts)
        EXPECT_FALSE(box.contains("rror")) << box.toStdString();

    // Away from the Java page: each page comes up laid out.
    ASSERT_TRUE(WaitUntil([&] { return frame->IsRespondingVylaPanel(); }, 30000));
    for (int page : {RibbonPage::Graphics, RibbonPage::Fonts}) {
        EXPECT_TRUE(form->SetActiveRibbonPage(page)) << ui->texts.join("|").toStdString();
        EXPECT_TRUE(vylatest::WaitForPageLaidOut(*form, page, statusHeight)) << RibbonPageInfo(page).caption;
    }
}

// F5 with a breakpoint set before the session: the first stop shows the
// debug cursor on the breakpoint's line and the Watch List, Threads and
// Call Stack panels; a watch added then is listed in the visible Watch
// List; Stop (Shift+F5) takes the cursor away and hides the panels.
TEST_F(JavaSimulatorRun, ABreakpointStopShowsTheCursorAndTheDebugPanelsUntilStop)
{
    const char *src = "public class Hello {\n"
                      "    public static void main(String[] args) {\n"
                      "        int sum = 1 + 2;\n"
                      "        System.out.println(\"Hello \" + sum);\n"
                      "        System.out.println(\"Bye\");\n"
                      "    }\n"
                      "}\n";
    TJavaIDEFrame *frame = BuildAppOnTheSimulator(src);
    ASSERT_NE(frame, nullptr);
    TJavaDebugger &session = frame->Debugger();
    TJavaIDE &ide = frame->Ide();
    auto panelShown = [&](const char *name) { return DebugPanelShown(ide, name); };
    const auto &panels = kDebugPanels;
    for (const char *name : panels)
        EXPECT_FALSE(panelShown(name)) << name;

    TJavaTab *tab = ide.Tabs()->GetJavaTab(sourcePath, QString());
    if (!tab)
        tab = ide.Tabs()->OpenJavaTab(sourcePath, QString());
    ASSERT_NE(tab, nullptr);
    tab->Frame()->Memo()->setCursorPosition(3, 0);
    ASSERT_TRUE(WaitUntil([&] { return Enabled("ToggleBreakpointA"); }, 30000));
    Action("ToggleBreakpointA")->trigger();
    ASSERT_EQ(session.Breakpoints().size(), 1u);

    TMyRegistry().WriteInteger("AutoWriteProject", 1, "Messages");
    ui->defaultAnswer = IDYES;
    ui->texts.clear();
    // F5 from elsewhere than the editor.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ide.ConsoleView()->Memo()->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return Enabled("RunA"); }, 30000));
    Action("RunA")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return session.IsStopped(); }, 240000))
        << "state " << session.SessionState() << " " << ui->texts.join("|").toStdString() << " " << Status().toStdString();
    EXPECT_EQ(session.StopLine(), 4);
    tab = SourceTab(*frame);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->Frame()->DebugCursorLine(), 3);
    // The stop's line shows the cursor's colour over the breakpoint's.
    auto lineColour = [&](int line) {
        TSyntaxMemo *memo = tab->Frame()->Memo();
        const int y = PointOfByte(memo, memo->LineStartPos(line)).y() + memo->LineHeight() / 2;
        const QImage shot = memo->viewport()->grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        return shot.pixelColor(int((memo->viewport()->width() - 4) * ratio), int(y * ratio));
    };
    EXPECT_EQ(lineColour(3), QColor(233, 191, 192));
    for (const char *name : panels)
        EXPECT_TRUE(WaitUntil([&] { return panelShown(name); }, 10000)) << name;

    // The mouse resting on a variable shows its value.
    {
        TSyntaxMemo *memo = tab->Frame()->Memo();
        // The stop gave the editor the focus the hint asks for.
        EXPECT_TRUE(memo->hasFocus());
        const int at = int(memo->text().indexOf("+ sum")) + 3;
        QTest::mouseMove(memo->viewport(), PointOfByte(memo, memo->ByteOfPos(at)) + QPoint(0, 4));
        EXPECT_TRUE(WaitUntil([&] { return tab->Frame()->ValueHint().IsShown(); }, 10000));
        EXPECT_TRUE(TOfficeHint::Instance() && TOfficeHint::Instance()->HintMarkup().contains("3"))
            << (TOfficeHint::Instance() ? TOfficeHint::Instance()->HintMarkup().toStdString() : "");
        tab->Frame()->HideValueHint();
    }

    // The editor's menu opens the breakpoint list during the session.
    {
        QMenu *menu = tab->Frame()->BuildEditMenu();
        QAction *list = menu->findChild<QAction *>("OpenBreakpointListMI");
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->isEnabled());
        QString title;
        QTimer::singleShot(0, [&] { ASSERT_TRUE(WaitUntil([&] { return QApplication::activeModalWidget(); }, 10000)); title = CloseModalWindow(); });
        list->trigger();
        EXPECT_EQ(title, "Breakpoints");
        delete menu;
    }
    const int before = ide.WatchView()->topLevelItemCount();
    session.AddWatch("sum");
    EXPECT_EQ(ide.WatchView()->topLevelItemCount(), before + 1);
    EXPECT_TRUE(ide.WatchView()->isVisible());

    ASSERT_TRUE(WaitUntil([&] { return Enabled("StopDebuggingA"); }, 30000));
    Action("StopDebuggingA")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !session.IsDebugging(); }, 60000)) << ui->texts.join("|").toStdString();
    EXPECT_EQ(tab->Frame()->DebugCursorLine(), -1);
    EXPECT_EQ(lineColour(3), QColor(206, 230, 254));
    for (const char *name : panels)
        EXPECT_TRUE(WaitUntil([&] { return !panelShown(name); }, 10000)) << name;

    // After a visit of another page the saved layout brings the page back,
    // and the next session shows its panels again.
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Java));
    ASSERT_TRUE(WaitUntil([&] { return Enabled("RunA"); }, 30000));
    Action("RunA")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return session.IsStopped(); }, 240000)) << ui->texts.join("|").toStdString();
    for (const char *name : panels)
        EXPECT_TRUE(WaitUntil([&] { return panelShown(name); }, 10000)) << name << " again";
    ASSERT_TRUE(WaitUntil([&] { return Enabled("StopDebuggingA"); }, 30000));
    Action("StopDebuggingA")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !session.IsDebugging(); }, 60000)) << ui->texts.join("|").toStdString();
}

// A session's Watch List, Call Stack and Threads each show rows, and
// every tab of the page reads whole, at the window's default size and
// maximised: with the shipped layout, and with the layout an older run
// left, which tabbed them into the narrow side column. Run at 100 % and
// (by its own ctest entry) at 200 % on a 1600 x 1000 screen, where that
// column had no room for a single row of the call stack.
TEST_F(JavaSimulatorRun, TheDebugPanelsShowRowsAtTheDefaultSizeAndMaximised)
{
    TJavaIDEFrame *frame = BuildAppOnTheSimulator();
    ASSERT_NE(frame, nullptr);
    TJavaDebugger &session = frame->Debugger();
    TJavaIDE &ide = frame->Ide();
    QMainWindow *site = ide.Site();
    std::vector<QDockWidget *> panels;
    for (const char *name : kDebugPanels)
        panels.push_back(ide.Panel(QString::fromLatin1(name)));
    const int statusHeight = form->StatusBar()->height();
    const auto check = [&](const char *step) {
        EXPECT_TRUE(WaitUntil([&] { return bool(vylatest::PanelListsShowRows(site, panels, TJavaIDE::kLeastDebugRows)); },
                              10000))
            << step;
        EXPECT_TRUE(vylatest::PanelListsShowRows(site, panels, TJavaIDE::kLeastDebugRows)) << step;
        EXPECT_TRUE(vylatest::TabsReadWhole(site)) << step;
        EXPECT_TRUE(vylatest::WaitForPageLaidOut(*form, RibbonPage::Java, statusHeight)) << step;
        // The editor the session is about keeps more lines than the panels
        // below it show rows (a low site gave them half of it).
        TJavaTab *tab = SourceTab(*frame);
        ASSERT_NE(tab, nullptr) << step;
        TSyntaxMemo *memo = tab->Frame()->Memo();
        EXPECT_GE(memo->viewport()->height() / memo->LineHeight(), 2 * TJavaIDE::kLeastDebugRows + 1)
            << step << ": the editor " << memo->viewport()->height() << " px high in a site of " << site->height();
    };
    // The height of the output panels' row: the panel in front of them.
    const auto outputRow = [&] {
        QDockWidget *output = ide.Panel("OutputLDP");
        QList<QDockWidget *> group = site->tabifiedDockWidgets(output);
        group << output;
        int height = 0;
        for (QDockWidget *dock : group)
            if (!dock->visibleRegion().isEmpty())
                height = std::max(height, dock->height());
        return height;
    };
    const auto stop = [&] {
        EXPECT_TRUE(WaitUntil([&] { return Enabled("StopDebuggingA"); }, 30000));
        Action("StopDebuggingA")->trigger();
        EXPECT_TRUE(WaitUntil([&] { return !session.IsDebugging(); }, 60000)) << ui->texts.join("|").toStdString();
    };
    for (bool olderLayout : {false, true}) {
        SCOPED_TRACE(olderLayout ? "the panels tabbed into the side column" : "the shipped layout");
        form->showNormal();
        ASSERT_TRUE(WaitUntil([&] { return !form->isMaximized(); }, 10000));
        form->PlaceForFirstStart();
        if (olderLayout) {
            QDockWidget *watch = ide.Panel("WatchListLDP");
            site->addDockWidget(Qt::RightDockWidgetArea, watch, Qt::Vertical);
            site->tabifyDockWidget(watch, ide.Panel("CallStackLDP"));
            site->tabifyDockWidget(watch, ide.Panel("ThreadsLDP"));
        }
        QCoreApplication::processEvents();
        const int before = outputRow();
        ASSERT_TRUE(DebugToAStop("StepIntoA", session));
        check("default size");
        // The end of the session gives the editor its room back.
        stop();
        EXPECT_TRUE(WaitUntil([&] { return std::abs(outputRow() - before) <= 2; }, 10000))
            << outputRow() << " after the session, " << before << " before";

        form->showMaximized();
        ASSERT_TRUE(WaitUntil([&] { return form->isMaximized(); }, 10000));
        ASSERT_TRUE(DebugToAStop("StepIntoA", session));
        check("maximised");
        stop();
        if (HasFatalFailure())
            return;
    }
}

// Maximised, the session's panels stand beside the output panels, which
// keep most of the row: the Call Stack widens to what its rows need, taken
// from the output panels while they keep a third of the row (and from the
// session's other panels beyond their own rows). Run also on a 1600 x 1000
// screen at 100 % and at 200 % (by their own ctest entries); at 100 %
// there the rows read whole.
TEST_F(JavaSimulatorRun, TheDebugPanelsCallStackGetsTheWidthItsRowsNeed)
{
    const char *src = "public class Hello {\n"
                      "    static int total;\n"
                      "    static void leafOfTheStack(int first, int second) {\n"
                      "        total = first + second;\n"
                      "    }\n"
                      "    static void middleOfTheStack(int first, int second) {\n"
                      "        leafOfTheStack(first, second);\n"
                      "    }\n"
                      "    public static void main(String[] args) {\n"
                      "        middleOfTheStack(1, 2);\n"
                      "    }\n"
                      "}\n";
    TJavaIDEFrame *frame = BuildAppOnTheSimulator(src, true);
    ASSERT_NE(frame, nullptr);
    TJavaDebugger &session = frame->Debugger();
    TJavaIDE &ide = frame->Ide();
    QMainWindow *site = ide.Site();
    TJavaDebugViews *views = frame->DebugViews();
    ASSERT_NE(views, nullptr);
    // The session's panels in a row of their own beside the output panels,
    // as the shipped layout places them.
    QDockWidget *watch = ide.Panel("WatchListLDP");
    QDockWidget *stackPanel = ide.Panel("CallStackLDP");
    site->addDockWidget(Qt::BottomDockWidgetArea, watch, Qt::Horizontal);
    site->splitDockWidget(watch, stackPanel, Qt::Horizontal);
    site->splitDockWidget(stackPanel, ide.Panel("ThreadsLDP"), Qt::Horizontal);
    TJavaTab *tab = OpenTheAppsSource(*frame);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(RunToABreakpointAt(*tab, 3, session));
    ASSERT_EQ(session.StopLine(), 4);

    QTreeWidget *stack = views->CallStackLV();
    ASSERT_TRUE(WaitUntil([&] { return stack->topLevelItemCount() == 3 && stack->isVisible(); }, 10000));
    EXPECT_EQ(stack->topLevelItem(1)->text(0), "void Hello.middleOfTheStack(int, int)");
    QDockWidget *output = ide.Panel("ConsoleLDP");
    ASSERT_TRUE(vylatest::DockPanelShown(site, output));
    // The widest row against what the list shows of it.
    const QAbstractItemView *list = stack;
    const auto rowsWhole = [&] { return list->sizeHintForColumn(0) <= stack->viewport()->width(); };
    const auto report = [&] {
        return QStringLiteral("rows need %1 px, the list shows %2; Call Stack %3 px, Console %4 px of %5")
            .arg(list->sizeHintForColumn(0))
            .arg(stack->viewport()->width())
            .arg(stackPanel->width())
            .arg(output->width())
            .arg(site->width())
            .toStdString();
    };
    // Where the output panels are down to their third, the window has no
    // more to give (a large scale, a small screen).
    EXPECT_TRUE(WaitUntil([&] { return rowsWhole() || output->width() <= site->width() / 3 + 2; }, 10000))
        << report();
    if (site->width() >= 1500) {
        EXPECT_TRUE(rowsWhole()) << report();
        EXPECT_GE(output->width(), site->width() / 3) << report();
    }

    ASSERT_TRUE(WaitUntil([&] { return Enabled("StopDebuggingA"); }, 30000));
    Action("StopDebuggingA")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !session.IsDebugging(); }, 60000)) << ui->texts.join("|").toStdString();
}

// Start (no debugger) on an App whose division by zero is never caught:
// the Console names each frame of the VM's trace by class, method and
// source line from the build's debug information, and a double click on
// a frame opens its source line.
TEST_F(JavaSimulatorRun, AnUncaughtExceptionWithoutTheDebuggerNamesItsFramesAndOpensThem)
{
    const char *src = "public class Hello {\n"
                      "    static int inner(int n) {\n"
                      "        return 10 / n;\n"
                      "    }\n"
                      "    static int outer(int n) {\n"
                      "        return inner(n - 3) + 1;\n"
                      "    }\n"
                      "    public static void main(String[] args) {\n"
                      "        System.out.println(\"Start\");\n"
                      "        System.out.println(outer(3));\n"
                      "    }\n"
                      "}\n";
    TJavaIDEFrame *frame = BuildAppOnTheSimulator(src);
    ASSERT_NE(frame, nullptr);
    TJavaConsoleView *console = frame->Ide().ConsoleView();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(StartWithTheProjectWrite());
    const QString main = QString::asprintf("Class: %-30s Method: %-20s Line: %s", "Hello", "main()", "10");
    ASSERT_TRUE(WaitUntil([&] { return console->Text().contains(main); }, 180000))
        << ui->texts.join("|").toStdString() << "\n" << console->Text().toStdString();
    const QString text = console->Text();
    EXPECT_FALSE(text.contains("PC: 0x")) << text.toStdString();
    EXPECT_TRUE(text.contains("(java.lang.ArithmeticException: / by zero)\r\nStack trace:")) << text.toStdString();
    const QStringList frames{
        QString::asprintf("Class: %-30s Method: %-20s Line: %s", "Hello", "inner()", "3"),
        QString::asprintf("Class: %-30s Method: %-20s Line: %s", "Hello", "outer()", "6"),
        main,
    };
    qsizetype at = text.indexOf("Stack trace:");
    ASSERT_GE(at, 0) << text.toStdString();
    for (const QString &line : frames) {
        const qsizetype next = text.indexOf(line, at);
        EXPECT_GT(next, at) << line.toStdString() << "\n" << text.toStdString();
        if (next > at)
            at = next;
    }

    // A double click on outer's frame shows line 6 of the source.
    TSyntaxMemo *memo = console->Memo();
    int line = -1;
    for (int i = 0; i < memo->LineTotal() && line < 0; ++i)
        if (memo->text(i).contains(frames[1]))
            line = i;
    ASSERT_GE(line, 0);
    memo->ensureLineVisible(line);
    const QPoint point = PointOfByte(memo, memo->LineStartPos(line)) + QPoint(4, memo->LineHeight() / 2);
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    TJavaTab *tab = frame->Ide().Tabs()->GetActiveJavaTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(QFileInfo(tab->GetFileName()).canonicalFilePath(), QFileInfo(sourcePath).canonicalFilePath());
    EXPECT_EQ(tab->GetMemo()->LineOfPos(tab->GetMemo()->CaretPos()), 5);
}

// Start (no debugger) on an App that throws an exception of its own with a
// message and never catches it: the report's first line names the
// exception's class and message, and the frames their places.
TEST_F(JavaSimulatorRun, AProgramsOwnUncaughtExceptionShowsItsClassAndMessage)
{
    const char *src = "public class Hello {\n"
                      "    static void check(int n) {\n"
                      "        if (n > 2)\n"
                      "            throw new IllegalStateException(\"bad state \" + n);\n"
                      "    }\n"
                      "    public static void main(String[] args) {\n"
                      "        System.out.println(\"Start\");\n"
                      "        check(3);\n"
                      "    }\n"
                      "}\n";
    TJavaIDEFrame *frame = BuildAppOnTheSimulator(src);
    ASSERT_NE(frame, nullptr);
    TJavaConsoleView *console = frame->Ide().ConsoleView();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(StartWithTheProjectWrite());
    const QRegularExpression frames("Unhandled excep\\. \\(java\\.lang\\.IllegalStateException: bad state 3\\)\r\n"
                                    "Stack trace:\r\n"
                                    "Class: Hello +Method: check\\(\\) +Line: 4\r\n"
                                    "Class: Hello +Method: main\\(\\) +Line: 8\r\n");
    ASSERT_TRUE(WaitUntil([&] { return console->Text().contains(frames); }, 180000))
        << ui->texts.join("|").toStdString() << "\n" << console->Text().toStdString();
    const QString text = console->Text();
    EXPECT_FALSE(text.contains("(class 0x")) << text.toStdString();
}

// Before a panel or the simulator is chosen, the greyed commands on the
// panel say in their hints what is missing, and entering the Java page
// says it on the status line, which leaving the page clears unless another
// text took its place; with the simulator running the hints are their own
// again.
TEST_F(JavaSimulatorRun, CommandsWithoutAPanelSayWhatIsMissing)
{
    TJavaIDEFrame *frame = StartWindowWithJavaBuild(true);
    ASSERT_NE(frame, nullptr);
    // A fresh configuration: USB, and no device found.
    form->DeviceComm()->SetPortType(1);
    ASSERT_EQ(form->DeviceComm()->Comm().UsbDeviceIndex(), -1);
    // The project opens as the File view's Open opens it, with the view gone.
    HideFilePage(*form, false);
    ASSERT_TRUE(form->LoadProject(SampleProject()))
        << ui->texts.join("|").toStdString();
    ASSERT_TRUE(frame->Project().CreateJavaApp("Hello", true));
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Java)) << ui->texts.join("|").toStdString();
    const QString missing = "No Vyla panel chosen: start the simulator on the Device page or connect a panel.";
    auto notes = [&](const char *button) {
        TGlowButton *b = form->findChild<TGlowButton *>(QString::fromLatin1(button));
        return b ? b->OfficeHint().Notes : QStringList{"(no button)"};
    };
    // Deploy has no button of its own on the page (Ctrl+D and the Start menu).
    const char *const buttons[] = {"RunAGB", "StartAGB", "StepIntoAGB"};
    TActionUpdater::Instance()->UpdateActionsNow();
    for (const char *button : buttons) {
        EXPECT_EQ(notes(button).size(), 3) << button;
        EXPECT_EQ(notes(button).value(2), missing) << button;
    }
    EXPECT_FALSE(Enabled("RunA"));
    EXPECT_EQ(Status(), missing);

    // Another page: the text goes, and the page's updates do not bring it back.
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Graphics));
    EXPECT_EQ(Status(), "");
    EXPECT_FALSE(Enabled("RunA"));
    QCoreApplication::processEvents();
    EXPECT_EQ(Status(), "");
    // Back on the page it says so again; a text of the page's own that
    // replaced it stays when the page is left.
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Java));
    EXPECT_EQ(Status(), missing);
    frame->ShowStatusText("Java Binary is up to date");
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Graphics));
    EXPECT_EQ(Status(), "Java Binary is up to date");
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Java));

    ASSERT_TRUE(RunSimulator());
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Java));
    ASSERT_TRUE(WaitUntil([&] { return Enabled("RunA"); }, 30000));
    TActionUpdater::Instance()->UpdateActionsNow();
    for (const char *button : buttons)
        EXPECT_EQ(notes(button).size(), 1) << button;
}

// The page's keys in a focused Java editor run the page's commands, and
// the editor's own binding of a key never runs, whether the command is
// greyed or not: Ctrl+D deploys and does not duplicate the line.
TEST_F(JavaSimulatorRun, ThePagesKeysWinOverTheEditorsOwnInAFocusedEditor)
{
    TJavaIDEFrame *frame = StartWindowWithJavaBuild();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(form->LoadProject(SampleProject()))
        << ui->texts.join("|").toStdString();
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Java)) << ui->texts.join("|").toStdString();
    TJavaTab *tab = frame->Ide().Tabs()->NewJavaTab();
    ASSERT_NE(tab, nullptr);
    TSyntaxMemo *memo = tab->GetMemo();
    memo->setText("int a = 1;\nint b = 2;\n");
    const QString text = memo->text();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    memo->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return memo->hasFocus(); }, 10000));
    memo->setCursorPosition(0, 3);

    const struct {
        const char *action;
        QKeyCombination key;
    } table[] = {
        {"RunA", Qt::Key_F5},
        {"StepOverA", Qt::Key_F6},
        {"StepIntoA", Qt::Key_F7},
        {"StepOutA", Qt::Key_F8},
        {"StopDebuggingA", Qt::SHIFT | Qt::Key_F5},
        {"BuildA", Qt::CTRL | Qt::Key_F7},
        {"DeployA", Qt::CTRL | Qt::Key_D},
        {"StartA", Qt::CTRL | Qt::Key_F5},
        {"SaveActiveFileA", Qt::CTRL | Qt::Key_S},
        {"GetHelpA", Qt::Key_F1},
    };
    std::map<QString, int> runs;
    for (bool enabled : {false, true}) {
        for (const auto &row : table) {
            TKitAction *action = Action(row.action);
            ASSERT_NE(action, nullptr) << row.action;
            EXPECT_EQ(action->shortcut(), QKeySequence(row.key)) << row.action;
            const QString name = QString::fromLatin1(row.action);
            // Help is hidden while no help is installed; here it is shown.
            action->OnUpdate = TNotifyEvent([action, enabled](QObject *) {
                action->setVisible(true);
                action->setEnabled(enabled);
            });
            action->setVisible(true);
            action->OnExecute = TNotifyEvent([&runs, name](QObject *) { ++runs[name]; });
            action->setEnabled(enabled);
            QTest::keyClick(memo, row.key.key(), row.key.keyboardModifiers());
            EXPECT_EQ(runs[name], enabled ? 1 : 0) << row.action;
            runs[name] = 0;
            EXPECT_EQ(memo->text().toStdString(), text.toStdString()) << row.action << (enabled ? " enabled" : " greyed");
            memo->setText(text);
            memo->setCursorPosition(0, 3);
        }
    }
}

// Stopped in leaf below middle and main: a double click on main's row of
// the Call Stack highlights its call, and F6 runs the rest of leaf and
// middle once and stops on main's next line, where the highlight is gone.
TEST_F(JavaSimulatorRun, F6FromMainsFrameInTheCallStackStopsOnMainsNextLine)
{
    const char *src = "public class Hello {\n"
                      "    static void leaf(int n) {\n"
                      "        System.out.println(\"leaf \" + n);\n"
                      "    }\n"
                      "    static void middle(int n) {\n"
                      "        leaf(n);\n"
                      "        System.out.println(\"middle \" + n);\n"
                      "    }\n"
                      "    public static void main(String[] args) {\n"
                      "        middle(1);\n"
                      "        System.out.println(\"main\");\n"
                      "    }\n"
                      "}\n";
    TJavaIDEFrame *frame = BuildAndStopAt(src, 2);
    ASSERT_NE(frame, nullptr);
    TJavaDebugger &session = frame->Debugger();
    TJavaDebugViews *views = frame->DebugViews();
    ASSERT_NE(views, nullptr);
    EXPECT_EQ(session.StopLine(), 3);
    TJavaTab *tab = SourceTab(*frame);
    ASSERT_NE(tab, nullptr);
    TSyntaxMemo *memo = tab->Frame()->Memo();
    const auto highlighted = [&](int line) {
        return (memo->markersAtLine(line) & (1 << javamarker::HighlightLine)) != 0;
    };

    QTreeWidget *stack = views->CallStackLV();
    ASSERT_TRUE(WaitUntil([&] { return stack->topLevelItemCount() == 3; }, 10000));
    EXPECT_EQ(stack->topLevelItem(2)->text(0), "void Hello.main(String[])");
    const QRect row = stack->visualItemRect(stack->topLevelItem(2));
    QTest::mouseClick(stack->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(stack->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(session.StopLine(), 10);
    EXPECT_TRUE(highlighted(9));

    TJavaConsoleView *console = frame->Ide().ConsoleView();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Enabled("StepOverA"); }, 30000));
    QTest::keyClick(stack, Qt::Key_F6);
    ASSERT_TRUE(WaitUntil([&] { return session.IsStopped() && console->Text().contains("middle 1"); }, 60000))
        << session.SessionState() << " " << console->Text().toStdString();
    EXPECT_EQ(session.StopLine(), 11);
    EXPECT_EQ(tab->Frame()->DebugCursorLine(), 10);
    EXPECT_FALSE(highlighted(9)) << "main's call keeps its highlight";
    ASSERT_TRUE(WaitUntil([&] { return stack->topLevelItemCount() == 1; }, 10000));
    EXPECT_EQ(stack->topLevelItem(0)->text(0), "void Hello.main(String[])");
    const QString text = console->Text();
    EXPECT_EQ(text.count("leaf 1"), 1) << text.toStdString();
    EXPECT_EQ(text.count("middle 1"), 1) << text.toStdString();
    EXPECT_FALSE(text.contains("main\r") || text.contains("main\n")) << text.toStdString();

    ASSERT_TRUE(WaitUntil([&] { return Enabled("StopDebuggingA"); }, 30000));
    Action("StopDebuggingA")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !session.IsDebugging(); }, 60000)) << ui->texts.join("|").toStdString();
}

// An App with a worker thread beside main: F9 on a line of the worker's
// run and F5 stop in the worker, and the Threads and Call Stack views show
// it. Reboot during that session ends the session on the GUI thread (the
// debugger's windows change with it) and reboots the simulated panel.
TEST_F(JavaSimulatorRun, AStopInAWorkerThreadAndARebootWhileDebugging)
{
    const char *src = "public class Hello {\n"
                      "    static int count;\n"
                      "    public static void main(String[] args) throws InterruptedException {\n"
                      "        Worker w = new Worker();\n"
                      "        w.start();\n"
                      "        while (true) {\n"
                      "            Thread.sleep(20);\n"
                      "        }\n"
                      "    }\n"
                      "}\n"
                      "class Worker extends Thread {\n"
                      "    public void run() {\n"
                      "        while (true) {\n"
                      "            Hello.count++;\n"
                      "            Thread.yield();\n"
                      "        }\n"
                      "    }\n"
                      "}\n";
    TJavaIDEFrame *frame = BuildAppOnTheSimulator(src);
    ASSERT_NE(frame, nullptr);
    TJavaDebugger &session = frame->Debugger();
    TJavaDebugViews *views = frame->DebugViews();
    ASSERT_NE(views, nullptr);
    // Whatever the session's end changes runs on the GUI thread, and Qt
    // has nothing to say about objects used from a foreign thread.
    std::atomic<int> offThread{0};
    const std::function<void()> changed = session.OnSessionChanged;
    session.OnSessionChanged = [&, changed] {
        if (QThread::currentThread() != qApp->thread())
            ++offThread;
        if (changed)
            changed();
    };
    static std::atomic<int> threadWarnings;
    threadWarnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        if (text.contains("thread", Qt::CaseInsensitive))
            ++threadWarnings;
    });
    const std::shared_ptr<void> restore(nullptr, [previous](void *) { qInstallMessageHandler(previous); });

    TJavaTab *tab = OpenTheAppsSource(*frame);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(RunToABreakpointAt(*tab, 13, session));
    EXPECT_EQ(session.StopLine(), 14);

    QTreeWidget *threads = views->ThreadsLV();
    ASSERT_EQ(threads->topLevelItemCount(), 2);
    ASSERT_NE(threads->currentItem(), nullptr);
    EXPECT_EQ(threads->currentItem()->text(0), "2");
    EXPECT_EQ(threads->currentItem()->text(2), "Worker");
    EXPECT_FALSE(threads->currentItem()->icon(0).isNull()) << "marked as the thread that stopped";
    EXPECT_TRUE(threads->topLevelItem(0)->icon(0).isNull());
    EXPECT_EQ(views->CallStackCB()->currentText(), "2: Worker");
    QTreeWidget *stack = views->CallStackLV();
    ASSERT_GE(stack->topLevelItemCount(), 1);
    EXPECT_TRUE(stack->topLevelItem(0)->text(0).contains("Worker.run")) << stack->topLevelItem(0)->text(0).toStdString();

    // Reboot while the session stands at the breakpoint.
    ASSERT_TRUE(WaitUntil([&] { return Enabled("RebootPanelA"); }, 30000));
    Action("RebootPanelA")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return Status() == "Vyla panel rebooted" && !frame->IsRebooting(); }, 120000))
        << ui->texts.join("|").toStdString() << " " << Status().toStdString();
    EXPECT_FALSE(session.IsDebugging());
    EXPECT_EQ(offThread.load(), 0);
    EXPECT_EQ(threadWarnings.load(), 0);
    for (const QString &text : ui->texts)
        EXPECT_FALSE(text.startsWith("Reboot failed")) << text.toStdString();
}

// Deploy with the project write off builds nothing: after an edit without
// a Build it writes the older binary, as it says in its box, and the status
// line says that the sources changed since; after a Build it says nothing
// of the kind.
TEST_F(JavaSimulatorRun, ADeployOfABinaryOlderThanItsSourcesSaysSoOnTheStatusLine)
{
    TJavaIDEFrame *frame = BuildAppOnTheSimulator();
    ASSERT_NE(frame, nullptr);
    const QString stale = "The Java sources changed since the last build: Build (Ctrl+F7) to include the changes.";
    ASSERT_FALSE(frame->options.AutoWriteProject);
    auto deploy = [&] {
        ui->texts.clear();
        frame->ShowStatusText(QString());
        EXPECT_TRUE(WaitUntil([&] { return Enabled("DeployA"); }, 30000));
        Action("DeployA")->trigger();
        return WaitUntil([&] { return !ui->texts.isEmpty() && form->DeviceComm()->IsIdle(); }, 120000);
    };
    auto onlyTheWrittenBox = [&] {
        ASSERT_EQ(ui->texts.size(), 1) << ui->texts.join("|").toStdString();
        EXPECT_TRUE(ui->texts.first().startsWith("Java Binary successfully written\f")) << ui->texts.first().toStdString();
    };

    // Just built: written, and nothing said of the sources.
    ASSERT_TRUE(deploy());
    onlyTheWrittenBox();
    EXPECT_NE(Status(), stale);

    // Edited in the tab, not built: the old binary goes, the line says so.
    TJavaTab *tab = frame->Ide().Tabs()->OpenJavaTab(sourcePath);
    ASSERT_NE(tab, nullptr);
    TSyntaxMemo *memo = tab->GetMemo();
    memo->selectAll();
    memo->replaceSelectedText(memo->Text().replace("Hello from the App", "EDITED"));
    ASSERT_TRUE(frame->Project().IsBuildRequired(false));
    ASSERT_TRUE(deploy());
    onlyTheWrittenBox();
    EXPECT_EQ(Status(), stale);
    EXPECT_FALSE(frame->HasTransferHandler());
    // Nothing was built: the sources are still newer than the binary.
    EXPECT_TRUE(frame->Project().IsBuildRequired(false));
    EXPECT_FALSE(frame->Project().IsBuilding());

    // Saved but not built: the same.
    ASSERT_EQ(tab->SaveFile(QString(), false, false), IDYES);
    ASSERT_TRUE(deploy());
    onlyTheWrittenBox();
    EXPECT_EQ(Status(), stale);

    // Built: the next Deploy writes the new binary and says nothing of it.
    ASSERT_TRUE(BuildFromThePage(*frame));
    ASSERT_TRUE(deploy());
    onlyTheWrittenBox();
    EXPECT_NE(Status(), stale);
}

// At a stop the value hint under the mouse belongs to that stop: a dialog
// that opens, a step, the program running on and the session's end each
// take it away. The debug commands follow the session at once, also while
// a save's modal question stands before any idle update could run, and
// each greyed one says why.
TEST_F(JavaSimulatorRun, TheValueHintAndTheDebugCommandsFollowTheSession)
{
    const char *src = "public class Hello {\n"
                      "    public static void main(String[] args) throws InterruptedException {\n"
                      "        int sum = 1 + 2;\n"
                      "        System.out.println(\"Hello \" + sum);\n"
                      "        sum = sum + 4;\n"
                      "        while (true) {\n"
                      "            Thread.sleep(20);\n"
                      "        }\n"
                      "    }\n"
                      "}\n";
    TJavaIDEFrame *frame = BuildAndStopAt(src, 3);
    ASSERT_NE(frame, nullptr);
    TJavaDebugger &session = frame->Debugger();
    ASSERT_EQ(session.StopLine(), 4);
    TJavaTab *tab = SourceTab(*frame);
    ASSERT_NE(tab, nullptr);
    TSyntaxMemo *memo = tab->Frame()->Memo();
    auto shown = [&] { return tab->Frame()->ValueHint().IsShown(); };

    // The mouse comes to rest on "sum" of the stop's line.
    auto hoverOverSum = [&] { return RestTheMouseAt(*tab, int(memo->text().indexOf("+ sum")) + 3); };
    auto hintWindowShown = [] { return TOfficeHint::Instance() && TOfficeHint::Instance()->IsHintShown(); };
    auto notes = [&](const char *button) {
        TGlowButton *b = form->findChild<TGlowButton *>(QString::fromLatin1(button));
        return b ? b->OfficeHint().Notes : QStringList{"(no button)"};
    };

    // At the stop the greyed commands say why.
    TActionUpdater::Instance()->UpdateActionsNow();
    EXPECT_EQ(notes("PauseProgramAGB").value(2), "The program is stopped: Run (F5) lets it go on.");
    EXPECT_EQ(notes("BuildAGB").value(2), "A debug session runs: Stop (Shift+F5) ends it.");
    EXPECT_EQ(notes("StepOverAGB").size(), 1);

    // The Inspect dialog opens over it: the hint is gone while it stands.
    ASSERT_TRUE(hoverOverSum()) << "no value hint at the stop";
    EXPECT_TRUE(TOfficeHint::Instance()->HintMarkup().contains("3")) << TOfficeHint::Instance()->HintMarkup().toStdString();
    {
        bool opened = false, shownOverIt = true;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!QApplication::activeModalWidget())
                return;
            opened = true;
            shownOverIt = shown() || hintWindowShown();
            CloseModalWindow();
            poll.stop();
        });
        poll.start();
        ASSERT_TRUE(Enabled("OpenInspectMenuA"));
        Action("OpenInspectMenuA")->trigger();
        EXPECT_TRUE(opened);
        EXPECT_FALSE(shownOverIt);
    }

    // A step lets the program run on: the hint goes at once.
    ASSERT_TRUE(hoverOverSum());
    ASSERT_TRUE(Enabled("StepOverA"));
    Action("StepOverA")->trigger();
    EXPECT_FALSE(shown());
    EXPECT_FALSE(hintWindowShown());
    ASSERT_TRUE(WaitUntil([&] { return session.IsStopped(); }, 60000)) << ui->texts.join("|").toStdString();
    EXPECT_EQ(session.StopLine(), 5);

    // F5 lets it run on into its loop: the same.
    ASSERT_TRUE(hoverOverSum());
    ASSERT_TRUE(Enabled("RunA"));
    Action("RunA")->trigger();
    EXPECT_FALSE(shown());
    EXPECT_FALSE(hintWindowShown());
    ASSERT_TRUE(WaitUntil([&] { return session.SessionState() == 3 && Enabled("PauseProgramA"); }, 30000));

    // A key in the editor stops the session (the question answered Yes);
    // the project's save then asks whether to build. While that question
    // stands no idle update has run, and still no debug command looks
    // possible.
    const char *const debugCommands[] = {"StopDebuggingA", "PauseProgramA", "AddWatchA", "ShowMemoryStatusA",
                                         "StepOverA"};
    const char *const debugButtons[] = {"CloseProjectAGB", "PauseProgramAGB", "AddWatchAGB", "MemoryStatusAGB",
                                        "StepOverAGB"};
    QStringList enabledDuringQuestion;
    QStringList hintsDuringQuestion;
    bool asked = false;
    ui->whileOpen = [&](const QString &text) {
        if (!text.startsWith("Java Binary not up to date\f"))
            return;
        asked = true;
        for (const char *name : debugCommands)
            if (Action(name)->isEnabled())
                enabledDuringQuestion << name;
        for (const char *button : debugButtons)
            if (!notes(button).contains("No debug session: Run (F5) starts one."))
                hintsDuringQuestion << button;
    };
    ui->texts.clear();
    // Stop the debugger: Yes; build before the save: Cancel.
    ui->answers = {IDYES, IDCANCEL};
    memo->setCursorPosition(0, 0);
    QTest::keyClick(memo, Qt::Key_Space);
    ASSERT_FALSE(session.IsDebugging()) << ui->texts.join("|").toStdString();
    ASSERT_NE(form->ProjectActions(), nullptr);
    form->ProjectActions()->SaveProject();
    ui->whileOpen = nullptr;
    EXPECT_TRUE(asked) << ui->texts.join("|").toStdString();
    EXPECT_TRUE(enabledDuringQuestion.isEmpty()) << enabledDuringQuestion.join(" ").toStdString();
    EXPECT_TRUE(hintsDuringQuestion.isEmpty()) << hintsDuringQuestion.join(" ").toStdString();
    // The ribbon, off during the save, comes back with them greyed.
    for (const char *button : debugButtons) {
        TGlowButton *b = form->findChild<TGlowButton *>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        EXPECT_FALSE(b->isEnabled()) << button;
    }

    // A new session (the edit built first) up to the breakpoint; the hint
    // goes with Shift+F5.
    ui->answers.clear();
    ASSERT_TRUE(DebugToAStop("RunA", session));
    tab = SourceTab(*frame);
    ASSERT_NE(tab, nullptr);
    memo = tab->Frame()->Memo();
    ASSERT_TRUE(hoverOverSum());
    ASSERT_TRUE(Enabled("StopDebuggingA"));
    Action("StopDebuggingA")->trigger();
    EXPECT_FALSE(session.IsDebugging());
    EXPECT_FALSE(shown());
    EXPECT_FALSE(hintWindowShown());
}

// At a stop the editor's own menu watches and inspects the word at the
// cursor, and the mouse resting on a local that holds an object shows the
// object with its fields as it does an int's value; without a stop both
// menu items are greyed and say why.
TEST_F(JavaSimulatorRun, AtAStopTheEditorsMenuWatchesAndInspectsAndObjectsShowTheirValue)
{
    const char *src = "public class Hello {\n"
                      "    public static void main(String[] args) throws InterruptedException {\n"
                      "        Worker worker = new Worker();\n"
                      "        int rest = 7;\n"
                      "        worker.start();\n"
                      "        while (true) {\n"
                      "            Thread.sleep(20);\n"
                      "        }\n"
                      "    }\n"
                      "}\n"
                      "class Worker extends Thread {\n"
                      "    int rounds = 3;\n"
                      "    public void run() {\n"
                      "        while (true) {\n"
                      "            rounds++;\n"
                      "            Thread.yield();\n"
                      "        }\n"
                      "    }\n"
                      "}\n";
    TJavaIDEFrame *frame = BuildAppOnTheSimulator(src);
    ASSERT_NE(frame, nullptr);
    TJavaDebugger &session = frame->Debugger();
    TJavaIDE &ide = frame->Ide();
    TJavaTab *tab = OpenTheAppsSource(*frame);
    ASSERT_NE(tab, nullptr);
    TSyntaxMemo *memo = tab->Frame()->Memo();
    auto caretAt = [&](const char *text, int into) {
        memo->SetCaretPos(int(memo->text().indexOf(QString::fromLatin1(text))) + into);
    };
    // The two items of a fresh menu, with the caret where it stands.
    struct TMenuItems {
        std::unique_ptr<QMenu> menu;
        QAction *inspect = nullptr;
        QAction *watch = nullptr;
    };
    auto menuItems = [&] {
        TMenuItems items;
        items.menu.reset(tab->Frame()->BuildEditMenu());
        items.inspect = items.menu->findChild<QAction *>("InspectMI");
        items.watch = items.menu->findChild<QAction *>("AddToWatchListMI");
        return items;
    };

    // Before a session: greyed, and the menu shows why.
    caretAt("worker.start", 2);
    {
        TMenuItems items = menuItems();
        ASSERT_TRUE(items.inspect && items.watch);
        EXPECT_TRUE(items.menu->toolTipsVisible());
        for (QAction *item : {items.inspect, items.watch}) {
            EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
            EXPECT_TRUE(item->toolTip().contains("No debug session: Run (F5) starts one."))
                << item->toolTip().toStdString();
        }
    }

    ASSERT_TRUE(RunToABreakpointAt(*tab, 4, session));
    ASSERT_EQ(session.StopLine(), 5);
    tab = SourceTab(*frame);
    ASSERT_NE(tab, nullptr);
    memo = tab->Frame()->Memo();

    // The mouse resting on each local of the stop's line shows its value.
    const struct {
        const char *word;
        const char *in;       // where the mouse rests: the word's text in the source
        QStringList expected; // texts the hint holds
    } hovers[] = {
        {"rest", "rest = 7", {"7"}},
        {"worker", "worker.start", {"Worker", "rounds=3"}},
    };
    for (const auto &hover : hovers) {
        SCOPED_TRACE(hover.word);
        ASSERT_TRUE(RestTheMouseAt(*tab, int(memo->text().indexOf(QString::fromLatin1(hover.in))) + 2))
            << "no value hint";
        ASSERT_NE(TOfficeHint::Instance(), nullptr);
        const QString markup = TOfficeHint::Instance()->HintMarkup();
        for (const QString &text : hover.expected)
            EXPECT_TRUE(markup.contains(text)) << markup.toStdString();
        tab->Frame()->HideValueHint();
    }

    // The menu at the stop, with the cursor on a word: both items may run.
    caretAt("worker.start", 2);
    {
        TMenuItems items = menuItems();
        ASSERT_TRUE(items.inspect && items.watch);
        EXPECT_TRUE(items.inspect->isEnabled()) << items.inspect->toolTip().toStdString();
        EXPECT_TRUE(items.watch->isEnabled()) << items.watch->toolTip().toStdString();
        const int before = ide.WatchView()->topLevelItemCount();
        items.watch->trigger();
        ASSERT_EQ(ide.WatchView()->topLevelItemCount(), before + 1);
        EXPECT_EQ(ide.WatchView()->topLevelItem(before)->text(0), "worker");
        QString title;
        QTimer::singleShot(0, [&] {
            if (WaitUntil([&] { return QApplication::activeModalWidget() != nullptr; }, 10000))
                title = CloseModalWindow();
        });
        items.inspect->trigger();
        EXPECT_FALSE(title.isEmpty()) << "no Inspect dialog";
    }
    // Off any word Add Watch has nothing to add; Inspect still opens its
    // dialog to type an expression in.
    memo->SetCaretPos(int(memo->text().indexOf("        Worker worker")) + 2);
    {
        TMenuItems items = menuItems();
        EXPECT_TRUE(items.inspect->isEnabled());
        EXPECT_FALSE(items.watch->isEnabled());
        EXPECT_TRUE(items.watch->toolTip().contains("No word at the cursor")) << items.watch->toolTip().toStdString();
    }

    ASSERT_TRUE(WaitUntil([&] { return Enabled("StopDebuggingA"); }, 30000));
    Action("StopDebuggingA")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !session.IsDebugging(); }, 60000)) << ui->texts.join("|").toStdString();
}

// One stop with four threads of the App in four states: main asleep while
// it holds a lock, a thread blocked on that lock, one waiting for a notify
// and the worker that stopped at its breakpoint. The Threads view shows
// each one's state, and the image on the stopped one alone.
TEST_F(JavaSimulatorRun, TheThreadsViewShowsEachThreadsStateAtAStop)
{
    const char *src = "public class Hello {\n"
                      "    static final Object lock = new Object();\n"
                      "    static final Object signal = new Object();\n"
                      "    static int count;\n"
                      "    public static void main(String[] args) throws InterruptedException {\n"
                      "        synchronized (lock) {\n"
                      "            new Waiter().start();\n"
                      "            new Blocked().start();\n"
                      "            new Stopper().start();\n"
                      "            Thread.sleep(600000);\n"
                      "        }\n"
                      "    }\n"
                      "}\n"
                      "class Waiter extends Thread {\n"
                      "    public void run() {\n"
                      "        synchronized (Hello.signal) {\n"
                      "            try { Hello.signal.wait(); } catch (InterruptedException e) { }\n"
                      "        }\n"
                      "    }\n"
                      "}\n"
                      "class Blocked extends Thread {\n"
                      "    public void run() {\n"
                      "        synchronized (Hello.lock) {\n"
                      "            Hello.count++;\n"
                      "        }\n"
                      "    }\n"
                      "}\n"
                      "class Stopper extends Thread {\n"
                      "    public void run() {\n"
                      "        try { Thread.sleep(200); } catch (InterruptedException e) { }\n"
                      "        Hello.count += 2;\n"
                      "    }\n"
                      "}\n";
    TJavaIDEFrame *frame = BuildAndStopAt(src, 30);
    ASSERT_NE(frame, nullptr);
    TJavaDebugger &session = frame->Debugger();
    TJavaDebugViews *views = frame->DebugViews();
    ASSERT_NE(views, nullptr);
    EXPECT_EQ(session.StopLine(), 31);

    QTreeWidget *threads = views->ThreadsLV();
    const auto rows = [&] {
        QStringList out;
        for (int i = 0; i < threads->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = threads->topLevelItem(i);
            out << QStringLiteral("%1 %2 %3%4")
                       .arg(item->text(0), item->text(1), item->text(2), item->icon(0).isNull() ? "" : " (image)");
        }
        return out.join(" | ").toStdString();
    };
    // The main thread's object is of the library's thread class.
    const std::string expected = "1 Sleep java/lang/Thread | 2 Wait notify Waiter | 3 Wait lock Blocked | "
                                 "4 Running Stopper (image)";
    EXPECT_EQ(rows(), expected);
    ASSERT_NE(threads->currentItem(), nullptr);
    EXPECT_EQ(threads->currentItem()->text(0), "4");
    EXPECT_EQ(views->CallStackCB()->currentText(), "4: Stopper");

    // Each thread's stack says where its state comes from.
    const auto topFrame = [&](int thread) {
        views->CallStackCB()->setCurrentIndex(thread);
        session.ShowCallStack();
        QTreeWidget *stack = views->CallStackLV();
        return stack->topLevelItemCount() ? stack->topLevelItem(0)->text(0).toStdString() : std::string();
    };
    EXPECT_EQ(topFrame(0), "void Thread.sleep(int)");
    EXPECT_EQ(topFrame(1), "void Object.wait()");
    EXPECT_EQ(topFrame(2), "void Blocked.run()");
    EXPECT_EQ(topFrame(3), "void Stopper.run()");

    // Read again as the view's focus asks for it: the same states.
    threads->setFocus();
    session.UpdateThreads();
    EXPECT_EQ(rows(), expected);

    ASSERT_TRUE(WaitUntil([&] { return Enabled("StopDebuggingA"); }, 30000));
    Action("StopDebuggingA")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !session.IsDebugging(); }, 60000)) << ui->texts.join("|").toStdString();
}
