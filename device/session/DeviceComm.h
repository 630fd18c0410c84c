#pragma once
// TDeviceComm: the program's one device session. It keeps the port settings
// and the device list, opens and closes the primary channel, wakes the panel
// before each conversation, listens for unsolicited bytes, reports port
// errors late, runs interactive jobs on one worker and guards closing while
// a transfer runs. Its state lives on the GUI thread; what the request layer
// calls from a worker sets thread-safe state at once and hands the rest to
// the GUI thread.
#include "device/firmware/FirmwareVersion.h"
#include "device/link/Commands.h"
#include "device/link/LinkTime.h"
#include "foundation/SerialPorts.h"
#include "graphics/import/ScreenshotSession.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class IFlashJobs;
class QImage;
class TDraw;
class TEEProm;
class TMyRegistry;
class TSessionWorker;

// One entry of the device list.
struct TDeviceEntry {
    QString name;    // the user's name for it, from "Devices.dat"
    QString id;      // USB serial number, or the Ethernet device's name
    QString address; // Ethernet: "%d.%d.%d.%d"
    int index = -1;  // index in the transport's own list
    int portKind = 0;
};

// A device id as a "Devices.dat" section name: characters outside printable
// ASCII and any of []=;%\ in percent form. Ordinary ids stay as they are.
QString DeviceSectionName(const QString &id);

// The panel information block: width and height are little-endian at bytes
// 13-14 and 15-16, the panel byte at 12.
void StorePanelSize(QByteArray &block, uint16_t width, uint16_t height);
void ReadPanelSize(const QByteArray &block, uint16_t &width, uint16_t &height);

class TDeviceComm : public ICommandsSession, public IScreenshotSession {
public:
    // project: the program's project (its target model and the image-stale
    // flag); may be null in tests.
    explicit TDeviceComm(TEEProm *project = nullptr);
    ~TDeviceComm() override;
    TDeviceComm(const TDeviceComm &) = delete;
    TDeviceComm &operator=(const TDeviceComm &) = delete;

    TComm &Comm() { return *comm_; }
    TCommands &Commands() { return *commands_; }

    // ---- settings ("Preferences")
    void LoadSettings();
    int PortType() const { return portKind_.load(); }
    QString ComPortName() const;
    int ComPortBaud() const { return baudRate_.load(); }
    bool AutoClose() const { return autoClose_; }
    bool SmallBlocks() const { return smallBlocks_; }
    bool NoHighSpeed() const { return noHighSpeed_; }
    bool IgnoreCts() const { return ignoreCts_; }
    void SetPortType(int kind);
    void SetComPortName(const QString &name);
    // Refuses a rate no serial line runs at and keeps the old one.
    bool SetComPortBaud(int rate);
    void SetAutoClose(bool on);
    void SetSmallBlocks(bool on);
    void SetNoHighSpeed(bool on);
    void SetIgnoreCts(bool on);

    // ---- device list
    void EnumerateDevices(bool quiet);
    void SelectDevice(int index);
    QString SelectedDeviceId() const;
    int FindDevice(const QString &id) const;
    QString GetDeviceName(const QString &id) const;
    void SetDeviceName(const QString &name);
    QString PickComPort();
    // Where the serial port list comes from: the system's list and, only
    // when that fails, the list of the tty device classes. Replaceable so
    // that a test can make the first one fail.
    std::function<bool(QStringList *)> ListPorts = [](QStringList *list) { return ListComPorts(list); };
    std::function<bool(QStringList *)> ListPortsFallback = [](QStringList *list) { return ListComPortsEnum(list); };
    const std::vector<TDeviceEntry> &Devices() const { return devices_; }
    int Selected() const { return selected_; }

    // ---- ports
    bool OpenSerialPort() override;
    // quiet: a failure is not shown (a scan nobody asked for: start-up, a
    // port change, the re-enumeration).
    bool OpenSelectedDevice(int kind, bool quiet = false);
    void CloseAll();
    void FlushInput();
    void OnPortOpened() override;
    void ScheduleReenumeration(int kind, bool force);

