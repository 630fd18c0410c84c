/*
 * Provides the right column of the New page. A header holds the title, Back/Forward/Home, a
 * section label and "Show All". A splitter places a description viewer above the main list, and a
 * one-item list holds the Open button. The main list keeps every item at once: three home items,
 * gallery entry items inserted by SetEntries, and a trailing "No items to display" placeholder.
 * ShowBrowser switches views only by setting each item's Visible from its Level, which Classify
 * first reassigns against the current selection. Clicks, Enter, double clicks and Open all end in
 * ItemActivated or OpenSelectedProject, which call OnCreateNew or OnOpenEntry.
 */
#include "mainwindow/filepage/ProjectBrowser.h"

#include "foundation/GuiThread.h"
#include "mainwindow/filepage/DescriptionViewer.h"
#include "project/PanelsAndControllers.h"
#include "mainwindow/filepage/FilePagePictures.h"
#include "ui/kit/ButtonedItem.h"
#include "ui/kit/PolyList.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// An entry item's link to its gallery entry (owned by the browser).
class TEntryObject : public TItemObject {
public:
    explicit TEntryObject(const TProjectObject *e) : entry(e) {}
    // Not owned: entries_ owns the entries, which is why the destructor and SetEntries remove the
    // items before the entries go.
    const TProjectObject *entry;
};

bool IsEntryLevel(int level)
{
    // The four entry levels are matching and other, for demos and for samples. Home and
    // placeholder levels are excluded.
    return level == TProjectBrowser::DemoLevel || level == TProjectBrowser::DemoOtherLevel ||
           level == TProjectBrowser::SampleLevel || level == TProjectBrowser::SampleOtherLevel;
}

int LevelOf(const TPolyItem *item)
{
    // A null item or one of another type gives -1, which matches no level.
    auto *b = dynamic_cast<const TImageTextButtonItem *>(item);
    return b ? b->Level : -1;
}

} // namespace

