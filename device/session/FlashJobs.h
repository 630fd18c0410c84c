#pragma once
// The transfer jobs as the device session starts them. The jobs live above
// the session (they drive it); the program installs them on the session.
#include <QString>

#include <cstdint>

struct TFirmwareFile;

class TEEProm;

class IFlashJobs {
public:
    virtual ~IFlashJobs() = default;
    // Sizes the job data from the project's compiled image and copies it in.
    // Throws EVylaError when there is no image or no memory for it.
    virtual void PrepareProjectData(TEEProm &project) = 0;
    // Starts the project write; false when refused or not started.
    virtual bool WriteProject(int jobBaudRate, bool showProgress) = 0;
    // Encodes the open project's graphics as card files for the next
    // WriteSdGraphics; runs on the session's worker. A failure leaves no list
    // (the write then reports it).
    virtual void PrepareSdGraphics() {}
    // Starts the graphics transfer to the panel's SD card, which chains the
    // project write.
    virtual bool WriteSdGraphics(int jobBaudRate, const QString &folder) = 0;
    // Starts the read-back of the panel's project.
    virtual bool ReadProject() = 0;
    // A job body runs.
    virtual bool IsJobRunning() const = 0;
    // Lets the panel-properties part look for newer firmware for the panel
    // (after a successful panel test).
    virtual void CheckFirmwareUpdate() {}
    // Sizes the job data from the Java App's main binary and lets the App
    // write it in. Throws EVylaError when there is no binary.
    virtual void PrepareJavaData() {}
    // Starts the Java binary write (device or simulator); false when
    // refused or not started.
    virtual bool WriteJavaBinary(int jobBaudRate, bool showProgress)
    {
        (void)jobBaudRate;
        (void)showProgress;
        return false;
    }
    // Starts the firmware update of a controller that runs its boot loader:
    // `size` bytes from `offset` of the file at `start`. The bytes come from
    // `checked`, the reader's copy of that file, never from a second reading.
    virtual bool UpdateFirmware(const QString &path, uint32_t offset, uint32_t start, uint32_t size,
                                bool alternativeErase, const TFirmwareFile &checked)
    {
        (void)path, (void)offset, (void)start, (void)size, (void)alternativeErase, (void)checked;
        return false;
    }
};
