/*
 * Keeps a row of panel widgets that the bar creates, deletes and places, and that paint themselves
 * from the bar's shared colours, images and level thresholds. SetPanelCount makes or deletes
 * panels at the end, through the factory when one is set. Relayout gives fixed panels their width
 * and shares the rest among stretched ones. A panel asks the bar to lay out again whenever its
 * width or stretch changes. Each panel paints by its style: plain text, picture and text, a
 * progress box filled in a level colour, an animated frame with text, or owner drawing handed to
 * callbacks. A click goes to the panel's handler and then to the bar's, with the panel's index.
 */
#include "ui/kit/OfficeStatusBar.h"

#include "ui/kit/KitBase.h"

#include <QMouseEvent>
#include <QPainter>

TOfficeStatusPanel::TOfficeStatusPanel(TOfficeStatusBar *bar, int index)
    : TStatusPanel(bar), bar_(bar), index_(index)
{
    // Each tick steps the frame round the list; with three frames it goes 0, 1, 2, 0. With no
    // frames a tick does nothing.
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!frames_.empty()) {
            frame_ = (frame_ + 1) % int(frames_.size());
            update();
        }
    });
}

void TOfficeStatusPanel::SetStyle(TStatusPanelStyle style)
{
    RequireGuiThread("TOfficeStatusPanel::SetStyle()");
    style_ = style;
    update();
}

// A new width moves every panel after this one, so the bar lays out the whole row again.
void TOfficeStatusPanel::SetPanelWidth(int width)
{
    width_ = width;
    bar_->Relayout();
}

void TOfficeStatusPanel::SetStretch(bool stretch)
{
    stretch_ = stretch;
    bar_->Relayout();
}

void TOfficeStatusPanel::SetImageIndex(int index)
{
    // The index is kept here, where picture-and-text painting reads it against the bar's Images,
    // and is passed to the base panel as well.
    imageIndex_ = index;
    SetPictureIndex(index);
    update();
}

void TOfficeStatusPanel::SetProgress(const TPanelProgress &progress)
{
    progress_ = progress;
    update();
}

void TOfficeStatusPanel::SetAnimation(std::vector<QPixmap> frames, int intervalMs)
{
    // The frame goes back to 0 so a shorter new list is never read past its end. The interval is
    // at least 1 ms. This does not start the timer; SetAnimating does.
    frames_ = std::move(frames);
    frame_ = 0;
    timer_.setInterval(std::max(1, intervalMs));
    update();
}

void TOfficeStatusPanel::SetAnimating(bool on)
{
    // The timer only starts when there are frames to show; otherwise it is stopped.
    if (on && !frames_.empty())
        timer_.start();
    else
        timer_.stop();
}

void TOfficeStatusPanel::SetHintTitle(const QString &title) { TStatusPanel::SetHintTitle(title); }

void TOfficeStatusPanel::SetHintNotes(const QString &notes) { TStatusPanel::SetHintNotes(notes); }

void TOfficeStatusPanel::UpdateToolTip()
{
    // The rich hint is the one shown; a cut text stands first in it.
    TRichHintInfo hint;
    hint.Title = HintTitle();
    if (!HintNotes().isEmpty())
        hint.Notes = QStringList{HintNotes()};
    // When the shown text was cut, the whole text is escaped for HTML and becomes the title if
    // there is none, or else the first note.
    if (TextElided()) {
        const QString whole = PanelText().toHtmlEscaped();
        if (hint.Title.isEmpty())
            hint.Title = whole;
        else
            hint.Notes.prepend(whole);
    }
    // The hint is only set when it differs from the current one, so repeated tooltip updates leave
    // an unchanged hint alone.
    if (!(OfficeHint(this) == hint))
        ::SetOfficeHint(this, hint);
    TStatusPanel::UpdateToolTip();
}

void TOfficeStatusPanel::SetOwnerDraw(bool on)
{
    TStatusPanel::SetOwnerDraw(on);
    update();
}

