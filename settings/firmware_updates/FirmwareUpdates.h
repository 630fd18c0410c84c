#pragma once
// TFirmwareUpdates: the firmware files of the program's "Firmware" folder
// that fit the connected controller, the newest of them, and the offer of an
// update, once per controller for the life of the program. One object lives
// as long as the program; the panel properties dialog lists what it found.
#include "device/firmware/FirmwareFile.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

class TCommands;
class TDeviceComm;

// What the program remembers of a controller it found an update for.
struct TAutoUpdate {
    QByteArray serialNumber;
    bool updateAvailable = false;
    bool asked = false;
    bool ethernetNoteShown = false;
    int linkKind = 0; // the port kind when last checked
};

// Ceiling codes: 2 = the controller takes no application firmware above 4.21.
enum : int { kNoFirmwareCeiling = 0, kFirmwareCeiling421 = 2 };

class TFirmwareUpdates {
public:
    explicit TFirmwareUpdates(TDeviceComm &session);

    // The folder the files come from; the program's own "Firmware/" folder
    // (never one from settings, a device or a link: the files are flashed).
    QString folder;
    static QString ProgramFirmwareFolder();

    std::vector<TUpdateInfo> bootLoaderUpdates;
    std::vector<TUpdateInfo> applicationUpdates;
    const std::vector<TAutoUpdate> &Records() const { return records_; }
    const TAutoUpdate *Current() const { return current_ < 0 ? nullptr : &records_[size_t(current_)]; }

    // A file of the folder that cannot be used, and why.
    struct TLeftOut {
        QString key; // name, size and time: a changed file is named again
        QString reason;
    };
    // Fills both lists from the folder, in file-name order. With the model
    // given, a file whose target the update would refuse is left out too.
    // Gives back the files left out because they are damaged or do not fit
    // the controller; the scan itself tells the user nothing, as it also
    // runs unasked after a transfer.
    std::vector<TLeftOut> ScanFirmwareFiles(int family, const QByteArray &chipName, version_t bootLoader,
                                            version_t firmware, version_t hardware, int ceiling, int model = 0);
    // The box text naming the left-out files not named before, each once for
    // the life of the program; empty when there is nothing new to name.
    QString LeftOutNote(const std::vector<TLeftOut> &leftOut);
    // The records of a list the update page shows, newest first: the newer
    // ones (every one with showAll) whose hardware range holds the release.
    // The offer takes the first of them, so the two never disagree.
    static std::vector<TUpdateInfo> Listed(std::vector<TUpdateInfo> list, version_t hardware, bool showAll);
    // Whether the controller takes application firmware above 4.21. The
    // question (an erase of flash page 21) is asked only when the folder
    // holds a file for this controller above 4.21.
    int ProbeFirmwareCeiling(int model, version_t firmware, version_t hardware);
    // The same on any thread over the given request layer (the dialog's
    // reading job); the hardware release is asked only when it matters.
    int ProbeFirmwareCeiling(TCommands &commands, int model, version_t firmware);
    // The newest suitable application version as major * 65536 + minor, 0
    // for none. A code of 1 on entry receives the ceiling code found.
    uint32_t CheckForFirmwareUpdate(int &code);
    // The same as "2.37"; empty for none.
    QString NewestFirmwareVersion();
    // Asks (USB, serial line) or tells (Ethernet) once per controller; true
    // when the user accepted and the update page was opened.
    bool OfferFirmwareUpdate();

    // Opens the panel properties dialog on its update page.
    std::function<void()> OpenUpdatePage;

private:
    // The readable files of the folder that fit the family and chip, with
    // the hardware range already widened as the format says.
    std::vector<TUpdateInfo> ReadFolder(int family, const QByteArray &chipName, int model = 0,
                                        version_t hardware = {}, std::vector<TLeftOut> *leftOut = nullptr) const;
    // An application file above 4.21 for this controller would be listed.
    bool CeilingMatters(int model, version_t hardware) const;

    TDeviceComm &session_;
    std::vector<TAutoUpdate> records_;
    QSet<QString> named_; // the left-out files already named
    int current_ = -1;
};
