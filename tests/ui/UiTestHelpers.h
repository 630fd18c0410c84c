#pragma once
// Helpers for driving modal boxes and dialogs while their event loop runs.
#include "foundation/MyRegistry.h"
#include "tests/support/TestEnvironment.h"
#include "ui/MBWarnForm.h"
#include "ui/MsgBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace uitest {

// Runs act on the newest open message box once it is shown (from the
// box's own event loop). Each call handles one box.
inline void WhenBoxUp(std::function<void(TMBWarnForm *)> act, TMBWarnForm *notThis = nullptr)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act, notThis] {
        const auto boxes = OpenMsgBoxes();
        if (boxes.empty() || boxes.back() == notThis || !boxes.back()->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(boxes.back());
    });
    timer->start();
}

// Runs act on the first visible top-level widget of type T.
template <typename T> void WhenDialogUp(std::function<void(T *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = dynamic_cast<T *>(w); d && d->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(d);
                return;
            }
    });
    timer->start();
}

template <typename F> bool PumpUntil(F condition, int timeoutMs = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return condition();
}

inline void PumpFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A real settings file in the test's settings folder, installed as the
// program-wide store, with the sections the kit uses emptied.
class Settings {
public:
    Settings()
    {
        SetMyRegistry(&registry);
        registry.EraseSection(QStringLiteral("Messages"));
        registry.EraseSection(QStringLiteral("ProgramOptions"));
    }
    ~Settings() { SetMyRegistry(nullptr); }
    int Message(const QString &key, int def = -1) const
    {
        return registry.ReadInteger(key, def, QStringLiteral("Messages"));
    }
    TMyRegistry registry;
};

} // namespace uitest
