/*
 * Runs a non-native Qt save dialog for one graphic or one frame and hands the chosen path to the
 * exporter. The selected name filter decides the type, kept in LastType between calls; whenever
 * the filter changes, TypeChange rewrites the name's extension, the default suffix and the title.
 * The dialog asks its own replace question, and the caller's `answer` carries a remembered reply
 * from one item of a run to the next. The folder of each accepted file is stored under
 * "GraphicsExport" for the next start.
 */
#include "graphics/files/widgets/GraphicSaveDialog.h"

#include "foundation/DialogFolders.h"
#include "foundation/MyRegistry.h"
#include "graphics/files/ExportNames.h"
#include "ui/MsgBox.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace {

const QString kBitmapFilter = QStringLiteral("Bitmap (*.bmp)");
const QString kImageFilter = QStringLiteral("Raw Vyla Graphics Image (*.vyi)");
const QString kFolderKey = QStringLiteral("GraphicsExport");

// Any filter text other than the image-file filter, an empty one included, counts as bitmap.
int FilterType(const QString &filter) { return filter == kImageFilter ? gtImageFile : gtBitmap; }

} // namespace

QString TGraphicSaveDialog::DialogFileName() const
{
    if (!dialog_)
        return QString();
    // The edit box of Qt's own dialog holds what the user has typed but not yet accepted; without
    // it, the file name of the first selected file is used.
    if (auto *edit = dialog_->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        return edit->text();
    const QStringList files = dialog_->selectedFiles();
    return files.isEmpty() ? QString() : QFileInfo(files.first()).fileName();
}

void TGraphicSaveDialog::TypeChange(int type)
{
    // Any type other than image file is stored as bitmap.
    LastType = type == gtImageFile ? gtImageFile : gtBitmap;
    if (!dialog_)
        return;
    QString name = DialogFileName();
    if (!name.isEmpty()) {
        ReplaceExtension(name, SaveTypeExtension(LastType));
        dialog_->selectFile(name);
    }
    // setDefaultSuffix takes the extension without its first character.
    dialog_->setDefaultSuffix(SaveTypeExtension(LastType).mid(1));
    dialog_->setWindowTitle(exporter_.GetSaveTitle(LastType));
}

int TGraphicSaveDialog::SaveGraphic(const QString &baseName, int32_t graphic, int32_t frame, int &answer,
                                    bool moreItems, bool skipOnNo)
{
    TMyRegistry *registry = GetMyRegistry();
    // Start-folder candidates: the remembered folder (or the graphics folder when there is no
    // settings store), then the graphics folder.
    const QString folder = DialogStartFolder(
        {registry ? registry->ReadFilePath(kFolderKey, GetGraphicsFolder()) : GetGraphicsFolder(), GetGraphicsFolder()});
    exporter_.ExportGraphicIndex = graphic;
    exporter_.ExportFrameIndex = frame;

    QFileDialog dialog(MainForm());
    // dialog_ points at this stack object only while SaveGraphic runs; the QPointer clears itself
    // when the dialog is destroyed, so TypeChange and DialogFileName then do nothing.
    dialog_ = &dialog;
    dialog.setObjectName(QStringLiteral("GraphicSaveDialog"));
    // Only Qt's own dialog has the "fileNameEdit" child that DialogFileName looks up.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // Replacing is confirmed below by a question whose answer can be remembered for later items.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({kBitmapFilter, kImageFilter});
    dialog.selectNameFilter(LastType == gtImageFile ? kImageFilter : kBitmapFilter);
    dialog.setDirectory(folder);
    QString name = baseName;
    ReplaceExtension(name, SaveTypeExtension(LastType));
    dialog.selectFile(name);
    dialog.setDefaultSuffix(SaveTypeExtension(LastType).mid(1));
    dialog.setWindowTitle(exporter_.GetSaveTitle(LastType));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [this](const QString &filter) { TypeChange(FilterType(filter)); });

    for (;;) {
        if (OnExecute)
            OnExecute(dialog);
        const int shown = dialog.exec();
        // Read even on cancel, so the next call opens with the filter last shown.
        LastType = FilterType(dialog.selectedNameFilter());
        if (shown != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return geCancelled;
        const QString fileName = dialog.selectedFiles().first();
        if (QFileInfo::exists(fileName)) {
            // A remembered Yes or No from an earlier item is reused without asking.
            if (answer != IDREMEMBER_NO && answer != IDREMEMBER_YES) {
                const unsigned flags = MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2;
                const QString text =
                    QStringLiteral("Graphic file already exists\fDo you want to replace the existing file?");
                answer = moreItems ? exporter_.AskRememberQuestion(text, flags) : ShowMsgBox(text, flags);
            }
            // Plain No on the last item reopens the dialog for another name, unless skipOnNo is
            // set.
            if (answer == IDNO && !moreItems && !skipOnNo)
                continue; // pick another name
            if (answer == IDNO || answer == IDREMEMBER_NO)
                return geSkipped;
            if (answer != IDYES && answer != IDREMEMBER_YES)
                return geCancelled;
        }
        QString chosenFolder = QFileInfo(fileName).absolutePath();
        if (!chosenFolder.endsWith(QLatin1Char('/')))
            chosenFolder += QLatin1Char('/');
        if (registry)
            registry->WriteFilePath(kFolderKey, chosenFolder);
        // A failed export is reported as cancelled.
        return exporter_.ExportGraphicFile(fileName, graphic, frame) ? geWritten : geCancelled;
    }
}
