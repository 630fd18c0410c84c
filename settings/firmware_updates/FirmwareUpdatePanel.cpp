/*
 * Builds the update page and drives it from a TUpdatePageState. FillUpdateLists stores the state,
 * clears both lists, parses the three version texts and scans the firmware folder through
 * TFirmwareUpdates. It then fills each list, shows either the combo boxes or the labels, disables
 * the buttons for Ethernet or a running simulator, and queues ShowUpdateNotes when anything is
 * listed. shownBootLoaders_ and shownApplications_ hold the records in the same order as the combo
 * items, so Selected can turn a combo index into a record. The button handlers close the popup and
 * the dialog, then hand the selected file path to UpdateFirmware. The application handler defers
 * that call to the main-thread queue, carrying copies of everything it needs.
 */
#include "settings/firmware_updates/FirmwareUpdatePanel.h"

#include "foundation/GuiThread.h"
#include "foundation/UserInteraction.h"
#include "project/EEProm.h"
#include "settings/firmware_updates/FirmwareUpdates.h"
#include "ui/Popup.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <optional>
#include <tuple>

namespace {

const QString kNoUpdate = QStringLiteral("No update available");

void SetLabel(QLabel *label, const QString &text, bool grey)
{
    label->setText(text);
    QPalette p = label->palette();
    // The label turns grey (0xC0) for the "No update available" text and black when a file is
    // listed.
    p.setColor(QPalette::WindowText, grey ? QColor(0xC0, 0xC0, 0xC0) : QColor(Qt::black));
    label->setPalette(p);
}

} // namespace

TFirmwareUpdatePanel::TFirmwareUpdatePanel(TFirmwareUpdates &updates, QWidget *parent)
    : QWidget(parent), updates_(updates)
{
    auto *grid = new QGridLayout(this);
    BootloaderCaption = new QLabel(QStringLiteral("Bootloader: "), this);
    ApplicationCaption = new QLabel(QStringLiteral("Application: "), this);
    BootloaderFWLabel = new QLabel(this);
    ApplicationFWLabel = new QLabel(this);
    // File names come from the folder: shown as text, never as markup.
    for (QLabel *l : {BootloaderFWLabel, ApplicationFWLabel})
        l->setTextFormat(Qt::PlainText);
    BLVersionsACB = new QComboBox(this);
    BLVersionsACB->setToolTip(QStringLiteral("Select the bootloader version"));
    FWVersionsACB = new QComboBox(this);
    FWVersionsACB->setToolTip(QStringLiteral("Select the firmware version"));
    BLUpdateButton = new QPushButton(QStringLiteral("Update Bootloader"), this);
    FWUpdateButton = new QPushButton(QStringLiteral("Update Application"), this);
    // The label and combo box of each row share the same cell. FillUpdateLists shows exactly one
    // of the two, depending on showAll.
    grid->addWidget(BootloaderCaption, 0, 0);
    grid->addWidget(BootloaderFWLabel, 0, 1);
    grid->addWidget(BLVersionsACB, 0, 1);
    grid->addWidget(BLUpdateButton, 0, 2);
    grid->addWidget(ApplicationCaption, 1, 0);
    grid->addWidget(ApplicationFWLabel, 1, 1);
    grid->addWidget(FWVersionsACB, 1, 1);
    grid->addWidget(FWUpdateButton, 1, 2);
    grid->setColumnStretch(1, 1);
    connect(BLUpdateButton, &QPushButton::clicked, this, [this] { BLUpdateButtonClick(); });
    connect(FWUpdateButton, &QPushButton::clicked, this, [this] { FWUpdateButtonClick(); });
    // The page starts in the "No update available" state until FillUpdateLists runs.
    ClearLists();
}

