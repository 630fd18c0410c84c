#pragma once
// The File view's New page: the left column picks the hardware of a new
// project (a catalogue panel, a bare controller, or the panel connected now
// through Auto-Set) and shows the choice's description; the right column
// holds "Create a new empty project". The choice itself lives in
// TNewProjectChoice; this page shows it and hands the result to the main
// window through OnOpenProjectFile.
#include "mainwindow/filepage/NewProjectChoice.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QAction;
class QSplitter;
class QTimer;
class TDescriptionViewer;
class TDeviceComm;
class TImageTextButtonItem;
class TPanelsAndControllers;
class TPolyItem;
class TPolyList;
class TProjectBrowser;

class TNewPage : public QWidget {
    Q_OBJECT
public:
    enum { AutoSetTag = 0, PanelHeaderTag = 10001, ControllerHeaderTag = 10002 };

    explicit TNewPage(QWidget *parent = nullptr);
    ~TNewPage() override;

    // Builds the lists from the catalogue (once); shows the installation
    // message when it has no panels or no controllers.
    void Build(const TPanelsAndControllers *catalogue);
    void ResetNewPage();
    void UpdateChoiceMarks();
    void SetInitialised(bool on) { initialised_ = on; }

    // Opens a group (PanelHeaderTag or ControllerHeaderTag). The open
    // panel group ignores it; the controller group is rebuilt each time.
    void OpenGroup(int header);
    // A click on a panel or controller item.
    void NewItemClick(TPolyItem *item);
    // Selects the item with the tag; false when there is none.
    bool SelectTag(int tag);

    // Auto-Set: identifies the connected panel and selects its item.
    bool RunAutoSet();
    bool AutoSetEnabled() const;
    // The action's update: enabled when the link is idle, and the button's caption colour.
    void IdleUpdate();

    bool CreateNewProject(bool autoSet);
    bool CreateProjectFromSelection(const QString &path);

    TNewProjectChoice &Choice() { return choice_; }
    TPolyList *List() const { return list_; }
    // The right column's list (its home view holds "Create a new empty project").
    TPolyList *CreateList() const { return createList_; }
    TProjectBrowser *Browser() const { return browser_; }
    // What the left column's selection means for the demos and samples.
    TGallerySelection GallerySelection() const;
    // Opens a demo or sample entry for the chosen hardware (asking first
    // when the entry does not suit it); true when a project was opened.
    bool OpenGalleryEntry(const TProjectObject &entry, bool suits);

    // Test window: the tests look inside through these; the program does not call them.
    TDescriptionViewer *Viewer() const { return viewer_; }
    QAction *AutoSetAction() const { return autoSetAction_; }

    TImageTextButtonItem *AutoSetItem() const;
    TImageTextButtonItem *ItemByTag(int tag) const;
    // The catalogue page of an item ("" when none).
    QString PageOf(const TPolyItem *item) const;
    void ShowDescription(const TPolyItem *item);
    bool IsFlashing() const;

    void Relayout(int leftWidth, int rightX, int rightWidth, int height);

    // The main window's new-project handler (path "" or a file, the record).
    std::function<bool(const QString &path, const project_attributes_t &record)> OnOpenProjectFile;
    // The device link: whether it is idle, and the connected panel's identity.
    std::function<bool()> IsLinkIdle;
    std::function<bool(TNewProjectChoice::TIdentity &identity)> IdentifyPanel;
    // Binds both to the device session the function gives (null: none now):
    // idle as the session says, identity from its panel settings.
    void ConnectDeviceSession(std::function<TDeviceComm *()> session);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetPicture(TImageTextButtonItem *item, const QString &name);
    void FlashCaption(TPolyItem *item);

    TNewProjectChoice choice_;
    const TPanelsAndControllers *catalogue_ = nullptr;
    QString missingPage_;
    TPolyList *list_ = nullptr;
    TPolyList *createList_ = nullptr;
    TProjectBrowser *browser_ = nullptr;
    TDescriptionViewer *viewer_ = nullptr;
    QSplitter *splitter_ = nullptr;
    QAction *autoSetAction_ = nullptr;
    QTimer *flashTimer_ = nullptr;
    int flashStep_ = 0;
    int flashTag_ = -1;
    int openGroup_ = 0;
    bool built_ = false;
    bool initialised_ = false;
    bool refuseNextDeselect_ = false;
    int lastIdle_ = -1;
};
