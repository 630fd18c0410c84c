#pragma once
// The twelve small file kinds the program loads and saves through TFileIO:
// their dialog titles, remembered-folder keys and type lists, the starting
// folder rule and the drop test. Plain QtCore, so that all of it can be
// checked without a dialog.
#include "foundation/DialogFolders.h"
#include "foundation/FileKind.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct TFileKindInfo {
    QString openTitle;
    QString saveTitle;
    QString openKey; // section "FilePath"
    QString saveKey;
};

// Null for a code outside 1...12.
const TFileKindInfo *FileKindInfo(int kind);

// One entry of a dialog's type list.
struct TFileType {
    QString description;
    QString extensions;  // without dots, several separated by commas
    QStringList pieces;  // the non-empty pieces of extensions
    QString mask;        // "*.txt;*.vylp-cmd"
    QString displayName; // "All Command Formats (*.txt,*.vylp-cmd)"
    QString qtFilter;    // "All Command Formats (*.txt *.vylp-cmd)"
};

class TFileTypeList {
public:
    // The kind's types for opening (and the drop test) or saving. The second
    // font type is offered only when saving with shiftHeld.
    static TFileTypeList ForKind(int kind, bool save, bool shiftHeld);

    const std::vector<TFileType> &Types() const { return types_; }
    int Count() const { return int(types_.size()); }
    QStringList QtFilters() const;
    // An index outside 1...Count() becomes 1 (0 when there are no types).
    int CorrectIndex(int index) const;
    // The 1-based position of a Qt filter text; 0 when it is none of ours.
    int IndexOfQtFilter(const QString &filter) const;
    // The first extension of a 1-based type ("" when out of range).
    QString DefaultSuffix(int index) const;

private:
    std::vector<TFileType> types_;
};

// The folder a dialog starts in, ending in "/". remembered: the folder
// stored under the kind's key, or the default (the user's Panelsmith
// documents folder); documents: the last fallback. folderExists is
// replaceable for tests.
QString ChooseStartFolder(const QString &defaultName, const QString &remembered, const QString &documents,
                          const std::function<bool(const QString &)> &folderExists = nullptr);

// The extension of a file name in lower case with its dot (".txt"), taken
// after the last dot of the name itself, never of a folder; "" when none.
QString DroppedFileExtension(const QString &path);

// The drop test: the accepted files in order. position: the 0-based type
// position of the last accepted file (unchanged when none). Without
// multiSelect only the first accepted file is kept.
QStringList AcceptFiles(const TFileTypeList &types, const QStringList &files, bool multiSelect, int &position);
