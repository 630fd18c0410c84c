#include "mainwindow/MainForm.h"

#include "ui/kit/EditFields.h"
#include "ui/kit/OfficeHint.h"
#include "ui/dialogs/MyFormSave.h"
#include "ui/FileDialogScope.h"
#include "command_editor/codec/InterpretCommand.h"
#include "command_editor/frame/CommandEditors.h"
#include "command_reference/popup/HTMLPopup.h"
#include "command_reference/popup/ReferenceAssist.h"
#include "mainwindow/dialogs/TextFindLink.h"
#include "mainwindow/dialogs/FileIO.h"
#include "device/session/DeviceComm.h"
#include "device/session/SessionHooks.h"
#include "device/jobs/SessionLinks.h"
#include "device/jobs/FlashIO.h"
#include "mainwindow/device_page/ProjectActions.h"
#include "device/sim/Simulator.h"
#include "foundation/Dump.h"
#include "foundation/Error.h"
#include "foundation/MyRegistry.h"
#include "foundation/GuiThread.h"
#include "foundation/widgets/WindowHelpers.h"
#include "graphics/draw/Draw.h"
#include "graphics/files/DataFileWriter.h"
#include "mainwindow/CodePageRules.h"
#include "mainwindow/device_page/DevicePage.h"
#include "mainwindow/commands_page/SendActions.h"
#include "mainwindow/FileDropTarget.h"
#include "ui/memo/SyntaxMemo.h"
#include "graphics/import/GraphicImport.h"
#include "graphics/import/widgets/ImageSources.h"
#include "mainwindow/GraphicImportOptions.h"
#include "graphics/table/MyGraphics.h"
#include "mainwindow/ThreadedAnimationTimer.h"
#include "mainwindow/MainProgramUpdate.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/PowerWatcher.h"
#include "mainwindow/cmdline/CmdLineFiles.h"
#include "mainwindow/ribbon/MultiSelect.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "platform/SharedMailslot.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "foundation/Characters.h"
#include "fonts/font_page/FontItems.h"
#include "mainwindow/fonts_page/FontPageActions.h"
#include "document/Project.h"
#include "foundation/DialogFolders.h"
#include "ui/Cursors.h"
#include "ui/HighDPI.h"
#include "ui/MsgBox.h"
#include "ui/MsgBoxHook.h"
#include "ui/ProgressStatus.h"
#include "ui/Styles.h"
#include "ui/ThreadSave.h"
#include "ui/html/HtmlLayout.h"
#include "ui/kit/EditFields.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/Ribbon.h"
#include "ui/pagequery/RibbonPageQuery.h"

#include <QApplication>
#include <QScreen>
#include <QCloseEvent>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <unistd.h>

namespace {

TMForm *g_mainForm = nullptr;

std::map<QString, std::vector<std::pair<QString, TMForm::TStep>>> &Registered()
{
    static std::map<QString, std::vector<std::pair<QString, TMForm::TStep>>> steps;
    return steps;
}

uint32_t MonotonicMs()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return static_cast<uint32_t>(timer.elapsed());
}

} // namespace

// The application-wide filter: the shortcut keys (in place of a thread
// keyboard hook) and the focus bookkeeping.
class TApplicationFilter : public QObject {
public:
    explicit TApplicationFilter(TMForm *form) : form_(form) {}
    bool eventFilter(QObject *watched, QEvent *event) override { return form_->ApplicationEvent(watched, event); }

private:
    TMForm *form_;
};

// The main window's own hook: window moves hide the keep-working hint.
class TMainWindowHook : public QObject {
public:
    explicit TMainWindowHook(TMForm *form) : form_(form) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Move && form_->shown_ && form_->isVisible() && form_->progressStatus_)
            form_->progressStatus_->HideBackgroundHint();
        return false;
    }

private:
    TMForm *form_;
};

// ------------------------------------------------------------------ orders

const QStringList &TMForm::FormCreateOrder()
{
    static const QStringList order{
        "settings store", "debug log", "TAColors", "TThreadSave", "TEditFields", "TMsgBoxHook", "TProgressStatus",
        "TProgramUpdate", "TMyCursors", "TEEProm", "TProject", "TDevice", "TInterpretCommand", "TDraw",
        "TMyGraphics", "TFlashProgressForm", "TDeviceComm", "TUSBDriver", "zoom-bar hooks", "settings frame",
        "TTextFind", "TJavaIDE", "TMyOptions", "File page", "THTMLPopup", "command editors", "hint pause", "THelp",
        "project status text", "item-list slots", "edit fields", "Graphics page", "startup label", "keyboard hook",
        "controls enabled"};
    return order;
}

const QStringList &TMForm::ConstructorOrder()
{
    static const QStringList order{"THighDPI",    "taskbar identity", "taskbar progress", "group listener",
                                   "main-window hook", "notify",      "ribbon page query", "flags",
                                   "help file",   "TAColors",         "sm_started",       "page to restore",
                                   "power watch"};
    return order;
}

const QStringList &TMForm::AfterShowOrder()
{
    static const QStringList order{"high-DPI fixes", "bring to front", "File page New", "program update",
                                   "USB driver",     "command-line file", "device list", "started", "crash report",
                                   "welcome"};
    return order;
}

