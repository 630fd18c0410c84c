/*
 * Shows a sorted, checkable list of file paths as a modal Yes/No dialog and remembers which paths
 * were ticked when Yes was pressed. Callers add rows with AddFile while the dialog is hidden, then
 * call Open, which runs exec and removes the rows afterwards; the ticked paths stay readable
 * through IsFileChecked until the next showing. Each row keeps a mark (unmarked, marked, or one of
 * the two current forms) in an item role, and mouse, arrow-key and Space handling move the marks
 * and copy one tick to every marked row. The counter changing_ keeps the cellChanged handler from
 * reacting while the code itself edits items.
 */
#include "java/debugger/widgets/FileSelectListForm.h"

#include "foundation/GuiThread.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace {
// Role under which every item of a row stores its Mark as an int; only the Name item's copy is
// read back, and because the value lives on the items it follows the row when sorting reorders
// rows.
constexpr int MarkRole = Qt::UserRole + 1;
// The path column is hidden and holds the full path that PathAt and the Yes handler read, while
// the visible name column holds only the file name.
enum { CheckColumn = 0, NameColumn = 1, PathColumn = 2 };
} // namespace

// The header whose first section is a check box for all rows.
class TFileCheckHeader : public QHeaderView {
public:
    explicit TFileCheckHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) { setSectionsClickable(true); }
    // Drawn state of the all-rows box; UpdateHeaderCheck sets it, and the header never works it
    // out itself.
    bool checked = false;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        // The base painting is wrapped in save and restore so any pen or clip it leaves on the
        // painter does not affect the check box drawn after it.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        if (logicalIndex != CheckColumn)
            return;
        QStyleOptionButton box;
        const int side = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
        // The indicator is a square one style indicator width per side, centred in the section
        // rectangle.
        box.rect = QRect(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
        box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, this);
    }
};

TFileSelectListForm::TFileSelectListForm(QWidget *parent) : QDialog(parent)
{
    setObjectName("FileSelectListForm");
    setWindowTitle(tr("Select Files"));
    setSizeGripEnabled(true);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    grid_ = new QTableWidget(0, 3, this);
    grid_->setObjectName("FileCheckListASG");
    header_ = new TFileCheckHeader(grid_);
    grid_->setHorizontalHeader(header_);
    grid_->setHorizontalHeaderLabels({QString(), tr("Files"), QString()});
    grid_->verticalHeader()->hide();
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setFocusPolicy(Qt::StrongFocus);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setShowGrid(false);
    const QFontMetrics fm(font());
    // The fixed check column is one line of text high plus two average characters wide, enough for
    // the box with some margin.
    grid_->setColumnWidth(CheckColumn, fm.height() + fm.averageCharWidth() * 2);
    header_->setSectionResizeMode(CheckColumn, QHeaderView::Fixed);
    header_->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    header_->setSortIndicatorShown(true);
    header_->setSortIndicator(NameColumn, order_);
    grid_->setColumnHidden(PathColumn, true);
    // Filtering the table's own events lets Space and the arrow keys be handled here before the
    // table's default key handling.
    grid_->installEventFilter(this);

    yes_ = new QPushButton(tr("&Yes"), this);
    no_ = new QPushButton(tr("&No"), this);
    yes_->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(yes_);
    buttons->addWidget(no_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    resize(fm.averageCharWidth() * 60, fm.height() * 18);

    connect(yes_, &QPushButton::clicked, this, [this] { OnClickOkButton(); });
    // No answers 7; Yes answers 6 through OnClickOkButton and reject answers 2, and Open returns
    // these numbers.
    connect(no_, &QPushButton::clicked, this, [this] { done(7); });
    connect(grid_, &QTableWidget::cellClicked, this,
            [this](int row, int) { MarkRow(row, QApplication::keyboardModifiers(), false); });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column != NameColumn)
            return;
        // The double-clicked row sets the new tick: its own box flips and every marked row gets
        // the same state. SetMarkedRows skips an unmarked row, so that row is ticked separately.
        const bool on = !IsChecked(row);
        SetMarkedRows(on);
        if (MarkOf(row) == Unmarked || MarkOf(row) == CurrentUnmarked)
            SetChecked(row, on);
        UpdateHeaderCheck();
    });
    connect(grid_, &QTableWidget::cellChanged, this, [this](int row, int column) { OnItemChanged(row, column); });
    connect(header_, &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == NameColumn) {
            order_ = order_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
            Sort();
        } else if (section == CheckColumn) {
            // Clicking the header box ticks every row unless all are already ticked, in which case
            // it clears them; e.g. 3 rows with 2 ticked become 3 ticked, and a second click clears
            // all. changing_ keeps OnItemChanged from spreading each tick to the marked rows.
            const bool on = !AllChecked() || RowCount() == 0;
            ++changing_;
            for (int row = 0; row < RowCount(); ++row)
                SetChecked(row, on);
            --changing_;
            UpdateHeaderCheck();
        }
    });
    grid_->viewport()->installEventFilter(this);
    grid_->viewport()->setMouseTracking(true);
}

