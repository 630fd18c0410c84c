/*
 * Shows two TRecentList collections, projects as list 0 and places as list 1, side by side. Mouse,
 * key, pop-up and tooltip input on them becomes opening, pinning or removing entries. Each list
 * index is 0 or 1 and picks the matching TRecentList, TPolyList and header. Every change goes
 * through the list's Arrange, and Rebuild then copies the result into fresh items;
 * PostArrangeLists defers that to the main thread so a burst of changes arranges once. Items keep
 * raw entry pointers, so EntryOf checks list membership before any use, and controls are cleared
 * before their lists are.
 */
#include "mainwindow/filepage/RecentPage.h"

#include "foundation/FileNames.h"
#include "foundation/GuiThread.h"
#include "foundation/LocalClock.h"
#include "foundation/MyRegistry.h"
#include "mainwindow/filepage/FilePagePictures.h"
#include "ui/kit/ButtonedItem.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

namespace {

// An entry item's tag is Kind * 10000 + EntryTag, so Tag % 10000 gives EntryTag back for every
// kind. For example, an entry of Kind 1 gets 10110, and 10110 % 10000 = 110. Placeholder and
// separator tags never pass that test.
enum { EntryTag = 110, PlaceholderTag = 100, SeparatorTag = 101 };

// The entry an item shows; the list owns the entry.
class TRecentEntryRef : public TItemObject {
public:
    // Holds only the pointer and does not keep the entry alive, which is why EntryOf checks that
    // the entry is still in a list.
    explicit TRecentEntryRef(TRecentFileObject *entry) : entry(entry) {}
    TRecentFileObject *entry;
};

// HTML-escapes the text and wraps it in a white-space:pre paragraph, so the tooltip neither wraps
// nor reads < or & as markup. An empty text gives an empty string, which QToolTip takes as a
// request to hide.
QString PlainTip(const QString &text)
{
    return text.isEmpty() ? QString() : QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

// Doubles each ampersand, so "R&D" becomes "R&&D". Captions go through this; descriptions and
// hints do not.
QString EscapeAmpersands(QString text) { return text.replace(u'&', QStringLiteral("&&")); }

} // namespace

// Builds the headers, both lists with their handlers and the shared pop-up, then rebuilds both
// lists from whatever the TRecentLists hold at this point.
TRecentPage::TRecentPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RecentPanel"));
    projectsHeader_ = new QLabel(QStringLiteral("Recent Projects"), this);
    placesHeader_ = new QLabel(QStringLiteral("Recent Places"), this);
    for (QLabel *header : {projectsHeader_, placesHeader_}) {
        QFont f = header->font();
        f.setBold(true);
        // Headers get a quarter more than the inherited size, so 9 pt becomes 11.25 pt.
        f.setPointSizeF(f.pointSizeF() * 1.25);
        header->setFont(f);
        header->setTextFormat(Qt::PlainText);
    }
    projectsHeader_->setObjectName(QStringLiteral("RecentProjectsHeader"));
    placesHeader_->setObjectName(QStringLiteral("RecentPlacesHeader"));
    projectsList_ = new TPolyList(this);
    projectsList_->setObjectName(QStringLiteral("RecentProjectsAVPL"));
    placesList_ = new TPolyList(this);
    placesList_->setObjectName(QStringLiteral("RecentPlacesAVPL"));
    for (TPolyList *list : {projectsList_, placesList_}) {
        // Order comes from Arrange, so reordering by drag is switched off.
        list->SetReorder(false);
        list->TransparentItems = true;
        list->setFocusPolicy(Qt::StrongFocus);
        list->setFrameShape(QFrame::NoFrame);
        // Both the list and its viewport are filtered: mouse, wheel and tooltip events arrive at
        // the viewport, while focus and enter/leave arrive at the list itself. ListOf maps either
        // one back to the list index.
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
        list->viewport()->setMouseTracking(true);
        // The handlers capture the index, not the control, and look the control up again through
        // ListControl.
        const int which = list == projectsList_ ? 0 : 1;
        // A left press on an entry's pin button toggles the pin; anywhere else on the entry opens
        // it. Presses on the placeholder, a separator or empty space find no entry and do nothing.
        list->OnMouseDown = [this, which](QObject *, Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint &pos) {
            if (button != Qt::LeftButton)
                return;
            TPolyList *control = ListControl(which);
            const int index = control->ItemAt(pos);
            auto *item = dynamic_cast<TImageTextButtonItem *>(control->Item(index));
            TRecentFileObject *entry = EntryOf(item);
            if (!entry)
                return;
            if (item->ButtonRect(control->ItemRect(index)).contains(pos))
                TogglePin(which, entry);
            else
                OpenEntry(which, entry);
        };
        // A handled key is set to 0 so that it counts as consumed.
        list->OnKeyDown = [this, which](QObject *, int &key, Qt::KeyboardModifiers mods) {
            TPolyList *control = ListControl(which);
            TRecentFileObject *entry = EntryOf(control->SelectedItem());
            switch (key) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                key = 0;
                if (entry)
                    OpenEntry(which, entry);
                break;
            case Qt::Key_Delete:
                key = 0;
                // Delete leaves pinned entries alone; the pop-up's Remove has no such check.
                if (entry && !entry->Stuck)
                    RemoveEntry(which, entry);
                break;
            case Qt::Key_Left:
            case Qt::Key_Right:
                // The pair is connected: the arrows move between the lists.
                if ((key == Qt::Key_Right) == (which == 0))
                    ListControl(1 - which)->setFocus(Qt::OtherFocusReason);
                // The arrow is swallowed in every case, including when it points away from the
                // other list.
                key = 0;
                break;
            case Qt::Key_Menu:
            case Qt::Key_F10:
                // The Menu key opens the pop-up by itself, while F10 needs Shift; a plain F10
                // passes on.
                if (key == Qt::Key_Menu || (mods & Qt::ShiftModifier)) {
                    key = 0;
                    const int index = control->SelectedIndex();
                    if (index >= 0)
                        ShowPopup(which, index, control->ItemRect(index).center());
                }
                break;
            default:
                break;
            }
        };
    }
    // Tab moves from projects to places.
    setTabOrder(projectsList_, placesList_);

    // A single pop-up serves both lists. ShowPopup records the list and the entry it was opened
    // for in popupList_ and popupEntry_, and the actions below read them.
    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("RecentPM"));
    openAction_ = popup_->addAction(QStringLiteral("&Open project"));
    openAction_->setObjectName(QStringLiteral("OpenProjectMI"));
    stickAction_ = popup_->addAction(QStringLiteral("&Stick to recent list"));
    stickAction_->setObjectName(QStringLiteral("StickToRecentMI"));
    removeAction_ = popup_->addAction(QStringLiteral("&Remove from recent list"));
    removeAction_->setObjectName(QStringLiteral("RemoveFromRecentMI"));
    removeUnstuckAction_ = popup_->addAction(QStringLiteral("Remove unsticked entries"));
    removeUnstuckAction_->setObjectName(QStringLiteral("RemoveUnstickedMI"));
    // RemoveEntry and RemoveUnstuck clear popupEntry_, so an action whose entry has already left
    // does nothing.
    connect(openAction_, &QAction::triggered, this, [this] {
        if (TRecentFileObject *entry = popupEntry_)
            OpenEntry(popupList_, entry);
    });
    connect(stickAction_, &QAction::triggered, this, [this] {
        if (TRecentFileObject *entry = popupEntry_)
            TogglePin(popupList_, entry);
    });
    connect(removeAction_, &QAction::triggered, this, [this] {
        if (TRecentFileObject *entry = popupEntry_)
            RemoveEntry(popupList_, entry);
    });
    // Acts on the whole list the pop-up was opened over, not on one entry.
    connect(removeUnstuckAction_, &QAction::triggered, this, [this] { RemoveUnstuck(popupList_); });

    Rebuild(0);
    Rebuild(1);
}

