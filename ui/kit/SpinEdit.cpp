/*
 * Builds labelled line-edit fields. TKitFieldBase owns a grid holding an optional label, the
 * QLineEdit and an optional buttons widget, and an event filter on the edit turns its focus and
 * key events into callbacks and signals. TKitSpinEdit adds up/down buttons and a validator chosen
 * by its spin type. It reads and writes the text as an int (decimal or hex) or as a two-decimal
 * float. Typing is filtered only by character kind. SetValue, stepping and ClampToLimits apply the
 * min..max range, and a maximum below the minimum collapses the range to the minimum.
 */
#include "ui/kit/SpinEdit.h"

#include "ui/kit/KitBase.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace {

// Filters typing by the field's kind only; the range is the registry's
// business, and an empty text is always allowed.
class TSpinValidator : public QValidator {
public:
    TSpinValidator(TSpinType type, bool allowMinus, QObject *parent, bool hexPrefix = false)
        : QValidator(parent), type_(type), allowMinus_(allowMinus), hexPrefix_(hexPrefix)
    {
    }
    // The input may be rewritten here: accepted hex text comes back upper-cased, so "0xab" shows
    // as "0xAB".
    State validate(QString &input, int &) const override
    {
        if (type_ == sptHex) {
            // With the "0x" display the prefix stays; the digits follow it.
            if (hexPrefix_) {
                // In prefix mode a text that does not start with a lower-case "0x" is refused, so
                // the user cannot delete or alter the prefix.
                if (!input.startsWith(QLatin1String("0x")))
                    return Invalid;
                QString digits = input.mid(2);
                for (QChar c : digits)
                    if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 127)
                        return Invalid;
                input = QStringLiteral("0x") + digits.toUpper();
                return Acceptable;
            }
            for (QChar c : input)
                if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 127)
                    return Invalid;
            input = input.toUpper();
            return Acceptable;
        }
        // The separator is the first character of the current locale's decimal point; "." is
        // accepted as well.
        const QChar decimal = QLocale().decimalPoint().at(0);
        int separators = 0;
        for (int i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            if (c.isDigit() && c.unicode() < 128)
                continue;
            // A minus sign is allowed only as the first character, and only when UpdateValidator
            // saw a negative minimum. A lone "-" is therefore Acceptable and is left for Value()
            // to read.
            if (c == QLatin1Char('-') && i == 0 && allowMinus_)
                continue;
            // The locale point and "." share one count, so only the first separator passes: "1.5"
            // is accepted, "1.5," or "1..5" is refused.
            if (type_ == sptFloat && (c == decimal || c == QLatin1Char('.')) && ++separators == 1)
                continue;
            return Invalid;
        }
        return Acceptable;
    }

private:
    TSpinType type_;
    bool allowMinus_;
    bool hexPrefix_;
};

} // namespace

// ---------------------------------------------------------------- base

TKitFieldBase::TKitFieldBase(QWidget *parent) : QWidget(parent)
{
    // Everything is built around edit_. The filter sends its events through eventFilter, and the
    // focus proxy makes focusing the field focus the edit.
    RegisterKitDpiFixes();
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(4);
    grid_->setVerticalSpacing(2);
    edit_ = new QLineEdit(this);
    edit_->installEventFilter(this);
    setFocusProxy(edit_);
    setFocusPolicy(Qt::StrongFocus);
    // Fires for every text change, including SetText and SetValue, not only for typing: OnChange
    // first, then the changed signal.
    connect(edit_, &QLineEdit::textChanged, this, [this] {
        OnChange(this);
        emit changed();
    });
    // At this point there is no label and no buttons, so the edit alone fills column 0.
    Relayout();
}

QString TKitFieldBase::Text() const { return edit_->text(); }

void TKitFieldBase::SetText(const QString &text)
{
    RequireGuiThread("TKitFieldBase::SetText()");
    edit_->setText(text);
}

// A non-positive length falls back to 32767, the QLineEdit default, which in effect lifts the
// limit.
void TKitFieldBase::SetMaxLength(int length) { edit_->setMaxLength(length > 0 ? length : 32767); }

void TKitFieldBase::SelectAll() { edit_->setSelection(0, int(edit_->text().size())); }

void TKitFieldBase::SetLabelCaption(const QString &caption)
{
    if (caption.isEmpty()) {
        // Removing the caption destroys the label widget; Relayout then moves the edit back to
        // column 0.
        delete label_;
        label_ = nullptr;
    } else {
        if (!label_) {
            label_ = new QLabel(this);
            // The label's "&" mnemonic moves focus to the edit through the buddy link.
            label_->setBuddy(edit_);
        }
        label_->setText(caption);
    }
    Relayout();
}

void TKitFieldBase::SetLabelFont(const QFont &font)
{
    if (label_)
        label_->setFont(font);
}

// Without a label, the field's own font is returned.
QFont TKitFieldBase::LabelFont() const { return label_ ? label_->font() : font(); }

