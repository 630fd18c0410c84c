#pragma once
// The main window of VylaStudio. It makes the program's long-lived objects
// in a fixed order, shows what it is doing in the status bar, takes files
// handed over by the loader, and closes and frees everything in a fixed
// order. Each order is a list of named steps (TStepList); later parts of
// the program bind their objects at their places through RegisterStep.
#include "mainwindow/ActivationSteps.h"
#include "mainwindow/FocusWalk.h"
#include "mainwindow/HotKeys.h"
#include "mainwindow/StepList.h"
#include "mainwindow/ribbon/DockLayouts.h"
#include "mainwindow/ribbon/QuickAccessMenu.h"
#include "ui/dialogs/MyFormSave.h"
#include "ui/kit/Actions.h"

#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

class QDockWidget;
class QKeyEvent;
class QWindow;
class TFormPopup;
class TGlowButton;
class TKitAction;
class TQAT_MenuForm;
class TRibbonPage;
class TRibbonPager;
class TAColors;
class TMyGraphics;
class TDevice;
class TDeviceComm;
class TCommandEditors;
class TDevicePage;
class TFirmwareUpdates;
class TFlashIO;
class TFlashProgressForm;
class TFileDropTarget;
class TCodePageSelectorRules;
class TProjectActions;
class TDraw;
class TDump;
class TEEProm;
class TEditFields;
class TEditFrame;
class THighDPI;
class THTMLPopup;
class TCommonAdvPolyMenu;
class TMainStatusBar;
class TMsgBoxHook;
class TMyCursors;
class TMyFormSave;
class TMyRegistry;
class TGraphicImport;
class TImageSources;
class TProgressStatus;
class TProject;
class TSessionLinks;
class TSharedMailslot;
class TTaskbarProgress;
class TThreadSave;
struct slot_message_t;

// What a ribbon page brings besides its tab: the hooks of the page change
// and its page-only keys. An unset hook does nothing.
struct TRibbonPageHooks {
    // The page is left for newPage; newHasLayout: the new page keeps a layout.
    std::function<void(int newPage, bool newHasLayout)> leave;
    std::function<void(bool modeKeyHeld)> enter;
    std::function<bool()> isModeKeyDown;
    // The dock panels the page shows (object names).
    QStringList panels;
    // Ctrl+A while the page is active.
    QPointer<TKitAction> addAction;
    // Shortcuts that belong to the page only (Ctrl+I on Graphics).
    std::vector<std::pair<QPointer<TKitAction>, QKeySequence>> pageShortcuts;
    // The page's name field, focused by Ctrl+N.
    std::function<QWidget *()> nameField;
};

// The Java IDE's say in page changes; unbound: every change may go on.
struct TJavaIdeHooks {
    // The page about to be entered decides (the Java page, Device, File).
    std::function<bool(int targetPage)> CanChangeRibbonPage;
    std::function<void()> ActivateJavaPage;
    std::function<void()> DeactivateJavaPage;
    std::function<bool()> IsDebugging;
    // The project write's lock: the IDE disables the named actions it finds
    // (its own and those of the list) and EnableActions enables exactly
    // those again.
    std::function<void(const QStringList &names, const QList<QPointer<TKitAction>> &actions)> DisableActions;
    std::function<void()> EnableActions;
    std::function<bool(const QAction *action)> IsActionDisabled;
    // Before a project write: 0 go on, 1 the build failed, 5 cancelled.
    std::function<int()> AskBuildBeforeProjectWrite;
    std::function<void()> RemoveJavaApp;
    // At close: false keeps the program open.
    std::function<bool()> SaveAllOpenFilesOnExit;
};

// The settings frame's part in the page change; it shares the client area
// with the dock site. Unbound: nothing to store, prepare or select.
struct TSettingsFrameHooks {
    // Into the project, when the Settings page is left at busy depth 0.
    std::function<void()> StoreToProject;
    std::function<void()> PrepareShow;
    std::function<void()> UpdateLayout;
    // Category 0 General ... 7 Keyboard ("GoSettings:n").
    std::function<void(int category)> SelectPage;
};

