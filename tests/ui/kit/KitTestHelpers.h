#pragma once
// What the kit's tests share: a shown, active window and waiting for a
// condition while events run.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '{';
    for (const QString &s : list)
        *os << " \"" << s.toStdString() << '"';
    *os << " }";
}

namespace kittest {

template <typename F> bool PumpUntil(F condition, int timeoutMs = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

// Shows the window and waits until it is the active one (focus, mnemonics).
inline bool ShowActive(QWidget &window)
{
    window.show();
    window.activateWindow();
    window.raise();
    return QTest::qWaitForWindowActive(&window);
}

} // namespace kittest
