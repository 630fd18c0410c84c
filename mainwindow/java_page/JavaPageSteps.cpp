#include "mainwindow/java_page/JavaPageSteps.h"

#include "document/Project.h"
#include "device/session/DeviceComm.h"
#include "foundation/Error.h"
#include "foundation/DialogFolders.h"
#include "java/build/JavaCompiler.h"
#include "java/model/JavaDeviceSession.h"
#include "java/model/JavaIDECore.h"
#include "java/editor/JavaSourceFrame.h"
#include "java/editor/JavaTab.h"
#include "java/ide/JavaIDE.h"
#include "java/ide/JavaTabList.h"
#include "java/panels/OutputPanel.h"
#include "mainwindow/ActivationSteps.h"
#include "mainwindow/FileDropTarget.h"
#include "mainwindow/java_page/JavaPageCommands.h"
#include "mainwindow/java_page/JavaEditBar.h"
#include "java/ide/JavaIDEFrame.h"
#include "java/ide/JavaProjectTree.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/device_page/ProjectActions.h"
#include "mainwindow/dialogs/TextFind.h"
#include "mainwindow/dialogs/TextFindLink.h"
#include "java/ide/SyntFindReplaceDialog.h"
#include "mainwindow/ribbon/DockLayouts.h"
#include "mainwindow/ribbon/FieldConventions.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "foundation/FlagScope.h"
#include "foundation/UserInteraction.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/BatchInputGate.h"
#include "ui/FileDialogScope.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/Ribbon.h"
#include "ui/memo/SyntaxMemo.h"
#include "project/Device.h"
#include "project/EEProm.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QMainWindow>
#include <QObject>
#include <QXmlStreamReader>
#include <QPointer>
#include <array>
#include <memory>

