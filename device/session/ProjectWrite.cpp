// The road from the open project to the panel: identify the panel, hold the
// project against its controller and firmware, merge the settings, compile
// on the session's worker and hand the image to the transfer job. Also the
// read-back, the digest comparison and the write of an image already built.
#include "device/session/DeviceComm.h"

#include "device/link/CommBackends.h"
#include "device/link/LinkHooks.h"
#include "device/session/FlashJobs.h"
#include "foundation/FileNames.h"
#include "foundation/UserInteraction.h"
#include "image_compiler/ImageCompiler.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "ui/pagequery/RibbonPageQuery.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// The version text shown in the read-back-lock and SD-card refusal boxes below; it matches the
// 2.10 threshold that rbLock tests with AtLeast(version, 2, 10) and OfferSdCardGraphics tests with
// KnownAtLeast.
const char *const kRbLockVersion = "2.10";
// Graphics in the flash image above this size bring up the SD-card offer.
constexpr uint32_t kSdOfferGraphicsBytes = 250000;

// A '<' or '&' in a controller name or firmware text then shows as text instead of breaking the
// anchor markup that the boxes around it carry.
QString Escaped(const QString &deviceText)
{
    // Device texts go into rich-text boxes with action links.
    return deviceText.toHtmlEscaped();
}

// Compares major first, then minor: a version parsed as 4 and 60 passes (4, 10) because the majors
// are equal and 60 >= 10, but fails (5, 0). Exceptions from ParseVersionText are not caught here.
bool AtLeast(const QString &version, int major, int minor)
{
    int ma = 0, mi = 0;
    ParseVersionText(version, ma, mi); // a malformed panel text reaches the caller
    return ma > major || (ma == major && mi >= minor);
}

// Any doubt counts as too old: empty text, or text whose parsing throws a std::exception, gives
// false. This lets a missing NewestFirmwareVersion hook or an odd version string choose the
// plainer box instead of aborting the write.
bool KnownAtLeast(const QString &version, int major, int minor)
{
    if (version.isEmpty())
        return false;
    try {
        return AtLeast(version, major, minor);
    } catch (const std::exception &) {
        return false;
    }
}

// The Java gates of a write: firmware 5.00 or later, and a controller that
// answers the Java check. Each refusal shows its box.
bool JavaGatesPass(TCommands &commands, bool firmwareSupportsJava, const QString &shownVersion)
{
    // A firmware too old for Java is refused from the version alone, before the controller is
    // asked anything.
    if (!firmwareSupportsJava) {
        ShowMsgBox(QStringLiteral("Current firmware version does not support Java\fJava is not supported before "
                                  "firmware version %1\nCurrent firmware version is %2\n\nPlease update the "
                                  "firmware before writing the project to the Vyla panel.")
                       .arg("5.00", shownVersion),
                   MB_ICONHAND);
        return false;
    }
    // Starts as success, so only an explicit go_nack from CheckJavaBinary refuses; every other
    // outcome of the check lets the write go on.
    cmd_result_t result = go_success;
    commands.CheckJavaBinary(0, result);
    if (result == go_nack) {
        ShowMsgBox(QStringLiteral("Java Command Error\fFirmware doesn't acknowlede Java command."), MB_ICONHAND);
        return false;
    }
    return true;
}

// Ends in the middle of a sentence ("on the "); ShowFirmwareTooOld finishes it with plain
// "ribbon." or with a link to the Device ribbon.
const QString kUpdateHint = QStringLiteral("\vNew firmware versions are always upwards-compatible to previous versions "
                                           "and include improvments and bug-fixes.\n\nYou can check for firmware "
                                           "updates at any time by clicking the 'Properties' button on the ");

} // namespace

// The shared exit of an unfinished write or read. It clears the wait cursor and reportPending_,
// shows the generic error only when asked, and always returns false so callers can write return
// EndWrite(...). Callers pass true after a failed panel request (identification, setup read,
// descriptor) and false where a box has already spoken or the user cancelled.
bool TDeviceComm::EndWrite(bool showError)
{
    SetWaitCursor(false);
    reportPending_ = false;
    if (showError)
        ShowMsgBox(QStringLiteral("Project Write Error\fCouldn't write project to the device."), MB_ICONHAND);
    return false;
}