class TMForm : public QMainWindow {
public:
    // The orders, each written once.
    static const QStringList &FormCreateOrder();
    static const QStringList &ConstructorOrder();
    static const QStringList &AfterShowOrder();
    // Runs on every show; steps for the first show only ask IsFirstShow().
    static const QStringList &FormShowOrder();
    static const QStringList &CloseQueryOrder();
    static const QStringList &FormCloseOrder();
    static const QStringList &FormDestroyOrder();

    // A step that a later part of the program binds for every main window
    // made afterwards: list is "FormCreate", "Constructor", "FormShow", "AfterShow",
    // "CloseQuery", "FormClose" or "FormDestroy".
    using TStep = std::function<bool(TMForm &form)>;
    static void RegisterStep(const QString &list, const QString &step, TStep fn);
    // The device parts (transfer jobs, progress form, Device page, project
    // actions) join every main window made afterwards; the program installs
    // them, a test of the bare window leaves them out.
    static void InstallDeviceParts(bool on);

    // arguments: the program's arguments without the program itself.
    explicit TMForm(const QStringList &arguments = QStringList(), QWidget *parent = nullptr);
    ~TMForm() override;

    static TMForm *Instance();
    // The program's arguments (without the program name).
    const QStringList &Arguments() const { return arguments_; }

    // ---- state
    void SetControlsEnabled(bool on);
    bool ControlsEnabled() const { return controlsEnabled_; }
    bool IsRibbonShown() const { return ribbonShown_; }
    // The File view covers the pages: the page query answers 7 (File), the
    // help topic is "File" and no page's keys apply; hidden, the page it
    // covered is active again.
    void SetFileViewShown(bool shown);
    bool IsStarted() const { return started_; }
    bool IsClosing() const { return closing_; }
    bool IsShown() const { return shown_; }
    // True while the FormShow steps run for the window's first show.
    bool IsFirstShow() const { return firstShow_; }
    int BusyDepth() const { return busyDepth_; }
    void BeginBusy() { ++busyDepth_; }
    void EndBusy() { busyDepth_ = busyDepth_ > 0 ? busyDepth_ - 1 : 0; }
    int PageToRestore() const { return pageToRestore_; }
    // The ribbon page query's answer: the active page id (any thread).
    int GetRibbonPageIndex() const { return activePage_.load(); }

    // ---- ribbon
    TRibbonPager *Pager() const { return pager_; }
    QMainWindow *DockSite() const { return dockSite_; }
    // Adds a page by its fixed id (0...6); tabs follow id order. False when
    // the id is taken or not a page id.
    bool AddRibbonPage(int id, TRibbonPage *page, TRibbonPageHooks hooks = {});
    bool HasRibbonPage(int id) const;
    TRibbonPage *RibbonPage(int id) const;
    // The pager's index of a page id and back (-1: none).
    int PagerIndexOf(int id) const;
    int PageIdAt(int pagerIndex) const;
    // Makes the page active through the page change; false when refused.
    bool SetActiveRibbonPage(int id);
    // The page change the pager asks for (page ids).
    void AdvToolBarPagerChanging(int from, int to, bool &allow);
    void ApplyPageShortcuts(int page);
    // The help topic for what the user sees now.
    QString HelpTopic() const;
    // The help service that opens a topic: kind (0 plain, 1 ribbon topic),
    // title, whether the focus comes back, and the page's folder. Once it is
    // set, the ribbon's help button and Ctrl+F1 open HelpTopic() as kind 1
    // and the command editors ask for kind 0; until then Ctrl+F1 passes to
    // the focused control.
    using THelpTopicFunction =
        std::function<void(int kind, const QString &title, bool keepFocus, const QString &folder)>;
    void SetHelpService(THelpTopicFunction showTopic);
    // The first-run question whether to go to the help section; Yes shows
    // the File view's Help page. Asked until the user ticks its remember box.
    void ShowWelcome();
    // The help button and Ctrl+F1: only while the main window has the
    // focus. True when a topic was opened.
    bool AdvToolBarPagerHelpClick();
    void SetJavaIdeHooks(TJavaIdeHooks hooks) { javaHooks_ = std::move(hooks); }
    const TJavaIdeHooks &JavaIdeHooks() const { return javaHooks_; }
    void SetUpdateInstalling(bool on) { updateInstalling_ = on; }
    // The Settings page's frame: placed in the client area in place of the
    // dock site while the Settings page is active (shown only with an open
    // project).
    void SetSettingsFrame(QWidget *frame, TSettingsFrameHooks hooks);
    QWidget *SettingsFrame() const { return settingsFrame_; }
    // The Java IDE's dock site: in the client area in place of the dock
    // site while the Java page is active.
    void SetJavaSite(QWidget *site);
    // The Settings page with category n ("GoSettings:n").
    void ShowSettingsCategory(int category);
    // The command and macro editors' auto-help note: once per run, the
    // timed balloon that "Auto Help Open" is on, pointing at `at` (screen),
    // unless the user silenced it; its link switches the option off.
    void ShowAutoHelpNotice(TEditFrame *editor, const QPoint &at);
    // The first page shown: Graphics once it exists, else the lowest id.
    int FirstPageId() const;

