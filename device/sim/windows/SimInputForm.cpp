/*
 * Keeps the simulated controller's 16 digital and 4 analog inputs in step with a TSimState.
 * SetState and Reset read the firmware's port assignment from the state, and SetPortConfig stores
 * it. Refresh then rebuilds every control from those masks and the state's values. User actions go
 * the other way: DigitalClicked, SetAllDigital and AnalogChanged write into the state. The
 * updating_ flag is set while controls are changed in code, so that their signals are not written
 * back into the state.
 */
#include "device/sim/windows/SimInputForm.h"

#include "device/sim/SimState.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// The edit starts at "0" to match value_ 0, and it reparses its text on every change, whether the
// user typed it or code set it.
TAnalogValueEdit::TAnalogValueEdit(QWidget *parent) : QLineEdit(parent)
{
    setText(QStringLiteral("0"));
    connect(this, &QLineEdit::textChanged, this, &TAnalogValueEdit::TextEdited);
}

bool TAnalogValueEdit::AcceptsKey(QChar c)
{
    // A minus sign is refused outright, because the range never goes below its minimum and a sign
    // would only produce a text that is not a number.
    if (c == QLatin1Char('-'))
        return false;
    // Control characters pass; printable ones only as digits.
    return c < QLatin1Char('0') || c.isDigit();
}

void TAnalogValueEdit::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    // Only single-character key texts are filtered. Keys with no text (arrows, Home) and
    // multi-character input still reach QLineEdit.
    if (text.size() == 1 && !AcceptsKey(text.front())) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TAnalogValueEdit::SetRange(int minimum, int maximum)
{
    minimum_ = minimum;
    // A maximum below the minimum is raised to the minimum, so the clamp never gets an inverted
    // range. The current value is then clamped again, so it always fits the new range.
    maximum_ = std::max(minimum, maximum);
    SetValue(std::clamp(value_, minimum_, maximum_));
}

void TAnalogValueEdit::SetValue(int value)
{
    value = std::clamp(value, minimum_, maximum_);
    const QString text = QString::number(value);
    // When the text changes, textChanged runs TextEdited, which parses the text, stores value_ and
    // emits ValueChanged. Only a value whose text is already shown is stored here directly, for
    // example when value_ was stale.
    if (this->text() != text)
        setText(text); // TextEdited stores it
    else if (value_ != value) {
        value_ = value;
        emit ValueChanged(value_);
    }
}

void TAnalogValueEdit::TextEdited()
{
    bool ok = false;
    // The text is parsed as a 64-bit number so that long digit runs clamp to the maximum instead
    // of overflowing int. For example, "99999" with range 0..4095 becomes 4095, and an empty text
    // becomes the minimum.
    const qlonglong parsed = text().trimmed().toLongLong(&ok);
    int value = ok ? int(std::clamp<qlonglong>(parsed, minimum_, maximum_)) : minimum_;
    const QString shown = QString::number(value);
    if (text() != shown) {
        // The rewrite to the clamped text is made with signals blocked, so textChanged does not
        // run TextEdited again. The cursor moves to the end of the rewritten text.
        const QSignalBlocker block(this);
        setText(shown);
        setCursorPosition(int(shown.size()));
    }
    if (value != value_) {
        value_ = value;
        emit ValueChanged(value_);
    }
}