    // ---- conversation
    bool Connect(int terminalQuestion, bool quiet);
    bool IsIdle() const;
    void SetReady(bool on) { ready_ = on; }
    void SetListenMode(bool on);
    bool ListenMode() const { return listenMode_; }
    void HandleCommEvent(const TCommEvent &event);
    void SetBusy(bool on) override;
    bool IsBusy() const { return busy_.load(); }
    void ResetSession(bool keepResync, bool keepTransfer);
    // The target's firmware has just started afresh: no line resync for it.
    void TargetRestarted();
    void SessionIdle() override;
    void ReportTransferState(bool transferring);
    void SetTransferIndicator(bool on, bool forceEvent);
    void ReportConnectionState();
    void RefreshConnectionState();
    void EnableLinkWatchdog(bool on) override;
    void SetLinkWatchdogInterval(int ms);
    void RestartAutoCloseTimer();
    void NoteReceiveTime(int64_t tick);
    // Reads what waits and hands everything received since the last request
    // to OnListenData; false (nothing read) while a request owns the link.
    bool PublishReceived();
    // The send job starts the elapsed-time clock with both ticks.
    void SetReceiveStart(int64_t tick);
    bool TerminalMode() const { return terminalMode_; }

    // ---- worker, panel information, close guard
    void RunInBackground(std::function<void()> job, std::function<void()> completion, bool synchronized = false);
    void StopWorker();
    bool JobRunning() const { return jobRunning_.load(); }
    void SetJobResult(bool ok) { jobResult_ = ok; }
    QString JobError() const;
    void ReportJobProgress(int percent);
    bool ShowCommError(const QString &text);
    bool ShowCommError(const std::exception &error);
    void RequestCancel() override;
    bool CancelRequested() const { return cancelRequested_.load(); }
    bool CanInterruptTransfer() const;
    bool CanCloseProgram();
    bool QueryPanelInfo(int &model, int &panelByte, int &width, int &height);
    bool ReadPanelSettings(int &model, int &panelByte, int &width, int &height, int &setupByte,
                           int &displayWidth, int &displayHeight);
    bool GetDisplaySize(int &width, int &height);
    void ReportElapsedTime();

    // ---- writing the project to the panel, reading it back (ProjectWrite.cpp)
    // (false, false): checks, compile and the transfer job; (true, false):
    // up to the prepared image; (any, true): the checks only.
    bool WriteProject(bool compileOnly, bool checksOnly);
    // A write to a panel of another controller that the project fits makes
    // the project take that controller without a question. The change is
    // kept until the user has been told once: by the write's success box,
    // or else on the status line (OnStatusNote).
    struct TControllerChange {
        QString from;           // the project's controller before the write
        QString to;             // the panel's, which the project targets now
        bool simulator = false; // the panel was the simulated one
    };
    // Hands over the change not told yet, and forgets it.
    std::optional<TControllerChange> TakeControllerChange();
    // Its sentence for a box (rich text) and for the status line.
    static QString ControllerChangeNote(const TControllerChange &change);
    static QString ControllerChangeStatus(const TControllerChange &change);
    // Tells a change not told yet on the status line.
    void TellControllerChangeOnStatusLine();
    bool EndWrite(bool showError);
    bool AdoptControllerModel(int model);
    bool OfferSdCardGraphics(int model, const QString &version);
    int AskSdCardGraphics();
    // Builds the card-file list for a card-bound write on the worker.
    void PrepareSdGraphicsInBackground(IFlashJobs &jobs);
    bool ShowFirmwareTooOld(const QString &text);
    bool ReadProjectBack();
    // True when the panel's project differs from the open one, or when the
    // check failed (failed is then true).
    bool GetPanelMd5(bool &failed);
    bool VerifyProjectOnPanel();
    // The newest firmware version known for the connected panel (empty while
    // none is known: no firmware discovery yet).
    std::function<QString()> NewestFirmwareVersion;

    // Writes only the Java App's binary into the panel's SDRAM (device or
    // simulator); true when the job was started or the copy made.
    bool WriteJavaBinary();

