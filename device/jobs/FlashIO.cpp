/*
 * Runs the flash transfer jobs for a connected panel or the simulator: writing a prepared project
 * image, and reading a project back, optionally followed by its SD-card graphics. The public entry
 * points check that no job runs, read firmware version and block limits, pick a block map and
 * block size, set the serial baud rate, then hand a worker body to StartJob, which runs it on a
 * TProcessThread inside one link conversation. The worker walks address_ block by block through
 * Advance, StepBack and UpdateProgress, and records failures with Fail. JobFinished is called from
 * the worker's done callback: it restores the baud rate, shows the success or error text and
 * chains follow-up jobs or adopts the read data. The per-job state (kind_, address_, bytesDone_,
 * total_, data_, success_) serves one job at a time, and alive_ lets queued calls skip an object
 * that has been destroyed.
 */
#include "device/jobs/FlashIO.h"

#include "device/link/CommBackends.h"
#include "device/link/LinkTime.h"
#include "device/session/DeviceComm.h"
#include "device/session/SessionHooks.h"
#include "device/sim/Simulator.h"
#include "foundation/Dump.h"
#include "foundation/FlagScope.h"
#include "foundation/ProgramOptions.h"
#include "foundation/Error.h"
#include "foundation/FileNames.h"
#include "foundation/MyRegistry.h"
#include "foundation/UserInteraction.h"
#include "image_compiler/ImageReader.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "foundation/GuiThread.h"
#include "ui/ProcessThread.h"

#include <QSaveFile>

#include <algorithm>
#include <cstring>

namespace {

// Shared error texts; Fail keeps only the first text set in a job, so whichever is set first
// reaches the box JobFinished shows.
const QString kWriteFailed = QStringLiteral("Failed to write data to flash memory.");
const QString kReadFailed = QStringLiteral("Failed to read data from flash memory.");
const QString kInvalidData = QStringLiteral("Found no or invalid data in flash memory.");
const QString kBaudChanged = QStringLiteral("<b>The local baud rate has been changed due to the project settings.</b>");

// Checks the four signature bytes that open the image header and also follow its end address; the
// caller must pass at least four readable bytes.
bool IsSignature(const uint8_t *bytes)
{
    return bytes[0] == 'l' && bytes[1] == 'p' && bytes[2] == 'v' && bytes[3] == 'y';
}

// Little-endian 32-bit read: bytes 01 02 03 04 give 0x04030201.
uint32_t Le32(const uint8_t *b)
{
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

// Rounds up to whole units, e.g. value 1000 with unit 256 gives 1024; a unit of 0 returns the
// value unchanged, so it never divides by zero.
uint64_t RoundUp(uint64_t value, uint64_t unit)
{
    return unit == 0 ? value : (value + unit - 1) / unit * unit;
}

} // namespace

// The transfer progress while no progress form exists: every transfer runs
// in the background; the percentage goes to the session's progress event
// (the status bar and the taskbar), cancelling through the session.
class TBackgroundProgress final : public TTransferProgress {
public:
    TBackgroundProgress(TFlashIO &jobs, TDeviceComm &session) : jobs_(jobs), session_(session) {}
    // Asks the owning TFlashIO, so the progress object and the job agree on whether work is
    // running.
    bool IsJobRunning() const override { return jobs_.IsJobRunning(); }
    bool IsCancelEnabled() const override { return cancelEnabled_.load(); }
    // Hide and Reopen do nothing because there is no window to hide or reopen.
    void Hide() override {}
    void Reopen() override {}
    // The cancel flags are atomic because the worker polls CancelRequested between blocks while
    // the GUI side sets them.
    void SetCancelRequested() override { cancel_ = true; }
    // Each new job clears a cancel left over from the previous one.
    void Prepare(bool) override { cancel_ = false; }
    bool CancelRequested() const override { return cancel_.load(); }
    void SetCancelEnabled(bool on) override { cancelEnabled_ = on; }
    // Percentages go to the session's progress event only when one is set; JobFinished sends -1
    // when a job ends.
    void SetTotalPercent(int percent) override
    {
        if (session_.OnJobProgress)
            session_.OnJobProgress(percent);
    }

private:
    // Both are references: the owning TFlashIO holds this object in background_, and it holds the
    // same session reference.
    TFlashIO &jobs_;
    TDeviceComm &session_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> cancelEnabled_{false};
};

TFlashIO::TFlashIO(TDeviceComm &session, TEEProm *project, const QStringList &arguments)
    : session_(session), project_(project)
{
    // Only the first debug read-back switch counts; the argument after it names the dump file, and
    // a switch given last leaves dumpFile_ empty.
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i].compare(QStringLiteral("/debug=readback"), Qt::CaseInsensitive) == 0) {
            if (i + 1 < arguments.size())
                dumpFile_ = arguments[i + 1];
            break;
        }
    }
    // The image reader's header check, its SD-card mark, and (until the
    // project file takes the read image over) the reader itself.
    ReadBack.checkHeader = [](TEEProm &readBack, bool, QString &caption, QString &text) {
        // quiet_reports makes the check fill report_head and report_detail, which go back as the
        // caption and text of the error box instead of being shown here.
        readBack.quiet_reports = true;
        const bool ok = CheckReadBackHeader(readBack, TInterpretContext::For(readBack));
        caption = readBack.report_head;
        text = readBack.report_detail;
        return ok;
    };
    ReadBack.graphicsOnSdCard = [](TEEProm &readBack) { return readBack.setup.sd_card_graphics() != 0; };
    // interpret works on project_, not on the read-back copy: AdoptReadBack copies the read data
    // into project_'s buffer before calling it.
    ReadBack.interpret = [this](uint32_t, bool simulator) {
        if (!project_)
            return false;
        TInterpretContext context = TInterpretContext::For(*project_);
        context.use_simulator_base = simulator;
        return InterpretFlashImage(*project_, context, false, 3, true);
    };
    // The background progress is installed only when nothing else is installed, and the destructor
    // removes it only if it is still the one installed.
    background_ = std::make_unique<TBackgroundProgress>(*this, session_);
    if (!GetTransferProgress())
        SetTransferProgress(background_.get());
    // The session can reach this object while it lives; the destructor unregisters it only if it
    // is still the registered one.
    session_.SetFlashJobs(this);
}