// Members are destroyed before the QWidget base deletes the child lists. Without these Clear
// calls, the items would outlive projects_ and places_.
TRecentPage::~TRecentPage()
{
    // The items refer to the lists' entries: they go first.
    projectsList_->Clear();
    placesList_->Clear();
}

// Returns 0 or 1 for a list or its viewport and -1 for anything else; eventFilter passes -1
// straight on to QWidget.
int TRecentPage::ListOf(const QObject *control) const
{
    if (control == projectsList_ || control == projectsList_->viewport())
        return 0;
    if (control == placesList_ || control == placesList_->viewport())
        return 1;
    return -1;
}

// ------------------------------------------------------------------ storage

void TRecentPage::Load()
{
    // With no registry nothing is read, but the page still counts as loaded and arranges.
    if (TMyRegistry *registry = GetMyRegistry()) {
        TLocalOffsets offsets;
        projects_.Load(*registry, &offsets);
        places_.Load(*registry, &offsets);
        AdoptOldGraphicsFolder(*registry);
    }
    // loaded_ gates Store: only lists that were loaded are written back.
    loaded_ = true;
    ArrangeLists();
}

void TRecentPage::AdoptOldGraphicsFolder(TMyRegistry &registry)
{
    // Before the graphics places, the picture dialogs kept their last folder
    // under a key of their own. It becomes a graphics place once and goes:
    // behind the places made since, which are newer than it. The key is
    // dropped only when the places holding it are stored.
    const QString key = QStringLiteral("GraphicsImport");
    const QString section = QStringLiteral("FilePath");
    // With the key absent, nothing is adopted and places_ is not stored here.
    if (!registry.ValueExists(key, section))
        return;
    const QString folder = registry.ReadFilePath(key, QString()).trimmed();
    // An empty folder, or one already among the graphics places, is not added again. The store and
    // key deletion below still run.
    if (!folder.isEmpty() && !places_.Find(TRecentList::KindGraphics, folder, false)) {
        // Finds the oldest valid graphics place: the candidate replaces oldest whenever oldest is
        // newer than it.
        const TRecentFileObject *oldest = nullptr;
        for (int i = 0; i < places_.Count(); ++i) {
            const TRecentFileObject *entry = places_.Entry(i);
            if (entry->Kind == TRecentList::KindGraphics && entry->IsValid() && (!oldest || oldest->IsNewerThan(*entry)))
                oldest = entry;
        }
        // One second before the oldest, so the adopted folder counts as older than every graphics
        // place; an oldest at 10:00:00 gives 09:59:59. With no graphics place the time is invalid,
        // and the adopted entry keeps what Add gave it.
        const QDateTime before = oldest ? oldest->TimeStamp().addSecs(-1) : QDateTime();
        if (TRecentFileObject *adopted = places_.Add(TRecentList::KindGraphics, folder); adopted && before.isValid()) {
            adopted->SetTimeStamp(before);
            adopted->UseOrder = 0;
        }
    }
    // If the store fails, the key stays for the next Load, where Find stops a second copy being
    // added.
    if (places_.Store(registry))
        registry.DeleteKey(key, section);
}