    // ---- the firmware update (FirmwareUpdate.cpp)
    // Checks a firmware file against the connected controller, asks before a
    // boot-loader update, puts the controller into its boot loader and starts
    // the update job; true when the job was started.
    // Ctrl held at the start selects the alternative erase for the whole job.
    bool UpdateFirmware(const QString &path);

    // ---- conversations the user starts by hand (InteractiveCommands.cpp).
    // Each returns false and sends nothing while another conversation runs.
    bool SendCommands(const QByteArray &bytes, bool raw);
    bool CallMacro(int macroNumber);
    // The panel test: blinks the backlight, reporting OnTestState.
    bool TestPanel();
    bool SendNopQuietly();
    bool SetKeyboardScan(int enableKeyboard, int enableKeyReport);
    // A session job, a transfer job or a request is running.
    bool ConversationBusy() const;

    // ---- screen transfer (ScreenTransfer.cpp)
    // The program's drawing surface, which monochrome screenshots draw with.
    void SetDrawingSurface(TDraw &draw) { draw_ = &draw; }
    void ClearDrawingSurface() { draw_ = nullptr; }
    // Shows a picture on the panel's display at (left, top) after clearing
    // it with the background (a TColor); true when the send job started.
    bool SendPreviewToPanel(const QImage &picture, int displayWidth, int displayHeight, int left, int top,
                            uint32_t background);
    // Reads the panel's display into picture (24- or 32-bit, kept alive by
    // the caller until OnTransferFinished); true when the read job started.
    bool ReadScreenshot(QImage &picture, int width, int height) override;
    std::function<void(int kind, int top, int rows)> &ScreenshotReports() override { return OnScreenshotProgress; }
    std::function<void(int percent)> &ProgressReports() override { return OnJobProgress; }
    bool SendScreenLine(const QImage &picture, int row, int width, int x, int y);
    bool SendScreenPage(const QImage &picture, int page, int x, int top, int width);

    // ---- transfer jobs (installed by the program; none: nothing to transfer)
    void SetFlashJobs(IFlashJobs *jobs) { flashJobs_ = jobs; }
    IFlashJobs *FlashJobs() const { return flashJobs_; }
    TEEProm *Project() const { return project_; }
    // Whether the project on the target is the one last written. The
    // simulator host clears it after loading a plug-in and when its window
    // closes; a digest comparison is not trusted while it is clear.
    void SetTargetCurrent(bool on) { targetCurrent_ = on; }
    bool TargetCurrent() const { return targetCurrent_.load(); }

    // ---- events, raised on the GUI thread
    std::function<void(int state)> OnConnectionState;
    std::function<void()> OnDevicesChanged;
    std::function<void(const QByteArray &bytes)> OnListenData;
    std::function<void()> OnDisconnected;
    std::function<void(int64_t ms)> OnElapsedTime;
    std::function<void(int kind, int top, int rows)> OnScreenshotProgress;
    std::function<void(int state)> OnTestState;
    std::function<void()> OnDeviceNamesChanged;
    std::function<void()> OnBootLoaderUpdated;
    std::function<void()> OnTransferFinished;
    std::function<void()> OnSdCardSetupHint;
    std::function<void()> OnRefreshActions;
    std::function<void()> OnSettingsChanged;
    // The job progress goes to the main window's progress status.
    std::function<void(int percent)> OnJobProgress;
    // A write is about to hand its image to the transfer job: the progress
    // status drops the keep-working pop-up and its cancel action.
    std::function<void()> OnKeepWorkingOff;
    // A short note for the main window's status line: what a finished
    // operation changed where no box says it.
    std::function<void(const QString &text)> OnStatusNote;

    // ---- the request layer's view of the session
    int SessionBaudRate() const override { return baudRate_.load(); }
    int SessionPortKind() const override { return portKind_.load(); }
    bool HasComPortName() const override;
    bool OpenPreferredDevice() override;
    bool OpenFailureReported() const override { return openFailed_.load(); }
    bool IsSimulatorTarget() const override;