TProjectBrowser::TProjectBrowser(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NewProjectInfoPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    // Header: the title, then the way back and forth.
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("NewProjectInfoHeaderAVPL"));
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(2);
    title_ = new QLabel(header);
    title_->setObjectName(QStringLiteral("NewProjectAvailableTitleISI"));
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    headerLayout->addWidget(title_);
    auto *navigation = new QHBoxLayout();
    navigation->setSpacing(2);
    // Captures the navigation row by reference, so the buttons appear in call order: Back,
    // Forward, then Home.
    const auto makeButton = [&](const char *name, const QString &text, QStyle::StandardPixmap icon, const QString &hint) {
        auto *b = new QToolButton(header);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(hint);
        b->setAutoRaise(true);
        navigation->addWidget(b);
        return b;
    };
    back_ = makeButton("ProjectBackAGB", QStringLiteral("Back"), QStyle::SP_ArrowBack, QStringLiteral("Back"));
    forward_ = makeButton("ProjectForwardAGB", QStringLiteral("Forward"), QStyle::SP_ArrowForward,
                          QStringLiteral("Forward"));
    home_ = makeButton("ProjectHomeAGB", QStringLiteral("Home"), QStyle::SP_DirHomeIcon, QStringLiteral("Home"));
    home_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    section_ = new QLabel(header);
    section_->setObjectName(QStringLiteral("NewProjectSectionLabel"));
    navigation->addWidget(section_);
    navigation->addStretch(1);
    showAll_ = new QCheckBox(QStringLiteral("Show All"), header);
    showAll_->setObjectName(QStringLiteral("ShowAllProjectsCB"));
    showAll_->setToolTip(QStringLiteral("Show all projects regardless your panel or controller selection"));
    navigation->addWidget(showAll_);
    headerLayout->addLayout(navigation);
    layout->addWidget(header);

    // The description above the list, resizable between them.
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName(QStringLiteral("RightAdvSplitter"));
    splitter_->setToolTip(
        QStringLiteral("Drag to resize the viewer above or double click to set to the default size"));
    viewer_ = new TDescriptionViewer(splitter_);
    viewer_->setObjectName(QStringLiteral("RightHTMLViewer"));
    viewer_->setMinimumHeight(1);
    viewer_->setMaximumHeight(200);
    list_ = new TPolyList(splitter_);
    list_->setObjectName(QStringLiteral("NewProjectInfoAVPL"));
    list_->SetReorder(false);
    list_->TransparentItems = true;
    list_->setFocusPolicy(Qt::StrongFocus);
    splitter_->addWidget(viewer_);
    splitter_->addWidget(list_);
    // The viewer keeps its size while the list takes any extra height; the viewer is also capped
    // at 200 pixels above.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({150, 300});
    layout->addWidget(splitter_, 1);

    openList_ = new TPolyList(this);
    openList_->setObjectName(QStringLiteral("OpenButtonAPL"));
    openList_->SetReorder(false);
    openList_->TransparentItems = true;
    auto *open = openList_->AddItem<TImageTextButtonItem>();
    open->Tag = 1;
    open->Height = 40;
    open->Caption = QStringLiteral("Open the selected project");
    open->ButtonVisible = true;
    open->ButtonCaption = QStringLiteral("&Open");
    open->ButtonWidth = 75;
    // Fits exactly the one Open item plus the list's margins and 4 pixels.
    openList_->setFixedHeight(open->Height + openList_->TopMargin + openList_->BottomMargin + 4);
    layout->addWidget(openList_);

    AddHomeItem(CreateNewTag, QStringLiteral("Create a new empty project"),
                QStringLiteral("For the panel or controller chosen on the left"), QStringLiteral("Create Ne&w"),
                QStringLiteral("Project"));
    AddHomeItem(DemosTag, QStringLiteral("Browse for demo projects"),
                QStringLiteral("Ready-made projects that show what a panel can do"), QStringLiteral("&Demos"),
                QStringLiteral("Folder"));
    AddHomeItem(SamplesTag, QStringLiteral("Browse for sample projects"),
                QStringLiteral("Small projects to start from"), QStringLiteral("&Samples"), QStringLiteral("Folder"));
    // Created last and kept last: SetEntries inserts entries just before it. It stays hidden until
    // a view shows nothing, and ShowBrowser fills in its text.
    auto *none = list_->AddItem<TImageTextButtonItem>();
    none->Tag = NoItemsTag;
    none->Level = NoItemsLevel;
    none->Caption = QStringLiteral("No items to display");
    none->Height = 48; // room for the line that says why
    none->Selectable = false;
    none->Visible = false;

    connect(back_, &QToolButton::clicked, this, [this] { ShowBrowser(ViewHome, false); });
    connect(home_, &QToolButton::clicked, this, [this] { ShowBrowser(ViewHome, false); });
    // Forward returns to the last demo or sample view. UpdateNavigation enables it only at home
    // after a browse.
    connect(forward_, &QToolButton::clicked, this, [this] {
        if (lastBrowsed_ != ViewNone)
            ShowBrowser(lastBrowsed_, false);
    });
    connect(showAll_, &QCheckBox::toggled, this, [this] {
        // Only re-filters a demo or sample view. At home, the box is read on the next browse.
        if (view_ == ViewDemos || view_ == ViewSamples)
            ShowBrowser(view_, true);
    });
    // Home items and the placeholder have no entry, so ShowDescription ignores them.
    connect(list_, &TPolyList::selectionChanged, this, [this](int index) { ShowDescription(list_->Item(index)); });
    list_->OnMouseDown = [this](QObject *, Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint &pos) {
        if (button != Qt::LeftButton)
            return;
        TPolyItem *item = list_->Item(list_->ItemAt(pos));
        // Only home items act on a single click; entries need a double click, Enter or Open.
        if (item && LevelOf(item) == HomeLevel) {
            // After the click is handled: the action may replace the page.
            QPointer<TProjectBrowser> self(this);
            const int tag = item->Tag;
            PostMainThreadCall([self, tag] {
                if (!self)
                    return;
                // The item is found again by tag because the list may have changed before the
                // posted call runs.
                for (int i = 0; i < self->list_->Count(); ++i)
                    if (self->list_->Item(i)->Tag == tag)
                        self->ItemActivated(self->list_->Item(i));
            });
        }
    };
    list_->OnKeyDown = [this](QObject *, int &key, Qt::KeyboardModifiers) {
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return;
        // Clearing the key consumes Enter so the list does not handle it too.
        key = 0;
        ItemActivated(list_->SelectedItem());
    };
    list_->viewport()->installEventFilter(this);
    openList_->OnMouseDown = [this](QObject *, Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint &pos) {
        // Index 0 is the Open list's only item.
        if (button == Qt::LeftButton && openList_->ItemAt(pos) == 0) {
            QPointer<TProjectBrowser> self(this);
            PostMainThreadCall([self] {
                if (self)
                    self->OpenSelectedProject();
            });
        }
    };
    // Starts on the home view with "Show All" unticked.
    Reset();
}

