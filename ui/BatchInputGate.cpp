/*
 * Holds back user input while pending events run once between the items of a batch. TUserInputHold
 * installs itself as an application-wide event filter for as long as it lives, and swallows key,
 * mouse, wheel, touch, tablet and drop events; each Escape press first runs its callback.
 * TBatchInputGate::Pass builds such a hold on the stack around a single processEvents call, so the
 * filter is gone again before Pass returns, and it turns Escape presses into its result and the
 * sticky escape_ flag.
 */
#include "ui/BatchInputGate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

TUserInputHold::TUserInputHold(std::function<void()> onEscape, bool holdClose, bool passModal)
    : onEscape_(std::move(onEscape)), holdClose_(holdClose), passModal_(passModal)
{
    QCoreApplication::instance()->installEventFilter(this);
}

TUserInputHold::~TUserInputHold() { QCoreApplication::instance()->removeEventFilter(this); }

bool TUserInputHold::eventFilter(QObject *, QEvent *event)
{
    // With passModal, every event passes while any modal widget is active, so a box opened during
    // the pass stays usable.
    if (passModal_ && QApplication::activeModalWidget())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && onEscape_)
            onEscape_();
        return true;
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    case QEvent::Close:
        // Close is swallowed only with holdClose; Pass builds its hold without it, so windows can
        // still close during a pass.
        return holdClose_;
    default:
        return false;
    }
}

bool TBatchInputGate::Pass()
{
    if (!QCoreApplication::instance())
        return false;
    // The owner hears of the first Escape of a pass only.
    bool escape = false;
    {
        // Only the first Escape of this pass reaches onEscape_; later ones return early.
        TUserInputHold hold([&] {
            if (escape)
                return;
            escape = true;
            if (onEscape_)
                onEscape_();
        });
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    if (escape)
        escape_ = true;
    return escape;
}

bool TBatchInputGate::ProcessEventsGated(bool &escapeMark, const std::function<void()> &onEscape)
{
    TBatchInputGate gate(onEscape);
    if (gate.Pass())
        escapeMark = true;
    return escapeMark;
}
