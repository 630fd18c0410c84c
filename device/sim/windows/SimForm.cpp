/*
 * Drives the simulator's main window: a display preview, a seven-panel status bar and a settings
 * menu, with a keyboard window and an inputs window it owns. Once a TSimState is attached, each
 * Changed signal runs ApplyState, which copies orientation, backlight, outputs, PWM, macro and
 * keyboard values into cached fields. Only fields whose value changed repaint their panel or
 * restart the tone. A refresh worker copies frame bytes from the simulator into the preview image.
 * Panel choice, reboot, erase, touch and close are passed out through On* callbacks, and placement
 * and options go through the settings registry.
 */
#include "device/sim/windows/SimForm.h"

#include "device/link/LinkHooks.h"
#include "device/sim/SimState.h"
#include "device/sim/Simulator.h"
#include "device/sim/tone/ToneOut.h"
#include "device/sim/windows/SimPreviewFactory.h"
#include "device/sim/windows/SimInputForm.h"
#include "device/sim/windows/SimKeyboardForm.h"
#include "device/sim/windows/SimPanelList.h"
#include "foundation/Dump.h"
#include "foundation/MyRegistry.h"
#include "foundation/UserInteraction.h"
#include "foundation/widgets/WindowHelpers.h"
#include "graphics/preview/SimulatorPreview.h"
#include "project/PanelsAndControllers.h"
#include "ui/dialogs/MyFormSave.h"
#include "ui/dialogs/PlacementFit.h"
#include "ui/kit/OfficeStatusBar.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Global instance returned by SimForm(); the destructor clears it only while it still points at
// that form.
TSimForm *simForm = nullptr;

// Diameter in pixels of each output LED drawn on status panel 3; LedX spaces the LEDs by this
// value.
constexpr int kLedWidth = 6;
// Image slot of the macro icon: the constructor pushes the eight relay pictures (slots 0..7)
// first, so MacroPicture lands in slot 8.
constexpr int kMacroImage = 8;

// Builds the 16x16 status image for one relay state; the state is the index into colours, so only
// 0..7 are valid.
QPixmap RelayPicture(int state)
{
    // 0..4 channel 0 (off, on, PWM, tone, muted tone), 5..7 channel 1.
    static const QColor colours[] = {QColor(0x90, 0x90, 0x90), QColor(0xE0, 0x40, 0x20), QColor(0x20, 0x80, 0xE0),
                                     QColor(0x20, 0xB0, 0x40), QColor(0xB0, 0xB0, 0x40), QColor(0x90, 0x90, 0x90),
                                     QColor(0xE0, 0x40, 0x20), QColor(0x20, 0x80, 0xE0)};
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colours[state]);
    painter.setPen(Qt::darkGray);
    painter.drawRoundedRect(1, 3, 14, 10, 2, 2);
    return picture;
}

// Builds the 16x16 triangle shown on panel 6 while a macro runs.
QPixmap MacroPicture()
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xF0, 0xA0, 0x20));
    painter.setPen(Qt::darkGray);
    painter.drawPolygon(QPolygon({QPoint(4, 2), QPoint(13, 8), QPoint(4, 14)}));
    return picture;
}

// Reads one integer setting. Any std::exception raised while opening or reading the registry gives
// defaultValue, so a missing or broken store never stops the window from opening.
int ReadSetting(const QString &section, const QString &key, int defaultValue)
{
    try {
        TMyRegistry registry;
        return registry.ReadInteger(key, defaultValue, section);
    } catch (const std::exception &) {
        return defaultValue;
    }
}
} // namespace

// Accessor for the global form; it is null until SetSimForm runs and again once that form is
// destroyed.
TSimForm *SimForm() { return simForm; }
void SetSimForm(TSimForm *form) { simForm = form; }

// Computes the frame rectangles for the three windows in a work area, with no side effects.
// Example: work (0,0,1920,1040), keyboardClientWidth 0 (so 492), simFrameWidth 16, extents equal:
// sim is (1412,5,508,350). A 400x200 keyboard goes to (1515,360), and the inputs window starts at
// 565.
TSimArrangeResult ArrangeSimWindows(const TSimArrangeInput &in)
{
    constexpr int margin = 5;
    TSimArrangeResult out;
    // A zero or negative keyboard width falls back to 492, which is also the client width the
    // constructor gives this window.
    const int clientWidth = in.keyboardClientWidth > 0 ? in.keyboardClientWidth : 492;
    const int width = clientWidth + in.simFrameWidth;
    // The sim window touches the right edge unless the keyboard's extent differs, in which case it
    // keeps the same 5-pixel margin as the tool windows.
    const int right = in.work.x() + in.work.width() - (in.keyboardExtentDiffers ? margin : 0);
    out.sim = QRect(right - width, in.work.y() + margin, width, 350);
    const int toolRight = in.work.x() + in.work.width() - margin;
    out.keyboard = QPoint(toolRight - in.keyboardSize.width(), out.sim.y() + out.sim.height() + margin);
    int inputsTop = out.keyboard.y() + in.keyboardSize.height() + margin;
    const int bottom = in.work.y() + in.work.height();
    // If the inputs window would start less than 40 pixels above the bottom, it is pulled up to
    // that line and overlaps the keyboard. Example: keyboard top 360 and height 700 give 1065
    // against a limit of 1000, so the top becomes 1000 and inputsRaised is set.
    if (inputsTop > bottom - 40) {
        inputsTop = bottom - 40;
        out.inputsRaised = true;
    }
    out.inputs = QPoint(toolRight - in.inputsSize.width(), inputsTop);
    return out;
}

