#pragma once
// The serial ports of the machine as device paths ("/dev/ttyUSB0") for the
// port choice of the serial transport.
#include <QString>
#include <QStringList>

// Clears the list, then lists the ports the system reports, followed by each
// path of the setting "ExtraSerialPorts" (";"-separated: pseudo-terminals
// and other virtual ports) that is an existing character device not listed
// yet. False only for a null list.
bool ListComPorts(QStringList *list);
// Appends, in name order, "/dev/" + the name of each entry of sysfs's tty
// class that has a device and whose "type" is not 0. sysRoot stands in for
// "/" (tests). False for a null list or a folder that cannot be read.
bool ListComPortsEnum(QStringList *list, const QString &sysRoot = QString());
