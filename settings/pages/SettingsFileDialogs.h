#pragma once
// The file dialogs the settings pages ask for a settings, key-assignment or
// port-assignment file. The main program binds them to its own file dialogs
// (which know each kind's title, filter and remembered folder); while they
// are unbound, every question answers "" and so nothing is saved or loaded.
#include <QString>

#include <functional>

// The file kinds, as the program's file dialogs number them.
enum : int { SettingsFileKindPorts = 1, SettingsFileKindKeyboard = 2, SettingsFileKindSettings = 3 };

struct TSettingsFileDialogs {
    // The chosen file, or "" when cancelled.
    std::function<QString(int kind)> Open;
    std::function<QString(int kind)> Save;
};
void SetSettingsFileDialogs(TSettingsFileDialogs dialogs);

// Ask through the bound dialogs; "" when unbound or cancelled.
QString AskOpenSettingsFile(int kind);
QString AskSaveSettingsFile(int kind);
