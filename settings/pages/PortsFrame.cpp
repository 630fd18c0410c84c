/*
 * Builds the Ports page: a title with Save and Load buttons above a table of port pins whose rows
 * come from the assignment model. The four choice columns are edited through drop-down lists made
 * by a delegate; a chosen item goes through ChooseFromEditor into the model, the row is rewritten,
 * and OnChange is told once the page is initialised. SetPortAssignment loads the model and
 * rebuilds the rows, while RefreshGrid and a file load rewrite them; names of changed pins turn
 * red. A disabled grid is greyed, cannot scroll and shows only the rows that fit its height.
 */
#include "settings/pages/PortsFrame.h"

#include "settings/core/SettingsFiles.h"
#include "settings/pages/SettingsFileDialogs.h"

#include "foundation/widgets/WindowHelpers.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/KitStyles.h"

#include "foundation/Color.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>

namespace {

// Sizes at the form's base DPI; ScaleToFormDpi scales them where they are used.
constexpr int BaseRowHeight = 20;
// Widths of the first five columns; the sixth, the description, stretches to fill the rest.
constexpr int BaseColumnWidths[5] = {40, 94, 67, 77, 68};
// The header counts as one row whenever heights and top rows are worked out.
constexpr int HeaderRows = 1;
// Dynamic property on the grid holding the fill colour for the current row's unselected cells.
const char *const ActiveRowProperty = "activeRowColor";

// Relies on pc_function to pc_startup being consecutive column numbers, the four list columns.
bool IsChoiceColumn(int column) { return column >= pc_function && column <= pc_startup; }

// A cell's list: it tells when its pop-up closes.
class TPortChoiceBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> OnPopupHidden;
    // Set when an item is activated, so the deferred check after the list hides knows that a
    // choice was made.
    bool chosen = false;

    void hidePopup() override
    {
        QComboBox::hidePopup();
        if (OnPopupHidden)
            OnPopupHidden();
    }
};

// The drop-down editors of the four choice columns: a list that takes only
// its items, opened at once, whose choice is taken when an item is
// activated (click or Enter); closing the list without a choice (Esc, a
// click elsewhere) drops the editor.
class TPortCellDelegate : public TGridLookDelegate {
public:
    explicit TPortCellDelegate(TPortsFrame &frame) : TGridLookDelegate(&frame), frame_(frame) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        if (!IsChoiceColumn(index.column()))
            return nullptr;
        auto *combo = new TPortChoiceBox(parent);
        combo->setEditable(false);
        combo->addItems(frame_.Assignment().ChoiceList(index.column(), index.row()));
        // Only the function list shows up to 30 items at once; the others keep the combo box
        // default.
        if (index.column() == pc_function)
            combo->setMaxVisibleItems(30);
        // The delegate's signals are emitted from a const method, hence the cast.
        auto *self = const_cast<TPortCellDelegate *>(this);
        QObject::connect(combo, &QComboBox::activated, combo, [self, combo](int) {
            combo->chosen = true;
            // Commit comes before close, so setModelData reads the current item while the editor
            // still exists.
            emit self->commitData(combo);
            emit self->closeEditor(combo, QAbstractItemDelegate::NoHint);
        });
        // The activation of a chosen item follows the closing of the list.
        combo->OnPopupHidden = [self, combo] {
            // Deferred by one event-loop pass so that an activation arriving after the list hides
            // can set chosen before this check.
            QTimer::singleShot(0, combo, [self, combo] {
                if (!combo->chosen)
                    emit self->closeEditor(combo, QAbstractItemDelegate::RevertModelCache);
            });
        };
        // The list opens once the view has placed and shown the editor; an editor already hidden
        // again is not opened.
        QTimer::singleShot(0, combo, [combo] {
            if (combo->isVisible())
                combo->showPopup();
        });
        return combo;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            combo->setCurrentIndex(qMax(0, combo->findText(index.data().toString())));
    }

    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        auto *combo = qobject_cast<QComboBox *>(editor);
        if (combo != nullptr && combo->currentIndex() >= 0)
            frame_.ChooseFromEditor(index.column(), combo->currentText(), index.row());
    }

