#pragma once
// TFirmwareUpdates: the firmware files of the program's "Firmware" folder
// that fit the connected controller, the newest of them, and the offer of an
// update, once per controller for the life of the program. One object lives
// as long as the program; the panel properties dialog lists what it found.
#include "device/firmware/FirmwareFile.h"

#include <QByteArray>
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

    // Fills both lists from the folder, in file-name order.
    bool ScanFirmwareFiles(int family, const QByteArray &chipName, version_t bootLoader, version_t firmware,
                           version_t hardware, int ceiling);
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
    std::vector<TUpdateInfo> ReadFolder(int family, const QByteArray &chipName) const;
    // An application file above 4.21 for this controller would be listed.
    bool CeilingMatters(int model, version_t hardware) const;

    TDeviceComm &session_;
    std::vector<TAutoUpdate> records_;
    int current_ = -1;
};
