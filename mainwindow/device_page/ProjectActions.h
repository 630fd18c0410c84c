#pragma once
// The main window's project actions: open, load, save and close the one
// project the program works on, keep the window title in step with it,
// refresh the pages after its data were replaced, and the project guard of
// the add actions. The File start page's dialogs and recent lists, and the
// later pages' refreshes, come in through hooks; an unset hook is skipped.
#include <QString>

#include <functional>

class TMForm;
class TKitAction;

// What the File page hands over with an open request.
struct TProjectAttributes {
    int type = 2; // 1 new project, 2 project file, 3 sample, 4 demo
    int targetModel = 0;
    int lowestModel = 0;
    int highestModel = 0; // 0: no limit
    int width = 0;
    int height = 0;
    int orientation = 0; // 0 none, 1 = 90 degrees, 2 = 180, 3 = 270
};

class TProjectActions {
public:
    explicit TProjectActions(TMForm &form);

    // ---- the File page's services (bound by the File page)
    // The open dialog in folder; the chosen file or empty.
    std::function<QString(const QString &folder)> OpenProjectDialog;
    // The save-as dialog starting from the current name; true when saved.
    std::function<bool()> SaveProjectAsDialog;
    std::function<void(const QString &path)> AddRecentProject;
    // A project file that failed to open leaves the recent list.
    std::function<void(const QString &path)> RemoveRecentProject;
    // mode 1: Auto-Set (the connected panel), 2: Use Last. True when made.
    std::function<bool(int mode)> CreateNewProject;
    std::function<QString()> GetMostRecentProject;
    // Shows the File page on its New page / hides it and restores the page.
    std::function<void()> ShowFileNewPage;
    std::function<void()> HideFilePage;
    // A project was opened, made or read back: its controller, as far as
    // it is settled, is the one the File view keeps.
    std::function<void()> ProjectTargetSettled;
    // The controller model for a project that names only its family (the
    // shared controller dialog unless a test replaces it); 0: none chosen.
    std::function<int(bool &openSettings)> AskController;

    // ---- later pages' refreshes (skipped while unbound)
    std::function<void()> ReloadSettingsPage;
    std::function<void()> RefreshGraphicList;
    std::function<void()> ClearItemLists;
    std::function<void()> RebuildItemLists;
    std::function<void()> RemoveJavaApp;
    // After the project was saved.
    std::function<void()> ProjectSaved;
    // The graphics page's display size and its change.
    std::function<bool(int &width, int &height)> GraphicsDisplaySize;
    std::function<void(int width, int height)> SetGraphicsDisplaySize;

    // The ribbon page an open or a new project from the File page returns
    // to; the Graphics page again after each such open.
    int ReturnPage = 0;
    // Takes the return page (and resets it to the Graphics page).
    int TakeReturnPage();

    // The question before a modified project is closed; it names the project.
    static QString SaveQuestion(const QString &projectName);

    // ---- operations
    void UpdateTitle();
    QString TitleText() const;
    bool AskSaveModifiedProject();
    bool SaveProject();
    bool SaveProjectAs();
    void OpenProject(const QString &path);
    bool LoadProject(const QString &path, const TProjectAttributes *attributes = nullptr);
    void CloseProject();
    bool ConfirmCloseProject();
    void RefreshAfterLoad(bool keepPage);
    bool AskAutoCreateProject(const QString &reason);

    // Makes LoadProjectA (Ctrl+O), SaveProjectA (Ctrl+S), SaveProjectAsA.
    void CreateActions();

private:
    bool IsOpen() const;
    bool AskOrientation(int orientation, bool &applied);
    // The graphics page takes the display size the open project names.
    void TakeProjectDisplaySize();

    TMForm &form_;
};
