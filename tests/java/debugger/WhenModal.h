#pragma once
// Acts on the next modal window once it is up, inside its own loop: the
// tests of the debugger's modal dialogs answer them this way.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace dbgtest {

inline void WhenModal(std::function<void(QWidget *)> act)
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            poll->stop();
            poll->deleteLater();
            act(modal);
        }
    });
    poll->start();
}

} // namespace dbgtest
