/*
 * Shows the Java App as a tree with one root node for the App and one child per source file. Each
 * child keeps its absolute, cleaned path in a data role, so lookups compare paths rather than
 * captions. The view subclass passes presses, moves, releases, double-clicks, edit requests and
 * tooltips to the panel. The panel turns them into selection rules, a file drag that carries the
 * selected paths, context menus and in-place renaming. Its actions run frame or project commands,
 * show any thrown error in a message box, and take their enabled state from the frame's rules.
 * editMode_ (1 App, 2 file) links the start of a rename to its close.
 */
#include "java/ide/JavaProjectTree.h"

#include "foundation/FolderUtils.h"
#include "foundation/StoredAnswer.h"
#include "foundation/UserInteraction.h"
#include "java/editor/JavaSourceFrame.h"
#include "java/editor/JavaTab.h"
#include "java/ide/JavaIDE.h"
#include "java/ide/JavaIDEFrame.h"
#include "java/ide/JavaTabList.h"
#include "java/model/JavaProject.h"
#include "ui/kit/Actions.h"
#include "ui/kit/PickerControls.h"
#include "ui/MsgBoxHook.h"
#include "ui/memo/SyntaxMemo.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// The path sits one role above Qt::UserRole, because Qt::UserRole holds the node's icon role (see
// SetNodeIcon).
constexpr int kPathRole = Qt::UserRole + 1;
enum { MainClassIcon = 0, FileIcon = 1, AppIcon = 2 };
const QString kNoApp = QStringLiteral("No Java App created");

// Relative paths are resolved against the current folder, and cleanPath removes "." and ".."
// parts, so two spellings of one file compare equal. An empty path stays empty.
QString Expand(const QString &path)
{
    return path.isEmpty() ? path : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Our own pictures for the three node roles, drawn at the screen's scale.
QIcon NodeIcon(int role, qreal ratio)
{
    const int side = 16;
    // The pixmap has side*ratio device pixels but is painted in 16 logical units. At ratio 1.5 it
    // is 24x24 pixels, while the drawing coordinates still run from 0 to 16.
    QPixmap pixmap(int(side * ratio), int(side * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The App role gets a folder shape. Both file roles share a page outline, and the main-class
    // role adds a triangle over the page.
    if (role == AppIcon) {
        p.setPen(QPen(QColor(0x5A, 0x3A, 0x10), 1));
        p.setBrush(QColor(0xE8, 0xB0, 0x50));
        p.drawRoundedRect(QRectF(1.5, 4.5, 13, 10), 1.5, 1.5);
        p.setBrush(QColor(0xF6, 0xD3, 0x8A));
        p.drawRect(QRectF(1.5, 2.5, 6, 2));
    } else {
        QPainterPath page;
        page.moveTo(3.5, 1.5);
        page.lineTo(10.5, 1.5);
        page.lineTo(13.5, 4.5);
        page.lineTo(13.5, 14.5);
        page.lineTo(3.5, 14.5);
        page.closeSubpath();
        p.setPen(QPen(QColor(0x40, 0x50, 0x70), 1));
        p.setBrush(Qt::white);
        p.drawPath(page);
        p.setPen(QPen(QColor(0x8C, 0x9C, 0xB8), 1));
        // Four text lines are drawn at y 6, 8, 10 and 12, each shifted by half a unit so that the
        // 1-wide pen lands on whole pixel rows.
        for (int y = 6; y <= 12; y += 2)
            p.drawLine(QPointF(5.5, y + 0.5), QPointF(11.5, y + 0.5));
        if (role == MainClassIcon) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x1E, 0x9E, 0x3A));
            p.drawPolygon(QPolygonF({QPointF(7, 7), QPointF(14, 11), QPointF(7, 15)}));
        }
    }
    // The painter must end before the pixmap is copied into the icon.
    p.end();
    QIcon icon;
    icon.addPixmap(pixmap);
    return icon;
}