const QStringList &TMForm::FormShowOrder()
{
    static const QStringList order{"menu fonts and hint width", "drop-down forms", "ribbon-shown query",
                                   "graphic list menu", "font list menu", "macro list menu",
                                   "control-sequence menu", "message list menu", "font fields", "placement",
                                   "preview frames", "code-page selectors", "undock sizes", "font dialog texts", "drop targets",
                                   "post AfterShow"};
    return order;
}

const QStringList &TMForm::CloseQueryOrder()
{
    static const QStringList order{"controls enabled", "panel reboot",   "device session", "modified project",
                                   "Java IDE",         "preview images", "layouts",        "placement"};
    return order;
}

const QStringList &TMForm::FormCloseOrder()
{
    static const QStringList order{"closing flag", "simulator", "command editors", "code-page recents"};
    return order;
}

const QStringList &TMForm::FormDestroyOrder()
{
    static const QStringList order{
        "group listener", "TJavaIDE", "File page", "simulator", "help", "macro list menu", "font list menu",
        "graphic list menu", "control-sequence menu", "message list menu", "zoom-bar hooks", "TMyCursors",
        "keyboard hook", "TInterpretCommand", "text search", "HTML popup", "macro items", "message items",
        "font items", "TEEProm", "graphic table", "TDraw", "program options", "TCmdHints", "TDeviceComm", "TProject",
        "TProgressStatus", "settings store", "scratch action", "TEditFields", "TMsgBoxHook", "TDevice",
        "TProgramUpdate", "TAColors", "TUSBDriver", "TThreadSave", "debug log", "taskbar progress", "THighDPI",
        "main-window hook"};
    return order;
}

void TMForm::RegisterStep(const QString &list, const QString &step, TStep fn)
{
    Registered()[list].emplace_back(step, std::move(fn));
}

void TMForm::ClearRegisteredSteps() { Registered().clear(); }

// ------------------------------------------------------------ construction

