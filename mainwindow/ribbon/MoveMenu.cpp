/*
 * Implements the Move drop-down: a one-row form with a caption and a spin field where the user
 * types a new index, plus the menu that hosts the form in a pop-up and moves the target's current
 * item when the pop-up closes. Open checks MoveEnabled, stores the target and calls Prepare, which
 * resets the result and clears the field. Enter, Escape, Alt keys and clicks all end in Finish,
 * which records the result and asks the pop-up to close. The pop-up's close handler then reads
 * Result, drops the target and calls Move only for an accepted index that differs from the current
 * one.
 */
#include "mainwindow/ribbon/MoveMenu.h"

#include "foundation/widgets/WindowHelpers.h"
#include "ui/kit/FormPopup.h"
#include "ui/kit/SpinEdit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

// A kind of mkGraphic and any unknown kind both give "Graphic".
QString MoveKindWord(int kind)
{
    switch (kind) {
    case mkMacro:
        return QStringLiteral("Macro");
    case mkMessage:
        return QStringLiteral("Message");
    case mkFont:
        return QStringLiteral("Font");
    default:
        return QStringLiteral("Graphic");
    }
}

// Example: kind mkFont, current 2, maximum 5 gives "Move Current Font Item # 2" over "to New Index
// Position (0 ... 5)".
QString MoveCaption(int kind, int current, int maximum)
{
    return QStringLiteral("Move Current %1 Item # %2\nto New Index Position (0 ... %3)")
        .arg(MoveKindWord(kind))
        .arg(current)
        .arg(maximum);
}

namespace {

// The text is trimmed before it is parsed, so " 7 " is read as 7. Empty text, non-digits,
// negatives and values above maximum give nullopt. With maximum 5, "5" gives 5 and "6" gives
// nothing. The value is cast to int only after it is known to lie in 0...maximum.
std::optional<int> InRange(const QString &text, int maximum)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < 0 || v > maximum)
        return std::nullopt;
    return int(v);
}

} // namespace

// Click and Enter share one range rule and differ only in what failure means. Here -1 closes the
// form with no move, while the Enter variant's nullopt leaves the form open.
int MoveChoiceFromClick(const QString &text, int maximum) { return InRange(text, maximum).value_or(-1); }

std::optional<int> MoveChoiceFromEnter(const QString &text, int maximum) { return InRange(text, maximum); }

// Example: two graphics with no project are enabled, two fonts with no project are not, and a
// single item of any kind is never enabled.
bool MoveEnabled(int kind, int count, bool projectOpen) { return count > 1 && (kind != mkFont || projectOpen); }

// ------------------------------------------------------------------ form

TMoveForm::TMoveForm(QWidget *parent) : TPolyList(parent)
{
    setObjectName(QStringLiteral("MoveGraphicAVPL"));
    // The label and spin edit sit on a plain row widget on the list's viewport, which a control
    // item then carries as one list entry.
    host_ = new QWidget(viewport());
    host_->setObjectName(QStringLiteral("MoveGraphicTI"));
    auto *layout = new QHBoxLayout(host_);
    layout->setContentsMargins(4, 2, 4, 2);
    label_ = new QLabel(host_);
    layout->addWidget(label_, 1);
    spin_ = new TKitSpinEdit(host_);
    spin_->setObjectName(QStringLiteral("MoveGraphicToASE"));
    // The spin range is fixed and wide; the real 0...maximum check runs on the text through
    // InRange when the form finishes.
    spin_->SetRange(0, 65535);
    spin_->SetMaxLength(6);
    layout->addWidget(spin_);
    item_ = AddItem<TControlItem>();
    item_->Height = ScaleToFormDpi(this, 38);
    item_->SetControl(host_);
    // These filters route key presses and clicks from the label, the row, the line edit and the
    // form itself into eventFilter.
    label_->installEventFilter(this);
    host_->installEventFilter(this);
    spin_->LineEdit()->installEventFilter(this);
    installEventFilter(this);
    setFixedHeight(ScaleToFormDpi(this, 38) + 2);
    setMinimumWidth(ScaleToFormDpi(this, 330));
}