TSimInputForm::TSimInputForm(QWidget *owner) : QWidget(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("SimInputForm"));
    setWindowTitle(tr("Set Vyla's Inputs"));
    auto *layout = new QVBoxLayout(this);
    auto *digitalTitle = new QLabel(tr("Vyla's Digital Inputs"), this);
    layout->addWidget(digitalTitle);
    valueLabel_ = new QLabel(QStringLiteral("Input Value: 0x0000"), this);
    valueLabel_->setObjectName(QStringLiteral("InputValueLabel"));
    layout->addWidget(valueLabel_);
    auto *grid = new QGridLayout;
    for (int n = 0; n < 16; ++n) {
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("DigitalInput%1").arg(n));
        button->setText(QStringLiteral("#%1").arg(n));
        button->setCheckable(true);
        button->setMinimumWidth(36);
        // Eight buttons per row: input 10 goes to row 1, column 2.
        grid->addWidget(button, n / 8, n % 8);
        connect(button, &QToolButton::clicked, this, [this, n] { DigitalClicked(n); });
        digital_[size_t(n)] = button;
    }
    layout->addLayout(grid);
    auto *allRow = new QHBoxLayout;
    activateAll_ = new QToolButton(this);
    activateAll_->setText(tr("Activate All Inputs"));
    deactivateAll_ = new QToolButton(this);
    deactivateAll_->setText(tr("Deactivate All Inputs"));
    connect(activateAll_, &QToolButton::clicked, this, [this] { SetAllDigital(true); });
    connect(deactivateAll_, &QToolButton::clicked, this, [this] { SetAllDigital(false); });
    allRow->addWidget(activateAll_);
    allRow->addWidget(deactivateAll_);
    allRow->addStretch(1);
    layout->addLayout(allRow);
    layout->addWidget(new QLabel(tr("Vyla's Analog Inputs"), this));
    auto *analog = new QGridLayout;
    // Four analog groups in a 2×2 grid, each with a slider and an edit that mirror one another
    // through AnalogChanged.
    for (int n = 0; n < 4; ++n) {
        auto *group = new QGroupBox(tr("Analog Input #%1").arg(n), this);
        auto *row = new QHBoxLayout(group);
        auto *slider = new QSlider(Qt::Horizontal, group);
        slider->setSingleStep(16);
        slider->setPageStep(16);
        auto *edit = new TAnalogValueEdit(group);
        edit->setMaximumWidth(60);
        row->addWidget(slider, 1);
        row->addWidget(edit);
        connect(edit, &TAnalogValueEdit::ValueChanged, this, [this, n](int value) { AnalogChanged(n, value); });
        connect(slider, &QSlider::valueChanged, this, [this, n](int value) { AnalogChanged(n, value); });
        analog->addWidget(group, n / 2, n % 2);
        groups_[size_t(n)] = group;
        sliders_[size_t(n)] = slider;
        edits_[size_t(n)] = edit;
    }
    layout->addLayout(analog);
    // Applies the defaults: both masks are 0, so every input starts disabled until a port
    // configuration arrives.
    Refresh();
}

void TSimInputForm::SetState(TSimState *state)
{
    state_ = state;
    // Clearing configKnown_ forces the SetPortConfig call below to redraw, even when the new state
    // has the same masks as the old one.
    configKnown_ = false;
    if (state_ != nullptr)
        SetPortConfig(state_->DigitalInputMask(), state_->AnalogInputMask(), state_->AnalogMaximum());
    else
        Refresh();
}

void TSimInputForm::SetPortConfig(uint32_t digitalMask, uint32_t analogMask, uint32_t analogMax)
{
    // Only 16 digital and 4 analog inputs exist, so any higher mask bits are dropped before the
    // comparison.
    digitalMask &= 0xFFFF;
    analogMask &= 0x0F;
    if (configKnown_ && digitalMask == digitalMask_ && analogMask == analogMask_ && analogMax == analogMax_)
        return;
    configKnown_ = true;
    digitalMask_ = digitalMask;
    analogMask_ = analogMask;
    analogMax_ = analogMax;
    Refresh();
}

void TSimInputForm::Reset()
{
    configKnown_ = false;
    if (state_ != nullptr)
        SetPortConfig(state_->DigitalInputMask(), state_->AnalogInputMask(), state_->AnalogMaximum());
    else
        SetPortConfig(0, 0, 4095);
}

