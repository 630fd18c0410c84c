#include "mainwindow/graphics_page/StartupPictureForm.h"

#include "foundation/widgets/WindowHelpers.h"
#include "ui/kit/SpinEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

TStartupPictureForm::TStartupPictureForm(QWidget *parent) : TPolyList(parent)
{
    setObjectName(QStringLiteral("StartupGraphicAVPL"));
    TransparentItems = true;
    const auto radio = [this](const char *name, int height, const QString &caption, const QString &description) {
        auto *item = AddItem<TCheckItem>();
        item->Height = ScaleToFormDpi(this, height);
        item->Caption = caption;
        item->Description = description;
        item->Tag = Count() - 1;
        (void)name;
        return item;
    };
    StaticItem = radio("StartupGraphicStaticRI", 50, QStringLiteral("Static Startup Image"),
                       QStringLiteral("Set current graphic as a static startup picture\nThe actual display coordinate "
                                      "is used for startup"));
    AnimatedItem = radio("StartupGraphicAnimatedRI", 40, QStringLiteral("Animated Startup Image\nWith Repetitions to Select"),
                         QStringLiteral("Select repetitions according to your needs\nA value of 0 sets the "
                                        "repetitions to endless"));
    RepetitionsEdit = new TKitSpinEdit(viewport());
    RepetitionsEdit->setObjectName(QStringLiteral("StartupGraphicRepetitonsASE"));
    RepetitionsEdit->SetRange(0, 65535);
    RepetitionsEdit->SetMaxLength(6);
    fieldItem_ = AddItem<TControlItem>();
    fieldItem_->Height = ScaleToFormDpi(this, 24);
    fieldItem_->SetControl(RepetitionsEdit);
    NoneItem = radio("StartupGraphicNoneRI", 38, QStringLiteral("No Startup Image"),
                     QStringLiteral("Do not use the current graphic as a startup picture"));
    NoneItem->Tag = scNone;
    NoneItem->Checked = true;
    RepetitionsEdit->LineEdit()->installEventFilter(this);
    installEventFilter(this);
    OnMouseDown = [this](QObject *, Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint &pos) {
        if (button != Qt::LeftButton)
            return;
        const int index = ItemAt(pos);
        TPolyItem *item = index >= 0 ? Item(index) : nullptr;
        if (item && item->ItemClass() == TPolyItemClass::Check && item->Enabled)
            ClickItem(item->Tag);
    };
    setFixedHeight(ScaleToFormDpi(this, 155) + 2);
    setMinimumWidth(ScaleToFormDpi(this, 300));
}

TStartupPictureForm::TChoice TStartupPictureForm::Choice() const
{
    if (StaticItem->Checked)
        return scStatic;
    if (AnimatedItem->Checked)
        return scAnimated;
    return scNone;
}

void TStartupPictureForm::SetChoice(TChoice choice)
{
    StaticItem->Checked = choice == scStatic;
    AnimatedItem->Checked = choice == scAnimated;
    NoneItem->Checked = choice == scNone;
    viewport()->update();
}

void TStartupPictureForm::SetAnimatedEnabled(bool on)
{
    AnimatedItem->Enabled = on;
    AnimatedItem->CaptionColor = on ? QColor(0, 0, 0) : QColor(0x80, 0x80, 0x80);
    RepetitionsEdit->setEnabled(on);
    viewport()->update();
}

bool TStartupPictureForm::AnimatedEnabled() const { return AnimatedItem->Enabled; }

int TStartupPictureForm::Repetitions() const { return std::clamp(RepetitionsEdit->Value(), 0, 65535); }

void TStartupPictureForm::SetRepetitions(int value) { RepetitionsEdit->SetValue(std::clamp(value, 0, 65535)); }

void TStartupPictureForm::Opened()
{
    if (RepetitionsEdit->isEnabled())
        RepetitionsEdit->LineEdit()->setFocus();
    openingValue_ = Repetitions();
    chosen_ = false;
}

void TStartupPictureForm::ClickItem(int index)
{
    SetChoice(index == scStatic ? scStatic : index == scAnimated ? scAnimated : scNone);
    chosen_ = true;
    if (OnCloseRequest)
        OnCloseRequest();
}

bool TStartupPictureForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & Qt::AltModifier) {
            if (OnCloseRequest)
                OnCloseRequest();
            return true;
        }
        if (watched == RepetitionsEdit->LineEdit()) {
            if (key->key() == Qt::Key_Escape) {
                SetRepetitions(openingValue_);
                if (OnCloseRequest)
                    OnCloseRequest();
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                const QString text = RepetitionsEdit->Text().trimmed();
                bool ok = false;
                const int value = text.toInt(&ok);
                if (ok && value >= 0 && value <= RepetitionsEdit->MaxValue())
                    ClickItem(scAnimated);
                return true;
            }
        }
    }
    return TPolyList::eventFilter(watched, event);
}
