/*
 * Keeps a process-wide count of open file dialogs, raised by Begin and lowered by End, and adds a
 * hook that hides a dialog's completer pop-ups once it finishes.
 */
#include "ui/FileDialogScope.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialog>

namespace {
int g_fileDialogs = 0; // GUI thread only
}

TFileDialogScope::TFileDialogScope() { Begin(); }
TFileDialogScope::~TFileDialogScope() { End(); }

void TFileDialogScope::Begin() { ++g_fileDialogs; }

void TFileDialogScope::End()
{
    // The count is clamped at zero, so an unmatched End cannot make it negative.
    if (g_fileDialogs > 0)
        --g_fileDialogs;
}

int FileDialogsOpen() { return g_fileDialogs; }

void CloseCompletersWithDialog(QDialog &dialog)
{
    QObject::connect(&dialog, &QDialog::finished, &dialog, [&dialog] {
        for (QCompleter *completer : dialog.findChildren<QCompleter *>()) {
            if (QAbstractItemView *popup = completer->popup(); popup && popup->isVisible())
                popup->hide();
        }
    });
}
