/*
 * Shows the debugger's watches as a sortable two-column list and turns the user's menu,
 * double-click and in-place edit actions into calls on the IJavaViewsDebugger set by SetDebugger.
 * SetRows rebuilds the list from plain rows and keeps each row's id, image, record flag, kind and
 * format in item data roles; Row reads them back the same way. Editing is switched on per item:
 * EditSelected makes the item editable, remembers its caption and sets editing_, and either Edited
 * or the closeEditor handler ends it again. The filling_ counter wraps every change the code makes
 * itself, so itemChanged never takes it for a user edit.
 */
#include "java/ide/JavaWatchView.h"

#include <QActionGroup>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Item data roles of column 0; starting at Qt::UserRole keeps them clear of Qt's own roles.
enum Role { IdRole = Qt::UserRole, ImageRole, RecordRole, KindRole, FormatRole };

// Converts a size given for 96 dpi to the widget's logical dpi, multiplying first to keep integer
// precision; for example 100 at 144 dpi gives 150.
int Scaled(const QWidget *w, int px)
{
    return px * w->logicalDpiX() / 96;
}

// The state pictures, as large as the list's text.
QIcon WatchIcon(const QWidget *w, int image)
{
    // The pixmap is twice the text height with device pixel ratio 2, so it shows at the text
    // height in logical units at double resolution; the painting below uses those logical units.
    const int size = w->fontMetrics().height();
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Active, Suspended and any other image value each get their own fill colour, and the outline
    // is that colour darkened.
    const QColor colour = image == watchimage::Active      ? QColor(0x2E, 0x9D, 0x3A)
                          : image == watchimage::Suspended ? QColor(0x9A, 0x9A, 0x9A)
                                                           : QColor(0xD0, 0x30, 0x30);
    p.setBrush(colour);
    p.setPen(colour.darker(140));
    // A circle of 0.3 of the text height, centred in the logical square; with a 20-pixel font that
    // is radius 6 at (10, 10).
    const double r = size * 0.3;
    p.drawEllipse(QPointF(size / 2.0, size / 2.0), r, r);
    // Suspended adds two white vertical bars across the middle of the circle.
    if (image == watchimage::Suspended) {
        p.setPen(QPen(Qt::white, size / 10.0));
        p.drawLine(QPointF(size * 0.42, size * 0.35), QPointF(size * 0.42, size * 0.65));
        p.drawLine(QPointF(size * 0.58, size * 0.35), QPointF(size * 0.58, size * 0.65));
    }
    return QIcon(pixmap);
}

// The format submenu entries; each tag is the code stored in FormatRole and passed to
// ChooseFormat, the same codes as TWatchRow's format.
constexpr struct {
    const char *caption;
    const char *name;
    int tag;
} kFormats[] = {
    {"&Binary", "BinaryFormatMI", 1},
    {"&Decimal", "DecimalFormatMI", 2},
    {"&Hexadecimal", "HexadecimalFormatMI", 4},
    {"&Char", "CharFormatMI", 8},
};

} // namespace

// ---------------------------------------------------------------- watches

TJavaWatchView::TJavaWatchView(QWidget *parent) : QTreeWidget(parent)
{
    setObjectName("WatchLV");
    setColumnCount(2);
    setHeaderLabels({tr("Watch symbol"), tr("Value")});
    setRootIsDecorated(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setMinimumSectionSize(Scaled(this, 100));
    setColumnWidth(0, Scaled(this, 100));
    setColumnWidth(1, Scaled(this, 130));
    // With sorting by caption an item's list index need not match its place in the rows given to
    // SetRows; IndexOf finds a watch by its id instead.
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (QMenu *menu = PrepareMenu())
            menu->popup(viewport()->mapToGlobal(pos));
    });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { DoubleClicked(item); });
    // Only a change of column 0 on the item being edited, outside a programmatic change, counts as
    // the user's edit.
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        if (column == 0 && item == editing_ && !filling_)
            Edited(item);
    });
    // An editor that closes without a change ends the edit as well.
    connect(itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        if (editing_) {
            // Changing the flags emits itemChanged too; filling_ keeps that away from Edited. When
            // Edited already ran, editing_ is null and only the reset below applies.
            ++filling_;
            editing_->setFlags(editing_->flags() & ~Qt::ItemIsEditable);
            --filling_;
        }
        editing_ = nullptr;
    });
}

void TJavaWatchView::ApplyImage(QTreeWidgetItem *item, int image)
{
    // The image is stored in ImageRole so the menu and the toggle can read the state back from the
    // item.
    ++filling_;
    item->setData(0, ImageRole, image);
    item->setIcon(0, WatchIcon(this, image));
    --filling_;
}

