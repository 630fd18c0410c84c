// The display and PCAP touch handlers of the panel properties dialog, and
// its one request path to the controller.
#include "settings/device_properties/DevicePropertiesForm.h"

#include "device/link/Commands.h"
#include "device/session/DeviceComm.h"
#include "foundation/GuiThread.h"
#include "foundation/UserInteraction.h"
#include "ui/Popup.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/SpinEdit.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>

// Connects the dialog's display and PCAP controls to the controller: every request goes through
// SendPanelRequest, either directly via SendSetting or via WriteOrReadSetting, which the save and
// restore helpers receive as a TPanelRequest lambda. SendPanelRequest rejects kinds outside
// prBacklight to prFingers. It turns receive notification off for the request and puts the earlier
// setting back afterwards, and treats a thrown std::exception as failure. It restarts the
// session's auto-close timer whether or not the request worked, and shows one error box on
// failure. Handlers record a value in display_ only after its send succeeded, and send nothing
// while filling_ is set.
bool TDevicePropertiesForm::SendPanelRequest(int kind, int value, uint8_t &byte)
{
    if (kind < prBacklight || kind > prFingers)
        return false;
    TCommands &commands = session_.Commands();
    const bool notify = commands.ReceiveNotify();
    commands.SetReceiveNotify(false);
    bool ok = false;
    try {
        TCommands::TConversation conversation(commands);
        ok = RunPanelRequest(commands, kind, value, byte);
    } catch (const std::exception &) {
        ok = false;
    }
    commands.SetReceiveNotify(notify);
    session_.RestartAutoCloseTimer();
    if (!ok)
        ShowMsgBox(QStringLiteral("Data transfer error\fEncountered an error while sending data."), MB_ICONHAND);
    return ok;
}

bool TDevicePropertiesForm::SendSetting(int kind, int value)
{
    // For requests that carry only a value, the byte the request may fill is thrown away.
    uint8_t none = 0;
    return SendPanelRequest(kind, value, none);
}

bool TDevicePropertiesForm::WriteOrReadSetting(int kind, int address, uint8_t &byte)
{
    // Works on a copy, so the caller's byte changes only when the request succeeds.
    uint8_t inOut = byte;
    if (!SendPanelRequest(kind, address, inOut))
        return false;
    byte = inOut;
    return true;
}

void TDevicePropertiesForm::ShowInformation(QWidget *control, const QString &text, const QString &key)
{
    // Any ribbon hint is hidden first; without a popup instance nothing is shown.
    HideRibbonHint();
    TPopup *popup = TPopup::Instance();
    if (!popup)
        return;
    popup->SetTitle(QStringLiteral("Information"));
    popup->Timeout = 5000;
    popup->ControlArrow = 3;
    popup->ShowAtControl(control, text, key);
}

// ---------------------------------------------------------------- display

void TDevicePropertiesForm::IntensityATBChange()
{
    // filling_ stops sends while the controls are being filled from display_; inIntensity_ stops a
    // nested change signal from sending again while this send runs.
    if (filling_ || inIntensity_)
        return;
    inIntensity_ = true;
    const int position = IntensityATB->value();
    // The recorded intensity changes only on success, so after a failed send the slider and
    // display_ can differ until the next Show call.
    if (SendSetting(prIntensity, position))
        display_.intensity = uint8_t(position);
    inIntensity_ = false;
}

void TDevicePropertiesForm::ContrastATBChange()
{
    if (filling_ || inContrast_)
        return;
    inContrast_ = true;
    // The slider position is scaled to a byte by TrackBarToByte against the slider's maximum, and
    // the byte, not the position, is sent and recorded; ShowContrast maps it back with
    // TrackBarFromByte.
    const int byte = TrackBarToByte(ContrastATB->value(), ContrastATB->maximum());
    if (SendSetting(prContrast, byte))
        display_.contrast = uint8_t(byte);
    inContrast_ = false;
}

