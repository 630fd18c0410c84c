/*
 * Builds the simulator's panel pop-up: SimPanelRows turns the catalogue's panels into text rows,
 * and TSimPanelList shows them in a six-column tree with a footer that switches between all panels
 * and current ones. Fill rebuilds the rows and stores each panel's id in column 0's user data, so
 * selecting and activating work by id, not by row position. Popup gets its size from WholeSize,
 * which first widens the columns to their texts, then places the frame below or above the anchor
 * inside the screen's work area. Activating a row hides the frame and passes the id to OnSelect,
 * and each hide calls OnClosed when it is set.
 */
#include "device/sim/windows/SimPanelList.h"

#include "foundation/widgets/WindowHelpers.h"
#include "project/EEProm.h"
#include "project/PanelsAndControllers.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The columns' least widths and the list's height at 96 dpi.
constexpr int kColumnWidths[] = {90, 55, 33, 55, 45, 70};
// WholeSize uses this as the list's fixed height, so the pop-up does not grow with the number of
// rows; further rows scroll.
constexpr int kListHeight = 200;
} // namespace

// Rows come out in catalogue order. Panels with negative SimFeatures are always dropped, and the
// all flag only decides whether IsCurrent also filters.
std::vector<TSimPanelRow> SimPanelRows(const TPanelsAndControllers &catalogue, bool all)
{
    std::vector<TSimPanelRow> rows;
    for (const TPanelsAndControllersInfo &panel : catalogue.Panels) {
        if (panel.SimFeatures < 0 || (!all && !panel.IsCurrent))
            continue;
        TSimPanelRow row;
        row.panelId = panel.ID;
        row.name = panel.Name;
        // A 800 by 480 panel gives "800x480".
        row.pixels = QStringLiteral("%1x%2").arg(panel.Width).arg(panel.Height);
        // Size is held in tenths: 57 gives "5.7\"" and 100 gives "10.0\"".
        row.size = QStringLiteral("%1.%2\"").arg(panel.Size / 10).arg(panel.Size % 10);
        row.controller = QString::fromLatin1(TEEProm::GetControllerName(TEEProm::GetFamily(panel.ChipID), panel.ChipID));
        // Only the chip IDs listed get a flash text; any other chip leaves the column empty.
        switch (panel.ChipID) {
        case 35:
            row.flash = QStringLiteral("2 MB");
            break;
        case 38:
        case 55:
            row.flash = QStringLiteral("32 MB");
            break;
        case 39:
            row.flash = QStringLiteral("128 MB");
            break;
        default:
            break;
        }
        // Touch 0 gives an empty text and 1 to 3 give the named kinds. Values outside 0..3 also
        // give an empty text, so the array is only read inside its bounds.
        static const char *const touchTexts[] = {"", "Resistive", "PCAP", "(Res.)/None"};
        row.touch = panel.Touch >= 0 && panel.Touch <= 3 ? QString::fromLatin1(touchTexts[panel.Touch]) : QString();
        rows.push_back(row);
    }
    return rows;
}

// Qt::Popup makes this a top-level pop-up window that Qt closes on a click outside it; that close,
// like every hide, reaches hideEvent.
TSimPanelList::TSimPanelList(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("PanelsAMCDD"));
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(this);
    // WholeSize reads these margins back, so the computed size follows any change made here.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    tree_ = new QTreeWidget(this);
    tree_->setRootIsDecorated(false);
    tree_->setColumnCount(6);
    tree_->setHeaderLabels({tr("Panel Name"), tr("Pixels"), tr("Size"), tr("Controller"), tr("Flash"), tr("Touch")});
    // The columns take their texts' widths; none is stretched over the rest.
    tree_->header()->setStretchLastSection(false);
    tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Starting widths for an empty tree; FitColumns replaces them after each Fill.
    for (int i = 0; i < 6; ++i)
        tree_->setColumnWidth(i, ScaleToFormDpi(this, kColumnWidths[i]));
    layout->addWidget(tree_);
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(2, 2, 2, 2);
    showAll_ = new QPushButton(tr("Show All"), this);
    showAll_->setMinimumWidth(ScaleToFormDpi(this, 80));
    showCurrent_ = new QPushButton(tr("Show Current"), this);
    showCurrent_->setMinimumWidth(ScaleToFormDpi(this, 100));
    footer->addWidget(showAll_);
    footer->addWidget(showCurrent_);
    footer->addStretch(1);
    layout->addLayout(footer);
    // Fill clears the tree, so the selected id is read first and selected again afterwards. If
    // that panel is not among the new rows, SelectPanel leaves nothing selected.
    const auto refill = [this](bool all) {
        const int shown = SelectedPanel();
        Fill(all);
        SelectPanel(shown);
    };
    connect(showAll_, &QPushButton::clicked, this, [refill] { refill(true); });
    connect(showCurrent_, &QPushButton::clicked, this, [refill] { refill(false); });
    // Enter or a click chooses; Esc closes (the pop-up's own behaviour).
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        const int id = item->data(0, Qt::UserRole).toInt();
        // Hiding runs hideEvent, so OnClosed is called before OnSelect receives the id.
        hide();
        if (OnSelect)
            OnSelect(id);
    });
}