// Builds the preview, the status bar and the menu, wires every callback to members, and creates
// the tone output. It ends by drawing each status panel once, so the bar is complete before any
// state is attached.
TSimForm::TSimForm(QWidget *parent, bool openToneDevice, TSimUpdateThread::TClock clock)
    : QWidget(parent, Qt::Window), refresh_(nullptr, std::move(clock))
{
    setObjectName(QStringLiteral("SimForm"));
    setWindowTitle(QStringLiteral("Vyla Simulator"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    view_ = CreateSimulatorPreview(this);
    layout->addWidget(view_->Widget(), 1);
    status_ = new TOfficeStatusBar(this);
    // Panels: 0 backlight (owner-drawn), 1 and 2 relay images, 3 output LEDs (owner-drawn), 4
    // pointer text, 5 stretches, 6 macro image.
    status_->SetPanelCount(7);
    const int widths[] = {70, 40, 40, 104, 90, 95, 40};
    for (int i = 0; i < 7; ++i)
        status_->OfficePanel(i)->SetPanelWidth(widths[i]);
    status_->OfficePanel(5)->SetStretch(true);
    status_->OfficePanel(0)->SetStyle(spsOwnerDraw);
    status_->OfficePanel(3)->SetStyle(spsOwnerDraw);
    for (int i : {1, 2, 6})
        status_->OfficePanel(i)->SetStyle(spsImageText);
    // The push order fixes the image indices: relay state n is image n, which UpdateRelayStatus
    // relies on when it passes the state as the image index.
    for (int state = 0; state < 8; ++state)
        status_->Images.push_back(RelayPicture(state));
    status_->Images.push_back(MacroPicture());
    status_->OfficePanel(0)->SetHintTitle(tr("Backlight State"));
    status_->OfficePanel(1)->SetHintTitle(tr("Relay 0 State"));
    status_->OfficePanel(2)->SetHintTitle(tr("Relay 1 State"));
    status_->OfficePanel(3)->SetHintTitle(tr("Output State"));
    status_->OnDrawPanel = [this](QPainter &painter, const QRect &rect, int index) { DrawPanel(painter, rect, index); };
    status_->OnPanelClick = [this](int index) { PanelClicked(index); };
    layout->addWidget(status_);
    resize(492, 350);

    // The preview callbacks drop modifiers and pass display pixel coordinates, which are negative
    // outside the display area.
    view_->OnDisplayMouseDown = [this](Qt::MouseButton button, int x, int y, Qt::KeyboardModifiers) {
        DisplayMouseDown(button, x, y);
    };
    view_->OnDisplayMouseUp = [this](Qt::MouseButton button, int x, int y, Qt::KeyboardModifiers) {
        DisplayMouseUp(button, x, y);
    };
    view_->OnDisplayMouseMove = [this](Qt::KeyboardModifiers, int x, int y) { DisplayMouseMove(x, y); };

    panelList_ = new TSimPanelList(this);
    panelList_->OnSelect = [this](int id) { PanelChosen(id); };
    // When the list closes by any route, the toggle button is unchecked and the toolbar state is
    // re-evaluated.
    panelList_->OnClosed = [this] {
        view_->PanelAGB()->setChecked(false);
        UpdateButtonsEnabled();
    };
    view_->PanelAGB()->setPopupMode(QToolButton::DelayedPopup);
    connect(view_->PanelAGB(), &QToolButton::clicked, this, [this] { ShowPanelList(); });

    settingsMenu_ = new QMenu(this);
    QAction *reboot = settingsMenu_->addAction(tr("Reboot Vyla"));
    QAction *erase = settingsMenu_->addAction(tr("Erase Flash and Reboot"));
    connect(reboot, &QAction::triggered, this, [this] {
        if (OnReboot)
            OnReboot();
    });
    connect(erase, &QAction::triggered, this, [this] {
        if (OnErase)
            OnErase();
    });
    settingsMenu_->addSeparator();
    useTouchItem_ = settingsMenu_->addAction(tr("Use Panel with Touch"));
    useTouchItem_->setCheckable(true);
    // The check becomes the touch flag of OnPanelChange (1 or 0) for the current panel; the panel
    // itself does not change here.
    connect(useTouchItem_, &QAction::triggered, this, [this](bool on) {
        if (OnPanelChange)
            OnPanelChange(panelId_, on ? 1 : 0);
    });
    usePwmItem_ = settingsMenu_->addAction(tr("Use PWM0 Output as Beep"));
    usePwmItem_->setCheckable(true);
    // The item is ticked when the tone is not muted, so checking it unmutes.
    connect(usePwmItem_, &QAction::triggered, this, [this](bool on) { SetToneMute(!on); });
    settingsMenu_->addSeparator();
    keyboardItem_ = settingsMenu_->addAction(tr("Set Matrix Keyboard Keys..."));
    keyboardItem_->setCheckable(true);
    inputsItem_ = settingsMenu_->addAction(tr("Set Vyla's Inputs..."));
    inputsItem_->setCheckable(true);
    settingsMenu_->addSeparator();
    QAction *options = settingsMenu_->addAction(tr("Simulator Options..."));
    connect(options, &QAction::triggered, this, [this] {
        if (OnOpenOptions)
            OnOpenOptions();
    });
    connect(settingsMenu_, &QMenu::aboutToShow, this, &TSimForm::PrepareSettingsMenu);
    view_->SettingsAGB()->setMenu(settingsMenu_);
    view_->SettingsAGB()->setPopupMode(QToolButton::InstantPopup);
    connect(view_->RebootAGB(), &QToolButton::clicked, this, [this] {
        if (OnReboot)
            OnReboot();
    });
    connect(view_->EraseFlashAGB(), &QToolButton::clicked, this, [this] {
        if (OnErase)
            OnErase();
    });

    // Alt+Down opens the panel list and the menu, as on a drop-down.
    for (QToolButton *button : {view_->PanelAGB(), view_->SettingsAGB()}) {
        button->setFocusPolicy(Qt::StrongFocus);
        button->installEventFilter(this);
    }

    inputs_ = new TSimInputForm(this);
    keyboard_ = new TSimKeyboardForm(this);
    // Their frames come with their first show: only then can they be kept
    // on the screen.
    inputs_->installEventFilter(this);
    keyboard_->installEventFilter(this);
    // Both items show or hide their window directly; PrepareSettingsMenu re-reads the real
    // visibility each time the menu opens.
    connect(keyboardItem_, &QAction::triggered, this, [this](bool on) { keyboard_->setVisible(on); });
    connect(inputsItem_, &QAction::triggered, this, [this](bool on) { inputs_->setVisible(on); });

    // The refresh worker asks for frame bytes through Source. It gets null while no state or frame
    // source is attached, otherwise the bytes at the state's current display offset.
    refresh_.OnCopied = [this] { view_->InvalidateSimulator(); };
    refresh_.Source = [this](uint64_t bytes) -> const uint8_t * {
        if (state_ == nullptr || !frame_)
            return nullptr;
        return frame_(state_->DisplayOffset(), bytes);
    };

    // The tone is created before the PWM and relay status updates below, which read its mute flag.
    tone_ = std::make_unique<TToneOut>(nullptr, openToneDevice);
    usePwmItem_->setChecked(!tone_->GetMute());
    // State 2 means "not in the output mask" and draws every LED grey until a mask arrives.
    outputStates_.fill(2);
    UpdateBacklightStatus();
    UpdateRelayStatus(0);
    UpdateRelayStatus(1);
    UpdateMacroStatus();
    UpdateButtonsEnabled();
}

// Detaches from the global and the simulator. The refresh worker is shut down first, because its
// Source and OnCopied callbacks capture this form.
TSimForm::~TSimForm()
{
    if (simForm == this)
        simForm = nullptr;
    refresh_.Shutdown();
    if (simulator_ != nullptr)
        simulator_->SetWindows(nullptr);
    tone_.reset();
}

// Picks the catalogue: the one passed to SetCatalogue, else the global PanelsAndControllers, else
// a catalogue this form creates once and keeps.
const TPanelsAndControllers *TSimForm::Catalogue()
{
    if (catalogue_ != nullptr)
        return catalogue_;
    if (PanelsAndControllers != nullptr)
        return PanelsAndControllers;
    if (!ownCatalogue_)
        ownCatalogue_ = std::make_unique<TPanelsAndControllers>();
    return ownCatalogue_.get();
}

// Also refills the panel list, keeping its current all or filtered mode.
void TSimForm::SetCatalogue(const TPanelsAndControllers *catalogue)
{
    catalogue_ = catalogue;
    panelList_->SetCatalogue(Catalogue());
    panelList_->Fill(panelList_->ShowsAll());
}

// Looks up the shown panel; panelId_ 0 means no panel and gives null.
const TPanelsAndControllersInfo *TSimForm::PanelEntry()
{
    const TPanelsAndControllers *catalogue = Catalogue();
    return catalogue != nullptr && panelId_ != 0 ? catalogue->FindPanel(panelId_) : nullptr;
}

// The frame source captures the simulator pointer, so it must stay valid until
// SetSimulator(nullptr) or the destructor detaches it.
void TSimForm::SetSimulator(TSimulator *simulator)
{
    simulator_ = simulator;
    if (simulator == nullptr) {
        AttachState(nullptr, nullptr);
        return;
    }
    AttachState(&simulator->State(),
                [simulator](uint64_t offset, uint64_t bytes) { return simulator->SdramFrame(offset, bytes); });
}

// Replaces the state and frame source, dropping the old Changed connection first so a previous
// state can no longer call ApplyState. The reset count is taken here, so resets that happened
// before attaching do not trigger ResetState.
void TSimForm::AttachState(TSimState *state, TFrameSource frame)
{
    if (stateConnection_)
        disconnect(stateConnection_);
    state_ = state;
    frame_ = std::move(frame);
    inputs_->SetState(state);
    keyboard_->SetState(state);
    if (state_ != nullptr) {
        seenResets_ = state_->ResetCount();
        stateConnection_ = connect(state_, &TSimState::Changed, this, &TSimForm::ApplyState);
    }
}

// The handler is stored on the keyboard window, which calls it with two ints and uses the bool
// result.
void TSimForm::SetKeyboardScanHandler(std::function<bool(int, int)> handler)
{
    keyboard_->OnKeyboardScan = std::move(handler);
}

// ---- panel, caption, display size

QString TSimForm::CaptionFor(const TPanelsAndControllersInfo *panel, int touch, int orientation)
{
    QString caption = QStringLiteral("Vyla Simulator");
    if (panel != nullptr) {
        caption += QStringLiteral(" %1 (%2 x %3 Pixel)")
                       .arg(TPanelsAndControllers::PanelNameForTouch(panel->Name, touch),
                            QString::number(panel->Width), QString::number(panel->Height));
        if (orientation != 0)
            caption += QStringLiteral(" - Orientation %1°").arg(orientation * 90);
    }
    return caption;
}

void TSimForm::UpdateCaption()
{
    // The title is set only when it differs, which avoids redundant updates to the title.
    const QString caption = CaptionFor(PanelEntry(), touch_, orientation_);
    if (windowTitle() != caption)
        setWindowTitle(caption);
}

// Returns early only if the panel and touch are unchanged and a display image already exists. An
// id the catalogue does not know keeps the previous panelId_ and touch_ but still rebuilds the
// display. Refresh is off until ResizeDisplay turns it back on.
void TSimForm::SelectPanel(int panelId, int touch)
{
    if (panelId == panelId_ && touch == touch_ && !view_->DisplayImage().isNull())
        return;
    refresh_.SetEnabled(false);
    const TPanelsAndControllers *catalogue = Catalogue();
    const TPanelsAndControllersInfo *panel = catalogue != nullptr ? catalogue->FindPanel(panelId) : nullptr;
    if (panel != nullptr) {
        panelId_ = panelId;
        touch_ = touch;
    }
    panelList_->SetCatalogue(catalogue);
    // If a filtered list lacks the panel, it is refilled with all panels and the selection is
    // tried once more.
    if (!panelList_->SelectPanel(panelId_) && !panelList_->ShowsAll()) {
        panelList_->Fill(true);
        panelList_->SelectPanel(panelId_);
    }
    // A new panel always starts unrotated; the state's orientation comes back on the next
    // ApplyState.
    orientation_ = 0;
    UpdateCaption();
    ResizeDisplay(false);
    const TPanelsAndControllersInfo *entry = PanelEntry();
    // The touch item is usable only when the entry's Touch value is 3; its tick follows touch_.
    useTouchItem_->setEnabled(entry != nullptr && entry->Touch == 3);
    useTouchItem_->setChecked(touch_ != 0);
}

// Rebuilds the preview for the current panel and orientation. Odd orientations (90° and 270°) swap
// width and height, so a 480x272 panel at orientation 1 gives a 272x480 preview. The image is
// cleared to white before it becomes the refresh target, and the worker is enabled last.
void TSimForm::ResizeDisplay(bool keepZoom)
{
    const TPanelsAndControllersInfo *panel = PanelEntry();
    const int width = panel != nullptr ? panel->Width : 0;
    const int height = panel != nullptr ? panel->Height : 0;
    const bool turned = orientation_ & 1;
    view_->SetPreviewWidth(turned ? height : width);
    view_->SetPreviewHeight(turned ? width : height);
    view_->SetPanelPicture(panel != nullptr ? panel->SimBgImage : QString(), orientation_, keepZoom);
    view_->RenderPreview();
    view_->DisplayImage().fill(Qt::white);
    refresh_.SetGeometry(&view_->DisplayImage(), orientation_);
    refresh_.SetEnabled(true);
}

// Only the low two bits count: 5 gives 1 and -1 gives 3. The zoom is kept across a rotation but
// not across a panel change.
void TSimForm::SetOrientation(int orientation)
{
    orientation &= 3;
    if (orientation == orientation_)
        return;
    refresh_.SetEnabled(false);
    orientation_ = orientation;
    ResizeDisplay(true);
    UpdateCaption();
}

// ---- state

void TSimForm::ApplyState()
{
    if (state_ == nullptr)
        return;
    if (state_->ResetCount() != seenResets_) {
        seenResets_ = state_->ResetCount();
        ResetState();
    }
    SetOrientation(state_->Orientation());
    SetBacklightDimming(state_->BacklightDimming());
    bool backlightChanged = false;
    const int mode = state_->BacklightMode();
    // The fade (3) is the firmware's own: the dimming values show it.
    if (mode <= 2 && mode != backlightMode_) {
        backlightMode_ = mode;
        backlightChanged = true;
    }
    if (state_->BacklightLevel() != backlightLevel_ || state_->BacklightValue() != backlightValue_) {
        backlightLevel_ = state_->BacklightLevel();
        backlightValue_ = state_->BacklightValue();
        backlightChanged = true;
    }
    if (state_->DisplayPower() != displayPower_) {
        displayPower_ = state_->DisplayPower();
        backlightChanged = true;
    }
    if (backlightChanged)
        UpdateBacklightStatus();
    SetOutputs(state_->Outputs(), state_->OutputMask());
    // Each PWM channel is retuned only when mode, frequency or duty changed, so an ongoing tone is
    // not restarted by unrelated state changes.
    for (int channel = 0; channel < 2; ++channel) {
        const TSimState::TPwm pwm = state_->Pwm(channel);
        TPwmShown &shown = pwm_[size_t(channel)];
        if (pwm.mode != shown.mode || pwm.frequency != shown.frequency || pwm.duty != shown.duty) {
            shown.mode = pwm.mode;
            shown.frequency = pwm.frequency;
            shown.duty = pwm.duty;
            UpdatePwmState(channel);
        }
    }
    if (state_->MacroRunning() != macroRunning_) {
        macroRunning_ = state_->MacroRunning();
        UpdateMacroStatus();
    }
    inputs_->SetPortConfig(state_->DigitalInputMask(), state_->AnalogInputMask(), state_->AnalogMaximum());
    keyboard_->SetKeyboardConfig(state_->KeyboardColumns());
    keyboard_->SetKeyboardLayout(state_->KeyboardLayout());
    keyboard_->SetKeyboardState(state_->KeyboardScanning(), state_->KeyReporting());
    // TakeRefreshRequest consumes the request, so each one triggers a single refresh.
    if (state_->TakeRefreshRequest())
        refresh_.RequestRefresh();
}

// Clears the cached outputs and PWM and shows them as after power-up. Channel 0 with mode 0 maps
// to state 0, so UpdatePwmState(0) also stops the tone.
void TSimForm::ResetState()
{
    for (TPwmShown &pwm : pwm_)
        pwm = TPwmShown();
    outputMask_ = 0;
    outputLevels_ = 0;
    outputStates_.fill(2);
    status_->OfficePanel(3)->update();
    UpdatePwmState(0);
    UpdatePwmState(1);
    inputs_->Reset();
    macroRunning_ = false;
    UpdateMacroStatus();
}

// ---- backlight

int TSimForm::BacklightBarWidth(int width, int position)
{
    if (position >= 0)
        return width;
    if (position <= -256)
        return 0;
    return width * (position + 255) / 255;
}

void TSimForm::SetBacklightDimming(int value)
{
    // Out-of-range values are clamped first, so the repeat check sees the value that will be
    // stored.
    value = std::clamp(value, -256, 0);
    if (value == dimming_)
        return;
    dimming_ = value;
    refresh_.SetBrightness(DimmingToBrightness(value));
    UpdateBacklightStatus();
    // Brightness changes are redrawn at once only when backlight simulation is on.
    if (simulateBacklight_)
        refresh_.RequestRefresh();
}

// Level and value as "level/value", shared by the panel text and the owner-drawn panel 0.
QString TSimForm::BacklightText() const { return QStringLiteral("%1/%2").arg(backlightLevel_).arg(backlightValue_); }

void TSimForm::UpdateBacklightStatus()
{
    status_->OfficePanel(0)->SetPanelText(BacklightText());
    status_->OfficePanel(0)->update();
}

// ---- outputs

int TSimForm::LedX(int n, int ledWidth) { return n * ledWidth + (n / 4) * 4; }

// Only the low 16 bits count. Each LED becomes 2 when its mask bit is clear, else 1 or 0 from its
// level bit. Example: mask 0x0003 and levels 0x0001 give LED 0 = 1, LED 1 = 0 and the rest 2.
// Panel 3 repaints only if some LED changed.
void TSimForm::SetOutputs(uint32_t levels, uint32_t mask)
{
    levels &= 0xFFFF;
    mask &= 0xFFFF;
    if (levels == outputLevels_ && mask == outputMask_)
        return;
    outputLevels_ = levels;
    outputMask_ = mask;
    bool changed = false;
    for (int n = 0; n < 16; ++n) {
        const int state = !((mask >> n) & 1) ? 2 : ((levels >> n) & 1) ? 1 : 0;
        if (outputStates_[size_t(n)] != state) {
            outputStates_[size_t(n)] = state;
            changed = true;
        }
    }
    if (changed)
        status_->OfficePanel(3)->update();
}

// ---- PWM, relays, tone

int TSimForm::PwmState(int channel, int mode, int frequency, int duty, bool muted)
{
    if (channel == 1)
        return mode == 1 ? 6 : mode == 2 ? 7 : 5;
    if (mode == 1)
        return 1;
    if (mode != 2)
        return 0;
    if (frequency < 50 || frequency > 15000 || duty < 500 || duty > 9500)
        return 2;
    return muted ? 4 : 3;
}

// Duty is in hundredths of a percent: 1234 prints "12.34%". Unknown states read as off.
QString TSimForm::RelayHint(int channel, int state, int frequency, int duty)
{
    const QString relay = QStringLiteral("Relay %1 ").arg(channel);
    const QString dutyText = QString::asprintf("%d.%02d%%", duty / 100, duty % 100);
    QString text;
    switch (state) {
    case 1:
    case 6:
        text = relay + QStringLiteral("is on.");
        break;
    case 2:
    case 7:
        text = relay + QStringLiteral("outputs PWM with a frequency of %1 Hz and a duty cycle of ").arg(frequency) + dutyText + QStringLiteral(".");
        break;
    case 3:
        text = relay + QStringLiteral("outputs tone with a frequency of %1 Hz and a duty cycle of ").arg(frequency) + dutyText + QStringLiteral(".");
        break;
    case 4:
        text = relay + QStringLiteral("outputs muted tone with a frequency of %1 Hz and a duty cycle of ").arg(frequency) + dutyText + QStringLiteral(".");
        break;
    default:
        text = relay + QStringLiteral("is off.");
        break;
    }
    // Only relay 0's hint mentions the options, matching PanelClicked, which opens them for panel
    // 1.
    if (channel == 0)
        text += QStringLiteral("<FONT size=\"10\"><BR></FONT>Click to open 'Simulator Options' enabling you to change "
                               "tone output settings.");
    return text;
}

// Derives the channel's state, drives the tone for channel 0 and then refreshes that relay's
// panel. States 3 and 4 both load frequency and duty into the tone before Play.
void TSimForm::UpdatePwmState(int channel)
{
    const TPwmShown &pwm = pwm_[size_t(channel)];
    const int state = PwmState(channel, pwm.mode, pwm.frequency, pwm.duty, tone_->GetMute());
    relayStates_[size_t(channel)] = state;
    if (channel == 0) {
        if (state == 3 || state == 4) {
            tone_->SetDuration(0);
            tone_->SetFrequency(pwm.frequency);
            tone_->SetDuty(pwm.duty);
            tone_->Play();
        } else {
            // Off, a static level or a PWM outside the audible range: no tone.
            tone_->Stop();
        }
    }
    UpdateRelayStatus(channel);
}

// Masking with 1 keeps any channel number inside the two-entry array.
QString TSimForm::RelayHintText(int channel) const { return relayHints_[size_t(channel & 1)]; }

// The state doubles as the image index. The hint is pushed only when its text changed.
void TSimForm::UpdateRelayStatus(int channel)
{
    const TPwmShown &pwm = pwm_[size_t(channel)];
    const int state = relayStates_[size_t(channel)];
    TOfficeStatusPanel *panel = status_->OfficePanel(channel + 1);
    panel->SetImageIndex(state);
    const QString hint = RelayHint(channel, state, pwm.frequency, pwm.duty);
    if (hint != relayHints_[size_t(channel)]) {
        relayHints_[size_t(channel)] = hint;
        panel->SetHintNotes(hint);
    }
    panel->update();
}

void TSimForm::UpdateMacroStatus()
{
    TOfficeStatusPanel *panel = status_->OfficePanel(6);
    // Image -1 is passed while no macro runs, and the hint title and notes are blanked.
    panel->SetImageIndex(macroRunning_ ? kMacroImage : -1);
    panel->SetHintTitle(macroRunning_ ? tr("Macro Execution State") : QString());
    panel->SetHintNotes(macroRunning_ ? QStringLiteral("Macro is currently executing.<FONT size=\"10\"><BR></FONT>Click "
                                                       "to stop macro execution by sending a NOP to the Vyla.")
                                      : QString());
    panel->update();
}

// ---- options

int TSimForm::GetVolume() { return tone_->GetVolume(); }
void TSimForm::SetVolume(int percent) { tone_->SetVolume(percent); }
bool TSimForm::GetToneMute() const { return tone_->GetMute(); }

// Flips the shown state between tone (3) and muted tone (4) without re-deriving it; other states
// stay unchanged. The menu tick and panel 1 follow.
void TSimForm::SetToneMute(bool on)
{
    tone_->SetMute(on);
    int &state = relayStates_[0];
    if (state == 4 && !on)
        state = 3;
    else if (state == 3 && on)
        state = 4;
    usePwmItem_->setChecked(!on);
    UpdateRelayStatus(0);
}

bool TSimForm::GetSineWave() const { return tone_->Sine; }
void TSimForm::SetSineWave(bool on) { tone_->Sine = on; }
bool TSimForm::GetAntiAlias() const { return view_->GetHighQualityScaling(); }
void TSimForm::SetAntiAlias(bool on) { view_->SetHighQualityScaling(on); }
bool TSimForm::GetSimulateBacklight() const { return simulateBacklight_; }

void TSimForm::SetSimulateBacklight(bool on)
{
    // Ignored when unchanged; otherwise a refresh redraws the display under the new setting.
    if (on == simulateBacklight_)
        return;
    simulateBacklight_ = on;
    refresh_.SetSimulateBacklight(on);
    refresh_.RequestRefresh();
}

// Plays a fixed test tone: 880 Hz, duty 5000 (50.00%), duration 10.
void TSimForm::TestTone()
{
    tone_->SetFrequency(880);
    tone_->SetDuty(5000);
    tone_->SetDuration(10);
    tone_->Play();
}

// ---- mouse and touch

QString TSimForm::PointerText() const { return pointerText_; }

// Only a left press inside the display starts a touch (code 0). Nothing happens without an OnTouch
// handler.
void TSimForm::DisplayMouseDown(Qt::MouseButton button, int x, int y)
{
    if (button != Qt::LeftButton || x < 0 || y < 0 || !OnTouch)
        return;
    touching_ = true;
    OnTouch(0, x, y);
}

// Always updates the pointer text and cursor, even with no touch. While touching, a move reports
// code 1. Leaving the display ends the touch with code 2 at (0,0), so a later release is ignored.
void TSimForm::DisplayMouseMove(int x, int y)
{
    const bool inside = x >= 0 && y >= 0;
    pointerText_ = inside ? QStringLiteral("%1/%2 px").arg(x).arg(y) : QString();
    status_->OfficePanel(4)->SetPanelText(pointerText_);
    view_->Widget()->setCursor(inside && touch_ != 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!touching_ || !OnTouch)
        return;
    if (!inside) {
        touching_ = false;
        OnTouch(2, 0, 0);
    } else {
        OnTouch(1, x, y);
    }
}

// The release reports code 2, with negative coordinates clamped to 0.
void TSimForm::DisplayMouseUp(Qt::MouseButton button, int x, int y)
{
    if (button != Qt::LeftButton || !touching_)
        return;
    touching_ = false;
    if (OnTouch)
        OnTouch(2, std::max(0, x), std::max(0, y));
}

// ---- panel list, menu, status clicks

void TSimForm::ShowPanelList()
{
    view_->PanelAGB()->setChecked(true);
    panelList_->SetCatalogue(Catalogue());
    if (panelList_->Tree()->topLevelItemCount() == 0)
        panelList_->Fill(panelList_->ShowsAll());
    panelList_->SelectPanel(panelId_);
    const QWidget *button = view_->PanelAGB();
    panelList_->Popup(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
}

// Ignores ids the catalogue lacks, and the current panel when its touch value is unchanged.
// Otherwise refresh stops until ResizeDisplay re-enables it, and the change goes out through
// OnPanelChange with the panel's own Touch value.
void TSimForm::PanelChosen(int panelId)
{
    const TPanelsAndControllers *catalogue = Catalogue();
    const TPanelsAndControllersInfo *panel = catalogue != nullptr ? catalogue->FindPanel(panelId) : nullptr;
    if (panel == nullptr)
        return;
    const TPanelsAndControllersInfo *shown = PanelEntry();
    if (panelId == panelId_ && shown != nullptr && shown->Touch == panel->Touch)
        return;
    refresh_.SetEnabled(false);
    if (OnPanelChange)
        OnPanelChange(panelId, panel->Touch);
}

// Runs just before the menu opens, since the tool windows and the mute flag can change without it.
void TSimForm::PrepareSettingsMenu()
{
    usePwmItem_->setChecked(!tone_->GetMute());
    inputsItem_->setChecked(inputs_->isVisible());
    keyboardItem_->setChecked(keyboard_->isVisible());
}

// Panels 0 and 1 open the options. Panel 6 stops the macro only while macroRunning_ is set and a
// handler exists.
void TSimForm::PanelClicked(int index)
{
    if (index == 0 || index == 1) {
        if (OnOpenOptions)
            OnOpenOptions();
    } else if (index == 6 && macroRunning_ && OnStopMacro) {
        OnStopMacro();
    }
}

// Owner draw for panels 3 and 0 only. Panel 3 paints the 16 LEDs, each using its output state
// (0..2) as a colour index, centred vertically.
void TSimForm::DrawPanel(QPainter &painter, const QRect &rect, int index)
{
    if (index == 3) {
        static const QColor ledColours[] = {QColor(0x30, 0x60, 0x30), QColor(0x30, 0xF0, 0x30), QColor(0xC8, 0xC8, 0xC8)};
        const int top = rect.y() + (rect.height() - kLedWidth) / 2;
        for (int n = 0; n < 16; ++n) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ledColours[outputStates_[size_t(n)]]);
            painter.drawEllipse(QRect(rect.x() + 6 + LedX(n, kLedWidth), top, kLedWidth - 1, kLedWidth - 1));
        }
        return;
    }
    if (index != 0)
        return;
    // Icon, the 2-pixel brightness bar and the "level/value" text.
    static const QColor iconColours[] = {QColor(0x60, 0x60, 0x60), QColor(0xFF, 0xD0, 0x20), QColor(0xFF, 0x90, 0x20),
                                         QColor(0x20, 0x20, 0x20)};
    // Image 3 marks a powered-off display; otherwise the mode is capped at 2 to stay inside
    // iconColours.
    const int image = !displayPower_ ? 3 : std::min(backlightMode_, 2);
    const QRect icon(rect.x() + 4, rect.y() + (rect.height() - 12) / 2, 12, 12);
    painter.setPen(Qt::darkGray);
    painter.setBrush(iconColours[image]);
    painter.drawEllipse(icon);
    const int barLeft = icon.right() + 3;
    const int barWidth = std::max(0, rect.right() - 4 - barLeft);
    const int fill = BacklightBarWidth(barWidth, dimming_);
    const int barTop = rect.bottom() - 3;
    // The filled part of the bar uses LevelColors[1] and the rest LevelColors[0], so together they
    // always span barWidth.
    painter.fillRect(QRect(barLeft, barTop, fill, 2), status_->LevelColors[1]);
    painter.fillRect(QRect(barLeft + fill, barTop, barWidth - fill, 2), status_->LevelColors[0]);
    painter.setPen(status_->BorderColor);
    painter.drawText(QRect(barLeft, rect.y(), barWidth, rect.height() - 3), Qt::AlignCenter, BacklightText());
}

void TSimForm::UpdateButtonsEnabled()
{
    // Nothing may restart the firmware under an open debug session.
    view_->SetToolBarEnabled(!JavaIsDebugging());
}

// Show events from the tool windows trigger placement checks. Alt+Down on the panel or settings
// button opens its list or menu and is consumed. Everything else goes to the base class.
bool TSimForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && (watched == inputs_ || watched == keyboard_))
        KeepOnScreenSoon(static_cast<QWidget *>(watched));
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier)) {
            if (watched == view_->PanelAGB()) {
                ShowPanelList();
                return true;
            }
            if (watched == view_->SettingsAGB()) {
                view_->SettingsAGB()->showMenu();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Activation changes re-check the toolbar, so a debug session started or ended while another
// window had focus is picked up.
void TSimForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        DebugLogWhenOn(isActiveWindow() ? QStringLiteral("SimForm - Activate") : QStringLiteral("SimForm - Deactivate"));
        UpdateButtonsEnabled();
    }
}

