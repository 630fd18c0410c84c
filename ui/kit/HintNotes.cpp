#include "ui/kit/HintNotes.h"

#include <QAbstractButton>
#include <QAction>
#include <QVariant>
#include <QWidget>

namespace {
const char *const kHintNote = "vylaHintNote";
const char *const kGreyedNote = "vylaGreyedNote";
} // namespace

void SetHintNote(QWidget *control, const QString &note)
{
    if (control)
        control->setProperty(kHintNote, note.isEmpty() ? QVariant() : QVariant(note));
}

QString HintNote(const QWidget *control) { return control ? control->property(kHintNote).toString() : QString(); }

void SetGreyedNote(QObject *controlOrAction, const QString &note)
{
    if (controlOrAction && GreyedNote(controlOrAction) != note)
        controlOrAction->setProperty(kGreyedNote, note.isEmpty() ? QVariant() : QVariant(note));
}

QString GreyedNote(const QObject *controlOrAction)
{
    return controlOrAction ? controlOrAction->property(kGreyedNote).toString() : QString();
}

TRichHintInfo ShownHint(const QWidget *control)
{
    if (!control)
        return {};
    TRichHintInfo hint = OfficeHint(control);
    if (hint.IsEmpty()) {
        QStringList notes;
        const QString note = HintNote(control);
        if (!note.isEmpty())
            notes << note;
        if (!control->toolTip().isEmpty() && control->toolTip() != note)
            notes << control->toolTip();
        if (notes.isEmpty())
            return {};
        if (const auto *button = qobject_cast<const QAbstractButton *>(control))
            hint.Title = button->text();
        hint.Notes = notes;
    }
    // Greyed by its own state, not by a window or a ribbon that is off as
    // a whole.
    if (!control->testAttribute(Qt::WA_ForceDisabled))
        return hint;
    QString waits;
    // A button that follows an action keeps it in its own action list.
    for (const QAction *action : control->actions())
        if (waits.isEmpty())
            waits = GreyedNote(action);
    if (waits.isEmpty())
        waits = GreyedNote(control);
    if (!waits.isEmpty() && !hint.Notes.contains(waits)) {
        // A blank line sets what is missing apart from what it does.
        hint.Notes << QString() << waits;
    }
    return hint;
}