TMForm::TMForm(const QStringList &arguments, QWidget *parent) : QMainWindow(parent), arguments_(arguments)
{
    g_mainForm = this;
    // File dialogs of every layer start beside the open project's file.
    SetOpenProjectFileQuery([] {
        const TMForm *form = TMForm::Instance();
        return form && form->Project() ? form->Project()->file_name : QString();
    });
    setObjectName(QStringLiteral("MForm"));
    setWindowTitle(QStringLiteral("Panelsmith"));
    resize(1100, 720);
    // An explicit minimum: the layout's own would grow the window past the
    // screen's edges; FitMinimumToWorkArea follows the layout from here.
    setMinimumSize(1, 1);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    CreateRibbon(central);
    focusWalk_ = new TFocusWalk([this] { return FocusRegions(); }, this);
    // A page without panels (Settings with no project) leaves the empty
    // dock site no room to grow into: the space stays blank above the
    // status bar, which keeps its own height.
    layout->addStretch(0);
    statusBar_ = new TMainStatusBar(central);
    statusBar_->setSizePolicy(statusBar_->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    layout->addWidget(statusBar_);
    setCentralWidget(central);
    formSave_ = new TMyFormSave(this);
    codePageRules_ = new TCodePageSelectorRules(this);

    lists_["FormCreate"] = std::make_unique<TStepList>("FormCreate", FormCreateOrder());
    lists_["Constructor"] = std::make_unique<TStepList>("Constructor", ConstructorOrder());
    lists_["FormShow"] = std::make_unique<TStepList>("FormShow", FormShowOrder());
    lists_["AfterShow"] = std::make_unique<TStepList>("AfterShow", AfterShowOrder());
    lists_["CloseQuery"] = std::make_unique<TStepList>("CloseQuery", CloseQueryOrder());
    lists_["FormClose"] = std::make_unique<TStepList>("FormClose", FormCloseOrder());
    lists_["FormDestroy"] = std::make_unique<TStepList>("FormDestroy", FormDestroyOrder());
    BindOwnSteps();
    BindRibbonSteps();
    BindDeviceSteps();
    BindRegisteredSteps();

    // Made before the creation steps, so that they can bind its handlers.
    activation_ = std::make_unique<TActivationSteps>(MonotonicMs, [](std::function<void()> fn) {
        PostMainThreadCall(std::move(fn));
    });
    FormCreate();
    lists_["Constructor"]->Run();
}

TMForm::~TMForm()
{
    FormDestroy();
    if (g_mainForm == this) {
        g_mainForm = nullptr;
        SetOpenProjectFileQuery(nullptr);
    }
}

TMForm *TMForm::Instance() { return g_mainForm; }

const TStepList &TMForm::Steps(const QString &list) const { return *lists_.at(list); }

void TMForm::BindRegisteredSteps()
{
    // Several parts may register at one shared step ("edit fields",
    // "preview frames"): they run in the order they registered.
    for (auto &[list, steps] : Registered()) {
        auto it = lists_.find(list);
        if (it == lists_.end())
            continue;
        std::map<QString, std::vector<TStep>> byStep;
        for (auto &[step, fn] : steps)
            byStep[step].push_back(fn);
        for (auto &[step, list] : byStep)
            it->second->Bind(step, [this, fns = list] {
                for (const TStep &fn : fns)
                    if (!fn(*this))
                        return false;
                return true;
            });
    }
}

void TMForm::FormCreate() { lists_["FormCreate"]->Run(); }

void TMForm::BindOwnSteps()
{
    TStepList &create = *lists_["FormCreate"];
    create.BindAction("settings store", [this] {
        if (!GetMyRegistry()) {
            registry_ = std::make_unique<TMyRegistry>();
            SetMyRegistry(registry_.get());
        }
    });
    create.BindAction("debug log", [this] {
        debugLog_ = std::make_unique<TDump>();
        SetDebugDump(debugLog_.get());
    });
    create.BindAction("TThreadSave", [this] { threadSave_ = std::make_unique<TThreadSave>(); });
    create.BindAction("TEditFields", [this] { editFields_ = std::make_unique<TEditFields>(); });
    create.BindAction("TMsgBoxHook", [this] {
        msgBoxHook_ = std::make_unique<TMsgBoxHook>([this](const QString &name, int number) { OnMsgBoxLink(name, number); });
    });
    create.BindAction("TProgressStatus", [this] {
        progressStatus_ = std::make_unique<TProgressStatus>(statusBar_->Panel(6), 6);
        statusBar_->Panel(6)->OnDrawPanel = [this](QPainter &p, const QRect &r) {
            if (progressStatus_)
                progressStatus_->DrawPanel(p, r);
        };
    });
    create.BindAction("TMyCursors", [this] { cursors_ = std::make_unique<TMyCursors>(); });
    create.BindAction("hint pause", [] {
        if (TOfficeHint *hint = TOfficeHint::Instance())
            hint->HidePause = 30000;
    });
    // The project container reads its target model, so the model object is
    // made with it; the model's callback is wired at its own step.
    create.BindAction("TEEProm", [this] {
        device_ = std::make_unique<TDevice>();
        eeprom_ = std::make_unique<TEEProm>(*device_, true);
    });
    create.BindAction("TProject", [this] {
        project_ = std::make_unique<TProject>(*eeprom_);
        project_->OnChange = [this](TProject &) { ShowFlashUse(); };
        BindProjectEvents();
    });
    create.BindAction("TDevice", [this] {
        device_->OnChange = [this](TDevice &) {
            statusBar_->ShowControllerModel(QString::fromLatin1(eeprom_->GetTargetName()), activePage_ == 5);
            for (const auto &hook : targetChangeHooks_)
                hook();
        };
    });
    create.BindAction("TInterpretCommand", [this] {
        if (!GetProgramInterpretCommand()) {
            CreateProgramInterpretCommand();
            ownInterpretCommand_ = true;
        }
    });
    create.BindAction("TDraw", [this] { draw_ = std::make_unique<TDraw>(); });
    create.BindAction("TDeviceComm", [this] {
        deviceComm_ = std::make_unique<TDeviceComm>(eeprom_.get());
        // The session's connection-lost box is the message boxes' own (one at
        // a time, switched off by its program option), and the session holds
        // back its error boxes while any message box is open.
        SetConnectionLostBox({ShowUsbConnectionLostBox, CloseUsbConnectionLostBox, IsUsbConnectionLostBoxShown,
                              IsMsgBoxOpen});
        // A read-back takes the panel's display size from the session; a
        // simulator that loads new flash makes the session distrust the
        // digest of its last write.
        sessionLinks_ = std::make_unique<TSessionLinks>(*deviceComm_);
        deviceComm_->OnKeepWorkingOff = [this] {
            if (progressStatus_) {
                progressStatus_->SetBackgroundHint(false);
                progressStatus_->OnPanelClick = nullptr;
            }
        };
        if (draw_)
            deviceComm_->SetDrawingSurface(*draw_);
        deviceComm_->OnConnectionState = [this](int state) { statusBar_->ShowConnectionState(state); };
        deviceComm_->OnDisconnected = [this] { statusBar_->ClearConnectionIcon(); };
        deviceComm_->OnElapsedTime = [this](int64_t ms) { statusBar_->ShowProcessingTime(ms); };
        deviceComm_->OnStatusNote = [this](const QString &text) { statusBar_->ShowStatusNote(text); };
        deviceComm_->OnJobProgress = [this](int percent) {
            if (progressStatus_)
                progressStatus_->OnProgress(percent);
        };
        statusBar_->OnPanelClick = [this](int panel) {
            if (panel == 6 && progressStatus_)
                progressStatus_->PanelClick();
            else if (panel == 7 && deviceComm_ && statusBar_->Panel(7)->PictureIndex() == 5)
                deviceComm_->RequestCancel(); // the data-transfer icon
        };
        CreateDeviceJobs();
    });
    create.BindAction("project status text", [this] {
        project_->OnStatusText = [this](const QString &text) { statusBar_->ShowStatusText(text); };
    });
    create.BindAction("keyboard hook", [this] {
        applicationFilter_ = std::make_unique<TApplicationFilter>(this);
        qApp->installEventFilter(applicationFilter_.get());
        if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QObject::connect(gui, &QGuiApplication::focusWindowChanged, this, [this](QWindow *window) {
                // Kept while the program is inactive: the last window the
                // user worked in.
                if (window)
                    lastActiveWindow_ = window;
            });
        }
    });
    // The one commands pop-up; the command editors' lookups reach it
    // through GetHTMLPopup().
    create.BindAction("THTMLPopup", [this] {
        htmlPopup_ = std::make_unique<THTMLPopup>(this);
        // The item names the parameter editor offers: graphics from the
        // project, fonts from the font page's list; the macro and message
        // lists register their own.
        htmlPopup_->SetItemNameSource(THTMLPopup::ik_Graphics, [this](int index) {
            if (!eeprom_ || index < 0 || size_t(index) >= eeprom_->graphics.size())
                return QString();
            return CodePageToUnicode(eeprom_->graphics[size_t(index)].entry.graphic_name(), GetAnsiCodePage());
        });
        htmlPopup_->SetItemNameSource(THTMLPopup::ik_Fonts, [this](int index) {
            TFontPageActions *fonts = FontPageActionsOf(*this);
            return fonts && fonts->Items() ? fonts->Items()->GetItemText(index) : QString();
        });
    });
    // The editors get their hints and completion from the command reference.
    create.BindAction("command editors", [this] {
        InstallReferenceAssist();
        CreateCommandEditors();
    });
    create.BindAction("controls enabled", [this] { SetControlsEnabled(true); });

    TStepList &ctor = *lists_["Constructor"];
    ctor.BindAction("THighDPI", [] {
        // The high-DPI support keeps its first instance for good, so one
        // serves every main window of the process and is never freed.
        static THighDPI *dpi = nullptr;
        if (!THighDPI::Instance() && !dpi)
            dpi = new THighDPI;
    });
    ctor.BindAction("taskbar identity", [] { QGuiApplication::setDesktopFileName(QStringLiteral("Panelsmith.Unique.Id")); });
    ctor.BindAction("taskbar progress", [this] {
        if (!TTaskbarProgress::Instance())
            taskbarProgress_ = std::make_unique<TTaskbarProgress>(this);
    });
    ctor.BindAction("group listener", [this] {
        listener_ = std::make_unique<TSharedMailslot>();
        if (!listener_->Open(true, QStringLiteral("VylaStudio"), QStringLiteral("."), true)) {
            DebugLogWhenOn(QStringLiteral("TMForm::TMForm() - no loader messages: ") + listener_->LastError());
            listener_.reset();
            return;
        }
        listener_->SetOnMessage([this](const slot_message_t &m) { HandleSlotMessage(m); });
    });
    ctor.BindAction("main-window hook", [this] {
        windowHook_ = std::make_unique<TMainWindowHook>(this);
        installEventFilter(windowHook_.get());
    });
    ctor.BindAction("ribbon page query", [this] {
        RegisterRibbonPageQuery([](void *form) { return static_cast<TMForm *>(form)->GetRibbonPageIndex(); }, this);
    });
    ctor.BindAction("flags", [this] {
        closing_ = false;
        updateInstalling_ = false;
        busyDepth_ = 0;
        wheelRedirect_ = true;
        MainFormMessages::SetClosing(false);
        MainFormMessages::SetHandler(TMainFormMessage::MouseWheelRedirect, [this](int on) { wheelRedirect_ = on != 0; });
        // The hint window is looked up when a message arrives, so none
        // reaches a hint that is gone.
        MainFormMessages::SetHandler(TMainFormMessage::RibbonHintWidth, [this](int widthCode) {
            if (TOfficeHint *hint = TOfficeHint::Instance()) {
                const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
                hint->SetHintWidth(DecodeRibbonHintWidth(widthCode, s ? s->geometry().width() : 0));
            }
        });
        MainFormMessages::SetHandler(TMainFormMessage::HideRibbonHint, [](int) {
            if (TOfficeHint *hint = TOfficeHint::Instance()) {
                hint->HideHint();
                hint->CancelHint();
            }
        });
        if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QObject::connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                activation_->ApplicationStateChanged(state == Qt::ApplicationActive);
            });
            QObject::connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) {
                if (FormCloseQuery())
                    close();
            });
        }
    });
    ctor.BindAction("sm_started", [] {
        TSharedMailslot sender;
        sender.SendSlotMessage(sm_started, 0, 0, QString(), QStringLiteral("VylaLoader"));
    });
    ctor.BindAction("page to restore", [this] { pageToRestore_ = 0; });
    ctor.BindAction("power watch", [this] {
        powerWatcher_ = std::make_unique<TPowerWatcher>([](bool sleeping) {
            if (TSimulator *simulator = TSimulator::Current())
                simulator->SetPowerState(sleeping ? 1 : 0);
        });
    });

    TStepList &after = *lists_["AfterShow"];
    after.BindAction("high-DPI fixes", [this] {
        if (THighDPI *dpi = THighDPI::Instance())
            dpi->Init(this, 22);
        if (devicePage_)
            devicePage_->HighDpiFixes();
    });
    after.BindAction("bring to front", [this] {
        BringToFront();
        // The window is on the screen now: the splash, which stays on top,
        // leaves instead of covering it.
        TSharedMailslot sender;
        sender.SendSlotMessage(sm_started, 0, kStartedWindowShown, QString(), QStringLiteral("VylaLoader"));
    });
    after.BindAction("command-line file", [this] { OpenFirstCmdLineFile(); });
    after.BindAction("started", [this] { started_ = true; });

    TStepList &query = *lists_["CloseQuery"];
    query.Bind("controls enabled", [this] { return controlsEnabled_; });
    query.Bind("device session", [this] { return !deviceComm_ || deviceComm_->CanCloseProgram(); });

    // The settings store and the placement share "Config.ini"; SizePos is on
    // only around the two calls, so destroying the form saves nothing more.
    query.Bind("placement", [this] {
        if (!GetMyRegistry())
            return true;
        formSave_->IniFileName = GetMyRegistry()->FilePath();
        formSave_->SizePos = TMyFormSave::spBoth;
        try {
            formSave_->SaveFormSettings();
        } catch (const std::exception &e) {
            DebugLog(QStringLiteral("TMForm::FormCloseQuery() - placement not saved: %1").arg(QString::fromUtf8(e.what())));
        }
        formSave_->SizePos = TMyFormSave::spNone;
        return true;
    });

    TStepList &close = *lists_["FormClose"];
    close.BindAction("closing flag", [this] {
        closing_ = true;
        MainFormMessages::SetClosing(true);
    });
    close.BindAction("simulator", [] {
        if (TSimulator *simulator = TSimulator::Current())
            simulator->SetActive(false);
    });
    close.BindAction("code-page recents", [this] { codePageRules_->StoreRecents(); });
    close.BindAction("command editors", [this] {
        if (commandEditors_)
            commandEditors_->Shutdown();
    });

    TStepList &show = *lists_["FormShow"];
    show.BindAction("menu fonts and hint width", [this] {
        if (!IsFirstShow())
            return;
        QFont menuFont = QApplication::font("QMenu");
        menuFont.setPointSize(GetStyleFontSize());
        QApplication::setFont(menuFont, "QMenu");
        if (TOfficeHint *hint = TOfficeHint::Instance())
            hint->SetHintWidth(ScaleToFormDpi(this, 200));
    });
    show.BindAction("placement", [this] {
        if (!IsFirstShow() || !GetMyRegistry())
            return;
        formSave_->IniFileName = GetMyRegistry()->FilePath();
        formSave_->RelativPath = false;
        formSave_->Location = TMyFormSave::slIniFile;
        formSave_->IniFileSection = QStringLiteral("ProgramSizeAndPosition");
        formSave_->DefPosition = TMyFormSave::dpDefault;
        formSave_->OnRestore = [this](TMyFormSave *sender, QRect &bounds, int &state,
                                      TMyFormSave::TDefPosition &defPosition, TMyFormSave::TSizePos &doRestore,
                                      TMyFormSave::TSizePos hasData) {
            FormSaveRestore(sender, bounds, state, defPosition, doRestore, hasData);
        };
        formSave_->SizePos = TMyFormSave::spBoth;
        formSave_->LoadFormSettings();
        formSave_->SizePos = TMyFormSave::spNone;
    });
    // Once: a later show (after a minimise) keeps what the selectors show.
    show.BindAction("code-page selectors", [this] {
        if (IsFirstShow())
            codePageRules_->PrepareSelectors();
    });
    // The editors' targets wait for the first show, as their memos' own
    // drop handling is set up by then.
    show.BindAction("drop targets", [this] {
        if (!IsFirstShow())
            return;
        for (const TDropTargetEntry &e : dropTargets_) {
            if (e.target && e.enableAtShow)
                e.target->SetEnabled(true);
        }
    });
    show.BindAction("post AfterShow", [this] {
        if (afterShowPosted_)
            return;
        afterShowPosted_ = true;
        QPointer<TMForm> self(this);
        PostMainThreadCall([self] {
            if (self)
                self->AfterShow();
        });
    });

    TStepList &destroy = *lists_["FormDestroy"];
    destroy.BindAction("group listener", [this] { listener_.reset(); });
    destroy.BindAction("simulator", [] { delete TSimulator::Current(); });
    destroy.BindAction("TMyCursors", [this] { cursors_.reset(); });
    destroy.BindAction("HTML popup", [this] { htmlPopup_.reset(); });
    destroy.BindAction("keyboard hook", [this] {
        if (applicationFilter_)
            qApp->removeEventFilter(applicationFilter_.get());
        applicationFilter_.reset();
    });
    destroy.BindAction("TInterpretCommand", [this] {
        if (ownInterpretCommand_)
            FreeProgramInterpretCommand();
        ownInterpretCommand_ = false;
    });
    destroy.BindAction("TEEProm", [this] {
        // The project object still refers to the container: it goes first.
        project_.reset();
        eeprom_.reset();
    });
    destroy.BindAction("TDraw", [this] {
        // The session goes later; it must not keep the surface.
        if (deviceComm_)
            deviceComm_->ClearDrawingSurface();
        draw_.reset();
    });
    destroy.BindAction("TDeviceComm", [this] {
        // The jobs use the session: they go first.
        flashIO_.reset();
        sessionLinks_.reset();
        deviceComm_.reset();
        SetConnectionLostBox({});
    });
    destroy.BindAction("TProject", [this] { project_.reset(); });
    destroy.BindAction("TProgressStatus", [this] {
        statusBar_->Panel(6)->OnDrawPanel = nullptr;
        progressStatus_.reset();
    });
    destroy.BindAction("settings store", [this] {
        if (registry_) {
            SetMyRegistry(nullptr);
            registry_.reset();
        }
    });
    destroy.BindAction("TEditFields", [this] { editFields_.reset(); });
    destroy.BindAction("TMsgBoxHook", [this] { msgBoxHook_.reset(); });
    destroy.BindAction("TDevice", [this] { device_.reset(); });
    destroy.BindAction("TThreadSave", [this] { threadSave_.reset(); });
    destroy.BindAction("debug log", [this] {
        SetDebugDump(nullptr);
        debugLog_.reset();
    });
    destroy.BindAction("taskbar progress", [this] { taskbarProgress_.reset(); });
    destroy.BindAction("main-window hook", [this] {
        if (windowHook_)
            removeEventFilter(windowHook_.get());
        windowHook_.reset();
    });

    // The program's colour steps: made in the constructor, ensured at
    // creation (a step list may run without the constructor's), freed last.
    auto ensureColors = [this] {
        if (!colors_)
            colors_ = std::make_unique<TAColors>();
    };
    ctor.BindAction("TAColors", ensureColors);
    create.BindAction("TAColors", ensureColors);
    destroy.BindAction("TAColors", [this] { colors_.reset(); });
    // The graphic table draws through the surface into its preview; the
    // graphics page sets OnFrameChange, so until then nothing animates.
    create.BindAction("TMyGraphics", [this] {
        if (!draw_ || !eeprom_)
            return; // a replaced step made no surface or project
        graphics_ = std::make_unique<TMyGraphics>(*eeprom_, *draw_, std::make_unique<TThreadedAnimationTimer>());
        // The import beside it: it reads the options afresh at each use, so
        // a change in the options dialog counts at once.
        graphicImport_ = std::make_unique<TGraphicImport>(*graphics_, *eeprom_, project_.get());
        graphicImport_->Options = [this] { return ImportOptionsFromSettings(registry_.get()); };
        SetGraphicSources(graphicImport_.get());
        SetDataFileWriter(&ProgramDataFileWriter());
        imageSources_ = std::make_unique<TImageSources>(*eeprom_, this);
        imageSources_->Options = graphicImport_->Options;
    });
    destroy.BindAction("graphic table", [this] {
        if (GetGraphicSources() == graphicImport_.get())
            SetGraphicSources(nullptr);
        if (GetDataFileWriter() == &ProgramDataFileWriter())
            SetDataFileWriter(nullptr);
        imageSources_.reset();
        graphicImport_.reset();
        graphics_.reset();
    });
}