// The grid is emptied and rebuilt, so it must run after label_ or buttons_ changes. Deleting a
// taken layout item leaves its widget alive.
void TKitFieldBase::Relayout()
{
    // The items taken out are ours to free (their widgets stay).
    while (grid_->count() > 0)
        delete grid_->takeAt(0);
    // The label, when there is one, stands left of the field.
    const int col = label_ ? 1 : 0;
    if (label_)
        grid_->addWidget(label_, 0, 0, Qt::AlignVCenter);
    grid_->addWidget(edit_, 0, col);
    if (buttons_)
        grid_->addWidget(buttons_, 0, col + 1);
    // The edit column takes all spare width; the label and the buttons keep their size hints.
    grid_->setColumnStretch(col, 1);
}

bool TKitFieldBase::HandleKey(QKeyEvent *) { return false; }

bool TKitFieldBase::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != edit_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        // Focus moving to or back from a popup is not reported as leaving or entering the field.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
            OnEnter(this);
            emit entered();
        }
        break;
    case QEvent::FocusOut:
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
            OnExit(this);
            emit exited();
        }
        break;
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Subclass keys (the spin edit's arrows and page keys) are consumed before OnKeyPress sees
        // them.
        if (HandleKey(key))
            return true;
        QChar ch;
        // Return and Enter produce no usable text, so they reach OnKeyPress as character 13.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            ch = QChar(13);
        else if (!key->text().isEmpty())
            ch = key->text().at(0);
        // OnKeyPress may change ch. If it becomes null, the key is swallowed. If it becomes
        // another printable character, that character is inserted and the original key is dropped;
        // for example, a handler mapping 'a' to 'A' inserts 'A'. An unchanged or control character
        // falls through to the normal edit handling.
        if (!ch.isNull() && OnKeyPress) {
            const QChar before = ch;
            OnKeyPress(this, ch);
            if (ch.isNull())
                return true;
            if (ch != before && ch.unicode() >= 32) {
                edit_->insert(QString(ch));
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- spin edit

TKitSpinEdit::TKitSpinEdit(QWidget *parent) : TKitFieldBase(parent)
{
    // buttons_ must exist before Relayout so the base places it in the column after the edit.
    buttons_ = new QWidget(this);
    auto *column = new QVBoxLayout(buttons_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    up_ = new QToolButton(buttons_);
    down_ = new QToolButton(buttons_);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton *b : {up_, down_}) {
        b->setFocusPolicy(Qt::NoFocus);
        // Auto-repeat turns a held button into repeated clicked signals, so each repeat is one
        // more step.
        b->setAutoRepeat(true);
        b->setFixedSize(15, 10);
        column->addWidget(b);
    }
    connect(up_, &QToolButton::clicked, this, [this] { StepUp(); });
    connect(down_, &QToolButton::clicked, this, [this] { StepDown(); });
    Relayout();
    // The validator is installed before the initial "0" is written. Writing the text fires
    // textChanged and with it OnChange.
    UpdateValidator();
    edit_->setText(QStringLiteral("0"));
}

void TKitSpinEdit::UpdateValidator()
{
    // The old validator is parented to edit_ and deleted here before its replacement is installed.
    delete edit_->validator();
    // The minus sign is allowed only when the minimum is negative. SetMaxValue therefore needs no
    // validator refresh, but SetMinValue does.
    edit_->setValidator(new TSpinValidator(spinType_, min_ < 0, edit_, hexPrefix_));
}

void TKitSpinEdit::SetSpinType(TSpinType type)
{
    RequireGuiThread("TKitSpinEdit::SetSpinType()");
    spinType_ = type;
    UpdateValidator();
}

void TKitSpinEdit::SetMinValue(int value)
{
    min_ = value;
    UpdateValidator();
}

void TKitSpinEdit::SetMaxValue(int value) { max_ = value; }

void TKitSpinEdit::SetHexPrefix(bool on)
{
    RequireGuiThread("TKitSpinEdit::SetHexPrefix()");
    if (hexPrefix_ == on)
        return;
    // The value is read before the prefix flag changes, then written back in the new format: "FF"
    // becomes "0xFF", and the reverse when turning the prefix off.
    const int value = Value();
    hexPrefix_ = on;
    UpdateValidator();
    if (spinType_ == sptHex)
        edit_->setText(Format(value));
}

// Intended to run after caret or selection moves in prefix mode. For "0xFF" with the caret at 1,
// the caret goes to 2. A selection 0..4 becomes 2..4.
void TKitSpinEdit::KeepCaretAfterHexPrefix()
{
    // The caret and the selection never start inside the prefix.
    if (spinType_ != sptHex || !hexPrefix_)
        return;
    // selectionStart() is -1 without a selection; the caret then serves as both ends.
    const int start = edit_->selectionStart() >= 0 ? edit_->selectionStart() : edit_->cursorPosition();
    const int end = edit_->selectionStart() >= 0 ? start + int(edit_->selectedText().size()) : start;
    if (start >= 2)
        return;
    if (end <= 2)
        edit_->setCursorPosition(2);
    else
        edit_->setSelection(2, end - 2);
}

void TKitSpinEdit::SetRange(int minValue, int maxValue)
{
    SetMinValue(minValue);
    SetMaxValue(maxValue);
}

int TKitSpinEdit::Value() const
{
    // A float field has no integer reading; FloatValue covers it.
    if (spinType_ == sptFloat)
        return 0;
    QString t = edit_->text().trimmed();
    const int base = spinType_ == sptHex ? 16 : 10;
    // Value() strips the prefix whether or not prefix mode is on, so switching modes reads the
    // same number.
    if (spinType_ == sptHex && t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        t = t.mid(2);
    if (t.isEmpty())
        return 0;
    bool ok = false;
    // Parsing goes through 64 bits before clamping to int. For example, "3000000000" parses and
    // yields INT_MAX.
    const qlonglong v = t.toLongLong(&ok, base);
    if (ok)
        return int(std::clamp<qlonglong>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    // Digits too many for any integer still say which way they go; anything
    // else ("-", a stray sign) is no number and reads as the minimum.
    const bool negative = t.startsWith(QLatin1Char('-'));
    const QString digits = negative ? t.mid(1) : t;
    bool allDigits = !digits.isEmpty();
    for (QChar c : digits)
        if (c.unicode() > 127 || (base == 16 ? !std::isxdigit(c.toLatin1()) : !std::isdigit(c.toLatin1())))
            allDigits = false;
    // For example, "99999999999999999999" overflows toLongLong but is all digits, so it reads as
    // INT_MAX. "-", or a text with a stray sign, falls through to min_.
    if (allDigits)
        return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    return min_;
}

// With max below min the range collapses to min: for min 10 and max 5, every value reads as 10.
int TKitSpinEdit::BoundedValue() const { return std::clamp(Value(), min_, std::max(min_, max_)); }

bool TKitSpinEdit::ClampToLimits()
{
    // Value() is parsed twice; the text is rewritten, firing OnChange, only when clamping changed
    // the value.
    const int bounded = BoundedValue();
    if (Value() == bounded)
        return false;
    SetValue(bounded);
    return true;
}

QString TKitSpinEdit::Format(int value) const
{
    if (spinType_ == sptHex)
        return (hexPrefix_ ? QStringLiteral("0x") : QString()) + QString::number(uint(value), 16).toUpper();
    return QString::number(value);
}

void TKitSpinEdit::SetValue(int value)
{
    RequireGuiThread("TKitSpinEdit::SetValue()");
    // A float field is written through SetFloatValue so the text keeps its two decimals.
    if (spinType_ == sptFloat) {
        SetFloatValue(value);
        return;
    }
    edit_->setText(Format(std::clamp(value, min_, std::max(min_, max_))));
}

double TKitSpinEdit::FloatValue() const
{
    QString t = edit_->text();
    t.replace(QLocale().decimalPoint(), QStringLiteral("."));
    return t.toDouble();
}

void TKitSpinEdit::SetFloatValue(double value)
{
    RequireGuiThread("TKitSpinEdit::SetFloatValue()");
    value = std::clamp(value, double(min_), double(std::max(min_, max_)));
    // Two fixed decimals: 3.14159 is shown as "3.14", then with the locale's point.
    QString t = QString::number(value, 'f', 2);
    t.replace(QStringLiteral("."), QLocale().decimalPoint());
    edit_->setText(t);
}

void TKitSpinEdit::Step(int delta, bool up)
{
    RequireGuiThread("TKitSpinEdit::Step()");
    if (spinType_ == sptFloat) {
        // In a float field the step is added to the float value; SetFloatValue then clamps the
        // result.
        SetFloatValue(FloatValue() + delta);
    } else {
        // 64-bit arithmetic keeps v + delta from overflowing near INT_MAX.
        const qlonglong v = Value();
        qlonglong next;
        // A value outside the range jumps to the nearer limit without taking the step. With
        // 0..100, "150" steps up to 100, while "50" with StepUp(10) becomes 60.
        if (v < min_)
            next = min_;
        else if (v > max_)
            next = max_;
        else
            next = std::clamp<qlonglong>(v + delta, min_, std::max(min_, max_));
        // The text changes, and so OnChange comes, only when it differs.
        edit_->setText(Format(int(next)));
    }
    // The click callback runs after the text is written, even when the value did not change. Keys
    // and buttons both trigger it.
    if (up)
        OnUpClick(this);
    else
        OnDownClick(this);
}

void TKitSpinEdit::StepUp(int steps) { Step(steps, true); }

void TKitSpinEdit::StepDown(int steps) { Step(-steps, false); }

bool TKitSpinEdit::HandleKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        StepUp();
        return true;
    case Qt::Key_Down:
        StepDown();
        return true;
    // The page keys step ten times the unit; any other key returns false and goes on to
    // OnKeyPress.
    case Qt::Key_PageUp:
        StepUp(10);
        return true;
    case Qt::Key_PageDown:
        StepDown(10);
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- edit

TKitEdit::TKitEdit(QWidget *parent) : TKitFieldBase(parent) {}
