/*
 * Provides a status-bar panel that either paints its own text or, while owner-draw is on and
 * OnDrawPanel is set, hands its painter to that callback. Text that does not fit is cut with dots,
 * and the tooltip then leads with the whole text before the hint title and notes. The panel also
 * stores the progress values and colours that the drawing code reads back, offers the arrow
 * animation pictures, and reports left clicks through OnClick.
 */
#include "ui/StatusPanel.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace {
// Four frames of two arrows passing each other: data on its way.
std::vector<QPixmap> TransferPictures()
{
    // Across the frames the blue arrow on the upper row moves right by 3 pixels and the green one
    // on the lower row moves left. In frame 3 the blue shaft runs from x = 10 to x = 16.
    std::vector<QPixmap> pictures;
    for (int frame = 0; frame < 4; ++frame) {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const int shift = frame * 3;
        p.setPen(QPen(QColor(0x1E, 0x6F, 0xD9), 2));
        p.drawLine(1 + shift, 5, 7 + shift, 5);
        p.drawLine(5 + shift, 3, 7 + shift, 5);
        p.setPen(QPen(QColor(0x06, 0xB0, 0x25), 2));
        p.drawLine(14 - shift, 11, 8 - shift, 11);
        p.drawLine(10 - shift, 9, 8 - shift, 11);
        pictures.push_back(pm);
    }
    return pictures;
}
} // namespace

TStatusPanel::TStatusPanel(QWidget *parent) : QWidget(parent), pictures_(TransferPictures()) {}

QSize TStatusPanel::sizeHint() const { return QSize(120, 20); }

void TStatusPanel::SetPanelText(const QString &text)
{
    text_ = text;
    update();
}

void TStatusPanel::SetOwnerDraw(bool on)
{
    ownerDraw_ = on;
    update();
}

void TStatusPanel::SetHintTitle(const QString &title)
{
    hintTitle_ = title;
    UpdateToolTip();
}

void TStatusPanel::SetHintNotes(const QString &notes)
{
    hintNotes_ = notes;
    UpdateToolTip();
}

void TStatusPanel::UpdateToolTip()
{
    QString tip;
    // The title is bold, the notes are on the next line, and both are HTML-escaped so their text
    // shows literally.
    if (!hintTitle_.isEmpty() || !hintNotes_.isEmpty())
        tip = QStringLiteral("<b>%1</b><br>%2").arg(hintTitle_.toHtmlEscaped(), hintNotes_.toHtmlEscaped());
    if (elided_)
        tip = tip.isEmpty() ? text_.toHtmlEscaped() : text_.toHtmlEscaped() + QStringLiteral("<br><br>") + tip;
    // The tooltip is set only when it changes, since FitPanelText can call this on every paint.
    if (toolTip() != tip)
        setToolTip(tip);
}

QString ElideWithDots(const QFontMetrics &metrics, const QString &text, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString dots = QStringLiteral("...");
    // The longest start of the text that fits with the dots after it.
    qsizetype low = 0, high = text.size();
    // The invariant is that text.left(low) plus the dots fits, or low is 0. Rounding mid up keeps
    // the loop moving when high is low + 1.
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(text.left(mid) + dots) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    // Whitespace at both ends of the kept part is removed before the dots are added. When not even
    // the dots fit the width, the result is empty.
    return low > 0 || metrics.horizontalAdvance(dots) <= width ? text.left(low).trimmed() + dots : QString();
}

QString TStatusPanel::FitPanelText(const QFontMetrics &metrics, int width)
{
    const QString shown = ElideWithDots(metrics, text_, width);
    const bool elided = shown != text_;
    // The tooltip is rebuilt when the cut state flips, or when the text is still cut but changed
    // so that the tooltip no longer holds it.
    if (elided != elided_ || (elided && !toolTip().contains(text_.toHtmlEscaped()))) {
        elided_ = elided;
        UpdateToolTip();
    }
    return shown;
}

QRect TStatusPanel::PanelRect() const { return QRect(mapToGlobal(QPoint(0, 0)), size()); }

int TStatusPanel::BarTop() const
{
    // With no parent, the panel's own top edge stands in for the bar's.
    const QWidget *bar = parentWidget() ? parentWidget() : this;
    return bar->mapToGlobal(QPoint(0, 0)).y();
}

void TStatusPanel::RequestRepaint()
{
    // The count is what RepaintRequests reports.
    ++repaints_;
    update();
}

void TStatusPanel::SetProgressColors(const QColor &border, const QColor &background, const QColor &level0)
{
    border_ = border;
    background_ = background;
    level0_ = level0;
    update();
}

void TStatusPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Owner-draw without a callback falls back to drawing the plain text.
    if (ownerDraw_ && OnDrawPanel) {
        OnDrawPanel(p, rect());
        return;
    }
    p.setPen(palette().color(QPalette::WindowText));
    const QRect textRect = rect().adjusted(4, 0, -2, 0);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, FitPanelText(p.fontMetrics(), textRect.width()));
}

void TStatusPanel::mouseReleaseEvent(QMouseEvent *event)
{
    // A click counts only when the release lands inside the panel, so dragging off the panel
    // before releasing cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick();
    QWidget::mouseReleaseEvent(event);
}