void TFirmwareUpdatePanel::ClearLists()
{
    // bits_ is reset so that a refill does not keep bits set by an earlier fill.
    bits_ = 0;
    shownBootLoaders_.clear();
    shownApplications_.clear();
    for (auto [combo, label, button] : {std::tuple{BLVersionsACB, BootloaderFWLabel, BLUpdateButton},
                                        std::tuple{FWVersionsACB, ApplicationFWLabel, FWUpdateButton}}) {
        combo->clear();
        combo->addItem(kNoUpdate);
        combo->setCurrentIndex(0);
        combo->setEnabled(false);
        button->setEnabled(false);
        SetLabel(label, kNoUpdate + ' ', true);
    }
}

// The list is taken by value and passed to Listed, which sorts it and filters it for the hardware
// release and showAll.
void TFirmwareUpdatePanel::FillList(std::vector<TUpdateInfo> list, version_t hardware, QComboBox *combo,
                                    QLabel *label, QPushButton *button, std::vector<TUpdateInfo> &shown, int bit)
{
    combo->clear();
    shown.clear();
    for (const TUpdateInfo &u : TFirmwareUpdates::Listed(std::move(list), hardware, state_.showAll)) {
        QString name = u.fileName;
        // The extension and anything after it are cut off, so "panel.vylp-bin" becomes "panel,
        // Version " followed by the formatted version.
        const qsizetype cut = name.indexOf(QStringLiteral(".vylp-bin"));
        if (cut >= 0)
            name.truncate(cut);
        combo->addItem(name + QStringLiteral(", Version ") + FormatVersionText(u.version));
        // shown grows in step with the combo items, so item i corresponds to shown[i].
        shown.push_back(u);
    }
    // For a simulator link, even a non-empty list is replaced by the no-update item, and its bit
    // is left clear.
    if (shown.empty() || state_.simulator) {
        shown.clear();
        combo->clear();
        combo->addItem(kNoUpdate);
        combo->setEnabled(false);
        button->setEnabled(false);
        SetLabel(label, kNoUpdate + ' ', true);
    } else {
        // The bit value is 1 for the boot loader list and 2 for the application list.
        bits_ |= bit;
        combo->setEnabled(true);
        button->setEnabled(true);
        // The label shows the first item, which is the one Selected uses when showAll is off.
        SetLabel(label, combo->itemText(0) + ' ', false);
    }
    combo->setCurrentIndex(0);
}

void TFirmwareUpdatePanel::FillUpdateLists(const TUpdatePageState &state)
{
    state_ = state;
    ClearLists();
    version_t hardware, firmware, bootLoader;
    bool parsed = true;
    // version_t::Parse throws when a text cannot be read. In that case all three versions are
    // treated as unusable.
    try {
        hardware = version_t::Parse(state.hardwareRelease);
        firmware = version_t::Parse(state.firmwareVersion);
        bootLoader = version_t::Parse(state.bootLoaderVersion);
    } catch (const std::exception &) {
        // The information page shows the texts as received; no file can be
        // judged against them.
        parsed = false;
    }
    // When parsing fails, the lists stay cleared and bits_ stays 0, so no notes are queued.
    if (parsed) {
        const QByteArray chip = TEEProm::GetControllerName(state.family, state.model);
        const QString leftOut = updates_.LeftOutNote(updates_.ScanFirmwareFiles(
            state.family, chip, bootLoader, firmware, hardware, state.ceiling, state.model));
        // LeftOutNote returns an empty text once every reason has been named before, so each
        // left-out file is reported only once.
        if (!leftOut.isEmpty())
            ShowMsgBox(leftOut, MB_OK | MB_ICONEXCLAMATION);
        FillList(updates_.bootLoaderUpdates, hardware, BLVersionsACB, BootloaderFWLabel, BLUpdateButton,
                 shownBootLoaders_, 1);
        FillList(updates_.applicationUpdates, hardware, FWVersionsACB, ApplicationFWLabel, FWUpdateButton,
                 shownApplications_, 2);
    }
    // With showAll on, the combo boxes let the user pick any listed file. With it off, the labels
    // show only the first one.
    for (QComboBox *c : {BLVersionsACB, FWVersionsACB})
        c->setVisible(state.showAll);
    for (QLabel *l : {BootloaderFWLabel, ApplicationFWLabel})
        l->setVisible(!state.showAll);
    // This runs after FillList, so it overrides any buttons FillList enabled. Link kind 3 is
    // Ethernet.
    if (state.linkKind == 3 || state.simulatorActive) {
        BLUpdateButton->setEnabled(false);
        FWUpdateButton->setEnabled(false);
    }
    if (bits_ != 0) {
        QPointer<TFirmwareUpdatePanel> self(this);
        // The call is queued with a QPointer, so notes for a page destroyed in the meantime are
        // skipped.
        PostMainThreadCall([self] {
            if (self)
                self->ShowUpdateNotes();
        });
    }
}