TFileSelectListForm::~TFileSelectListForm() = default;

QColor TFileSelectListForm::CurrentMarkedColour()
{
    return QColor(0x70, 0x96, 0xD6);
}

QColor TFileSelectListForm::CurrentUnmarkedColour()
{
    return QColor(0xE8, 0xE8, 0xE8);
}

void TFileSelectListForm::AddFile(const QString &path)
{
    // Rows cannot change while the dialog is running, since the marks, current_ and anchor_ refer
    // to row positions.
    if (isVisible())
        return;
    const int row = grid_->rowCount();
    // The new items fire cellChanged as they are built; raising changing_ keeps those from being
    // taken for user ticks.
    ++changing_;
    grid_->insertRow(row);
    auto *check = new QTableWidgetItem;
    check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    check->setCheckState(Qt::Unchecked);
    grid_->setItem(row, CheckColumn, check);
    auto *name = new QTableWidgetItem(QFileInfo(path).fileName());
    name->setFlags(Qt::ItemIsEnabled);
    name->setToolTip(QFileInfo(path).path());
    grid_->setItem(row, NameColumn, name);
    auto *full = new QTableWidgetItem(path);
    full->setFlags(Qt::ItemIsEnabled);
    grid_->setItem(row, PathColumn, full);
    SetMark(row, Unmarked);
    --changing_;
    // Sorting after each insert keeps the list in name order, so the row a file lands in does not
    // follow the order of AddFile calls.
    Sort();
    UpdateHeaderCheck();
    rowsAdded_ = true;
}

int TFileSelectListForm::Open(const QString &caption)
{
    if (isVisible())
        return 0;
    if (!rowsAdded_)
        return 1;
    if (!caption.isEmpty())
        setWindowTitle(caption);
    QPointer<TFileSelectListForm> self(this);
    // Pending events run first; if one of them destroys the form, the QPointer turns null and Open
    // throws instead of touching a deleted object.
    QCoreApplication::processEvents();
    if (!self)
        throw std::runtime_error("TFileSelectListForm::Open() - Couldn't open form");
    // Row positions from an earlier showing no longer apply, so the current row goes back to the
    // top and there is no Shift anchor.
    current_ = 0;
    anchor_ = -1;
    const int result = exec();
    // The dialog may be deleted while exec runs; then 2 is returned without touching any member.
    if (!self)
        return 2;
    // Rows are dropped after every answer, so the next Open returns 1 unless files are added
    // again; checked_ is kept for IsFileChecked.
    Clear();
    return result;
}

void TFileSelectListForm::Clear()
{
    ++changing_;
    grid_->setRowCount(0);
    --changing_;
    UpdateHeaderCheck();
    rowsAdded_ = false;
}

bool TFileSelectListForm::IsFileChecked(const QString &path) const
{
    return checked_.contains(path);
}

int TFileSelectListForm::RowCount() const
{
    return grid_->rowCount();
}

QString TFileSelectListForm::PathAt(int row) const
{
    const QTableWidgetItem *item = grid_->item(row, PathColumn);
    return item ? item->text() : QString();
}

bool TFileSelectListForm::IsChecked(int row) const
{
    const QTableWidgetItem *item = grid_->item(row, CheckColumn);
    return item && item->checkState() == Qt::Checked;
}

void TFileSelectListForm::SetChecked(int row, bool on)
{
    if (QTableWidgetItem *item = grid_->item(row, CheckColumn)) {
        ++changing_;
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        --changing_;
    }
}

bool TFileSelectListForm::IsMarked(int row) const
{
    const Mark mark = MarkOf(row);
    return mark == Marked || mark == CurrentMarked;
}

bool TFileSelectListForm::AllChecked() const
{
    for (int row = 0; row < RowCount(); ++row)
        if (!IsChecked(row))
            return false;
    // An empty list counts as not all ticked, so the header box is drawn clear.
    return RowCount() > 0;
}

void TFileSelectListForm::reject()
{
    done(2);
}

void TFileSelectListForm::showEvent(QShowEvent *event)
{
    // Each showing forgets the previous answer, so after No or a close IsFileChecked is false for
    // every path.
    checked_.clear();
    QDialog::showEvent(event);
    grid_->setFocus();
}

void TFileSelectListForm::OnClickOkButton()
{
    for (int row = 0; row < RowCount(); ++row)
        if (IsChecked(row))
            checked_ << PathAt(row);
    done(6);
}

void TFileSelectListForm::OnItemChanged(int row, int column)
{
    // Only user ticks in the check column act here, because programmatic changes run with
    // changing_ above zero. Ticking a marked row copies its new state to all marked rows; ticking
    // an unmarked row changes only that row.
    if (changing_ || column != CheckColumn)
        return;
    if (IsMarked(row))
        SetMarkedRows(IsChecked(row));
    UpdateHeaderCheck();
}

