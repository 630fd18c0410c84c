#pragma once
// What the desktop may learn from the File view: the project file type and
// the recently used projects. The desktop-integration part of the program
// installs an implementation; without one both are skipped, as failures of
// registration are ignored anyway.
#include <QString>

#include <memory>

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

class TFileRegistrationHelper;
class TJumpList;

// The program's implementation over the desktop's standards: the project
// type "application/x-vyla-flash" opened by the loader next to the program,
// and the desktop's recently used files.
class TDesktopIntegration : public IFilePageDesktop {
public:
    // loaderPath empty: "VylaLoader" in the running program's folder.
    explicit TDesktopIntegration(const QString &loaderPath = QString());
    ~TDesktopIntegration() override;
    void RegisterProjectFileType() override;
    void AddRecentDocument(const QString &path) override;

    // Test window: the tests look inside through these; the program does not call them.
    TFileRegistrationHelper &Registration() { return *registration_; }

private:
    std::unique_ptr<TFileRegistrationHelper> registration_;
    std::unique_ptr<TJumpList> jumpList_;
};
