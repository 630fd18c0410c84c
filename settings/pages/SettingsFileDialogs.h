#pragma once
// The file dialogs the settings pages ask for a settings, key-assignment or
// port-assignment file. The main program binds them to its own file dialogs
// (which know each kind's title, filter and remembered folder); while they
// are unbound, every question answers "" and so nothing is saved or loaded.
#include "foundation/FileKind.h"

#include <QString>

#include <functional>

struct TSettingsFileDialogs {
    // The chosen file, or "" when cancelled.
    std::function<QString(int kind)> Open;
    std::function<QString(int kind)> Save;
};
void SetSettingsFileDialogs(TSettingsFileDialogs dialogs);

// Ask through the bound dialogs; "" when unbound or cancelled.
QString AskOpenSettingsFile(int kind);
QString AskSaveSettingsFile(int kind);
