#pragma once
// The File view: a menu on the left (Save, Save As, Open, Close, the pages,
// Options, Exit) and the pages on the right. It also keeps the program's
// panel and controller catalogue and known-folder list, the recent
// projects and places, and the project open and save-as dialogs.
#include "project/ProjectGallery.h"

#include <QWidget>
#include <functional>
#include <map>

class QShortcut;
class THelpPage;
class TInfoPage;
class TExportPage;
class TDevice;
class TEEProm;
class TNewPage;
class TPolyList;
class TPolyItem;
class TProject;
class TRecentPage;
class TImageTextButtonItem;

class TFileFrame : public QWidget {
    Q_OBJECT
public:
    enum { PageInfo = 0, PageRecent = 1, PageNew = 2, PageExport = 3, PageHelp = 4 };
    // Menu entries that run the main window's actions.
    enum TMenuEntry { meSave = 101, meSaveAs = 102, meOpen = 103, meClose = 104, meOptions = 105, meExit = 106 };

    // Makes the program's catalogue (when none exists) and repairs the
    // user's launcher.
    explicit TFileFrame(QWidget *parent = nullptr);
    ~TFileFrame() override;

    void Init();
    void Shutdown();
    bool IsInitialised() const { return initialised_; }

    // ---- pages
    static bool IsFilledPage(int page);
    // Info when a project is open, else Recent when there are recent
    // projects, else New (over the pages that exist).
    int StartPage(bool projectOpen) const;
    void ShowPage(int page);
    int CurrentPage() const { return currentPage_; }
    void ResizePage(int width, int height);
    int MenuWidth() const;
    void PrepareShow();
    void PrepareHide();
    bool IsActive() const { return active_; }
    void IdleUpdate();
    // The menu's states for the project; applied only when they change.
    void UpdateMenuStates(bool projectOpen, bool modified);

    // ---- menu
    TPolyList *Menu() const { return menu_; }
    TImageTextButtonItem *MenuItem(int tag) const;
    // The handler of an action entry; an entry without one is not shown.
    void SetMenuHandler(TMenuEntry entry, std::function<void()> handler);
    bool IsMenuEntryShown(int tag) const;
    bool IsMenuEntryEnabled(int tag) const;
    // Runs the entry's handler (a click, Enter or its mnemonic).
    void ActivateMenuEntry(int tag);

    // ---- recent lists and dialogs
    TRecentPage *Recent() const { return recent_; }
    bool HasRecentProjects() const;
    int RecentProjectCount() const;
    void AddRecentProject(const QString &path);
    void RemoveRecentProject(const QString &path);
    void AddRecentGraphicsFolder(const QString &folder);
    QString GetGraphicsFolder() const;
    QString GetMostRecentProject() const;
    QString OpenProjectDialog(const QString &startFolder);
    bool SaveProjectAs(const QString &path);

    // ---- info page
    TInfoPage *InfoPage() const { return infoPage_; }
    // Whether the program options have their update page (the Info page's button).
    std::function<bool()> IsUpdatePageListed;
    // Puts back the target that was chosen when the view was shown.
    void RestoreTarget();
    // A project opened, made or read while the view is up brings its own
    // controller: that is the target the view puts back, not the one the
    // view found when it opened.
    void KeepProjectTarget();

    // Test window: the tests look inside through these; the program does not call them.
    int PageWidth() const { return pageWidth_; }
    int MenuStateChanges() const { return menuStateChanges_; }
    // ---- export page
    TExportPage *ExportPage() const { return exportPage_; }

    // ---- help page (its entries are read when it is first shown)
    THelpPage *HelpPage() const { return helpPage_; }
    // The documentation folder the Help page reads its catalogue from;
    // default: "Documentation/" in the program folder.
    void SetDocumentationFolder(const QString &folder) { documentationFolder_ = folder; }
    QString DocumentationFolderPath() const;

    // ---- new project
    TNewPage *NewPage() const { return newPage_; }
    bool CreateNewProject(bool autoSet);
    bool CreateProjectFromSelection(const QString &path);

    // ---- the main window's objects
    void SetTargetObjects(TDevice *device, TEEProm *eeprom, TProject *project);

    // ---- events
    std::function<void(const QString &path)> OnOpenProject;
    std::function<void(const QString &folder)> OnOpenGraphicsFolder;
    std::function<bool(const QString &path, const project_attributes_t &record)> OnOpenProjectFile;
    // Escape: leave the File view.
    std::function<void()> OnLeave;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildMenu();
    void PlaceMenu();
    void ApplyMenuEntry(TImageTextButtonItem *item);

    TPolyList *menu_ = nullptr;
    QWidget *pagePanel_ = nullptr;
    TRecentPage *recent_ = nullptr;
    TNewPage *newPage_ = nullptr;
    THelpPage *helpPage_ = nullptr;
    TInfoPage *infoPage_ = nullptr;
    TExportPage *exportPage_ = nullptr;
    bool helpBuilt_ = false;
    QString documentationFolder_;
    std::map<int, std::function<void()>> handlers_;
    std::map<int, QShortcut *> shortcuts_;
    TDevice *device_ = nullptr;
    TEEProm *eeprom_ = nullptr;
    TProject *project_ = nullptr;
    bool ownCatalogue_ = false;
    bool initialised_ = false;
    bool active_ = false;
    bool showingPage_ = false;
    int currentPage_ = -1;
    int lastWidth_ = 0;
    int pageWidth_ = 600;
    int savedFamily_ = 0;
    int savedModel_ = 0;
    bool targetSaved_ = false;
    int menuState_ = -1;
    int menuStateChanges_ = 0;
};