namespace {

// The longest the window waits for a reboot's worker before it closes.
constexpr int kRebootCloseBoundMs = 8000;

// "Project files (*.jproj)|*.jproj|All Files (*.*)|*.*" as the dialog's
// filters; "*.*" would hide the files without a dot.
QStringList QtFilters(const QString &pairs)
{
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString title = parts[i];
        const qsizetype open = title.indexOf(QLatin1String(" ("));
        if (open >= 0)
            title.truncate(open);
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        patterns.replace(QLatin1String("*.*"), QLatin1String("*"));
        filters << title + QLatin1String(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}

// The App's view of the main window until the IDE frame brings its panels:
// the open project, its modified flag and the question for a new project.
class TMainJavaAppView : public IJavaAppView {
public:
    explicit TMainJavaAppView(TMForm &form) : form_(&form) {}
    bool IsProjectOpen() const override { return form_ && form_->Project() && form_->Project()->is_open; }
    QString ProjectFileName() const override
    {
        return IsProjectOpen() ? form_->Project()->file_name : QString();
    }
    bool IsProjectModified() const override { return form_ && form_->EEProm() && form_->EEProm()->modified; }
    void SetProjectModified(bool modified) override
    {
        if (form_ && form_->EEProm())
            form_->EEProm()->SetModified(modified);
    }
    bool AskAutoCreateProject(const QString &reason) override
    {
        if (IsProjectOpen())
            return true;
        TProjectActions *actions = form_ ? form_->ProjectActions() : nullptr;
        return actions && actions->AskAutoCreateProject(reason);
    }
    // A build shows its output panel.
    void ActivateJavaPage() override
    {
        if (QDockWidget *dock = ide ? ide->Panel(QStringLiteral("OutputLDP")) : nullptr) {
            dock->show();
            dock->raise();
        }
    }
    void ShowJavaPageAfterNewProject() override {}
    // The status bar's memory figure and File > Info count the project as
    // it is now.
    void BinaryEmptied() override
    {
        if (form_ && form_->EEProm())
            form_->EEProm()->DataChanged();
    }

    // The editor tabs.
    bool IsFileOpenInTab(const QString &path) const override
    {
        return ide && ide->Tabs()->GetJavaTab(path, QString());
    }
    bool IsTabModified(const QString &path) const override
    {
        TJavaTab *tab = ide ? ide->Tabs()->GetJavaTab(path, QString()) : nullptr;
        return tab && tab->IsModified();
    }
    void OpenTab(const QString &path) override
    {
        if (!ide)
            return;
        try {
            ide->Tabs()->OpenJavaTab(path);
        } catch (const std::exception &) {
            ShowMsgBox(QStringLiteral("File error\fCouldn't open file.\nPlease make sure the Java file has not been "
                                      "deleted or moved."),
                       MB_ICONHAND | MB_OK);
        }
    }
    void CloseAllTabs() override
    {
        if (ide)
            ide->Tabs()->CloseAllJavaTabs(nullptr);
    }
    bool SaveAllOpenFiles() override { return !ide || ide->SaveAllOpenFiles(false) == 1; }
    void ClearBuildOutput() override
    {
        if (output)
            output->ClearOutput();
    }

    // The App tree.
    bool HasTree() const override { return tree; }
    void ShowTree() override
    {
        if (QDockWidget *dock = ide ? ide->Panel(QStringLiteral("ProjectLDP")) : nullptr)
            dock->show();
    }
    void ResetTree() override
    {
        if (tree)
            tree->Reset();
    }
    void SetAppCaption(const QString &name) override
    {
        if (tree)
            tree->SetAppCaption(name);
    }
    void AddFileNode(const TJavaFile &file) override
    {
        if (tree)
            tree->AddFileNode(file);
    }
    void RemoveFileNode(const TJavaFile &file) override
    {
        if (tree)
            tree->RemoveFileNode(file);
    }
    void ClearFileNodes() override
    {
        if (tree)
            tree->ClearFileNodes();
    }
    bool SetMainClassNode(const QString &path) override { return tree && tree->SetMainClassNode(path); }
    QStringList SelectedFiles() const override { return tree ? tree->GetSelectedFiles() : QStringList(); }

    // The .jproj dialogs.
    QString AskExportFileName(const QString &folder, const QString &name, const QString &filter) override
    {
        QFileDialog dialog(form_, QStringLiteral("Save File"), DialogStartFolder(folder));
        dialog.setObjectName(QStringLiteral("ExportJavaAppSD"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(QtFilters(filter));
        dialog.setDefaultSuffix(QStringLiteral("jproj"));
        dialog.selectFile(name);
        return RunDialog(dialog);
    }
    QString AskImportFileName(const QString &filter) override
    {
        QFileDialog dialog(form_, QStringLiteral("Load Java File"), DialogStartFolder());
        dialog.setObjectName(QStringLiteral("ImportJavaAppOD"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(QtFilters(filter));
        return RunDialog(dialog);
    }

    QPointer<TOutputPanel> output;
    QPointer<TJavaIDE> ide;
    QPointer<TJavaProjectTree> tree;

private:
    static QString RunDialog(QFileDialog &dialog)
    {
        TFileDialogScope scope;
        CloseCompletersWithDialog(dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().first();
    }

    QPointer<TMForm> form_;
};

// The program's device session as the App's device check sees it.
class TMainJavaDeviceSession : public IJavaDeviceSession {
public:
    explicit TMainJavaDeviceSession(TDeviceComm &session) : session_(session) {}
    TCommands &Commands() override { return session_.Commands(); }
    bool ListenMode() const override { return session_.ListenMode(); }
    void SetListenMode(bool on) override { session_.SetListenMode(on); }

private:
    TDeviceComm &session_;
};

// Keeps the core and its view with the form.
class TJavaIdeHolder : public QObject {
public:
    explicit TJavaIdeHolder(TMForm &form) : QObject(&form), view(form)
    {
        setObjectName(QStringLiteral("JavaIdeHolder"));
        core.Project().SetView(&view);
        if (TDeviceComm *session = form.DeviceComm()) {
            device = std::make_unique<TMainJavaDeviceSession>(*session);
            core.Project().SetDeviceSession(device.get());
        }
    }
    ~TJavaIdeHolder() override
    {
        // The IDE's tabs and panels go while the core they show still exists.
        delete view.ide.data();
        core.Project().SetBuilder(nullptr);
    }
    TMainJavaAppView view;
    std::unique_ptr<TMainJavaDeviceSession> device;
    TJavaIDECore core;
    std::unique_ptr<TJavaCompiler> compiler;
};

// The build's Output panel in the form's dock site and the compiler that
// writes to it. Without the class library beside the program there is no
// compiler, and a build says so.
void InstallBuilder(TMForm &form, TJavaIdeHolder &holder)
{
    auto *panel = new TOutputPanel;
    holder.view.ide->Panel(QStringLiteral("OutputLDP"))->setWidget(panel);
    holder.view.output = panel;
    TJavaProject *project = &holder.core.Project();
    QPointer<TJavaIDE> ide = holder.view.ide;
    panel->OnShowSource = [project, ide](const QString &file, int line, int column) {
        project->View().OpenTab(file);
        TJavaTab *tab = ide ? ide->Tabs()->GetJavaTab(QDir::cleanPath(QFileInfo(file).absoluteFilePath()), QString()) : nullptr;
        if (tab && line >= 0)
            tab->Frame()->HighlightError(line, column);
    };
    panel->OnShowClass = [project](const QString &className) {
        const QString file = project->ClassSourceFile(className);
        if (!file.isEmpty())
            project->View().OpenTab(file);
    };
    try {
        holder.compiler = std::make_unique<TJavaCompiler>(*project, holder.core.Binaries(), holder.core.BinariesMutex(), panel);
    } catch (const EVylaError &) {
        return;
    }
    TJavaIDECore *core = &holder.core;
    TMForm *owner = &form;
    holder.compiler->OnDataChanged = [core, owner] {
        TEEProm *eeprom = owner->EEProm();
        if (!eeprom)
            return;
        // The image is made afresh before the next write or digest check,
        // also when the build gave the bytes the project file holds: the
        // image may have been made while the build had emptied the binary.
        eeprom->rebuild_needed = true;
        if (core->IsJavaEnabled())
            eeprom->DataChanged();
    };
    project->SetBuilder(holder.compiler.get());
}

// The actions of the Java page. The File ones work here; the others come
// with the build, debug and editor commands and stay disabled until then.
struct TJavaActionInfo {
    const char *name;
    const char *caption;
    QKeyCombination key;
};
const TJavaActionInfo kJavaActions[] = {
    {"SaveActiveFileA", "Save", Qt::CTRL | Qt::Key_S},
    {"SaveActiveFileAsA", "Save &As", {}},
    {"SaveAllA", "Sa&ve All", {}},
    {"LoadFileA", "&Load File", {}},
    {"CloseFileA", "&Close File", {}},
    {"NewTabA", "&New", {}},
    {"RunA", "Run", Qt::Key_F5},
    {"StepOverA", "Step Over", Qt::Key_F6},
    {"StepIntoA", "Step Into", Qt::Key_F7},
    {"StepOutA", "Step Out", Qt::Key_F8},
    {"StopDebuggingA", "Stop", Qt::SHIFT | Qt::Key_F5},
    {"PauseProgramA", "Pause", {}},
    {"ToggleBreakpointA", "&Toggle Breakpoint", {}},
    {"OpenBreakpointListA", "Open &Breakpoint List", {}},
    {"ClearAllBreakpointsA", "&Clear All Breakpoints", {}},
    {"ClearInvalidBreakpointsA", "Clear &Invalid Breakpoints", {}},
    {"AddWatchA", "&Add Watch", {}},
    {"EditWatchA", "&Edit", {}},
    {"EnableSuspendWatchA", "Enable/&Suspend Watch", {}},
    {"DeleteWatchA", "&Delete", {}},
    {"OpenInspectMenuA", "Open &Inspect Menu", {}},
    {"InspectModifyA", "&Inspect / Modify", {}},
    {"ShowMemoryStatusA", "Memory Status", {}},
    {"BuildA", "Build", Qt::CTRL | Qt::Key_F7},
    {"DeployA", "&Deploy", Qt::CTRL | Qt::Key_D},
    {"StartA", "&Start", Qt::CTRL | Qt::Key_F5},
    {"ClearJavaProjectA", "&Remove", {}},
    {"SaveJavaProjectA", "Export", {}},
    {"LoadJavaProjectA", "Import", {}},
    {"GetHelpA", "Help", Qt::Key_F1},
    {"CreateNewJavaProjectA", "&New Java App", {}},
    {"RenameJavaProjectA", "Re&name", {}},
    {"CreateNewEmptyJavaProjectA", "New &empty Java App", {}},
    {"RebootPanelA", "Reboot", {}},
    {"NewProjectTabA", "&Add new", {}},
    {"CleanJavaProjectA", "&Clean Java App", {}},
    {"TerminateVM", "&Terminate Java VM", {}},
    {"AddJavaFilesA", "&Add", {}},
    {"NewVYLAProjectA", "Create new Vyla project", {}},
};

struct TJavaButtonInfo {
    const char *bar;
    const char *name;
    const char *action;
    const char *hint;
};
const TJavaButtonInfo kJavaButtons[] = {
    {"ProjectATB", "LoadProjectAGB", "LoadJavaProjectA", "Import Java App from *.jproj - file."},
    {"ProjectATB", "SaveProjectAGB", "SaveJavaProjectA", "Export Java App to *.jproj - file."},
    {"ProjectATB", "CreateNewJavaProjectAGB", "CreateNewJavaProjectA", "Create new Java App and add it to the project."},
    {"ProjectATB", "RebootAGB", "RebootPanelA",
     "Reboot Firmware. If the Java VM is running it will be stopped or a dialog is opened (see Program Options)."},
    {"ProjectATB", "BuildAGB", "BuildA", "Compile and link current Java Binary."},
    {"ProjectATB", "StartAGB", "StartA", "Start Java Binary without debugger."},
    {"DebugATB", "StepIntoAGB", "StepIntoA",
     "Step into method at actual code line. Start and stop at first line when debugger is not running yet."},
    {"DebugATB", "StepOutAGB", "StepOutA", "Step out one level."},
    {"DebugATB", "StepOverAGB", "StepOverA", "Step over actual code line."},
    {"DebugATB", "CloseProjectAGB", "StopDebuggingA", "Terminate code execution and stop the debugger."},
    {"DebugATB", "RunAGB", "RunA",
     "Start Java Binary in debug mode. Java Binary will be compiled and deployed if necessary."},
    {"DebugATB", "AddWatchAGB", "AddWatchA", "Open Add Watch dialog."},
    {"DebugATB", "PauseProgramAGB", "PauseProgramA", "Pause Java Binary execution. Continue pressing Run button."},
    {"DebugATB", "BreakpointsAGB", "ToggleBreakpointA", "Add or remove breakpoint at actual line."},
    {"DebugATB", "MemoryStatusAGB", "ShowMemoryStatusA", "Show information about memory and heap."},
    {"FileATB", "NewTabAGB", "NewProjectTabA", "Create new Java file and add it to Java App."},
    {"FileATB", "JavaFileLoadAGB", "LoadFileA", "Load Java file into new tab."},
    {"FileATB", "JavaFileSaveAGB", "SaveActiveFileA", "Save content of active Java source tab."},
};

// The six File actions: what they do and when they may.
void BindFileActions(TMForm &form, TJavaIDE &ide, const std::map<QString, TKitAction *> &actions)
{
    QPointer<TJavaIDE> guard(&ide);
    TMForm *owner = &form;
    auto onPage = [owner] { return owner->GetRibbonPageIndex() == RibbonPage::Java; };
    auto withTabs = [guard, onPage] { return onPage() && guard && !guard->Tabs()->Tabs().empty(); };
    auto bind = [&](const char *name, std::function<void(TJavaTabList &)> run, std::function<bool()> enabled) {
        TKitAction *action = actions.at(QString::fromLatin1(name));
        action->OnExecute = TNotifyEvent([guard, run](QObject *) {
            if (guard)
                run(*guard->Tabs());
        });
        action->OnUpdate = TNotifyEvent([action, enabled](QObject *) { action->setEnabled(enabled()); });
    };
    bind("SaveActiveFileA", [](TJavaTabList &t) { t.SaveActiveFile(false); }, withTabs);
    bind("SaveActiveFileAsA", [](TJavaTabList &t) { t.SaveActiveFile(true); }, withTabs);
    bind("SaveAllA", [](TJavaTabList &t) { t.SaveAllOpenFiles(true); }, withTabs);
    bind("LoadFileA", [](TJavaTabList &t) { t.LoadFilesWithDialog(); }, onPage);
    bind("CloseFileA", [](TJavaTabList &t) { t.CloseActiveTab(); }, withTabs);
    bind("NewTabA", [](TJavaTabList &t) { t.NewJavaTab(); }, onPage);
}

TRibbonPage *CreateJavaRibbonPage(TMForm &form, TJavaIDE &ide, std::map<QString, TKitAction *> &actions)
{
    for (const TJavaActionInfo &info : kJavaActions) {
        auto *action = new TKitAction(QString::fromLatin1(info.caption), &form);
        action->setObjectName(QString::fromLatin1(info.name));
        action->setEnabled(false);
        action->OnUpdate = TNotifyEvent([action](QObject *) { action->setEnabled(false); });
        form.AddAction(action);
        actions[action->objectName()] = action;
    }
    BindFileActions(form, ide, actions);

    auto *page = new TRibbonPage(QStringLiteral("Java"));
    page->setObjectName(QStringLiteral("JavaAP"));
    std::map<QString, TRibbonToolBar *> bars;
    const std::pair<const char *, const char *> barInfo[] = {
        {"ProjectATB", "Java App"}, {"DebugATB", "Debug"}, {"EditATB", "Edit"}, {"FileATB", "File"},
        {"DebuggingToolbarATB", "Debugging Toolbar"}};
    for (const auto &[name, caption] : barInfo)
        bars[QString::fromLatin1(name)] = AddRibbonGroup(page, QString::fromLatin1(name), QString::fromLatin1(caption));
    for (const TJavaButtonInfo &b : kJavaButtons) {
        TKitAction *action = actions.at(QString::fromLatin1(b.action));
        TGlowButton *button = AddRibbonButton(bars.at(QString::fromLatin1(b.bar)), QString::fromLatin1(b.name),
                                              action->text().remove(QLatin1Char('&')), false);
        button->SetAction(action);
        button->SetOfficeHint({action->text().remove(QLatin1Char('&')), {QString::fromLatin1(b.hint)}, QPixmap()});
    }
    // The developers' tools: plain buttons, the bar hidden and disabled.
    const std::array<std::array<const char *, 3>, 3> tools = {{
        {"HTMLExport", "HTMLExport", "Export Selection to HTML"},
        {"AddNativeFctsB", "Add native", "Add native Functions to Firmware and Java Library"},
        {"Button1", "Whatever", "Use this Button for whatever you like"},
    }};
    for (const auto &[name, caption, hint] : tools) {
        TGlowButton *button = AddRibbonButton(bars.at(QStringLiteral("DebuggingToolbarATB")), QString::fromLatin1(name),
                                              QString::fromLatin1(caption), false);
        button->SetOfficeHint({QString::fromLatin1(caption), {QString::fromLatin1(hint)}, QPixmap()});
    }
    InstallJavaEditBar(form, ide, *bars.at(QStringLiteral("EditATB")), actions);
    bars.at(QStringLiteral("DebuggingToolbarATB"))->setVisible(false);
    bars.at(QStringLiteral("DebuggingToolbarATB"))->setEnabled(false);
    return page;
}

// The share of the page the output panels' group takes below the editor,
// its tab bar included.
constexpr int kBottomGroupShareDivisor = 3;

void GiveBottomGroupItsShare(QMainWindow *site, QDockWidget *output)
{
    if (!site || !output || output->isHidden() || output->isFloating() ||
        site->dockWidgetArea(output) != Qt::BottomDockWidgetArea)
        return;
    // A request for a panel of a tabbed group sizes the whole dock area,
    // its tab bar included.
    site->resizeDocks({output}, {site->height() / kBottomGroupShareDivisor}, Qt::Vertical);
    site->layout()->activate();
}

// The Java layout file: the user's copy, else the shipped default.
void BindLayout(TMForm &form, TJavaIDE &ide)
{
    QPointer<TJavaIDE> guard(&ide);
    TMForm *owner = &form;
    auto hooks = [guard] {
        TDockLayoutHooks h;
        h.writeAppInfo = [guard](QXmlStreamWriter &w) {
            if (guard)
                guard->WriteAppInfo(w);
        };
        h.readAppInfo = [guard](QXmlStreamReader &r) {
            if (guard)
                guard->ReadAppInfo(r);
            else
                r.skipCurrentElement();
        };
        return h;
    };
    // What this run wrote last: a later visit whose file still holds it
    // finds the site as the file describes it and reads nothing.
    struct TWritten {
        QDateTime time;
        qint64 size = -1;
        bool defaultLoaded = false;
    };
    auto written = std::make_shared<TWritten>();
    auto stampOf = [](const QString &path) {
        const QFileInfo info(path);
        return std::make_pair(info.exists() ? info.lastModified() : QDateTime(), info.exists() ? info.size() : -1);
    };
    ide.LoadLayout = [guard, owner, hooks, written, stampOf](bool first) {
        if (!guard)
            return;
        const QString user = DockLayouts::UserLayoutPath(QStringLiteral("JavaIDE"));
        if (!first && written->size >= 0 && stampOf(user) == std::make_pair(written->time, written->size))
            return;
        if (DockLayouts::LoadUser(guard->Site(), user, TJavaIDE::DesignedPanelNames(), hooks()))
            return;
        try {
            DockLayouts::LoadDefault(guard->Site(),
                                     DockLayouts::DefaultLayoutPath(owner->LayoutConfigFolder(), QStringLiteral("JavaIDE")),
                                     ScaleToFormDpi(owner, 96), hooks());
            written->defaultLoaded = true;
        } catch (const std::exception &) {
            // A broken default: the panels stay where they are.
        }
    };
    // A default layout's widths apply once the panels stand on screen.
    ide.PanelsShown = [guard, written] {
        if (!guard || !written->defaultLoaded)
            return;
        written->defaultLoaded = false;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QMainWindow *site = guard->Site();
        DockLayouts::FitDefaultWidths(site);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // On a small screen, or at a large scale, the side panels keep a
        // share of the site rather than their width: the editor keeps most
        // of it.
        QList<QDockWidget *> sides;
        QList<int> widths;
        for (QDockWidget *dock : guard->DesignedPanels()) {
            if (dock->isHidden() || dock->isFloating())
                continue;
            const Qt::DockWidgetArea area = site->dockWidgetArea(dock);
            if ((area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea) && dock->width() > site->width() / 6) {
                sides << dock;
                widths << site->width() / 6;
            }
        }
        if (!sides.isEmpty())
            site->resizeDocks(sides, widths, Qt::Horizontal);
        // The output panels' group (the build's output, the console) gets
        // a third of the page, its tabs included: a build's messages or a
        // program's output read a screenful at a time.
        GiveBottomGroupItsShare(site, guard->Panel(QStringLiteral("OutputLDP")));
        // The first of each tabbed group is in front.
        for (const char *name : {"OutlineLDP", "OutputLDP"})
            if (QDockWidget *dock = guard->Panel(QString::fromLatin1(name)))
                dock->raise();
    };
    ide.SaveLayout = [guard, hooks, written, stampOf] {
        if (!guard)
            return;
        const QString user = DockLayouts::UserLayoutPath(QStringLiteral("JavaIDE"));
        DockLayouts::Save(guard->Site(), user, QStringLiteral("JavaIDE"), guard->DesignedPanels(), hooks());
        std::tie(written->time, written->size) = stampOf(user);
    };
}

// Files dropped on the Java panels, the document area and the active memo.
void AttachDropTargets(TMForm &form, TJavaIDE &ide)
{
    QPointer<TJavaIDE> guard(&ide);
    TMForm *owner = &form;
    auto attach = [guard, owner](QWidget *control) {
        auto *target = new TFileDropTarget(control, dt_javaFiles);
        target->setObjectName(QStringLiteral("JavaDropTarget"));
        target->AcceptTest = [](const QStringList &files) { return TJavaProject::CanAcceptFiles(files); };
        target->OnProjectDrop = [owner](const QStringList &files) { return owner->OpenDroppedProject(files); };
        target->OnDrop = [guard](const QStringList &files) {
            if (!guard)
                return;
            if (files.size() == 1 && TJavaProject::GetFileKind(files.first()) == QLatin1String(".jproj")) {
                guard->Project().ImportJavaApp(files.first());
                return;
            }
            guard->Tabs()->OpenJavaFiles(files);
        };
        return target;
    };
    for (QDockWidget *dock : ide.DesignedPanels())
        if (dock->objectName() != QLatin1String("ProjectLDP"))
            attach(dock);
    attach(ide.Tabs());
    // The active memo's target moves with the active tab.
    auto memoTarget = std::make_shared<QPointer<TFileDropTarget>>();
    QObject::connect(&ide, &TJavaIDE::ActiveTabChanged, &ide, [attach, memoTarget](TJavaTab *tab) {
        delete memoTarget->data();
        if (tab)
            *memoTarget = attach(tab->GetMemo());
    });
}

// Find, replace and search in files through the program's find window,
// whose "Find in Files" page is open only from the Java page. The window is
// made on first use, as the editors do.
void BindFindWindow(TMForm &form, TJavaIDE &ide)
{
    QPointer<TJavaIDE> guard(&ide);
    TMForm *owner = &form;
    ide.FindReplace()->SetTextFind(MakeTextFindLink([owner] {
        if (!TextFind())
            new TTextFind(owner);
        return TextFind();
    }));
    auto *action = new TKitAction(QObject::tr("Search in Files"), &form);
    action->setObjectName(QStringLiteral("SearchInFilesA"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    action->OnUpdate = TNotifyEvent([action, guard, owner](QObject *) {
        action->setEnabled(guard && guard->JavaAvailable() && owner->GetRibbonPageIndex() == RibbonPage::Java);
    });
    action->OnExecute = TNotifyEvent([guard](QObject *) {
        if (guard)
            guard->FindReplace()->SearchInFiles();
    });
    form.AddAction(action);
}

void InstallIde(TMForm &form, TJavaIdeHolder &holder)
{
    auto *ide = new TJavaIDE(holder.core, form.centralWidget());
    holder.view.ide = ide;
    TMForm *owner = &form;
    ide->IsProjectOpen = [owner] { return owner->Project() && owner->Project()->is_open; };
    ide->ControllerSupportsJava = [owner] {
        TDevice *device = owner->Device();
        if (!device)
            return false;
        device->EffectiveModel();
        return TEEProm::SupportsFeature(device->project_model, 11);
    };
    ide->ControllerName = [owner] {
        TDevice *device = owner->Device();
        return device ? QString::fromLatin1(TEEProm::GetControllerName(device->target_family, device->project_model))
                      : QString();
    };
    ide->DataChanged = [owner] {
        if (owner->EEProm())
            owner->EEProm()->DataChanged();
    };
    // A tab's file joins the App only while the target runs Java.
    ide->Tabs()->IsJavaAvailable = [ide] { return ide->JavaAvailable(); };
    form.SetJavaSite(ide->Site());
    BindLayout(form, *ide);
    AttachDropTargets(form, *ide);
    BindFindWindow(form, *ide);
}

// The page, its keys and the main window's hooks.
void InstallJavaPage(TMForm &form, TJavaIDE &ide)
{
    std::map<QString, TKitAction *> actions;
    TRibbonPage *page = CreateJavaRibbonPage(form, ide, actions);
    QPointer<TJavaIDEFrame> frame = InstallJavaCommands(form, ide, actions, *page);
    TRibbonPageHooks hooks;
    QList<QKeySequence> keys;
    for (const TJavaActionInfo &info : kJavaActions)
        if (info.key.key() != Qt::Key_unknown && info.key.toCombined() != 0) {
            hooks.pageShortcuts.push_back({actions.at(QString::fromLatin1(info.name)), QKeySequence(info.key)});
            keys << QKeySequence(info.key);
        }
    TJavaSourceFrame::SetPageKeys(keys);
    // Ctrl+S saves the active tab on this page and the project elsewhere.
    TMForm *owner = &form;
    hooks.enter = [owner, frame](bool) {
        if (TKitAction *save = owner->FindAction(QStringLiteral("SaveProjectA")))
            save->setShortcut(QKeySequence());
        if (frame)
            frame->EnterPage();
    };
    hooks.leave = [owner, frame](int, bool) {
        if (TKitAction *save = owner->FindAction(QStringLiteral("SaveProjectA")))
            save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        if (frame)
            frame->LeavePage();
    };
    form.AddRibbonPage(RibbonPage::Java, page, std::move(hooks));

    QPointer<TJavaIDE> guard(&ide);
    TJavaIdeHooks java = form.JavaIdeHooks();
    java.CanChangeRibbonPage = [guard](int to) { return !guard || guard->CanChangeRibbonPage(to); };
    java.ActivateJavaPage = [guard] {
        if (guard)
            guard->ActivateJavaPage();
    };
    java.DeactivateJavaPage = [guard] {
        if (guard)
            guard->DeactivateJavaPage(false);
    };
    java.IsDebugging = [guard] { return guard && guard->IsDebugging(); };
    java.SaveAllOpenFilesOnExit = [guard] {
        if (!guard)
            return true;
        if (guard->SaveAllOpenFilesOnExit() == 2)
            return false;
        guard->DeactivateJavaPage(true);
        return true;
    };
    form.SetJavaIdeHooks(std::move(java));

    // The program's focus: changed files come back in, modified ones may go
    // out; nothing once the IDE has closed.
    TActivationSteps &activation = form.Activation();
    auto activate = std::move(activation.OnActivate);
    // The switches are the frame's, as Program Options set them.
    activation.OnActivate = [guard, activate] {
        if (activate)
            activate();
        if (guard && !guard->IsClosed())
            guard->ReloadJavaTabs();
    };
    auto deactivate = std::move(activation.OnDeactivate);
    activation.OnDeactivate = [guard, frame, deactivate] {
        if (deactivate)
            deactivate();
        if (guard && !guard->IsClosed() && frame && frame->options.AutoSaveFilesOnLooseFocus)
            guard->SaveAllOpenFiles(false);
    };
}

TJavaIdeHolder *HolderOf(TMForm &form)
{
    return form.findChild<TJavaIdeHolder *>(QStringLiteral("JavaIdeHolder"), Qt::FindDirectChildrenOnly);
}

} // namespace

TJavaIDECore *JavaIdeCoreOf(TMForm &form)
{
    TJavaIdeHolder *holder = HolderOf(form);
    return holder ? &holder->core : nullptr;
}

void RegisterJavaPageSteps()
{
    TMForm::RegisterStep(QStringLiteral("FormCreate"), QStringLiteral("TJavaIDE"), [](TMForm &form) {
        if (HolderOf(form))
            return true;
        auto *holder = new TJavaIdeHolder(form);
        TJavaIDECore *core = &holder->core;
        TMForm *owner = &form;
        // Java is there for the targets whose model runs the VM.
        core->SetJavaAvailableQuery([owner] {
            TDevice *device = owner->Device();
            if (!device)
                return false;
            device->EffectiveModel();
            return TEEProm::SupportsFeature(device->project_model, 11);
        });
        SetJavaAppProvider(core);
        InstallIde(form, *holder);
        InstallBuilder(form, *holder);
        InstallJavaPage(form, *holder->view.ide);
        holder->view.tree = JavaTreeOf(form);

        // A new project replaces the App without a question.
        QPointer<TJavaIDEFrame> frame = JavaFrameOf(form);
        auto remove = [core, frame] {
            if (frame)
                frame->RemoveJavaApp(false);
            else
                core->RemoveJavaApp();
        };
        TJavaIdeHooks hooks = form.JavaIdeHooks();
        hooks.AskBuildBeforeProjectWrite = [core] { return core->AskBuildBeforeWriteAction(); };
        hooks.RemoveJavaApp = remove;
        form.SetJavaIdeHooks(std::move(hooks));
        if (TProjectActions *actions = form.ProjectActions())
            actions->RemoveJavaApp = remove;
        return true;
    });
    // A reboot of the panel under way ends before the window closes: its
    // worker talks to the device link, which goes with the window. The
    // window waits for it with the busy pop-up, for a while at most; Esc
    // ends the wait at once. A worker waited out is told to stop, and the
    // window closes once it has.
    TMForm::RegisterStep(QStringLiteral("CloseQuery"), QStringLiteral("panel reboot"), [](TMForm &form) {
        TJavaIDEFrame *frame = JavaFrameOf(form);
        if (!frame || !frame->IsRebootJobRunning())
            return true;
        // A second close while the first one waits is the first one's.
        static bool waiting = false;
        if (waiting)
            return false;
        TFlagScope closing(waiting);
        // Meanwhile the user's input reaches nothing but a box the reboot
        // shows; Esc ends the wait.
        bool cancelled = false;
        TUserInputHold hold([&cancelled] { cancelled = true; }, false, true);
        IUserInteraction *ui = GetUserInteraction();
        if (ui)
            ui->ShowBusy(QStringLiteral("Closing after the Vyla panel's reboot... (Esc: close now)"));
        frame->WaitForRebootJob(kRebootCloseBoundMs, [&cancelled] { return cancelled; }, true);
        if (ui)
            ui->HideBusy();
        return true;
    });
    // The options dialog comes after the IDE: its Java page joins then.
    TMForm::RegisterStep(QStringLiteral("FormCreate"), QStringLiteral("File page"), [](TMForm &form) {
        AttachJavaOptions(form);
        return true;
    });
    TMForm::RegisterStep(QStringLiteral("FormDestroy"), QStringLiteral("TJavaIDE"), [](TMForm &form) {
        TJavaIdeHolder *holder = HolderOf(form);
        if (!holder)
            return true;
        if (GetJavaAppProvider() == &holder->core)
            SetJavaAppProvider(nullptr);
        UninstallJavaCommands(form);
        TJavaIdeHooks hooks = form.JavaIdeHooks();
        hooks.AskBuildBeforeProjectWrite = nullptr;
        hooks.RemoveJavaApp = nullptr;
        hooks.CanChangeRibbonPage = nullptr;
        hooks.ActivateJavaPage = nullptr;
        hooks.DeactivateJavaPage = nullptr;
        hooks.IsDebugging = nullptr;
        hooks.SaveAllOpenFilesOnExit = nullptr;
        form.SetJavaIdeHooks(std::move(hooks));
        if (TProjectActions *actions = form.ProjectActions())
            actions->RemoveJavaApp = nullptr;
        form.SetJavaSite(nullptr);
        delete holder;
        return true;
    });
}
