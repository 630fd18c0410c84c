#include "ui/BatchInputGate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

TBatchInputGate::TBatchInputGate(std::function<void()> onEscape) : onEscape_(std::move(onEscape))
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

TBatchInputGate::~TBatchInputGate()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool TBatchInputGate::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            escape_ = true;
            if (onEscape_)
                onEscape_();
        }
        return true;
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

bool TBatchInputGate::ProcessEventsGated(bool &escapeMark, const std::function<void()> &onEscape)
{
    {
        TBatchInputGate gate(onEscape);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (gate.EscapePressed())
            escapeMark = true;
    }
    return escapeMark;
}
