#pragma once
// The main window of VylaStudio. It makes the program's long-lived objects
// in a fixed order, shows what it is doing in the status bar, takes files
// handed over by the loader, and closes and frees everything in a fixed
// order. Each order is a list of named steps (TStepList); later parts of
// the program bind their objects at their places through RegisterStep.
#include "mainwindow/ActivationSteps.h"
#include "mainwindow/HotKeys.h"
#include "mainwindow/StepList.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class QWindow;
class TDevice;
class TDeviceComm;
class TDraw;
class TDump;
class TEEProm;
class TEditFields;
class THighDPI;
class TMainStatusBar;
class TMsgBoxHook;
class TMyCursors;
class TMyRegistry;
class TProgressStatus;
class TProject;
class TSharedMailslot;
class TTaskbarProgress;
class TThreadSave;
struct slot_message_t;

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
    static void ClearRegisteredSteps();

    // arguments: the program's arguments without the program itself.
    explicit TMForm(const QStringList &arguments = QStringList(), QWidget *parent = nullptr);
    ~TMForm() override;

    static TMForm *Instance();

    // ---- state
    void SetControlsEnabled(bool on);
    bool ControlsEnabled() const { return controlsEnabled_; }
    bool IsRibbonShown() const { return ribbonShown_; }
    bool IsStarted() const { return started_; }
    bool IsClosing() const { return closing_; }
    bool IsShown() const { return shown_; }
    // True while the FormShow steps run for the window's first show.
    bool IsFirstShow() const { return firstShow_; }
    int BusyDepth() const { return busyDepth_; }
    void BeginBusy() { ++busyDepth_; }
    void EndBusy() { busyDepth_ = busyDepth_ > 0 ? busyDepth_ - 1 : 0; }
    int PageToRestore() const { return pageToRestore_; }
    bool WheelRedirect() const { return wheelRedirect_; }
    // The ribbon page query's answer (no ribbon yet: 0).
    int GetRibbonPageIndex() const { return activePage_; }

    // ---- objects
    TMainStatusBar *StatusBar() const { return statusBar_; }
    TDeviceComm *DeviceComm() const { return deviceComm_.get(); }
    TDraw *Draw() const { return draw_.get(); }
    TEEProm *EEProm() const { return eeprom_.get(); }
    TDevice *Device() const { return device_.get(); }
    TProject *Project() const { return project_.get(); }
    // The edit-field registry; pages register their fields at "edit fields".
    TEditFields *GetEditFields() const { return editFields_.get(); }
    // Panel 5 from the project's memory use.
    void ShowFlashUse();
    TSharedMailslot *Listener() const { return listener_.get(); }
    THotKeys &HotKeys() { return hotKeys_; }
    TActivationSteps &Activation() { return *activation_; }

    const TStepList &Steps(const QString &list) const;

    // ---- files from outside
    // The opener of a file kind (1 graphic, 2 font, 3 project).
    void RegisterFileOpener(int kind, std::function<void(const QString &path)> opener);
    bool HasFileOpener(int kind) const;
    bool CanAcceptFiles() const;
    bool IsMainFormFocused() const;
    // Windows besides the main window that count as the main window having
    // the focus (floating dock windows, the File button's menu).
    void AddFocusFriend(QWidget *window);
    // A file, folder or graphic-file dialog is busy while the count is up.
    static void BeginFileDialog();
    static void EndFileDialog();

    void HandleSlotMessage(const slot_message_t &record);
    void ReplyToLoader(int type, const QString &text);
    void BringToFront();

    // The message box link callback: dispatches "name:number" links to the
    // targets registered for their name; an unknown name does nothing.
    void RegisterLinkTarget(const QString &name, std::function<void(int number)> target);
    void OnMsgBoxLink(const QString &name, int number);

    // ---- close
    // The close query: true when the program may close (then it has stored
    // what it keeps).
    bool FormCloseQuery();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    friend class TApplicationFilter;
    friend class TMainWindowHook;

    void BindOwnSteps();
    void BindRegisteredSteps();
    void FormCreate();
    void FormShow();
    void AfterShow();
    void FormClose();
    void FormDestroy();
    void OpenFirstCmdLineFile();
    bool ApplicationEvent(QObject *watched, QEvent *event);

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
    int activePage_ = 0;
    bool afterShowPosted_ = false;
    bool firstShow_ = true;

    TMainStatusBar *statusBar_ = nullptr;
    std::unique_ptr<TMyRegistry> registry_;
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
    std::unique_ptr<TDeviceComm> deviceComm_;
    std::unique_ptr<TTaskbarProgress> taskbarProgress_;
    std::unique_ptr<TSharedMailslot> listener_;
    std::unique_ptr<QObject> applicationFilter_;
    std::unique_ptr<QObject> windowHook_;
    std::unique_ptr<QObject> powerWatcher_;
    std::unique_ptr<TActivationSteps> activation_;
    THotKeys hotKeys_;

    std::map<int, std::function<void(const QString &)>> openers_;
    std::map<QString, std::function<void(int)>> linkTargets_;
    QList<QPointer<QWidget>> focusFriends_;
    QPointer<QWindow> lastActiveWindow_;
};