// ---- showing, placing, closing

void TSimForm::SetupFormSave(TMyFormSave *save, const QString &section, bool withSize)
{
    save->IniFileName = GetMyRegistry()->FilePath();
    save->RelativPath = false;
    save->Location = TMyFormSave::slIniFile;
    save->IniFileSection = section;
    save->DefPosition = TMyFormSave::dpNoChange;
    save->SizePos = withSize ? TMyFormSave::spBoth : TMyFormSave::spPosOnly;
    if (!withSize)
        return;
    // Stored at a smaller scale, the window would come back smaller for
    // its content, and the display fitted into it too small to read: it
    // gets back the size it had there, as far as the work area holds it.
    save->OnRestore = [this](TMyFormSave *sender, QRect &bounds, int &, TMyFormSave::TDefPosition &,
                             TMyFormSave::TSizePos &doRestore, TMyFormSave::TSizePos hasData) {
        // Only acts when a size is being restored and one was stored.
        if (doRestore == TMyFormSave::spNone || (hasData != TMyFormSave::spBoth && hasData != TMyFormSave::spSizeOnly))
            return;
        const QRect area = GetWorkAreaAt(bounds.center());
        const QSize frame = frameGeometry().size() - size();
        // The room is the work area less the frame decoration, at least 1x1, so SizeForScale never
        // gets an empty limit.
        const QSize room(std::max(1, area.width() - frame.width()), std::max(1, area.height() - frame.height()));
        const QScreen *screen = QGuiApplication::screenAt(bounds.center());
        const double ratio = screen ? screen->devicePixelRatio() : devicePixelRatioF();
        bounds.setSize(SizeForScale(bounds.size(), sender->StoredPixelRatio(), ratio, room).size);
    };
}