// Several files under the mouse while they are dragged.
QPixmap MultiFilePixmap(int count, qreal ratio)
{
    QPixmap pixmap(int(28 * ratio), int(28 * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QPixmap page = NodeIcon(FileIcon, ratio).pixmap(QSize(16, 16), ratio);
    // At most three pages are drawn, 5 units apart, the last one first so that page 0 lies on top.
    // A count of 7 draws pages at offsets 10, 5 and 0, and the last page ends at 26, inside the
    // 28-unit pixmap.
    for (int i = std::min(count, 3) - 1; i >= 0; --i)
        p.drawPixmap(QPointF(i * 5, i * 5), page);
    return pixmap;
}

// The tree view with the panel's mouse, edit and hint rules after the
// view's own handling.
class TProjectTreeView : public TJavaProjectTreeview {
public:
    TProjectTreeView(TJavaProjectTree &panel, QWidget *parent) : TJavaProjectTreeview(parent), panel_(panel) {}

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // The view handles the press first, so the panel sees the selection as the press left it.
        TJavaProjectTreeview::mousePressEvent(event);
        panel_.MousePressed(event);
    }
    // MouseMoved answers true while a drag is pending or running, and the view's own move handling
    // is then skipped.
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // A file drag of ours takes the place of the view's range selection.
        if (!panel_.MouseMoved(event))
            TJavaProjectTreeview::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        TJavaProjectTreeview::mouseReleaseEvent(event);
        panel_.MouseReleased(event);
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // A double-click opens; it never starts an edit.
        event->accept();
        // DoubleClicked opens the node recorded by the press that came just before.
        panel_.DoubleClicked();
    }
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override
    {
        // Edits started by code (editItem passes AllEditTriggers) and edits already under way pass
        // unchecked. A user trigger must be enabled on the view and approved by MayEdit, which
        // also records the item being edited.
        if (trigger == AllEditTriggers || trigger == NoEditTriggers || state() == EditingState)
            return TJavaProjectTreeview::edit(index, trigger, event);
        if (!(editTriggers() & trigger) || !panel_.MayEdit(itemFromIndex(index)))
            return false;
        return TJavaProjectTreeview::edit(index, trigger, event);
    }
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        TJavaProjectTreeview::closeEditor(editor, hint);
        // RevertModelCache is the cancel hint; any other hint counts as a commit.
        panel_.EditClosed(hint != QAbstractItemDelegate::RevertModelCache);
    }
    bool viewportEvent(QEvent *event) override
    {
        // The panel supplies the hint text. Returning true keeps the view's own tooltip handling
        // from running, and an empty hint hides any tooltip shown.
        if (event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            const QString hint = panel_.HintAt(help->pos());
            if (hint.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), hint, viewport());
            return true;
        }
        return TJavaProjectTreeview::viewportEvent(event);
    }

private:
    TJavaProjectTree &panel_;
};

} // namespace