TImageSources *TMForm::ImageSources() const
{
    if (imageSources_)
        imageSources_->Session = deviceComm_.get();
    return imageSources_.get();
}

void TMForm::FormDestroy()
{
    // The quick-access menu writes its settings while the store exists; the
    // widget goes with the toolbar that hosts it.
    if (qatMenu_)
        qatMenu_->SaveSettings();
    if (idleHookId_ && TActionUpdater::Instance())
        TActionUpdater::Instance()->RemoveIdleHook(idleHookId_);
    idleHookId_ = 0;
    closing_ = true;
    MainFormMessages::SetClosing(true);
    MainFormMessages::SetHandler(TMainFormMessage::MouseWheelRedirect, nullptr);
    MainFormMessages::SetHandler(TMainFormMessage::RibbonHintWidth, nullptr);
    MainFormMessages::SetHandler(TMainFormMessage::HideRibbonHint, nullptr);
    RegisterRibbonPageQuery(nullptr, nullptr);
    powerWatcher_.reset();
    lists_["FormDestroy"]->Run();
    activation_.reset();
    // The editor frames are widgets of the dock site and go after this
    // window's members; what they report on their way out must not reach it.
    if (commandEditors_)
        for (int kind = em_commands; kind <= em_messages; ++kind)
            if (TEditFrame *frame = commandEditors_->Frame(kind)) {
                frame->OnClearResponse = nullptr;
                frame->OnStatusText = nullptr;
                frame->OnPopupRequest = nullptr;
                frame->OnListenMode = nullptr;
                frame->ReplyByteText = nullptr;
            }
}

