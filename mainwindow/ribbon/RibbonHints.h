#pragma once
// The hints of the ribbon's buttons: what each button does, and what a
// greyed one waits for, named by the button. A button shows its caption as
// the hint's title over these notes (ui/kit/HintNotes.h); a page that
// words a button's hint itself keeps its own.
#include <QString>

class QWidget;
class TGlowButton;

struct TRibbonHintText {
    // What the button does; empty: its own tool tip says it.
    QString note;
    // What it waits for while greyed; empty: its action says it.
    QString greyed;
};

// Gives the button the table's notes where it has none of its own yet.
void ApplyRibbonHint(TGlowButton *button);
// The same for every button under root.
void ApplyRibbonHints(QWidget *root);