void TRecentPage::Store()
{
    // Arranged first, so what gets stored is the arranged list.
    ArrangeLists();
    for (int list : {0, 1}) {
        if (loaded_ && GetMyRegistry())
            List(list).Store(*GetMyRegistry());
        // The control is cleared before its list, so no item keeps a pointer to a freed entry.
        ListControl(list)->Clear();
        List(list).Clear();
    }
    loaded_ = false;
    // Rebuilt so the controls match the emptied lists.
    Rebuild(0);
    Rebuild(1);
}

// -------------------------------------------------------------- arrangement

void TRecentPage::ArrangeList(int list)
{
    // arranging_ makes TogglePin do nothing while Rebuild replaces the items.
    arranging_ = true;
    // Arrange is given the list's own Maximum.
    List(list).Arrange(List(list).Maximum());
    if (list == 0)
        recentProjectCount_ = projects_.ShownCount();
    Rebuild(list);
    arranging_ = false;
}

void TRecentPage::ArrangeLists()
{
    // Cleared first. A posted call that runs after a direct ArrangeLists then finds nothing to do,
    // and the next change can post again.
    arrangePosted_ = false;
    ArrangeList(0);
    ArrangeList(1);
}

void TRecentPage::PostArrangeLists()
{
    // At most one arrangement is pending, and all changes made meanwhile share it.
    if (arrangePosted_)
        return;
    arrangePosted_ = true;
    // The QPointer covers the case where the page is destroyed before the call runs.
    QPointer<TRecentPage> self(this);
    PostMainThreadCall([self] {
        if (self && self->arrangePosted_)
            self->ArrangeLists();
    });
}

