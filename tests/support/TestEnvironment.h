#pragma once
// Helpers every test executable shares.
#include <QString>

namespace vylatest {

// The temporary folder that stands in for $XDG_CONFIG_HOME during this run.
QString ConfigHome();
// The temporary folder that stands in for $XDG_RUNTIME_DIR during this run.
QString RuntimeDir();
// The temporary folder that stands in for $XDG_DATA_HOME during this run.
QString DataHome();
// A fresh, empty temporary folder below the run's scratch folder.
QString MakeScratchDir(const QString &name);
// The folder the executables were built into (the program folder).
QString ProgramDir();

} // namespace vylatest