    // A dock panel with its content, made when the content is bound. The
    // panel owns the content; a name already taken returns its panel and
    // leaves the content with the caller.
    QDockWidget *AddDockPanel(const QString &name, QWidget *content);
    QDockWidget *DockPanel(const QString &name) const;
    void SetDockPanelVisible(const QString &name, bool visible);

    // ---- layouts of the pages' panels
    // Writes the page's user layout (nothing for pages without one); write
    // errors are logged and otherwise ignored.
    void SavePageLayout(int page);
    // Whether the page has a user or a default layout; loads it unless
    // checkOnly. defaultUsed tells which one it was. A broken default throws.
    bool LoadPageLayout(int page, bool checkOnly, bool *defaultUsed = nullptr);
    bool LoadDockStyle();
    bool DeleteAllPageLayouts();
    // The options' reset: default size and place, layouts gone, the active
    // page's default loaded, then the reset hooks of the other windows.
    void ResetWindowLayout();
    void AddResetLayoutHook(std::function<void()> hook) { resetLayoutHooks_.push_back(std::move(hook)); }
    void ApplyDefaultUndockSizes();
    // Above 96 dpi the page's list panel gets 180 px, scaled.
    void FitListPanelWidths(int page);
    // Where the shipped layouts and the dock style are read from (the
    // program folder's "Config" unless set).
    QString LayoutConfigFolder() const;

    // Places the window on the work area of the monitor at (0, 0), at the
    // default size or its own.
    void CenterOnWorkArea(bool defaultSize);
    // The first start's place: centred on that work area at the default
    // size, frame included, never larger than the area.
    void PlaceForFirstStart();
    // The placement store's restore event: with nothing stored the window
    // takes the default size, centred on the work area; a stored place is
    // brought whole onto the work area it lies on. A size stored at a
    // smaller scale gets back the size it had there, or the window starts
    // maximised where the work area is too small for that.
    void FormSaveRestore(TMyFormSave *sender, QRect &bounds, int &state, TMyFormSave::TDefPosition &defPosition,
                         TMyFormSave::TSizePos &doRestore, TMyFormSave::TSizePos hasData);

    // ---- actions
    // The main window's actions, found by object name; the window owns them.
    void AddAction(TKitAction *action);
    TKitAction *FindAction(const QString &name) const;
    const QList<QPointer<TKitAction>> &Actions() const { return actions_; }
    // Makes the quick-access toolbar's buttons for the actions that exist
    // and its customize menu (once).
    TQAT_MenuForm *CreateQuickAccessMenu();
    // The ribbon pop-up convention: while a drop-down is open the pager is
    // disabled (unless disable is false); closing restores the state the
    // controls-enabled flag asks for.
    void DropDownOpened(bool disable);
    // Kinds of drop-downs: ribbon buttons, the font refresh (always holds
    // the ribbon) and the preview frames' pop-ups (released by a posted call).
    enum TDropDownKind { ddRibbon = 0, ddFontRefresh = 1, ddPreview = 2 };
    // Every drop-down of the ribbon joins here; the first show puts each
    // form into its pop-up and hooks its opening and closing.
    void RegisterDropDown(TGlowButton *owner, TFormPopup *popup, QWidget *form, int kind);
    // Whether opening the owner's drop-down holds the ribbon.
    bool DropDownHoldsRibbon(TGlowButton *owner, int kind) const;
    void DropDownClosed();

