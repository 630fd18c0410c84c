#pragma once
// The Device ribbon page and the actions that talk to a controller: the port
// kind and the device, the serial port and rate, test, read, write, and the
// switch to the simulator. The conversation itself is the device session's;
// this class keeps the page, the actions' enabled states and the simulator
// switch.
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QTimer;
class TDeviceComm;
class TDeviceMenuForm;
class TFormPopup;
class TGlowButton;
class TKitAction;
class TMForm;
class TOfficeRadioButton;
class TOfficeSelector;
class TPanelsAndControllers;
class TPolyList;
class TRibbonPage;
class TRibbonToolBar;
class TSerialSettingsForm;
class TCatalogueSimPanels;
struct TJavaIdeHooks;

// Disables the named actions of a list for its life and enables exactly
// those it disabled again, once, on every way out.
class TActionLock {
public:
    TActionLock(TMForm &form, const QStringList &names);
    ~TActionLock() { Release(); }
    TActionLock(const TActionLock &) = delete;
    TActionLock &operator=(const TActionLock &) = delete;
    void Release();

private:
    TMForm &form_;
    QStringList names_;
    bool released_ = false;
    bool viaJavaIde_ = false;
    std::vector<QPointer<TKitAction>> disabled_;
};

class TDevicePage : public QObject {
public:
    explicit TDevicePage(TMForm &form);
    ~TDevicePage() override;

    // Makes the page, its actions and drop-downs; registers the page as id 6.
    void Create();
    // End of start-up: the device list, the port and rate, the silent scan,
    // and the session's ready mark.
    void InitDeviceList();
    // At the form's DPI once it shows: the test button's images and the
    // device drop-down.
    void HighDpiFixes();

    // ---- update rules
    bool CanSend() const;
    bool CanCommunicate() const;
    bool CanWrite() const;
    void RevalidateDeviceActions();

    // ---- port selection and the device list
    void SelectUSB();
    void SelectEthernet();
    void SelectSerial();
    void ShowPortToolBar(bool usbOrEthernet);
    void ScanUsb(bool silent);
    void ScanEthernet(bool silent);
    void EnumDevices(bool byUser);
    void FillSerialPorts();
    void SelectBaudRate();
    void ClearDeviceList();
    void FillDeviceList(bool withMinimumScanTime);
    void UpdateDevicesLabel();
    void SetDeviceListEnabled(bool on);
    void FitDeviceDropDown();
    // The user picked entry index of the drop-down.
    void DeviceEntryChosen(int index);

    // ---- test, read, write
    // The Test button: the progress status shows the test (without its
    // keep-working balloon) until the session reports its end.
    void TestExecute();
    void ShowTestState(int state);
    void TestTimerTick();
    void WriteProjectExecute();
    void ReadProjectExecute();

    // ---- simulator
    void SetSimulatorActive(bool on);
    static bool LastSimulatorState();

    // ---- session events
    void OnTransferFinished();

    // ---- widgets (for the ribbon, tests and keyboard use)
    TRibbonPage *Page() const { return page_; }
    TRibbonToolBar *PortATB = nullptr;
    TRibbonToolBar *USB_ATB = nullptr;
    TRibbonToolBar *SerialATB = nullptr;
    TRibbonToolBar *TestATB = nullptr;
    TRibbonToolBar *TransferATB = nullptr;
    TRibbonToolBar *SimulatorATB = nullptr;
    TOfficeRadioButton *USB_AORB = nullptr;
    TOfficeRadioButton *EthernetAORB = nullptr;
    TOfficeRadioButton *SerialAORB = nullptr;
    QLabel *DevicesLabel = nullptr;
    QWidget *DeviceAVPL = nullptr;
    TGlowButton *DeviceFDDI = nullptr;
    TPolyList *DeviceList = nullptr;
    TFormPopup *DevicePopup = nullptr;
    TGlowButton *EnumDevicesAGB = nullptr;
    TFormPopup *DeviceMenuPopup = nullptr;
    TDeviceMenuForm *DeviceMenu = nullptr;
    QComboBox *SerialPortsACB = nullptr;
    QComboBox *BaudRateACB = nullptr;
    TGlowButton *SerialSettingsAGB = nullptr;
    TFormPopup *SerialSettingsPopup = nullptr;
    TSerialSettingsForm *SerialSettings = nullptr;
    TRibbonToolBar *CommandsATB = nullptr;
    TGlowButton *SendCommandAGB = nullptr;
    TGlowButton *Test_VYLA_AGB = nullptr;
    TGlowButton *Get_Vyla_InfoAGB = nullptr;
    TGlowButton *ReadProjectAGB = nullptr;
    TGlowButton *WriteProjectDeviceAGB = nullptr;
    TGlowButton *SimulatorAGB = nullptr;
    // The command editor's code page, and the zero-width button that moves
    // the focus into it.
    TRibbonToolBar *DeviceCodePageATB = nullptr;
    TOfficeSelector *DeviceCodePageAOS = nullptr;
    TGlowButton *DummyDeviceCodePageAGB = nullptr;
    // The command documentation: the button opens the colour controllers'
    // reference, its drop-down (SelectHelpAPM) both references.
    TRibbonToolBar *DocumentationATB = nullptr;
    TGlowButton *OpenDocumentationAGB = nullptr;
    QTimer *Test_Vyla_Timer = nullptr;
    int DeviceCount() const;
    // Minimum time "Scanning devices..." stays (ms); tests may shorten it.
    int MinimumScanMs = 500;

    // Test window: the tests look inside through these; the program does not call them.
    int TestTimerMode() const { return testMode_; }
    bool DeviceListEnabled() const { return deviceListEnabled_; }
    // The last "Scanning devices..." time actually kept (ms).
    qint64 LastScanShownMs() const { return lastScanShownMs_; }
    QString DeviceHint(int index) const;
    QString DeviceCaption(int index) const;

    // The firmware update offer after a successful test (panel properties).
    std::function<void()> AskForFirmwareUpdate;
    // Test hook: the plug-in folder of the simulator switch.
    QString SimulatorFolder;

private:
    TKitAction *MakeAction(const char *name, const QString &caption);
    TRibbonToolBar *MakeToolBar(const QString &name, const QString &caption);
    TGlowButton *MakeButton(TRibbonToolBar *bar, const char *name, TKitAction *action, bool large);
    void CanSendUpdate(TKitAction *action);
    void CanCommunicateUpdate(TKitAction *action);
    void WriteProjectUpdate(TKitAction *action);
    void AddDeviceToList(int index);
    void BuildTestImages();
    bool IsDebugging() const;
    TDeviceComm &Session() const;
    const TJavaIdeHooks &Java() const;

    TMForm &form_;
    TRibbonPage *page_ = nullptr;
    std::vector<QPointer<TKitAction>> canSendActions_;
    std::vector<QPointer<TKitAction>> writeActions_;
    std::vector<QPointer<TKitAction>> communicateActions_;
    QStringList deviceHints_;
    std::vector<QPixmap> testImages_;
    bool deviceListEnabled_ = true;
    bool dropDownOpen_ = false;
    qint64 enumStart_ = 0;
    qint64 lastScanShownMs_ = 0;
    int testMode_ = 0;
    bool selectingPort_ = false;
    std::unique_ptr<TPanelsAndControllers> ownCatalogue_;
    std::unique_ptr<TCatalogueSimPanels> simPanels_;
};
