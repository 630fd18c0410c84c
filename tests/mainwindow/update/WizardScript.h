#pragma once
// Drives the update wizard inside its modal loop: the script runs once the
// window is up, and a script that leaves it open has it closed, so that no
// test can hang on it.
#include "mainwindow/dialogs/UpdateForm.h"

#include <QTimer>

#include <functional>

namespace vylatest {

inline void WhileShown(TUpdateForm &wizard, std::function<void()> script)
{
    auto *timer = new QTimer(&wizard);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, &wizard, [timer, &wizard, script] {
        if (!wizard.isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        script();
        if (wizard.isVisible())
            wizard.CloseWizard();
    });
    timer->start();
}

} // namespace vylatest
