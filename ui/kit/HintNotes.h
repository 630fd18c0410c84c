#pragma once
// What a control's hint says beyond its caption: what the control does and,
// while it is greyed, what it waits for. A control without a rich hint of
// its own shows its caption as the title over its note and its tool tip; a
// greyed one adds the greyed note of its action, else its own. The hint
// window asks for the hint each time it shows it, so a note that changes
// with the program's state is always the current one.
#include "ui/kit/RichHint.h"

#include <QString>

class QObject;
class QWidget;

void SetHintNote(QWidget *control, const QString &note);
QString HintNote(const QWidget *control);
// On a control or on an action (its buttons show it); mini-HTML.
void SetGreyedNote(QObject *controlOrAction, const QString &note);
QString GreyedNote(const QObject *controlOrAction);

// The hint as the hint window shows it now; empty when there is none.
TRichHintInfo ShownHint(const QWidget *control);
