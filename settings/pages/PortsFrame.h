#pragma once
// "Port Pin Assignment": the grid of the I/O settings page on which the user
// gives each controller pin its function, polarity, output driver and
// start-up state, with Save and Load of port-assignment files. The rules
// live in TPortAssignment (settings/core); this frame shows them and takes
// the user's choices. The settings frame hands it the project's assignment
// (SetPortAssignment), reads it back (GetPortAssignment) whenever OnChange
// fires, and calls ApplyPinRules when an option changes.
//
// Keys: arrows move between the editable cells, F2 or Alt+Down opens a
// cell's list, Enter takes the choice, Esc drops it.
#include "settings/core/PortAssignment.h"

#include <QColor>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QWidget>

#include <functional>

class QLabel;
class TGlowButton;

// The colours of a grid's enabled or disabled look.
struct TGridLook {
    QColor font;
    QColor fixedFont;
    QColor selectionText;
    QColor activeRow;
    QColor selection;
    QColor border;
};
TGridLook GridLookColors(bool enabled);

// A grid that can be told to end its editing, and opens a cell's list with
// Alt+Down as with F2.
class TSettingsGrid : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    // Closes an open cell editor without taking its value.
    void EndEditing();
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// Paints the current row of a grid in the look's active-row colour; the
// grids of the settings pages use it as (the base of) their delegate.
class TGridLookDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

class TPortsFrame : public QWidget {
    Q_OBJECT
public:
    explicit TPortsFrame(const TDevice &device, QWidget *parent = nullptr);
    ~TPortsFrame() override;

    // ---- what the settings frame calls
    // Takes a project's assignment and shows it; true when the pin rules (or
    // the repair of unknown codes) changed it: read it back at once.
    bool SetPortAssignment(const TDevice::PinTable &pins, uint32_t highMask, uint32_t pulseMask, bool touch,
                           bool serial1, bool rs422, bool spi, bool i2c, bool encoder);
    void GetPortAssignment(TDevice::PinTable &pins, uint32_t &highMask, uint32_t &pulseMask) const;
    // The fixed-pin rules on the frame's table (options not stored, rows
    // not rewritten); with mark the changed pins turn red.
    bool ApplyPinRules(bool touch, bool serial1, bool rs422, bool spi, bool i2c, bool encoder, bool mark);
    bool IsFunctionAssigned(int code, QString &name) const;
    bool FindKeyColumnPin(int column, QString &pinName, int &pinIndex) const;
    // Rules with the stored options (unmarked), then every row anew.
    bool RefreshGrid();
    // The changed markers; the settings frame clears them when the I/O page
    // is left.
    bool AnyChanged() const { return model_.AnyChanged(); }
    bool PinChanged(int pin) const { return model_.PinChanged(pin); }
    void ClearChangedMarkers();

    // Called after a choice once the frame is initialised, and after a
    // successful load; the sender is the frame.
    std::function<void(QObject *sender)> OnChange;

    // ---- geometry and look
    void FitGridHeight();
    // Mouse-wheel paging from the settings frame: negative pages down.
    void ScrollGridPage(int direction);
    void SetGridEnabled(bool enabled);
    // Gives any grid of the settings pages the enabled or disabled look.
    static void SetGridLook(QTableWidget *grid, bool enabled);
    int RowHeight() const;

    // The grid's height for a frame height (headless form of FitGridHeight):
    // rowCount counts the header row.
    static int FittedGridHeight(int current, int frameHeight, int gridTop, int rowHeight, int rowCount);
    // The new top row of a page (rows counted with the header rows), or
    // `top` when the page cannot move. A page never moves against its
    // direction nor onto a header row.
    static int PagedTopRow(int top, int visible, int rowCount, int headerRows, bool down);

    // ---- files
    bool WritePortFile();
    bool ReadPortFile();
    void SaveToFile();
    void LoadFromFile();

    // ---- the controls
    QLabel *PortsAssignmentsOLI = nullptr;
    TGlowButton *SaveAssignmentsAGB = nullptr;
    TGlowButton *LoadAssignmentsAGB = nullptr;
    TSettingsGrid *PortMappingASG = nullptr;

    const TPortAssignment &Assignment() const { return model_; }
    // A choice from a cell's list (what the drop-down editors call).
    void ChooseFromEditor(int column, const QString &text, int pin);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    TPortAssignment model_;
    int storedRowCount_ = 1;
    bool initialised_ = false;
    bool buttonsStyled_ = false;
    bool gridEnabled_ = true;

    void WriteRow(int pin);
    void WriteRows();
    void UpdatePinColours();
    void ApplyColumnWidths();
    void ArrangeControls();
    int TopRow() const;
};
