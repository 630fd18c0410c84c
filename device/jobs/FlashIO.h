#pragma once
// TFlashIO: the bulk transfers between the program and a controller. A job
// is prepared on the GUI thread, runs its block loop on a worker thread of
// its own and ends in JobFinished on the GUI thread, which alone shows
// boxes, frees the job data and calls the completion closure. This file
// holds the machinery every job shares, the project write (to a device or
// into the simulator's flash) and the read-back.
#include "device/firmware/FlashMaps.h"
#include "device/link/Commands.h"
#include "device/session/FlashJobs.h"
#include "graphics/files/ImageFileHeader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TDeviceComm;
class TDevice;
class TEEProm;
class TProcessThread;
class TTransferProgress;

// What the read-back needs of the image reader and of the project file.
// Each may be left empty until its part of the program is installed; the
// read-back then says what it cannot do.
struct TReadBackServices {
    // The read image's header is consistent (the project's own check with
    // the read-back options); on false caption and text hold the reason.
    std::function<bool(TEEProm &readBack, bool simulator, QString &caption, QString &text)> checkHeader;
    // The read image keeps its graphics on the panel's SD card.
    std::function<bool(TEEProm &readBack)> graphicsOnSdCard;
    // A project is open; the close request asks it (false keeps it).
    std::function<bool()> isProjectOpen;
    std::function<bool()> requestClose;
    // The open project's flash buffer holds `length` bytes of image: make it
    // the open project. Then the finishing step of a read project.
    std::function<bool(uint32_t length, bool simulator)> interpret;
    std::function<void()> afterRead;
};

class TFlashIO final : public IFlashJobs {
public:
    // arguments: the command line ("/debug=readback <file>" names the dump).
    TFlashIO(TDeviceComm &session, TEEProm *project, const QStringList &arguments);
    ~TFlashIO() override;
    TFlashIO(const TFlashIO &) = delete;
    TFlashIO &operator=(const TFlashIO &) = delete;

    // ---- IFlashJobs
    void PrepareProjectData(TEEProm &project) override;
    bool WriteProject(int jobBaudRate, bool showProgress) override;
    void PrepareSdGraphics() override;
    bool WriteSdGraphics(int jobBaudRate, const QString &folder) override;
    bool ReadProject() override;
    bool IsJobRunning() const override { return onWorker_.load(); }
    void CheckFirmwareUpdate() override
    {
        if (OnCheckFirmwareUpdate)
            OnCheckFirmwareUpdate();
    }
    // ---- the Java binary and the firmware update (FirmwareJobs.cpp)
    void PrepareJavaData() override;
    bool WriteJavaBinary(int jobBaudRate, bool showProgress) override;
    bool UpdateFirmware(const QString &path, uint32_t offset, uint32_t start, uint32_t size, bool alternativeErase,
                        const TFirmwareFile &checked) override;

    // Completion closure: once per finished job, on the GUI thread.
    std::function<void(int kind, bool success)> OnJobDone;
    // Set while OnJobDone continues a longer sequence that tells the user
    // itself how it went (a Java Run or Start): a successful job then shows
    // no box of its own. Without a handler the box shows as always.
    bool SuccessToHandler = false;
    // Asks the panel-properties part to look for newer firmware and offer it;
    // true when that started a firmware update. None known yet: false.
    std::function<bool()> OnOfferFirmwareUpdate;
    // Lets the panel-properties part check the panel for newer firmware.
    std::function<void()> OnCheckFirmwareUpdate;
    TReadBackServices ReadBack;

    // ---- shared job machinery
    void ReadVersions();
    void ReadBlockLimits();
    bool SelectBlockMap();
    void ChooseBlockSize();
    bool RaiseBaudRate(bool keepLowSpeed);
    bool RestoreBaudRate(bool localOnly);
    bool MapAddress(uint32_t address, TMappedAddress &out) const;
    // The connected controller, as the project or the request layer knows it.
    int TargetFamily() const;
    int TargetModel() const;
    bool Advance(uint32_t n);
    // Goes back by distance bytes: a retry writes them again.
    void StepBack(uint32_t distance);
    bool UpdateProgress();
    // Refreshes the form with the given values (GUI thread).
    void ShowProgress(int percent, uint64_t shown);
    void ShowTotalSize();
    void SetStatusText(const QString &text, bool busy);
    void SetCancelEnabled(bool on);
    void SetStayOnTop(bool on);
    void StartJob(std::function<void()> body);
    void Fail(const QString &text);
    bool ShowCommError(const QString &text, const QString &caption = QString());
    bool ShowInternalError(const QString &caption, const QString &text);
    void JobFinished();
    void NotifyTransferDone();
    void FreeData();
    void FreeAll();
    bool ReadBlockAt(uint8_t *buffer, uint32_t n);
    void AdoptReadBack();
    void DumpReadBack();

