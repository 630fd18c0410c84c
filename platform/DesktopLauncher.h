#pragma once
// The program's identity towards the desktop: one desktop-file id that the
// windows, the launcher, the file types and the jump list share, and the
// repair of a user launcher that starts the main program directly instead
// of through the loader.
#include <QString>
#include <QStringList>

inline constexpr const char *kDesktopFileId = "Panelsmith.Unique.Id";

// $XDG_DATA_HOME/applications/Panelsmith.Unique.Id.desktop (default data
// home ~/.local/share).
QString UserLauncherPath();

// Splits a desktop entry's Exec value (as stored in the file) into its
// arguments; false when its quoting is broken.
bool SplitDesktopExec(const QString &value, QStringList &arguments);
// The Exec value (as stored in the file) for arguments; field codes such
// as %F stay bare, everything else is quoted where it must be.
QString JoinDesktopExec(const QStringList &arguments);

// Rewrites the launcher's Exec when it names VylaStudio in a folder that
// holds VylaLoader: it then names that loader. The file is replaced
// atomically; true when it was rewritten.
bool RepairPinnedShortcut(const QString &launcherPath);
// The same for the user's launcher.
void RepairPinnedShortcuts();