// Runs the support check again, this time into a report string with no heading, so nothing is
// shown twice after the caller's loud check. Only when it passes are the project model switched
// and the memory usage recalculated.
bool TDeviceComm::AdoptControllerModel(int model)
{
    if (!project_)
        return false;
    QString report;
    if (!project_->CheckControllerSupport(model, true, QString(), &report))
        return false;
    project_->Device().SetProjectModel(model);
    project_->UpdateMemoryUsage(false, false);
    return true;
}

// True means "go on with the flash write" and false means "stop". The question is asked only when
// every condition holds: a real panel, SD graphics still off, a model that supports them, more
// than 250000 bytes of graphics, and firmware known to be at least 2.10. For example, 300000 bytes
// on a 2.10 panel asks; 200000 bytes never does.
bool TDeviceComm::OfferSdCardGraphics(int model, const QString &version)
{
    // Large graphics in flash are rewritten on every write; the panel's SD
    // card keeps unchanged ones. Offered once the write would be slow.
    if (!project_)
        return true;
    const TEEProm &project = *project_;
    if (project.Device().IsSimulatorTarget() || project.setup.sd_card_graphics() != 0 ||
        !TEEProm::SupportsSdCardGraphics(model) || project.GetGraphicsSize(false) <= kSdOfferGraphicsBytes ||
        !KnownAtLeast(version, 2, 10))
        return true;
    // No, and a suppressed box (ID_NOTSHOWN), keep the flash write. Yes opens the settings and
    // stops so the user can set the card up. Cancel or any other answer stops as well.
    switch (AskSdCardGraphics()) {
    case IDNO:
    case ID_NOTSHOWN:
        return true;
    case IDYES:
        FollowMsgBoxLink(QStringLiteral("GoSettings:0"));
        if (OnSdCardSetupHint)
            OnSdCardSetupHint();
        return false;
    default:
        return false;
    }
}

// MB_DEFBUTTON2 makes the second button the default. The "SdcGraphicInfo" key lets the user
// suppress the box, and the caller treats the resulting ID_NOTSHOWN like proceeding to flash.
int TDeviceComm::AskSdCardGraphics()
{
    return ShowMsgBox(
        QStringLiteral(
            "Write graphics to SD card instead of on-board flash?\fAll graphics can be stored on SD card automatically "
            "to speed up project writing.\n\nTo enable this feature setup the '<A href=\"GoSettings:0\"><U>Development "
            "Settings</U></A><FONT color=\"#000000\">' first.\n\nClicking the 'Flash' button will proceed with writing "
            "graphics to the on-board flash memory.\vWhen writing a project into the on-board flash memory of an Vyla "
            "panel, usually the complete project data - possibly including mega-bytes of graphic data - needs to be "
            "written every time.\n\nAs this can be a time-consuming task, graphics can be stored to the SD card "
            "inserted in the Vyla panel instead. When writing an updated project to the Vyla panel, unmodified graphic "
            "files are not written again automatically."),
        MB_YESNOCANCEL | MB_ICONASTERISK | MB_DEFBUTTON2, QStringLiteral("SdcGraphicInfo"),
        QStringLiteral("Don't ask me this question again"), QStringLiteral("&Setup"), QStringLiteral("&Flash"));
}

// Builds the box in order: the caller's text, the USB/serial note only for an Ethernet port, the
// update hint, and then the hint's ending. The ending is plain text when the Device ribbon page is
// already open and a link to it otherwise. Always returns false.
bool TDeviceComm::ShowFirmwareTooOld(const QString &text)
{
    QString box = text;
    if (comm_->PortKind() == pk_ethernet)
        box += QStringLiteral(" To update the Vyla panel with the new firmware connect the Vyla panel via USB or "
                              "serial port first.");
    box += kUpdateHint;
    if (GetActiveRibbonPage() == RibbonPage::Device)
        box += QStringLiteral("ribbon.");
    else
        box += QStringLiteral("<A href=\"GoRibbon:DeviceAP\"><U>'Device'</U></A><FONT color=\"#000000\"> ribbon.");
    ShowMsgBox(box, MB_ICONHAND);
    return false;
}

// Family 1 and a missing project give 0. Otherwise ic selects the setting: 1 gives baud_serial1;
// 0, or 255 (the value used when the IC was not queried), gives baud_serial0; any other ic gives
// 0. For example, family 2 with ic 1 writes at the project's baud_serial1.
int TDeviceComm::WriteJobBaudRate(int family, int ic) const
{
    if (family == 1 || !project_)
        return 0;
    const setup_record_t &setup = project_->setup;
    if (ic == 1)
        return int(setup.baud_serial1());
    if (ic == 0 || ic == 255)
        return int(setup.baud_serial0());
    return 0;
}