TProjectBrowser::~TProjectBrowser()
{
    // The items point at the entries: they go first.
    list_->Clear();
}

int TProjectBrowser::WholeWidth(bool withDescriptions) const
{
    // The placeholder is left out, so its explanatory text does not widen the column. Frame,
    // spacing, scroll bar and layout margins are added to the widest item.
    int widest = 0;
    for (int i = 0; i < list_->Count(); ++i)
        if (auto *item = dynamic_cast<TImageTextButtonItem *>(list_->Item(i)); item && item->Tag != NoItemsTag)
            widest = std::max(widest, item->WholeWidth(list_->font(), withDescriptions));
    const int frame = 2 * list_->frameWidth() + list_->HorizontalSpacing * 2;
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_);
    const int margins = layout() ? layout()->contentsMargins().left() + layout()->contentsMargins().right() : 0;
    return widest + frame + scrollBar + margins;
}

TImageTextButtonItem *TProjectBrowser::AddHomeItem(int tag, const QString &caption, const QString &description,
                                                   const QString &button, const QString &picture)
{
    auto *item = list_->AddItem<TImageTextButtonItem>();
    item->Tag = tag;
    item->Level = HomeLevel;
    item->Height = 48;
    item->Bold = true;
    item->Caption = caption;
    item->Description = description;
    item->ButtonVisible = true;
    item->ButtonCaption = button;
    item->ButtonWidth = 90;
    item->Picture = FilePagePicture(picture, item->PictureSize, devicePixelRatioF());
    return item;
}

void TProjectBrowser::SetCatalogue(const TPanelsAndControllers *catalogue)
{
    catalogue_ = catalogue;
    viewer_->SetStandInPicture(catalogue ? catalogue->ImageNameMissing : QString());
}

void TProjectBrowser::SetEntries(std::vector<std::unique_ptr<TProjectObject>> entries)
{
    list_->BeginUpdate();
    // Walks backwards so the removals do not shift indexes still to be visited. The old items are
    // removed before entries_ is replaced, because they point into the old entries.
    for (int i = list_->Count() - 1; i >= 0; --i)
        if (IsEntryLevel(LevelOf(list_->Item(i))))
            list_->RemoveItem(i);
    entries_ = std::move(entries);
    // Entries go before "No items to display".
    int at = list_->Count() - 1;
    for (const auto &entry : entries_) {
        auto item = std::make_unique<TImageTextButtonItem>();
        item->Tag = EntryTag;
        // A provisional level; Classify sets the matching or other level when a view is shown.
        item->Level = entry->Category == GALLERY_CATEGORY_DEMO ? DemoLevel : SampleLevel;
        item->Height = 36;
        // An ampersand in a gallery caption is doubled so that it shows as itself and not as a
        // mnemonic marker.
        item->Caption = QString(entry->Caption).replace(u'&', QStringLiteral("&&"));
        item->Description = entry->Category == GALLERY_CATEGORY_DEMO ? QStringLiteral("Demo project")
                                                                     : QStringLiteral("Sample project");
        item->Picture = FilePagePicture(QStringLiteral("Project"), item->PictureSize, devicePixelRatioF());
        item->Visible = false;
        item->SetItemObject(std::make_unique<TEntryObject>(entry.get()));
        list_->InsertItem(at++, std::move(item));
    }
    list_->EndUpdate();
    // A visible demo or sample view is refreshed so the new entries appear at once.
    if (view_ == ViewDemos || view_ == ViewSamples)
        ShowBrowser(view_, true);
}

void TProjectBrowser::SetSelection(const TGallerySelection &selection)
{
    selection_ = selection;
    if (view_ == ViewDemos || view_ == ViewSamples)
        ShowBrowser(view_, true);
}

const TProjectObject *TProjectBrowser::EntryOf(const TPolyItem *item) const
{
    auto *object = item ? dynamic_cast<TEntryObject *>(item->ItemObject()) : nullptr;
    return object ? object->entry : nullptr;
}

void TProjectBrowser::Reset()
{
    lastBrowsed_ = ViewNone;
    // The blocker keeps the untick from triggering a refresh. view_ is cleared so ShowBrowser does
    // not skip the home view as already shown.
    const QSignalBlocker block(showAll_);
    showAll_->setChecked(false);
    view_ = ViewNone;
    ShowBrowser(ViewHome, false);
}