bool TFileSelectListForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space) {
            // Space takes the first marked row in display order, flips its tick and gives every
            // marked row that state; with nothing marked it changes no tick but still consumes the
            // key.
            for (int row = 0; row < RowCount(); ++row)
                if (IsMarked(row)) {
                    SetMarkedRows(!IsChecked(row));
                    break;
                }
            UpdateHeaderCheck();
            return true;
        }
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            // The arrows move one row from current_ with the pressed modifiers; MarkRow ignores a
            // row before the first or past the last, so the mark stops at the ends.
            MarkRow(current_ + (key->key() == Qt::Key_Up ? -1 : 1), key->modifiers(), true);
            return true;
        }
    }
    if (watched == grid_->viewport() && event->type() == QEvent::Enter)
        SetRibbonHintWidth(-3);
    if (watched == grid_->viewport() && event->type() == QEvent::Leave)
        SetRibbonHintWidth(-1);
    return QDialog::eventFilter(watched, event);
}

TFileSelectListForm::Mark TFileSelectListForm::MarkOf(int row) const
{
    const QTableWidgetItem *item = grid_->item(row, NameColumn);
    return item ? Mark(item->data(MarkRole).toInt()) : Unmarked;
}

void TFileSelectListForm::SetMark(int row, Mark mark)
{
    QBrush brush;
    switch (mark) {
    case Marked: brush = grid_->palette().brush(QPalette::Highlight); break;
    case CurrentMarked: brush = CurrentMarkedColour(); break;
    case CurrentUnmarked: brush = CurrentUnmarkedColour(); break;
    case Unmarked: break;
    }
    // Marked and current-marked rows get highlighted text over their background; the other marks
    // reset the text to the default brush.
    const bool light = mark == Marked || mark == CurrentMarked;
    for (int column = 0; column < 3; ++column)
        if (QTableWidgetItem *item = grid_->item(row, column)) {
            // Setting data and background emits cellChanged, so each change is wrapped in
            // changing_.
            ++changing_;
            item->setData(MarkRole, int(mark));
            item->setBackground(brush);
            item->setForeground(light ? grid_->palette().brush(QPalette::HighlightedText) : QBrush());
            --changing_;
        }
}

void TFileSelectListForm::SetMarkedRows(bool on)
{
    for (int row = 0; row < RowCount(); ++row)
        if (IsMarked(row))
            SetChecked(row, on);
}

void TFileSelectListForm::MarkRow(int row, Qt::KeyboardModifiers modifiers, bool keyboard)
{
    if (row < 0 || row >= RowCount())
        return;
    // The previous current row first loses its current form and keeps only whether it was marked,
    // so at most one row is current afterwards.
    for (int r = 0; r < RowCount(); ++r) {
        const Mark mark = MarkOf(r);
        if (mark == CurrentMarked)
            SetMark(r, Marked);
        else if (mark == CurrentUnmarked)
            SetMark(r, Unmarked);
    }
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    auto markRange = [&] {
        // Without an anchor yet the range starts at the first row.
        const int from = anchor_ < 0 ? 0 : anchor_;
        // E.g. with the anchor at 2, Shift on row 5 marks rows 2 to 5 and makes row 5 current; the
        // anchor stays at 2, so a further Shift move measures from it again.
        for (int r = std::min(from, row); r <= std::max(from, row); ++r)
            SetMark(r, Marked);
        SetMark(row, CurrentMarked);
    };
    // Shift alone replaces all marks with the range; Shift with Ctrl adds the range to the
    // existing marks.
    if (shift && !ctrl) {
        for (int r = 0; r < RowCount(); ++r)
            SetMark(r, Unmarked);
        markRange();
    } else if (shift && ctrl) {
        markRange();
    } else if (ctrl) {
        // This read comes after the demotion above, so a row that was current-marked counts as
        // Marked here. A Ctrl click flips the row's mark, while Ctrl with an arrow only moves the
        // current row and keeps the mark the row had.
        const bool marked = MarkOf(row) == Marked;
        if (keyboard)
            SetMark(row, marked ? CurrentMarked : CurrentUnmarked);
        else
            SetMark(row, marked ? CurrentUnmarked : CurrentMarked);
        anchor_ = row;
    } else {
        // A plain click or arrow clears all marks and marks only the target row, which also
        // becomes the new anchor.
        for (int r = 0; r < RowCount(); ++r)
            SetMark(r, Unmarked);
        SetMark(row, CurrentMarked);
        anchor_ = row;
    }
    current_ = row;
}

void TFileSelectListForm::Sort()
{
    ++changing_;
    // The reorder runs under changing_ so any cellChanged it produces is not handled as a user
    // tick; current_ and anchor_ are plain row numbers and are not adjusted.
    grid_->sortItems(NameColumn, order_);
    --changing_;
    header_->setSortIndicator(NameColumn, order_);
}

void TFileSelectListForm::UpdateHeaderCheck()
{
    header_->checked = AllChecked();
    // Only the header's flag changes, so its viewport is repainted explicitly to show it.
    header_->viewport()->update();
}
