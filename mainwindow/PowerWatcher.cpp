/*
 * Subscribes to logind's PrepareForSleep signal on the system bus and forwards its argument to the
 * stored callback; without a connected bus no subscription is made and the callback never runs.
 */
#include "mainwindow/PowerWatcher.h"

#include <QDBusConnection>

TPowerWatcher::TPowerWatcher(std::function<void(bool sleeping)> onSleep) : onSleep_(std::move(onSleep))
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        connected_ = bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                 QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                                 this, SLOT(PrepareForSleep(bool)));
    }
}

void TPowerWatcher::PrepareForSleep(bool sleeping)
{
    if (onSleep_)
        onSleep_(sleeping);
}
