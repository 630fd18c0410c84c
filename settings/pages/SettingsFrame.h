#pragma once
// The Settings page: a category list beside nine pages that edit the
// project's setup record and the category mask that decides which settings
// are written to the panel. Every handler that reacts to a value control
// asks the update bracket first: changes the frame makes itself (loading,
// resets, mirror updates) never count as the user's edits.
#include "settings/core/SettingsFrameRules.h"

#include "project/SetupRecord.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class TCheckItem;
class TEEProm;
class TGlowButton;
class TIpAddressEdit;
class TKeyGrid;
class TKitAction;
class TKitSpinEdit;
class TPolyItem;
class TPolyList;
class TPortsFrame;
class TCategoryList;

class TSettingsFrame : public QWidget {
    Q_OBJECT
public:
    // isOpen: whether the project is open (the project object's flag).
    TSettingsFrame(TEEProm &project, std::function<bool()> isOpen, QWidget *parent = nullptr);
    ~TSettingsFrame() override;

    // ---- what the main window calls
    void LoadFromProject(bool fresh);
    void StoreToProject();
    void PrepareShow();
    void UpdateLayout(bool nudge);
    void SelectPage(int number);
    void SetCategoryChecked(bool checked);
    void BindCategoryCheckedAction(QWidget *control);
    void BindCategorySetDefaultAction(QWidget *control);
    void MarkModified();
    void ResetToDefaults(bool all, bool enable);
    bool SaveToFile();
    bool LoadFromFile();
    void SyncControllerModel();
    void ShowSdCardHint();

    // The device link's panel identification for Auto-Set; unbound: none.
    std::function<bool(int &model)> QueryPanelModel;
    // A monotonic clock in milliseconds for the wheel's 30 ms rule; tests
    // replace it.
    std::function<qint64()> Clock;

    // ---- state
    bool IsUpdating() const { return updating_ > 0; }
    int ActivePage() const; // pager index
    int ActivePageNumber() const;
    bool CategoryChecked(int pagerIndex) const;
    // The hint a greyed category page carries.
    static QString CategoryOffHint(int pagerIndex);
    void SetKeyEditFormat(TKeyFormat format);
    bool IsProjectOpen() const;
    TEEProm &Project() const { return project_; }

    // ---- the pieces tests and the ribbon reach
    TKitAction *CategoryCheckedA = nullptr;
    TKitAction *CategorySetDefaultA = nullptr;
    TCategoryList *SettingsAPPList = nullptr;
    std::array<TPolyItem *, SettingsPageCount> ListItems{};
    QStackedWidget *SettingsAPP = nullptr;
    std::array<QScrollArea *, SettingsPageCount> ScrollBoxes{};