// ------------------------------------------------------------------- state

void TMForm::ShowFlashUse()
{
    if (!project_ || !eeprom_ || !project_->is_open) {
        statusBar_->ShowFlashUse(false, 0, 0);
        return;
    }
    statusBar_->ShowFlashUse(true, eeprom_->GetUsedFlashSize(), eeprom_->GetFlashSize());
}

void TMForm::SetControlsEnabled(bool on)
{
    controlsEnabled_ = on;
    UpdatePagerEnabled();
}

// -------------------------------------------------------------------- show

bool TMForm::event(QEvent *event)
{
    // The layout has taken the request by now and knows its new minimum.
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::LayoutRequest)
        FitMinimumToWorkArea();
    return handled;
}

void TMForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    FormShow();
}

void TMForm::FormShow()
{
    shown_ = true;
    lists_["FormShow"]->Run();
    firstShow_ = false;
}

void TMForm::AfterShow() { lists_["AfterShow"]->Run(); }

void TMForm::OpenFirstCmdLineFile()
{
    const TCmdLineFile first = GetFirstCmdLineFile(arguments_);
    if (first.kind == cf_unknown) {
        LoadNewestProjectWhenAsked();
        return;
    }
    auto it = openers_.find(first.kind);
    if (it == openers_.end() || !it->second) {
        DebugLogWhenOn(QStringLiteral("TMForm::AfterShow() - %1 is not opened: nothing opens files of kind %2")
                     .arg(first.path, QString::number(first.kind)));
        TellCannotOpen(first.path);
        return;
    }
    it->second(first.path);
}

