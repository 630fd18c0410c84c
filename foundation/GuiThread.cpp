#include "foundation/GuiThread.h"

#include <QCoreApplication>
#include <QThread>

bool IsGuiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}
