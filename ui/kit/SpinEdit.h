#pragma once
// Numeric and text input fields with an optional label. They hand typed
// text on as it is (never refused by range: the edit-field registry
// corrects it); SetValue clamps to the range.
#include "ui/kit/KitEvent.h"
#include "ui/kit/RichHint.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;
class QGridLayout;

enum TSpinType { sptNormal, sptHex, sptFloat };

// The part a spin edit and an edit share: a line edit, its label and the
// focus, change and key events.
class TKitFieldBase : public QWidget {
    Q_OBJECT
public:
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TNotifyEvent OnChange;
    TKeyPressEvent OnKeyPress;

    QString Text() const;
    void SetText(const QString &text);
    QLineEdit *LineEdit() const { return edit_; }
    void SetMaxLength(int length);
    void SelectAll();

    // The label: its caption's "&" mnemonic focuses the field.
    void SetLabelCaption(const QString &caption);
    void SetLabelFont(const QFont &font);
    QFont LabelFont() const;
    QLabel *Label() const { return label_; }

signals:
    void changed();
    void entered();
    void exited();

protected:
    explicit TKitFieldBase(QWidget *parent);
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A key the field handles itself (arrows of a spin edit); true when used.
    virtual bool HandleKey(QKeyEvent *event);
    void Relayout();

    QLineEdit *edit_ = nullptr;
    QGridLayout *grid_ = nullptr;
    QWidget *buttons_ = nullptr;

private:
    QLabel *label_ = nullptr;
};

class TKitSpinEdit : public TKitFieldBase {
    Q_OBJECT
public:
    explicit TKitSpinEdit(QWidget *parent = nullptr);

    TNotifyEvent OnUpClick;
    TNotifyEvent OnDownClick;

    TSpinType SpinType() const { return spinType_; }
    void SetSpinType(TSpinType type);
    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    void SetMinValue(int value);
    void SetMaxValue(int value);
    void SetRange(int minValue, int maxValue);
    // Hexadecimal display as "0x" and the digits; the caret is kept after
    // the prefix by KeepCaretAfterHexPrefix.
    void SetHexPrefix(bool on);
    void KeepCaretAfterHexPrefix();

    // The value the text stands for, not clamped: 0 for an empty text (or
    // only the "0x" prefix) and for a float field, the minimum for a text
    // that is no number; a number beyond the int range saturates.
    int Value() const;
    // Value() clamped into minimum..maximum: what a field that is left holds.
    int BoundedValue() const;
    // Brings a value beyond the limits to the nearer one (SetValue, so the
    // change handler runs); true when it did.
    bool ClampToLimits();
    // Writes the value clamped to the range (decimal or upper-case hex).
    void SetValue(int value);
    double FloatValue() const;
    void SetFloatValue(double value);

    // One step up or down as the buttons and arrow keys make it.
    void StepUp(int steps = 1);
    void StepDown(int steps = 1);
    QToolButton *UpButton() const { return up_; }
    QToolButton *DownButton() const { return down_; }

protected:
    bool HandleKey(QKeyEvent *event) override;

private:
    void Step(int delta, bool up);
    QString Format(int value) const;
    void UpdateValidator();

    TSpinType spinType_ = sptNormal;
    bool hexPrefix_ = false;
    int min_ = 0;
    int max_ = 100;
    QToolButton *up_ = nullptr;
    QToolButton *down_ = nullptr;
};

class TKitEdit : public TKitFieldBase {
    Q_OBJECT
public:
    explicit TKitEdit(QWidget *parent = nullptr);
};

// The office variants carry a rich hint.
class TAdvOfficeSpinEdit : public TKitSpinEdit, public TOfficeHintOwner {
    Q_OBJECT
public:
    explicit TAdvOfficeSpinEdit(QWidget *parent = nullptr) : TKitSpinEdit(parent), TOfficeHintOwner(this) {}
};

class TAdvOfficeEdit : public TKitEdit, public TOfficeHintOwner {
    Q_OBJECT
public:
    explicit TAdvOfficeEdit(QWidget *parent = nullptr) : TKitEdit(parent), TOfficeHintOwner(this) {}
};