// With no catalogue the tree stays empty, but the mode and the buttons are still updated; only the
// button for the other mode stays enabled.
void TSimPanelList::Fill(bool all)
{
    tree_->clear();
    all_ = all;
    if (catalogue_ != nullptr)
        for (const TSimPanelRow &row : SimPanelRows(*catalogue_, all)) {
            auto *item = new QTreeWidgetItem(tree_, {row.name, row.pixels, row.size, row.controller, row.flash, row.touch});
            item->setData(0, Qt::UserRole, row.panelId);
        }
    showAll_->setEnabled(!all);
    showCurrent_->setEnabled(all);
    // Runs after the rows exist, so the widths match the new texts.
    FitColumns();
}

void TSimPanelList::FitColumns()
{
    // Polishing first applies the style's fonts, so the text widths measured below are the ones
    // that will be drawn.
    ensurePolished();
    tree_->ensurePolished();
    // Every text whole, the header's too: two panels that differ only in
    // their flash size or touch must not look alike.
    const int padding = ScaleToFormDpi(this, 8);
    for (int i = 0; i < tree_->columnCount(); ++i) {
        tree_->resizeColumnToContents(i);
        // With a scaled floor of 55 and padding 8, a text width of 70 gives 78 and a text width of
        // 40 gives 55.
        tree_->setColumnWidth(i, std::max(ScaleToFormDpi(this, kColumnWidths[i]), tree_->columnWidth(i) + padding));
    }
}

// Width is the columns plus the tree frame, any scroll bar, the layout margins and this frame's
// border. Height is the fixed list height plus the footer, so it does not depend on the row count.
QSize TSimPanelList::WholeSize()
{
    FitColumns();
    int columns = 0;
    for (int i = 0; i < tree_->columnCount(); ++i)
        columns += tree_->columnWidth(i);
    const int treeFrame = 2 * tree_->frameWidth();
    const int header = tree_->header()->isHidden() ? 0 : tree_->header()->sizeHint().height();
    int rows = 0;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
        rows += tree_->sizeHintForIndex(tree_->model()->index(i, 0)).height();
    const int listHeight = ScaleToFormDpi(this, kListHeight);
    // More rows than the list's height shows: a scroll bar beside them.
    const bool scrolls = header + rows + treeFrame > listHeight;
    const int bar = scrolls ? tree_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree_) : 0;
    const QMargins margins = layout()->contentsMargins();
    const int frame = 2 * frameWidth();
    const int width = columns + treeFrame + bar + margins.left() + margins.right() + frame;
    // Item 1 is the footer layout, added after the tree.
    const QSize footer = layout()->itemAt(1)->sizeHint();
    const int height = listHeight + footer.height() + margins.top() + margins.bottom() + frame;
    // The width is at least what the footer's buttons need.
    return QSize(std::max(width, footer.width() + margins.left() + margins.right() + frame), height);
}

// Linear search over the top-level rows. With no match the current item is cleared, so
// SelectedPanel then returns 0.
bool TSimPanelList::SelectPanel(int panelId)
{
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = tree_->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toInt() == panelId) {
            tree_->setCurrentItem(item);
            return true;
        }
    }
    tree_->setCurrentItem(nullptr);
    return false;
}

int TSimPanelList::SelectedPanel() const
{
    const QTreeWidgetItem *item = tree_->currentItem();
    // Returns 0 when no row is current.
    return item != nullptr ? item->data(0, Qt::UserRole).toInt() : 0;
}

void TSimPanelList::Popup(const QRect &anchor)
{
    // The screen under the anchor's centre comes first, then this widget's screen, then the
    // primary screen. If none is found the area is empty and no limit applies.
    QScreen *at = QGuiApplication::screenAt(anchor.center());
    if (!at)
        at = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = at ? at->availableGeometry() : QRect();
    QSize size = WholeSize();
    // A list larger than the work area is cut down to it.
    if (!area.isEmpty())
        size = size.boundedTo(area.size());
    resize(size);
    QRect place(QPoint(anchor.left(), anchor.bottom() + 1), size);
    // No room below the button: above it, when there is room there.
    if (!area.isEmpty() && place.bottom() > area.bottom() && anchor.top() - size.height() >= area.top())
        place.moveBottom(anchor.top() - 1);
    place = FrameInsideArea(place, area);
    move(place.topLeft());
    show();
    // Shown, the frame may have grown by what the style adds to it.
    const QRect shown = FrameInsideArea(frameGeometry(), area);
    if (shown.topLeft() != frameGeometry().topLeft())
        move(shown.topLeft());
    // Focus goes to the tree so the arrow keys and Enter act on it at once.
    tree_->setFocus();
}

// Runs for every hide: a selection, Esc, or a click outside.
void TSimPanelList::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    if (OnClosed)
        OnClosed();
}