TFlashIO::~TFlashIO()
{
    // Resetting alive_ first makes every queued PostToGui call or progress refresh find its weak
    // pointer expired and do nothing.
    alive_.reset();
    if (worker_) {
        worker_->Stop();
        worker_ = nullptr;
    }
    onWorker_ = false;
    if (GetTransferProgress() == background_.get())
        SetTransferProgress(nullptr);
    if (session_.FlashJobs() == this)
        session_.SetFlashJobs(nullptr);
}

// Prefers whatever progress object is installed, such as a form, and falls back to the background
// one.
TTransferProgress &TFlashIO::Progress() const
{
    TTransferProgress *installed = GetTransferProgress();
    return installed ? *installed : *background_;
}

TCommands &TFlashIO::Commands() const { return session_.Commands(); }

bool TFlashIO::SerialLink() const { return Commands().Comm().PortKind() == pk_serial; }

bool TFlashIO::IsSimulator() const
{
    // With a project, a simulator target counts only when it also has a nonzero simulator flash
    // base; without a project the session decides.
    if (project_)
        return project_->Device().IsSimulatorTarget() && project_->Device().SimulatorFlashBase() != 0;
    return session_.IsSimulatorTarget();
}

namespace {
// The project's recorded connected family and model take precedence; the command layer is asked
// only when there is no project.
int ConnectedFamily(TEEProm *project, TCommands &commands)
{
    return project ? project->Device().connected_family : commands.Family();
}
int ConnectedModel(TEEProm *project, TCommands &commands)
{
    return project ? project->Device().connected_model : commands.Model();
}
} // namespace

int TFlashIO::TargetFamily() const { return ::ConnectedFamily(project_, Commands()); }
int TFlashIO::TargetModel() const { return ::ConnectedModel(project_, Commands()); }

bool TFlashIO::FirmwareAtLeast(int major, int minor) const
{
    try {
        // Versions compare as major*65536+minor, so 1.8 is 65544 and 1.11 is 65547; any exception
        // from parsing counts as the version not reached.
        return ParseVersion(firmwareVersion_) >= uint32_t(major) * 65536 + uint32_t(minor);
    } catch (const std::exception &) {
        return false; // none read, or not a version: unknown
    }
}

// On the GUI thread fn runs directly; from any other thread it goes through RunOnGuiThread.
void TFlashIO::OnGui(const std::function<void()> &fn)
{
    if (IsGuiThread())
        fn();
    else
        RunOnGuiThread(fn);
}

// Unlike OnGui, a posted call carries a weak copy of alive_ and is dropped when this object is
// destroyed before it runs.
void TFlashIO::PostToGui(std::function<void()> fn)
{
    if (IsGuiThread()) {
        fn();
        return;
    }
    std::weak_ptr<int> alive = alive_;
    PostMainThreadCall(TPostTarget::Application, [alive, fn = std::move(fn)] {
        if (alive.lock())
            fn();
    });
}

// ---------------------------------------------------------------------------
// Shared machinery

void TFlashIO::ReadVersions()
{
    // The firmware version gates the high baud rate and verification; the hardware release takes
    // part in choosing the block map.
    firmwareVersion_ = Commands().GetFirmwareVersion().toLatin1();
    hardwareRelease_ = PackHardwareRelease(Commands().GetHardwareRelease().toLatin1().constData());
}

void TFlashIO::ReadBlockLimits()
{
    Commands().GetMaxBlockSize();
    const int size = Commands().GetFlashWriteSize();
    // No answer, or 0, gives the request layer's default; nothing larger
    // than a request can carry.
    flashWriteSize_ = uint16_t(std::clamp(size, 16, 0xFFFF));
}

bool TFlashIO::SelectBlockMap()
{
    // Cleared at every start: a job never walks the map of an earlier one.
    map_ = ChooseBlockMap(ConnectedFamily(project_, Commands()), ConnectedModel(project_, Commands()), kind_,
                          hardwareRelease_);
    return map_ != TBlockMap::None;
}

void TFlashIO::ChooseBlockSize()
{
    // A flashWriteSize_ of 0 falls back to 16, and a zero result also becomes 16, so Advance and
    // RoundUp always move by a positive block.
    blockSize_ = ::ChooseBlockSize(kind_, flashWriteSize_ ? flashWriteSize_ : 16, SerialLink(), session_.IgnoreCts(),
                                   session_.SmallBlocks());
    if (blockSize_ == 0)
        blockSize_ = 16;
}

bool TFlashIO::RaiseBaudRate(bool keepLowSpeed)
{
    // Links other than serial keep their speed. The current rate is saved in savedBaudRate_ for
    // RestoreBaudRate.
    if (!SerialLink())
        return true;
    TComm &comm = Commands().Comm();
    int rate = 0;
    if (!comm.GetBaudRate(rate)) {
        ShowMsgBox(QStringLiteral("Data transfer error\fFailed to get current baud rate."), MB_ICONHAND);
        return false;
    }
    savedBaudRate_ = rate;
    bool high = false;
    // 230400 is used only when high speed is not disabled, the family is 3, the caller allows it,
    // the firmware is at least 1.8 and the port accepts that rate.
    if (!session_.NoHighSpeed() && ConnectedFamily(project_, Commands()) == 3 && !keepLowSpeed &&
        FirmwareAtLeast(1, 8) && comm.TestBaudRate(230400)) {
        if (!Commands().SetBaudRate(230400)) {
            ShowMsgBox(QStringLiteral("Data transfer error\fFailed to set current baud rate."), MB_ICONHAND);
            return false;
        }
        high = true;
    }
    // Otherwise the link goes to 115200 unless it is already there; e.g. a saved 9600 on family 2
    // leads to a call setting 115200, a saved 115200 to none.
    if (!high && savedBaudRate_ != 115200 && !Commands().SetBaudRate(115200)) {
        ShowMsgBox(QStringLiteral("Data transfer error\fFailed to set baud rate."), MB_ICONHAND);
        return false;
    }
    return true;
}