TJavaProjectTree::TJavaProjectTree(TJavaIDEFrame &frame, QWidget *parent) : QWidget(parent), frame_(frame)
{
    setObjectName(QStringLiteral("TJavaProjectTree"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tree_ = new TProjectTreeView(*this, this);
    tree_->setObjectName(QStringLiteral("ProjectTV"));
    tree_->setHeaderHidden(true);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // An edit starts by clicking an already selected item or by the edit key, never by a
    // double-click, which opens the file.
    tree_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    // The view's own drag is off; file drags are started by StartDrag.
    tree_->setDragEnabled(false);
    // Tahoma where the system has it, its substitute elsewhere; the indent
    // follows the screen's resolution.
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    tree_->setFont(font);
    // The indent is 19 at 96 dpi and scales with the screen: 144 dpi gives 28.5, which rounds to
    // 29.
    tree_->setIndentation(qRound(19 * logicalDpiX() / 96.0));
    // A cancelled edit puts back the caption that MayEdit saved.
    tree_->OnCancelEdit = [this](QObject *, QTreeWidgetItem *) {
        if (editing_)
            editing_->setText(0, savedCaption_);
    };
    layout->addWidget(tree_);
    // From here on the root always exists as top-level item 0, which Root() relies on.
    auto *root = new QTreeWidgetItem(tree_, QStringList{kNoApp});
    SetNodeIcon(root, AppIcon);
    MakeActions();
    MakeMenus();
}

TJavaProjectTree::~TJavaProjectTree() = default;

TJavaProject &TJavaProjectTree::Project() const { return frame_.Project(); }

QTreeWidgetItem *TJavaProjectTree::Root() const { return tree_->topLevelItem(0); }

TKitAction *TJavaProjectTree::Action(const QString &name) const
{
    const auto it = actions_.find(name);
    // An unknown name gives null. MakeMenus and UpdateMenu use the result without a check, so
    // every name they pass must be one that MakeActions created.
    return it == actions_.end() ? nullptr : it->second;
}

void TJavaProjectTree::SetNodeIcon(QTreeWidgetItem *item, int role)
{
    item->setIcon(0, NodeIcon(role, devicePixelRatioF()));
    item->setData(0, Qt::UserRole, role);
}

void TJavaProjectTree::MakeActions()
{
    struct TInfo {
        const char *name;
        const char *category;
        const char *caption;
        std::function<void()> run;
    };
    const TInfo infos[] = {
        {"AddJavaFilesA", "Java Project", "&Add Java Files to Java App", [this] { frame_.AddJavaSourceFiles(); }},
        {"CreateNewJavaAppA", "Java Project", "&Create new Java App", [this] { CreateJavaAppFromTemplates(); }},
        {"RenameJavaAppA", "Java Project", "R&ename Java App", [this] { RenameJavaApp(); }},
        {"RemoveFromJavaAppA", "Java File", "&Remove from Java App", [this] { Project().RemoveSelectedFiles(); }},
        {"SetMainClassA", "Java File", "&Contains Main", [this] { Project().SetSelectedAsMainClass(); }},
        {"ClearJavaProjectA", "Java Project", "&Remove Java App", [this] { frame_.RemoveJavaApp(true); }},
        {"NewProjectTabA", "Java Project", "&Create New Java File", [this] { frame_.AddClassJavaTab(QString()); }},
        {"RenameFileA", "Java File", "R&ename", [this] { RenameSelectedFile(); }},
        {"OpenProjectFolderA", "Java Project", "&Open Project Folder",
         [this] {
             const QString folder = Project().GetProjectFolder();
             if (folder.isEmpty())
                 return;
             try {
                 if (ExploreFolder)
                     ExploreFolder(folder);
                 else
                     ::ExploreFolder(folder);
             } catch (const std::exception &) {
             }
         }},
        {"CreateNewEmptyJavaAppA", "Java Project", "Create &new empty Java App", [this] { CreateEmptyJavaApp(); }},
    };
    // The frame's rules under the names they carry on the page.
    const std::map<QString, QString> ruleOf = {
        {"CreateNewJavaAppA", "CreateNewJavaProjectA"}, {"CreateNewEmptyJavaAppA", "CreateNewEmptyJavaProjectA"},
        {"RenameJavaAppA", "RenameJavaProjectA"},
    };
    for (const TInfo &info : infos) {
        auto *action = new TKitAction(QString::fromLatin1(info.caption), this);
        action->setObjectName(QString::fromLatin1(info.name));
        action->setProperty("category", QString::fromLatin1(info.category));
        const QString name = action->objectName();
        // Three actions take their enabled state from rules with other names; RenameJavaAppA, for
        // example, follows RenameJavaProjectA. Every other action uses its own name as its rule.
        const QString rule = ruleOf.count(name) ? ruleOf.at(name) : name;
        auto run = info.run;
        // An exception from a command is shown in an error box with its text HTML-escaped, so it
        // does not leave the action's handler.
        action->OnExecute = TNotifyEvent([run](QObject *) {
            try {
                run();
            } catch (const std::exception &e) {
                ShowMsgBox(QStringLiteral("Java App\f") + QString::fromUtf8(e.what()).toHtmlEscaped(), MB_ICONHAND | MB_OK);
            }
        });
        // Each update pass asks the frame's rule again, so the enabled state follows the session
        // and the panel.
        action->OnUpdate = TNotifyEvent([this, action, rule](QObject *) { action->setEnabled(frame_.Enabled(rule)); });
        actions_[name] = action;
    }
}

void TJavaProjectTree::MakeMenus()
{
    appMenu_ = new QMenu(this);
    appMenu_->setObjectName(QStringLiteral("JavaProjectAPM"));
    appMenu_->addAction(Action("CreateNewJavaAppA"));
    appMenu_->addAction(Action("CreateNewEmptyJavaAppA"));
    appMenu_->addAction(Action("RenameJavaAppA"));
    appMenu_->addAction(Action("ClearJavaProjectA"));
    appMenu_->addSeparator();
    // Two captions of the menu differ from their actions'.
    auto alias = [this](QMenu *menu, const char *action, const char *caption) {
        QAction *item = menu->addAction(QString::fromLatin1(caption));
        item->setObjectName(QString::fromLatin1(action) + QStringLiteral("MI"));
        TKitAction *target = Action(QString::fromLatin1(action));
        // The menu item triggers its action and copies the action's enabled state each time the
        // action changes.
        connect(item, &QAction::triggered, target, &QAction::trigger);
        connect(target, &QAction::changed, item, [item, target] { item->setEnabled(target->isEnabled()); });
        // The state is copied once now, because changed fires only on later changes.
        item->setEnabled(target->isEnabled());
    };
    alias(appMenu_, "NewProjectTabA", "&Add New Java File");
    alias(appMenu_, "AddJavaFilesA", "&Add Files to Java App");
    appMenu_->addAction(Action("OpenProjectFolderA"));
    fileMenu_ = new QMenu(this);
    fileMenu_->setObjectName(QStringLiteral("JavaFileAPM"));
    fileMenu_->addAction(Action("RemoveFromJavaAppA"));
    fileMenu_->addAction(Action("SetMainClassA"));
    fileMenu_->addAction(Action("RenameFileA"));
    for (QMenu *menu : {appMenu_, fileMenu_})
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
}

void TJavaProjectTree::UpdateMenu(QMenu *)
{
    // A closed menu's items are no visible clients of the update pass.
    for (const auto &[name, action] : actions_)
        if (action->OnUpdate)
            action->OnUpdate(action);
    // Setting the main class and renaming act on a single file. With two or more files selected
    // they are greyed after the rules have run.
    if (GetSelectedFiles().size() >= 2) {
        Action("SetMainClassA")->setEnabled(false);
        Action("RenameFileA")->setEnabled(false);
    }
}

// ------------------------------------------------------------------ nodes

void TJavaProjectTree::SortChildren()
{
    // Only the root's direct children, the file nodes, are sorted, by caption in ascending order.
    if (QTreeWidgetItem *root = Root())
        root->sortChildren(0, Qt::AscendingOrder);
}

void TJavaProjectTree::Reset()
{
    ClearFileNodes();
    Root()->setText(0, kNoApp);
    mainNode_ = nullptr;
}

void TJavaProjectTree::SetAppCaption(const QString &caption) { Root()->setText(0, caption); }

void TJavaProjectTree::AddFileNode(const TJavaFile &file)
{
    auto *node = new QTreeWidgetItem(Root(), QStringList{file.FName});
    // The path is stored expanded, so FindNode compares it with a path expanded the same way.
    node->setData(0, kPathRole, Expand(file.FFullName));
    SetNodeIcon(node, FileIcon);
    Root()->setExpanded(true);
    SortChildren();
}

void TJavaProjectTree::RemoveFileNode(const TJavaFile &file)
{
    // The node pointers held in mainNode_, dragCandidate_ and editing_ are cleared before the
    // delete, so none of them is left pointing at the deleted node.
    if (QTreeWidgetItem *node = FindNode(file.FFullName)) {
        if (node == mainNode_)
            mainNode_ = nullptr;
        if (node == dragCandidate_)
            dragCandidate_ = nullptr;
        if (node == editing_)
            editing_ = nullptr;
        delete node;
    }
    SortChildren();
}

void TJavaProjectTree::ClearFileNodes()
{
    QTreeWidgetItem *root = Root();
    mainNode_ = dragCandidate_ = nullptr;
    // An App rename under way keeps editing_, because the root survives; only file nodes are
    // deleted.
    if (editing_ != root)
        editing_ = nullptr;
    qDeleteAll(root->takeChildren());
}

bool TJavaProjectTree::SetMainClassNode(const QString &path)
{
    QTreeWidgetItem *node = FindNode(path);
    if (!node)
        return false;
    SetNodeIcon(node, MainClassIcon);
    // Only one node carries the main-class icon, so the previous main node goes back to the file
    // icon.
    if (mainNode_ && mainNode_ != node)
        SetNodeIcon(mainNode_, FileIcon);
    mainNode_ = node;
    return true;
}

QTreeWidgetItem *TJavaProjectTree::FindNode(const QString &path) const
{
    // The lookup expands the path the same way the stored paths were expanded, so "src/../A.java"
    // finds the node of "A.java" in the same folder.
    const QString wanted = Expand(path);
    QTreeWidgetItem *root = Root();
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->data(0, kPathRole).toString() == wanted)
            return root->child(i);
    return nullptr;
}

QStringList TJavaProjectTree::GetSelectedFiles() const
{
    QStringList files;
    for (QTreeWidgetItem *item : tree_->selectedItems()) {
        // The root is skipped, so a selection that holds only the root gives an empty list.
        if (item == Root())
            continue;
        const QString path = item->data(0, kPathRole).toString();
        // A selected file node without a path throws. StartDrag catches this and drops the drag.
        if (path.isEmpty())
            throw std::runtime_error("TJavaProjectTree::*GetSelectedFiles() - Couldn't get file name");
        files << path;
    }
    return files;
}

QTreeWidgetItem *TJavaProjectTree::GetSelectedNodeAt(const QPoint &viewportPoint) const
{
    QTreeWidgetItem *item = tree_->itemAt(viewportPoint);
    // Only an item that is already selected counts; a point over an unselected item gives null.
    return item && item->isSelected() ? item : nullptr;
}

void TJavaProjectTree::SelectAlone(QTreeWidgetItem *item)
{
    tree_->clearSelection();
    // NoUpdate makes the item current without touching the selection, so after the next line
    // exactly this one item is selected.
    tree_->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    item->setSelected(true);
}

// ------------------------------------------------------------------ mouse

void TJavaProjectTree::MousePressed(QMouseEvent *event)
{
    pressPoint_ = event->position().toPoint();
    // The view has already handled this press. Pressing the root selects it alone, and pressing a
    // file deselects the root, so the root and files are never selected together.
    dragCandidate_ = GetSelectedNodeAt(pressPoint_);
    if (!dragCandidate_)
        return;
    if (dragCandidate_ == Root()) {
        SelectAlone(Root());
    } else {
        Root()->setSelected(false);
    }
    // Only a left press on a selected file node is kept as a drag candidate. This also decides
    // what DoubleClicked opens.
    if (event->button() != Qt::LeftButton || dragCandidate_ == Root())
        dragCandidate_ = nullptr;
}

bool TJavaProjectTree::MouseMoved(QMouseEvent *event)
{
    // With no left button, no candidate, or a drag already running, the answer is dragging_. It is
    // true only during a running drag, which blocks the view's move handling only then.
    if (!(event->buttons() & Qt::LeftButton) || !dragCandidate_ || dragging_)
        return dragging_;
    const QPoint delta = event->position().toPoint() - pressPoint_;
    // Squared lengths are compared, so no square root is needed. A move of (3,4) has a squared
    // length of 25 and starts the drag only when kDragThreshold is below 5. Moves within the
    // threshold still answer true, so the view's range selection does not start.
    if (delta.x() * delta.x() + delta.y() * delta.y() <= kDragThreshold * kDragThreshold)
        return true;
    StartDrag();
    return true;
}

void TJavaProjectTree::StartDrag()
{
    QStringList files;
    try {
        // A selected node without a path ends the attempt with no drag and no message.
        files = GetSelectedFiles();
    } catch (const std::exception &) {
        return;
    }
    if (files.isEmpty())
        return;
    dragging_ = true;
    auto *drag = new QDrag(tree_);
    auto *data = new QMimeData;
    // The paths are joined by newlines and stored as UTF-8 under the kJavaFilesMime type; the drag
    // offers copying only.
    data->setData(QString::fromLatin1(kJavaFilesMime), files.join(QLatin1Char('\n')).toUtf8());
    drag->setMimeData(data);
    const qreal ratio = devicePixelRatioF();
    drag->setPixmap(files.size() > 1 ? MultiFilePixmap(int(files.size()), ratio)
                                     : NodeIcon(FileIcon, ratio).pixmap(QSize(16, 16), ratio));
    // exec returns when the drop or cancel ends the drag. Until then dragging_ makes MouseReleased
    // ignore the release that ends the drag.
    drag->exec(Qt::CopyAction);
    dragging_ = false;
    dragCandidate_ = nullptr;
}

void TJavaProjectTree::MouseReleased(QMouseEvent *event)
{
    // The release that ends a drag neither opens a menu nor changes the selection.
    if (dragging_)
        return;
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        QTreeWidgetItem *item = tree_->itemAt(at);
        // A right click on empty space or on the root opens the App menu. A right click on a file
        // selects that file alone and opens the file menu.
        if (!item || item == Root()) {
            appMenu_->popup(event->globalPosition().toPoint());
            return;
        }
        SelectAlone(item);
        tree_->viewport()->update();
        if (item->parent() == Root())
            fileMenu_->popup(event->globalPosition().toPoint());
        return;
    }
    // A plain left click inside a multi-selection narrows it to the current item. With Ctrl or
    // Shift held, the view's extended selection stays.
    if (event->button() == Qt::LeftButton && tree_->selectedItems().size() > 1
        && !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
        if (QTreeWidgetItem *primary = tree_->currentItem())
            SelectAlone(primary);
    }
}

