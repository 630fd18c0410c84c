/*
 * Routes every project open and save dialog through one function slot: RunProjectFileDialog calls
 * the installed function when one is set and otherwise the QFileDialog-based default.
 * SetProjectFileDialog swaps the slot and returns the previous function, so a caller can put it
 * back later; installing an empty function brings the default back.
 */
#include "mainwindow/filepage/ProjectFileDialog.h"

#include "foundation/DialogFolders.h"
#include "ui/FileDialogScope.h"

#include <QFileDialog>

namespace {
TProjectFileDialogFn &Installed()
{
    // A function-local static exists before its first use, whatever order other files' globals are
    // initialised in.
    static TProjectFileDialogFn dialog;
    return dialog;
}
} // namespace

QString RunProjectFileDialog(QWidget *parent, const TProjectFileDialogRequest &request)
{
    if (Installed())
        return Installed()(parent, request);
    return DefaultProjectFileDialog(parent, request);
}

TProjectFileDialogFn SetProjectFileDialog(TProjectFileDialogFn dialog)
{
    // Moving out leaves the slot valid but unspecified; the next line overwrites it at once.
    TProjectFileDialogFn previous = std::move(Installed());
    Installed() = std::move(dialog);
    return previous;
}

QString DefaultProjectFileDialog(QWidget *parent, const TProjectFileDialogRequest &request)
{
    QFileDialog dialog(parent);
    // Save and open each get their own object name, so code that looks the dialog up by name can
    // tell them apart.
    dialog.setObjectName(request.save ? QStringLiteral("SaveProjectSD") : QStringLiteral("OpenProjectOD"));
    dialog.setWindowTitle(request.save ? QStringLiteral("Save Project") : QStringLiteral("Open Project"));
    dialog.setNameFilter(QStringLiteral("Flash Data (*.vylp-flash)"));
    dialog.setDefaultSuffix(QStringLiteral("vylp-flash"));
    dialog.setDirectory(DialogStartFolder(request.folder));
    if (request.save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The caller asks its own overwrite question.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.selectFile(request.fileName);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    TFileDialogScope scope;
    CloseCompletersWithDialog(dialog);
    // Cancelling or closing the dialog gives the empty string that callers treat as "cancelled".
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    // Both file modes set above allow only one file, so at most one path comes back; an empty list
    // also gives the empty string.
    return files.isEmpty() ? QString() : files.first();
}
