#include "mainwindow/dialogs/ProgramOptions.h"

#include "foundation/FileNames.h"
#include "foundation/MyRegistry.h"

#include <algorithm>

namespace {

const QString kSection = QStringLiteral("ProgramOptions");

int ReadInRange(const TMyRegistry &reg, const char *key, int defaultValue, int low, int high)
{
    const int value = reg.ReadInteger(QString::fromLatin1(key), defaultValue, kSection);
    return value < low || value > high ? defaultValue : value;
}

} // namespace

QString TProgramOptions::DefaultTempGraphPath() { return GetUserDocumentsFolder() + "Temporary Graphics/"; }

void TProgramOptions::Load(const TMyRegistry &reg)
{
    const auto clampRecent = [&](const char *key) {
        return std::clamp(reg.ReadInteger(QString::fromLatin1(key), 20, kSection), kRecentMin, kRecentMax);
    };
    RecentProjects = clampRecent("RecentProjects");
    RecentPlaces = clampRecent("RecentPlaces");
    AutoCheckUpdate = reg.ReadInteger(QStringLiteral("AutoCheckUpdate"), 1, kSection) != 0;
    AutoInstallUpdate = reg.ReadInteger(QStringLiteral("AutoInstallUpdate"), 0, kSection) != 0;
    AutoLoadProject = reg.ReadInteger(QStringLiteral("AutoLoadProject"), 1, kSection) != 0;
    Color8Bit = ReadInRange(reg, "Color8Bit", 1, 0, 2);
    Dither8Bit = ReadInRange(reg, "Dither8Bit", 0, 0, 4);
    Color16Bit = ReadInRange(reg, "Color16Bit", 2, 0, 2);
    Dither16Bit = ReadInRange(reg, "Dither16Bit", 0, 0, 4);
    TempGraphFiles = reg.ReadInteger(QStringLiteral("TempGraphFiles"), 0, kSection);
    TempGraphPath = reg.ReadString(QStringLiteral("TempGraphPath"), DefaultTempGraphPath(), kSection);
}

void TProgramOptions::Save(TMyRegistry &reg) const
{
    reg.WriteInteger(QStringLiteral("RecentProjects"), std::clamp(RecentProjects, kRecentMin, kRecentMax), kSection);
    reg.WriteInteger(QStringLiteral("RecentPlaces"), std::clamp(RecentPlaces, kRecentMin, kRecentMax), kSection);
    reg.WriteInteger(QStringLiteral("AutoCheckUpdate"), AutoCheckUpdate ? 1 : 0, kSection);
    reg.WriteInteger(QStringLiteral("AutoInstallUpdate"), AutoInstallUpdate ? 1 : 0, kSection);
    reg.WriteInteger(QStringLiteral("AutoLoadProject"), AutoLoadProject ? 1 : 0, kSection);
    reg.WriteInteger(QStringLiteral("Color8Bit"), Color8Bit, kSection);
    reg.WriteInteger(QStringLiteral("Dither8Bit"), Dither8Bit, kSection);
    reg.WriteInteger(QStringLiteral("Color16Bit"), Color16Bit, kSection);
    reg.WriteInteger(QStringLiteral("Dither16Bit"), Dither16Bit, kSection);
    reg.WriteInteger(QStringLiteral("TempGraphFiles"), TempGraphFiles, kSection);
    reg.WriteString(QStringLiteral("TempGraphPath"), TempGraphPath, kSection);
}
