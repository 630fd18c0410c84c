#pragma once
// The panel properties dialog: what the program learns of the connected
// controller (panel, model, versions, serial number, the project stored on
// it), its display settings and PCAP touch parameters in the EEPROM, and the
// place the firmware update page fills. The reading runs on a worker while
// the GUI thread waits in an event loop; one dialog lives for the program.
#include "settings/device_properties/PanelInformation.h"
#include "settings/device_properties/PanelInformationText.h"
#include "settings/device_properties/PanelSettings.h"

#include <QDialog>
#include <QPointer>

#include <atomic>
#include <functional>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSlider;
class TDeviceComm;
class TEEProm;
class TGlowButton;
class TKitSpinEdit;
class TProcessThread;

class TDevicePropertiesForm : public QDialog {
public:
    // session and project belong to the program and outlive the dialog.
    explicit TDevicePropertiesForm(TDeviceComm &session, TEEProm *project, QWidget *parent = nullptr);
    ~TDevicePropertiesForm() override;

    // The program's one dialog, or null.
    static TDevicePropertiesForm *Instance();

    using TBusyCallback = std::function<void(void *context, bool busy)>;
    // Reads the controller and shows the dialog modally (mode 1 after a
    // boot-loader update, else 2); returns when it closed or reading failed.
    void ShowDeviceProperties(TBusyCallback busy, void *context, bool afterBootLoaderUpdate);
    // Offers an update found for the connected panel (nothing while no
    // update side is bound).
    bool AskForFirmwareUpdate();

    void ShowProperties(int mode);
    bool ReadPanelInformation();
    void FillInformationPage();

    // The one request path of the settings: kinds 0-9 (TPanelRequestKind).
    // A failure says so once and is false.
    bool SendPanelRequest(int kind, int value, uint8_t &byte);
    bool SendSetting(int kind, int value);
    bool WriteOrReadSetting(int kind, int address, uint8_t &byte);

    // ---- handlers (also the keyboard's and the tests' way in)
    void IntensityATBChange();
    void ContrastATBChange();
    void GammaATBChange();
    void BacklightClick(int state);
    void SaveSettingsAGBClick();
    void RestoreSettingsAGBClick();
    // withSender: the user asked (messages); without: reading or Default.
    void RestorePCAP(bool withSender);
    void SavePCAP_AGBClick();
    void DefaultPCAP_AGBClick();
    void PanelNameLabelClick();

    void ShowIntensity();
    void ShowContrast();
    void ShowGamma();
    void ShowBacklightState();

    int Mode() const { return mode_; }
    bool JobRunning() const { return jobRunning_.load(); }
    // The client height the panels shown need (before the monitor fit).

    // Test window: the tests look inside through these; the program does not call them.
    // ---- state
    const TPanelInformation &Information() const { return info_; }
    const TPanelInfoTexts &Texts() const { return texts_; }
    const TDisplayValues &DisplayValues() const { return display_; }
    bool PcapLoaded() const { return pcapLoaded_; }
    bool ShowAll() const { return showAll_; }
    int DesignClientHeight() const { return designClientHeight_; }
    int ClientHeight() const { return clientHeight_; }
    bool Scrolling() const;

    // Fits the dialog to a monitor of that height (the showing rule).
    void FitToMonitor(int monitorHeight);

    // How the filled dialog is shown; exec() unless a test replaces it.
    std::function<void(TDevicePropertiesForm &)> RunModal;
    // Called with true while the worker reads, for tests and the busy test.
    std::function<void(bool)> OnReading;

    // ---- controls, by the names the program and its tests use
    QScrollArea *ScrollBox = nullptr;
    QWidget *TopPanel = nullptr;
    QWidget *PicturePanel = nullptr;
    QLabel *PanelImage = nullptr;
    QLabel *PanelNameLabel = nullptr;
    QLabel *ResolutionLabel = nullptr;
    QLabel *ControllerLabel = nullptr;
    QLabel *SizeLabel = nullptr;
    QLabel *NameLabel = nullptr;
    QLabel *SerNoLabel = nullptr;