// Both tries use Connect's first argument 2. Only the boolean changes, from the quiet try to the
// loud one.
bool TDeviceComm::ConnectForTransfer()
{
    // A port that could not be opened has been reported by the quiet try
    // already; only a panel that did not answer gets the second, loud try.
    if (Connect(2, true))
        return true;
    if (lastConnectSysErr_)
        return false;
    return Connect(2, false);
}

// The 50 ms timer only serves to wake WaitForMoreEvents, so the jobRunning_ flag is checked again
// at least that often even when no other event arrives. The result is whatever the job stored
// through SetJobResult.
bool TDeviceComm::WaitForJob()
{
    // The window keeps running while the worker compiles; the job's
    // completion ends the wait.
    QEventLoop loop;
    QTimer tick;
    tick.start(50);
    while (jobRunning_.load())
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return jobResult_.load();
}

// Swapping leaves controllerChange_ empty, so each recorded change is handed out at most once.
std::optional<TDeviceComm::TControllerChange> TDeviceComm::TakeControllerChange()
{
    std::optional<TControllerChange> change;
    change.swap(controllerChange_);
    return change;
}

// The rich-text form escapes both names. For a change from A to B on the simulator it reads "The
// project now targets the <b>B</b> controller of the simulated Vyla panel (it targeted the A
// before)." An empty from drops the parenthesis.
QString TDeviceComm::ControllerChangeNote(const TControllerChange &change)
{
    QString note = QStringLiteral("The project now targets the <b>%1</b> controller of the %2")
                       .arg(Escaped(change.to), change.simulator ? QStringLiteral("simulated Vyla panel")
                                                                 : QStringLiteral("connected Vyla panel"));
    if (!change.from.isEmpty())
        note += QStringLiteral(" (it targeted the %1 before)").arg(Escaped(change.from));
    return note + u'.';
}

// The plain status-line form: no escaping, no bold, shorter panel wording.
QString TDeviceComm::ControllerChangeStatus(const TControllerChange &change)
{
    QString note = QStringLiteral("The project now targets the %1 controller of the %2")
                       .arg(change.to, change.simulator ? QStringLiteral("simulated panel")
                                                        : QStringLiteral("connected panel"));
    if (!change.from.isEmpty())
        note += QStringLiteral(" (before: %1)").arg(change.from);
    return note + u'.';
}

// The change is taken out even when OnStatusNote is unset, so without that hook it is dropped
// rather than kept for later.
void TDeviceComm::TellControllerChangeOnStatusLine()
{
    if (const std::optional<TControllerChange> change = TakeControllerChange(); change && OnStatusNote)
        OnStatusNote(ControllerChangeStatus(*change));
}

// The catch tells the pending change and then rethrows. An exception, such as a malformed panel
// version reaching AtLeast, still clears controllerChange_ before it leaves.
bool TDeviceComm::WriteProject(bool compileOnly, bool checksOnly)
{
    // A change an earlier write left untold is not carried into this one.
    TellControllerChangeOnStatusLine();
    bool started = false;
    try {
        started = WriteProjectSteps(compileOnly, checksOnly);
    } catch (...) {
        TellControllerChangeOnStatusLine();
        throw;
    }
    // Only a transfer that started tells the change at its end, with its
    // success; every other way out (a refusal, a check or compile alone)
    // tells it now.
    if (!started || compileOnly || checksOnly)
        TellControllerChangeOnStatusLine();
    return started;
}