QColor TOfficeStatusPanel::ProgressBorderColor() const { return bar_->BorderColor; }
QColor TOfficeStatusPanel::ProgressBackgroundColor() const { return bar_->ProgressBackground; }
QColor TOfficeStatusPanel::ProgressLevel0Color() const { return bar_->LevelColors[0]; }

QColor TOfficeStatusPanel::LevelColor(int percent) const
{
    // Thresholds are checked from the top down. With the defaults 70 and 90, 75% takes
    // LevelColors[1], 95% takes [2], and 100% or more takes [3].
    if (percent >= 100)
        return bar_->LevelColors[3];
    if (percent >= bar_->Level2Percent)
        return bar_->LevelColors[2];
    if (percent >= bar_->Level1Percent)
        return bar_->LevelColors[1];
    return bar_->LevelColors[0];
}

QString TOfficeStatusPanel::ProgressText() const
{
    // The range is at least 1, so Min equal to Max cannot divide by zero. The position is clamped
    // to Min..Max, and the product is done in 64 bits so it cannot overflow. Example: Min 0, Max
    // 200, Position 50 gives "25%". With ShowPercentage off, the raw, unclamped Position is shown
    // between the prefix and suffix.
    const int range = std::max(1, progress_.Max - progress_.Min);
    const int percent = int(qint64(std::clamp(progress_.Position, progress_.Min, progress_.Max) - progress_.Min) * 100 / range);
    const QString value = progress_.ShowPercentage ? QStringLiteral("%1%").arg(percent) : QString::number(progress_.Position);
    return progress_.Prefix + value + progress_.Suffix;
}

void TOfficeStatusPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, bar_->BackgroundColor);
    p.setPen(bar_->TextColor);
    // Owner drawing gets the background and text pen already set. It calls the panel's callback,
    // then the bar's with the index, and draws nothing of its own.
    if (OwnerDraw()) {
        if (OnDrawPanel)
            OnDrawPanel(p, r);
        if (bar_->OnDrawPanel)
            bar_->OnDrawPanel(p, r, index_);
        return;
    }
    switch (style_) {
    case spsProgress: {
        const QRect box = r.adjusted(2, 3, -3, -4);
        p.setPen(bar_->BorderColor);
        p.setBrush(bar_->ProgressBackground);
        p.drawRect(box);
        const int range = std::max(1, progress_.Max - progress_.Min);
        const int pos = std::clamp(progress_.Position, progress_.Min, progress_.Max) - progress_.Min;
        const int percent = int(qint64(pos) * 100 / range);
        // The inner area starts past the box's left and top border lines. The fill width is
        // proportional: an inner width of 100 with pos 50 of range 200 fills 25 pixels.
        const QRect inner = box.adjusted(1, 1, 0, 0);
        p.fillRect(QRect(inner.left(), inner.top(), int(qint64(inner.width()) * pos / range), inner.height()),
                   LevelColor(percent));
        // On a dark progress style the text is white so it stays readable over the fill.
        p.setPen(progress_.Dark ? Qt::white : bar_->TextColor);
        p.drawText(box, Qt::AlignCenter, ProgressText());
        return;
    }
    case spsAnimation: {
        if (!frames_.empty())
            p.drawPixmap(r.left() + 2, r.top() + (r.height() - frames_[size_t(frame_)].height()) / 2,
                         frames_[size_t(frame_)]);
        // The text starts past the frame when there are frames, 22 pixels in; with no frames it
        // starts 4 pixels in.
        const QRect textRect = r.adjusted(frames_.empty() ? 4 : 22, 0, -2, 0);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, FitPanelText(p.fontMetrics(), textRect.width()));
        return;
    }
    case spsImageText: {
        int x = 4;
        // An index outside the bar's Images draws no picture. A picture pushes the text right by
        // its width plus 4.
        if (imageIndex_ >= 0 && imageIndex_ < int(bar_->Images.size())) {
            const QPixmap &pic = bar_->Images[size_t(imageIndex_)];
            p.drawPixmap(x, (r.height() - pic.height()) / 2, pic);
            x += pic.width() + 4;
        }
        const QRect textRect = r.adjusted(x, 0, -2, 0);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, FitPanelText(p.fontMetrics(), textRect.width()));
        return;
    }
    // Plain text panels, and any other style, draw the fitted text 4 pixels in from the left.
    default: {
        const QRect textRect = r.adjusted(4, 0, -2, 0);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, FitPanelText(p.fontMetrics(), textRect.width()));
    }
    }
}

