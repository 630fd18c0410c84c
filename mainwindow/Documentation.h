#pragma once
// The command documentation: opening a PDF with the desktop's viewer, and
// the action that opens the command reference from the pages that send
// commands.
#include <QString>

class TMForm;

// Opens the file with the desktop's viewer under the hourglass; a failure
// shows the box. True when the viewer took it.
bool OpenPdf(const QString &file);
// OpenDocumentationA (Ctrl+Shift+F1): the command reference, on the Macros
// and Device pages only.
void CreateDocumentationActions(TMForm &form);