// Recreates every item from the TRecentList and keeps the selection by entry: the selected entry
// is noted before Clear and found again by pointer.
void TRecentPage::Rebuild(int list)
{
    TPolyList *control = ListControl(list);
    const TRecentList &entries = List(list);
    const TRecentFileObject *selected = EntryOf(control->SelectedItem());
    const qreal ratio = devicePixelRatioF();
    control->BeginUpdate();
    control->Clear();
    int reselect = -1;
    // An empty list gets one grey, unselectable placeholder.
    if (entries.ShownCount() == 0) {
        auto *placeholder = control->AddItem<TTextItem>();
        placeholder->Tag = PlaceholderTag;
        placeholder->Selectable = false;
        placeholder->Caption = list == 0 ? QStringLiteral("No recent projects to display")
                                         : QStringLiteral("No recent places to display");
        placeholder->CaptionColor = QColor(0x70, 0x70, 0x70);
    }
    for (int i = 0; i < entries.ShownCount(); ++i) {
        // The separator goes before the entry at SeparatorPosition, so position 2 gives entry,
        // entry, separator, entry. A position outside 0..ShownCount-1 adds none.
        if (i == entries.SeparatorPosition()) {
            auto *separator = control->AddItem<TSeparatorItem>();
            separator->Tag = SeparatorTag;
        }
        TRecentFileObject *entry = entries.Entry(i);
        // A null entry ends the list early.
        if (!entry)
            break;
        auto *item = control->AddItem<TImageTextButtonItem>();
        item->Tag = entry->Kind * 10000 + EntryTag;
        item->Height = 44;
        item->Bold = true;
        // The projects list always uses the project picture. Places use the graphics-folder
        // picture for Kind 1 and the project-folder picture otherwise.
        item->Picture = FilePagePicture(list == 0 ? QStringLiteral("Project")
                                                  : entry->Kind == 1 ? QStringLiteral("GraphicsFolder")
                                                                     : QStringLiteral("ProjectFolder"),
                                        item->PictureSize, ratio);
        item->ButtonVisible = true;
        item->ButtonPressed = entry->Stuck;
        item->ButtonPicture = FilePagePicture(entry->Stuck ? QStringLiteral("PinOn") : QStringLiteral("PinOff"), 20, ratio);
        item->ButtonHint = PinHint(list, entry->Kind, entry->Stuck);
        // ElideItem shortens the caption and description before each draw, while the hint keeps
        // the full path for the tooltip.
        item->Caption = EscapeAmpersands(entry->FileName);
        item->Description = entry->DisplayFolder;
        item->Hint = entry->Path;
        item->SetItemObject(std::make_unique<TRecentEntryRef>(entry));
        // Eliding at draw time makes the text follow the current item width after Relayout.
        item->OnItemStartDraw = [this](TPolyItem *it) { ElideItem(it); };
        // Count() - 1 is the index of the item just added. It includes separators, so it matches
        // the control rather than the list.
        if (entry == selected)
            reselect = control->Count() - 1;
    }
    control->EndUpdate();
    if (reselect >= 0)
        control->SelectItem(reselect);
    control->viewport()->update();
}