void TOfficeStatusPanel::mouseReleaseEvent(QMouseEvent *event)
{
    // A left release counts only inside the panel, so pressing and dragging off the panel gives no
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        if (OnClick)
            OnClick();
        if (bar_->OnPanelClick)
            bar_->OnPanelClick(index_);
    }
}

// ---------------------------------------------------------------- bar

TOfficeStatusBar::TOfficeStatusBar(QWidget *parent) : QWidget(parent)
{
    RegisterKitDpiFixes();
    // The minimum height keeps room for the 1-pixel top line plus the panel's contents.
    setMinimumHeight(22);
}

void TOfficeStatusBar::SetPanelCount(int count)
{
    RequireGuiThread("TOfficeStatusBar::SetPanelCount()");
    // A negative count acts as 0. Panels are only removed or added at the end, so each panel's
    // index always equals its place in panels_.
    count = std::max(0, count);
    while (int(panels_.size()) > count) {
        delete panels_.back();
        panels_.pop_back();
    }
    while (int(panels_.size()) < count) {
        const int index = int(panels_.size());
        TOfficeStatusPanel *panel = factory_ ? factory_(this, index) : new TOfficeStatusPanel(this, index);
        panel->show();
        panels_.push_back(panel);
    }
    Relayout();
}

TOfficeStatusPanel *TOfficeStatusBar::OfficePanel(int index) const
{
    return index >= 0 && index < PanelCount() ? panels_[size_t(index)] : nullptr;
}

QRect TOfficeStatusBar::PanelRect(int index) const
{
    const TOfficeStatusPanel *panel = OfficePanel(index);
    return panel ? panel->geometry() : QRect();
}

QRect TOfficeStatusBar::GlobalPanelRect(int index) const
{
    const QRect r = PanelRect(index);
    // A panel that does not exist gives a null rectangle, which is returned as it is rather than
    // mapped to the screen.
    return r.isNull() ? r : QRect(mapToGlobal(r.topLeft()), r.size());
}

void TOfficeStatusBar::Relayout()
{
    // Each fixed panel takes its width plus a 1-pixel gap. Example: bar 400 wide, a fixed panel of
    // 100, then a stretched one. Fixed is 101, rest is 299, the stretched panel gets 298, and the
    // panels start at x 0 and 101. Every panel starts at y 1.
    int fixed = 0, stretched = 0;
    for (TOfficeStatusPanel *p : panels_) {
        if (p->Stretch())
            ++stretched;
        else
            fixed += p->PanelWidth() + 1;
    }
    const int rest = std::max(0, width() - fixed);
    int x = 0;
    for (TOfficeStatusPanel *p : panels_) {
        const int w = p->Stretch() ? rest / std::max(1, stretched) - 1 : p->PanelWidth();
        p->setGeometry(x, 1, std::max(0, w), std::max(0, height() - 1));
        x += w + 1;
    }
}

void TOfficeStatusBar::resizeEvent(QResizeEvent *) { Relayout(); }

void TOfficeStatusBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The bar's own fill shows only in the 1-pixel gaps and the top line that Relayout leaves
    // between panels.
    p.fillRect(rect(), QColor(0xA5, 0xBE, 0xDF));
}