void TJavaProjectTree::DoubleClicked()
{
    // Without a candidate from the press, such as a double-click on the root or on an unselected
    // node, nothing opens.
    if (!dragCandidate_)
        return;
    const QString path = dragCandidate_->data(0, kPathRole).toString();
    TJavaTabList &tabs = *frame_.Ide().Tabs();
    try {
        // The file's tab is opened or found and then selected. If the open throws, for example
        // because the file was moved, an error box is shown instead.
        if (TJavaTab *tab = tabs.OpenJavaTab(path))
            tabs.SelectTab(tab);
    } catch (const std::exception &) {
        ShowMsgBox(QStringLiteral("File error\fCouldn't open file.\nPlease make sure the Java file has not been deleted or moved."),
                   MB_ICONHAND | MB_OK);
    }
}

QString TJavaProjectTree::HintAt(const QPoint &viewportPoint) const
{
    QTreeWidgetItem *item = tree_->itemAt(viewportPoint);
    if (!item)
        return {};
    // The root's hint is the project file's full path, and a file node's hint is its stored path.
    // Empty space gives an empty hint, which hides the tooltip.
    if (item == Root())
        return Expand(Project().GetProjectFileName());
    return item->data(0, kPathRole).toString();
}

// ---------------------------------------------------------------- editing

