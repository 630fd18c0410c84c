/*
 * Runs the open and save dialogs for the small file kinds. BuildFilter turns a kind into its type
 * list, a corrected type index and a starting folder. SetUpDialog puts these into a QFileDialog,
 * and ExecDialog shows it and reads back the file and the type. The Run methods add the overwrite
 * question, the existence check and the remembered folder per kind and direction. While a dialog
 * is up, TDialogState sets the instance's active flag and a dialog scope, and afterwards restores
 * the current directory. The drop test reuses BuildFilter for the types only.
 */
#include "mainwindow/dialogs/FileIO.h"

#include "foundation/DialogFolders.h"
#include "foundation/FileNames.h"
#include "foundation/MyRegistry.h"
#include "foundation/UserInteraction.h"
#include "ui/FileDialogScope.h"
#include "ui/MsgBox.h"
#include "ui/html/HtmlLayout.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>

namespace {

// The instance FileIO() hands out is the last one constructed. Only its own destructor clears it,
// so destroying an older instance does not lose a newer one.
TFileIO *g_fileIO = nullptr;

// Falls back to the documents folder when the key is empty or there is no settings store.
QString RememberedFolder(const QString &key)
{
    const QString fallback = GetUserDocumentsFolder();
    if (key.isEmpty())
        return fallback;
    if (TMyRegistry *reg = GetMyRegistry())
        return reg->ReadFilePath(key, fallback);
    return fallback;
}

// Nothing is stored without a key or a settings store; the folder is stored with a trailing slash.
void RememberFolder(const QString &key, const QString &fileName)
{
    TMyRegistry *reg = GetMyRegistry();
    if (!reg || key.isEmpty())
        return;
    QString folder = QFileInfo(fileName).absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    try {
        reg->WriteFilePath(key, folder);
    } catch (...) {
        // A settings file that cannot be written costs only the remembered folder.
    }
}

// Marks a file dialog as up for the main window (no files from the loader
// meanwhile) and puts the current directory back afterwards.
class TDialogState {
public:
    explicit TDialogState(bool &active) : active_(active), currentDir_(QDir::currentPath())
    {
        active_ = true;
        TFileDialogScope::Begin();
    }
    ~TDialogState()
    {
        End();
        QDir::setCurrent(currentDir_);
    }
    // The shared flag makes this end the scope at most once, so the early call in RunOpenDialog
    // and the destructor do not both end it. Only the destructor puts the current directory back.
    void End()
    {
        if (active_) {
            active_ = false;
            TFileDialogScope::End();
        }
    }

private:
    bool &active_;
    QString currentDir_;
};

} // namespace

// Replaceable, so tests can decide the font save's type list; the default reads the modifier keys
// at the moment it is called.
std::function<bool()> TFileIO::ShiftQuery = [] {
    return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0;
};

TFileIO::TFileIO() { g_fileIO = this; }

TFileIO::~TFileIO()
{
    if (g_fileIO == this)
        g_fileIO = nullptr;
}

TFileIO *FileIO() { return g_fileIO; }

TFileIO::TPrepared TFileIO::BuildFilter(int kind, const QString &folderKey, int &typeIndex, bool save,
                                        const QString &defaultName)
{
    TPrepared p;
    // Shift counts only for a font save, where it adds a second type. For example, a font save
    // with Shift held gives two types, so a typeIndex of 2 stays 2; without Shift, the 2 becomes
    // 1.
    const bool shift = kind == fio_font && save && ShiftQuery && ShiftQuery();
    p.types = TFileTypeList::ForKind(kind, save, shift);
    typeIndex = p.types.CorrectIndex(typeIndex);
    if (folderKey.isEmpty() && defaultName == QLatin1String("none"))
        return p; // the drop test needs only the types
    p.folder = ChooseStartFolder(defaultName, RememberedFolder(folderKey), DialogStartFolder());
    p.fileName = defaultName;
    return p;
}

QString TFileIO::ExecDialog(QFileDialog &dialog, const TFileTypeList &types, int &typeIndex, QStringList *chosen)
{
    CloseCompletersWithDialog(dialog);
    // A cancel or an empty selection returns "" and leaves typeIndex and chosen untouched.
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return QString();
    const int index = types.IndexOfQtFilter(dialog.selectedNameFilter());
    // A filter text that is not one of ours gives 0, so the preselected type is kept.
    if (index > 0)
        typeIndex = index;
    if (chosen)
        *chosen = files;
    return files.first();
}

namespace {

void SetUpDialog(QFileDialog &dialog, const QString &title, const TFileIO::TPrepared &p, int typeIndex, bool native)
{
    dialog.setWindowTitle(title);
    dialog.setOption(QFileDialog::DontUseNativeDialog, !native);
    dialog.setNameFilters(p.types.QtFilters());
    // The 1-based index is mapped onto the 0-based filter list. An index of 0, from a kind without
    // types, selects no filter and gives no default suffix.
    if (typeIndex >= 1 && typeIndex <= p.types.Count())
        dialog.selectNameFilter(p.types.QtFilters().at(typeIndex - 1));
    dialog.setDefaultSuffix(p.types.DefaultSuffix(typeIndex));
    dialog.setDirectory(p.folder);
    if (!p.fileName.isEmpty())
        dialog.selectFile(QFileInfo(p.fileName).fileName());
    // The suffix follows the type the user picks, as a system dialog does.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, types = p.types](const QString &f) {
        dialog.setDefaultSuffix(types.DefaultSuffix(types.IndexOfQtFilter(f)));
    });
}

} // namespace