bool TFlashIO::RestoreBaudRate(bool localOnly)
{
    // Nothing to restore when RaiseBaudRate never saved a rate or the rate already matches.
    if (!SerialLink() || savedBaudRate_ == 0)
        return true;
    TComm &comm = Commands().Comm();
    int rate = 0;
    if (!comm.GetBaudRate(rate))
        return false;
    if (rate == savedBaudRate_)
        return true;
    // localOnly changes only the local port through comm; otherwise the rate is set through
    // Commands().
    if (localOnly)
        return comm.SetBaudRate(savedBaudRate_);
    return Commands().SetBaudRate(savedBaudRate_);
}

bool TFlashIO::MapAddress(uint32_t address, TMappedAddress &out) const
{
    return MapFlashAddress(address, ConnectedFamily(project_, Commands()), ConnectedModel(project_, Commands()),
                           kind_, map_, out);
}

bool TFlashIO::Advance(uint32_t n)
{
    // n of 0 means one block. Address, page offset and done count move together, and the result
    // says whether bytes remain: with total 1024 and block 256 the fourth call returns false.
    if (n == 0)
        n = blockSize_;
    address_ += n;
    pageOffset_ += n;
    bytesDone_ += n;
    return bytesDone_ < total_;
}

void TFlashIO::StepBack(uint32_t distance)
{
    // Each counter drops by at most its own value, so none wraps below zero.
    address_ -= std::min(address_, distance);
    bytesDone_ -= std::min(bytesDone_, distance);
    pageOffset_ -= std::min(pageOffset_, distance);
}

// Touches the progress object directly, so UpdateProgress calls it only on the GUI thread and
// posts it from the worker.
void TFlashIO::ShowProgress(int percent, uint64_t shown)
{
    TTransferProgress &p = Progress();
    p.BeginUpdate();
    p.SetBytes(shown, total_);
    p.SetTotalPercent(percent);
    p.EndUpdate();
    lastBytesShown_ = shown;
}

bool TFlashIO::UpdateProgress()
{
    const int percent = ProgressPercent(bytesDone_, total_);
    const uint64_t shown = ProgressBytesShown(bytesDone_, total_);
    if (IsGuiThread()) {
        ShowProgress(percent, shown);
    } else {
        // The worker does not wait for the form after every block: it leaves
        // the newest values and asks for one refresh, which shows whatever is
        // newest when the GUI thread gets to it. The refresh is queued before
        // the job's completion, so the form ends on the last values.
        postedPercent_ = percent;
        postedShown_ = shown;
        // exchange returns the old flag, so only the first update since the last refresh posts a
        // call; later updates just overwrite the stored values.
        if (!refreshPending_.exchange(true)) {
            std::weak_ptr<int> alive = alive_;
            PostMainThreadCall(TPostTarget::Application, [this, alive] {
                if (!alive.lock())
                    return;
                // The flag is cleared before the values are read, so a store made by the worker
                // after this point posts a fresh refresh.
                refreshPending_ = false;
                ShowProgress(postedPercent_.load(), postedShown_.load());
            });
        }
    }
    // A cancel turns the job into a failure, so JobFinished takes the error path and frees the
    // data; workers return at once when this returns false.
    if (Progress().CancelRequested()) {
        Commands().EraseBlockIndices(); // its reply does not matter
        success_ = false;
        return false;
    }
    return true;
}

void TFlashIO::ShowTotalSize()
{
    SetStatusText(QStringLiteral("Total data size to be processed: ") + FormatByteSize(total_, false, false), false);
}

void TFlashIO::SetStatusText(const QString &text, bool busy)
{
    OnGui([&] { Progress().SetStatusText(text, busy); });
}

void TFlashIO::SetCancelEnabled(bool on)
{
    // The flag is also kept here, apart from the progress object, which may change during the job.
    cancelEnabled_ = on;
    OnGui([&] { Progress().SetCancelEnabled(on); });
}

void TFlashIO::SetStayOnTop(bool on)
{
    OnGui([&] { Progress().SetStayOnTop(on); });
}

void TFlashIO::StartJob(std::function<void()> body)
{
    // Clears the texts of the previous job and assumes success until Fail says otherwise.
    session_.SetListenMode(false);
    errorText_.clear();
    errorCaption_.clear();
    successText_.clear();
    successCaption_.clear();
    successKey_.clear();
    success_ = true;
    // The worker thread is created once and reused; JobFinished stops it and clears the pointer.
    if (!worker_)
        worker_ = new TProcessThread;
    // Any exception from body becomes a Fail, so worker bodies may throw; the conversation spans
    // the whole body.
    worker_->OnJob = [this, body] {
        try {
            // The whole transfer is one conversation on the link.
            TCommands::TConversation conversation(Commands());
            body();
        } catch (const std::exception &e) {
            Fail(QString::fromUtf8(e.what()));
        }
    };
    std::weak_ptr<int> alive = alive_;
    // JobFinished runs only while this object is still alive.
    worker_->OnDone = [this, alive](TProcessThread *) {
        if (alive.lock())
            JobFinished();
    };
    session_.SetBusy(true);
    // Set before Run so WriteProject and ReadProject refuse a second start while this job runs.
    onWorker_ = true;
    startTick_ = LinkNowMs();
    worker_->Run();
}

void TFlashIO::Fail(const QString &text)
{
    // The first error wins: later failures, such as one after a cancel, keep the text of the
    // first.
    if (errorText_.isEmpty())
        errorText_ = text;
    success_ = false;
}

bool TFlashIO::ShowCommError(const QString &text, const QString &caption)
{
    SetWaitCursor(false);
    // Returns false so callers can write "return ShowCommError(...)"; no second box opens while
    // another is open.
    if (!IsAnyMsgBoxOpen())
        ShowMsgBox((caption.isEmpty() ? QStringLiteral("Communication error") : caption) + "\f" + text, MB_ICONHAND);
    return false;
}

bool TFlashIO::ShowInternalError(const QString &caption, const QString &text)
{
    SetWaitCursor(false);
    ShowMsgBox(caption + "\f" + text, MB_ICONHAND);
    return false;
}