void TMoveForm::Prepare(int kind, int current, int maximum)
{
    kind_ = kind;
    current_ = current;
    // A negative maximum is clamped to 0, so the accepted range is never empty.
    maximum_ = std::max(0, maximum);
    // With the result reset to -1, a pop-up that closes without an accepted choice moves nothing.
    result_ = -1;
    // Setting the value and then empty text leaves the field blank, so a click with nothing typed
    // yields -1.
    spin_->SetValue(0);
    spin_->SetText(QString());
    label_->setText(MoveCaption(kind, current, maximum_));
    spin_->LineEdit()->setFocus();
}

QString TMoveForm::Caption() const { return label_->text(); }

void TMoveForm::ClickItem() { Finish(MoveChoiceFromClick(spin_->Text(), maximum_)); }

void TMoveForm::Finish(int result)
{
    // The result is stored before the callback, because the pop-up's close handler reads it
    // through Result.
    result_ = result;
    if (OnCloseRequest)
        OnCloseRequest();
}

bool TMoveForm::eventFilter(QObject *watched, QEvent *event)
{
    // Alt combinations are swallowed both as ShortcutOverride and as KeyPress.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A key with Alt closes the form and keeps the result it has.
        if (key->modifiers() & Qt::AltModifier) {
            // Alt alone is only swallowed. Another key pressed with Alt finishes with result_ as
            // it stands, which is -1 after Prepare.
            if (event->type() == QEvent::KeyPress && key->key() != Qt::Key_Alt)
                Finish(result_);
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress && watched == spin_->LineEdit()) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Enter on text that is empty or out of range is consumed and leaves the form
                // open.
                if (const std::optional<int> choice = MoveChoiceFromEnter(spin_->Text(), maximum_))
                    Finish(*choice);
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                Finish(-1);
                return true;
            }
        }
    }
    // A release on the label or the row chooses the typed value. Releases on the line edit are not
    // caught here, so clicking into the field only edits it.
    if (event->type() == QEvent::MouseButtonRelease && (watched == label_ || watched == host_)) {
        ClickItem();
        return true;
    }
    return TPolyList::eventFilter(watched, event);
}

// ------------------------------------------------------------------ menu

TMoveMenu::TMoveMenu() : popup_(std::make_unique<TFormPopup>())
{
    popup_->setObjectName(QStringLiteral("MoveTPM"));
    form_ = new TMoveForm;
    popup_->SetContent(form_);
    // Finish reaches the pop-up through this callback, and closing the pop-up runs OnClosePopup
    // below.
    form_->OnCloseRequest = [this] { popup_->ClosePopup(true); };
    popup_->OnClosePopup = [this](QObject *, bool) {
        const int result = form_->Result();
        // The target is cleared before Move and OnClosed run. Example with current 3: a result of
        // 3 or -1 moves nothing, and a result of 0 calls Move(3, 0).
        TItemMoveTarget *target = target_;
        target_ = nullptr;
        if (target && result >= 0 && result != target->CurrentIndex())
            target->Move(target->CurrentIndex(), result);
        if (OnClosed)
            OnClosed(result);
    };
}

TMoveMenu::~TMoveMenu() = default;

bool TMoveMenu::Open(QWidget *anchor, TItemMoveTarget *target, bool projectOpen)
{
    // Returns false for a null target, for a target MoveEnabled rejects, or while the pop-up is
    // already showing.
    if (!target || !MoveEnabled(target->MoveKind(), target->Count(), projectOpen) || popup_->IsOpen())
        return false;
    target_ = target;
    // The maximum is the last valid index, so 5 items allow 0...4.
    form_->Prepare(target->MoveKind(), target->CurrentIndex(), target->Count() - 1);
    popup_->Popup(anchor);
    // Focus goes back to the line edit after the pop-up is shown, so typing lands in the field.
    form_->SpinEdit()->LineEdit()->setFocus();
    return true;
}