// -------------------------------------------------------------------- close

bool TMForm::FormCloseQuery() { return lists_["CloseQuery"]->Run(); }

void TMForm::closeEvent(QCloseEvent *event)
{
    if (!closing_ && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TMForm::FormClose() { lists_["FormClose"]->Run(); }

void TMForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (activation_)
        activation_->Resized();
}

void TMForm::moveEvent(QMoveEvent *event) { QMainWindow::moveEvent(event); }

// ---------------------------------------------------------- files from outside

void TMForm::RegisterFileOpener(int kind, std::function<void(const QString &)> opener)
{
    if (opener)
        openers_[kind] = std::move(opener);
    else
        openers_.erase(kind);
}

bool TMForm::HasFileOpener(int kind) const
{
    auto it = openers_.find(kind);
    return it != openers_.end() && it->second;
}

void TMForm::RegisterItemListHints(TCommonAdvPolyMenu *list, std::function<QString(int index)> text)
{
    if (!list)
        return;
    const bool known = itemListHints_.count(list) != 0;
    itemListHints_[list] = std::move(text);
    if (!known && list->List())
        connect(list->List(), &QObject::destroyed, this, [this, list] { itemListHints_.erase(list); });
    list->OnGetItemHint = [this](TCommonAdvPolyMenu *menu, int index) { return ItemListHintText(menu, index); };
}

QString TMForm::ItemListHintText(TCommonAdvPolyMenu *list, int index) const
{
    auto it = itemListHints_.find(list);
    if (it == itemListHints_.end() || !it->second || !list->IsValidIndex(index))
        return {};
    return it->second(index);
}

void TMForm::BeginFileDialog() { TFileDialogScope::Begin(); }

void TMForm::EndFileDialog() { TFileDialogScope::End(); }

bool TMForm::IsMainFormFocused() const
{
    if (QApplication::activeModalWidget() || FileDialogsOpen() > 0)
        return false;
    QWindow *window = lastActiveWindow_ ? lastActiveWindow_.data() : QGuiApplication::focusWindow();
    if (!window)
        return false;
    if (window == windowHandle())
        return true;
    // A floating dock window of the main window.
    for (QDockWidget *dock : findChildren<QDockWidget *>()) {
        if (dock->isFloating() && dock->windowHandle() == window)
            return true;
    }
    return false;
}

bool TMForm::CanAcceptFiles() const
{
    return IsMainFormFocused() && started_ && busyDepth_ == 0 && !closing_ && controlsEnabled_ && pager_ &&
           pager_->isEnabled();
}

void TMForm::ReplyToLoader(int type, const QString &text)
{
    TSharedMailslot sender;
    sender.SendSlotMessage(type, 0, listener_ ? listener_->GetStartTick() : 0, text, QStringLiteral("VylaLoader"));
}

void TMForm::HandleSlotMessage(const slot_message_t &record)
{
    if (record.target != 0 && record.target != static_cast<uint32_t>(::getpid()))
        return;
    // A program closing into its update stays silent: the loader the update
    // started must not find it running and ask whether to start another.
    if (updateInstalling_)
        return;
    DebugLogWhenOn(QStringLiteral("TMForm::HandleSlotMessage() - record %1 from %2").arg(record.type).arg(record.sender));
    switch (record.type) {
    case sm_query:
        ReplyToLoader(CanAcceptFiles() ? sm_idle : sm_busy, QString());
        break;
    case sm_open_file: {
        const QString path = record.Text();
        const int kind = ClassifyCmdLineFile(path);
        // Busy is said only when the program is busy.
        if (!CanAcceptFiles()) {
            ReplyToLoader(sm_busy, path);
            break;
        }
        ReplyToLoader(sm_idle, path);
        // Only a path that cannot mean something else here is opened; for
        // any other the user hears why nothing opens.
        if (kind == cf_unknown || !HasFileOpener(kind) || !QFileInfo(path).isAbsolute()) {
            BringToFront();
            TellCannotOpen(path);
            break;
        }
        BringToFront();
        openers_[kind](path);
        break;
    }
    case sm_to_front:
        BringToFront();
        break;
    default:
        break;
    }
}

QString TMForm::CannotOpenText(const QString &path)
{
    return QStringLiteral("Unable to open file\fThe program cannot open this kind of file.\n\nFile name: '%1'")
        .arg(EscapeHtml(path));
}

void TMForm::TellCannotOpen(const QString &path)
{
    // After the answer to the loader has gone: the box waits for the user.
    QPointer<TMForm> self(this);
    QTimer::singleShot(0, this, [self, path] {
        if (self && !self->closing_)
            ShowMsgBox(CannotOpenText(path), MB_OK | MB_ICONASTERISK);
    });
}

void TMForm::BringToFront()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // A running update's wizard would otherwise hide behind the window it
    // belongs to.
    BringMainUpdateWizardToTop();
    BringMsgBoxesToFront();
}