// The width is the item width less TextRoom and another 40, so 300 - 60 - 40 = 200. The caption is
// elided in bold, matching Bold from Rebuild, and the description in the list font. A negative
// width becomes 0. Ampersands are doubled after eliding, so they do not use up width.
void TRecentPage::ElideItem(TPolyItem *item)
{
    auto *buttoned = dynamic_cast<TImageTextButtonItem *>(item);
    TRecentFileObject *entry = EntryOf(item);
    if (!buttoned || !entry || !item->List())
        return;
    const int width = item->List()->ItemRect(item->Index()).width() - buttoned->TextRoom() - 40;
    const QFontMetrics normal(item->List()->font());
    QFont boldFont = item->List()->font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    item->Caption = EscapeAmpersands(bold.elidedText(entry->FileName, Qt::ElideRight, std::max(0, width)));
    item->Description = normal.elidedText(entry->DisplayFolder, Qt::ElideRight, std::max(0, width));
}

// ------------------------------------------------------------------ queries

TRecentFileObject *TRecentPage::EntryOf(const TPolyItem *item) const
{
    // Rejects items whose tag is not an entry tag, such as the placeholder and separators.
    if (!item || item->Tag % 10000 != EntryTag)
        return nullptr;
    auto *ref = dynamic_cast<TRecentEntryRef *>(item->ItemObject());
    if (!ref)
        return nullptr;
    // Only an entry still held by one of the lists counts.
    for (const TRecentList *list : {&projects_, &places_})
        for (int i = 0; i < list->Count(); ++i)
            if (list->Entry(i) == ref->entry)
                return ref->entry;
    return nullptr;
}

// Scans the control in order and returns the first item whose live entry is this one, or null.
TImageTextButtonItem *TRecentPage::ItemOf(int list, const TRecentFileObject *entry) const
{
    TPolyList *control = ListControl(list);
    for (int i = 0; i < control->Count(); ++i) {
        auto *item = dynamic_cast<TImageTextButtonItem *>(control->Item(i));
        if (item && EntryOf(item) == entry)
            return item;
    }
    return nullptr;
}

// Only kinds 0 and 1 are accepted, and any other throws. Both give the documents folder.
QString TRecentPage::GetDefaultPath(int kind)
{
    if (kind != 0 && kind != 1)
        throw std::runtime_error("Internal error: GetDefaultPath() - invalid item type");
    return GetMyDocumentsFolder();
}

// The newest place of the kind counts only while it is still a directory; otherwise the documents
// folder is returned. A missing trailing slash is added, so "a/b" gives "a/b/".
QString TRecentPage::GetRecentFolder(int kind) const
{
    const TRecentFileObject *newest = places_.Newest(kind);
    if (!newest || !QFileInfo(newest->Path).isDir())
        return GetDefaultPath(kind);
    return newest->Path.endsWith(u'/') ? newest->Path : newest->Path + u'/';
}

QString TRecentPage::GetMostRecentProject() const
{
    const TRecentFileObject *newest = projects_.Newest(TRecentList::KindProject);
    return newest ? newest->Path : QString();
}

// Trailing slashes are removed but a lone "/" is kept, so "a/b//" becomes "a/b". An empty path is
// ignored.
void TRecentPage::AddRecentProject(const QString &path)
{
    QString clean = path;
    while (clean.size() > 1 && clean.endsWith(u'/'))
        clean.chop(1);
    if (clean.isEmpty())
        return;
    if (TRecentFileObject *found = projects_.Find(TRecentList::KindProject, clean, true)) {
        // A place the user removed is not brought back.
        places_.Find(TRecentList::KindProject, found->Folder, true);
    } else if (TRecentFileObject *added = projects_.Add(TRecentList::KindProject, clean)) {
        // A new project also records its folder as a project place.
        places_.Add(TRecentList::KindProject, added->Folder);
    }
    // Posted, so several additions in one event rebuild only once.
    PostArrangeLists();
}

// Trims slashes the same way as AddRecentProject, so both find the same entry. RemoveEntry
// arranges at once rather than posting.
void TRecentPage::RemoveRecentProject(const QString &path)
{
    QString clean = path;
    while (clean.size() > 1 && clean.endsWith(u'/'))
        clean.chop(1);
    if (TRecentFileObject *found = projects_.Find(TRecentList::KindProject, clean, false))
        RemoveEntry(TRecentList::Projects, found);
}

