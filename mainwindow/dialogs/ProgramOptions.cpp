/*
 * Reads and writes TProgramOptions through the settings store. Load takes each value through the
 * shared option readers, limiting the two recent-list sizes and replacing out-of-range colour and
 * dither modes by their defaults. Save writes every value back under one section, limiting the
 * list sizes again.
 */
#include "mainwindow/dialogs/ProgramOptions.h"

#include "foundation/MyRegistry.h"

#include <algorithm>

namespace {

// The section that Save writes every value under.
const QString kSection = QStringLiteral("ProgramOptions");

// A mode outside its range reads as the key's default.
int ReadInRange(const TMyRegistry &reg, const char *key, int low, int high)
{
    const QString name = QString::fromLatin1(key);
    const int value = ReadProgramOptionInt(reg, name);
    // Example: a stored Dither8Bit of 7 against the range 0...4 gives
    // ProgramOptionDefault("Dither8Bit"). The ends 0 and 4 pass as read.
    return value < low || value > high ? ProgramOptionDefault(name) : value;
}

// Any nonzero stored integer reads as true.
bool ReadBool(const TMyRegistry &reg, const char *key) { return ReadProgramOptionInt(reg, QString::fromLatin1(key)) != 0; }

} // namespace

QString TProgramOptions::DefaultTempGraphPath() { return ProgramOptionTextDefault(QStringLiteral("TempGraphPath")); }

void TProgramOptions::Load(const TMyRegistry &reg)
{
    const auto clampRecent = [&](const char *key) {
        // Example: a stored RecentProjects of 1 becomes 3, and 500 becomes 200.
        return std::clamp(ReadProgramOptionInt(reg, QString::fromLatin1(key)), kRecentMin, kRecentMax);
    };
    RecentProjects = clampRecent("RecentProjects");
    RecentPlaces = clampRecent("RecentPlaces");
    AutoCheckUpdate = ReadBool(reg, "AutoCheckUpdate");
    AutoInstallUpdate = ReadBool(reg, "AutoInstallUpdate");
    AutoLoadProject = ReadBool(reg, "AutoLoadProject");
    Color8Bit = ReadInRange(reg, "Color8Bit", 0, 2);
    Dither8Bit = ReadInRange(reg, "Dither8Bit", 0, 4);
    Color16Bit = ReadInRange(reg, "Color16Bit", 0, 2);
    Dither16Bit = ReadInRange(reg, "Dither16Bit", 0, 4);
    // Not checked here: an out-of-range stored mode is kept as read.
    TempGraphFiles = ReadProgramOptionInt(reg, QStringLiteral("TempGraphFiles"));
    TempGraphPath = ReadProgramOption(reg, QStringLiteral("TempGraphPath"));
}

void TProgramOptions::Save(TMyRegistry &reg) const
{
    // Clamped again, so that a limit set in code outside 3...200 is written in range.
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