// True only when a transfer started, when checksOnly passed all checks, or when compileOnly
// finished compiling and preparing the job data. Every refusal returns false.
bool TDeviceComm::WriteProjectSteps(bool compileOnly, bool checksOnly)
{
    if (!project_)
        return false;
    TEEProm &project = *project_;
    TDevice &device = project.Device();

    // The hourglass until the checks are done; every way out resets it.
    TWaitCursor waitCursor;
    // scratch starts from the device defaults. SetupFromTarget later overlays the panel's own
    // table on it, so the merge compares the project against the panel's values.
    ResetSession(false, false);
    setup_record_t scratch;
    device.LoadDefaultSettings(scratch, 0xFFFF);
    device.LoadDefaultTail(scratch);
    reportPending_ = true;
    firstReceiveTick_ = 0;
    project.FireBeforeCompile();
    // Every adjustment below (read protect, SD graphics) lands in this copy. project.setup
    // receives it only when setupChanged is set, and again before the merge.
    setup_record_t snapshot = project.setup;
    bool setupChanged = false;

    // Connect, identify the panel and adopt its model.
    if (!ConnectForTransfer())
        return EndWrite(false);
    int model = 0;
    // Family 0 stands for a panel that could not be identified.
    const int family = commands_->IdentifyController(model);
    if (family == 0) {
        // A garbled or unknown identification: nothing below can be judged
        // against that panel, so the write ends like any failed request.
        return EndWrite(true);
    }
    device.SetConnectedModel(model);
    const QString controllerName = QString::fromLatin1(TEEProm::GetControllerName(family, model));
    // A different model first gets the loud support check with a heading. Then the target name is
    // taken while it still names the old controller, and only after that is the model adopted, so
    // the recorded change holds both the old and the new name.
    if (device.project_model != model) {
        const QString heading = QStringLiteral("Unable to write project to a %1 controller").arg(Escaped(controllerName));
        if (!project.CheckControllerSupport(model, true, heading, nullptr))
            return EndWrite(false);
        const QString before = QString::fromLatin1(project.GetTargetName());
        if (!AdoptControllerModel(model))
            return EndWrite(false);
        controllerChange_ = TControllerChange{before, controllerName, device.IsSimulatorTarget()};
    }
    // Set on every write, including when the model was already right.
    device.SetProjectModel(model);
    const QString version = commands_->GetFirmwareVersion();
    const QString shownVersion = Escaped(version);

    // Graphics that only an SD card can hold.
    if (!OfferSdCardGraphics(model, version))
        return EndWrite(false);

    // A Java App needs a panel that runs Java.
    if (TEEProm::ProjectHasJava() && !JavaGatesPass(*commands_, AtLeast(version, 5, 0), shownVersion))
        return EndWrite(false);

    // Features the panel's firmware must know.
    const QString newest = NewestFirmwareVersion ? NewestFirmwareVersion() : QString();
    // Shows the update hint only when a known newest firmware meets the required version.
    // Otherwise the box says only what is missing. Both ways end the write through
    // EndWrite(false).
    auto gate = [&](const QString &text, int major, int minor) {
        if (KnownAtLeast(newest, major, minor))
            ShowFirmwareTooOld(text);
        else
            ShowMsgBox(text, MB_ICONHAND);
        return EndWrite(false);
    };
    // The panel's own version goes through AtLeast, not KnownAtLeast, so a malformed version text
    // throws out of this method instead of passing or failing a gate.
    if (project.UsesUnicode() && !AtLeast(version, 4, 0))
        return gate(QStringLiteral("Current firmware version does not support Unicode\fUnicode fonts and messages are "
                                   "not supported before firmware version %1\nCurrent firmware version is %2\n\nPlease "
                                   "update the firmware before writing the project to the Vyla panel.")
                        .arg("4.00", shownVersion),
                    4, 0);
    if (project.UsesFeature(3) && !AtLeast(version, 4, 60))
        return gate(QStringLiteral("No Firmware detected\fThe panel you are using either has obsolete or no Firmware.\n"
                                   "Current bootloader version is %1\n\nPlease flash the firmware before writing the "
                                   "project to the Vyla panel\n by clicking on Properties and Update Application "
                                   "under the Device tab.")
                        .arg(shownVersion),
                    4, 60);
    // Offers switching off the encoder only when no newer firmware is known to fix it. With newest
    // at "4.10" the text just ends with a full stop, and the box points to the update.
    if (project.RotaryEncoderEnabled() && !AtLeast(version, 4, 10)) {
        QString text = QStringLiteral("Current firmware version does not support a rotary encoder\fA rotary encoder is "
                                      "not supported before firmware version %1\nCurrent firmware version is %2\n\n"
                                      "Please update the firmware before writing the project to the Vyla panel")
                           .arg("4.10", shownVersion);
        if (KnownAtLeast(newest, 4, 10))
            text += QStringLiteral(".");
        else
            text += QStringLiteral(" or switch off 'Rotary Encoder' on the <A href=\"GoSettings:1\"><U>Hardware "
                                   "Settings</U></A><FONT color=\"#000000\"> screen instead.");
        return gate(text, 4, 10);
    }

    // The read-back lock and graphics on the SD card: switched off where the panel lacks them.
    const bool rbLock = TEEProm::SupportsReadBackLock(model) && AtLeast(version, 2, 10);
    const bool simulator = device.IsSimulatorTarget();
    const bool sdWrite =
        snapshot.sd_card_graphics() != 0 && TEEProm::SupportsSdCardGraphics(model) && rbLock && !simulator;
    // An unsupported read-back lock is asked about instead of silently dropped. OK clears the flag
    // in the snapshot; anything else stops the write.
    if (!rbLock && snapshot.read_protect() != 0) {
        QString text;
        // Family 3 panels other than model 32 get the firmware-version wording; every other panel
        // gets the wording that names the controller.
        if (family == 3 && model != 32)
            text = QStringLiteral("Disabling project read back is not supported\fFirmware version on the Vyla panel is "
                                  "%1.\n<A href=\"GoSettings:0\"><U>Read back disable</U></A><FONT color=\"#000000\"> "
                                  "flag is enabled, but is not supported by firmware versions prior to %2\n\nDisable "
                                  "this feature and continue?")
                       .arg(shownVersion, kRbLockVersion);
        else
            text = QStringLiteral("Disabling project read back is not supported\f<A href=\"GoSettings:0\"><U>Read back "
                                  "disable</U></A><FONT color=\"#000000\"> flag is enabled, but is not supported by the "
                                  "Vyla controller %1.\n\n")
                       .arg(Escaped(controllerName)) +
                   QStringLiteral("Disable this feature and continue?");
        if (ShowMsgBox(text, MB_OKCANCEL | MB_ICONASTERISK) != IDOK)
            return EndWrite(false);
        snapshot.set_read_protect(0);
        setupChanged = true;
    }
    // On the simulator the box is informational and can be suppressed; OK, Yes, or a suppressed
    // box (ID_NOTSHOWN) go on. On a panel, a model that supports SD graphics lacks only the
    // firmware, which picks the version wording. Either way the setting is switched off in the
    // snapshot.
    if (!sdWrite && snapshot.sd_card_graphics() != 0) {
        if (simulator) {
            const int answer = ShowMsgBox(
                QStringLiteral("Storing graphics to SD card is not supported\f<A href=\"GoSettings:0\"><U>Store graphics "
                               "to SD card</U></A><FONT color=\"#000000\"> is intended to be used for speeding up "
                               "development on the Vyla controller. Simulator execution will not benefit from this "
                               "feature.\n\nThis setting will be switched off."),
                MB_ICONASTERISK, QStringLiteral("NoSimulatorStoreGraphics"));
            if (answer != IDOK && answer != IDYES && answer != ID_NOTSHOWN)
                return EndWrite(false);
        } else {
            QString text;
            if (TEEProm::SupportsSdCardGraphics(model))
                text = QStringLiteral("Storing graphics to SD card is not supported\fFirmware version on the Vyla is "
                                      "%1.\n<A href=\"GoSettings:0\"><U>Store graphics to SD card</U></A><FONT "
                                      "color=\"#000000\"> is enabled, but is not supported by firmware versions prior "
                                      "to %2\n\nDisable this feature and continue?")
                           .arg(shownVersion, kRbLockVersion);
            else
                text = QStringLiteral("Storing graphics to SD card is not supported\f<A href=\"GoSettings:0\"><U>Store "
                                      "graphics to SD card</U></A><FONT color=\"#000000\"> is enabled, but is not "
                                      "supported\nby the Vyla controller %1.\n\nDisable this feature and continue?")
                           .arg(Escaped(controllerName));
            if (ShowMsgBox(text, MB_OKCANCEL | MB_ICONASTERISK) != IDOK)
                return EndWrite(false);
        }
        snapshot.set_sd_card_graphics(0);
        setupChanged = true;
    }
    // The adjusted settings are made visible before the merge, and listeners are told of the
    // change.
    if (setupChanged) {
        project.setup = snapshot;
        if (OnSettingsChanged)
            OnSettingsChanged();
    }
    reportPending_ = false;

    // Merge the panel's settings with the project's.
    QByteArray table;
    // A failed read, or a table shorter than TargetTableSize, counts as a failed request and shows
    // the generic error.
    if (!commands_->ReadSetup(table) || table.size() < int(TEEProm::TargetTableSize))
        return EndWrite(true);
    QByteArray info(232, '\0');
    // 255 stays for family 1, which is not asked for its IC; WriteJobBaudRate returns 0 for that
    // family anyway.
    int ic = 255;
    if (family != 1) {
        QByteArray block;
        if (commands_->QueryLowerC(block) && block.size() >= 17)
            info = block;
        ic = commands_->QueryIC();
    }
    // SetupFromTarget fills scratch from the panel. project.setup is then set back to the adjusted
    // snapshot, so ConfirmSetupChange weighs the panel's values against those adjustments.
    project.SetupFromTarget(scratch, reinterpret_cast<const uint8_t *>(table.constData()), size_t(table.size()),
                            family);
    // No panel defines which bit of its information block marks its display
    // values as fixed, so nothing is passed as fixed. The newer families take
    // the project's display values without a question.
    const TEEProm::TFixedDisplay nothingFixed;
    project.setup = snapshot;
    if (!project.ConfirmSetupChange(scratch, project.setup_categories, nothingFixed, family == 3 || family == 4))
        return EndWrite(false);
    // The merged settings are what the project writes.
    snapshot = project.setup;

    // The firmware descriptor: does it drive the chosen LCD controller?
    QByteArray descriptor;
    // Without the firmware descriptor no LCD check is possible, so the write ends with the generic
    // error.
    if (!commands_->QueryUpperD(descriptor))
        return EndWrite(true);
    // For families 1 and 2, one descriptor byte (offset 110 or 115) is an upper bound for
    // lcd_type. A shorter descriptor reads as 0, and family 1 turns 0 into 3. For example, family
    // 1 with byte 0 gives n = 3: lcd_type 2 passes, while lcd_type 4 is refused. lcd_type 255 is
    // refused with the "no LCD controller selected" box.
    if (family == 1 || family == 2) {
        const int at = family == 1 ? 110 : 115;
        int n = at < descriptor.size() ? uint8_t(descriptor[at]) : 0;
        if (family == 1 && n == 0)
            n = 3;
        if (n < snapshot.lcd_type()) {
            if (snapshot.lcd_type() == 255)
                ShowMsgBox(QStringLiteral("Missing information\fNo LCD controller selected. Please select the "
                                          "appropriate LCD controller on <A href=\"GoSettings:1\"><U>Hardware "
                                          "Settings</U></A><FONT color=\"#000000\"> first."),
                           MB_ICONHAND);
            else
                ShowMsgBox(QStringLiteral("LCD controller not supported\fThe selected LCD controller is not supported "
                                          "by the firmware version currently loaded in the Vyla controller.\n\nPlease "
                                          "update the Vyla firmware first!"),
                           MB_ICONHAND);
            return EndWrite(false);
        }
    }

    // Checks done: does the project fit the flash?
    commands_->SendTG(0);
    SetWaitCursor(false);
    // Stored on the session so the compile below and VerifyProjectOnPanel use the same decisions.
    sdGraphicsWrite_ = sdWrite;
    readBackLockSupported_ = rbLock;
    // The project is marked changed before the used flash size is measured.
    project.DataChanged();
    const uint32_t used = project.GetUsedFlashSize();
    // For example, 1100000 bytes used against a flash of 1048576 bytes refuses the write, and both
    // sizes are shown formatted.
    if (used > project.GetFlashSize()) {
        ShowMsgBox(QStringLiteral("Project data error\f") +
                       QStringLiteral("Project data (%1) exceeds flash memory size (%2).")
                           .arg(FormatByteSize(used, false, false), FormatByteSize(project.GetFlashSize(), false, false)),
                   MB_ICONHAND);
        return false;
    }
    // The merged settings are what gets written.
    project.setup = snapshot;
    // A checks-only run stops here with the merged settings in place, before any compile.
    // VerifyProjectOnPanel relies on this.
    if (checksOnly)
        return true;

    // Compile on the worker, the window alive meanwhile.
    const bool busyShown = project.TotalSize > 500000;
    IUserInteraction *ui = GetUserInteraction();
    if (busyShown && ui)
        ui->ShowBusy(QStringLiteral("Preparing data..."));
    auto hideBusy = [&] {
        if (busyShown && ui)
            ui->HideBusy();
    };
    // The flags are copied into locals so the worker lambda captures plain values rather than
    // reading session members while it runs.
    const bool sd = sdGraphicsWrite_;
    const bool twoSetups = readBackLockSupported_;
    // No completion callback is given: the compile's success is stored with SetJobResult, and
    // WaitForJob returns it here on the GUI thread.
    RunInBackground(
        [this, sd, twoSetups] {
            SetJobResult(Compile(*project_, TCompileContext::For(*project_), false, sd, twoSetups));
        },
        {});
    if (!WaitForJob()) {
        hideBusy();
        return false;
    }
    // The transfer jobs are installed by the program. Without them nothing can be sent, and the
    // write ends quietly.
    IFlashJobs *jobs = flashJobs_;
    if (!jobs) {
        hideBusy();
        return false;
    }
    try {
        jobs->PrepareProjectData(project);
    } catch (const std::exception &e) {
        hideBusy();
        ShowMsgBox(QStringLiteral("Error on writing project\f") + QString::fromUtf8(e.what()), MB_ICONHAND);
        return false;
    }
    hideBusy();

    // Transfer: the write job at the panel's baud rate.
    const int rate = WriteJobBaudRate(family, ic);
    SessionIdle();
    // The keep-working pop-up belongs to the transfer that starts now, not to
    // an earlier one.
    if (OnKeepWorkingOff)
        OnKeepWorkingOff();
    // A compile-only run ends here, with the image built and the job data prepared but nothing
    // sent. GetPanelMd5 uses this to refresh the image before comparing digests.
    if (compileOnly)
        return true;
    // With SD graphics, the card files are encoded first; WriteSdGraphics then chains the project
    // write itself.
    if (sdGraphicsWrite_) {
        PrepareSdGraphicsInBackground(*jobs);
        return jobs->WriteSdGraphics(rate, QString::fromLatin1(project.setup.sd_card_path()));
    }
    return jobs->WriteProject(rate, true);
}

