#pragma once
// The crash handler of the system's GUI programs. A program that crashes
// (a fault signal, abort, or an exception nobody catches) leaves a readable
// report "<program>_Debug.txt" in the settings folder's "Crash/" (or, when
// that cannot be written, in the private runtime folder) and then ends by
// its signal, so that the system's own crash handling follows. The main
// program offers the reports at its next start (ui/crash/).
#include <QString>

// Installs the handler for the running program; the first call of main.
// settingsFolder is the user's settings folder (TMyRegistry::SettingsFolder()),
// handed in by the program: the handler sits below the settings store.
// Does nothing in a build with the address sanitizer, whose report is the
// better one, and nothing the second time.
void InstallCrashHandler(const QString &programName, const QString &settingsFolder);
// What InstallCrashHandler prepares before it sets the handlers: the report
// paths and the texts known before a crash. Repeatable (the benchmark).
void PrepareCrashReport(const QString &programName, const QString &settingsFolder);

// The settings folder's "Crash/" and the runtime folder's "vyla/", each
// ending in "/"; the fallback is empty when there is no runtime folder.
QString CrashReportFolder(const QString &settingsFolder);
QString CrashFallbackFolder();
// "<program>_Debug.txt".
QString CrashReportFileName(const QString &programName);
