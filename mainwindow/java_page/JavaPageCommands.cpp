/*
 * Wires the Java IDE frame into the main window. InstallJavaCommands creates a TJavaCommandsHolder
 * as a child of the form, found again by object name, which owns the frame's device target, the
 * options adapter, the Pause key watch and the debugger windows. It then binds the named actions
 * to frame commands whose rules come from TJavaIDEFrame::Enabled, builds the ribbon's drop-down
 * menus and wraps each rule with greyed-reason hints. It also installs the App tree and the
 * debugger windows, and fills the form's IDE hooks and the device link hooks with lambdas that
 * check a QPointer to the frame. Later steps wrap the OnUpdate handlers that earlier steps set, so
 * the order matters; UninstallJavaCommands clears the hooks and then deletes the holder.
 */
#include "mainwindow/java_page/JavaPageCommands.h"
#include "mainwindow/java_page/JavaPageViews.h"

#include "device/jobs/FlashIO.h"
#include "device/link/Comm.h"
#include "device/link/LinkHooks.h"
#include "device/link/LinkTime.h"
#include "device/session/DeviceComm.h"
#include "foundation/GuiThread.h"
#include "foundation/ProgramOptions.h"
#include "foundation/UserInteraction.h"
#include "java/ide/JavaIDE.h"
#include "java/debugger/JavaDebugger.h"
#include "java/ide/JavaIDEFrame.h"
#include "java/debugger/JavaDebugger.h"
#include "java/debugger/widgets/SessionDebuggerWindows.h"
#include "mainwindow/java_page/JavaWatchBridge.h"
#include "java/debugger/widgets/SmallWindows.h"
#include "java/ide/JavaDeveloperTools.h"
#include "java/ide/JavaEditorViews.h"
#include "java/ide/JavaProjectTree.h"
#include "java/ide/JavaTabList.h"
#include "java/editor/JavaSourceFrame.h"
#include "java/editor/JavaTab.h"
#include "java/model/JavaIDECore.h"
#include "java/model/JavaProject.h"
#include "mainwindow/FileDropTarget.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/dialogs/FileKinds.h"
#include "document/Project.h"
#include "foundation/DialogFolders.h"
#include "foundation/FileNames.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/device_page/DevicePage.h"
#include "mainwindow/dialogs/MyOptions.h"
#include "mainwindow/device_page/ProjectActions.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "project/EEProm.h"
#include "ui/help/Help.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/PickerControls.h"
#include "ui/kit/Ribbon.h"

#include <QApplication>
#include <QDockWidget>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPointer>

namespace {

// The program's device session and transfer jobs as the frame sees them.
class TMainJavaTarget : public IJavaTarget {
public:
    // Each call goes to the form's device session at the moment of the call. Session()
    // dereferences form_.DeviceComm() directly, so a device session must exist whenever the frame
    // calls in.
    explicit TMainJavaTarget(TMForm &form) : form_(form) {}
    TCommands &Commands() override { return Session().Commands(); }
    bool ListenMode() const override { return Session().ListenMode(); }
    void SetListenMode(bool on) override { Session().SetListenMode(on); }
    bool IsIdle() const override { return Session().IsIdle(); }
    int PortKind() const override { return Session().PortType(); }
    bool PrimaryIsSimulator() const override { return TComm::PrimaryIsSimulator(); }
    bool SimulatorActive() const override { return TDevicePage::LastSimulatorState(); }
    int UsbDeviceIndex() const override { return Session().Comm().UsbDeviceIndex(); }
    int BaudRate() const override { return Session().ComPortBaud(); }
    bool GetPanelMd5(bool &failed) override { return Session().GetPanelMd5(failed); }
    bool VerifyProjectOnPanel() override { return Session().VerifyProjectOnPanel(); }
    bool WriteJavaBinary() override { return Session().WriteJavaBinary(); }
    // Hands out a reference to the flash jobs' completion callback. Without a TFlashIO it returns
    // a function-local static that is cleared on each such call, so anything assigned to it does
    // not last.
    std::function<void(int, bool)> &OnJobDone() override
    {
        static std::function<void(int, bool)> none;
        if (TFlashIO *jobs = form_.FlashIO())
            return jobs->OnJobDone;
        none = nullptr;
        return none;
    }
    void SetSuccessToHandler(bool on) override
    {
        if (TFlashIO *jobs = form_.FlashIO())
            jobs->SuccessToHandler = on;
    }
    bool ConsoleOpen() const override
    {
        TComm *console = TComm::ConsoleChannel();
        return console && console->IsOpen();
    }
    void SetImageOutOfDate() override
    {
        if (TEEProm *eeprom = form_.EEProm())
            eeprom->rebuild_needed = true;
    }

private:
    TDeviceComm &Session() const { return *form_.DeviceComm(); }
    TMForm &form_;
};

// The Pause key cannot be asked for on this system: its presses and
// releases are watched instead.
class TPauseKeyWatch : public QObject {
public:
    using QObject::QObject;
    // True from a Pause key press until its release. Auto-repeated presses are skipped, so holding
    // the key does not make it flicker.
    bool held = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Pause && !key->isAutoRepeat())
                held = event->type() == QEvent::KeyPress;
        }
        // The event always passes on: the filter is installed on the whole application and only
        // watches.
        return QObject::eventFilter(watched, event);
    }
};

