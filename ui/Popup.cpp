/*
 * Draws and drives a hint balloon: a translucent widget whose body is popupSize_, with kArrow
 * pixels kept free on every side for the arrow triangle. PrepareShow checks the registry flag in
 * the Messages section and closes what is open. LayoutWithCheckBox sizes the panel around the HTML
 * label and the optional check box. OpenAt then moves the widget so that LocalTip lands on the
 * requested screen point, and fades it in. ClosePopup saves the check box, stops the time-out and
 * fades out, or hides at once when animationFactor_ is 255 or more.
 */
#include "ui/Popup.h"

#include "foundation/GuiThread.h"
#include "foundation/MyRegistry.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/CaptionFit.h"
#include "ui/HintWindow.h"
#include "ui/PictureScaling.h"
#include "ui/Styles.h"
#include "ui/html/HtmlLabel.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <algorithm>

namespace {
// The first TPopup constructed; only that same object's destructor clears it, so later balloons
// never replace it.
TPopup *instance = nullptr;
constexpr int kArrow = 9;       // arrow length
constexpr int kArrowOffset = 20; // arrow distance from a corner
constexpr int kHeader = 22;
} // namespace

TPopup::TPopup(QWidget *owner)
    : QWidget(owner, kHintWindowFlags)
{
    if (!instance)
        instance = this;
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    SetUpHintWindow(this, panel_, label_);
    label_->move(8, 8);
    label_->setLinkColors(QColor(0x17, 0x57, 0xFF), QColor(0xFE, 0x7B, 0x1B));
    separator_ = new QWidget(panel_);
    separator_->setAutoFillBackground(true);
    QPalette sep = separator_->palette();
    sep.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    separator_->setPalette(sep);
    // Placeholder positions; LayoutWithCheckBox sets the real ones when a key is given.
    separator_->setGeometry(8, 43, 280, 1);
    separator_->hide();
    checkBox_ = new QCheckBox(QStringLiteral("Do not show this hint again"), panel_);
    checkBox_->move(8, 45);
    checkBox_->hide();
    // Each click writes the box's state at once, not only at closing.
    connect(checkBox_, &QCheckBox::clicked, this, [this] { SaveNoShowAgain(); });
    timer_.setSingleShot(true);
    // LayoutWithCheckBox replaces this interval with Timeout when Timeout is positive; with
    // Timeout 0 or less the timer is never started there.
    timer_.setInterval(10000);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // A time-out closes with factor 1, the slowest fade: 300 ms.
        animationFactor_ = 1;
        ClosePopup();
    });
}

TPopup::~TPopup()
{
    if (instance == this)
        instance = nullptr;
}

TPopup *TPopup::Instance() { return instance; }

int TPopup::Scaled(int value) const { return ScaleToFormDpi(this, value); }

void TPopup::SetTitle(const QString &title)
{
    title_ = title;
    update();
}

void TPopup::LayoutText(const QString &html)
{
    // The label is laid out twice. It is first measured at up to 300 scaled pixels to find the
    // text's natural width. It then gets that width (at least 110, plus 6) and is measured again
    // for the height the wrapped text needs, plus 4.
    panel_->resize(Scaled(300), Scaled(200));
    label_->setAutoSize(THtmlLabel::TAutoSize::Both);
    label_->setHtml(html);
    const QSize measured = MeasureHtml(html, label_->font(), label_->textColor(), Scaled(300));
    label_->setTextWidth(std::max(measured.width(), Scaled(110)) + Scaled(6));
    label_->setHtml(html);
    const QSize again = MeasureHtml(html, label_->font(), label_->textColor(), Scaled(300));
    label_->setAutoSize(THtmlLabel::TAutoSize::Fixed);
    label_->resize(label_->width(), again.height() + Scaled(4));
    // The panel is the label's width plus 8 on each side and reaches down to the label's bottom.
    panel_->resize(label_->width() + Scaled(16), label_->y() + label_->height());
}

void TPopup::LayoutWithCheckBox(const QString &html)
{
    LayoutText(html);
    if (!Key.isEmpty()) {
        FitCheckBoxToCaption(checkBox_);
        const int widest = std::max(label_->width(), checkBox_->width());
        separator_->setGeometry(label_->x(), label_->y() + label_->height() + Scaled(2), widest, 1);
        separator_->show();
        checkBox_->move(label_->x(), separator_->y() + separator_->height() + Scaled(2));
        checkBox_->setChecked(false);
        checkBox_->show();
        panel_->resize(widest + Scaled(16), checkBox_->y() + checkBox_->height() + Scaled(2));
    } else {
        separator_->hide();
        checkBox_->hide();
    }
    // The body adds 8 per side to the panel's width and 36 to its height for the header and
    // margins. When Scaled leaves values unchanged, a 200×60 panel gives a 216×96 body and a
    // 234×114 widget.
    popupSize_ = QSize(panel_->width() + Scaled(16), panel_->height() + Scaled(36));
    // Each new layout sets the fade to 150 ms (300 / 2), undoing a SetFastAnimation left over from
    // before.
    animationFactor_ = 2;
    // The widget carries room for the arrow on every side.
    resize(popupSize_ + QSize(2 * kArrow, 2 * kArrow));
    // The panel sits kArrow + 8 in from the left and below the header band of kHeader plus 4.
    panel_->move(kArrow + Scaled(8), kArrow + Scaled(kHeader) + Scaled(4));
    if (Timeout > 0) {
        timer_.setInterval(Timeout);
        timer_.start();
    }
    update();
}