void TFirmwareUpdatePanel::ShowUpdateNotes()
{
    // The Ethernet note appears only when an application update is listed without a boot loader
    // one (bits_ == 2). With both listed (3), the code falls through to the mode checks.
    if (state_.linkKind == 3 && bits_ == 2) {
        ShowMsgBox(QStringLiteral("Firmware update available\fThe Vyla panel is currently connected via\nEthernet thus "
                                  "not enabling firmware updates.\n\nPlease connect via USB or serial port to enable "
                                  "firmware updating."),
                   MB_ICONASTERISK, QStringLiteral("NoFirmwareUpdateViaEthernet"));
        return;
    }
    // Mode 1 means the dialog opened right after a boot loader update, so the user is asked to
    // write the application now.
    if (state_.mode == 1) {
        ShowMsgBox(QStringLiteral("Please write the application firmware now\fThe Vyla panel's bootloader has been "
                                  "successfully updated.\n\nPlease press the 'Update Application' button now to write "
                                  "the\nfirmware into the Vyla panel."),
                   MB_ICONASTERISK);
        return;
    }
    // The popup appears only in mode 2, and only when an application update is listed.
    if (state_.mode != 2 || !(bits_ & 2))
        return;
    QString text;
    // Firmware "0.0" always gets the "write firmware" text. A real version gets the "update
    // available" text only with showAll off, so with showAll on and a real version no popup
    // appears.
    if (state_.firmwareVersion == QStringLiteral("0.0"))
        text = QStringLiteral("Please write application firmware.<br>Click here to start writing.");
    else if (!state_.showAll)
        text = QStringLiteral("Application firmware update available.<br>Click here to start updating.");
    TPopup *popup = TPopup::Instance();
    if (text.isEmpty() || !popup)
        return;
    popup->SetTitle(QStringLiteral("Information"));
    popup->Timeout = 10000;
    popup->ControlArrow = 6;
    popup->ShowAtControl(FWUpdateButton, text, QStringLiteral("FirmwareAutoUpdate"));
}

const TUpdateInfo *TFirmwareUpdatePanel::Selected(bool bootLoader) const
{
    const std::vector<TUpdateInfo> &shown = bootLoader ? shownBootLoaders_ : shownApplications_;
    const QComboBox *combo = bootLoader ? BLVersionsACB : FWVersionsACB;
    // With showAll off, index 0 is used, which matches the label. A combo index of -1 or one past
    // the list gives null.
    const int index = state_.showAll ? combo->currentIndex() : 0;
    if (index < 0 || size_t(index) >= shown.size())
        return nullptr;
    return &shown[size_t(index)];
}

QString TFirmwareUpdatePanel::SelectedPath(bool bootLoader) const
{
    const TUpdateInfo *u = Selected(bootLoader);
    // The path is empty when nothing is selected, and the click handlers test for that.
    return u ? QDir(updates_.folder).filePath(u->fileName) : QString();
}

void TFirmwareUpdatePanel::ClosePopup()
{
    if (TPopup *popup = TPopup::Instance())
        popup->CloseNow();
}

