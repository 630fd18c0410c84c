#pragma once
// How the property fields of a ribbon group behave: a caption glyph in two
// twins that follow the field's enabled state, focus buttons that move the
// focus to their field once their own event is over, and zero-width
// buttons that give an action a client so that its update keeps running.
#include <QObject>
#include <QPointer>

class QWidget;
class TGlowButton;
class TKitAction;
class TKitSpinEdit;
class TRibbonPage;
class TRibbonToolBar;
class QString;

// Exactly one of the two glyph buttons is visible: the normal one while the
// field is enabled, the disabled-look one otherwise. Lives as long as the
// field.
class TTwinGlyph : public QObject {
public:
    TTwinGlyph(QWidget *field, TGlowButton *normal, TGlowButton *disabledLook);
    void Update();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> field_;
    QPointer<TGlowButton> normal_;
    QPointer<TGlowButton> disabled_;
};

// A click on the button moves the focus to the field: pending events run
// first, then a posted call focuses the field when it still exists and is
// enabled; nothing else happens (errors are ignored).
void BindFocusButton(TGlowButton *button, QWidget *field);
// The same move, for an action (Ctrl+N) or any other caller.
void PostFocusMove(QWidget *field);

// A button of no width beside a field that carries the action: the update
// pass counts it as a visible client, so the action's update decides the
// field's state. A click does nothing of its own.
TGlowButton *MakeActionClient(TKitAction *action, QWidget *parent, const QString &name);
// A button of no width whose click moves the focus to the field
// (BindFocusButton): the field's key tip and accelerator land on it.
TGlowButton *MakeFocusButton(QWidget *field, QWidget *parent, const QString &name);

// The pages' groups and controls, built alike on every page: a named group
// at the end of the page, a named button at the end of the group (it takes
// the focus by Tab; check: a check button), and a labelled spin field
// owned by the page until a group places it.
TRibbonToolBar *AddRibbonGroup(TRibbonPage *page, const QString &name, const QString &caption);
TGlowButton *AddRibbonButton(TRibbonToolBar *group, const QString &name, const QString &caption, bool check);
TKitSpinEdit *MakeRibbonSpin(TRibbonPage *page, const QString &name, const QString &label, int minimum, int maximum);