// Resets the closing flags and loads the view and option settings before showing, so the first
// paint already uses them. Tool windows open only if they were open when last closed.
void TSimForm::ShowWindows()
{
    closingSilently_ = false;
    closing_ = false;
    const QString section = view_->GetSettingsSection();
    view_->LoadSettings();
    const int zoom = ReadSetting(section, QStringLiteral("ZoomFactor"), 0);
    SetSimulateBacklight(ReadSetting(section, QStringLiteral("SimulateBacklightIntensity"), 1) != 0);
    SetAntiAlias(ReadSetting(section, QStringLiteral("AntiAlias100Percent"), 0) != 0);
    const bool showInputs = ReadSetting(section, QStringLiteral("ShowInputForm"), 0) != 0;
    const bool showKeyboard = ReadSetting(section, QStringLiteral("ShowKeyboardForm"), 0) != 0;
    // ZoomFactor encodes two things: above 0 it is a fixed zoom (fit mode 0), 0 means fit mode -1,
    // and negatives are fit modes capped at -3 (-5 gives -3). FormClose writes the same encoding.
    if (zoom > 0) {
        view_->SetFitMode(0);
        view_->ZoomTo(zoom);
    } else {
        view_->SetFitMode(zoom == 0 ? -1 : std::max(-3, zoom));
    }
    ResizeDisplay(true);
    UpdateCaption();
    UpdateButtonsEnabled();
    show();
    raise();
    if (showInputs)
        inputs_->show();
    if (showKeyboard)
        keyboard_->show();
}