QRect TPopup::BodyRect() const { return QRect(QPoint(kArrow, kArrow), popupSize_); }

QPoint TPopup::LocalTip(int arrow) const
{
    const QRect b = BodyRect();
    const int left = b.left(), top = b.top(), right = b.left() + b.width(), bottom = b.top() + b.height();
    // along places the tip on an edge: place 0 is kArrowOffset from the start, 1 is the middle,
    // and 2 is kArrowOffset before the end. For example, arrow 10 on a 216×96 body at (9, 9) gives
    // the tip (117, 114).
    auto along = [](int from, int length, int place) {
        return place == 0 ? from + kArrowOffset : place == 1 ? from + length / 2 : from + length - kArrowOffset;
    };
    switch (arrow) {
    case 0: case 1: case 2: return QPoint(left - kArrow, along(top, b.height(), arrow));
    case 3: case 4: case 5: return QPoint(along(left, b.width(), arrow - 3), top - kArrow);
    case 6: case 7: case 8: return QPoint(right + kArrow, along(top, b.height(), arrow - 6));
    // The default case takes 9 to 11 and, through clamp, any other value, which then acts as 9
    // (below 9) or 11 (above 11).
    default: return QPoint(along(left, b.width(), std::clamp(arrow, 9, 11) - 9), bottom + kArrow);
    }
}

QPoint TPopup::ArrowTip() const { return mapToGlobal(LocalTip(arrow_)); }

QRect TPopup::CloseButtonRect() const
{
    const QRect b = BodyRect();
    // A 14×14 square 4 pixels below the body's top and 18 left of its right edge, in widget
    // coordinates, so mouse positions can be tested against it directly.
    return QRect(b.right() - 18, b.top() + 4, 14, 14);
}