bool TJavaProjectTree::MayEdit(QTreeWidgetItem *item)
{
    if (!item || !Project().HasJavaApp())
        return false;
    // editMode_ 0 means no command has chosen a mode, so the item decides: 1 for the root, 2 for a
    // file. RenameJavaApp and RenameSelectedFile set the mode beforehand, and then an item of the
    // other kind is refused.
    if (editMode_ == 0)
        editMode_ = item == Root() ? 1 : 2;
    const bool allowed = editMode_ == 1 ? item == Root() : !item->data(0, kPathRole).toString().isEmpty();
    if (!allowed)
        return false;
    // The edit shows the name it changes, selected: typing replaces it,
    // the arrow keys keep most of it.
    savedCaption_ = item->text(0);
    editing_ = item;
    // The editable flag is set only for the length of the edit; EditClosed removes it.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return true;
}

void TJavaProjectTree::EditClosed(bool committed)
{
    QTreeWidgetItem *item = editing_;
    editing_ = nullptr;
    if (!item)
        return;
    // The flag is removed whether the edit was committed or cancelled.
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (!committed)
        return;
    QString text = item->text(0).trimmed();
    // An empty name names nothing: the old one stays.
    if (text.isEmpty())
        text = savedCaption_;
    // Nothing is renamed when the trimmed text equals the old caption. Typing " Foo " over "Foo"
    // only puts the trimmed caption back.
    if (Project().HasJavaApp() && text != savedCaption_) {
        if (editMode_ == 1) {
            Project().SetAppName(text);
        } else if (editMode_ == 2) {
            try {
                TJavaFile *file = Project().FindJavaFile(item->data(0, kPathRole).toString());
                // A refused rename puts the old caption back. A successful one stores the file's
                // new full path, so later FindNode calls match the node.
                if (!Project().RenameJavaFile(file, text)) {
                    text = savedCaption_;
                } else if (file) {
                    item->setData(0, kPathRole, Expand(file->FFullName));
                }
            } catch (const std::exception &) {
            }
        }
    }
    // The mode is reset, so the next edit chooses its mode anew.
    editMode_ = 0;
    item->setText(0, text);
    // A new caption may move the node, so the children are sorted again.
    SortChildren();
}

