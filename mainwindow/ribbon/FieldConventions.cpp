/*
 * Builds the behaviour shared by ribbon property fields. TTwinGlyph watches its field through an
 * event filter and swaps two glyph buttons' visibility on every enabled change. The focus helpers
 * defer setFocus through a posted call, so the click that asked for it completes first. Zero-width
 * buttons sit beside fields as action clients or focus targets. The remaining functions create
 * named groups, buttons and spin fields the same way on each page.
 */
#include "mainwindow/ribbon/FieldConventions.h"

#include "foundation/GuiThread.h"
#include "mainwindow/ribbon/RibbonPictures.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/Ribbon.h"
#include "ui/kit/SpinEdit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

// Parented to the field, so the filter is deleted along with it; the closing Update sets the
// buttons at once rather than waiting for the first EnabledChange.
TTwinGlyph::TTwinGlyph(QWidget *field, TGlowButton *normal, TGlowButton *disabledLook)
    : QObject(field), field_(field), normal_(normal), disabled_(disabledLook)
{
    if (field)
        field->installEventFilter(this);
    Update();
}

void TTwinGlyph::Update()
{
    // Once the field is gone the QPointer reads null and the buttons are left as they were.
    if (!field_)
        return;
    const bool enabled = field_->isEnabled();
    // The one to hide goes first, so both are never shown together.
    if (enabled) {
        if (disabled_)
            disabled_->setVisible(false);
        if (normal_)
            normal_->setVisible(true);
    } else {
        if (normal_)
            normal_->setVisible(false);
        if (disabled_)
            disabled_->setVisible(true);
    }
}

bool TTwinGlyph::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == field_ && event->type() == QEvent::EnabledChange)
        Update();
    // Returning false lets every event, EnabledChange included, still reach the field itself.
    return false;
}

void PostFocusMove(QWidget *field)
{
    // Queued non-input events, such as the clicked button's own, run before the move is posted;
    // user input stays queued.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The guarded pointer turns null if the field is deleted before the posted call runs, which
    // then does nothing.
    QPointer<QWidget> target(field);
    PostMainThreadCall([target] {
        try {
            if (target && target->isEnabled() && target->isVisible())
                target->setFocus(Qt::OtherFocusReason);
        } catch (...) {
            // A field that cannot take the focus now keeps what it has.
        }
    });
}

void BindFocusButton(TGlowButton *button, QWidget *field)
{
    if (!button)
        return;
    QPointer<QWidget> target(field);
    // The button is the connection's context, so the slot is dropped when the button is deleted.
    QObject::connect(button, &QAbstractButton::clicked, button, [target] {
        if (target)
            PostFocusMove(target);
    });
}

namespace {
TGlowButton *ZeroWidthButton(QWidget *parent, const QString &name)
{
    auto *button = new TGlowButton(parent);
    button->setObjectName(name);
    // Zero width and no focus policy keep it off screen and out of the Tab order.
    button->setFixedWidth(0);
    button->setFocusPolicy(Qt::NoFocus);
    // Not laid out by its group: it takes no room, only its place among
    // the visible clients.
    button->show();
    return button;
}
} // namespace

TGlowButton *MakeActionClient(TKitAction *action, QWidget *parent, const QString &name)
{
    TGlowButton *button = ZeroWidthButton(parent, name);
    button->SetAction(action);
    return button;
}

TGlowButton *MakeFocusButton(QWidget *field, QWidget *parent, const QString &name)
{
    TGlowButton *button = ZeroWidthButton(parent, name);
    BindFocusButton(button, field);
    return button;
}

TRibbonToolBar *AddRibbonGroup(TRibbonPage *page, const QString &name, const QString &caption)
{
    auto *bar = new TRibbonToolBar(caption, page);
    bar->setObjectName(name);
    page->AddToolBar(bar);
    return bar;
}

TGlowButton *AddRibbonButton(TRibbonToolBar *group, const QString &name, const QString &caption, bool check)
{
    auto *b = new TGlowButton(group);
    b->setObjectName(name);
    b->setText(caption);
    b->setFocusPolicy(Qt::StrongFocus);
    if (check)
        b->SetCheckStyle(true);
    SetRibbonPicture(b);
    group->AddControl(b, false);
    return b;
}

TKitSpinEdit *MakeRibbonSpin(TRibbonPage *page, const QString &name, const QString &label, int minimum, int maximum)
{
    auto *spin = new TAdvOfficeSpinEdit(page);
    spin->setObjectName(name);
    spin->SetLabelCaption(label);
    spin->SetRange(minimum, maximum);
    return spin;
}