void TRecentPage::AddRecentGraphicsFolder(const QString &folder)
{
    // The folder is stored as given, without the slash trimming that projects get.
    places_.Add(TRecentList::KindGraphics, folder);
    PostArrangeLists();
}

// ------------------------------------------------------------------ actions

void TRecentPage::OpenEntry(int list, TRecentFileObject *entry)
{
    // Path and kind are copied first, so they stay valid whatever the callback does to the lists.
    if (!entry)
        return;
    const QString path = entry->Path;
    const int kind = entry->Kind;
    const QString folder = path.endsWith(u'/') ? path : path + u'/';
    // A project opens by its path. Places open as folders with a trailing slash: graphics places
    // through OnOpenGraphicsFolder and the others through OnOpenProject. A missing callback does
    // nothing.
    if (list == 0) {
        if (OnOpenProject)
            OnOpenProject(path);
    } else if (kind == TRecentList::KindGraphics) {
        if (OnOpenGraphicsFolder)
            OnOpenGraphicsFolder(folder);
    } else if (OnOpenProject) {
        OnOpenProject(folder);
    }
}

void TRecentPage::TogglePin(int list, TRecentFileObject *entry)
{
    // Ignored during ArrangeList, whose Rebuild replaces the items.
    if (arranging_ || !entry)
        return;
    entry->Stuck = !entry->Stuck;
    // Only this item's button and hint change now; any move of the entry waits for the posted
    // arrangement.
    if (TImageTextButtonItem *item = ItemOf(list, entry)) {
        item->ButtonPressed = entry->Stuck;
        item->ButtonHint = PinHint(list, entry->Kind, entry->Stuck);
        ListControl(list)->viewport()->update();
    }
    PostArrangeLists();
}

void TRecentPage::RemoveEntry(int list, TRecentFileObject *entry)
{
    // Clearing popupEntry_ stops a later pop-up action from using the removed entry.
    if (popupEntry_ == entry)
        popupEntry_ = nullptr;
    // The items refer to the entry: rebuild before anything draws again.
    if (List(list).Remove(entry))
        ArrangeList(list);
}

void TRecentPage::RemoveUnstuck(int list)
{
    // Dropped whatever happens, since the pop-up entry may be among those removed.
    popupEntry_ = nullptr;
    // Rebuilt only when at least one entry left.
    if (List(list).RemoveUnstuck() > 0)
        ArrangeList(list);
}

QString TRecentPage::PinHint(int list, int kind, bool stuck)
{
    if (list == 0)
        return stuck ? QStringLiteral("Unstick this document from the Recent Projects list")
                     : QStringLiteral("Stick this document to the Recent Projects list");
    // Kind 1 is named graphics and every other kind project.
    const QString what = kind == 1 ? QStringLiteral("graphics") : QStringLiteral("project");
    return stuck ? QStringLiteral("Unstick this %1 path from the Recent Places list").arg(what)
                 : QStringLiteral("Stick this %1 path to the Recent Places list").arg(what);
}

// An index of -1, or one pointing at an item without an entry, opens nothing and leaves the
// selection as it is.
void TRecentPage::ShowPopup(int list, int index, const QPoint &pos, bool exec)
{
    TPolyList *control = ListControl(list);
    TRecentFileObject *entry = EntryOf(control->Item(index));
    if (!entry)
        return;
    popupList_ = list;
    popupEntry_ = entry;
    if (list == 0)
        openAction_->setText(QStringLiteral("&Open project"));
    else
        openAction_->setText(entry->Kind == 1 ? QStringLiteral("&Open graphics folder")
                                              : QStringLiteral("&Open project folder"));
    stickAction_->setText(entry->Stuck ? QStringLiteral("&Unstick from recent list")
                                       : QStringLiteral("&Stick to recent list"));
    // Remove unsticked is enabled only while the list has an unpinned entry.
    removeUnstuckAction_->setEnabled(List(list).HasUnstuck());
    // The item is selected, so the pop-up's target is visible.
    control->SelectItem(index);
    // exec blocks, so the chosen action runs before ShowPopup returns.
    if (exec)
        popup_->exec(control->viewport()->mapToGlobal(pos));
}