void TFlashIO::NotifyTransferDone()
{
    if (session_.OnTransferFinished)
        session_.OnTransferFinished();
}

void TFlashIO::FreeData()
{
    data_.clear();
    // shrink_to_fit also releases the memory of a large image, not just its size.
    data_.shrink_to_fit();
}

void TFlashIO::DropReadBack() { readBack_.reset(); }

void TFlashIO::FreeAll()
{
    FreeData();
    DropReadBack();
    sdList_.reset();
    // Also drops a pending SD graphics read after a project read.
    sdFollowUp_ = false;
}

void TFlashIO::JobFinished()
{
    // Taken before Hide, so a chained job can show its progress the same way.
    const bool wasVisible = Progress().IsShown();
    if (worker_) {
        worker_->Stop(); // it frees itself
        worker_ = nullptr;
    }
    onWorker_ = false;
    Progress().SetTotalPercent(-1);
    Progress().Hide();
    session_.SetBusy(false);
    const bool ok = success_.load();
    const int kind = kind_;
    // Firmware images are dropped after a firmware job whatever its result.
    if (kind == fj_app_firmware || kind == fj_boot_firmware)
        firmwareData_.clear();

    // The data is kept only when a successful project read or SD job needs it next, for
    // AdoptReadBack or the chained project write.
    if (!(ok && (kind == fj_read_project || kind == fj_sd_graphics || kind == fj_read_sd_graphics)))
        FreeData();

    if (ok) {
        const int64_t elapsed = LinkNowMs() - startTick_;
        // The elapsed time is reported only when the program option is on and a listener is set.
        if (ReadProgramOptionBool(QStringLiteral("ShowThreadProcessTime"))
            && session_.OnElapsedTime)
            session_.OnElapsedTime(elapsed);
        // The box text is "caption\ftext", with the caption "Hint" when none was set; no text
        // means no box.
        const QString success = successText_.isEmpty()
                                    ? QString()
                                    : (successCaption_.isEmpty() ? QStringLiteral("Hint") : successCaption_) + "\f" +
                                          successText_;
        if (kind == fj_project)
            TellProjectWritten(success, successKey_);
        else if (!success.isEmpty() && SuccessBoxWanted())
            ShowMsgBox(success, MB_ICONASTERISK, successKey_);
        switch (kind) {
        // A successful SD graphics write chains the project write with the same baud rate and
        // visibility; the final OnJobDone skips this kind, so the chained write reports the end.
        case fj_sd_graphics:
            RestoreBaudRate(false);
            // The project write reports the end; when it refuses to start,
            // the end is reported here.
            if (!WriteProject(jobBaudRate_, wasVisible)) {
                session_.TellControllerChangeOnStatusLine();
                NotifyTransferDone();
                if (OnJobDone)
                    OnJobDone(fj_project, false);
            }
            break;
        case fj_read_project:
            RestoreBaudRate(false);
            // A project whose graphics sit on the SD card first reads them from its folder; the
            // data is adopted after that job, and NotifyTransferDone comes here only when it
            // refuses to start.
            if (sdFollowUp_ && readBack_) {
                sdFollowUp_ = false;
                const QByteArray folder = SdFolderOf(readBack_->setup.sd_card_path());
                if (!ReadSdGraphics(QString::fromLatin1(folder), wasVisible))
                    NotifyTransferDone();
            } else {
                AdoptReadBack();
            }
            break;
        case fj_read_sd_graphics:
            RestoreBaudRate(false);
            AdoptReadBack();
            break;
        case fj_boot_firmware:
            if (session_.OnBootLoaderUpdated)
                session_.OnBootLoaderUpdated();
            break;
        case fj_java_binary:
            // The port takes the job's baud rate before the saved rate is restored.
            session_.SetComPortBaud(jobBaudRate_);
            RestoreBaudRate(false);
            NotifyTransferDone();
            break;
        default:
            // true restores only the local port rate.
            RestoreBaudRate(true);
            NotifyTransferDone();
            break;
        }
    } else {
        // A failure frees everything, including the read-back and any SD follow-up.
        FreeAll();
        if (!errorText_.isEmpty())
            ShowMsgBox((errorCaption_.isEmpty() ? QStringLiteral("Error encountered\f") : errorCaption_) + errorText_,
                       MB_ICONHAND);
        // A write that failed after the project took the panel's controller
        // still changed the project.
        session_.TellControllerChangeOnStatusLine();
        NotifyTransferDone();
    }
    // Every job reports through OnJobDone except a successful SD graphics write, whose chained
    // project write, or the refusal branch above, reports instead.
    if (!(ok && kind == fj_sd_graphics) && OnJobDone)
        OnJobDone(kind, ok);
}

// ---------------------------------------------------------------------------
// Project write

void TFlashIO::PrepareProjectData(TEEProm &project)
{
    // Throws when there is no compiled image, so the caller must catch.
    kind_ = fj_project;
    ReadBlockLimits();
    ChooseBlockSize();
    FreeData();
    const uint32_t used = project.GetUsedFlashSize();
    if (!project.flash_buffer || !project.ImagePresent || used == 0)
        throw EVylaError(QStringLiteral("TFlashIO::PrepareProjectData() - no compiled image"));
    // Copies only the used part, capped by the compiled size and the buffer capacity; e.g. used
    // 1000 with block 256 gives total 1024 and 24 bytes of 0xFF padding.
    const uint64_t length = std::min<uint64_t>({used, project.compiled_size, project.BufferCapacity()});
    const uint64_t total = RoundUp(used, blockSize_);
    // The limit leaves room for one block of padding beyond the maximum flash size.
    if (total > uint64_t(TEEProm::MaxFlashSize) + blockSize_)
        throw EVylaError(QStringLiteral("TFlashIO::PrepareProjectData() - image too large"));
    // Erased flash reads 0xFF: the last block's padding says "nothing here".
    data_.assign(size_t(total), 0xFF);
    std::memcpy(data_.data(), project.flash_buffer.get(), size_t(length));
    total_ = uint32_t(total);
    usedSize_ = uint32_t(length);
}