void TJavaWatchView::SetRows(const std::vector<TWatchRow> &rows)
{
    // filling_ is held for the whole rebuild, so the new items' setData calls never reach Edited.
    ++filling_;
    // The selection is remembered by watch id because clear() deletes every item; the row with the
    // same id is selected again, and nothing is when that watch is gone.
    const int selected = Selected() ? Selected()->data(0, IdRole).toInt() : -1;
    clear();
    for (const TWatchRow &r : rows) {
        auto *item = new QTreeWidgetItem(this, {r.caption, r.value});
        item->setData(0, IdRole, r.id);
        item->setData(0, RecordRole, r.hasRecord);
        item->setData(0, KindRole, r.partKind);
        item->setData(0, FormatRole, r.format);
        ApplyImage(item, r.image);
        if (r.id == selected)
            setCurrentItem(item);
    }
    --filling_;
}

TWatchRow TJavaWatchView::Row(int index) const
{
    TWatchRow r;
    const QTreeWidgetItem *item = topLevelItem(index);
    // An index out of range gives a default TWatchRow, whose id is -1.
    if (!item)
        return r;
    r.id = item->data(0, IdRole).toInt();
    r.caption = item->text(0);
    r.value = item->text(1);
    r.image = item->data(0, ImageRole).toInt();
    r.hasRecord = item->data(0, RecordRole).toBool();
    r.partKind = item->data(0, KindRole).toInt();
    r.format = item->data(0, FormatRole).toInt();
    return r;
}

int TJavaWatchView::IndexOf(int watch) const
{
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->data(0, IdRole).toInt() == watch)
            return i;
    return -1;
}

QTreeWidgetItem *TJavaWatchView::Selected() const
{
    const QList<QTreeWidgetItem *> items = selectedItems();
    // With single selection there is at most one item; null when nothing is selected.
    return items.isEmpty() ? nullptr : items.first();
}

QMenu *TJavaWatchView::PrepareMenu()
{
    // Without a running session there is no menu, and the context-menu handler shows nothing.
    if (!Debugging())
        return nullptr;
    // Only the latest menu is kept: building a new one deletes the previous one with its actions.
    delete menu_;
    menu_ = new QMenu(this);
    menu_->setObjectName("WatchPopupAPM");
    QTreeWidgetItem *item = Selected();
    // With nothing selected the image is 0, which is none of the watchimage values.
    const int image = item ? item->data(0, ImageRole).toInt() : 0;
    // Adds an action bound to a member command, named so it can be found by object name, and
    // enabled as given.
    auto add = [this](const QString &caption, const char *name, void (TJavaWatchView::*run)(), bool enabled) {
        QAction *a = menu_->addAction(caption, this, run);
        a->setObjectName(QString::fromLatin1(name));
        a->setEnabled(enabled);
        return a;
    };
    add(tr("&Add Watch"), "AddWatchMI", &TJavaWatchView::AddWatch, true);
    menu_->addSeparator();
    add(tr("&Edit"), "EditWatchMI", &TJavaWatchView::EditSelected, item != nullptr);
    add(tr("Open &Inspect Menu"), "OpenInspectMenuMI", &TJavaWatchView::OpenInspectMenu, true);
    // The toggle needs a selected watch that is not Invalid; its caption then follows the state,
    // Suspend for an active watch and Enable otherwise.
    QAction *toggle = add(tr("Enable/&Suspend Watch"), "EnableSuspendWatchMI", &TJavaWatchView::ToggleSelected,
                          item && image != watchimage::Invalid);
    if (toggle->isEnabled())
        toggle->setText(image == watchimage::Active ? tr("Suspend &watch") : tr("Enable &watch"));
    // Memory Status calls the debugger directly, so it is connected here instead of through the
    // member-command helper.
    QAction *memory = menu_->addAction(tr("Memory Status"));
    memory->setObjectName("ShowMemoryStatusMI");
    connect(memory, &QAction::triggered, this, [this] {
        if (debugger_)
            debugger_->ShowMemoryStatus();
    });
    add(tr("&Delete"), "DeleteWatchMI", &TJavaWatchView::DeleteSelected, item != nullptr);
    menu_->addSeparator();
    QMenu *formats = menu_->addMenu(tr("&Choose format"));
    formats->setObjectName("ChooseFormatMI");
    // The QActionGroup makes the format entries exclusive, so checking one unchecks the others.
    auto *group = new QActionGroup(formats);
    for (const auto &f : kFormats) {
        QAction *a = formats->addAction(tr(f.caption));
        a->setObjectName(QString::fromLatin1(f.name));
        a->setCheckable(true);
        a->setData(f.tag);
        group->addAction(a);
        // The tag is copied into the lambda so each entry calls ChooseFormat with its own code.
        const int tag = f.tag;
        connect(a, &QAction::triggered, this, [this, tag] { ChooseFormat(tag); });
    }
    // For example an active row with a record, kind 3 and format 4 checks Hexadecimal; any kind
    // other than 0, 1 or 3 disables the submenu.
    bool formatOn = item && item->data(0, RecordRole).toBool() && image == watchimage::Active;
    if (formatOn) {
        const int kind = item->data(0, KindRole).toInt();
        // Objects and arrays of objects have no format; a watch not yet
        // resolved keeps the choice.
        if (kind != 0 && kind != 1 && kind != 3)
            formatOn = false;
        else
            for (QAction *a : formats->actions())
                a->setChecked(a->data().toInt() == item->data(0, FormatRole).toInt());
    }
    // Disabling the submenu's own action greys out the whole Choose format entry.
    formats->menuAction()->setEnabled(formatOn);
    return menu_;
}

