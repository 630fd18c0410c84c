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
