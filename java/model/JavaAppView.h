#pragma once
// What the Java App model asks of the windows around it: the project that
// holds the App, the App tree, the editor tabs, the file dialogs and the
// Java ribbon page. The main window installs a view; the IDE frame's panels
// answer through it once they exist. The defaults answer as a program with
// no App tree, no open tabs and no dialogs.
#include <QString>
#include <QStringList>

class TJavaFile;

class IJavaAppView {
public:
    virtual ~IJavaAppView() = default;

    // The open project.
    virtual bool IsProjectOpen() const = 0;
    virtual QString ProjectFileName() const = 0;
    virtual bool IsProjectModified() const = 0;
    virtual void SetProjectModified(bool modified) = 0;
    // Offers a new project when none is open; true when one is open after.
    virtual bool AskAutoCreateProject(const QString &reason)
    {
        (void)reason;
        return IsProjectOpen();
    }
    // Makes the Java page the one shown once a new project exists.
    virtual void ShowJavaPageAfterNewProject() {}
    // Makes the Java page the active ribbon page.
    virtual void ActivateJavaPage() {}

    // The App tree.
    virtual bool HasTree() const { return false; }
    virtual void ShowTree() {}
    virtual void ResetTree() {}
    virtual void SetAppCaption(const QString &name) { (void)name; }
    virtual void AddFileNode(const TJavaFile &file) { (void)file; }
    virtual void RemoveFileNode(const TJavaFile &file) { (void)file; }
    virtual void ClearFileNodes() {}
    // Marks the file's node as the main class; false when it has no node.
    virtual bool SetMainClassNode(const QString &path)
    {
        (void)path;
        return false;
    }
    virtual QStringList SelectedFiles() const { return {}; }

    // The editor tabs.
    virtual bool IsFileOpenInTab(const QString &path) const
    {
        (void)path;
        return false;
    }
    virtual bool IsTabModified(const QString &path) const
    {
        (void)path;
        return false;
    }
    virtual void OpenTab(const QString &path) { (void)path; }
    virtual void CloseAllTabs() {}
    // Renames through the file's tab when it has one (handled true).
    virtual bool RenameTabFile(const QString &oldPath, const QString &newPath, bool &handled)
    {
        (void)oldPath;
        (void)newPath;
        handled = false;
        return false;
    }
    // Saves what the tabs hold of the App's files; false stops the caller.
    virtual bool SaveAllOpenFiles() { return true; }

    // The build output panel.
    virtual void ClearBuildOutput() {}
    // The App's binary was emptied (a build's start, Clean): the project's
    // memory figures follow.
    virtual void BinaryEmptied() {}

    // The file dialogs of the .jproj import and export; "" when cancelled.
    virtual QString AskExportFileName(const QString &folder, const QString &name, const QString &filter)
    {
        (void)folder;
        (void)name;
        (void)filter;
        return {};
    }
    virtual QString AskImportFileName(const QString &filter)
    {
        (void)filter;
        return {};
    }
};