// The job result is set to true whatever PrepareSdGraphics did, because a failed encode leaves no
// list, and the following WriteSdGraphics reports that failure. Capturing jobs by reference holds
// because WaitForJob returns only after the job has finished.
void TDeviceComm::PrepareSdGraphicsInBackground(IFlashJobs &jobs)
{
    // Encoding megabytes of graphics takes a while: on the worker, with the
    // window alive meanwhile.
    RunInBackground(
        [this, &jobs] {
            jobs.PrepareSdGraphics();
            SetJobResult(true);
        },
        {});
    WaitForJob();
}

// The identification result is not checked here. It only records the connected model before the
// stored setup is asked whether read-back is allowed.
bool TDeviceComm::ReadProjectBack()
{
    ResetSession(false, false);
    reportPending_ = true;
    firstReceiveTick_ = 0;
    if (!ConnectForTransfer())
        return EndWrite(false);
    int model = 0;
    commands_->IdentifyController(model);
    if (project_)
        project_->Device().SetConnectedModel(model);
    QByteArray stored;
    // A stored setup with a nonzero byte 7 refuses the read-back, as the box says. A failed or
    // shorter read lets the read-back job start.
    if (commands_->ReadStoredSetup(stored) && stored.size() > 7 && stored[7] != 0) {
        ShowMsgBox(QStringLiteral("Unable to read data\fApplication data read-back disabled."), MB_ICONHAND);
        return false;
    }
    return flashJobs_ && flashJobs_->ReadProject();
}

