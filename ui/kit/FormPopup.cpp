/*
 * Hosts one widget in a frameless pop-up window and reports whether the pop-up closed with a
 * choice. Popup places the window under or above an anchor and hands the position to PopupAt.
 * PopupAt opens the window and installs an application-wide event filter. ClosePopup hides the
 * window, and Finish clears the state, removes the filter, then calls OnClosePopup and emits
 * closed. The open_ and closing_ flags make each opening end in one Finish, whether this class
 * closed the pop-up or Qt hid it.
 */
#include "ui/kit/FormPopup.h"

#include "ui/kit/KitBase.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

TFormPopup::TFormPopup(QObject *parent) : QObject(parent)
{
    // A window of the owning widget, so that its controls still find their
    // way up to the owner (a tool bar's controls shown in a pop-up).
    window_ = new QWidget(qobject_cast<QWidget *>(parent), Qt::Popup | Qt::FramelessWindowHint);
    window_->setObjectName(QStringLiteral("FormPopupWindow"));
    auto *layout = new QVBoxLayout(window_);
    layout->setContentsMargins(1, 1, 1, 1);
    window_->setStyleSheet(QStringLiteral("#FormPopupWindow { border: 1px solid #7DA2CE; background: #FAFAFA; }"));
    window_->installEventFilter(this);
    // Switching to another application closes an open pop-up as not chosen.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (open_ && state != Qt::ApplicationActive)
            ClosePopup(false);
    });
}

TFormPopup::~TFormPopup()
{
    // The application-wide filter is installed only while the pop-up is open, so only then is
    // there one to remove.
    if (open_)
        qApp->removeEventFilter(this);
    delete window_;
}

void TFormPopup::SetContent(QWidget *content)
{
    RequireGuiThread("TFormPopup::SetContent()");
    if (content_ == content)
        return;
    // The previous content is left without a parent, so it is not deleted with the window; the
    // caller holds it from then on.
    if (content_) {
        window_->layout()->removeWidget(content_);
        content_->setParent(nullptr);
    }
    content_ = content;
    if (content) {
        content->setParent(window_);
        window_->layout()->addWidget(content);
        content->show();
    }
}

void TFormPopup::Popup(QWidget *anchor)
{
    RequireGuiThread("TFormPopup::Popup()");
    // Without an anchor the window opens at the cursor, with no fitting to the screen.
    if (!anchor) {
        PopupAt(QCursor::pos());
        return;
    }
    window_->adjustSize();
    const QSize size = window_->sizeHint().expandedTo(window_->minimumSizeHint());
    QScreen *screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 15, 1 << 15);
    const QPoint below = anchor->mapToGlobal(QPoint(0, anchor->height()));
    const QPoint top = anchor->mapToGlobal(QPoint(0, 0));
    int y = below.y();
    // Flips above the anchor when the window would pass the screen's bottom. For example, with the
    // area's bottom at 1079, the anchor's bottom at 900 and a height of 250, 1150 exceeds 1080, so
    // y becomes the anchor's top minus 250.
    if (y + size.height() > area.bottom() + 1)
        y = top.y() - size.height();
    y = std::max(y, area.top());
    // Keeps the right edge on screen, but a window wider than the area starts at its left edge.
    int x = std::clamp(below.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    window_->resize(size);
    PopupAt(QPoint(x, y), anchor);
}

void TFormPopup::PopupAt(const QPoint &globalPos, QWidget *anchor)
{
    RequireGuiThread("TFormPopup::PopupAt()");
    // Reopening first closes the current opening as not chosen, so OnClosePopup fires before the
    // next OnPopup.
    if (open_)
        ClosePopup(false);
    anchor_ = anchor;
    OnPopup(this);
    window_->move(globalPos);
    open_ = true;
    closing_ = false;
    qApp->installEventFilter(this);
    window_->show();
    window_->raise();
    window_->activateWindow();
    if (content_) {
        QWidget *target = content_->focusProxy() ? content_->focusProxy() : content_.data();
        // A content that takes no focus passes focus to the next widget in the chain, but only if
        // that widget is inside the pop-up.
        if (target->focusPolicy() == Qt::NoFocus)
            if (QWidget *next = content_->nextInFocusChain(); next && window_->isAncestorOf(next))
                target = next;
        target->setFocus(Qt::PopupFocusReason);
    }
}

void TFormPopup::ClosePopup(bool chosen)
{
    RequireGuiThread("TFormPopup::ClosePopup()");
    // closing_ stops the Hide event caused by hiding the window from finishing a second time.
    if (!open_ || closing_)
        return;
    closing_ = true;
    window_->hide();
    Finish(chosen);
}

void TFormPopup::Finish(bool chosen)
{
    if (!open_)
        return;
    open_ = false;
    closing_ = false;
    qApp->removeEventFilter(this);
    if (OnClosePopup)
        OnClosePopup(this, chosen);
    emit closed(chosen);
}

bool TFormPopup::eventFilter(QObject *watched, QEvent *event)
{
    if (!open_)
        return QObject::eventFilter(watched, event);
    if (watched == window_ && event->type() == QEvent::Hide) {
        // Qt closes a pop-up by itself on an outside click.
        if (!closing_)
            Finish(false);
        return false;
    }
    // Escape from any widget inside the pop-up closes it and is swallowed.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && (w == window_ || window_->isAncestorOf(w))) {
            ClosePopup(false);
            return true;
        }
    }
    // A press on a child widget outside the pop-up, or on another top-level window, closes the
    // pop-up but still reaches its target.
    if (event->type() == QEvent::MouseButtonPress) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->isWindow() == false && !(w == window_ || window_->isAncestorOf(w))) {
            ClosePopup(false);
            return false;
        }
        if (w && w != window_ && w->isWindow() && !window_->isAncestorOf(w)) {
            ClosePopup(false);
            return false;
        }
    }
    return QObject::eventFilter(watched, event);
}
