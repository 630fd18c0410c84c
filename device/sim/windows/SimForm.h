#pragma once
// The window of the simulated controller: the display (turned, dimmed by
// the simulated backlight), the panel choice, reboot and erase, touch with
// the mouse, and in its status bar the backlight, the two PWM outputs (as
// relays, channel 0 with the tone), the 16 outputs and a running macro.
// It owns the inputs and keyboard tool windows, the refresh pacing and the
// tone output. Everything here runs on the GUI thread: at each
// TSimState::Changed the window applies the state it finds.
#include "device/sim/SimulatorWindows.h"
#include "device/sim/windows/SimUpdateThread.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class ISimulatorPreview;
class QAction;
class QMenu;
class TMyFormSave;
class TOfficeStatusBar;
class TPanelsAndControllers;
class TSimInputForm;
class TSimKeyboardForm;
class TSimPanelList;
class TSimState;
class TToneOut;
struct TPanelsAndControllersInfo;

// ArrangeWindows as arithmetic: the work area and the windows' sizes in,
// the places out.
struct TSimArrangeInput {
    QRect work;
    int simFrameWidth = 0;   // outer width minus client width of the window
    int keyboardClientWidth = 0; // 0: no keyboard window (492 is used)
    bool keyboardExtentDiffers = false;
    QSize keyboardSize;
    QSize inputsSize;
};
struct TSimArrangeResult {
    QRect sim;
    QPoint keyboard;
    QPoint inputs;
    bool inputsRaised = false;
};
TSimArrangeResult ArrangeSimWindows(const TSimArrangeInput &input);

class TSimForm final : public QWidget, public ISimulatorWindows {
    Q_OBJECT
public:
    // openToneDevice false: no audio output (tests, machines without sound).
    explicit TSimForm(QWidget *parent = nullptr, bool openToneDevice = true, TSimUpdateThread::TClock clock = {});
    ~TSimForm() override;

    // ISimulatorWindows
    void SetSimulator(TSimulator *simulator) override;
    void SelectPanel(int panelId, int touch) override;
    void ShowWindows() override;
    void CloseSilently() override;
    void ArrangeWindows(bool withTools) override;
    bool IsVisible() const override;

    // The state and frame memory without a simulator (tests).
    using TFrameSource = std::function<const uint8_t *(uint64_t offset, uint64_t bytes)>;
    void AttachState(TSimState *state, TFrameSource frame);
    // The catalogue the panel list and caption use (default: the program's).
    void SetCatalogue(const TPanelsAndControllers *catalogue);
    // Applies what the state holds now (runs at every Changed).
    void ApplyState();
    // Before each firmware start.
    void ResetState();

    // The program options' simulator page.
    int GetVolume();
    void SetVolume(int percent);
    bool GetToneMute() const;
    void SetToneMute(bool on);
    bool GetSineWave() const;
    void SetSineWave(bool on);
    bool GetAntiAlias() const;
    void SetAntiAlias(bool on);
    bool GetSimulateBacklight() const;
    void SetSimulateBacklight(bool on);
    void TestTone();

    // Status rules, pure.
    static int PwmState(int channel, int mode, int frequency, int duty, bool muted);
    static QString RelayHint(int channel, int state, int frequency, int duty);
    static int BacklightBarWidth(int width, int position);
    static int LedX(int n, int ledWidth);
    static QString CaptionFor(const TPanelsAndControllersInfo *panel, int touch, int orientation);

    // What the window shows (also for tests).
    ISimulatorPreview *Preview() const { return view_; }
    TSimUpdateThread &Refresh() { return refresh_; }
    TOfficeStatusBar *StatusBar() const { return status_; }
    QString RelayHintText(int channel) const;
    QString BacklightText() const;
    QString PointerText() const;
    int PanelId() const { return panelId_; }
    int Touch() const { return touch_; }