// Returns true when the project must be written: on a failure (with failed set), while the target
// is not current, or when the digests differ. Only a matching digest returns false. Listen mode is
// switched off for the queries and set back on the path that read the block.
bool TDeviceComm::GetPanelMd5(bool &failed)
{
    failed = false;
    const bool listening = listenMode_;
    SetListenMode(false);
    int model = 0;
    // Identification and the block query are each tried twice; the query is accepted only with at
    // least 115 bytes.
    commands_->IdentifyController(model);
    commands_->IdentifyController(model);
    QByteArray block;
    bool read = commands_->QueryLowerU(block) && block.size() >= 115;
    if (!read)
        read = commands_->QueryLowerU(block) && block.size() >= 115;
    if (!read) {
        ShowMsgBox(QStringLiteral("Error Writing Project\fCouldn't get md5 value from Vyla panel."), MB_ICONHAND);
        failed = true;
        return true;
    }
    SetListenMode(listening);
    if (!project_) {
        failed = true;
        return true;
    }
    // A stale image is rebuilt with a compile-only write before the comparison. A failed rebuild
    // counts as a failure.
    if (project_->rebuild_needed && !WriteProject(true, false)) {
        failed = true;
        return true;
    }
    // While the target holds something else than the last write, no
    // digest is trusted.
    if (!TargetCurrent())
        return true;
    // The block's size check leaves 16 bytes from offset 99, which are the bytes handed to
    // ImageMatchesDigest.
    return !project_->ImageMatchesDigest(reinterpret_cast<const uint8_t *>(block.constData()) + 99);
}