void TPopup::OpenAt(const QPoint &tip, int arrow)
{
    arrow_ = std::clamp(arrow, 0, 11);
    move(tip - LocalTip(arrow_));
    // A fade still running, in or out, is stopped so its later frames cannot overwrite the opacity
    // set next.
    if (fade_)
        fade_->stop();
    setWindowOpacity(0.0);
    show();
    auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
    // The duration is 300 / factor and never below 1 ms: factor 2 gives 150 ms and 255 gives 1 ms.
    fade->setDuration(std::max(1, 300 / std::max(1, animationFactor_)));
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade_ = fade;
    // The animation deletes itself when stopped, and fade_, a QPointer, becomes null then.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

bool TPopup::PrepareShow(const QString &html, const QString &key)
{
    Key = key;
    if (!Key.isEmpty())
        if (TMyRegistry *registry = GetMyRegistry())
            if (registry->ReadInteger(Key, 0, QStringLiteral("Messages")) != 0) {
                Tag.clear();
                return false;
            }
    // CloseNow hides any open balloon, and hideEvent clears Tag, so the caller's Tag set for this
    // show is kept aside and put back.
    const QString tag = Tag;
    CloseNow();
    Tag = tag;
    LayoutWithCheckBox(html);
    return true;
}

void TPopup::ShowAtControl(QWidget *control, const QString &html, const QString &key)
{
    if (!PrepareShow(html, key) || !control)
        return;
    // The tip lands on the control's edge that faces the balloon.
    const QRect r(control->mapToGlobal(QPoint(0, 0)), control->size());
    QPoint tip;
    const int arrow = std::clamp(int(ControlArrow), 0, 11);
    // The tip goes on the control's edge facing the balloon. Arrows 0-2 (balloon to the right) use
    // the control's right-edge middle, 3-5 its bottom middle, 6-8 its left-edge middle, and 9-11
    // its top middle.
    if (arrow <= 2)
        tip = QPoint(r.left() + r.width(), r.top() + r.height() / 2);
    else if (arrow <= 5)
        tip = QPoint(r.left() + r.width() / 2, r.top() + r.height());
    else if (arrow <= 8)
        tip = QPoint(r.left(), r.top() + r.height() / 2);
    else
        tip = QPoint(r.left() + r.width() / 2, r.top());
    OpenAt(tip, arrow);
}

void TPopup::ShowAt(int x, int y, const QString &html, const QString &key)
{
    if (!PrepareShow(html, key))
        return;
    OpenAt(QPoint(x, y), PointArrow);
}

void TPopup::Repoint(const QPoint &tip, int arrow)
{
    arrow_ = std::clamp(arrow, 0, 11);
    // Unlike OpenAt, no fade starts and the visibility is left as it is.
    move(tip - LocalTip(arrow_));
    update();
}

QRect TPopup::BodyOnScreen() const { return QRect(mapToGlobal(BodyRect().topLeft()), popupSize_); }

void TPopup::SaveNoShowAgain()
{
    // Only a visible balloon with a key writes. ClosePopup calls this too, so the box's final
    // state is saved on every close made through it.
    if (!isVisible() || Key.isEmpty())
        return;
    if (TMyRegistry *registry = GetMyRegistry()) {
        // Called from a click: a settings file that cannot be written must
        // not end the event loop.
        try {
            registry->WriteInteger(Key, checkBox_->isChecked() ? 1 : 0, QStringLiteral("Messages"));
        } catch (const std::exception &e) {
            qWarning("%s", e.what());
        }
    }
}

void TPopup::ClosePopup()
{
    if (!isVisible())
        return;
    SaveNoShowAgain();
    timer_.stop();
    if (fade_)
        fade_->stop();
    // CloseNow and SetFastAnimation set 255, which hides at once with no fade.
    if (animationFactor_ >= 255) {
        hide();
        return;
    }
    auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(std::max(1, 300 / std::max(1, animationFactor_)));
    fade->setStartValue(windowOpacity());
    fade->setEndValue(0.0);
    // hide runs only when the fade reaches its end; a fade stopped by a new OpenAt or ClosePopup
    // never hides the balloon.
    connect(fade, &QPropertyAnimation::finished, this, [this] { hide(); });
    fade_ = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void TPopup::CloseNow()
{
    if (!isVisible())
        return;
    // The factor is put back after the immediate hide, so the next show fades as it did before.
    const int factor = animationFactor_;
    animationFactor_ = 255;
    ClosePopup();
    animationFactor_ = factor;
}

void TPopup::showEvent(QShowEvent *event)
{
    showing_ = true;
    QWidget::showEvent(event);
}

void TPopup::hideEvent(QHideEvent *event)
{
    showing_ = false;
    // Every hide, whatever caused it, drops the Tag and stops the time-out.
    Tag.clear();
    timer_.stop();
    QWidget::hideEvent(event);
}

void TPopup::mousePressEvent(QMouseEvent *event)
{
    if (CloseButtonRect().contains(event->position().toPoint())) {
        // After the click has been handled.
        QPointer<TPopup> self(this);
        // Posting moves CloseNow to a later event pass, and the QPointer drops the call if the
        // balloon has been destroyed by then.
        PostMainThreadCall([self] {
            if (self)
                self->CloseNow();
        });
        return;
    }
    QWidget::mousePressEvent(event);
}

void TPopup::mouseMoveEvent(QMouseEvent *event)
{
    const bool hover = CloseButtonRect().contains(event->position().toPoint());
    // Repaints only when the hover state changes, not on every move.
    if (hover != closeHover_) {
        closeHover_ = hover;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void TPopup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on whole pixels under antialiasing.
    const QRectF b = QRectF(BodyRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath body;
    body.addRoundedRect(b, 4, 4);
    // The arrow: a triangle from the tip back to the edge.
    const QPointF tip = LocalTip(arrow_);
    QPolygonF triangle;
    if (arrow_ <= 2 || (arrow_ >= 6 && arrow_ <= 8)) {
        // The triangle's base lies 1 pixel inside the body, so its union with the rounded body has
        // no seam; its half-width is kArrow / 1.5 = 6.
        const double edge = arrow_ <= 2 ? b.left() + 1 : b.right() - 1;
        triangle << tip << QPointF(edge, tip.y() - kArrow / 1.5) << QPointF(edge, tip.y() + kArrow / 1.5);
    } else {
        const double edge = arrow_ <= 5 ? b.top() + 1 : b.bottom() - 1;
        triangle << tip << QPointF(tip.x() - kArrow / 1.5, edge) << QPointF(tip.x() + kArrow / 1.5, edge);
    }
    QPainterPath arrowPath;
    arrowPath.addPolygon(triangle);
    arrowPath.closeSubpath();
    // Body and arrow are united so that one outline is stroked around both.
    const QPainterPath shape = body.united(arrowPath);
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    p.setBrush(QColor(0xC0, 0xC0, 0xC0));
    p.drawPath(shape);
    // The header caption.
    QFont header(QStringLiteral("Tahoma"));
    header.setPointSize(std::max(1, GetStyleFontSize() - 1));
    header.setBold(true);
    p.setFont(header);
    p.setPen(QColor(0x40, 0x40, 0x40));
    // The caption leaves 32 pixels on the right for the close button.
    p.drawText(QRectF(b.left() + 8, b.top(), b.width() - 32, Scaled(kHeader)), Qt::AlignVCenter | Qt::AlignLeft,
               title_);
    // The close button: a cross, red while hovered.
    const QRect c = CloseButtonRect();
    p.setPen(QPen(closeHover_ ? QColor(0xD2, 0x00, 0x00) : QColor(0x40, 0x40, 0x40), 1.6));
    p.drawLine(c.topLeft() + QPoint(3, 3), c.bottomRight() - QPoint(3, 3));
    p.drawLine(QPoint(c.right() - 3, c.top() + 3), QPoint(c.left() + 3, c.bottom() - 3));
}