void TFlashIO::PrepareImage(const uint8_t *image, uint32_t length)
{
    // Same layout for any image; a length of 0 gives an empty buffer, which WriteProject then
    // refuses.
    kind_ = fj_project;
    ReadBlockLimits();
    ChooseBlockSize();
    FreeData();
    const uint64_t total = RoundUp(length, blockSize_);
    data_.assign(size_t(total), 0xFF);
    if (length)
        std::memcpy(data_.data(), image, length);
    total_ = uint32_t(total);
    usedSize_ = length;
}

void TFlashIO::TellProjectWritten(const QString &box, const QString &key)
{
    // A write that made the project take the panel's controller says so with
    // its success; where no box comes (none for this write, turned off by the
    // user, or the success goes to the caller) the status line says it.
    const std::optional<TDeviceComm::TControllerChange> change = session_.TakeControllerChange();
    QString text = box;
    if (change && !text.isEmpty())
        text += QStringLiteral("\n\n") + TDeviceComm::ControllerChangeNote(*change);
    // ID_NOTSHOWN counts as not shown, so the controller note falls back to the status line.
    const bool shown = !text.isEmpty() && SuccessBoxWanted() && ShowMsgBox(text, MB_ICONASTERISK, key) != ID_NOTSHOWN;
    if (change && !shown && session_.OnStatusNote)
        session_.OnStatusNote(TDeviceComm::ControllerChangeStatus(*change));
}

bool TFlashIO::WriteToSimulator()
{
    // Runs synchronously without a worker, so it reports its own end, including NotifyTransferDone
    // and OnJobDone.
    if (data_.empty())
        return ShowInternalError(QStringLiteral("Internal Error"), QStringLiteral("FRawData == NULL"));
    TSimulator *simulator = TSimulator::Current();
    bool written = false;
    if (simulator) {
        // The firmware is stopped around the write, and only usedSize_ bytes are written, never
        // more than the buffer holds.
        simulator->StopFirmware();
        written = simulator->WriteFlash(data_.data(), std::min<uint64_t>(usedSize_, data_.size()));
        simulator->StartFirmware();
    }
    FreeData();
    // The session reconnects after every attempt; TargetRestarted is called only when a simulator
    // was present.
    session_.Connect(0, true);
    if (simulator)
        session_.TargetRestarted();
    if (written) {
        session_.SetTargetCurrent(true);
        TellProjectWritten(QStringLiteral("Project successfully written\fProject data has been successfully written "
                                          "to the simulator."),
                           QStringLiteral("ProjectWrittenToSImulator"));
    } else {
        // The copy was refused: never report that as written.
        ShowMsgBox(QStringLiteral("Error encountered\f") + kWriteFailed, MB_ICONHAND);
        session_.TellControllerChangeOnStatusLine();
    }
    NotifyTransferDone();
    if (OnJobDone)
        OnJobDone(fj_project, written);
    return written;
}

bool TFlashIO::WriteProject(int jobBaudRate, bool showProgress)
{
    // writeGuard_ and a running worker both block a start; false means no job was started.
    if (writeGuard_ || onWorker_.load())
        return false;
    TFlagScope guard(writeGuard_);
    kind_ = fj_project;
    try {
        if (IsSimulator())
            return WriteToSimulator();
        // A firmware update that is offered and accepted replaces this write.
        if (OnOfferFirmwareUpdate && OnOfferFirmwareUpdate())
            return false;
        // Versions come first: the block map depends on hardwareRelease_ and the baud rate on the
        // firmware version.
        ReadVersions();
        ReadBlockLimits();
        SelectBlockMap();
        if (!CanAddressFlash(ConnectedFamily(project_, Commands()), ConnectedModel(project_, Commands()), kind_,
                             map_))
            return ShowCommError(kWriteFailed);
        if (!RaiseBaudRate(false))
            return false;
        address_ = pageOffset_ = bytesDone_ = retries_ = 0;
        // A rate no serial line runs at changes nothing.
        jobBaudRate_ = IsUsableSerialBaudRate(jobBaudRate) ? jobBaudRate : 0;
        // data_ must have been filled by PrepareProjectData or PrepareImage before this call.
        if (data_.empty())
            return ShowInternalError(QStringLiteral("Internal Error"), QStringLiteral("FRawData == NULL"));
        TTransferProgress &p = Progress();
        p.Prepare(true);
        SetCancelEnabled(true);
        p.SetCaption(QStringLiteral("Writing Project to Flash Memory"));
        p.Show(!showProgress || p.HiddenByDefault());
        // true means the worker is started; the result arrives through JobFinished and OnJobDone.
        StartJob([this] { WriteProjectWorker(); });
        return true;
    } catch (const std::exception &e) {
        ShowMsgBox(QStringLiteral("Error on writing project\f") + QString::fromUtf8(e.what()), MB_ICONHAND);
        session_.SessionIdle();
        return false;
    }
}