void TMForm::RegisterLinkTarget(const QString &name, std::function<void(int)> target)
{
    linkTargets_[name] = std::move(target);
}

void TMForm::OnMsgBoxLink(const QString &name, int number)
{
    auto it = linkTargets_.find(name);
    if (it != linkTargets_.end() && it->second)
        it->second(number);
}

// ------------------------------------------------------------------ events

bool TMForm::ApplicationEvent(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Show)
        if (auto *window = qobject_cast<QWidget *>(watched); window && window != this && window->isWindow())
            TakeKeysWhenShown(window);
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A batch over tagged items reads this between its items.
        if (type == QEvent::KeyPress && key->key() == Qt::Key_Escape)
            MarkEscapePressed();
        if (key->isAutoRepeat() && type == QEvent::KeyRelease)
            return false;
        if (hotKeys_.HandleHotKey(key->key(), key->modifiers(), type == QEvent::KeyPress)) {
            event->accept();
            return true;
        }
        // Before the control: an item list or an editor keeps every key.
        if (type == QEvent::KeyPress && WalkKey(watched, key)) {
            event->accept();
            return true;
        }
    }
    return false;
}

void TMForm::TakeKeysWhenShown(QWidget *window)
{
    // A box or a dialog the user opened waits for the user's keys: it is
    // the window they go to, not the window behind it that it blocks
    // (where Alt and a letter would open a page, and any other key would
    // be lost). Not while the program is in the background: the user
    // works elsewhere then.
    if (!window->isModal() || window->windowType() == Qt::Popup)
        return;
    QPointer<QWidget> shown(window);
    QTimer::singleShot(0, window, [shown] {
        if (shown && shown->isVisible() && !shown->isActiveWindow() && QApplication::activeWindow() &&
            QApplication::activeModalWidget() == shown)
            shown->activateWindow();
    });
}