private:
    TPortsFrame &frame_;
};

} // namespace

// ---------------------------------------------------------------- grid look

TGridLook GridLookColors(bool enabled)
{
    // Two fixed palettes, enabled and disabled, given in the field order of TGridLook.
    if (enabled)
        return {ColorToQColor(0), ColorToQColor(0), ColorToQColor(0), ColorToQColor(0xE1FFFF),
                ColorToQColor(0xEACAB6), ColorToQColor(0xB99D7F)};
    return {ColorToQColor(0x808080), ColorToQColor(0x808080), ColorToQColor(0x808080), ColorToQColor(0xFFFFFF),
            ColorToQColor(0xF5F5F5), ColorToQColor(0xC0C0C0)};
}

void TSettingsGrid::EndEditing()
{
    // Closes without committing: unlike TKeyGrid::CommitEditing no commitData runs here, so the
    // editor's pending value is dropped.
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget *editor = indexWidget(currentIndex()))
        closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TSettingsGrid::keyPressEvent(QKeyEvent *event)
{
    // Alt+Down opens the current cell's editor, like a combo box's shortcut for its list.
    if (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier) &&
        state() != QAbstractItemView::EditingState && currentIndex().isValid()) {
        edit(currentIndex());
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void TGridLookDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const auto *view = qobject_cast<const QAbstractItemView *>(option->widget);
    const QVariant active = view != nullptr ? view->property(ActiveRowProperty) : QVariant();
    // Only selectable cells of the current row that are not themselves selected get the active-row
    // fill; pin and description cells have no flags and keep the default.
    if (active.isValid() && view->currentIndex().row() == index.row() && (index.flags() & Qt::ItemIsSelectable) &&
        !(option->state & QStyle::State_Selected))
        option->backgroundBrush = active.value<QColor>();
}

void TPortsFrame::SetGridLook(QTableWidget *grid, bool enabled)
{
    if (grid == nullptr)
        return;
    const TGridLook look = GridLookColors(enabled);
    if (enabled)
        grid->setEnabled(true);
    grid->setStyleSheet(QStringLiteral("QTableWidget { border: 1px solid %1; }").arg(look.border.name()));
    QPalette palette = grid->palette();
    palette.setColor(QPalette::Text, look.font);
    palette.setColor(QPalette::WindowText, look.font);
    palette.setColor(QPalette::HighlightedText, look.selectionText);
    palette.setColor(QPalette::Highlight, look.selection);
    grid->setPalette(palette);
    QPalette header = grid->horizontalHeader()->palette();
    header.setColor(QPalette::ButtonText, look.fixedFont);
    header.setColor(QPalette::WindowText, look.fixedFont);
    grid->horizontalHeader()->setPalette(header);
    // Read back by TGridLookDelegate::initStyleOption for the current row's fill.
    grid->setProperty(ActiveRowProperty, look.activeRow);
    if (!enabled)
        grid->setEnabled(false);
    grid->viewport()->update();
}

// ---------------------------------------------------------------- frame