    // General
    QLineEdit *DescriptionAE = nullptr;
    QCheckBox *ReadProtectCB = nullptr;
    QWidget *DevelopmentPanel = nullptr;
    QCheckBox *PathCB = nullptr;
    QLineEdit *PathAE = nullptr;
    QLabel *PathErrorLabel = nullptr;
    TPolyList *ControllerAVPL = nullptr;
    TGlowButton *AutoSetButton = nullptr;
    QTimer *ControllerSelectedTimer = nullptr;
    // Hardware
    QWidget *Serial0Panel = nullptr, *Serial1Panel = nullptr, *SpiPanel = nullptr, *I2CPanel = nullptr,
            *EncoderPanel = nullptr, *DisplayPanel = nullptr, *TouchPanel = nullptr;
    QWidget *Serial_1_ValuePanel = nullptr, *SPI_ValuePanel = nullptr, *I2C_ValuePanel = nullptr,
            *EncoderValuePanel = nullptr;
    QLabel *Serial0NoteLabel = nullptr;
    QComboBox *BaudRate_0_ACB = nullptr, *BaudRate_1_ACB = nullptr;
    QCheckBox *RS422_10xx_CB = nullptr, *Serial_1_CB = nullptr, *RS422_CB = nullptr, *SPI_CB = nullptr,
              *Enable_I2C_CB = nullptr, *EncoderCB = nullptr, *Enable_Touch_CB = nullptr, *Swap_Touch_CB = nullptr;
    QComboBox *SpiModeACB = nullptr, *BitOrderACB = nullptr, *ControllerACB = nullptr;
    TKitSpinEdit *I2CAddressASE = nullptr, *EncoderReportASE = nullptr, *LCDWidth_ASE = nullptr,
                 *LCDHeight_ASE = nullptr;
    std::array<QComboBox *, 4> PortACB{};
    QLabel *TouchCaption = nullptr;
    // I/O
    QWidget *LEDPanel = nullptr, *AssignmentPanel = nullptr;
    std::array<QComboBox *, 6> LedACB{};
    TPortsFrame *PortsFrame = nullptr;
    TKitSpinEdit *LedBlinkFreqASB = nullptr;
    QCheckBox *TestBlinkPeriodCB = nullptr, *Relais0_CB = nullptr, *Relais1_CB = nullptr;
    QLabel *BlinkPeriodAGB = nullptr;
    QTimer *BlinkTimer = nullptr;
    // Messages
    QCheckBox *InvSysMsgCB = nullptr;
    QLineEdit *SysMsgPwrDwnAE = nullptr, *SysMsgWDResAE = nullptr, *SysMsgShutdownAE = nullptr,
              *SysMsgHardDownAE = nullptr;
    // PC Control
    QComboBox *NotifyPwrACB = nullptr;
    TKitSpinEdit *PwrKeyDebounceASB = nullptr, *WaitPwrDnASB = nullptr, *PwrDnImpulsASB = nullptr,
                 *LngPwrDnASB = nullptr, *ResetImpulsASB = nullptr, *WaitAfterResetASB = nullptr,
                 *NotifyIntervalASB = nullptr;
    QLineEdit *PwrKeyTermModeAE = nullptr;
    // TCP/IP
    QCheckBox *TcpIPEnabledCB = nullptr, *DHCP_EnabledCB = nullptr;
    QWidget *TCP_IP_ValuePanel = nullptr;
    TIpAddressEdit *DeviceAddrAME = nullptr, *GatewayAddrAME = nullptr, *NetmaskAME = nullptr,
                   *AccessAddrAME = nullptr;
    QLabel *GatewayLabel = nullptr, *AccessLabel = nullptr;
    QComboBox *PasswordModeACB = nullptr;
    QLineEdit *PasswordAE = nullptr;
    // Startup
    QComboBox *StartupPortACB = nullptr, *StartupMsgACB = nullptr, *TerminalModeACB = nullptr,
              *XonXoffModeACB = nullptr, *AnsiACB = nullptr, *AutoLinefeedACB = nullptr, *HorzWrapACB = nullptr,
              *VertWrapACB = nullptr, *KeepExtrasACB = nullptr;
    TKitSpinEdit *TabSpaceASE = nullptr;
    // Display
    TKitSpinEdit *LCDContrastASE = nullptr, *LCDGammaASE = nullptr, *BL_IntensityASE = nullptr,
                 *BacklightFreqASE = nullptr;
    QComboBox *BacklightStateACB = nullptr;
    QCheckBox *TestBacklightBlinkPeriodCB = nullptr;
    QLabel *DisplayAGB = nullptr;
    QTimer *BacklightBlinkTimer = nullptr;
    QWidget *OrientationPanel = nullptr;
    QLabel *DisplayCaption = nullptr;
    std::array<QRadioButton *, 4> OrientationRB{};
    // Keyboard
    QCheckBox *KeybEnableCB = nullptr, *KeyReportCB = nullptr;
    TKeyGrid *KeyMappingASG = nullptr;
    TGlowButton *SaveKeysAGB = nullptr, *LoadKeysAGB = nullptr, *EditFormatAGB = nullptr;
    QMenu *EditFormatMenu = nullptr;

    // ---- handlers the tests drive directly
    void PolyPageItemCheckChanged(int pagerIndex, bool checked);
    void CategoryCheckedAExecute();
    void CategorySetDefaultAExecute() { ResetToDefaults(false, true); }
    // The wheel over a page: true when it was taken (always).
    bool ScrollBoxMouseWheel(int pagerIndex, int delta, const QPoint &globalPos);
    void BlinkTimerTimer();

    // Test window: the tests look inside through these; the program does not call them.
    bool IsFlashing() const { return flashStep_ >= 0; }
    bool PageModified(int tag) const { return tag >= 0 && tag < 10 && modified_[size_t(tag)]; }
    int BlinkPicture() const { return blinkPicture_[0]; }

    void ControllerSelectedTimerTimer();
    void SelectControllerModel(int model, bool flash);
    void ShowControllerModel(int model);
    void AutoSetButtonClick();
    bool CheckPortAssignment();
    void ShowKeyTable();
    void ScrollKeyGrid(int delta);
    bool ValidateKeyCell(int column, int row, const QString &text);
    void SaveKeysAGBClick();
    void LoadKeysAGBClick();
    // The controller list's choice (as a click makes it).
    void ChooseControllerIndex(int index);
    // Runs the page show handler of a pager index without a sender.
    void ShowPageHandler(int pagerIndex, bool withSender = false);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TUpdateBracket;
    friend class TCategoryList;
    class TUpdateBracket {
    public:
        explicit TUpdateBracket(TSettingsFrame &frame) : frame_(frame) { ++frame_.updating_; }
        ~TUpdateBracket() { frame_.updating_ = frame_.updating_ > 0 ? frame_.updating_ - 1 : 0; }
        TUpdateBracket(const TUpdateBracket &) = delete;
        TUpdateBracket &operator=(const TUpdateBracket &) = delete;