QString TFileIO::SaveDialog(int kind)
{
    int index = -1;
    return RunSaveDialog(kind, QString(), index);
}

QString TFileIO::SaveDialogEx(int kind, int &typeIndex) { return RunSaveDialog(kind, QString(), typeIndex); }

QString TFileIO::RunSaveDialog(int kind, const QString &defaultName, int &typeIndex)
{
    const TFileKindInfo *info = FileKindInfo(kind);
    if (!info)
        return QString();
    TDialogState state(dialogActive_);
    const TPrepared p = BuildFilter(kind, info->saveKey, typeIndex, true, defaultName);
    QFileDialog dialog(MainForm());
    current_ = &dialog;
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // We ask our own question before an existing file is replaced.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    SetUpDialog(dialog, info->saveTitle, p, typeIndex, UseNativeDialog);
    QString name;
    for (;;) {
        // The choice goes into a copy, so a cancel or a refused replacement leaves typeIndex at
        // its corrected preselection.
        int chosenIndex = typeIndex;
        name = ExecDialog(dialog, p.types, chosenIndex, nullptr);
        if (name.isEmpty())
            break;
        if (QFileInfo::exists(name) && !NoOverwritePrompt) {
            const int answer =
                ShowMsgBox(QStringLiteral("Selected file already exist\fFile name: '%1'\n\nDo you want to replace the "
                                          "existing file?")
                               .arg(EscapeHtml(name)),
                           MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
            // No reopens the same dialog object, Yes keeps the name and its type, and Cancel or
            // any other answer returns "".
            if (answer == IDNO) {
                // Again, with what the user entered last.
                dialog.selectNameFilter(dialog.selectedNameFilter());
                dialog.selectFile(QFileInfo(name).fileName());
                continue;
            }
            if (answer != IDYES)
                name.clear();
            else
                typeIndex = chosenIndex;
            break;
        }
        // A new file, or an existing one while NoOverwritePrompt is set, reaches this point, and
        // its folder is remembered under the kind's save key.
        typeIndex = chosenIndex;
        RememberFolder(info->saveKey, name);
        break;
    }
    current_ = nullptr;
    return name;
}

QString TFileIO::OpenDialog(int kind)
{
    int index = -1;
    return RunOpenDialog(kind, QString(), index);
}

QString TFileIO::OpenDialogEx(int kind, int &typeIndex) { return RunOpenDialog(kind, QString(), typeIndex); }

QString TFileIO::RunOpenDialog(int kind, const QString &defaultName, int &typeIndex)
{
    const TFileKindInfo *info = FileKindInfo(kind);
    if (!info)
        return QString();
    TDialogState state(dialogActive_);
    const TPrepared p = BuildFilter(kind, info->openKey, typeIndex, false, defaultName);
    // Cleared first, so a cancelled dialog leaves no earlier list behind.
    SelectedFiles.clear();
    QString name;
    {
        QFileDialog dialog(MainForm());
        current_ = &dialog;
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        SetUpDialog(dialog, info->openTitle, p, typeIndex, UseNativeDialog);
        QStringList chosen;
        name = ExecDialog(dialog, p.types, typeIndex, &chosen);
        SelectedFiles = chosen;
        current_ = nullptr;
    }
    state.End();
    if (!name.isEmpty()) {
        // A returned name that is not on disk is refused with a message, and its folder is not
        // remembered.
        if (QFileInfo::exists(name)) {
            RememberFolder(info->openKey, name);
        } else {
            ShowMsgBox(QStringLiteral("File does not exist\fFile name: '%1'").arg(EscapeHtml(name)), MB_OK | MB_ICONHAND);
            name.clear();
            // A caller reading the list must not go on with a refused file.
            SelectedFiles.clear();
        }
    }
    return name;
}

QString TFileIO::AcceptDroppedFiles(int kind, const QStringList &files)
{
    int position = 0;
    return AcceptDroppedFilesEx(kind, files, position);
}

QString TFileIO::AcceptDroppedFilesEx(int kind, const QStringList &files, int &position)
{
    int index = -1;
    // An empty key with the name "none" makes BuildFilter return only the type list, with no
    // folder looked up; the index of -1 is corrected to 1.
    const TPrepared p = BuildFilter(kind, QString(), index, false, QStringLiteral("none"));
    SelectedFiles = AcceptFiles(p.types, files, MultiSelect, position);
    return SelectedFiles.isEmpty() ? QStringLiteral("0") : SelectedFiles.first();
}
