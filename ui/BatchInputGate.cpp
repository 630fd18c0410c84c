#include "ui/BatchInputGate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace {

// The application-wide filter of one pass.
class THold : public QObject {
public:
    explicit THold(const std::function<void()> &onEscape) : onEscape_(onEscape)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~THold() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool escape = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && !escape) {
                escape = true;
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

private:
    const std::function<void()> &onEscape_;
};

} // namespace

bool TBatchInputGate::Pass()
{
    if (!QCoreApplication::instance())
        return false;
    THold hold(onEscape_);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (hold.escape)
        escape_ = true;
    return hold.escape;
}

bool TBatchInputGate::ProcessEventsGated(bool &escapeMark, const std::function<void()> &onEscape)
{
    TBatchInputGate gate(onEscape);
    if (gate.Pass())
        escapeMark = true;
    return escapeMark;
}
