#include "ui/BatchInputGate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace {

class THold : public QObject {
public:
    explicit THold(const std::function<void()> &onEscape) : onEscape_(onEscape) { qApp->installEventFilter(this); }
    ~THold() override { qApp->removeEventFilter(this); }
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
    if (!qApp)
        return false;
    THold hold(onEscape_);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return hold.escape;
}
