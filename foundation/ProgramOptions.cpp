#include "foundation/ProgramOptions.h"

#include <QSettings>
#include <QStandardPaths>

namespace {
QString SettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Talvener/Vyla/Config.ini";
}
} // namespace

QString ReadProgramOption(const QString &key, const QString &defaultValue)
{
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    return settings.value("ProgramOptions/" + key, defaultValue).toString();
}

void WriteProgramOption(const QString &key, const QString &value)
{
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    settings.setValue("ProgramOptions/" + key, value);
}
