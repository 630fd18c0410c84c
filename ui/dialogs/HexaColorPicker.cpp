/*
 * Builds a fixed list of colour cells once: a 13-row hexagon whose hue follows the angle around
 * the centre and whose luminance falls with distance, then a row of 13 greys from white to black.
 * Painting, hit testing and arrow-key moves work from a cell's row and column, turned into a pixel
 * centre by geometry taken from the current widget size. Select is the path that reports to
 * OnChange, and only for user actions; SetColor only marks a matching cell.
 */
#include "ui/dialogs/HexaColorPicker.h"

#include "foundation/widgets/WindowHelpers.h"
#include "ui/dialogs/HslColor.h"
#include "ui/dialogs/PickerHint.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr int kSide = 7;               // cells on each side of the hexagon
constexpr int kHexRows = 2 * kSide - 1; // 13
constexpr int kGreyRow = kHexRows;      // the row of greys below
constexpr double kSqrt3 = 1.7320508075688772;
} // namespace

THexaColorPicker::THexaColorPicker(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    const int mid = kSide - 1;
    for (int row = 0; row < kHexRows; ++row) {
        // Rows grow from 7 cells at the top to 13 in the middle and shrink back: row 0 gives 13 -
        // 6 = 7, row 6 gives 13.
        const int length = kHexRows - std::abs(row - mid);
        rowLength_.push_back(length);
        for (int col = 0; col < length; ++col) {
            const double dx = col - (length - 1) / 2.0;
            // Rows sit sqrt(3)/2 of a column step apart, so dx and dy measure true distance in
            // column units.
            const double dy = (row - mid) * kSqrt3 / 2.0;
            // The distance is capped at 6, the centre-to-corner distance, so luminance never drops
            // below 240 - 130 = 110.
            const double dist = std::min(double(mid), std::hypot(dx, dy));
            const double angle = std::atan2(-dy, dx) * 180.0 / M_PI;
            // The angle in degrees becomes a 0..239 hue; -dy makes rows above the centre count as
            // positive angles, and % 240 folds a rounded 240 back to 0.
            const int hue = int(std::lround((angle < 0 ? angle + 360.0 : angle) * 240.0 / 360.0)) % 240;
            const int lum = int(std::lround(240.0 - dist * 130.0 / mid));
            // Only the centre cell is grey; it has dist 0, giving hue 0, sat 0, lum 240, which is
            // white.
            const int sat = dist < 0.5 ? 0 : 240;
            cells_.push_back({row, col, HslToRgb(hue, sat, lum)});
        }
    }
    rowLength_.push_back(kHexRows);
    for (int col = 0; col < kHexRows; ++col) {
        // Column 0 gets 255 and column 12 gets 0; column 6 gives round(255 * 6 / 12) = 128.
        const int v = int(std::lround(255.0 * (kHexRows - 1 - col) / (kHexRows - 1)));
        cells_.push_back({kGreyRow, col, MakeColor(v, v, v)});
    }
}

QSize THexaColorPicker::sizeHint() const { return QSize(ScaleToFormDpi(this, 230), ScaleToFormDpi(this, 220)); }
QSize THexaColorPicker::minimumSizeHint() const { return QSize(ScaleToFormDpi(this, 150), ScaleToFormDpi(this, 140)); }

void THexaColorPicker::Geometry(double &radius, QPointF &origin) const
{
    // The radius is the smaller of two fits: 13 cells of width sqrt(3) r plus one r across, and 22
    // radii down (r above the first centre, 12 rows of 1.5 r, a 2 r gap to the greys and r below).
    radius = std::min(width() / (kHexRows * kSqrt3 + 1.0), height() / 22.0);
    origin = QPointF(width() / 2.0, radius);
}

QPointF THexaColorPicker::CellPos(const TCell &cell, double radius, const QPointF &origin) const
{
    const double w = kSqrt3 * radius;
    const int length = rowLength_[size_t(cell.row)];
    // The grey row sits two radii below the last hexagon row's centre instead of 1.5, leaving a
    // gap.
    const double y = cell.row == kGreyRow ? origin.y() + (1.5 * (kHexRows - 1) + 2.0) * radius : origin.y() + cell.row * 1.5 * radius;
    return QPointF(origin.x() + (cell.col - (length - 1) / 2.0) * w, y);
}

int THexaColorPicker::CellIndex(int row, int col) const
{
    int index = 0;
    for (int r = 0; r < row; ++r)
        index += rowLength_[size_t(r)];
    return index + col;
}