void TFlashIO::WriteProjectWorker()
{
    // Runs on the worker thread. Nonzero mapping flags mark the start of a page or sub-page, which
    // is erased or selected before its first block is written.
    TCommands &c = Commands();
    const int family = ConnectedFamily(project_, c);
    const int model = ConnectedModel(project_, c);
    const bool blockIndexed = family == 3 && TEEProm::HasBlockIndexedFlash(model);
    for (;;) {
        TMappedAddress m;
        // data_ holds whole blocks, so this mostly stops on an address the map refuses.
        if (!MapAddress(address_, m) || uint64_t(address_) + blockSize_ > data_.size())
            return Fail(kWriteFailed);
        if (m.flags != 0) {
            // On block-indexed flash the block indices are erased before erasing a page numbered
            // 256 or 8192.
            if (blockIndexed && (m.flags & 1) && (m.page == 256 || m.page == 8192)) {
                SetStatusText(QStringLiteral("Erasing block indices..."), false);
                if (!c.EraseBlockIndices())
                    return Fail(QStringLiteral("Failed to erase flash block indices."));
            }
            if (!blockIndexed && (m.flags & 1))
                SetStatusText(QStringLiteral("Erasing block..."), false);
            bool ok;
            if (blockIndexed)
                ok = (m.flags & 1) ? c.EraseFlashPage(uint16_t(m.page)) : c.SetFlashSubPage(uint16_t(m.sub_page));
            else if (model == 55)
                ok = c.EraseBlockInPage(uint16_t(m.page), 0xF000, false);
            else
                ok = c.EraseBlockInBytePage(uint8_t(m.page & 0xFF), 0xF000, false);
            if (!ok)
                return Fail((m.flags & 1) ? QStringLiteral("Failed to erase flash memory page.")
                                          : QStringLiteral("Failed to set flash memory sub-page."));
            ShowTotalSize();
        }
        const cmd_result_t r = c.WriteFlashBlock(data_.data() + address_, int(blockSize_), uint16_t(m.offset));
        // retries_ is not reset per block, so a write job tolerates three checksum errors in
        // total.
        if (r == go_checksum_err && retries_ < 3) {
            ++retries_;
            // Back to the start of the erase block: it is erased and written again.
            uint32_t back = address_;
            while (back > 0) {
                TMappedAddress b;
                if (MapAddress(back, b) && (b.flags & 1))
                    break;
                back = back >= blockSize_ ? back - blockSize_ : 0;
            }
            StepBack(address_ - back);
            if (!UpdateProgress())
                return;
            continue;
        }
        if (r != go_ack)
            return Fail(kWriteFailed);
        const bool more = Advance(0);
        if (!UpdateProgress())
            return;
        if (!more)
            break;
    }

    // Family 1 skips the finish and verify steps.
    if (family != 1) {
        SetCancelEnabled(false);
        if (!c.FinishFlashWrite())
            return Fail(kWriteFailed);
        if (FirmwareAtLeast(1, 11)) {
            SetStatusText(QStringLiteral("Verifying data..."), true);
            const cmd_result_t v = c.VerifyFlash();
            if (v == go_timeout)
                return Fail(QStringLiteral("Encountered timeout on verifying flash memory data."));
            if (v != go_ack)
                return Fail(QStringLiteral("Failed to verify flash memory data."));
            SetStatusText(QStringLiteral("Verifying passed!"), false);
        }
    }

    // A rate equal to the current port rate counts as no change, so the reboot keeps the rate and
    // no baud note appears.
    if (jobBaudRate_ == session_.ComPortBaud())
        jobBaudRate_ = 0;
    SetStayOnTop(false);
    SetStatusText(QStringLiteral("Rebooting device..."), true);
    const cmd_result_t r = c.Reboot(jobBaudRate_, QString(), false);
    // The local port follows the requested rate whether or not the reboot was acknowledged.
    if (jobBaudRate_ != 0) {
        const int rate = jobBaudRate_;
        OnGui([&] { session_.SetComPortBaud(rate); });
    }
    if (r == go_ack) {
        OnGui([&] { session_.SetTargetCurrent(true); });
        if (jobBaudRate_ != 0) {
            successCaption_ = QStringLiteral("Project successfully written");
            successKey_.clear();
            successText_ = kBaudChanged;
        } else {
            bool shown = false;
            OnGui([&] { shown = Progress().IsShown(); });
            // Without a baud change the success box comes only when no progress form is shown.
            if (!shown) {
                successCaption_ = QStringLiteral("Project successfully written");
                successKey_ = QStringLiteral("ProjectWritten");
                successText_ = QStringLiteral("Project data has been successfully written to the Vyla panel's flash "
                                              "memory.");
            }
        }
    } else {
        QString text = QStringLiteral("Flash successfully written.\n\nReboot initialized, but no response from device "
                                      "received.");
        if (jobBaudRate_ != 0)
            text += QStringLiteral("\n\n") + kBaudChanged;
        // A missing reboot reply fails the job although the flash was written; the text says both.
        Fail(text);
    }
}

// ---------------------------------------------------------------------------
// Read-back

bool TFlashIO::ReadBlockAt(uint8_t *buffer, uint32_t n)
{
    // Reads n bytes at address_ without advancing; on the simulator the read goes straight to its
    // flash.
    if (IsSimulator()) {
        TSimulator *simulator = TSimulator::Current();
        if (simulator && simulator->ReadFlash(address_, buffer, n))
            return true;
        return ShowCommError(kReadFailed);
    }
    TCommands &c = Commands();
    const int model = ConnectedModel(project_, c);
    TMappedAddress m;
    if (!MapAddress(address_, m))
        return ShowCommError(kReadFailed);
    bool selected;
    // Block-indexed flash selects the page, and for model 39 also the sub-page; model 55 uses a
    // 16-bit page, others a page byte.
    if (ConnectedFamily(project_, c) == 3 && TEEProm::HasBlockIndexedFlash(model)) {
        selected = c.SetFlashPage(uint16_t(m.page));
        if (selected && model == 39)
            selected = c.SetFlashSubPage(uint16_t(m.sub_page));
    } else if (model == 55) {
        // e.g. an offset of 0x1234 becomes 0x234.
        m.offset %= 0x1000;
        selected = c.SetFlashPage(uint16_t(m.page));
    } else {
        selected = c.SetFlashPageByte(uint8_t(m.page & 0xFF));
    }
    if (!selected) {
        RestoreBaudRate(false);
        return ShowCommError(QStringLiteral("Failed to set flash memory page."));
    }
    cmd_result_t r = c.ReadFlashBlock(buffer, int(n), uint16_t(m.offset));
    // Up to three more reads after checksum errors or timeouts, four reads in all.
    for (int tries = 0; (r == go_checksum_err || r == go_timeout) && tries < 3; ++tries)
        r = c.ReadFlashBlock(buffer, int(n), uint16_t(m.offset));
    if (r == go_ack)
        return true;
    // Failure restores the baud rate here, since no worker runs to do it.
    RestoreBaudRate(false);
    return ShowCommError(kReadFailed);
}

