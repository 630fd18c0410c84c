#pragma once
// The update page of the panel properties dialog: the newest boot loader
// and application firmware the firmware folder holds for the connected
// controller, the notes that tell the user about them, and the two buttons
// that start an update. It takes the dialog's state as values and reaches
// the dialog only through its close callback, so it runs on its own too.
#include "device/firmware/FirmwareFile.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class TFirmwareUpdates;

// What the dialog read from the controller and how it was opened.
struct TUpdatePageState {
    QString hardwareRelease;   // texts as the controller gave them
    QString firmwareVersion;
    QString bootLoaderVersion;
    int family = 0;
    int model = 0;
    int ceiling = 0;   // the firmware ceiling code of the reading job
    int mode = 2;      // 1: opened after a boot-loader update
    bool showAll = false; // Shift was held when the dialog was opened
    int linkKind = 0;  // the port kind (3 Ethernet, 4 simulator)
    bool simulator = false; // the link is to the simulator
    bool simulatorActive = false; // the simulator is loaded and running
};

class TFirmwareUpdatePanel : public QWidget {
public:
    TFirmwareUpdatePanel(TFirmwareUpdates &updates, QWidget *parent = nullptr);

    void FillUpdateLists(const TUpdatePageState &state);
    // Queued by the fill; runs once the dialog is on screen.
    void ShowUpdateNotes();
    void BLUpdateButtonClick();
    void FWUpdateButtonClick();

    // Test window: the tests look inside through these; the program does not call them.
    // Bit 0: a boot-loader update is listed; bit 1: an application update.
    int UpdateBits() const { return bits_; }

    // The path the buttons hand on for the selected item of a list.
    QString SelectedPath(bool bootLoader) const;

    // Closes the dialog.
    std::function<void()> CloseDialog;
    // The update procedure of the device session (it does its own checks).
    std::function<bool(const QString &path)> UpdateFirmware;
    // The USB driver check: 0 unknown, 1 not installed, 2 installed.
    std::function<int()> CheckUsbDriver;
    std::function<void()> InstallUsbDriver;
    // The main window's active ribbon page index (none: unknown).
    std::function<int()> ActiveRibbonPage;

    QLabel *BootloaderCaption = nullptr;
    QLabel *ApplicationCaption = nullptr;
    QLabel *BootloaderFWLabel = nullptr;
    QLabel *ApplicationFWLabel = nullptr;
    QComboBox *BLVersionsACB = nullptr;
    QComboBox *FWVersionsACB = nullptr;
    QPushButton *BLUpdateButton = nullptr;
    QPushButton *FWUpdateButton = nullptr;

private:
    void FillList(std::vector<TUpdateInfo> list, version_t hardware, QComboBox *combo, QLabel *label,
                  QPushButton *button, std::vector<TUpdateInfo> &shown, int bit);
    void ClearLists();
    const TUpdateInfo *Selected(bool bootLoader) const;
    void ClosePopup();

    TFirmwareUpdates &updates_;
    TUpdatePageState state_;
    std::vector<TUpdateInfo> shownBootLoaders_;
    std::vector<TUpdateInfo> shownApplications_;
    int bits_ = 0;
};
