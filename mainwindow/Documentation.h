#pragma once
// The command documentation: opening a PDF with the desktop's viewer, and
// the action that opens the command reference from the pages that send
// commands.
#include <QString>

class QMenu;
class TGlowButton;
class TMForm;

// Opens the file with the desktop's viewer under the hourglass; a failure
// shows the box. True when the viewer took it.
bool OpenPdf(const QString &file);
// OpenDocumentationA (Ctrl+Shift+F1): the command reference, on the Macros
// and Device pages only.
// Also makes the pop-up menu SelectHelpAPM (a child of the form) for the
// documentation tool bars: the colour command reference (as Ctrl+Shift+F1)
// and, on any page, the reference of the older controllers.
void CreateDocumentationActions(TMForm &form);
// The form's SelectHelpAPM, or null before CreateDocumentationActions.
QMenu *DocumentationMenu(const TMForm &form);
// A documentation tool bar's Open button: its hint and, when the form has
// it, the menu of both references as its drop-down.
void SetUpDocumentationButton(TGlowButton *button, const TMForm &form);
