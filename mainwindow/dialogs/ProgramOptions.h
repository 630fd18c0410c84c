#pragma once
// The program-wide option values that the options dialog edits and other
// parts of the program read, with their settings keys, defaults and ranges.
// Plain QtCore.
#include <QString>

class TMyRegistry;

struct TProgramOptions {
    static constexpr int kRecentMin = 3;
    static constexpr int kRecentMax = 200;

    int RecentProjects = 20;
    int RecentPlaces = 20;
    bool AutoCheckUpdate = true;
    bool AutoInstallUpdate = false;
    bool AutoLoadProject = true;
    // Colour modes: 0 monochrome, 1 8-bit with palette, 2 16-bit.
    int Color8Bit = 1;
    int Dither8Bit = 0; // 0...4
    int Color16Bit = 2;
    int Dither16Bit = 0;
    // 0 ask, 1 delete when the project closes, 2 keep. A stored value
    // outside 0...2 is kept as read, so that it goes back unchanged unless
    // the user picks one.
    int TempGraphFiles = 0;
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