TPortsFrame::TPortsFrame(const TDevice &device, QWidget *parent) : QWidget(parent), model_(device)
{
    PortsAssignmentsOLI = new QLabel(QStringLiteral("Port Pin Assignment"), this);
    PortsAssignmentsOLI->setObjectName(QStringLiteral("PortsAssignmentsOLI"));
    PortsAssignmentsOLI->setFrameShape(QFrame::StyledPanel);
    QFont titleFont = PortsAssignmentsOLI->font();
    titleFont.setBold(true);
    PortsAssignmentsOLI->setFont(titleFont);
    PortsAssignmentsOLI->setIndent(ScaleToFormDpi(this, 6));

    SaveAssignmentsAGB = new TGlowButton(QStringLiteral("&Save"), this);
    SaveAssignmentsAGB->setObjectName(QStringLiteral("SaveAssignmentsAGB"));
    SaveAssignmentsAGB->SetOfficeHint({QStringLiteral("Save Port Pin Assignments"),
                                       {QStringLiteral("Save port pin assignments to a file.")}, QPixmap()});
    SaveAssignmentsAGB->OnClick = [this](QObject *) { SaveToFile(); };
    LoadAssignmentsAGB = new TGlowButton(QStringLiteral("&Load"), this);
    LoadAssignmentsAGB->setObjectName(QStringLiteral("LoadAssignmentsAGB"));
    LoadAssignmentsAGB->SetOfficeHint({QStringLiteral("Load Port Pin Assignments"),
                                       {QStringLiteral("Load port pin assignments from a file.")}, QPixmap()});
    LoadAssignmentsAGB->OnClick = [this](QObject *) { LoadFromFile(); };
    for (TGlowButton *button : {SaveAssignmentsAGB, LoadAssignmentsAGB})
        button->setFocusPolicy(Qt::StrongFocus);

    PortMappingASG = new TSettingsGrid(this);
    PortMappingASG->setObjectName(QStringLiteral("PortMappingASG"));
    PortMappingASG->setColumnCount(PortColumnCount);
    PortMappingASG->setHorizontalHeaderLabels({QStringLiteral("Pin "), QStringLiteral("Function"),
                                               QStringLiteral("Polarity"), QStringLiteral("Output Type"),
                                               QStringLiteral("Startup"), QStringLiteral("Description")});
    PortMappingASG->verticalHeader()->hide();
    PortMappingASG->horizontalHeader()->setSectionsClickable(false);
    PortMappingASG->horizontalHeader()->setHighlightSections(false);
    PortMappingASG->horizontalHeader()->setStretchLastSection(true);
    PortMappingASG->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    PortMappingASG->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    PortMappingASG->verticalHeader()->setMinimumSectionSize(1);
    PortMappingASG->setSelectionMode(QAbstractItemView::SingleSelection);
    PortMappingASG->setSelectionBehavior(QAbstractItemView::SelectItems);
    PortMappingASG->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    PortMappingASG->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PortMappingASG->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked |
                                    QAbstractItemView::DoubleClicked);
    PortMappingASG->setItemDelegate(new TPortCellDelegate(*this));
    PortMappingASG->setTabKeyNavigation(false);
    // A single click on a choice cell opens its list at once instead of waiting for a second
    // click; a disabled grid or an open editor is left alone.
    connect(PortMappingASG, &QTableWidget::clicked, this, [this](const QModelIndex &index) {
        if (gridEnabled_ && IsChoiceColumn(index.column()) && !PortMappingASG->IsEditing())
            PortMappingASG->edit(index);
    });
    setTabOrder(PortMappingASG, SaveAssignmentsAGB);
    setTabOrder(SaveAssignmentsAGB, LoadAssignmentsAGB);

    SetGridLook(PortMappingASG, true);
    ApplyColumnWidths();
    ArrangeControls();
}

// The handler is dropped before the child widgets and the model are destroyed.
TPortsFrame::~TPortsFrame() { OnChange = nullptr; }

int TPortsFrame::RowHeight() const { return ScaleToFormDpi(this, BaseRowHeight); }

void TPortsFrame::ApplyColumnWidths()
{
    const int rowHeight = RowHeight();
    for (int column = 0; column < 5; ++column)
        PortMappingASG->setColumnWidth(column, ScaleToFormDpi(this, BaseColumnWidths[column]));
    // The longest pin name is never cut, whatever the font.
    const int nameWidth = PortMappingASG->fontMetrics().horizontalAdvance(QStringLiteral("ALERT")) + ScaleToFormDpi(this, 10);
    // The pin column is only ever widened past its base width, never narrowed.
    PortMappingASG->setColumnWidth(pc_pin, qMax(PortMappingASG->columnWidth(pc_pin), nameWidth));
    PortMappingASG->verticalHeader()->setDefaultSectionSize(rowHeight);
    PortMappingASG->horizontalHeader()->setFixedHeight(rowHeight);
    for (int row = 0; row < PortMappingASG->rowCount(); ++row)
        PortMappingASG->setRowHeight(row, rowHeight);
}