    // ---- item lists of the pages
    // The owner of an item list (graphics, fonts, macros, messages) hands
    // over what its items' hints say; the list then asks here.
    void RegisterItemListHints(TCommonAdvPolyMenu *list, std::function<QString(int index)> text);
    // The hint of a list's item: its owner's text, "" for any other list.
    QString ItemListHintText(TCommonAdvPolyMenu *list, int index) const;

    // ---- objects
    TMainStatusBar *StatusBar() const { return statusBar_; }
    TDeviceComm *DeviceComm() const { return deviceComm_.get(); }
    TDraw *Draw() const { return draw_.get(); }
    // The program's colour steps (black and white, 2 steps, until the
    // preview reconfigures them).
    // The graphic table: the project's graphics as the user sees them.
    TMyGraphics *Graphics() const { return graphics_.get(); }
    TGraphicImport *GraphicImport() const { return graphicImport_.get(); }
    // The picture sources (open dialog, clipboard, panel screenshot), bound
    // to the device session as it is now.
    TImageSources *ImageSources() const;
    TEEProm *EEProm() const { return eeprom_.get(); }
    TDevice *Device() const { return device_.get(); }
    // Called on the GUI thread whenever the target controller changes
    // (the project's own, or one the File view shows for a while): what
    // shows the target follows it.
    void AddTargetChangeHook(std::function<void()> hook) { targetChangeHooks_.push_back(std::move(hook)); }
    TProject *Project() const { return project_.get(); }
    // The three command editor frames (device commands, macros, messages).
    TCommandEditors *CommandEditors() const { return commandEditors_.get(); }
    // The edit-field registry; pages register their fields at "edit fields".
    TEditFields *GetEditFields() const { return editFields_.get(); }
    // Panel 5 from the project's memory use.
    void ShowFlashUse();
    // The transfer jobs, their progress form, the Device page and the
    // project actions (null before their steps ran).
    TFlashIO *FlashIO() const { return flashIO_.get(); }
    TFlashProgressForm *FlashProgress() const;
    // The status bar's transfer progress (panel 6); previews that send to
    // the panel show their transfer in it.
    TProgressStatus *ProgressStatus() const { return progressStatus_.get(); }
    TDevicePage *DevicePageObject() const;
    // The panel properties dialog after the keep-working pop-up: page 0 the
    // information, page 1 the firmware update (after a boot-loader update).
    void ShowPanelInfo(int page);
    TProjectActions *ProjectActions() const { return projectActions_.get(); }
    // The project operations (see TProjectActions).
    bool LoadProject(const QString &path);
    void OpenProject(const QString &path);
    void UpdateTitle();
    THotKeys &HotKeys() { return hotKeys_; }
    TActivationSteps &Activation() { return *activation_; }

    // ---- files from outside
    // The opener of a file kind (1 graphic, 2 font, 3 project).
    void RegisterFileOpener(int kind, std::function<void(const QString &path)> opener);
    bool HasFileOpener(int kind) const;
    // The box for a file handed in that no opener takes.
    static QString CannotOpenText(const QString &path);
    bool CanAcceptFiles() const;
    bool IsMainFormFocused() const;
    // A file, folder or graphic-file dialog is busy while the count is up.
    static void BeginFileDialog();
    static void EndFileDialog();

    void HandleSlotMessage(const slot_message_t &record);
    void ReplyToLoader(int type, const QString &text);
    void TellCannotOpen(const QString &path);
    void BringToFront();

    // The message box link callback: dispatches "name:number" links to the
    // targets registered for their name; an unknown name does nothing.
    void RegisterLinkTarget(const QString &name, std::function<void(int number)> target);
    void OnMsgBoxLink(const QString &name, int number);