    QGroupBox *SettingsPanel = nullptr;
    QGroupBox *IntensityAGB = nullptr;
    QSlider *IntensityATB = nullptr;
    QGroupBox *ContrastAGB = nullptr;
    QSlider *ContrastATB = nullptr;
    QGroupBox *GammaAGB = nullptr;
    QSlider *GammaATB = nullptr;
    QGroupBox *BacklightAGB = nullptr;
    TGlowButton *BL_Off_AGB = nullptr;
    TGlowButton *BL_On_AGB = nullptr;
    TGlowButton *BL_Blink_AGB = nullptr;
    QRadioButton *BL_Off_RB = nullptr;
    QRadioButton *BL_On_RB = nullptr;
    QRadioButton *BL_Blink_RB = nullptr;
    TGlowButton *SaveSettingsAGB = nullptr;
    TGlowButton *RestoreSettingsAGB = nullptr;

    QGroupBox *PCAPPanel = nullptr;
    QLabel *PCAP_OLI = nullptr;
    QGroupBox *FingersAOGB = nullptr;
    QGroupBox *ThresholdAOGB = nullptr;
    QGroupBox *GainAOGB = nullptr;
    QGroupBox *OffsetAOGB = nullptr;
    QSlider *FingersATB = nullptr;
    QSlider *ThresholdATB = nullptr;
    QSlider *GainATB = nullptr;
    QSlider *OffsetATB = nullptr;
    TKitSpinEdit *FingersSSE = nullptr;
    TKitSpinEdit *ThresholdSSE = nullptr;
    TKitSpinEdit *GainSSE = nullptr;
    TKitSpinEdit *OffsetSSE = nullptr;
    QLabel *FingersOI = nullptr;
    QLabel *ThresholdOI = nullptr;
    QLabel *GainOI = nullptr;
    QLabel *OffsetOI = nullptr;
    TGlowButton *SavePCAP_AGB = nullptr;
    TGlowButton *RestorePCAP_AGB = nullptr;
    TGlowButton *DefaultPCAP_AGB = nullptr;

    QGroupBox *ProjectDataPanel = nullptr;
    QLabel *DescriptionLabel = nullptr;
    QLabel *FilenameLabel = nullptr;
    QLabel *DateTimeLabel = nullptr;
    QLabel *ProjectSizeLabel = nullptr;
    QLabel *DisplayOrientationLabel = nullptr;
    QLabel *ReadProtectLabel = nullptr;

    QGroupBox *Panel6 = nullptr;
    QLabel *ControllerModelLabel = nullptr;
    QLabel *BootLoaderVersionLabel = nullptr;
    QLabel *HardwareReleaseLabel = nullptr;
    QLabel *FirmwareVersionLabel = nullptr;

    // The firmware update page's place: empty until the update side fills it.
    QGroupBox *Panel8 = nullptr;
    QWidget *ButtonPanel = nullptr;
    QPushButton *OkButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildTopPanel(QWidget *content);
    void BuildSettingsPanel(QWidget *content);
    void BuildPcapPanel(QWidget *content);
    void BuildInformationPanels(QWidget *content);
    QSlider *MakeTrackBar(QWidget *parent, const char *name, int maximum, int position);
    void MakePcapGroup(QWidget *parent, const char *group, const char *slider, const char *edit, const char *info,
                       const QString &caption, int minimum, int maximum, int value, const QString &note,
                       QGroupBox *&box, QSlider *&track, TKitSpinEdit *&spin, QLabel *&image);
    void FixTrackBars();
    void PcapTrackChanged(QSlider *track, TKitSpinEdit *spin);
    void PcapTextChanged(QSlider *track, TKitSpinEdit *spin);
    void ShowInformation(QWidget *control, const QString &text, const QString &key);
    TPcapValues PcapValuesShown() const;
    void ShowPcapValues(const TPcapValues &values);
    int PanelHeight(QWidget *panel) const;
    void ApplyClientHeight();
    void CloseNotes();

    TDeviceComm &session_;
    TEEProm *project_;
    TPanelInformation info_;
    TPanelInfoTexts texts_;
    TDisplayValues display_;
    TBusyCallback busy_;
    void *context_ = nullptr;
    int mode_ = 2;
    bool showAll_ = false;
    bool filling_ = false;
    bool pcapLoaded_ = false;
    bool pcapDefaultsWhileReading_ = false;
    bool inIntensity_ = false;
    bool inContrast_ = false;
    bool inGamma_ = false;
    std::atomic<bool> jobRunning_{false};
    bool jobSucceeded_ = false;
    QString jobError_;
    TProcessThread *worker_ = nullptr;
    int designClientHeight_ = 0;
    int designClientWidth_ = 0;
    int clientHeight_ = 0;
    QPixmap picture_;
};