void TJavaProjectTree::RenameJavaApp()
{
    if (!Project().HasJavaApp())
        return;
    editMode_ = 1;
    // The root is made current so that StartEdit finds its editor under the current index.
    tree_->setCurrentItem(Root());
    if (MayEdit(Root()))
        StartEdit(Root());
}

void TJavaProjectTree::StartEdit(QTreeWidgetItem *item)
{
    // editItem reaches edit() with AllEditTriggers, which the view lets through. Selecting the
    // editor's whole text lets typing replace the name.
    tree_->editItem(item, 0);
    if (auto *edit = qobject_cast<QLineEdit *>(tree_->indexWidget(tree_->currentIndex())))
        edit->selectAll();
}

void TJavaProjectTree::RenameSelectedFile()
{
    // The file mode is set even when the selection size is wrong and no edit starts.
    editMode_ = 2;
    const QList<QTreeWidgetItem *> selected = tree_->selectedItems();
    if (selected.size() != 1)
        return;
    tree_->setCurrentItem(selected.first());
    if (MayEdit(selected.first()))
        StartEdit(selected.first());
}

// --------------------------------------------------------------- commands

bool TJavaProjectTree::CreateJavaAppFromTemplates()
{
    // The creation goes on only when RemoveJavaApp reports IDYES or ID_NOTSHOWN; any other answer
    // kept the App and stops here.
    const int removed = frame_.RemoveJavaApp(true);
    if (removed != IDYES && removed != ID_NOTSHOWN)
        return false;
    // The explanation's link only ends the box here; the creation goes on.
    TMsgBoxHook *hook = TMsgBoxHook::Instance();
    TMsgBoxHook::TLink onLink;
    // The hook's link handler is swapped for an empty one for the length of the box, so a click on
    // the link only ends the box. The handler is put back afterwards.
    if (hook)
        std::swap(onLink, hook->OnLink);
    const int answer = ShowMsgBox(
        QStringLiteral(
            "Creating New Java App\fTwo template classes will now be created and added to the Java App.\nPlease specify the "
            "files for creating these classes in the following dialogs.\vIn order to use Java on a Vyla panel it's "
            "recommended to implement\nat least the following two classes:\n\n1. The Application Class implementing the "
            "abstract method \"OnUpdate()\".\n2. The Main Class containing the \"main()\" method.\n\nNote that the "
            "\"main()\" method is the entry point of the program. There\nhas to be exactly one class containing this "
            "method. The Application Class\nis required if touch or keyboard event handling is used.The Main Class "
            "template\ncontains an instance of the Application Class. The application will\nthen be started by calling "
            "the \"run()\" method of the Application Class.\n\nSee the <A href=\"GoSettings:0\"><U>Help Section</U></A>"
            "<FONT color=\"#000000\"> for more Details."),
        MB_ICONASTERISK | MB_OK, QStringLiteral("ShowCreateNewJavaApp"));
    if (hook)
        hook->OnLink = std::move(onLink);
    if (answer == IDCANCEL)
        return false;
    // Help opens after the box has closed, and the creation still goes on.
    if (answer == IDLINK && ShowHelp)
        ShowHelp(QStringLiteral("JavaDocumentation/generalInfo/ApplicationClassDesign/package-summary"));
    if (!Project().CreateJavaApp(QStringLiteral("New Java App"), false))
        return false;
    // The first save dialog for the new classes starts without a remembered folder.
    frame_.ClearSaveDialogFolder();
    TJavaTab *app = frame_.AddTemplateJavaTab(QStringLiteral("App"), QStringLiteral("AppClass"));
    if (!app)
        return false;
    // The App class is made first, because the main class's text refers to it.
    TJavaTab *main = frame_.AddMainClassJavaTab();
    if (!main)
        return false;
    TSyntaxMemo *memo = main->GetMemo();
    const int caret = memo->CaretPos();
    const QString appClass = QFileInfo(app->GetFileName()).completeBaseName();
    QString text = memo->Text();
    // Every "App" in the main class's text becomes the App class file's base name; an App class
    // saved as "Game.java" gives "Game". The caret is then clamped to the new length.
    text.replace(QStringLiteral("App"), appClass);
    memo->SetText(text);
    main->SaveFile(QString(), false, false);
    memo->SetCaretPos(std::min(caret, memo->TextLength()));
    // The creation ends with the App's name open for editing.
    RenameJavaApp();
    return true;
}

bool TJavaProjectTree::CreateEmptyJavaApp()
{
    const int removed = frame_.RemoveJavaApp(true);
    // Here only IDNO and IDCANCEL stop the creation, while the template path above goes on only
    // for IDYES or ID_NOTSHOWN.
    if (removed == IDNO || removed == IDCANCEL)
        return false;
    if (!Project().CreateJavaApp(QStringLiteral("New Java App"), false))
        return false;
    TJavaTab *main = frame_.AddEmptyMainClassJavaTab();
    if (!main)
        return false;
    const int caret = main->GetMemo()->CaretPos();
    main->SaveFile(QString(), false, false);
    // The caret is restored after the save without clamping, since the text is not changed here.
    main->GetMemo()->SetCaretPos(caret);
    RenameJavaApp();
    return true;
}