void TFirmwareUpdatePanel::BLUpdateButtonClick()
{
    ClosePopup();
    const QString path = SelectedPath(true);
    // With nothing selected, the dialog closes at once and no update starts.
    if (path.isEmpty()) {
        if (CloseDialog)
            CloseDialog();
        return;
    }
    // Closing the dialog is queued, while UpdateFirmware is called directly from this handler.
    if (CloseDialog)
        PostMainThreadCall(CloseDialog);
    if (UpdateFirmware)
        UpdateFirmware(path);
}

void TFirmwareUpdatePanel::FWUpdateButtonClick()
{
    ClosePopup();
    // The record is taken now: the dialog and this page may be gone when the
    // queued update runs.
    const TUpdateInfo *u = Selected(false);
    // When nothing is selected, the optional stays empty, and the queued lambda returns without
    // updating (the dialog has already closed).
    const std::optional<TUpdateInfo> record = u ? std::optional<TUpdateInfo>(*u) : std::nullopt;
    const QString path = SelectedPath(false);
    const TUpdatePageState state = state_;
    // The callbacks are copied because the page may be destroyed by the time the queued lambda
    // runs.
    auto update = UpdateFirmware;
    auto check = CheckUsbDriver;
    auto install = InstallUsbDriver;
    auto ribbonPage = ActiveRibbonPage;
    if (CloseDialog)
        CloseDialog();
    PostMainThreadCall([record, path, state, update, check, install, ribbonPage] {
        if (!record)
            return;
        version_t firmware;
        bool known = true;
        try {
            firmware = version_t::Parse(state.firmwareVersion);
        } catch (const std::exception &) {
            known = false;
        }
        const version_t v3{3, 0};
        // The USB note appears when the file is version 3.0 or later and the installed firmware is
        // known, non-zero and below 3.0. For example, installing 3.1 over 2.5 shows the note,
        // while installing over 3.0 does not.
        if (known && !(record->version < v3) && firmware.Value() > 0 && firmware < v3) {
            const int installed = check ? check() : 0;
            const QString heading = QStringLiteral("Firmware update includes a new USB port handling\f");
            // A check result of 1 means the driver is not installed. In that case the driver is
            // installed and the function returns without updating, leaving the user to restart the
            // update.
            if (installed == 1) {
                ShowMsgBox(heading + QStringLiteral("The firmware about to be installed handles the USB port in a "
                                                    "different way by using an USB driver to be previously installed. "
                                                    "When using the driver the download speed will be about 20 times "
                                                    "as high.\n\nThis driver will be installed now, please restart the "
                                                    "firmware udpate after the driver is successfully installed."),
                           MB_ICONASTERISK);
                if (install)
                    install();
                return;
            }
            // A check result of 2 (installed) or 0 (unknown) shows this note, and the update then
            // goes ahead.
            QString text = heading + QStringLiteral("The firmware about to be installed handles the USB port in a "
                                                    "different way by using the already pre-installed USB driver.\n\n"
                                                    "<b>After rebooting the device the download speed will be about "
                                                    "20 times as high.</b>");
            if (state.linkKind == 1) {
                text += QStringLiteral("\n\n");
                // When the active ribbon page is 6, the text names the 'Properties' button without
                // the link to the Device ribbon.
                if (ribbonPage && ribbonPage() == 6)
                    text += QStringLiteral("In case the update process fails due to the concurrent USB driver "
                                           "installation, click the 'Properties' button to restart the update "
                                           "process.");
                else
                    text += QStringLiteral("In case the update process fails due to the concurrent USB driver "
                                           "installation, click the 'Properties' button on the <A "
                                           "href=\"GoRibbon:DeviceAP\"><U>'Device'</U></A><FONT color=\"#000000\"> "
                                           "ribbon to restart the update process.");
            }
            text += QStringLiteral("\n\nPossibly the device's USB port needs to be unplugged and plugged in again after "
                                   "updating to obtain the full speed.");
            ShowMsgBox(text, MB_ICONASTERISK);
        }
        // The update starts only after the note's message box has been shown.
        if (update)
            update(path);
    });
}