bool TFlashIO::ReadProject()
{
    // Same start guards as WriteProject. The header at address 0 gives the end address, whose
    // trailer signature must match before the buffer is sized and the worker started.
    if (readGuard_ || onWorker_.load())
        return false;
    TFlagScope guard(readGuard_);
    kind_ = fj_read_project;
    try {
        const bool simulator = IsSimulator();
        TCommands &c = Commands();
        const int family = ConnectedFamily(project_, c);
        const int model = ConnectedModel(project_, c);
        if (!simulator) {
            ReadVersions();
            ReadBlockLimits();
            SelectBlockMap();
            if (!CanAddressFlash(family, model, kind_, map_))
                return ShowCommError(kReadFailed);
        }
        // A read-back never switches to the high rate.
        if (!RaiseBaudRate(true))
            return false;
        address_ = 0;
        ChooseBlockSize();
        retries_ = 0;

        uint8_t header[20] = {};
        // A family 1 device, off the simulator, has a 17-byte header.
        const uint32_t headerSize = family == 1 && !simulator ? 17 : 20;
        if (!ReadBlockAt(header, headerSize))
            return false;
        if (!IsSignature(header))
            return ShowCommError(kInvalidData, QStringLiteral("Invalid Data"));

        // The end address, checked against the flash it must lie in before it
        // sizes anything.
        uint64_t end = 0;
        int64_t base = 0;
        if (simulator) {
            end = Le32(header + 12);
            base = project_ ? project_->Device().SimulatorFlashBase() : 0;
        } else if (family == 1) {
            // Family 1 stores a big-endian offset in bytes 11 and 12 and a page byte in 13,
            // combined into a paged pointer and made linear.
            const uint16_t offset = uint16_t((header[11] << 8) | header[12]);
            end = PagedToLinear(PackPagedPointer(header[13], offset));
        } else {
            end = Le32(header + 12);
            // The other families store a little-endian end address at byte 12, from which a
            // per-model base is subtracted; -1 rejects unknown models.
            if (family == 2)
                base = 0x20000;
            else if (model == 32 || model == 35)
                base = 0xC0000000LL;
            else if (model == 38 || model == 39)
                base = 0x90000000LL;
            else if (model == 55)
                base = 0x60100000LL;
            else
                base = -1; // no image address known for this model
        }
        uint64_t window = TEEProm::GetFamilyFlashSize(model);
        if (simulator)
            window = std::min<uint64_t>(window ? window : kSimFlashSize, kSimFlashSize);
        // e.g. base 0x20000, end 0x21000, window 0x10000: the image ends at 0x1000 and 0x1004 fits
        // the window.
        if (base < 0 || int64_t(end) < base || window == 0 || end - uint64_t(base) + 4 > window)
            return ShowCommError(kInvalidData, QStringLiteral("Invalid Data"));
        const uint32_t jobAddress = uint32_t(end - uint64_t(base));

        address_ = jobAddress;
        uint8_t trailer[4] = {};
        if (!ReadBlockAt(trailer, 4))
            return false;
        // With a dump file set, a bad trailer only warns, so the raw data can still be dumped.
        if (!IsSignature(trailer)) {
            if (dumpFile_.isEmpty())
                return ShowCommError(kInvalidData, QStringLiteral("Invalid Data"));
            ShowCommError(QString::asprintf("DEBUG-MODE : Final signature at 0x%X is wrong!\nContinuing with writing "
                                            "binary file!",
                                            jobAddress));
        }

        // Covers the trailer and rounds to whole blocks: 0x1000 plus 4 with block 256 gives
        // 0x1100.
        const uint64_t total = RoundUp(uint64_t(jobAddress) + 4, blockSize_);
        total_ = uint32_t(total);
        address_ = bytesDone_ = retries_ = 0;
        data_.assign(size_t(total), 0);
        if (!project_)
            throw EVylaError(QStringLiteral("TFlashIO::ReadProject() - no project"));
        // The worker copies the read data into this fresh TEEProm for the header check.
        readBack_ = std::make_unique<TEEProm>(project_->Device(), false);

        // A simulator read runs without a progress form.
        if (!simulator) {
            TTransferProgress &p = Progress();
            p.Prepare(true);
            SetCancelEnabled(true);
            p.SetCaption(QStringLiteral("Reading Project from Flash Memory"));
            ShowTotalSize();
            p.Show(p.HiddenByDefault());
        }
        StartJob([this] { ReadProjectWorker(); });
        return true;
    } catch (const std::exception &e) {
        ShowMsgBox(QStringLiteral("Error on reading project\f") + QString::fromUtf8(e.what()), MB_ICONHAND);
        return true;
    }
}