// ------------------------------------------------------------------- layout

int TRecentPage::SpacerWidth() const { return 20; }

// Each column gets half of what is left after the spacer, and at least 1. A width of 820 gives
// (820 - 20) / 2 = 400 per column, with places starting at 420. Headers are the label height plus
// 8, at least 24, and the lists take the rest of the height.
void TRecentPage::Relayout(int pageWidth, int height)
{
    const int half = std::max(1, (pageWidth - SpacerWidth()) / 2);
    const int headerHeight = std::max(24, projectsHeader_->sizeHint().height() + 8);
    const int listHeight = std::max(1, height - headerHeight);
    projectsHeader_->setGeometry(0, 0, half, headerHeight);
    projectsList_->setGeometry(0, headerHeight, half, listHeight);
    placesHeader_->setGeometry(half + SpacerWidth(), 0, half, headerHeight);
    placesList_->setGeometry(half + SpacerWidth(), headerHeight, half, listHeight);
}

// ------------------------------------------------------------------- events

bool TRecentPage::eventFilter(QObject *watched, QEvent *event)
{
    const int list = ListOf(watched);
    if (list < 0)
        return QWidget::eventFilter(watched, event);
    TPolyList *control = ListControl(list);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A right press on the viewport opens the pop-up at once and is eaten; the matching
        // release and the ContextMenu event are eaten too.
        if (watched == control->viewport() && mouse->button() == Qt::RightButton) {
            const QPoint pos = mouse->position().toPoint();
            ShowPopup(list, control->ItemAt(pos), pos);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
            return true;
        break;
    case QEvent::ContextMenu:
        return true; // the press has opened it already
    // Over the pin button the pin hint shows, and elsewhere on the item the path. Off any entry
    // item the tooltip is hidden and the event eaten.
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = control->ItemAt(help->pos());
        auto *item = dynamic_cast<TImageTextButtonItem *>(control->Item(index));
        if (!item) {
            QToolTip::hideText();
            return true;
        }
        const bool overButton = item->ButtonRect(control->ItemRect(index)).contains(help->pos());
        // Paths are outside text: never mark-up.
        QToolTip::showText(help->globalPos(), PlainTip(overButton ? item->ButtonHint : item->Hint), control->viewport());
        return true;
    }
    case QEvent::Wheel: {
        if (watched != control->viewport())
            break;
        auto *wheel = static_cast<QWheelEvent *>(event);
        // Always eaten on the viewport, so it never reaches a parent. One notch of 120 scrolls by
        // -24 when the scroll bar shows, and does nothing otherwise.
        wheel->accept();
        // Nothing behind the list scrolls; with a scroll bar a notch moves a fifth.
        if (control->verticalScrollBar()->isVisible())
            control->ScrollBy(-wheel->angleDelta().y() / 5);
        return true;
    }
    case QEvent::Enter:
        // Enter and Leave count only on the list widget, not its viewport.
        if (watched == control) {
            SetRibbonHintWidth(-3);
            if (OnListEntered)
                OnListEntered();
        }
        break;
    case QEvent::Leave:
        if (watched == control)
            SetRibbonHintWidth(-1);
        break;
    case QEvent::FocusIn:
        // When focus arrives with no selection, the first selectable item that accepts selection
        // is selected, so keys have a target. The placeholder is skipped because it is not
        // selectable.
        if (watched == control && !control->SelectedItem()) {
            for (int i = 0; i < control->Count(); ++i)
                if (control->Item(i)->IsSelectable() && control->SelectItem(i))
                    break;
        }
        break;
    default:
        break;
    }
    // Every event that is not eaten goes on to QWidget.
    return QWidget::eventFilter(watched, event);
}
