#pragma once
// The File view's Recent page: "Recent Projects" and "Recent Places" side
// by side, each a TRecentList shown in an item list. Entries open with a
// click or Enter, stick to the top with their pin, and leave through the
// pop-up or Delete. The page also answers the program's questions about
// recent files and folders.
#include "mainwindow/filepage/RecentList.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>

class QMenu;
class TMyRegistry;
class TPolyList;
class TPolyItem;
class TImageTextButtonItem;

class TRecentPage : public QWidget {
    Q_OBJECT
public:
    explicit TRecentPage(QWidget *parent = nullptr);
    ~TRecentPage() override;

    TRecentList &List(int list) { return list == 0 ? projects_ : places_; }
    TPolyList *ListControl(int list) const { return list == 0 ? projectsList_ : placesList_; }
    QLabel *Header(int list) const { return list == 0 ? projectsHeader_ : placesHeader_; }
    QMenu *PopupMenu() const { return popup_; }

    // ---- storage
    void Load();
    // The picture dialogs' folder of older builds, read once into the
    // graphics places (Load does it).
    void AdoptOldGraphicsFolder(TMyRegistry &registry);
    // Arranges and stores both lists (when they were loaded), then empties them.
    void Store();

    // ---- arrangement and display
    void ArrangeList(int list);
    void ArrangeLists();
    // Posted after a change: runs once the current event is done.
    void PostArrangeLists();
    int RecentProjectCount() const { return recentProjectCount_; }
    bool HasRecentProjects() const { return !projects_.IsEmpty(); }

    // ---- the program's questions
    void AddRecentProject(const QString &path);
    // A project that cannot be opened leaves the list (pinned or not); its
    // place stays.
    void RemoveRecentProject(const QString &path);
    void AddRecentGraphicsFolder(const QString &folder);
    // Newest place of the kind + "/", else the documents folder.
    QString GetRecentFolder(int kind) const;
    QString GetMostRecentProject() const;
    static QString GetDefaultPath(int kind);

    // ---- entries as shown
    // The entry shown by the item, or null.
    TRecentFileObject *EntryOf(const TPolyItem *item) const;
    TImageTextButtonItem *ItemOf(int list, const TRecentFileObject *entry) const;
    // Click on an entry (also Enter and the pop-up's Open).
    void OpenEntry(int list, TRecentFileObject *entry);
    // Flips the pin (ignored while arranging) and posts the arrangement.
    void TogglePin(int list, TRecentFileObject *entry);
    void RemoveEntry(int list, TRecentFileObject *entry);
    void RemoveUnstuck(int list);
    // Prepares and shows the pop-up for the item (at pos in the list's viewport).
    void ShowPopup(int list, int index, const QPoint &pos, bool exec = true);
    static QString PinHint(int list, int kind, bool stuck);

    // The widths of both lists for the page width.
    void Relayout(int pageWidth, int height);
    int SpacerWidth() const;

    std::function<void(const QString &path)> OnOpenProject;
    std::function<void(const QString &folder)> OnOpenGraphicsFolder;
    // The mouse entered a list (the frame's active flag).
    std::function<void()> OnListEntered;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Rebuild(int list);
    int ListOf(const QObject *control) const;
    void ElideItem(TPolyItem *item);

    TRecentList projects_{TRecentList::Projects};
    TRecentList places_{TRecentList::Places};
    QLabel *projectsHeader_ = nullptr;
    QLabel *placesHeader_ = nullptr;
    TPolyList *projectsList_ = nullptr;
    TPolyList *placesList_ = nullptr;
    QMenu *popup_ = nullptr;
    QAction *openAction_ = nullptr;
    QAction *stickAction_ = nullptr;
    QAction *removeAction_ = nullptr;
    QAction *removeUnstuckAction_ = nullptr;
    int popupList_ = 0;
    TRecentFileObject *popupEntry_ = nullptr;
    bool loaded_ = false;
    bool arranging_ = false;
    bool arrangePosted_ = false;
    int recentProjectCount_ = 0;
};