    // Test window: the tests look inside through these; the program does not call them.
    bool TransferShown() const { return transferShown_.load(); }
    void SetReportPending(bool on) { reportPending_ = on; }
    bool OpenFailed() const { return openFailed_.load(); }
    bool JobResult() const { return jobResult_.load(); }
    int TestState() const { return testState_.load(); }
    // Timers, for tests and the Ethernet transport.
    TLinkTimer &ReenumerationTimer() { return reenumTimer_; }
    TLinkTimer &WatchdogTimer() { return watchdogTimer_; }

private:
    struct TScreenJob;
    void CommandsSent();
    void TestJob();
    void TestDone();
    void SendLinesJob();
    void SendPagesJob();
    void ScreenSent();
    void ReadLinesJob();
    void ReadPagesJob();
    void ScreenshotRead();
    bool ReadScreenLine(int y, int width, std::vector<uint16_t> &line);
    bool ReadScreenPage(int page, int width, std::vector<uint8_t> &bytes);
    bool RaiseScreenBaudRate();
    void RestoreScreenBaudRate();
    void ReportScreenProgress(int step, int count);
    bool ScreenSendError(const QString &detail = QString());
    bool ScreenReadError(const QString &detail = QString());
    bool ScreenshotFailed(const QString &detail = QString());
    TDraw &DrawingSurface();
    TDraw *draw_ = nullptr;
    std::shared_ptr<TDraw> ownDraw_;
    std::atomic<int> testState_{0};
    std::shared_ptr<const QByteArray> sendBuffer_;
    bool sendRaw_ = false;
    std::shared_ptr<TScreenJob> screen_;

    void Raise(const std::function<void()> &event);
    void PostConnectionRefresh();
    void CloseChannels();
    void OnWatchdog();
    void OnReenumerate();
    void OnAutoClose();
    void OnResync();
    void OnDeferredError();
    void WriteSetting(const QString &key, int value);
    void WriteSetting(const QString &key, const QString &value);

    TEEProm *project_;
    IFlashJobs *flashJobs_ = nullptr;
    bool sdGraphicsWrite_ = false;
    bool readBackLockSupported_ = false;
    std::optional<TControllerChange> controllerChange_;
    bool WriteProjectSteps(bool compileOnly, bool checksOnly);
    int WriteJobBaudRate(int family, int ic) const;
    bool WaitForJob();
    // The connect that the write, the read-back and the firmware update
    // start with.
    bool ConnectForTransfer();
    std::atomic<bool> targetCurrent_{true};
    std::unique_ptr<TMyRegistry> settings_;
    std::unique_ptr<TMyRegistry> deviceNames_;

    std::atomic<int> portKind_{pk_usb};
    mutable std::mutex nameMutex_;
    QString comPortName_;
    std::atomic<int> baudRate_{115200};
    bool autoClose_ = false;
    bool smallBlocks_ = false;
    bool noHighSpeed_ = false;
    bool ignoreCts_ = false;

    std::atomic<bool> reportPending_{false};
    std::atomic<bool> busy_{false};
    std::atomic<bool> transferShown_{false};
    std::atomic<bool> refreshPending_{false};
    bool terminalMode_ = false;
    bool lastConnectSysErr_ = false;
    bool listenMode_ = false;
    std::atomic<bool> cancelRequested_{false};
    std::atomic<bool> ready_{false};
    std::vector<TDeviceEntry> devices_;
    int selected_ = -1;
    std::unique_ptr<TSessionWorker> worker_;
    QString errorText_;
    QString errorDeviceId_;
    std::atomic<bool> openFailed_{false};
    std::atomic<bool> jobResult_{true};
    std::atomic<bool> jobRunning_{false};
    bool enumerating_ = false;
    bool quietOpen_ = false;
    mutable std::mutex jobErrorMutex_;
    QString jobError_;
    std::atomic<int64_t> startTick_{0};
    int64_t firstReceiveTick_ = 0;
    int64_t lastReceiveTick_ = 0;

    TLinkTimer watchdogTimer_;
    TLinkTimer reenumTimer_;
    TLinkTimer autoCloseTimer_;
    TLinkTimer resyncTimer_;
    TLinkTimer deferredErrorTimer_;

    std::unique_ptr<TComm> comm_;
    std::unique_ptr<TCommands> commands_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    class LinkState;
    std::unique_ptr<LinkState> linkState_;
};
