/*
 * Runs a modal folder picker that starts from the stored directory and, on confirmation, stores
 * the chosen folder with native separators. The first instance alive is kept in a global, which
 * TDirDialog forwards to, or a fallback when there is none. Execute marks itself as running for
 * its whole duration and exposes the dialog meanwhile.
 */
#include "ui/dialogs/DirectoryDialog.h"

#include "foundation/DialogFolders.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/FileDialogScope.h"

#include <QDir>
#include <QFileDialog>

namespace {
TDirectoryDialog *g_directoryDialog = nullptr;
}

TDirectoryDialog::TDirectoryDialog(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DirectoryDialog"));
    if (!g_directoryDialog)
        g_directoryDialog = this;
}

TDirectoryDialog::~TDirectoryDialog()
{
    if (g_directoryDialog == this)
        g_directoryDialog = nullptr;
}

TDirectoryDialog *TDirectoryDialog::Instance() { return g_directoryDialog; }

bool TDirectoryDialog::Execute()
{
    // The flag is cleared by the destructor, so it returns to false however Execute is left.
    struct TExecuting {
        bool &flag;
        explicit TExecuting(bool &f) : flag(f) { flag = true; }
        ~TExecuting() { flag = false; }
    } executing(executing_);
    TFileDialogScope scope;

    QFileDialog dialog(GetMainForm(), QStringLiteral("Select Directory"), DialogStartFolder(directory_));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!UseNativeDialog)
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    current_ = &dialog;
    CloseCompletersWithDialog(dialog);
    // A dialog accepted with no selection counts as cancelled and leaves the stored directory
    // unchanged.
    const bool confirmed = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    current_ = nullptr;
    if (confirmed)
        directory_ = QDir::toNativeSeparators(QDir::cleanPath(dialog.selectedFiles().constFirst()));
    return confirmed;
}

TDirectoryDialog &TDirDialog::Dialog()
{
    // Forms that run before the program made its instance still get one.
    static TDirectoryDialog fallback;
    TDirectoryDialog *instance = TDirectoryDialog::Instance();
    return instance ? *instance : fallback;
}

bool TDirDialog::Execute() { return Dialog().Execute(); }
QString TDirDialog::GetDirectory() const { return Dialog().GetDirectory(); }
void TDirDialog::SetDirectory(const QString &path) { Dialog().SetDirectory(path); }
void TDirDialog::SetPrompt(const QString &text) { Dialog().SetPrompt(text); }