void TSimForm::KeepOnScreenSoon(QWidget *window)
{
    // The window manager adds the frame after the show; a stored or
    // arranged place that leaves the title bar or an edge off the work
    // area is corrected once the frame is known (and again a little later
    // for a slow window manager).
    const QPointer<QWidget> guard(window);
    for (int ms : {0, 300}) {
        QTimer::singleShot(ms, this, [guard] {
            if (guard && guard->isVisible())
                KeepFrameOnWorkArea(guard);
        });
    }
}

// Every show schedules a placement check. Restoring or arranging happens only on the first show,
// guarded by placed_.
void TSimForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    KeepOnScreenSoon(this);
    if (placed_)
        return;
    placed_ = true;
    if (GetMyRegistry() == nullptr) {
        ArrangeWindows(true);
        return;
    }
    try {
        // The three savers are created once and reused on later runs.
        if (!formSave_) {
            formSave_ = new TMyFormSave(this);
            inputsSave_ = new TMyFormSave(inputs_);
            keyboardSave_ = new TMyFormSave(keyboard_);
        }
    } catch (const std::exception &error) {
        DebugLogWhenOn(QStringLiteral("TSimForm - no placement: %1").arg(QString::fromUtf8(error.what())));
        ArrangeWindows(true);
        return;
    }
    SetupFormSave(formSave_, QStringLiteral("SimWindowSizeAndPosition"), true);
    SetupFormSave(inputsSave_, QStringLiteral("SimInputsPosition"), false);
    SetupFormSave(keyboardSave_, QStringLiteral("SimKeyboardPosition"), false);
    try {
        // With nothing stored yet the default arrangement is used; otherwise all three windows
        // load their saved places.
        if (formSave_->GetHasData() == TMyFormSave::spNone) {
            ArrangeWindows(true);
        } else {
            formSave_->LoadFormSettings();
            inputsSave_->LoadFormSettings();
            keyboardSave_->LoadFormSettings();
        }
    } catch (const std::exception &error) {
        DebugLogWhenOn(QStringLiteral("TSimForm - placement not restored: %1").arg(QString::fromUtf8(error.what())));
    }
}