int THexaColorPicker::CellAt(const QPointF &pos) const
{
    double radius;
    QPointF origin;
    Geometry(radius, origin);
    int best = -1;
    // Only a cell whose centre lies within one radius of the point can be hit; otherwise the
    // result is -1.
    double bestDist = radius;
    for (size_t i = 0; i < cells_.size(); ++i) {
        const double d = QLineF(pos, CellPos(cells_[i], radius, origin)).length();
        if (d < bestDist) {
            bestDist = d;
            best = int(i);
        }
    }
    return best;
}

void THexaColorPicker::SetColor(TColor color)
{
    color &= 0xFFFFFF;
    color_ = color;
    selected_ = -1;
    for (size_t i = 0; i < cells_.size(); ++i)
        if (cells_[i].color == color) {
            selected_ = int(i);
            break;
        }
    update();
}

void THexaColorPicker::Select(int index, bool byUser)
{
    if (index < 0 || index >= CellCount())
        return;
    selected_ = index;
    color_ = cells_[size_t(index)].color;
    update();
    if (byUser && OnChange)
        OnChange(this);
}

void THexaColorPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double radius;
    QPointF origin;
    Geometry(radius, origin);
    auto hexagon = [radius](const QPointF &c) {
        QPainterPath path;
        for (int k = 0; k < 6; ++k) {
            const double a = (30.0 + 60.0 * k) * M_PI / 180.0;
            const QPointF p(c.x() + radius * std::cos(a), c.y() + radius * std::sin(a));
            k == 0 ? path.moveTo(p) : path.lineTo(p);
        }
        path.closeSubpath();
        return path;
    };
    // The cells' outlines change only with the size: kept between paints
    // (a reopened dialog paints them again).
    if (cellPathsSize_ != size() || cellPaths_.size() != cells_.size()) {
        cellPaths_.clear();
        for (const TCell &cell : cells_)
            cellPaths_.push_back(hexagon(CellPos(cell, radius, origin)));
        cellPathsSize_ = size();
    }
    painter.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1));
    for (size_t i = 0; i < cells_.size(); ++i) {
        painter.setBrush(ColorToQColor(cells_[i].color));
        painter.drawPath(cellPaths_[i]);
    }
    if (selected_ >= 0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(hasFocus() ? QColor(0, 0, 0) : QColor(0x40, 0x40, 0x40), 2));
        painter.drawPath(hexagon(CellPos(cells_[size_t(selected_)], radius, origin)));
        painter.setPen(QPen(Qt::white, 1));
        painter.drawPath(hexagon(CellPos(cells_[size_t(selected_)], radius - 2, origin)));
    }
}

void THexaColorPicker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Select(CellAt(event->position()), true);
}

void THexaColorPicker::mouseMoveEvent(QMouseEvent *event)
{
    const int index = CellAt(event->position());
    // A left-button drag selects as it moves; the hint follows the cell under the pointer whether
    // or not a button is held.
    if (event->buttons() & Qt::LeftButton)
        Select(index, true);
    if (index >= 0 && !HintFormat.isEmpty()) {
        const TColor c = cells_[size_t(index)].color;
        const THsl hsl = RgbToHsl(c);
        hint_.Show(this, event->globalPosition().toPoint(), FormatColorHint(HintFormat, c, hsl.hue, hsl.sat, hsl.lum));
    }
}

void THexaColorPicker::keyPressEvent(QKeyEvent *event)
{
    if (selected_ < 0) {
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right || event->key() == Qt::Key_Up ||
            event->key() == Qt::Key_Down) {
            // With nothing selected, any arrow key starts at the centre cell, row 6 column 6, the
            // middle of that row's 13.
            Select(CellIndex(kSide - 1, kSide - 1), true); // the centre
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    }
    const TCell &cur = cells_[size_t(selected_)];
    int row = cur.row, col = cur.col;
    switch (event->key()) {
    case Qt::Key_Left:
        col = std::max(0, col - 1);
        break;
    case Qt::Key_Right:
        col = std::min(rowLength_[size_t(row)] - 1, col + 1);
        break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int next = row + (event->key() == Qt::Key_Up ? -1 : 1);
        if (next < 0 || next > kGreyRow)
            return;
        // The cell of the next row nearest in x.
        double radius;
        QPointF origin;
        Geometry(radius, origin);
        const double x = CellPos(cur, radius, origin).x();
        int bestCol = 0;
        double bestDx = 1e9;
        for (int c = 0; c < rowLength_[size_t(next)]; ++c) {
            const double dx = std::fabs(CellPos({next, c, 0}, radius, origin).x() - x);
            // The 1e-6 tolerance keeps the lower column on ties, as when the next row is offset by
            // half a cell.
            if (dx < bestDx - 1e-6) {
                bestDx = dx;
                bestCol = c;
            }
        }
        row = next;
        col = bestCol;
        break;
    }
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    Select(CellIndex(row, col), true);
}
