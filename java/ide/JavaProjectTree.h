#pragma once
// The "Java App" panel: the App as a root node with one child per file,
// the main class's file under its own icon, children sorted by caption.
// The user creates, renames and removes the App here, adds, renames and
// removes files, picks the main class, opens files by double-click and
// drags them into the editor area.
//
// The App model keeps the nodes in step with its files through the view
// the main window installs, which forwards to this panel.
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>

class QMenu;
class QMouseEvent;
class QTreeWidgetItem;
class TJavaFile;
class TJavaIDEFrame;
class TJavaProject;
class TJavaProjectTreeview;
class TKitAction;

// The drag's data: the selected files' paths, one a line.
inline constexpr const char *kJavaFilesMime = "application/x-vyla-java-files";

class TJavaProjectTree : public QWidget {
    Q_OBJECT
public:
    TJavaProjectTree(TJavaIDEFrame &frame, QWidget *parent = nullptr);
    ~TJavaProjectTree() override;

    TJavaProjectTreeview *Tree() const { return tree_; }
    QTreeWidgetItem *Root() const;
    TKitAction *Action(const QString &name) const;
    const std::map<QString, TKitAction *> &Actions() const { return actions_; }

    // What the App model calls.
    void Reset();
    void SetAppCaption(const QString &caption);
    void AddFileNode(const TJavaFile &file);
    void RemoveFileNode(const TJavaFile &file);
    void ClearFileNodes();
    bool SetMainClassNode(const QString &path);
    QTreeWidgetItem *FindNode(const QString &path) const;
    QStringList GetSelectedFiles() const;
    QTreeWidgetItem *GetSelectedNodeAt(const QPoint &viewportPoint) const;

    // Commands.
    bool CreateJavaAppFromTemplates();
    bool CreateEmptyJavaApp();
    void RenameJavaApp();
    void RenameSelectedFile();

    // Test window: the tests look inside through these; the program does not call them.
    QMenu *AppMenu() const { return appMenu_; }
    QMenu *FileMenu() const { return fileMenu_; }
    int EditMode() const { return editMode_; }

    bool IsEditing() const { return editing_ != nullptr; }

    // The help page of the create-App explanation's link.
    std::function<void(const QString &topic)> ShowHelp;
    // Opens a folder in the desktop's file manager.
    std::function<void(const QString &folder)> ExploreFolder;

    // The view's mouse, edit and hint events.
    void MousePressed(QMouseEvent *event);
    bool MouseMoved(QMouseEvent *event);
    void MouseReleased(QMouseEvent *event);
    void DoubleClicked();
    bool MayEdit(QTreeWidgetItem *item);
    void EditClosed(bool committed);
    QString HintAt(const QPoint &viewportPoint) const;

private:
    void MakeActions();
    void MakeMenus();
    void SortChildren();
    void SetNodeIcon(QTreeWidgetItem *item, int role);
    void StartDrag();
    // Opens the in-place edit with the node's caption selected.
    void StartEdit(QTreeWidgetItem *item);
    void SelectAlone(QTreeWidgetItem *item);
    TJavaProject &Project() const;
    void UpdateMenu(QMenu *menu);

    TJavaIDEFrame &frame_;
    TJavaProjectTreeview *tree_ = nullptr;
    QMenu *appMenu_ = nullptr;
    QMenu *fileMenu_ = nullptr;
    std::map<QString, TKitAction *> actions_;
    QTreeWidgetItem *dragCandidate_ = nullptr;
    QTreeWidgetItem *mainNode_ = nullptr;
    QTreeWidgetItem *editing_ = nullptr;
    QString savedCaption_;
    int editMode_ = 0;
    QPoint pressPoint_;
    bool dragging_ = false;
    static constexpr int kDragThreshold = 5;
};