    // ---- graphics on the panel's SD card (SdGraphics.cpp)
    // One graphic's card file "IMG%05d.VYI".
    struct sd_graphic_t {
        uint32_t size = 0;   // data size (writing) or file size (reading)
        QByteArray data;     // owned until the project takes it over
        QByteArray name;     // the bare file name, 8-bit
        image_file_header_t header;
    };
    // Builds the whole list from the read-back project (true) or the open
    // project (false), or none: an encoder failure leaves no list.
    void PrepareSdList(bool fromReadBack);
    bool ReadSdGraphics(const QString &folder, bool showProgress);
    bool EnsureSdFolder(const QByteArray &path, const QByteArray &fullPath, bool ask);
    bool UpdateSdProgress(uint64_t n);
    bool ShowSdFile(int index, bool withTotal);
    void ShowSdUpToDate(bool on);
    void ClearSdNote();
    void FailSdWrite(const QString &text);
    void FailSdRead(const QString &text);
    // Header, name, data and trailer: the data size + 129 (0 for 0).
    static uint64_t SdFileSize(uint64_t dataSize);
    // The card folder of a project: at most 40 bytes up to the first zero.
    static QByteArray SdFolderOf(const QByteArray &field);

    // ---- state, for the session and tests
    int Kind() const { return kind_; }
    uint32_t BlockSize() const { return blockSize_; }
    const std::vector<uint8_t> &Data() const { return data_; }
    TTransferProgress &Progress() const;

    // Test window: the tests look inside through these; the program does not call them.
    const std::vector<sd_graphic_t> *SdList() const { return sdList_.get(); }
    // PrepareProjectData from a finished image (images the compiler does not build).
    void PrepareImage(const uint8_t *image, uint32_t length);
    TBlockMap BlockMap() const { return map_; }
    uint32_t Total() const { return total_; }
    uint32_t Retries() const { return retries_; }
    int JobBaudRate() const { return jobBaudRate_; }
    const QString &DumpFile() const { return dumpFile_; }
    uint64_t LastBytesShown() const { return lastBytesShown_; }

private:
    void WriteSdWorker();
    void ReadSdWorker();
    bool CollectSdFileInfo();
    bool SdCancelled(bool fileOpen);
    void AdoptSdGraphics();
    QByteArray SdPath(const QByteArray &name) const;
    void WriteProjectWorker();
    void WriteJavaWorker();
    void UpdateFirmwareWorker();
    bool WriteJavaToSimulator();
    bool javaGuard_ = false;
    bool javaTooLarge_ = false;
    bool alternativeErase_ = false;
    // The firmware job's bytes: the checked image and where in the file it
    // began, so that the part asked for is found in it.
    QByteArray firmwareData_;
    uint32_t firmwareDataOffset_ = 0;
    uint32_t firmwareOffset_ = 0;
    uint32_t firmwareRead_ = 0;
    void ReadProjectWorker();
    bool WriteToSimulator();
    // The success box of a project write (box empty: none), with the change
    // of the project's controller the write made, if any.
    void TellProjectWritten(const QString &box, const QString &key);
    void OnGui(const std::function<void()> &fn);
    // Runs fn on the GUI thread without waiting for it: after what was
    // posted before, before the job's end, never once this is gone.
    void PostToGui(std::function<void()> fn);
    bool SerialLink() const;
    bool FirmwareAtLeast(int major, int minor) const;
    bool IsSimulator() const;
    bool SuccessBoxWanted() const { return !(OnJobDone && SuccessToHandler); }
    TCommands &Commands() const;
    void DropReadBack();

    TDeviceComm &session_;
    TEEProm *project_;
    std::unique_ptr<TTransferProgress> background_;

    TBlockMap map_ = TBlockMap::None;
    int kind_ = fj_none;
    QByteArray firmwareVersion_;
    uint8_t hardwareRelease_ = 0x10;
    int savedBaudRate_ = 0;
    uint32_t address_ = 0;
    uint32_t blockSize_ = 0;
    uint32_t total_ = 0;
    uint32_t usedSize_ = 0;
    uint32_t pageOffset_ = 0;
    uint32_t bytesDone_ = 0;
    uint32_t retries_ = 0;
    uint16_t flashWriteSize_ = 0;
    std::vector<uint8_t> data_;
    TProcessThread *worker_ = nullptr;
    std::atomic<bool> success_{false};
    std::atomic<bool> onWorker_{false};
    bool cancelEnabled_ = false;
    bool sdFollowUp_ = false;
    std::unique_ptr<TEEProm> readBack_;
    std::unique_ptr<std::vector<sd_graphic_t>> sdList_;
    uint64_t sdTotal_ = 0;
    uint64_t sdDone_ = 0;
    uint64_t sdFileDone_ = 0;
    uint64_t sdFileSize_ = 0;
    QByteArray sdFolder_;
    uint64_t sdCardTotal_ = 0;
    uint64_t sdCardFree_ = 0;
    int jobBaudRate_ = 0;
    int64_t startTick_ = 0;
    QString errorText_, errorCaption_;
    QString successText_, successCaption_, successKey_;
    QString dumpFile_;
    bool writeGuard_ = false;
    bool readGuard_ = false;
    uint64_t lastBytesShown_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // The newest progress a worker reported, and whether a refresh of the
    // form is already on its way to the GUI thread.
    std::atomic<int> postedPercent_{-1};
    std::atomic<uint64_t> postedShown_{0};
    std::atomic<bool> refreshPending_{false};
    // The same for the card jobs' two bars.
    std::atomic<uint64_t> sdPostedDone_{0}, sdPostedTotal_{0}, sdPostedFileDone_{0}, sdPostedFileSize_{0};
    std::atomic<bool> sdRefreshPending_{false};
    int sdShownFilePercent_ = -1, sdShownTotalPercent_ = -1; // worker only
    void ShowSdProgress(uint64_t done, uint64_t total, uint64_t fileDone, uint64_t fileSize);
};
