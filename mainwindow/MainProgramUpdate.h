#pragma once
// The program update in the main window: made at "TProgramUpdate", its
// background check started with the program options when
// "AutoCheckUpdate" is on, the wizard run when the window can take the
// user, and the restart allowed only when no transfer runs and the window
// may close.
#include <QString>
#include <QStringList>

class TProgramUpdate;
class IUpdateWizard;

// Binds the program update into every main window made afterwards
// (register after the program dialogs: it binds the options' update check).
void RegisterProgramUpdateSteps();

// The main window's program update, or null.
TProgramUpdate *MainProgramUpdate();
// The wizard made with the program's forms.
void SetMainUpdateWizard(IUpdateWizard *wizard);
// Raises the wizard over the main window when it is on the screen.
void BringMainUpdateWizardToTop();
