/*
 * Keeps a form either resizable down to a stored minimum or fixed at its current size, and places
 * a size grip at the bottom-right corner of the form or of a chosen control. An event filter on
 * both places the grip again whenever either is resized, moved or shown, and a deleted control
 * hands the corner back to the form.
 */
#include "ui/dialogs/DialogResizer.h"

#include <QEvent>
#include <QSizeGrip>
#include <QWidget>

TDialogResizer::TDialogResizer(QWidget *form) : QObject(form), form_(form)
{
    minimum_ = form->minimumSize();
    // The grip stays a child of the form, so that it outlives the control it
    // is drawn on and simply returns to the form's corner.
    grip_ = new QSizeGrip(form);
    grip_->setObjectName(QStringLiteral("DialogResizerGrip"));
    grip_->hide();
    form->installEventFilter(this);
}

void TDialogResizer::SetMinimumSize(const QSize &size)
{
    minimum_ = size;
    if (enableResize_)
        form_->setMinimumSize(size);
}

void TDialogResizer::SetEnableResize(bool on)
{
    if (on == enableResize_)
        return;
    enableResize_ = on;
    if (on) {
        form_->setMinimumSize(minimum_);
        // The maximum is reopened because the fixed size set while disabled also capped it.
        form_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        // The current minimum is saved before setFixedSize overwrites it, so enabling again
        // restores it.
        minimum_ = form_->minimumSize();
        form_->setFixedSize(form_->size());
    }
    grip_->setVisible(showGrip_ && enableResize_);
}

void TDialogResizer::SetShowGrip(bool on)
{
    showGrip_ = on;
    grip_->setVisible(on && enableResize_);
    PlaceGrip();
}

void TDialogResizer::SetGripDrawControl(QWidget *control)
{
    if (gripControl_)
        gripControl_->removeEventFilter(this);
    gripControl_ = control;
    if (control) {
        control->installEventFilter(this);
        // A widget reports its destruction before its pointers are cleared.
        connect(control, &QObject::destroyed, this, [this](QObject *gone) {
            if (gripControl_ == gone)
                gripControl_ = nullptr;
            PlaceGrip();
        });
    }
    PlaceGrip();
}

bool TDialogResizer::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
        if (watched == form_ || watched == gripControl_)
            PlaceGrip();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void TDialogResizer::PlaceGrip()
{
    const QSize size = grip_->sizeHint();
    QRect area = form_->rect();
    if (gripControl_ && gripControl_ != form_)
        area = QRect(gripControl_->mapTo(form_, QPoint(0, 0)), gripControl_->size());
    // Example: an area of 300 by 200 at the origin and a 16 by 16 grip put the grip at x 284, y
    // 184; right() and bottom() are one less than the edges, hence the + 1.
    grip_->setGeometry(QRect(area.right() - size.width() + 1, area.bottom() - size.height() + 1, size.width(), size.height()));
    grip_->raise();
}
