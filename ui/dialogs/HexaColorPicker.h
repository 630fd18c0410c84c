#pragma once
// A hexagon of standard colour cells (hues around the centre, lighter toward
// it) with a row of greys below. Arrow keys move between cells; only changes
// made by the user are reported through OnChange.
#include "foundation/Color.h"
#include "ui/dialogs/PickerHint.h"

#include <QPainterPath>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <vector>

class THexaColorPicker : public QWidget {
    Q_OBJECT
public:
    explicit THexaColorPicker(QWidget *parent = nullptr);

    TColor Color() const { return color_; }
    // A programmatic set: selects the matching cell, if any; no OnChange.
    void SetColor(TColor color);
    // The cell under the keyboard cursor (-1: none) and the cell count.
    int CellCount() const { return int(cells_.size()); }

    // Test window: the tests look inside through these; the program does not call them.
    int SelectedCell() const { return selected_; }
    TColor CellColor(int index) const { return cells_.at(size_t(index)).color; }

    // "%r", "%g", "%b", "%h", "%s", "%l" and "%hex" are replaced.
    QString HintFormat;
    std::function<void(THexaColorPicker *)> OnChange;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct TCell {
        int row;
        int col;
        TColor color;
    };
    void Select(int index, bool byUser);
    int CellAt(const QPointF &pos) const;
    int CellIndex(int row, int col) const;
    void Geometry(double &radius, QPointF &origin) const;
    QPointF CellPos(const TCell &cell, double radius, const QPointF &origin) const;

    std::vector<TCell> cells_;
    std::vector<QPainterPath> cellPaths_;
    QSize cellPathsSize_;
    std::vector<int> rowLength_;
    TColor color_ = 0;
    int selected_ = -1;
    TOfficeHintThrottle hint_;
};