bool TPortsFrame::SetPortAssignment(const TDevice::PinTable &pins, uint32_t highMask, uint32_t pulseMask, bool touch,
                                    bool serial1, bool rs422, bool spi, bool i2c, bool encoder)
{
    // While initialised_ is false, ChooseFromEditor changes the model without calling OnChange.
    initialised_ = false;
    PortMappingASG->EndEditing();
    if (!buttonsStyled_) {
        ApplyGlowButtonStyle(SaveAssignmentsAGB, true);
        ApplyGlowButtonStyle(LoadAssignmentsAGB, true);
        buttonsStyled_ = true;
    }
    const bool changed = model_.SetAssignment(pins, highMask, pulseMask, {touch, serial1, rs422, spi, i2c, encoder});
    PortMappingASG->setRowCount(model_.RowCount());
    // The row count FitGridHeight works with includes the header row.
    storedRowCount_ = model_.RowCount() + HeaderRows;
    WriteRows();
    ApplyColumnWidths();
    // A disabled grid is disabled again so that the new rows past what fits are hidden.
    if (!gridEnabled_)
        SetGridEnabled(false);
    initialised_ = true;
    return changed;
}

void TPortsFrame::GetPortAssignment(TDevice::PinTable &pins, uint32_t &highMask, uint32_t &pulseMask) const
{
    model_.GetAssignment(pins, highMask, pulseMask);
}

bool TPortsFrame::ApplyPinRules(bool touch, bool serial1, bool rs422, bool spi, bool i2c, bool encoder, bool mark)
{
    const bool changed = model_.ApplyPinRules({touch, serial1, rs422, spi, i2c, encoder}, mark);
    // The rows show the new codes at the next refresh; the markers at once.
    if (mark)
        UpdatePinColours();
    return changed;
}

bool TPortsFrame::IsFunctionAssigned(int code, QString &name) const { return model_.IsFunctionAssigned(code, name); }

bool TPortsFrame::FindKeyColumnPin(int column, QString &pinName, int &pinIndex) const
{
    return model_.FindKeyColumnPin(column, pinName, pinIndex);
}

bool TPortsFrame::RefreshGrid()
{
    const bool changed = model_.Refresh();
    WriteRows();
    return changed;
}

void TPortsFrame::ClearChangedMarkers()
{
    model_.ClearChangedMarkers();
    UpdatePinColours();
}

void TPortsFrame::WriteRows()
{
    // Only the first 24 rows are written here, while UpdatePinColours still walks every row.
    const int rows = qMin(PortMappingASG->rowCount(), 24);
    for (int pin = 0; pin < rows; ++pin)
        WriteRow(pin);
    UpdatePinColours();
}

void TPortsFrame::WriteRow(int pin)
{
    const TPortAssignment::TRowTexts texts = model_.RowTexts(pin);
    for (int column = 0; column < PortColumnCount; ++column) {
        QTableWidgetItem *item = PortMappingASG->item(pin, column);
        if (item == nullptr) {
            item = new QTableWidgetItem;
            // The pin names and descriptions are neither selected nor edited:
            // arrows and clicks pass them by.
            item->setFlags(IsChoiceColumn(column) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                                  : Qt::NoItemFlags);
            PortMappingASG->setItem(pin, column, item);
        }
        // The pin column shows the name taken from the pin's index; the other columns come from
        // the model's texts.
        item->setText(column == pc_pin ? TPortAssignment::PinName(pin) : texts.Column(column));
        // A narrow page cuts the description; its hint shows it whole.
        if (column == pc_description)
            item->setToolTip(texts.description);
    }
}

void TPortsFrame::UpdatePinColours()
{
    const TGridLook look = GridLookColors(gridEnabled_);
    for (int pin = 0; pin < PortMappingASG->rowCount(); ++pin)
        if (QTableWidgetItem *item = PortMappingASG->item(pin, pc_pin)) {
            // Red only for an enabled grid with some change; otherwise the pin names take the
            // look's fixed colour.
            const bool red = gridEnabled_ && model_.AnyChanged() && model_.PinChanged(pin);
            item->setForeground(red ? QColor(Qt::red) : look.fixedFont);
        }
}

