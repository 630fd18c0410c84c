/*
 * Paints a framed colour preview and passes colour changes and mouse presses to its callbacks;
 * SetColor and SetHint both do nothing when the value is unchanged.
 */
#include "ui/dialogs/ColorSwatch.h"

#include "foundation/widgets/WindowHelpers.h"

#include <QMouseEvent>
#include <QPainter>

TColorSwatch::TColorSwatch(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TColorSwatch::SetColor(TColor color)
{
    // Only the low 24 bits are kept, so values differing only above them count as equal and raise
    // no OnColorChange.
    color &= 0xFFFFFF;
    if (color == color_)
        return;
    color_ = color;
    update();
    if (OnColorChange)
        OnColorChange(this);
}

void TColorSwatch::SetHint(const QString &markup)
{
    if (toolTip() == markup)
        return;
    setToolTip(markup);
    ++hintAssignments_;
}

QSize TColorSwatch::sizeHint() const { return QSize(ScaleToFormDpi(this, 24), ScaleToFormDpi(this, 24)); }

void TColorSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ColorToQColor(color_));
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TColorSwatch::mousePressEvent(QMouseEvent *event)
{
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->modifiers());
    event->accept();
}