// ------------------------------------------------------------ command editors

void TMForm::CreateCommandEditors()
{
    commandEditors_ = std::make_unique<TCommandEditors>(dockSite_);
    commandEditors_->ActiveRibbonPage = [this] { return activePage_.load(); };
    // The one find window serves the three frames; it is made on first use.
    TEditFrame::FindWindow() = MakeTextFindLink([this] {
        if (!TextFind())
            new TTextFind(this);
        return TextFind();
    });
    for (int kind = em_commands; kind <= em_messages; ++kind) {
        TEditFrame *frame = commandEditors_->Frame(kind);
        frame->OnClearResponse = [this] {
            if (deviceComm_)
                deviceComm_->FlushInput();
        };
        // The program's file dialogs, once they exist.
        frame->OpenDialog = [](int fileKind, int filter) {
            TFileIO *io = FileIO();
            int type = filter;
            return io ? io->OpenDialogEx(fileKind, type) : QString();
        };
        frame->SaveDialog = [](int fileKind, int &form) {
            TFileIO *io = FileIO();
            return io ? io->SaveDialogEx(fileKind, form) : QString();
        };
        // The syntax-error summary of the device and macro pages.
        if (kind != em_messages) {
            frame->OnStatusText = [this](int k, const QString &text) { statusBar_->ShowEditorInfo(k, text); };
            frame->OnPopupRequest = [this](TEditFrame *f, QPoint at) { ShowAutoHelpNotice(f, at); };
        }
        if (!deviceComm_)
            continue;
        frame->OnListenMode = [this](bool on) {
            if (deviceComm_)
                deviceComm_->SetListenMode(on);
        };
        frame->ReplyByteText = [this](uint8_t byte) {
            QString text;
            deviceComm_->Commands().ReplyByteText(byte, text, false);
            return text;
        };
    }
    if (deviceComm_) {
        deviceComm_->OnListenData = [this](const QByteArray &bytes) {
            if (TEditFrame *frame = commandEditors_ ? commandEditors_->Active() : nullptr)
                frame->AppendResponse(bytes);
        };
    }

    // Command files dropped on the entry load into it (CommandJDF).
    auto *commandDrop = new TFileDropTarget(commandEditors_->Frame(em_commands)->EntryAM(), dt_commands);
    commandDrop->setObjectName(QStringLiteral("CommandJDF"));
    commandDrop->OnDrop = [this](const QStringList &files) {
        if (TEditFrame *frame = commandEditors_ ? commandEditors_->Frame(em_commands) : nullptr)
            frame->LoadEntryFromFile(files.first());
    };
    AddDropTarget(commandDrop, true);

    // The device-commands frame is the content of the "Commands" panel; it
    // is active while the panel shows. The Device page shows the panel; in
    // a window without ribbon pages it is shown on its own. Pages are added
    // after this step, so the choice waits for the event loop.
    TEditFrame *commands = commandEditors_->Frame(em_commands);
    commands->show();
    QDockWidget *dock = AddDockPanel(QStringLiteral("CommandLDP"), commands);
    QObject::connect(dock, &QDockWidget::visibilityChanged, commands, [commands](bool visible) {
        if (visible && !commands->IsPageActive())
            commands->Activate();
        else if (!visible && commands->IsPageActive())
            commands->Deactivate();
    });
    QObject::connect(dock, &QDockWidget::dockLocationChanged, commands, [commands] { commands->AfterDock(); });
    QTimer::singleShot(0, this, [this] {
        if (HasRibbonPage(RibbonPage::Device)) {
            QStringList &panels = pageHooks_[RibbonPage::Device].panels;
            if (!panels.contains(QStringLiteral("CommandLDP")))
                panels << QStringLiteral("CommandLDP");
            if (activePage_ == RibbonPage::Device)
                SetDockPanelVisible(QStringLiteral("CommandLDP"), true);
        } else if (pages_.empty()) {
            SetDockPanelVisible(QStringLiteral("CommandLDP"), true);
        }
    });

    CreateSendActions(*this);
}
