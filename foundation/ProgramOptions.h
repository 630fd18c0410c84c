#pragma once
// The few values of the settings section "ProgramOptions" that the helpers
// of this folder read. Kept in one place so that the settings store can take
// over without the callers noticing.
#include <QString>

QString ReadProgramOption(const QString &key, const QString &defaultValue);
void WriteProgramOption(const QString &key, const QString &value);