void TSimInputForm::Refresh()
{
    // refreshes_ counts redraws, which lets callers check that an unchanged configuration skipped
    // Refresh.
    ++refreshes_;
    // Setting the sliders' and edits' ranges and values below emits their change signals. With
    // updating_ set, AnalogChanged ignores them and nothing is written into the state.
    updating_ = true;
    for (int n = 0; n < 16; ++n) {
        QToolButton *button = digital_[size_t(n)];
        const bool enabled = (digitalMask_ >> n) & 1;
        const bool on = state_ != nullptr && state_->DigitalInput(n);
        button->setEnabled(enabled);
        // A button whose input is not enabled is shown unchecked, even if the state holds that
        // input on.
        button->setChecked(enabled && on);
    }
    activateAll_->setEnabled((digitalMask_ & 0xFFFF) != 0);
    deactivateAll_->setEnabled((digitalMask_ & 0xFFFF) != 0);
    // The analog full scale is capped at 0xFFFF because AnalogChanged stores values as uint16_t.
    const int maximum = int(std::min<uint32_t>(analogMax_, 0xFFFF));
    for (int n = 0; n < 4; ++n) {
        const bool enabled = (analogMask_ >> n) & 1;
        const int value = enabled && state_ != nullptr ? state_->AnalogInput(n) : 0;
        groups_[size_t(n)]->setEnabled(enabled);
        sliders_[size_t(n)]->setRange(0, maximum);
        sliders_[size_t(n)]->setValue(value);
        edits_[size_t(n)]->SetRange(0, maximum);
        edits_[size_t(n)]->SetValue(value);
        QPalette palette = edits_[size_t(n)]->palette();
        palette.setColor(QPalette::Base, enabled ? QColor(0xE2, 0xEC, 0xFC) : QColor(0xF2, 0xF2, 0xF2));
        palette.setColor(QPalette::Text, enabled ? QColor(Qt::black) : QColor(0xC0, 0xC0, 0xC0));
        edits_[size_t(n)]->setPalette(palette);
    }
    updating_ = false;
    UpdateValueLabel();
}

QString TSimInputForm::InputValueText() const
{
    uint32_t value = 0;
    if (state_ != nullptr)
        for (int n = 0; n < 16; ++n)
            if (state_->DigitalInput(n))
                value |= 1u << n;
    // Only enabled inputs count. With inputs 0 and 3 on and mask 0x0001, the label reads "Input
    // Value: 0x0001".
    return QString::asprintf("Input Value: 0x%04X", unsigned(value & digitalMask_ & 0xFFFF));
}

void TSimInputForm::UpdateValueLabel()
{
    const QString text = InputValueText();
    if (valueLabel_->text() != text)
        valueLabel_->setText(text);
}

void TSimInputForm::DigitalClicked(int n)
{
    if (state_ == nullptr)
        return;
    // The new level comes from the state rather than from the button, and the button is then set
    // to match it.
    const bool on = !state_->DigitalInput(n);
    state_->SetDigitalInput(n, on);
    digital_[size_t(n)]->setChecked(on);
    UpdateValueLabel();
}

void TSimInputForm::SetAllDigital(bool on)
{
    // All 16 inputs are written, enabled or not. Refresh and InputValueText show only the enabled
    // ones.
    if (state_ != nullptr)
        for (int n = 0; n < 16; ++n)
            state_->SetDigitalInput(n, on);
    Refresh();
}

void TSimInputForm::AnalogChanged(int n, int value)
{
    // This guard also stops the echo: setting the edit below fires its ValueChanged back into this
    // method while updating_ is true.
    if (updating_)
        return;
    updating_ = true;
    if (edits_[size_t(n)]->Value() != value)
        edits_[size_t(n)]->SetValue(value);
    if (sliders_[size_t(n)]->value() != value)
        sliders_[size_t(n)]->setValue(value);
    updating_ = false;
    if (state_ != nullptr)
        state_->SetAnalogInput(n, uint16_t(std::clamp(value, 0, 0xFFFF)));
}

void TSimInputForm::PlaceAt(int x, int y) { move(x, y); }
