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
// The folder the executables were built into (the program folder). Tests
// read it and never write there: what they open they open from a copy.
QString ProgramDir();
// The shipped sample project `name` ("Sample-QKM75xx.vylp-flash"), from a
// copy of the program folder's samples (Data/Projects/Info, with the sources
// of the samples' Apps) in a scratch folder. Opening, saving and closing a
// project writes beside it. A test gets the same copy each time it asks, so
// a project it closes and opens again keeps what it wrote; the next test
// gets a fresh copy.
QString CopyOfSample(const QString &name);

} // namespace vylatest