void TPortsFrame::ChooseFromEditor(int column, const QString &text, int pin)
{
    // Out-of-range pins and the pin and description columns are ignored.
    if (!IsChoiceColumn(column) || pin < 0 || pin >= PortMappingASG->rowCount())
        return;
    // Leaving the list without a new item is no choice.
    if (const QTableWidgetItem *item = PortMappingASG->item(pin, column); item && item->text() == text)
        return;
    model_.Choose(column, text, pin);
    WriteRow(pin);
    // OnChange is told only of a user's choice made after SetPortAssignment has finished.
    if (initialised_ && OnChange)
        OnChange(this);
}

// ---------------------------------------------------------------- geometry

int TPortsFrame::FittedGridHeight(int current, int frameHeight, int gridTop, int rowHeight, int rowCount)
{
    // A zero row height leaves the height as it is and avoids a division by zero.
    if (rowHeight <= 0)
        return current;
    // Example: frame 300, grid top 31, rows 20 high, 25 rows: available is 259, full is 504,
    // fitting is 12*20+4 = 244; a current 100 is below both and becomes 244, a current 400 is
    // above fitting and becomes 244; with only 5 rows, a current 200 is above full but within
    // fitting and stays 200.
    const int available = frameHeight - gridTop - 10;
    const int full = rowHeight * rowCount + 4;
    const int fitting = qMax(0, available / rowHeight) * rowHeight + 4;
    if (current <= full && current <= fitting)
        return qMin(full, fitting);
    if (current > fitting)
        return fitting;
    return current;
}

int TPortsFrame::PagedTopRow(int top, int visible, int rowCount, int headerRows, bool down)
{
    // A grid shorter than three rows still pages by one row.
    const int shown = qMax(visible, 1);
    // Pages by two rows fewer than are shown, so two rows of the old page stay in view; e.g. 10
    // shown rows give a step of 8.
    const int step = qMax(shown - 2, 1);
    if (down) {
        // Example: 25 rows counting the header, 10 shown, top 14: 14+10-1 = 23 is short of 25, so
        // the next top is min(14+8, 25-9) = 16.
        if (top + shown - headerRows >= rowCount)
            return top;
        const int next = qMin(top + step, rowCount - qMax(shown - 1, 1));
        return next > top ? next : top;
    }
    if (top <= headerRows)
        return top;
    // Paging up never goes above the first row under the header.
    return qMax(top - step, headerRows);
}

int TPortsFrame::TopRow() const
{
    // At the end of the list the grid aligns its bottom: a row cut at the
    // top does not count as the top row.
    int first = PortMappingASG->rowAt(0);
    if (first < 0)
        return HeaderRows;
    if (PortMappingASG->rowViewportPosition(first) < 0)
        ++first;
    // Rows are counted with the header, matching the numbers PagedTopRow works in.
    return first + HeaderRows;
}

void TPortsFrame::ArrangeControls()
{
    const int gap = ScaleToFormDpi(this, 5);
    const int titleHeight = qMax(ScaleToFormDpi(this, 26), PortsAssignmentsOLI->sizeHint().height());
    PortsAssignmentsOLI->setGeometry(1, 0, qMax(0, width() - 2), titleHeight);
    const int buttonHeight = titleHeight - 4;
    const QRect title = PortsAssignmentsOLI->geometry();
    const int loadWidth = qMax(LoadAssignmentsAGB->sizeHint().width(), ScaleToFormDpi(this, 60));
    const int saveWidth = qMax(SaveAssignmentsAGB->sizeHint().width(), ScaleToFormDpi(this, 60));
    // Load sits half a gap in from the title's right edge, and Save a full gap to its left.
    const int loadLeft = title.right() + 1 - loadWidth - gap / 2;
    LoadAssignmentsAGB->setGeometry(loadLeft, 2, loadWidth, buttonHeight);
    SaveAssignmentsAGB->setGeometry(loadLeft - saveWidth - gap, 2, saveWidth, buttonHeight);
    PortMappingASG->move(0, titleHeight + gap);
    // The title spans 1 to width-2, so a grid two pixels wider than the title fills the frame's
    // full width from x 0.
    PortMappingASG->resize(title.width() + 2, PortMappingASG->height());
}