// Places the window on the screen at the origin, or the primary screen, using ArrangeSimWindows;
// without a screen nothing moves. The tool windows move only when withTools is set.
void TSimForm::ArrangeWindows(bool withTools)
{
    QScreen *screen = QGuiApplication::screenAt(QPoint(0, 0));
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    TSimArrangeInput in;
    in.work = screen->availableGeometry();
    in.simFrameWidth = frameGeometry().width() - width();
    in.keyboardClientWidth = keyboard_->sizeHint().width();
    in.keyboardSize = GetFormExtent(keyboard_).expandedTo(keyboard_->sizeHint());
    in.inputsSize = GetFormExtent(inputs_).expandedTo(inputs_->sizeHint());
    const TSimArrangeResult out = ArrangeSimWindows(in);
    // Leaves a maximized or minimized state first, so the resize and move take effect.
    showNormal();
    // The places are the frames' (the title bar is 5 pixels below the work
    // area's top), and no window goes past the work area.
    resize(out.sim.width() - in.simFrameWidth, out.sim.height());
    move(FrameInsideArea(QRect(out.sim.topLeft(), GetFormExtent(this)), in.work).topLeft());
    view_->SetFitMode(-1);
    if (withTools) {
        const QPoint keyboard = FrameInsideArea(QRect(out.keyboard, in.keyboardSize), in.work).topLeft();
        const QPoint inputs = FrameInsideArea(QRect(out.inputs, in.inputsSize), in.work).topLeft();
        keyboard_->PlaceAt(keyboard.x(), keyboard.y());
        inputs_->PlaceAt(inputs.x(), inputs.y());
        if (out.inputsRaised)
            inputs_->raise();
    }
}