    // Test window: the tests look inside through these; the program does not call them.
    TSimInputForm *Inputs() const { return inputs_; }
    TSimKeyboardForm *Keyboard() const { return keyboard_; }
    TToneOut &Tone() const { return *tone_; }
    TSimPanelList *PanelList() const { return panelList_; }
    QAction *UseTouchItem() const { return useTouchItem_; }
    int RelayState(int channel) const { return relayStates_[size_t(channel & 1)]; }
    int BacklightPosition() const { return dimming_; }
    int OutputState(int n) const { return outputStates_[size_t(n & 15)]; }
    bool MacroShown() const { return macroRunning_; }
    bool Touching() const { return touching_; }

    // Hooks the main window sets: the program options on the simulator
    // page; the device session's quiet NOP that stops a running macro.
    std::function<void()> OnOpenOptions;
    std::function<bool()> OnStopMacro;
    // The device session's keyboard-enable and key-report commands.
    void SetKeyboardScanHandler(std::function<bool(int, int)> handler);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void KeepOnScreenSoon(QWidget *window);
    void ResizeDisplay(bool keepZoom);
    void UpdateCaption();
    void SetOrientation(int orientation);
    void SetBacklightDimming(int value);
    void UpdateBacklightStatus();
    void SetOutputs(uint32_t levels, uint32_t mask);
    void UpdatePwmState(int channel);
    void UpdateRelayStatus(int channel);
    void UpdateMacroStatus();
    void DisplayMouseDown(Qt::MouseButton button, int x, int y);
    void DisplayMouseMove(int x, int y);
    void DisplayMouseUp(Qt::MouseButton button, int x, int y);
    void ShowPanelList();
    void PanelChosen(int panelId);
    void PrepareSettingsMenu();
    void PanelClicked(int index);
    void DrawPanel(QPainter &painter, const QRect &rect, int index);
    void FormClose();
    void UpdateButtonsEnabled();
    const TPanelsAndControllers *Catalogue();
    const TPanelsAndControllersInfo *PanelEntry();
    void SetupFormSave(TMyFormSave *save, const QString &section, bool withSize);

    TSimulator *simulator_ = nullptr;
    TSimState *state_ = nullptr;
    TFrameSource frame_;
    QMetaObject::Connection stateConnection_;
    const TPanelsAndControllers *catalogue_ = nullptr;
    std::unique_ptr<TPanelsAndControllers> ownCatalogue_;
    ISimulatorPreview *view_ = nullptr;
    TOfficeStatusBar *status_ = nullptr;
    TSimInputForm *inputs_ = nullptr;
    TSimKeyboardForm *keyboard_ = nullptr;
    TSimPanelList *panelList_ = nullptr;
    QMenu *settingsMenu_ = nullptr;
    QAction *useTouchItem_ = nullptr;
    QAction *usePwmItem_ = nullptr;
    QAction *inputsItem_ = nullptr;
    QAction *keyboardItem_ = nullptr;
    TMyFormSave *formSave_ = nullptr;
    TMyFormSave *inputsSave_ = nullptr;
    TMyFormSave *keyboardSave_ = nullptr;
    TSimUpdateThread refresh_;
    std::unique_ptr<TToneOut> tone_;

    int panelId_ = 0;
    int touch_ = 0;
    int orientation_ = 0;
    bool closingSilently_ = false;
    bool closing_ = false;
    bool placed_ = false;
    bool touching_ = false;
    bool simulateBacklight_ = true;
    uint32_t seenResets_ = 0;
    struct TPwmShown {
        int mode = 0;
        int frequency = 1000;
        int duty = 5000;
    };
    std::array<TPwmShown, 2> pwm_{};
    std::array<int, 2> relayStates_{0, 5};
    std::array<QString, 2> relayHints_;
    int dimming_ = 0;
    int backlightMode_ = 1;
    int backlightLevel_ = 15;
    int backlightValue_ = 255;
    bool displayPower_ = true;
    uint32_t outputMask_ = 0;
    uint32_t outputLevels_ = 0;
    std::array<int, 16> outputStates_{};
    bool macroRunning_ = false;
    QString pointerText_;
};

// The program's simulator window (null before it is made).
TSimForm *SimForm();
void SetSimForm(TSimForm *form);