void TDevicePropertiesForm::GammaATBChange()
{
    if (filling_ || inGamma_)
        return;
    inGamma_ = true;
    const int byte = TrackBarToByte(GammaATB->value(), GammaATB->maximum());
    if (SendSetting(prGamma, byte))
        display_.gamma = uint8_t(byte);
    inGamma_ = false;
}

void TDevicePropertiesForm::BacklightClick(int state)
{
    if (filling_)
        return;
    // BacklightCommand turns the clicked state into the value sent, while display_ keeps the state
    // index itself, which ShowBacklightState compares with 0, 1 and 2.
    if (SendSetting(prBacklight, BacklightCommand(state)))
        display_.backlightState = uint8_t(state);
    // The radio buttons show the recorded state, whatever was clicked.
    ShowBacklightState();
}

void TDevicePropertiesForm::ShowBacklightState()
{
    BacklightAGB->setTitle(QStringLiteral("Backlight State"));
    QRadioButton *radios[] = {BL_Off_RB, BL_On_RB, BL_Blink_RB};
    // A state none of the buttons stands for (a fade under way) checks none.
    for (QRadioButton *r : radios)
        r->setAutoExclusive(false);
    for (int i = 0; i < 3; ++i)
        radios[i]->setChecked(display_.backlightState == i);
    for (QRadioButton *r : radios)
        r->setAutoExclusive(true);
}

void TDevicePropertiesForm::ShowIntensity()
{
    IntensityAGB->setTitle(QStringLiteral("Backlight Intensity"));
    // The recorded byte is never negative, so only the top is clamped: with a maximum of 15, a
    // recorded 20 shows as 15.
    IntensityATB->setValue(std::min<int>(display_.intensity, IntensityATB->maximum()));
}

void TDevicePropertiesForm::ShowContrast()
{
    ContrastAGB->setTitle(QStringLiteral("Display Contrast"));
    ContrastATB->setValue(TrackBarFromByte(display_.contrast, ContrastATB->maximum()));
}

void TDevicePropertiesForm::ShowGamma()
{
    GammaAGB->setTitle(QStringLiteral("Display Gamma Value"));
    GammaATB->setValue(TrackBarFromByte(display_.gamma, GammaATB->maximum()));
}

void TDevicePropertiesForm::SaveSettingsAGBClick()
{
    // Routing through WriteOrReadSetting gives each request of the save the same notify handling,
    // timer restart and error box.
    const TPanelRequest request = [this](int kind, int value, uint8_t &byte) {
        return WriteOrReadSetting(kind, value, byte);
    };
    if (!SaveDisplaySettings(request, display_, info_.family))
        return;
    ShowInformation(SaveSettingsAGB, QStringLiteral("Display settings saved"), QStringLiteral("SaveDisplaySettings"));
}

void TDevicePropertiesForm::RestoreSettingsAGBClick()
{
    const TPanelRequest request = [this](int kind, int value, uint8_t &byte) {
        return WriteOrReadSetting(kind, value, byte);
    };
    // The restore fills a copy, so display_ keeps its old values when the restore fails.
    TDisplayValues values = display_;
    if (!RestoreDisplaySettings(request, values, info_.family))
        return;
    display_ = values;
    // Not filling: each track bar's handler sends its restored value.
    if (GammaATB->isEnabled())
        ShowGamma();
    ShowContrast();
    ShowIntensity();
    ShowBacklightState();
    ShowInformation(RestoreSettingsAGB, QStringLiteral("Display settings restored"),
                    QStringLiteral("RestoreDisplaySettings"));
}

// ---------------------------------------------------------------- PCAP

TPcapValues TDevicePropertiesForm::PcapValuesShown() const
{
    // Reads the four spin edits, so a save sends what the user sees rather than an earlier load.
    TPcapValues v;
    v.fingers = FingersSSE->Value();
    v.threshold = ThresholdSSE->Value();
    v.gain = GainSSE->Value();
    v.offset = OffsetSSE->Value();
    return v;
}

void TDevicePropertiesForm::ShowPcapValues(const TPcapValues &values)
{
    OffsetSSE->SetValue(values.offset);
    ThresholdSSE->SetValue(values.threshold);
    FingersSSE->SetValue(values.fingers);
    GainSSE->SetValue(values.gain);
}