// Sends the image already built, without compiling. A project that needs a rebuild is refused. The
// checks-only write connects, merges the settings and sets sdGraphicsWrite_; the job data and
// transfer then follow the same order as the end of WriteProjectSteps.
bool TDeviceComm::VerifyProjectOnPanel()
{
    if (!project_ || project_->rebuild_needed)
        return false;
    if (!WriteProject(false, true))
        return false;
    int model = 0;
    const int family = commands_->IdentifyController(model);
    IFlashJobs *jobs = flashJobs_;
    if (!jobs)
        return false;
    try {
        jobs->PrepareProjectData(*project_);
    } catch (const std::exception &e) {
        ShowMsgBox(QStringLiteral("Error on writing project\f") + QString::fromUtf8(e.what()), MB_ICONHAND);
        return false;
    }
    // Family 1 is not asked for its IC and passes 255; every other family is queried, so the same
    // setting is chosen as in a full write.
    const int rate = WriteJobBaudRate(family, family == 1 ? 255 : commands_->QueryIC());
    SessionIdle();
    if (sdGraphicsWrite_) {
        PrepareSdGraphicsInBackground(*jobs);
        return jobs->WriteSdGraphics(rate, QString::fromLatin1(project_->setup.sd_card_path()));
    }
    return jobs->WriteProject(rate, true);
}

