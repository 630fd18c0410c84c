#pragma once
// "Set Vyla's Inputs": the 16 digital and 4 analog inputs of the simulated
// controller. The firmware's port assignment (enable masks, analog full
// scale) comes from TSimState; what the user sets goes there, where the
// firmware reads it.
#include <QLineEdit>
#include <QWidget>

#include <array>
#include <cstdint>

class QGroupBox;
class QLabel;
class QSlider;
class QToolButton;
class TSimState;

// An analog value edit: digits only, no sign; a text that is no number
// counts as the minimum.
class TAnalogValueEdit final : public QLineEdit {
    Q_OBJECT
public:
    explicit TAnalogValueEdit(QWidget *parent = nullptr);
    void SetRange(int minimum, int maximum);
    int Maximum() const { return maximum_; }
    int Value() const { return value_; }
    void SetValue(int value);
    // Whether the edit lets a typed character through.
    static bool AcceptsKey(QChar c);

signals:
    void ValueChanged(int value);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void TextEdited();
    int minimum_ = 0;
    int maximum_ = 4095;
    int value_ = 0;
};

class TSimInputForm final : public QWidget {
    Q_OBJECT
public:
    explicit TSimInputForm(QWidget *owner);

    void SetState(TSimState *state);
    // The firmware's port assignment as the state holds it; redraws only
    // when it changed.
    void SetPortConfig(uint32_t digitalMask, uint32_t analogMask, uint32_t analogMax);
    void Refresh();
    // After a firmware start: the state was reset.
    void Reset();
    void PlaceAt(int x, int y);

    QString InputValueText() const;
    int RefreshCount() const { return refreshes_; }

    // Test window: the tests look inside through these; the program does not call them.
    QToolButton *DigitalButton(int n) const { return digital_[size_t(n)]; }
    QToolButton *ActivateAllButton() const { return activateAll_; }
    TAnalogValueEdit *AnalogEdit(int n) const { return edits_[size_t(n)]; }
    QSlider *AnalogSlider(int n) const { return sliders_[size_t(n)]; }

private:
    void DigitalClicked(int n);
    void SetAllDigital(bool on);
    void UpdateValueLabel();
    void AnalogChanged(int n, int value);

    TSimState *state_ = nullptr;
    uint32_t digitalMask_ = 0;
    uint32_t analogMask_ = 0;
    uint32_t analogMax_ = 4095;
    bool configKnown_ = false;
    int refreshes_ = 0;
    bool updating_ = false;
    QLabel *valueLabel_ = nullptr;
    std::array<QToolButton *, 16> digital_{};
    QToolButton *activateAll_ = nullptr;
    QToolButton *deactivateAll_ = nullptr;
    std::array<QGroupBox *, 4> groups_{};
    std::array<QSlider *, 4> sliders_{};
    std::array<TAnalogValueEdit *, 4> edits_{};
};