// The document area takes the files dragged from the App tree (and no
// other drag of that kind): each opens in a tab, the last one in front.
class TTreeFilesDrop : public QObject {
public:
    // Parented to the area it serves, so it is destroyed with that area; setAcceptDrops is needed
    // or the area never receives drag events.
    TTreeFilesDrop(QWidget *area, TJavaIDE &ide) : QObject(area), ide_(&ide)
    {
        area->setAcceptDrops(true);
        area->installEventFilter(this);
    }

protected:
    // Drags without the App tree's MIME format return false, so the area's own drag and drop
    // handling still sees them.
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QString mime = QString::fromLatin1(kJavaFilesMime);
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (!drag->mimeData()->hasFormat(mime))
                return false;
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            if (!drop->mimeData()->hasFormat(mime))
                return false;
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            if (ide_)
                OpenFiles(QString::fromUtf8(drop->mimeData()->data(mime)).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
            return true;
        }
        default:
            return false;
        }
    }

private:
    // Files open one at a time, and a failure shows a message box before moving on to the next.
    // Only the last tab that opened is brought to the front: dropping A, B and C with B failing
    // leaves C in front.
    void OpenFiles(const QStringList &files)
    {
        TJavaTabList &tabs = *ide_->Tabs();
        TJavaTab *last = nullptr;
        for (const QString &file : files) {
            try {
                if (TJavaTab *tab = tabs.OpenJavaTab(file))
                    last = tab;
            } catch (const std::exception &) {
                ShowMsgBox(QStringLiteral("File error\fCouldn't open file.\nPlease make sure the Java file has not been "
                                          "deleted or moved."),
                           MB_ICONHAND | MB_OK);
            }
        }
        if (last)
            tabs.SelectTab(last);
    }
    QPointer<TJavaIDE> ide_;
};

// The Program Options' Java page edits the frame's flags.
class TFrameJavaOptions : public IJavaOptions {
public:
    // Translates between the options dialog's flag set and the frame's options. With the frame
    // gone, reading gives default flags and writing is ignored.
    explicit TFrameJavaOptions(QPointer<TJavaIDEFrame> frame) : frame_(frame) {}
    TJavaOptionFlags JavaFlags() const override
    {
        TJavaOptionFlags f;
        if (!frame_)
            return f;
        const TJavaIDEOptions &o = frame_->options;
        f.autoLoadFilesOnGetFocus = o.AutoLoadFilesOnGetFocus;
        f.autoSaveFilesOnLooseFocus = o.AutoSaveFilesOnLooseFocus;
        f.autoSaveFilesOnExit = o.AutoSaveFilesOnExit;
        f.stopDebugOnModify = o.StopDebugOnModify;
        f.autoWriteProject = o.AutoWriteProject;
        return f;
    }
    void SetJavaFlags(const TJavaOptionFlags &f) override
    {
        if (!frame_)
            return;
        TJavaIDEOptions &o = frame_->options;
        o.AutoLoadFilesOnGetFocus = f.autoLoadFilesOnGetFocus;
        o.AutoSaveFilesOnLooseFocus = f.autoSaveFilesOnLooseFocus;
        o.AutoSaveFilesOnExit = f.autoSaveFilesOnExit;
        o.StopDebugOnModify = f.stopDebugOnModify;
        o.AutoWriteProject = f.autoWriteProject;
        // The tab list keeps its own copy of the auto-load switch, so it must be updated along
        // with the frame's options.
        frame_->Ide().Tabs()->autoLoadFilesOnGetFocus = f.autoLoadFilesOnGetFocus;
    }

private:
    QPointer<TJavaIDEFrame> frame_;
};

// What the form keeps of the commands.
class TJavaCommandsHolder : public QObject {
public:
    // The frame is created for the given IDE and handed the holder's target. The Pause watch is
    // installed on the whole application so it sees the key whichever widget has focus.
    TJavaCommandsHolder(TMForm &form, TJavaIDE &ide) : QObject(&form), target(form)
    {
        setObjectName(QStringLiteral("JavaCommandsHolder"));
        frame = new TJavaIDEFrame(ide);
        frame->SetTarget(&target);
        javaOptions = std::make_unique<TFrameJavaOptions>(frame);
        pause = new TPauseKeyWatch(this);
        qApp->installEventFilter(pause);
    }
    // Clears each pointer that other objects hold into this holder (the options dialog's adapter,
    // the idle hook, the frame's target and the debugger's windows) before the members themselves
    // are destroyed.
    ~TJavaCommandsHolder() override
    {
        if (TMyOptions *options = TMyOptions::Instance())
            options->SetJavaOptions(nullptr);
        if (TActionUpdater *updater = TActionUpdater::Instance(); updater && idleHook)
            updater->RemoveIdleHook(idleHook);
        if (frame) {
            frame->SetTarget(nullptr);
            if (windows)
                frame->Debugger().SetWindows(nullptr);
        }
    }
    // Declared first, so it is constructed before the constructor body hands its address to the
    // frame.
    TMainJavaTarget target;
    // Held as a QPointer, so every use after the frame may be gone checks it first.
    QPointer<TJavaIDEFrame> frame;
    QPointer<TJavaProjectTree> tree;
    TPauseKeyWatch *pause = nullptr;
    std::unique_ptr<TFrameJavaOptions> javaOptions;
    // The debugger's windows the session shows.
    std::unique_ptr<TSessionDebuggerWindows> windows;
    // After the windows: it reads their watch list.
    std::unique_ptr<TJavaWatchBridge> watches;
    // Zero while no idle hook is registered; the destructor removes a hook only when this is
    // non-zero.
    int idleHook = 0;
};

// Searches only the form's direct children for the object name the holder sets. It returns null
// before InstallJavaCommands and after UninstallJavaCommands.
TJavaCommandsHolder *HolderOf(TMForm &form)
{
    return form.findChild<TJavaCommandsHolder *>(QStringLiteral("JavaCommandsHolder"), Qt::FindDirectChildrenOnly);
}

