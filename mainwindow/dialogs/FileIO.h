#pragma once
// The program's one service for asking the user for a file of one of the
// small file kinds (FileKinds.h): it prepares the type list and the
// starting folder, shows the open or save dialog, asks before an existing
// file is replaced, checks that an opened file exists and remembers the
// folder per kind and direction. It reads and writes no file itself; the
// callers do that with the returned name and type index.
#include "mainwindow/dialogs/FileKinds.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

#include <QFileDialog>

class TFileIO {
public:
    TFileIO();
    ~TFileIO();
    TFileIO(const TFileIO &) = delete;
    TFileIO &operator=(const TFileIO &) = delete;

    // Chosen name or "" (nothing chosen). The Ex forms take the type to
    // preselect (1-based) and give back the chosen type after a confirmed
    // choice; after a cancel the variable holds the corrected index.
    QString SaveDialog(int kind);
    QString SaveDialogEx(int kind, int &typeIndex);
    QString RunSaveDialog(int kind, const QString &defaultName, int &typeIndex);
    QString OpenDialog(int kind);
    QString OpenDialogEx(int kind, int &typeIndex);
    QString RunOpenDialog(int kind, const QString &defaultName, int &typeIndex);

    // The first dropped file the kind takes, or "0" when none; SelectedFiles
    // then holds every accepted file (only the first without MultiSelect).
    QString AcceptDroppedFiles(int kind, const QStringList &files);
    // position: the 0-based type of the last accepted file.
    QString AcceptDroppedFilesEx(int kind, const QStringList &files, int &position);

    // The type list and starting folder of a dialog; typeIndex is corrected.
    struct TPrepared {
        TFileTypeList types;
        QString folder; // ends in "/"
        QString fileName;
    };
    TPrepared BuildFilter(int kind, const QString &folderKey, int &typeIndex, bool save, const QString &defaultName);

    // A caller that checks for existing files itself sets it around its call.
    bool NoOverwritePrompt = false;
    // Several files in the open dialog and the drop test; callers own it.
    bool MultiSelect = false;

    // Test window: the tests look inside through these; the program does not call them.
    QFileDialog *CurrentDialog() const { return current_; }
    bool DialogActive() const { return dialogActive_; }

    QStringList SelectedFiles;

    // Qt's own dialog instead of the desktop's (tests, desktops without one).
    bool UseNativeDialog = true;
    // The dialog while one is shown (tests drive it through this).

    // Whether Shift is held; read once while a font save is prepared.
    static std::function<bool()> ShiftQuery;

private:
    QString ExecDialog(QFileDialog &dialog, const TFileTypeList &types, int &typeIndex, QStringList *chosen);

    bool dialogActive_ = false;
    QPointer<QFileDialog> current_;
};

// The program-wide instance (same as TFileIO::Instance()).
TFileIO *FileIO();