void TFlashIO::ReadProjectWorker()
{
    // A simulator read takes the whole buffer in one call; a device read selects pages on flagged
    // addresses and retries the same block, sharing three retries across the job.
    sdFollowUp_ = false;
    const bool simulator = IsSimulator();
    TCommands &c = Commands();
    const int family = ConnectedFamily(project_, c);
    const int model = ConnectedModel(project_, c);
    if (simulator) {
        TSimulator *sim = TSimulator::Current();
        if (!sim || !sim->ReadFlash(0, data_.data(), data_.size())) {
            DropReadBack();
            return Fail(kReadFailed);
        }
        bytesDone_ = total_;
    } else {
        const bool blockIndexed = family == 3 && TEEProm::HasBlockIndexedFlash(model);
        for (;;) {
            TMappedAddress m;
            if (!MapAddress(address_, m) || uint64_t(address_) + blockSize_ > data_.size()) {
                DropReadBack();
                return Fail(kReadFailed);
            }
            if (m.flags != 0) {
                bool ok;
                if (blockIndexed)
                    ok = (m.flags & 1) ? c.SetFlashPage(uint16_t(m.page)) : c.SetFlashSubPage(uint16_t(m.sub_page));
                else if (model == 55)
                    ok = c.SetFlashPage(uint16_t(m.page));
                else
                    ok = c.SetFlashPageByte(uint8_t(m.page & 0xFF));
                if (!ok) {
                    DropReadBack();
                    return Fail((m.flags & 1) ? QStringLiteral("Failed to set flash memory page.")
                                              : QStringLiteral("Failed to set flash memory sub-page."));
                }
            }
            const cmd_result_t r = c.ReadFlashBlock(data_.data() + address_, int(blockSize_), uint16_t(m.offset));
            if ((r == go_checksum_err || r == go_timeout) && retries_ < 3) {
                ++retries_;
                continue;
            }
            if (r != go_ack) {
                DropReadBack();
                return Fail(kReadFailed);
            }
            const bool more = Advance(0);
            if (!UpdateProgress()) {
                DropReadBack();
                return;
            }
            if (!more)
                break;
        }
    }

    if (readBack_) {
        if (!simulator)
            SetStatusText(QStringLiteral("Interpreting data..."), true);
        // Errors from the transfer are cleared, since the transfer succeeded to reach here, so the
        // header check's text is shown.
        errorCaption_.clear();
        errorText_.clear();
        try {
            readBack_->Clear();
            readBack_->AllocateBuffer(total_);
            std::memcpy(readBack_->flash_buffer.get(), data_.data(), total_);
            if (!dumpFile_.isEmpty())
                OnGui([this] { DumpReadBack(); });
            if (ReadBack.checkHeader) {
                QString caption, text;
                if (!ReadBack.checkHeader(*readBack_, simulator, caption, text)) {
                    // The caption must end in '\f' because JobFinished joins caption and text
                    // directly.
                    if (!caption.isEmpty() && !caption.endsWith('\f'))
                        caption += '\f';
                    errorCaption_ = caption;
                    Fail(text.isEmpty() ? kInvalidData : text);
                }
            }
        } catch (const std::exception &e) {
            errorCaption_ = QStringLiteral("Error on interpreting flash data\f");
            Fail(QString::fromUtf8(e.what()));
        }
        if (!simulator)
            SetStatusText(QString(), false);
    }
    // readBack_ is kept only for the SD follow-up, whose folder JobFinished takes from it.
    if (success_.load() && readBack_ && ReadBack.graphicsOnSdCard && ReadBack.graphicsOnSdCard(*readBack_))
        sdFollowUp_ = true;
    else
        DropReadBack();
    // The firmware check runs after every device read, failed or not.
    if (!simulator && OnCheckFirmwareUpdate)
        OnGui([this] { OnCheckFirmwareUpdate(); });
}

void TFlashIO::AdoptReadBack()
{
    // An open project must be closed first; cancelling or a refused close stops the adoption.
    bool go = true;
    if (ReadBack.isProjectOpen && ReadBack.isProjectOpen()) {
        const int answer = ShowMsgBox(QStringLiteral("Data successfully read from Vyla panel\fThe currently opened "
                                                     "project must be closed now\nfor creating a new project from the "
                                                     "data just read."),
                                      MB_OKCANCEL | MB_ICONQUESTION);
        go = answer == IDOK && ReadBack.requestClose && ReadBack.requestClose();
    }
    if (go && project_) {
        if (!ReadBack.interpret) {
            ShowMsgBox(QStringLiteral("Unable to read data\fMaking a project of the data read from the panel is not "
                                      "available yet."),
                       MB_ICONHAND);
        } else {
            try {
                project_->AllocateBuffer(total_);
                // The copy is bounded by both total_ and the size of data_.
                if (const size_t copied = std::min<size_t>(total_, data_.size()); copied > 0)
                    std::memcpy(project_->flash_buffer.get(), data_.data(), copied);
                // SD graphics and afterRead are adopted only when interpreting succeeds.
                if (ReadBack.interpret(total_, IsSimulator())) {
                    AdoptSdGraphics();
                    if (ReadBack.afterRead)
                        ReadBack.afterRead();
                }
            } catch (const std::exception &e) {
                ShowMsgBox(QStringLiteral("Error on reading project\f") + QString::fromUtf8(e.what()), MB_ICONHAND);
            }
        }
    }
    // Everything is freed and a firmware update offered whatever happened above.
    FreeAll();
    if (OnOfferFirmwareUpdate)
        OnOfferFirmwareUpdate();
}

void TFlashIO::DumpReadBack()
{
    const int model = ConnectedModel(project_, Commands());
    const int family = ConnectedFamily(project_, Commands());
    // Page and block sizes serve only the log; the file gets data_ as read.
    const int pageSize = model == 39 ? 2048 : 512;
    const int blockSize = model == 39 ? 0x20000 : 0x4000;
    DebugLog(QString::asprintf("Writing raw file: file '%s', max. addr = 0x%X", qUtf8Printable(dumpFile_), total_));
    DebugLog(QString::asprintf("Controller: %s, FW-version: %s, page size = %d, block size = %d",
                               TEEProm::GetControllerName(family, model).constData(), firmwareVersion_.constData(),
                               pageSize, blockSize));
    // QSaveFile writes the file in full on commit, or logs the error.
    QSaveFile file(dumpFile_);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char *>(data_.data()), qint64(data_.size())) != qint64(data_.size()) ||
        !file.commit())
        DebugLog(QStringLiteral("Read-back dump not written: %1").arg(file.errorString()));
    // Blank-page logging runs only for models 38, 39 and 55.
    if (model != 38 && model != 39 && model != 55)
        return;
    const std::vector<uint8_t> blank(size_t(pageSize), 0xFF);
    int run = 0;
    int64_t lastBlank = -2;
    // Only whole pages are checked; a partial page at the end is skipped.
    for (uint64_t page = 0; (page + 1) * uint64_t(pageSize) <= data_.size(); ++page) {
        const uint64_t at = page * uint64_t(pageSize);
        if (std::memcmp(data_.data() + at, blank.data(), size_t(pageSize)) != 0)
            continue;
        // A blank page that does not follow the last one closes the run; e.g. blank pages 3, 4 and
        // 7 log a run of 2 at page 7 and start a new run of 1.
        if (int64_t(page) != lastBlank + 1 && run > 0) {
            DebugLog(QString::asprintf("%d contiguous blank pages ", run));
            run = 0;
        }
        QString line = QString::asprintf("Blank page #%d / block %d at addr 0x%X", int(page), int(at / blockSize),
                                         unsigned(at));
        if (at % uint64_t(blockSize) == 0)
            line += QStringLiteral(" - start of block!");
        DebugLog(line);
        ++run;
        lastBlank = int64_t(page);
    }
    // The last run is logged after the loop.
    if (run > 0)
        DebugLog(QString::asprintf("%d contiguous blank pages ", run));
}