void TProjectBrowser::Classify(int view, int &matching, int &others)
{
    // Counts only entries of the view's category. For example, with 5 demos of which 3 suit the
    // selection, matching is 3, others is 2, and the 2 get DemoOtherLevel.
    matching = others = 0;
    const bool demos = view == ViewDemos;
    for (int i = 0; i < list_->Count(); ++i) {
        auto *item = dynamic_cast<TImageTextButtonItem *>(list_->Item(i));
        const TProjectObject *entry = EntryOf(item);
        if (!entry || (entry->Category == GALLERY_CATEGORY_DEMO) != demos)
            continue;
        const bool suits = GalleryEntryMatches(entry->Attributes, selection_);
        item->Level = demos ? (suits ? DemoLevel : DemoOtherLevel) : (suits ? SampleLevel : SampleOtherLevel);
        ++(suits ? matching : others);
    }
}

void TProjectBrowser::ShowBrowser(int view, bool refresh)
{
    // Revisiting the same view without refresh does nothing. Home has nothing to refilter, so
    // refreshing it is skipped.
    if (view == view_ && !refresh)
        return;
    if (view == ViewHome && refresh)
        return;
    view_ = view;
    list_->BeginUpdate();
    if (view == ViewHome) {
        for (int i = 0; i < list_->Count(); ++i)
            list_->Item(i)->Visible = LevelOf(list_->Item(i)) == HomeLevel;
        list_->EndUpdate();
        list_->Unselect();
        viewer_->hide();
        openList_->hide();
        title_->setText(QStringLiteral("Create or browse"));
        section_->clear();
        section_->hide();
        showAll_->hide();
        UpdateNavigation();
        return;
    }
    int matching = 0, others = 0;
    Classify(view, matching, others);
    // A refresh keeps the title and section and only drops the selection, which may now be hidden.
    if (refresh)
        list_->Unselect();
    else {
        title_->setText(view == ViewDemos ? QStringLiteral("Browse Demo Project Files")
                                          : QStringLiteral("Browse Sample Project Files"));
        section_->setText(view == ViewDemos ? QStringLiteral("Demos") : QStringLiteral("Samples"));
        section_->show();
    }
    const bool all = showAll_->isChecked();
    const int shownLevel = view == ViewDemos ? DemoLevel : SampleLevel;
    const int otherLevel = view == ViewDemos ? DemoOtherLevel : SampleOtherLevel;
    int shown = 0;
    for (int i = 0; i < list_->Count(); ++i) {
        TPolyItem *item = list_->Item(i);
        const int level = LevelOf(item);
        // With "Show All", entries that do not suit the selection are shown as well.
        item->Visible = level == shownLevel || (all && level == otherLevel);
        if (item->Visible)
            ++shown;
    }
    for (int i = 0; i < list_->Count(); ++i)
        if (LevelOf(list_->Item(i)) == NoItemsLevel) {
            auto *none = static_cast<TImageTextButtonItem *>(list_->Item(i));
            none->Visible = shown == 0;
            // matching plus others being 0 means the category has no entries at all, as opposed to
            // none that suit.
            SayWhyNothingIsShown(*none, view == ViewDemos, matching + others == 0);
        }
    list_->EndUpdate();
    SortShownEntries();
    viewer_->setVisible(shown > 0);
    openList_->setVisible(shown > 0);
    // The first shown entry is selected and described, so Open always has a target when entries
    // are visible.
    if (shown > 0) {
        for (int i = 0; i < list_->Count(); ++i) {
            if (list_->Item(i)->IsSelectable() && IsEntryLevel(LevelOf(list_->Item(i)))) {
                list_->SelectItem(i);
                ShowDescription(list_->Item(i));
                break;
            }
        }
    }
    // Remembered for Forward.
    lastBrowsed_ = view;
    showAll_->show();
    UpdateNavigation();
}

// An empty list says why and what to do: a user who finds no demo learns
// that none is installed and how demos get there.
void TProjectBrowser::SayWhyNothingIsShown(TImageTextButtonItem &none, bool demos, bool noneInstalled)
{
    const QString kind = demos ? QStringLiteral("demo") : QStringLiteral("sample");
    if (noneInstalled) {
        none.Caption = QStringLiteral("No %1 projects are installed").arg(kind);
        none.Description = QStringLiteral("An installation with %1s puts them into Data/Projects/Info.").arg(kind);
    } else {
        none.Caption = QStringLiteral("No %1 project for the chosen panel or controller").arg(kind);
        none.Description = QStringLiteral("Tick \"Show All\" to see those of other controllers.");
    }
}