void TDevicePropertiesForm::PcapTrackChanged(QSlider *track, TKitSpinEdit *spin)
{
    // Setting only when the two differ stops the track and the spin edit from setting each other
    // again.
    if (spin->Value() != track->value())
        spin->SetValue(track->value());
}

void TDevicePropertiesForm::PcapTextChanged(QSlider *track, TKitSpinEdit *spin)
{
    const QString text = spin->Text();
    bool ok = false;
    // Text that is not a number becomes the minimum, and any value is then clamped: with a range
    // of 1 to 10, "abc" gives 1 and "25" gives 10.
    int value = text.trimmed().toInt(&ok);
    if (!ok)
        value = spin->MinValue();
    value = std::clamp(value, spin->MinValue(), spin->MaxValue());
    const QString shown = QString::number(value);
    // The text is rewritten only when it differs from the clamped number; the cursor then goes to
    // the end with nothing selected.
    if (text != shown) {
        spin->SetValue(value);
        QLineEdit *edit = spin->LineEdit();
        edit->deselect();
        edit->setCursorPosition(int(edit->text().size()));
    }
    if (track->value() != value)
        track->setValue(value);
}

void TDevicePropertiesForm::RestorePCAP(bool withSender)
{
    pcapLoaded_ = false;
    const TPanelRequest request = [this](int kind, int value, uint8_t &byte) {
        return WriteOrReadSetting(kind, value, byte);
    };
    // The spin edits are rewritten only when the restore reports Loaded; otherwise they keep what
    // they showed.
    TPcapValues values = PcapValuesShown();
    bool defaultsSet = false;
    const TPcapRestoreResult result = RestorePcapSettings(request, values, defaultsSet);
    // Without a sender, and while the reading job runs, a defaults reset is not reported here but
    // only flagged in pcapDefaultsWhileReading_.
    if (!withSender && defaultsSet && jobRunning_.load())
        pcapDefaultsWhileReading_ = true;
    if (result != TPcapRestoreResult::Loaded)
        return;
    ShowPcapValues(values);
    pcapLoaded_ = true;
    // withSender false, as from DefaultPCAP_AGBClick, ends here with no popup or message.
    if (!withSender)
        return;
    if (defaultsSet) {
        ShowMsgBox(QStringLiteral("PCAP Touch Screen Configuration Set to Default\fWhen reading back configuration "
                                  "data from EEPROM, an inconsistency was detected.\nFactory default values were "
                                  "set to the EEPROM now."),
                   MB_ICONEXCLAMATION);
        return;
    }
    ShowInformation(RestorePCAP_AGB, QStringLiteral("PCAP configuration loaded from Vyla's EEPROM"),
                    QStringLiteral("RestorePCAPSettings"));
}

void TDevicePropertiesForm::SavePCAP_AGBClick()
{
    const TPanelRequest request = [this](int kind, int value, uint8_t &byte) {
        return WriteOrReadSetting(kind, value, byte);
    };
    if (!SavePcapSettings(request, PcapValuesShown()))
        return;
    ShowInformation(SavePCAP_AGB,
                    QStringLiteral("PCAP configuration saved to Vyla's EEPROM<br>Touch Screen Configuration Test "
                                   "started"),
                    QStringLiteral("SavePCAPSettings"));
}

void TDevicePropertiesForm::DefaultPCAP_AGBClick()
{
    // Defaults are written first, then read back into the spin edits without a popup, then the
    // touch test starts; a failed send stops the later steps, but RestorePCAP's outcome does not.
    if (!SendSetting(prPcapDefaults, 0))
        return;
    RestorePCAP(false);
    if (!SendSetting(prTouchTest, 0))
        return;
    ShowInformation(DefaultPCAP_AGB,
                    QStringLiteral("PCAP configuration set to default in Vyla's EEPROM<br>Touch Screen "
                                   "Configuration Test started"),
                    QStringLiteral("DefaultPCAPSettings"));
}