void TPortsFrame::FitGridHeight()
{
    // Placement comes first because the fitting reads the grid's top.
    ArrangeControls();
    const int rowHeight = RowHeight();
    const int current = PortMappingASG->height();
    const int fitted = FittedGridHeight(current, height(), PortMappingASG->y(), rowHeight, storedRowCount_);
    if (fitted != current) {
        PortMappingASG->resize(PortMappingASG->width(), fitted);
        // Keeps the current cell in view after the height changes.
        if (PortMappingASG->currentIndex().isValid())
            PortMappingASG->scrollTo(PortMappingASG->currentIndex());
    }
    // A disabled grid re-hides by the new height: every row is shown first, then SetGridEnabled
    // hides the rows below what fits.
    if (!gridEnabled_) {
        for (int row = 0; row < PortMappingASG->rowCount(); ++row)
            PortMappingASG->setRowHidden(row, false);
        SetGridEnabled(false);
    }
}

void TPortsFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FitGridHeight();
}

void TPortsFrame::ScrollGridPage(int direction)
{
    if (!gridEnabled_)
        return;
    PortMappingASG->EndEditing();
    // Whole rows that fit in the grid, the header row among them.
    const int visible = PortMappingASG->height() / qMax(1, RowHeight());
    const int top = TopRow();
    // A negative direction pages down, since the last argument is PagedTopRow's down flag.
    const int next = PagedTopRow(top, visible, PortMappingASG->rowCount() + HeaderRows, HeaderRows, direction < 0);
    if (next != top)
        PortMappingASG->verticalScrollBar()->setValue(next - HeaderRows);
}

void TPortsFrame::SetGridEnabled(bool enabled)
{
    PortMappingASG->EndEditing();
    gridEnabled_ = enabled;
    SetGridLook(PortMappingASG, enabled);
    if (enabled) {
        PortMappingASG->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        for (int row = 0; row < PortMappingASG->rowCount(); ++row)
            PortMappingASG->setRowHidden(row, false);
    } else {
        PortMappingASG->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Back to the first row, since the scroll bar is gone and the hidden rows cannot be
        // scrolled to.
        PortMappingASG->verticalScrollBar()->setValue(0);
        // What fits shows; the rows below it are not there to scroll to.
        const int visiblePins = PortMappingASG->height() / qMax(1, RowHeight()) - HeaderRows;
        for (int row = 0; row < PortMappingASG->rowCount(); ++row)
            PortMappingASG->setRowHidden(row, row >= visiblePins);
    }
    UpdatePinColours();
    PortsAssignmentsOLI->setEnabled(enabled);
    SaveAssignmentsAGB->setEnabled(enabled);
    LoadAssignmentsAGB->setEnabled(enabled);
}

// ---------------------------------------------------------------- files

bool TPortsFrame::WritePortFile()
{
    // Focus moves to the button while the dialog is open and back to the grid afterwards, whether
    // or not a file was chosen.
    SafeSetFocus(SaveAssignmentsAGB);
    const QString path = AskSaveSettingsFile(fio_ports);
    SafeSetFocus(PortMappingASG);
    // An empty path writes nothing and returns false.
    if (path.isEmpty())
        return false;
    TPortFileData data;
    model_.GetAssignment(data.pins, data.highMask, data.pulseMask);
    return SavePortFile(path, data);
}

bool TPortsFrame::ReadPortFile()
{
    SafeSetFocus(LoadAssignmentsAGB);
    const QString path = AskOpenSettingsFile(fio_ports);
    SafeSetFocus(PortMappingASG);
    if (path.isEmpty())
        return false;
    const std::optional<TPortFileData> data = LoadPortFile(path);
    // A file that LoadPortFile could not read leaves the model unchanged.
    if (!data)
        return false;
    // TakeAssignment stores the file's data without rewriting the rows; LoadFromFile refreshes
    // them afterwards.
    model_.TakeAssignment(data->pins, data->highMask, data->pulseMask);
    return true;
}

// A save leaves the page's data as they are, so no change is reported.
void TPortsFrame::SaveToFile() { WritePortFile(); }

void TPortsFrame::LoadFromFile()
{
    if (!ReadPortFile())
        return;
    RefreshGrid();
    // Unlike ChooseFromEditor, a file load calls OnChange whatever initialised_ holds.
    if (OnChange)
        OnChange(this);
}