// Returns the chosen path, or an empty string if the dialog is cancelled or returns no file. If
// the typed name has no suffix, .java is added.
QString SaveClassFile(TMForm &form, const QString &title, const QString &folder, const QString &name)
{
    QFileDialog dialog(&form, title, DialogStartFolder(folder));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, false);
    dialog.setNameFilter(QStringLiteral("Java Files (*.java)"));
    dialog.setDefaultSuffix(QStringLiteral("java"));
    dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

// Several existing files may be picked; a cancelled dialog returns an empty list.
QStringList AskJavaFiles(TMForm &form, const QString &folder)
{
    QFileDialog dialog(&form, QStringLiteral("Load Java File"), DialogStartFolder(folder));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters({QStringLiteral("Java Files (*.java)"), QStringLiteral("Jar Files (*.jar)"),
                           QStringLiteral("Class Files (*.class)"), QStringLiteral("All Files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("java"));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

// The actions' rules and handlers.
void BindActions(TMForm &form, TJavaIDEFrame &frame, const std::map<QString, TKitAction *> &actions)
{
    // The frame is held as a QPointer because the handlers outlive this call and must do nothing
    // once the frame is gone.
    QPointer<TJavaIDEFrame> guard(&frame);
    auto find = [&](const char *name) -> TKitAction * {
        const auto it = actions.find(QString::fromLatin1(name));
        return it == actions.end() ? nullptr : it->second;
    };
    // For a name found in the map, sets OnExecute to run the command on the frame, and OnUpdate to
    // enable the action only when the frame's Enabled accepts the action's name as its rule. Names
    // missing from the map are skipped without notice.
    auto bind = [&](const char *name, std::function<void(TJavaIDEFrame &)> run) {
        TKitAction *action = find(name);
        if (!action)
            return;
        const QString rule = QString::fromLatin1(name);
        action->OnExecute = TNotifyEvent([guard, run](QObject *) {
            if (guard)
                run(*guard);
        });
        action->OnUpdate = TNotifyEvent([guard, action, rule](QObject *) {
            action->setEnabled(guard && guard->Enabled(rule));
        });
    };
    bind("RunA", [](TJavaIDEFrame &f) { f.ExecuteRun(); });
    bind("StepIntoA", [](TJavaIDEFrame &f) { f.ExecuteStepInto(); });
    bind("StepOverA", [](TJavaIDEFrame &f) { f.Ide().Session().StepOver(); });
    bind("StepOutA", [](TJavaIDEFrame &f) { f.Ide().Session().StepOut(); });
    bind("StopDebuggingA", [](TJavaIDEFrame &f) { f.StopDebugger(); });
    bind("OpenInspectMenuA", [](TJavaIDEFrame &f) { f.Debugger().InspectSymbol(QString()); });
    bind("OpenBreakpointListA", [](TJavaIDEFrame &f) { f.Debugger().ShowBreakpointList(); });
    // The IDE's request signal triggers this same action, so it goes through the guarded handler
    // above.
    if (TKitAction *list = find("OpenBreakpointListA"))
        QObject::connect(&frame.Ide(), &TJavaIDE::BreakpointListRequested, list, &QAction::trigger);
    bind("ShowMemoryStatusA", [](TJavaIDEFrame &f) { f.Debugger().ShowMemoryStatus(); });
    TMForm *formOf = &form;
    // The command works through the holder's debugger windows, which exist only after
    // InstallDebuggerWindows; before that, or without a holder, nothing happens.
    bind("AddWatchA", [formOf](TJavaIDEFrame &) {
        if (TJavaCommandsHolder *holder = HolderOf(*formOf); holder && holder->windows)
            holder->windows->OpenAddWatch(QString());
    });
    bind("PauseProgramA", [](TJavaIDEFrame &f) { f.Ide().Session().Pause(); });
    bind("ClearAllBreakpointsA", [](TJavaIDEFrame &f) { f.Debugger().ClearAllBreakpoints(); });
    bind("ClearInvalidBreakpointsA", [](TJavaIDEFrame &f) { f.Debugger().BreakpointList().ClearInvalidBreakpoints(); });
    bind("ToggleBreakpointA", [](TJavaIDEFrame &f) {
        if (TJavaTab *tab = f.Ide().Tabs()->GetActiveJavaTab())
            tab->Frame()->ToggleBreakpointAtCaret();
    });
    // Run is disabled at once so it cannot start during the build; its rule enables it again on a
    // later update pass once Enabled allows it.
    bind("BuildA", [actions](TJavaIDEFrame &f) {
        // Run waits for the build; its rule lets it go again.
        if (auto it = actions.find(QStringLiteral("RunA")); it != actions.end())
            it->second->setEnabled(false);
        f.ExecuteBuild();
    });
    bind("DeployA", [](TJavaIDEFrame &f) { f.ExecuteDeploy(); });
    bind("StartA", [](TJavaIDEFrame &f) { f.ExecuteStart(); });
    bind("ClearJavaProjectA", [](TJavaIDEFrame &f) { f.RemoveJavaApp(true); });
    bind("SaveJavaProjectA", [](TJavaIDEFrame &f) { f.Project().ExportJavaApp(QString()); });
    bind("LoadJavaProjectA", [](TJavaIDEFrame &f) { f.Project().ImportJavaApp(QString()); });
    bind("TerminateVM", [](TJavaIDEFrame &f) { f.ExecuteTerminateVM(); });
    bind("RebootPanelA", [](TJavaIDEFrame &f) { f.ExecuteReboot(); });
    bind("CleanJavaProjectA", [](TJavaIDEFrame &f) { f.ExecuteClean(); });
    bind("NewProjectTabA", [](TJavaIDEFrame &f) { f.AddClassJavaTab(QString()); });
    bind("AddJavaFilesA", [](TJavaIDEFrame &f) { f.AddJavaSourceFiles(); });
    bind("NewVYLAProjectA", [](TJavaIDEFrame &f) { f.NewVylaProject(); });
    TMForm *owner = &form;
    auto tree = [owner] { return JavaTreeOf(*owner); };
    bind("CreateNewJavaProjectA", [tree](TJavaIDEFrame &) {
        if (TJavaProjectTree *t = tree())
            t->CreateJavaAppFromTemplates();
    });
    bind("CreateNewEmptyJavaProjectA", [tree](TJavaIDEFrame &) {
        if (TJavaProjectTree *t = tree())
            t->CreateEmptyJavaApp();
    });
    bind("RenameJavaProjectA", [tree](TJavaIDEFrame &) {
        if (TJavaProjectTree *t = tree())
            t->RenameJavaApp();
    });
    // Start's rule also keeps the debugger's panels in step.
    if (TKitAction *start = find("StartA")) {
        // Keeps the handler that bind set and calls it first, so Start's own enabled state is
        // still worked out.
        auto rule = start->OnUpdate;
        start->OnUpdate = TNotifyEvent([guard, rule](QObject *sender) {
            rule(sender);
            // IsJavaPageActive is a std::function that may be empty, so it is tested before it is
            // called.
            if (guard && guard->IsJavaPageActive && guard->IsJavaPageActive())
                guard->ShowDebugPanels();
        });
    }
    // Holding Pause during a run pauses at the next update.
    if (TKitAction *pause = find("PauseProgramA")) {
        auto rule = pause->OnUpdate;
        // The pause rule runs on every update pass, so PausePoll runs that often and can read the
        // Pause key's state through PauseKeyHeld.
        pause->OnUpdate = TNotifyEvent([guard, rule](QObject *sender) {
            rule(sender);
            if (guard)
                guard->PausePoll();
        });
    }
    // The watch list's Delete key belongs to the watch list alone.
    if (TKitAction *del = find("DeleteWatchA")) {
        // Removed from the form, the dock site and every dock so its Delete shortcut cannot fire
        // anywhere else. It is then attached only to the watch list panel with
        // WidgetWithChildrenShortcut, so Delete acts only while focus is inside that panel.
        form.removeAction(del);
        if (form.DockSite())
            form.DockSite()->removeAction(del);
        for (QDockWidget *dock : form.findChildren<QDockWidget *>())
            dock->removeAction(del);
        del->setShortcut(QKeySequence(Qt::Key_Delete));
        del->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        if (QDockWidget *watch = frame.Ide().Panel(QStringLiteral("WatchListLDP")))
            watch->addAction(del);
        // Replaces OnUpdate outright with a check against the frame's rule; no execute handler is
        // set here.
        del->OnUpdate = TNotifyEvent([guard, del](QObject *) { del->setEnabled(guard && guard->Enabled("DeleteWatchA")); });
    }
}

// A greyed command says in its hint what it waits for: the button's hint
// gets it as a further note, and the action's status tip holds it for the
// menu items that stand for the action. It wraps each rule as the page's
// other parts left it, so it comes after them.
void InstallGreyedHints(TJavaIDEFrame &frame, const std::map<QString, TKitAction *> &actions, TRibbonPage &page)
{
    QPointer<TJavaIDEFrame> guard(&frame);
    for (const QString &rule : JavaRuleActions()) {
        const auto it = actions.find(rule);
        if (it == actions.end())
            continue;
        TKitAction *target = it->second;
        // A snapshot of each button on the page bound to this action, together with its hint as it
        // is now. Every pass rebuilds the hint from this base, so the reason notes never pile up.
        std::vector<std::pair<QPointer<TGlowButton>, TRichHintInfo>> buttons;
        for (TGlowButton *b : page.findChildren<TGlowButton *>())
            if (b->Action() == target)
                buttons.emplace_back(b, b->OfficeHint());
        auto update = target->OnUpdate;
        target->OnUpdate = TNotifyEvent([guard, update, buttons, rule, target](QObject *sender) {
            // The earlier rule runs first, so isEnabled below reflects this pass.
            if (update)
                update(sender);
            if (!guard)
                return;
            // Reasons are asked for only while the action is disabled; an enabled action gets an
            // empty tip and its base hint back.
            const QStringList missing = target->isEnabled() ? QStringList() : guard->GreyedReasons(rule);
            const QString tip = missing.join(QLatin1Char(' '));
            // Set only when it differs, because setting the tip emits the action's changed signal,
            // which the menu items follow, on every update pass.
            if (target->statusTip() != tip)
                target->setStatusTip(tip);
            for (const auto &[button, base] : buttons) {
                if (!button)
                    continue;
                TRichHintInfo hint = base;
                // A blank line sets what is missing apart from what the
                // command does.
                if (!missing.isEmpty())
                    hint.Notes << QString();
                for (const QString &line : missing)
                    hint.Notes << line.toHtmlEscaped();
                // Compared first so an unchanged hint is not set again on every pass.
                if (!(button->OfficeHint() == hint))
                    button->SetOfficeHint(hint);
            }
        });
    }
}

// The buttons of the page and the menus under them.
void BuildRibbon(TMForm &form, TJavaIDEFrame &frame, const std::map<QString, TKitAction *> &actions, TRibbonPage &page)
{
    // Uses at(), which throws when the name is missing, so every action named in the menus below
    // must be in the map.
    auto action = [&](const char *name) { return actions.at(QString::fromLatin1(name)); };
    auto button = [&](const char *name) { return page.findChild<TGlowButton *>(QString::fromLatin1(name)); };
    // A menu's item stands for its action: its state, and as its tool tip
    // what keeps it greyed.
    auto menuItem = [](QMenu *menu, const QString &caption, QAction *target) {
        QAction *item = menu->addAction(caption);
        menu->setToolTipsVisible(true);
        QObject::connect(item, &QAction::triggered, target, &QAction::trigger);
        auto follow = [item, target] {
            item->setEnabled(target->isEnabled());
            item->setToolTip(target->statusTip());
        };
        follow();
        // Follows the action's changed signal, so the item picks up both the enabled state and the
        // greyed reasons InstallGreyedHints writes to the status tip.
        QObject::connect(target, &QAction::changed, item, follow);
        return item;
    };
    QPointer<TJavaIDEFrame> guard(&frame);

    // Build: with or without debug information.
    if (TGlowButton *build = button("BuildAGB")) {
        auto *menu = new QMenu(build);
        menu->setObjectName(QStringLiteral("BuildAPM"));
        QAction *with = menu->addAction(QStringLiteral("&with Debug Info"));
        QAction *without = menu->addAction(QStringLiteral("with&out Debug Info"));
        with->setObjectName(QStringLiteral("BuildWithDebugInfoMI"));
        without->setObjectName(QStringLiteral("BuildWithoutDebugInfoMI"));
        for (QAction *a : {with, without})
            a->setCheckable(true);
        // The frame is the context object, so the connection ends when the frame is destroyed.
        QObject::connect(with, &QAction::triggered, &frame, [guard] {
            if (guard)
                guard->SetBuildWithDebugInfo(true);
        });
        QObject::connect(without, &QAction::triggered, &frame, [guard] {
            if (guard)
                guard->SetBuildWithDebugInfo(false);
        });
        // The check marks are read from the project's setting each time the menu opens, so they
        // stay right even when the setting changes elsewhere.
        QObject::connect(menu, &QMenu::aboutToShow, menu, [guard, with, without] {
            const bool on = guard && guard->Project().BuildWithDebugInfo();
            with->setChecked(on);
            without->setChecked(!on);
        });
        build->SetDropDownMenu(menu);
        build->SetDropDownSplit(true);
    }
    // Start: the start, the deploy and the VM.
    if (TGlowButton *start = button("StartAGB")) {
        auto *menu = new QMenu(start);
        menu->setObjectName(QStringLiteral("StartAPM"));
        menuItem(menu, QStringLiteral("&Start"), action("StartA"));
        QAction *immediate = menu->addAction(QStringLiteral("St&art without deploy"));
        immediate->setObjectName(QStringLiteral("StartImmediatlyMI"));
        QObject::connect(immediate, &QAction::triggered, &frame, [guard] {
            if (guard)
                guard->StartWithoutDeploy();
        });
        menuItem(menu, QStringLiteral("&Deploy"), action("DeployA"));
        QAction *deploy = menu->addAction(QStringLiteral("D&eploy immediately"));
        deploy->setObjectName(QStringLiteral("DeployImmediatlyMI"));
        QObject::connect(deploy, &QAction::triggered, &frame, [guard] {
            if (guard)
                guard->DeployImmediately();
        });
        menuItem(menu, QStringLiteral("&Terminate Java VM"), action("TerminateVM"));
        start->SetDropDownMenu(menu);
        start->SetDropDownSplit(true);
        // Deploy has a button of its own beside the App's, kept hidden and
        // disabled: the action stays on Ctrl+D and in this menu.
        if (auto *bar = page.findChild<TRibbonToolBar *>(QStringLiteral("ProjectATB"))) {
            // The caption drops the & mnemonic marker from the action's text.
            auto *deploy = new TGlowButton(action("DeployA")->text().remove(QLatin1Char('&')), bar);
            deploy->setObjectName(QStringLiteral("DeployAGB"));
            deploy->SetOfficeHint({deploy->text(), {QStringLiteral("Load Java Binary into Vyla panel RAM.")}, QPixmap()});
            // It shares the Start menu object rather than a copy.
            deploy->SetDropDownMenu(menu);
            deploy->SetDropDownSplit(true);
            deploy->setEnabled(false);
            deploy->hide();
        }
    }
    // The App: new, empty, a new project, remove, rename, clean.
    if (TGlowButton *app = button("CreateNewJavaProjectAGB")) {
        auto *menu = new QMenu(app);
        menu->setObjectName(QStringLiteral("JavaAppAPM"));
        menuItem(menu, QStringLiteral("&New Java App"), action("CreateNewJavaProjectA"));
        menuItem(menu, QStringLiteral("New &empty Java App"), action("CreateNewEmptyJavaProjectA"));
        menuItem(menu, QStringLiteral("Create new Vyla project"), action("NewVYLAProjectA"));
        menuItem(menu, QStringLiteral("&Remove"), action("ClearJavaProjectA"));
        menuItem(menu, QStringLiteral("Re&name"), action("RenameJavaProjectA"));
        menu->addSeparator();
        menuItem(menu, QStringLiteral("&Clean Java App"), action("CleanJavaProjectA"));
        app->SetDropDownMenu(menu);
        app->SetDropDownSplit(true);
    }
    // The File bar: a new class file of the App, a new tab, existing files;
    // loading; saving and closing.
    auto dropDown = [&](const char *buttonName, const char *menuName,
                        std::initializer_list<std::pair<const char *, const char *>> items) {
        // A row whose action name is null becomes a separator, and its caption is not used.
        TGlowButton *b = button(buttonName);
        if (!b)
            return;
        auto *menu = new QMenu(b);
        menu->setObjectName(QString::fromLatin1(menuName));
        for (const auto &[caption, name] : items) {
            if (!name)
                menu->addSeparator();
            else
                menuItem(menu, QString::fromLatin1(caption), action(name));
        }
        b->SetDropDownMenu(menu);
        b->SetDropDownSplit(true);
    };
    dropDown("NewTabAGB", "AddJavaFileAPM",
             {{"&Add new", "NewProjectTabA"}, {"&New", "NewTabA"}, {"&Add", "AddJavaFilesA"}});
    // New waits for an App; a plain new tab stays in reach under Load.
    dropDown("JavaFileLoadAGB", "LoadFileAPM",
             {{"&Load File", "LoadFileA"}, {"&New", "NewTabA"}, {"&Add Java Files to Java App", "AddJavaFilesA"}});
    dropDown("JavaFileSaveAGB", "SaveFileAPM",
             {{"Save", "SaveActiveFileA"}, {"Save &As", "SaveActiveFileAsA"}, {"Sa&ve All", "SaveAllA"}, {"-", nullptr},
              {"&Close File", "CloseFileA"}});
    // The watch list's commands under Add Watch.
    dropDown("AddWatchAGB", "WatchAPM",
             {{"&Add Watch", "AddWatchA"}, {"-", nullptr}, {"&Edit", "EditWatchA"},
              {"Open &Inspect Menu", "OpenInspectMenuA"}, {"Enable/&Suspend Watch", "EnableSuspendWatchA"},
              {"Memory Status", "ShowMemoryStatusA"}, {"&Delete", "DeleteWatchA"}});
    // Breakpoints: the caret's line, the list, clearing.
    if (TGlowButton *breakpoints = button("BreakpointsAGB")) {
        auto *menu = new QMenu(breakpoints);
        menu->setObjectName(QStringLiteral("BreakpointsAPM"));
        menuItem(menu, QStringLiteral("&Toggle Breakpoint"), action("ToggleBreakpointA"));
        menuItem(menu, QStringLiteral("Open &Breakpoint List"), action("OpenBreakpointListA"));
        menu->addSeparator();
        menuItem(menu, QStringLiteral("&Clear All Breakpoints"), action("ClearAllBreakpointsA"));
        menuItem(menu, QStringLiteral("Clear &Invalid Breakpoints"), action("ClearInvalidBreakpointsA"));
        breakpoints->SetDropDownMenu(menu);
        breakpoints->SetDropDownSplit(true);
    }
    // The developers' tools.
    auto *tools = new TJavaDeveloperTools(frame.Ide());
    auto tool = [&](const char *name, std::function<void()> run) {
        if (TGlowButton *b = button(name))
            QObject::connect(b, &QAbstractButton::clicked, tools, std::move(run));
    };
    tool("HTMLExport", [tools] { tools->ExportSelectionToHtml(); });
    tool("AddNativeFctsB", [tools] { tools->AddNativeFunctions(); });
    tool("Button1", [] {});
    // The console's menu.
    if (QDockWidget *console = frame.Ide().Panel(QStringLiteral("ConsoleLDP"))) {
        auto *terminate = new QAction(QStringLiteral("&Terminate Java VM"), console);
        // The console's context menu entry forwards to the TerminateVM action, which goes through
        // that action's own handler.
        QObject::connect(terminate, &QAction::triggered, action("TerminateVM"), &QAction::trigger);
        console->setContextMenuPolicy(Qt::ActionsContextMenu);
        console->addAction(terminate);
        frame.Ide().ConsoleView()->SetTerminateAction(terminate);
    }
    (void)form;
}

// The empty label a panel holds until its view is put in.
bool IsPlaceholder(QWidget *content)
{
    // True for no widget at all, or for a QLabel whose object name ends in "Content".
    return !content || (qobject_cast<QLabel *>(content) && content->objectName().endsWith(QLatin1String("Content")));
}

// The session's windows; the class tree goes into the "Class List" panel
// unless a view of its own is there.
void InstallDebuggerWindows(TMForm &form, TJavaIDEFrame &frame)
{
    // Runs once per holder: without a holder, or when the windows already exist, it returns at
    // once.
    TJavaCommandsHolder *holder = HolderOf(form);
    if (!holder || holder->windows)
        return;
    TFileTreeView *tree = nullptr;
    if (QDockWidget *dock = frame.Ide().Panel(QStringLiteral("ClassListLDP"))) {
        // An existing TFileTreeView is used as it is. A placeholder is replaced with a new tree,
        // and any other widget leaves the tree null.
        tree = qobject_cast<TFileTreeView *>(dock->widget());
        if (!tree && IsPlaceholder(dock->widget())) {
            tree = new TFileTreeView(dock);
            tree->setObjectName(QStringLiteral("ClassTree"));
            // The placeholder is deleted rather than only replaced, so it does not stay behind as
            // a child of the dock.
            delete dock->widget();
            dock->setWidget(tree);
        }
    }
    holder->windows = std::make_unique<TSessionDebuggerWindows>(&form, tree, frame.Debugger());
    // Made after the windows because it reads their watch list, and before the IDE and the
    // debugger are given their pointers.
    holder->watches = std::make_unique<TJavaWatchBridge>(frame.Debugger(), *holder->windows, frame.Ide().WatchView());
    frame.Ide().SetViewsDebugger(holder->watches.get());
    frame.Debugger().SetWindows(holder->windows.get());
}

// The App tree in the "Java App" panel, the App's view forwarding to it.
TJavaProjectTree *InstallTree(TMForm &form, TJavaIDEFrame &frame)
{
    // The Java App panel must exist, because the dock is used without a check.
    QDockWidget *dock = frame.Ide().Panel(QStringLiteral("ProjectLDP"));
    auto *tree = new TJavaProjectTree(frame);
    dock->setWidget(tree);
    TMForm *owner = &form;
    tree->ShowHelp = [](const QString &topic) {
        // The topic is split at its last slash into folder and page: "dir/page" gives the page
        // "page" and the folder "dir/". With no slash the index is -1, so the whole topic is the
        // page and the folder is empty.
        const int slash = int(topic.lastIndexOf(QLatin1Char('/')));
        if (THelp *help = THelp::Instance())
            help->ShowTopic(0, topic.mid(slash + 1), false, topic.left(slash + 1));
    };
    // Files from the desktop: Java sources, one App file, one project.
    auto *target = new TFileDropTarget(tree->Tree(), dt_javaFiles);
    target->setObjectName(QStringLiteral("JavaTreeDropTarget"));
    QPointer<TJavaIDEFrame> guard(&frame);
    QPointer<TJavaProjectTree> treeGuard(tree);
    target->AcceptTest = [](const QStringList &files) { return TJavaProject::CanAcceptFiles(files); };
    target->OnProjectDrop = [owner](const QStringList &files) { return owner->OpenDroppedProject(files); };
    // Files let go over a selected node were dragged out of the tree and
    // back: nothing happens.
    target->IgnoreDropAt = [treeGuard](const QPoint &global) {
        // Converts the global drop point into viewport coordinates before asking for the node
        // there.
        return treeGuard && treeGuard->GetSelectedNodeAt(treeGuard->Tree()->viewport()->mapFromGlobal(global));
    };
    target->OnDrop = [guard, treeGuard](const QStringList &files) {
        if (!guard)
            return;
        TJavaProject &app = guard->Project();
        // A single .jproj file is imported as the App. Otherwise only .java, .jar and .class files
        // are added, and an App is created first if there is none. If creating it fails, the
        // remaining files are dropped. For example, [a.java, notes.txt, b.jar] with no App creates
        // "New Java App", adds a.java, skips notes.txt and adds b.jar.
        if (files.size() == 1 && TJavaProject::GetFileKind(files.first()) == QLatin1String(".jproj")) {
            app.ImportJavaApp(files.first());
            return;
        }
        for (const QString &file : files) {
            const QString kind = TJavaProject::GetFileKind(file);
            if (kind != QLatin1String(".java") && kind != QLatin1String(".jar") && kind != QLatin1String(".class"))
                continue;
            if (!app.HasJavaApp() && !app.CreateJavaApp(QStringLiteral("New Java App"), false))
                return;
            app.AddJavaSourceFile(file);
        }
    };
    // Files dragged from the tree onto the editor area open there.
    new TTreeFilesDrop(frame.Ide().Tabs(), frame.Ide());
    return tree;
}

} // namespace

// Null when InstallJavaCommands has not run or the frame is gone.
TJavaIDEFrame *JavaFrameOf(TMForm &form)
{
    TJavaCommandsHolder *holder = HolderOf(form);
    return holder ? holder->frame.data() : nullptr;
}

TJavaProjectTree *JavaTreeOf(TMForm &form)
{
    TJavaCommandsHolder *holder = HolderOf(form);
    return holder ? holder->tree.data() : nullptr;
}

TJavaIDEFrame *InstallJavaCommands(TMForm &form, TJavaIDE &ide, const std::map<QString, TKitAction *> &actions,
                                   TRibbonPage &page)
{
    // Parented to the form, which finds it again through HolderOf.
    auto *holder = new TJavaCommandsHolder(form, ide);
    TJavaIDEFrame &frame = *holder->frame;
    // The file switches hold from the start, with or without the options
    // dialog (which loads them again when it is made).
    frame.options.AutoLoadFilesOnGetFocus = ReadJavaOption(QStringLiteral("AutoLoadFilesOnGetFocus"));
    frame.options.AutoSaveFilesOnLooseFocus = ReadJavaOption(QStringLiteral("AutoSaveFilesOnLooseFocus"));
    frame.options.AutoSaveFilesOnExit = ReadJavaOption(QStringLiteral("AutoSaveFilesOnExit"));
    ide.Tabs()->autoLoadFilesOnGetFocus = frame.options.AutoLoadFilesOnGetFocus;
    TMForm *owner = &form;
    // A raw pointer is enough because the watch is a child of the holder, which outlives the
    // frame's use of it while it is installed.
    TPauseKeyWatch *pause = holder->pause;
    frame.IsJavaPageActive = [owner] { return owner->GetRibbonPageIndex() == RibbonPage::Java; };
    frame.OnShowJavaPage = [owner] {
        if (owner->GetRibbonPageIndex() != RibbonPage::Java)
            owner->SetActiveRibbonPage(RibbonPage::Java);
    };
    frame.SetStatusPanel = [owner](const QString &text) {
        if (TMainStatusBar *bar = owner->StatusBar())
            bar->ShowEditorInfo(0, text);
    };
    frame.StatusPanelText = [owner] {
        TMainStatusBar *bar = owner->StatusBar();
        // Assumes that the status bar, when it exists, has a panel at index 3.
        return bar ? bar->Panel(3)->PanelText() : QString();
    };
    frame.ShowConsole = [&ide] {
        if (QDockWidget *console = ide.Panel(QStringLiteral("ConsoleLDP"))) {
            console->show();
            console->raise();
        }
    };
    frame.ClearBuildOutput = [&ide] { ide.Project().View().ClearBuildOutput(); };
    frame.CreateNewProject = [owner] {
        TProjectActions *project = owner->ProjectActions();
        // False when there are no project actions or no CreateNewProject handler; otherwise that
        // handler's answer for the argument 0.
        return project && project->CreateNewProject && project->CreateNewProject(0);
    };
    frame.SaveClassDialog = [owner](const QString &title, const QString &folder, const QString &name) {
        return SaveClassFile(*owner, title, folder, name);
    };
    frame.AddFilesDialog = [owner, &ide] { return AskJavaFiles(*owner, ide.Project().GetProjectFolder()); };
    frame.PauseKeyHeld = [pause] { return pause->held; };

    // BindActions sets the base rules, and InstallGreyedHints comes last because it wraps whatever
    // OnUpdate the earlier steps left.
    BindActions(form, frame, actions);
    BuildRibbon(form, frame, actions, page);
    InstallJavaViews(frame, actions);
    InstallGreyedHints(frame, actions, page);
    // Actions reached through closed menus only are no visible clients of
    // the update pass: their rules run at its start.
    std::vector<QPointer<TKitAction>> bound;
    // Held as QPointers so that actions deleted later are skipped instead of being called.
    for (const auto &[name, action] : actions)
        bound.push_back(action);
    if (TActionUpdater *updater = TActionUpdater::Instance()) {
        // On each idle pass, only the rules of actions with no visible client run here; visible
        // actions are updated by the pass itself.
        holder->idleHook = updater->AddIdleHook([bound] {
            for (const QPointer<TKitAction> &a : bound)
                if (a && a->OnUpdate && !a->HasVisibleClient())
                    a->OnUpdate(a.data());
        });
    }
    // The debug commands follow the session when it changes, also while a
    // modal question holds the idle passes off.
    QObject::connect(&frame, &TJavaIDEFrame::SessionStateChanged, &frame, [bound] {
        for (const QPointer<TKitAction> &a : bound)
            if (a && a->OnUpdate)
                a->OnUpdate(a.data());
    });
    holder->tree = InstallTree(form, frame);
    QObject::connect(&frame, &TJavaIDEFrame::RebootStateChanged, &frame,
                     [] { TActionUpdater::Instance()->UpdateActionsNow(); });
    QObject::connect(&frame, &TJavaIDEFrame::RebootFinished, &frame,
                     [] { TActionUpdater::Instance()->UpdateActionsNow(); });

    // A project's App: its session's breakpoints, and the page in front.
    {
        QPointer<TJavaIDEFrame> loaded(&frame);
        // The load result is passed on through PostMainThreadCall rather than handled directly,
        // and the frame is checked again when the posted call runs.
        ide.Core().OnProjectFileDataLoaded = [loaded](bool ok, const QString &file) {
            PostMainThreadCall([loaded, ok, file] {
                if (loaded)
                    loaded->ProjectFileDataLoaded(ok, file);
            });
        };
    }

    // The write lock, the App's removal with a new project.
    QPointer<TJavaIDEFrame> guard(&frame);
    // Copies the form's current hooks and replaces only four of them, so the other fields are
    // written back unchanged.
    TJavaIdeHooks hooks = form.JavaIdeHooks();
    hooks.DisableActions = [guard](const QStringList &names, const QList<QPointer<TKitAction>> &list) {
        if (!guard)
            return;
        // Converts the list to plain QAction pointers, the type the frame's DisableActions takes.
        QList<QPointer<QAction>> plain;
        for (const QPointer<TKitAction> &a : list)
            plain << QPointer<QAction>(a.data());
        guard->DisableActions(names, plain);
    };
    hooks.EnableActions = [guard] {
        if (guard)
            guard->EnableActions();
    };
    hooks.IsActionDisabled = [guard](const QAction *action) {
        // The const_cast is needed because the frame's check takes a non-const pointer.
        return guard && guard->IsActionDisabled(const_cast<QAction *>(action));
    };
    hooks.RemoveJavaApp = [guard] {
        // Passes false, while the ClearJavaProjectA command passes true.
        if (guard)
            guard->RemoveJavaApp(false);
    };
    form.SetJavaIdeHooks(std::move(hooks));

    // Comes after the hooks and the tree, once the holder and the frame's debugger are fully set
    // up.
    InstallDebuggerWindows(form, frame);

    // What the device link asks of the IDE.
    TJavaLinkHooks link = JavaLinkHooks();
    // Answers true when the frame is gone; otherwise the frame decides.
    link.stopVMForDeviceAccess = [guard] { return !guard || guard->StopVMForDeviceAccess(); };
    link.stopDebugger = [guard] {
        if (guard)
            guard->StopDebugger();
    };
    // False when the frame is gone.
    link.isDebugging = [guard] { return guard && guard->Ide().IsDebugging(); };
    SetJavaLinkHooks(link);
    return &frame;
}

void AttachJavaOptions(TMForm &form)
{
    TJavaCommandsHolder *holder = HolderOf(form);
    // Has no effect unless both the holder and the options dialog exist.
    if (TMyOptions *options = TMyOptions::Instance(); holder && options)
        options->SetJavaOptions(holder->javaOptions.get());
}

void UninstallJavaCommands(TMForm &form)
{
    TJavaCommandsHolder *holder = HolderOf(form);
    if (!holder)
        return;
    // A reboot's worker still talks to the device link through the target
    // the holder keeps, and reaches the link hooks: it stops first.
    if (holder->frame)
        holder->frame->StopRebootJob();
    TJavaLinkHooks link = JavaLinkHooks();
    // Also clears reopenConsole along with the three hooks set at install.
    link.stopVMForDeviceAccess = nullptr;
    link.reopenConsole = nullptr;
    link.stopDebugger = nullptr;
    link.isDebugging = nullptr;
    SetJavaLinkHooks(link);
    // Clears the three action hooks in a copy of the form's hooks and writes it back, keeping the
    // other fields.
    TJavaIdeHooks hooks = form.JavaIdeHooks();
    hooks.DisableActions = nullptr;
    hooks.EnableActions = nullptr;
    hooks.IsActionDisabled = nullptr;
    form.SetJavaIdeHooks(std::move(hooks));
    if (holder->frame) {
        // Cleared so a project load that finishes later no longer reaches the frame.
        holder->frame->Ide().Core().OnProjectFileDataLoaded = nullptr;
        // A sequence still under way ends with the window.
        if (holder->frame->HasTransferHandler())
            if (TFlashIO *jobs = form.FlashIO())
                jobs->OnJobDone = nullptr;
    }
    // The destructor detaches the options adapter, the idle hook, the frame's target and the
    // debugger's windows.
    delete holder;
}
