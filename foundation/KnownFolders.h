#pragma once
// The user's well-known folders with the names the desktop shows for them,
// so that folder texts can begin with "Documents" instead of a long path.
#include <QString>
#include <vector>

struct TKnownFoldersStruct {
    QString Path;
    QString DisplayName;
};

// Sorted by path length, longest first, after Enumerate.
class TKnownFolders : public std::vector<TKnownFoldersStruct> {
public:
    TKnownFolders();

    // Home and the existing XDG user folders; a user folder equal to home
    // is switched off and left out.
    void Enumerate();
    void AddFolder(const QString &path, const QString &displayName);
    // The path with its leading known folder replaced by that folder's
    // display name. A folder matches only when the path equals it or
    // continues with "/"; without a match the path comes back unchanged.
    QString GetDisplayPath(const QString &path) const;
};

// The program's one instance, made by the file start page.
extern TKnownFolders *KnownFolders;
