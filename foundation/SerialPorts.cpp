/*
 * Builds the port list from Qt's serial port enumeration plus user-configured extra paths, each
 * checked with stat, or alternatively scans a sysfs tty folder.
 */
#include "foundation/SerialPorts.h"

#include "foundation/ProgramOptions.h"

#include <QDir>
#include <QFile>
#include <QSerialPortInfo>
#include <sys/stat.h>

namespace {

// The setting is outside input: only so much of it is looked at.
const qsizetype kMaxExtraPortsText = 4096;
// Counts only the extra paths actually added.
const int kMaxExtraPorts = 64;

bool IsCharacterDevice(const QString &path)
{
    struct stat status {};
    // stat follows symbolic links, so a link to a character device is accepted.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISCHR(status.st_mode);
}

} // namespace

bool ListComPorts(QStringList *list)
{
    if (!list)
        return false;
    list->clear();
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts())
        list->append(port.systemLocation());

    const QString extra = ReadProgramOption("ExtraSerialPorts").left(kMaxExtraPortsText);
    int taken = 0;
    for (const QString &entry : extra.split(u';', Qt::SkipEmptyParts)) {
        if (taken >= kMaxExtraPorts)
            break;
        const QString path = entry.trimmed();
        // Relative paths, paths already listed and paths that are not existing character devices
        // are skipped.
        if (path.isEmpty() || !path.startsWith(u'/') || list->contains(path) || !IsCharacterDevice(path))
            continue;
        list->append(path);
        ++taken;
    }
    return true;
}

bool ListComPortsEnum(QStringList *list, const QString &sysRoot)
{
    if (!list)
        return false;
    const QDir ttyClass(sysRoot + "/sys/class/tty");
    if (!ttyClass.isReadable() || !ttyClass.exists())
        return false;
    const QStringList names = ttyClass.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &name : names) {
        const QString entry = ttyClass.filePath(name);
        // Consoles and virtual terminals have no device behind them.
        if (!QFileInfo(entry + "/device").exists())
            continue;
        QFile type(entry + "/type");
        // If the "type" file is missing or cannot be read, the entry is still listed.
        if (type.open(QIODevice::ReadOnly) && type.read(32).trimmed() == "0")
            continue; // a placeholder of the serial driver without hardware
        list->append("/dev/" + name);
    }
    return true;
}