    private:
        TSettingsFrame &frame_;
    };

    TEEProm &project_;
    std::function<bool()> isOpen_;
    int updating_ = 0;
    std::array<bool, 10> modified_{};
    bool typing_ = false;
    int selectedCategory_ = -1; // pager index
    bool selectionArmed_ = false;
    bool portCheckDone_ = false;
    bool firstPrepare_ = true;
    bool syncing_ = false;
    TKeyFormat keyFormat_ = TKeyFormat::Ascii;
    QString lastValidPath_;
    QPointer<TIpAddressEdit> activeIpEdit_;
    std::array<int, 2> blinkPhase_{};
    std::array<int, 2> blinkPicture_{};
    setup_record_t work_;
    qint64 lastWheel_ = -1000000;
    int flashStep_ = -1;
    int flashModel_ = 0;
    bool flashChanged_ = false;
    QTimer *flashTimer_ = nullptr;

    // ---- building (SettingsFramePages.cpp)
    void BuildList();
    void BuildPages();
    QWidget *BuildGeneralPage();
    QWidget *BuildHardwarePage();
    QWidget *BuildIoPage();
    QWidget *BuildMessagesPage();
    QWidget *BuildPcControlPage();
    QWidget *BuildTcpIpPage();
    QWidget *BuildStartupPage();
    QWidget *BuildDisplayPage();
    QWidget *BuildKeyboardPage();
    TKitSpinEdit *MakeSpin(QWidget *parent, const char *name, int minimum, int maximum);
    QComboBox *MakeList(QWidget *parent, const char *name, const QStringList &items);
    QCheckBox *MakeCheck(QWidget *parent, const char *name, const QString &caption);
    void ConnectModified(QWidget *control, bool general = false);
    void ConnectRounded(TKitSpinEdit *edit, int step, bool restartBlink = false, int blinkTest = -1);
    // A plain spin edit's exit: the value into its limits.
    void ClampOnExit(TKitSpinEdit *edit);
    // A blink test's timer, wired to its check box (0 LED, 1 backlight).
    QTimer *MakeBlinkTest(int test);

    // ---- category handling
    void MarkCategoryModified(bool general, int pagerIndex = -1);
    void Modified() { MarkCategoryModified(false); }
    void GlobalModified() { MarkCategoryModified(true); }
    void EnableCategoryControls(QWidget *container, bool enabled);
    void EnableCategoryPage(int pagerIndex, bool enabled);
    void SettingsAPPListItemSelect(int pagerIndex);
    void SetCheckMark(int pagerIndex, bool checked);
    int Family() const;
    int Model() const;

    // ---- record and pages
    void RecordToPages(setup_record_t &record);
    void PagesToRecord(setup_record_t &record);
    void LoadGeneralPage();
    void RebuildStartupPortList();
    void RebuildLcdTypeList(int code);
    void ApplyLcdSizeLimits();
    void RefreshLcdTypeList();
    int SelectedLcdType() const;

    // ---- page show handlers
    void GeneralAPPShow(bool withSender);
    void HardwareAPPShow(bool withSender);
    void IO_APPShow(bool withSender);
    void IO_APPHide();
    void StartupAPPShow();
    void AppearanceAPPShow();
    void TCP_IP_APPShow();
    void KeyboardAPPShow();
    void PlaceKeyButtons();

    // ---- options
    void OptionSwitched(QCheckBox *box);
    void ApplyOptionPinRules(bool on, const QString &caption, int code);
    void PortsChanged();
    // The port frame's pin table and start-up masks into a record.
    void ReadPortAssignment(setup_record_t &record) const;
    // The fixed-pin rules for the switches as they stand.
    bool ApplyFramePinRules(bool mark);
    void ShowRs422AlertWarning();
    void ApplyTouchEnabling();
    void StartupPortACBChange();
    void TcpIpEnabling();
    void PasswordModeACBChange();
    void SlidePanel(QWidget *panel, bool visible, int step = 1);
    bool CategoryEnabled(int pagerIndex) const;

    // ---- editors
    void RoundUpDownChange(TKitSpinEdit *edit, int step);
    void I2CAddressASEChange();
    void LCDWidthExit();
    void LCDHeightExit();
    void PathAEKeyUp();
    void PathAEExit();
    void StartBlinkTest(int test, bool on);
    void ToggleBlink(int test);
    void SendExitToFocused();

    // ---- controller model
    void SwitchControllerModel(int model);
    void FlashTick();
    void FinishSelect(int model);
};
