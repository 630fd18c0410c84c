/*
 * Shows a list of mini-HTML strings, one per row, in a scroll area. The vertical scroll bar's
 * value is the index of the top row, so scrolling moves by whole rows. SetItems, SetRowHeight and
 * resizing recompute the scroll range, and BeginUpdate/EndUpdate can hold that back during a
 * batch. Every selection change from code, mouse or keys goes through SetSelectedRow, which keeps
 * the row in view and emits selectedRowChanged. Painting goes through PaintRows and the virtual
 * DrawItem, which TMyHTMListBox extends with an after-draw handler.
 */
#include "ui/kit/HtmlListBox.h"

#include "ui/kit/KitBase.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

THtmlListBox::THtmlListBox(QWidget *parent) : QAbstractScrollArea(parent)
{
    RegisterKitDpiFixes();
    setFocusPolicy(Qt::StrongFocus);
    // Rows are laid out to the viewport's width (DrawItem wraps at rect.width() - 4), so there is
    // never anything to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void THtmlListBox::SetItems(const QStringList &items)
{
    RequireGuiThread("THtmlListBox::SetItems()");
    items_ = items;
    // A selection past the new end is dropped, not clamped, and no selectedRowChanged is emitted
    // for it.
    if (selected_ >= Count())
        selected_ = -1;
    UpdateScroll();
}

void THtmlListBox::EndUpdate()
{
    // An EndUpdate with no matching BeginUpdate is ignored. Only the outermost one recomputes the
    // scroll range.
    if (updating_ > 0 && --updating_ == 0)
        UpdateScroll();
}

void THtmlListBox::SetRowHeight(int height)
{
    // At least 1, because every row calculation divides by rowHeight_.
    rowHeight_ = std::max(1, height);
    UpdateScroll();
}

void THtmlListBox::UpdateScroll()
{
    if (updating_ > 0)
        return;
    // Counts whole rows that fit, at least one. Example: a 100-pixel viewport with 18-pixel rows
    // fits 5 rows, so 12 items give a range of 0..7 and the last page is full.
    const int visible = std::max(1, viewport()->height() / rowHeight_);
    verticalScrollBar()->setRange(0, std::max(0, Count() - visible));
    verticalScrollBar()->setPageStep(visible);
    viewport()->update();
}

int THtmlListBox::TopRow() const { return verticalScrollBar()->value(); }

void THtmlListBox::SetTopRow(int row) { verticalScrollBar()->setValue(std::clamp(row, 0, verticalScrollBar()->maximum())); }

void THtmlListBox::SetSelectedRow(int row)
{
    RequireGuiThread("THtmlListBox::SetSelectedRow()");
    // Negative rows, or any row in an empty list, mean no selection. Rows past the end clamp to
    // the last one: row 50 of 12 items becomes 11.
    row = row < 0 || Count() == 0 ? -1 : std::min(row, Count() - 1);
    if (row == selected_)
        return;
    selected_ = row;
    // Scrolls as little as possible. With 5 visible rows and top row 0, selecting row 7 makes row
    // 3 the top row, so row 7 is the bottom visible one.
    if (row >= 0) {
        const int visible = std::max(1, viewport()->height() / rowHeight_);
        if (row < TopRow())
            SetTopRow(row);
        else if (row >= TopRow() + visible)
            SetTopRow(row - visible + 1);
    }
    viewport()->update();
    emit selectedRowChanged(row);
}

int THtmlListBox::RowAt(const QPoint &pos) const
{
    // The y >= 0 test is needed because integer division truncates toward zero: y = -5 would
    // otherwise map to the top row.
    const int row = TopRow() + pos.y() / rowHeight_;
    return pos.y() >= 0 && row < Count() ? row : -1;
}

void THtmlListBox::DrawItem(QPainter &p, int row, const QRect &rect, int state)
{
    const bool selected = state & odSelected;
    p.fillRect(rect, selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::Base));
    const QColor color = selected ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text);
    THtmlLayout layout(items_[row], font(), color, rect.width() - 4, pictures_);
    p.save();
    // A layout taller than its row is cut off at the row's edges instead of spilling into its
    // neighbours.
    p.setClipRect(rect);
    layout.paint(p, QPointF(rect.left() + 2, rect.top() + (rect.height() - layout.Size().height()) / 2));
    p.restore();
}

void THtmlListBox::PaintRows(QPainter &p, const QRect &area)
{
    p.fillRect(area, palette().color(QPalette::Base));
    const int top = TopRow();
    for (int row = top; row < Count(); ++row) {
        const QRect r(0, (row - top) * rowHeight_, area.width(), rowHeight_);
        if (r.top() > area.bottom())
            break;
        int state = 0;
        if (row == selected_)
            state |= odSelected;
        if (row == selected_ && hasFocus())
            state |= odFocused;
        DrawItem(p, row, r, state);
    }
}

void THtmlListBox::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    PaintRows(p, viewport()->rect());
}

void THtmlListBox::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScroll();
}

void THtmlListBox::mousePressEvent(QMouseEvent *event)
{
    // Focus is taken before selecting so that the focused bit shows in the redraw. A click below
    // the last row keeps the selection, but OnClick still fires.
    setFocus(Qt::MouseFocusReason);
    const int row = RowAt(event->position().toPoint());
    if (row >= 0)
        SetSelectedRow(row);
    if (event->button() == Qt::LeftButton)
        OnClick(this);
}

void THtmlListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        OnDblClick(this);
}

void THtmlListBox::keyPressEvent(QKeyEvent *event)
{
    QChar ch = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ? QChar(13)
               : event->key() == Qt::Key_Escape                                 ? QChar(27)
               : event->text().isEmpty()                                        ? QChar()
                                                                                : event->text().at(0);
    if (!ch.isNull()) {
        // The handler may clear ch to consume the key. Otherwise the navigation keys below still
        // run.
        OnKeyPress(this, ch);
        if (ch.isNull())
            return;
    }
    const int page = std::max(1, viewport()->height() / rowHeight_);
    switch (event->key()) {
    case Qt::Key_Up:
        // With no selection (-1), Up goes to max(0, -2) = 0 and Down to 0, so either key selects
        // the first row.
        SetSelectedRow(std::max(0, selected_ - 1));
        return;
    case Qt::Key_Down:
        SetSelectedRow(selected_ + 1);
        return;
    case Qt::Key_PageUp:
        SetSelectedRow(std::max(0, selected_ - page));
        return;
    case Qt::Key_PageDown:
        SetSelectedRow(selected_ + page);
        return;
    case Qt::Key_Home:
        SetSelectedRow(0);
        return;
    case Qt::Key_End:
        // On an empty list this passes -1, which SetSelectedRow treats as no selection.
        SetSelectedRow(Count() - 1);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void TMyHTMListBox::DrawItem(QPainter &painter, int row, const QRect &rect, int state)
{
    THtmlListBox::DrawItem(painter, row, rect, state);
    if (OnAfterDrawItem) {
        // The painter's state is saved and restored around the handler, so any pen, brush or clip
        // it sets does not carry over into later rows.
        painter.save();
        OnAfterDrawItem(this, row, rect, state, painter);
        painter.restore();
    }
}