// Passes the same connection and identification steps as a project write. A model change is
// refused only for a controller without feature 11. The Java gate uses KnownAtLeast here, so a
// malformed version gets the refusal box instead of throwing.
bool TDeviceComm::WriteJavaBinary()
{
    // A running Java program keeps its window until its IDE lets it go; a
    // refusal writes nothing.
    if (!JavaStopVMForDeviceAccess())
        return false;
    TWaitCursor waitCursor;
    ResetSession(false, false);
    reportPending_ = true;
    firstReceiveTick_ = 0;
    if (!ConnectForTransfer())
        return EndWrite(false);
    int model = 0;
    const int family = commands_->IdentifyController(model);
    if (family == 0)
        return EndWrite(true);
    if (project_) {
        TDevice &device = project_->Device();
        device.SetConnectedModel(model);
        if (device.project_model != model && !TEEProm::SupportsFeature(model, 11)) {
            ShowMsgBox(QStringLiteral("Unable to write java binary to a %1 controller\fThis controller doesn't support "
                                      "Java.")
                           .arg(Escaped(QString::fromLatin1(TEEProm::GetControllerName(family, model)))),
                       MB_ICONHAND);
            return EndWrite(false);
        }
        device.SetProjectModel(model);
    }
    const QString version = commands_->GetFirmwareVersion();
    if (!JavaGatesPass(*commands_, KnownAtLeast(version, 5, 0), Escaped(version)))
        return EndWrite(false);
    reportPending_ = false;
    commands_->SendTG(0);
    SetWaitCursor(false);
    // Recomputed by the same rule as in WriteProjectSteps, so a following project write from this
    // session sees consistent flags.
    readBackLockSupported_ = TEEProm::SupportsReadBackLock(model) && KnownAtLeast(version, 2, 10);
    sdGraphicsWrite_ = project_ && project_->setup.sd_card_graphics() != 0 && TEEProm::SupportsSdCardGraphics(model) &&
                       readBackLockSupported_ && !project_->Device().IsSimulatorTarget();
    // The rate here always comes from baud_serial0, because no IC is queried; family 1 and a
    // missing project give 0.
    const int rate = family == 1 || !project_ ? 0 : int(project_->setup.baud_serial0());
    SessionIdle();
    if (OnKeepWorkingOff)
        OnKeepWorkingOff();
    IFlashJobs *jobs = flashJobs_;
    if (!jobs)
        return false;
    try {
        jobs->PrepareJavaData();
    } catch (const std::exception &e) {
        ShowMsgBox(QStringLiteral("Error writing java binary!\f") + QString::fromUtf8(e.what()).toHtmlEscaped(),
                   MB_ICONHAND);
        return false;
    }
    return jobs->WriteJavaBinary(rate, true);
}