// Reports hidden as soon as closing starts, while the window may still be on screen.
bool TSimForm::IsVisible() const { return isVisible() && !closing_; }

// Closes without the confirmation box and without calling OnClosed; the tone stops first.
void TSimForm::CloseSilently()
{
    closingSilently_ = true;
    tone_->Stop();
    close();
}

// A close already under way is accepted at once. Otherwise, unless silent, the user confirms, and
// Cancel ignores the event and keeps the window. FormClose runs once, after closing_ is set.
void TSimForm::closeEvent(QCloseEvent *event)
{
    if (closing_) {
        event->accept();
        return;
    }
    if (!closingSilently_) {
        const int answer = ShowMsgBox(QStringLiteral("Terminating Simulation\fClosing this window will terminate the "
                                                     "simulation.\n\nClose the window now ?"),
                                      MB_OKCANCEL, QStringLiteral("CloseSimWindow"));
        if (answer == IDCANCEL) {
            event->ignore();
            return;
        }
    }
    closing_ = true;
    FormClose();
    event->accept();
}

// Stops the debugger, refresh and tone, then saves placement and options. Placement is saved only
// when all three savers and the registry exist. Errors are logged and the close goes on. The tool
// windows are hidden after their visibility was written, so it survives.
void TSimForm::FormClose()
{
    JavaStopDebugger();
    refresh_.SetEnabled(false);
    tone_->Stop();
    try {
        if (formSave_ != nullptr && inputsSave_ != nullptr && keyboardSave_ != nullptr && GetMyRegistry() != nullptr) {
            formSave_->SaveFormSettings();
            inputsSave_->SaveFormSettings();
            keyboardSave_->SaveFormSettings();
        }
        TMyRegistry registry;
        const QString section = view_->GetSettingsSection();
        registry.WriteInteger(QStringLiteral("ZoomFactor"), view_->GetFitMode() != 0 ? view_->GetFitMode() : view_->GetZoom(), section);
        registry.WriteInteger(QStringLiteral("SimulateBacklightIntensity"), simulateBacklight_ ? 1 : 0, section);
        registry.WriteInteger(QStringLiteral("AntiAlias100Percent"), GetAntiAlias() ? 1 : 0, section);
        registry.WriteInteger(QStringLiteral("ShowInputForm"), inputs_->isVisible() ? 1 : 0, section);
        registry.WriteInteger(QStringLiteral("ShowKeyboardForm"), keyboard_->isVisible() ? 1 : 0, section);
    } catch (const std::exception &error) {
        DebugLogWhenOn(QStringLiteral("TSimForm - settings not saved: %1").arg(QString::fromUtf8(error.what())));
    }
    const bool silent = closingSilently_;
    inputs_->hide();
    keyboard_->hide();
    // OnClosed fires only for a close the user confirmed.
    if (!silent && OnClosed)
        OnClosed();
    TSimulator::NotifyContentStale();
}
