/*
 * Runs a callable on the GUI thread: at once when already there or with no application object,
 * else queued to it.
 */
#include "project/GuiThreadCall.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

void CallOnGuiThread(std::function<void()> call)
{
    if (!call)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}
