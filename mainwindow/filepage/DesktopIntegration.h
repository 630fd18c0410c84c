#pragma once
// What the desktop may learn from the File view: the project file type and
// the recently used projects. The desktop-integration part of the program
// installs an implementation; without one both are skipped, as failures of
// registration are ignored anyway.
#include <QString>

class IFilePageDesktop {
public:
    virtual ~IFilePageDesktop() = default;
    // Registers ".vylp-flash" ("Flash Data") for the loader; failures are ignored.
    virtual void RegisterProjectFileType() = 0;
    virtual void UnregisterJumpList() {}
    // A project file the user opened or saved.
    virtual void AddRecentDocument(const QString &path) = 0;
};

// Installs the implementation (null removes it); the caller keeps ownership.
inline IFilePageDesktop *&FilePageDesktop()
{
    static IFilePageDesktop *desktop = nullptr;
    return desktop;
}
