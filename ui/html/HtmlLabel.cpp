/*
 * A widget that shows markup laid out by THtmlLayout, rebuilding the layout whenever markup, font,
 * colour, width or sizing mode change, and turning mouse moves, presses and releases over anchors
 * into hover highlighting and anchorClicked. Relayout may resize the widget itself, and resizing_
 * keeps that resize from starting another Relayout through resizeEvent.
 */
#include "ui/html/HtmlLabel.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

THtmlLabel::THtmlLabel(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    Relayout();
}

THtmlLabel::~THtmlLabel() = default;

void THtmlLabel::setHtml(const QString &markup)
{
    markup_ = markup;
    Relayout();
}

void THtmlLabel::setAutoSize(TAutoSize mode)
{
    autoSize_ = mode;
    Relayout();
}

void THtmlLabel::setTextWidth(int width)
{
    autoSize_ = TAutoSize::HeightOnly;
    // resizing_ keeps this resize from relayouting through resizeEvent; the single Relayout after
    // it then sets the height for the new width.
    resizing_ = true;
    resize(width, height());
    resizing_ = false;
    Relayout();
}

void THtmlLabel::setTextColor(const QColor &color)
{
    color_ = color;
    Relayout();
}

void THtmlLabel::setLinkColors(const QColor &link, const QColor &hover)
{
    linkColor_ = link;
    hoverColor_ = hover;
    update();
}

const THtmlLayout &THtmlLabel::layout() const { return *layout_; }

QSize THtmlLabel::sizeHint() const { return layout_->PixelSize(); }

void THtmlLabel::Relayout()
{
    // Both passes a wrap of 0 and takes its whole size from the layout; the other modes wrap at
    // the current width.
    const double wrap = autoSize_ == TAutoSize::Both ? 0.0 : double(width());
    layout_ = std::make_unique<THtmlLayout>(markup_, font(), color_, wrap, pictures_);
    if (autoSize_ != TAutoSize::Fixed && !resizing_) {
        resizing_ = true;
        const QSize size = layout_->PixelSize();
        if (autoSize_ == TAutoSize::Both)
            resize(size);
        else
            resize(width(), size.height());
        resizing_ = false;
    }
    updateGeometry();
    update();
}

void THtmlLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // In Both mode the width does not feed the wrap, so an outside resize needs no new layout.
    if (!resizing_ && autoSize_ != TAutoSize::Both)
        Relayout();
}

void THtmlLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        Relayout();
}

void THtmlLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    layout_->paint(painter, QPointF(0, 0), linkColor_, hoverColor_, hover_);
}

void THtmlLabel::SetHover(const QString &href)
{
    // Mouse moves within one link change nothing, so they cause no repaint.
    if (href == hover_)
        return;
    hover_ = href;
    if (hover_.isEmpty())
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor);
    update();
}

void THtmlLabel::mouseMoveEvent(QMouseEvent *event)
{
    SetHover(layout_->anchorAt(event->position()));
    QWidget::mouseMoveEvent(event);
}

void THtmlLabel::mousePressEvent(QMouseEvent *event)
{
    // Only a left press on an anchor is remembered and consumed; any other press goes on to
    // QWidget.
    pressed_ = event->button() == Qt::LeftButton ? layout_->anchorAt(event->position()) : QString();
    if (pressed_.isEmpty())
        QWidget::mousePressEvent(event);
}

void THtmlLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const QString href = event->button() == Qt::LeftButton ? layout_->anchorAt(event->position()) : QString();
    // A click needs the release over the same anchor as the press; moving off it cancels, and
    // pressed_ is cleared either way.
    const bool click = !pressed_.isEmpty() && href == pressed_;
    pressed_.clear();
    if (click)
        emit anchorClicked(href);
    else
        QWidget::mouseReleaseEvent(event);
}

void THtmlLabel::leaveEvent(QEvent *event)
{
    // Leaving the widget drops the hover highlight and restores the cursor.
    SetHover(QString());
    QWidget::leaveEvent(event);
}