void TProjectBrowser::SortShownEntries()
{
    // The shown entries by ascending order, in the places they occupy.
    std::vector<int> places;
    // Sorts only the visible entries by Order, in the positions they already occupy, so hidden
    // items stay where they are.
    for (int i = 0; i < list_->Count(); ++i)
        if (list_->Item(i)->Visible && EntryOf(list_->Item(i)))
            places.push_back(i);
    if (places.size() < 2)
        return;
    // Selection sort. With MoveItem taking an item from one index to another, the first move puts
    // the best item at places[k] and pushes the old one down by one. The second move takes that
    // one to places[best], so the two are exchanged.
    for (size_t k = 0; k < places.size(); ++k) {
        size_t best = k;
        for (size_t j = k + 1; j < places.size(); ++j)
            if (EntryOf(list_->Item(places[j]))->Order < EntryOf(list_->Item(places[best]))->Order)
                best = j;
        if (best != k) {
            list_->MoveItem(places[best], places[k]);
            list_->MoveItem(places[k] + 1, places[best]);
        }
    }
}

void TProjectBrowser::UpdateNavigation()
{
    const bool home = view_ == ViewHome;
    home_->setEnabled(!home);
    back_->setEnabled(!home);
    // Forward is enabled only at home, and only after some demo or sample view has been shown.
    forward_->setEnabled(home && lastBrowsed_ != ViewNone);
}

QStringList TProjectBrowser::ShownCaptions() const
{
    QStringList shown;
    // Includes every visible item, home items and placeholder as well as entries.
    for (int i = 0; i < list_->Count(); ++i)
        if (list_->Item(i)->Visible)
            shown << list_->Item(i)->ShownCaption();
    return shown;
}

QStringList TProjectBrowser::ShownDescriptions() const
{
    QStringList shown;
    for (int i = 0; i < list_->Count(); ++i)
        if (auto *item = dynamic_cast<TImageTextButtonItem *>(list_->Item(i)); item && item->Visible)
            shown << item->Description;
    return shown;
}

bool TProjectBrowser::SelectEntry(const QString &caption)
{
    for (int i = 0; i < list_->Count(); ++i) {
        TPolyItem *item = list_->Item(i);
        // Only visible entries count; the first one whose shown caption matches is selected.
        if (item->Visible && EntryOf(item) && item->ShownCaption() == caption)
            return list_->SelectItem(i);
    }
    return false;
}

void TProjectBrowser::ShowDescription(const TPolyItem *item)
{
    const TProjectObject *entry = EntryOf(item);
    if (!entry)
        return;
    // Shows the picture of the entry's lowest chip and its HTML page, with defaultPage_ passed as
    // well.
    viewer_->SetDrawnPicture(ControllerChipPicture(catalogue_, entry->Attributes.MinChipId));
    viewer_->ShowPage(entry->HTMLDescriptionFileName, defaultPage_);
}

void TProjectBrowser::ItemActivated(TPolyItem *item)
{
    if (!item)
        return;
    switch (item->Tag) {
    case CreateNewTag:
        // OnCreateNew is optional; without it, the create item does nothing.
        if (OnCreateNew)
            OnCreateNew();
        return;
    case DemosTag:
        ShowBrowser(ViewDemos, false);
        return;
    case SamplesTag:
        ShowBrowser(ViewSamples, false);
        return;
    default:
        // Entry items all share EntryTag, so they reach the default branch.
        if (EntryOf(item))
            OpenSelectedProject();
    }
}

bool TProjectBrowser::OpenSelectedProject()
{
    TPolyItem *item = list_->SelectedItem();
    const TProjectObject *entry = EntryOf(item);
    if (!entry || !OnOpenEntry)
        return false;
    // An entry at an "other" level, which is only visible through "Show All", is passed as not
    // suiting the chosen hardware. A missing entry or missing handler returns false.
    return OnOpenEntry(*entry, !IsOtherLevel(LevelOf(item)));
}

bool TProjectBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        TPolyItem *item = list_->Item(list_->ItemAt(mouse->position().toPoint()));
        // Only a double click on an entry is consumed. The open is posted so it runs after the
        // click is handled, and the QPointer skips it if the browser has been destroyed by then.
        if (item && EntryOf(item)) {
            // The open runs once the double click is handled.
            QPointer<TProjectBrowser> self(this);
            PostMainThreadCall([self] {
                if (self)
                    self->OpenSelectedProject();
            });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