    // ---- the keyboard's way
    // What Tab and F6 walk through now: the ribbon (quick-access
    // toolbar, File button, tabs, the page's groups, help), then the File
    // view's menu and page, the Settings page's frame, or the page's panels
    // as they stand from left to right.
    std::vector<TFocusRegion> FocusRegions() const;

    // The rules of the code-page selectors; their owners add them.
    TCodePageSelectorRules *CodePageRules() const { return codePageRules_; }

    // ---- dropped files
    // A single dropped project file: remembered, and opened by a posted
    // OpenProject. True then. The Java IDE's targets call it too.
    bool OpenDroppedProject(const QStringList &files);

    // Test window: the tests look inside through these; the program does not call them.
    const TStepList &Steps(const QString &list) const;
    static void ClearRegisteredSteps();
    TAColors *Colors() const { return colors_.get(); }
    bool IsPageChangeRunning() const { return pageChanging_; }
    QWidget *JavaSite() const { return javaSite_; }
    bool AutoHelpNoticeShown() const { return autoHelpNoticeShown_; }
    void SetLayoutConfigFolder(const QString &folder) { configFolder_ = folder; }
    int OpenDropDowns() const { return openDropDowns_; }
    TSharedMailslot *Listener() const { return listener_.get(); }
    TFirmwareUpdates *FirmwareUpdates() const { return firmwareUpdates_.get(); }
    QString DroppedProjectFile() const { return droppedProject_; }
    TFileDropTarget *DropTarget(const QString &controlName) const;

    // The window's drop targets; those marked enableAtShow stay off until
    // the first show (FormShow "drop targets").
    void AddDropTarget(TFileDropTarget *target, bool enableAtShow);

    // ---- close
    // The close query: true when the program may close (then it has stored
    // what it keeps).
    bool FormCloseQuery();

protected:
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    friend class TApplicationFilter;
    friend class TMainWindowHook;

    void BindOwnSteps();
    void BindRegisteredSteps();
    // What the window manager adds around the window (assumed before the
    // first show).
    QMargins FrameMargins() const;
    // The panels' minimum, but never more than the work area holds.
    void FitMinimumToWorkArea();
    void FormCreate();
    void FormShow();
    void AfterShow();
    void FormClose();
    void FormDestroy();
    void OpenFirstCmdLineFile();
    void BindRibbonSteps();
    void CreateCommandEditors();
    void BindDeviceSteps();
    void CreateDeviceJobs();
    // The program-wide firmware discovery and offer, bound to the session and its jobs.
    void CreateFirmwareUpdates();
    void BindProjectEvents();
    void LoadNewestProjectWhenAsked();
public:
    // Called at FormCreate once the File page exists.
    void BindFilePageToProjectActions();
private:
    void CreateRibbon(QWidget *central);
    void UpdatePagerEnabled();
    void FocusNameField();
    void UpdateDebugLock();
    bool ApplicationEvent(QObject *watched, QEvent *event);
    // F6 (the next panel) and Ctrl+Tab (the next control, also out of an
    // editor), with Shift backwards, for a key of this window or of one of
    // its floating panels: true when the focus moved.
    bool WalkKey(QObject *watched, const QKeyEvent *key);
    // A modal window of the program that shows takes the keys.
    void TakeKeysWhenShown(QWidget *window);

    QStringList arguments_;
    std::map<QString, std::unique_ptr<TStepList>> lists_;

