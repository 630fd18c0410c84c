/*
 * Keeps one process-wide set of bound file dialogs in a function-local static; each question goes
 * through it, and an unset Open or Save answers an empty string.
 */
#include "settings/pages/SettingsFileDialogs.h"

namespace {
TSettingsFileDialogs &Dialogs()
{
    static TSettingsFileDialogs dialogs;
    return dialogs;
}
} // namespace

void SetSettingsFileDialogs(TSettingsFileDialogs dialogs) { Dialogs() = std::move(dialogs); }

QString AskOpenSettingsFile(int kind) { return Dialogs().Open ? Dialogs().Open(kind) : QString(); }
QString AskSaveSettingsFile(int kind) { return Dialogs().Save ? Dialogs().Save(kind) : QString(); }