void TJavaWatchView::AddWatch()
{
    // Passes an empty expression; what gets watched is left to the debugger.
    if (debugger_)
        debugger_->InspectForWatch(QString());
}

void TJavaWatchView::EditSelected()
{
    QTreeWidgetItem *item = Selected();
    if (!item || !Debugging())
        return;
    ++filling_;
    // Items are created without Qt::ItemIsEditable, so editing is switched on just for this item
    // and off again by Edited or the closeEditor handler.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    --filling_;
    editing_ = item;
    // oldCaption_ is what Edited compares with and puts back after a refused or accidental edit.
    oldCaption_ = item->text(0);
    editItem(item, 0);
}

void TJavaWatchView::DoubleClicked(QTreeWidgetItem *item)
{
    if (!item || !debugger_)
        return;
    setCurrentItem(item);
    // The debugger decides: true opens the caption for editing, false leaves the click to the
    // debugger alone.
    if (debugger_->OnWatchDblClick(item->data(0, IdRole).toInt()))
        EditSelected();
}

void TJavaWatchView::Edited(QTreeWidgetItem *item)
{
    // editing_ is cleared first, so the caption restores below, which change column 0, cannot call
    // Edited again.
    editing_ = nullptr;
    ++filling_;
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    --filling_;
    const QString text = item->text(0);
    auto restore = [&] {
        ++filling_;
        item->setText(0, oldCaption_);
        --filling_;
    };
    // A release over the value column ended the edit by accident.
    if (valueColumnClicked_) {
        // valueColumnClicked_ comes from the latest mouse release, recorded in mouseReleaseEvent.
        restore();
        return;
    }
    const int watch = item->data(0, IdRole).toInt();
    // An unchanged caption needs no call to the debugger.
    if (text == oldCaption_)
        return;
    // A refused expression, or no debugger, puts the old caption back and asks for fresh rows; on
    // success the typed caption stays as shown.
    if (!debugger_ || !debugger_->ChangeWatchSymbol(watch, text)) {
        restore();
        if (debugger_)
            debugger_->RefreshWatches();
    }
    viewport()->update();
}

void TJavaWatchView::ToggleSelected()
{
    QTreeWidgetItem *item = Selected();
    if (!item)
        return;
    const int image = item->data(0, ImageRole).toInt();
    if (image == watchimage::Invalid)
        return;
    // The toggle flips only between Active and Suspended, and the item is updated at once, its
    // value "(watch suspended)" or empty, before the debugger is told.
    const int next = image == watchimage::Active ? watchimage::Suspended : watchimage::Active;
    ApplyImage(item, next);
    ++filling_;
    item->setText(1, next == watchimage::Suspended ? tr("(watch suspended)") : QString());
    --filling_;
    if (debugger_)
        debugger_->SetWatchSuspended(item->data(0, IdRole).toInt(), next == watchimage::Suspended);
}

void TJavaWatchView::DeleteSelected()
{
    if (QTreeWidgetItem *item = Selected(); item && debugger_)
        debugger_->DeleteWatch(item->data(0, IdRole).toInt());
}

void TJavaWatchView::OpenInspectMenu()
{
    if (debugger_)
        debugger_->OpenInspector(Selected() ? Selected()->text(0) : QString(), 0);
}

void TJavaWatchView::ChooseFormat(int format)
{
    QTreeWidgetItem *item = Selected();
    if (!item || !item->data(0, RecordRole).toBool() || item->data(0, ImageRole).toInt() == watchimage::Invalid)
        return;
    const int watch = item->data(0, IdRole).toInt();
    // The format is stored on the item first, so the menu checks it next time; the watch is
    // refreshed only while debugging and after the debugger resolves its symbol.
    item->setData(0, FormatRole, format);
    if (debugger_)
        debugger_->SetWatchFormat(watch, format);
    if (Debugging() && debugger_->ResolveSymbol(watch))
        debugger_->UpdateWatch(watch);
}

void TJavaWatchView::mouseReleaseEvent(QMouseEvent *event)
{
    // Recorded before the base handler runs and kept until the next release; a release right of
    // column 0's width counts as the value column, so with column 0 at 100 px a release at x = 140
    // sets it.
    valueColumnClicked_ = event->position().x() > columnWidth(0);
    QTreeWidget::mouseReleaseEvent(event);
}