    bool controlsEnabled_ = false;
    bool ribbonShown_ = true;
    bool shown_ = false;
    bool started_ = false;
    bool closing_ = false;
    bool updateInstalling_ = false;
    int busyDepth_ = 0;
    bool wheelRedirect_ = true;
    int pageToRestore_ = 0;
    std::atomic<int> activePage_{0};
    bool pageChanging_ = false;
    // Until the first show's layout step, the first page's panels stand
    // where they were added, in no layout's places: nothing to store.
    bool firstLayoutPending_ = true;
    TRibbonPager *pager_ = nullptr;
    QMainWindow *dockSite_ = nullptr;
    std::map<int, TRibbonPage *> pages_;
    std::map<int, TRibbonPageHooks> pageHooks_;
    std::map<QString, QDockWidget *> dockPanels_;
    TDockLayoutHooks dockLayoutHooks_;
    QString configFolder_;
    std::vector<std::function<void()>> resetLayoutHooks_;
    std::vector<std::function<void()>> targetChangeHooks_;
    TJavaIdeHooks javaHooks_;
    QPointer<QWidget> javaSite_;
    THelpTopicFunction showHelpTopic_;
    QString droppedProject_;
    QPointer<QWidget> settingsFrame_;
    TSettingsFrameHooks settingsHooks_;
    void EnterSettingsPage();
    TCodePageSelectorRules *codePageRules_ = nullptr;
    bool autoHelpNoticeShown_ = false;
    struct TDropTargetEntry {
        QPointer<TFileDropTarget> target;
        bool enableAtShow = false;
    };
    std::vector<TDropTargetEntry> dropTargets_;
    QList<QPointer<TKitAction>> actions_;
    QPointer<TQAT_MenuForm> qatMenu_;
    int openDropDowns_ = 0;
    struct TDropDown {
        QPointer<TGlowButton> owner;
        QPointer<TFormPopup> popup;
        QPointer<QWidget> form;
        int kind = 0;
        bool attached = false;
    };
    std::vector<TDropDown> dropDowns_;
    void AttachDropDowns();
    bool dropDownDisabled_ = false;
    bool debugLocked_ = false;
    QString fileShortCutHint_;
    bool fileShortCutHintKept_ = false;
    QList<QPointer<TKitAction>> debugLockedActions_;
    int idleHookId_ = 0;
    bool afterShowPosted_ = false;
    bool firstShow_ = true;

    TMainStatusBar *statusBar_ = nullptr;
    std::unique_ptr<TMyRegistry> registry_;
    // A child of the form: the window placement in "ProgramSizeAndPosition".
    TMyFormSave *formSave_ = nullptr;
    std::unique_ptr<TDump> debugLog_;
    std::unique_ptr<TThreadSave> threadSave_;
    std::unique_ptr<TEditFields> editFields_;
    std::unique_ptr<TMsgBoxHook> msgBoxHook_;
    std::unique_ptr<TProgressStatus> progressStatus_;
    std::unique_ptr<TMyCursors> cursors_;
    std::unique_ptr<TDevice> device_;
    std::unique_ptr<TEEProm> eeprom_;
    std::unique_ptr<TProject> project_;
    bool ownInterpretCommand_ = false;
    std::unique_ptr<TDraw> draw_;
    std::unique_ptr<TAColors> colors_;
    std::unique_ptr<TMyGraphics> graphics_;
    std::unique_ptr<TGraphicImport> graphicImport_;
    std::unique_ptr<TImageSources> imageSources_;
    std::unique_ptr<TDeviceComm> deviceComm_;
    std::unique_ptr<TCommandEditors> commandEditors_;
    std::unique_ptr<THTMLPopup> htmlPopup_;
    std::map<TCommonAdvPolyMenu *, std::function<QString(int)>> itemListHints_;
    std::unique_ptr<TSessionLinks> sessionLinks_;
    std::unique_ptr<TFlashIO> flashIO_;
    std::shared_ptr<TFirmwareUpdates> firmwareUpdates_;
    QPointer<TFlashProgressForm> flashProgress_;
    QPointer<TDevicePage> devicePage_;
    std::unique_ptr<TProjectActions> projectActions_;
    std::unique_ptr<TTaskbarProgress> taskbarProgress_;
    std::unique_ptr<TSharedMailslot> listener_;
    std::unique_ptr<QObject> applicationFilter_;
    std::unique_ptr<QObject> windowHook_;
    std::unique_ptr<QObject> powerWatcher_;
    std::unique_ptr<TActivationSteps> activation_;
    THotKeys hotKeys_;
    TFocusWalk *focusWalk_ = nullptr;

    std::map<int, std::function<void(const QString &)>> openers_;
    std::map<QString, std::function<void(int)>> linkTargets_;
    QPointer<QWindow> lastActiveWindow_;
};
