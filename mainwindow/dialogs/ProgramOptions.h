#pragma once
// The program-wide option values that the options dialog edits and other
// parts of the program read, with their settings keys, defaults and ranges.
// Plain QtCore.
#include "foundation/ProgramOptions.h"

#include <QString>

class TMyRegistry;

struct TProgramOptions {
    static constexpr int kRecentMin = 3;
    static constexpr int kRecentMax = 200;

    // Defaults from the program-wide table of "ProgramOptions" keys.
    int RecentProjects = ProgramOptionDefault(QStringLiteral("RecentProjects"));
    int RecentPlaces = ProgramOptionDefault(QStringLiteral("RecentPlaces"));
    bool AutoCheckUpdate = ProgramOptionDefault(QStringLiteral("AutoCheckUpdate")) != 0;
    bool AutoInstallUpdate = ProgramOptionDefault(QStringLiteral("AutoInstallUpdate")) != 0;
    bool AutoLoadProject = ProgramOptionDefault(QStringLiteral("AutoLoadProject")) != 0;
    // Colour modes: 0 monochrome, 1 8-bit with palette, 2 16-bit.
    int Color8Bit = ProgramOptionDefault(QStringLiteral("Color8Bit"));
    int Dither8Bit = ProgramOptionDefault(QStringLiteral("Dither8Bit")); // 0...4
    int Color16Bit = ProgramOptionDefault(QStringLiteral("Color16Bit"));
    int Dither16Bit = ProgramOptionDefault(QStringLiteral("Dither16Bit"));
    // 0 ask, 1 delete when the project closes, 2 keep. A stored value
    // outside 0...2 is kept as read, so that it goes back unchanged unless
    // the user picks one.
    int TempGraphFiles = ProgramOptionDefault(QStringLiteral("TempGraphFiles"));
    QString TempGraphPath; // ends in "/"

    // documents + "/Panelsmith/Temporary Graphics/".
    static QString DefaultTempGraphPath();
    static bool IsTempGraphFilesValid(int value) { return value >= 0 && value <= 2; }

    // Every value with its default; the limits clamped into 3...200, the
    // colour and dither modes outside their range read as their defaults.
    void Load(const TMyRegistry &reg);
    // Writes every value in one locked write per value of the store.
    void Save(TMyRegistry &reg) const;
};
