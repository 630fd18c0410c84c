#pragma once
// Version numbers and copyright text of the system's executables. Every
// program carries a version record that the build embeds (the ELF section
// ".vyla_version", see vyla_executable() in cmake/VylaCommon.cmake); these
// functions read it from any file without running it.
#include <QString>

// The record of a file. False when the file is missing, no ELF file, or has
// no record (the copyright is then empty and the numbers untouched). A
// record too short to hold the numbers gives four zeros and true.
bool ReadFileVersion(const QString &filePath, unsigned &major, unsigned &minor, unsigned &release,
                     unsigned &build, QString &copyright);

// "2.3.0.4"; with the short form "2.3" when release and build are 0, and
// "2.3.1" when only build is 0. Empty when the file is missing or has no
// record. The quiet flag changes nothing.
QString GetFileVersionText(const QString &filePath, QString &copyright, bool quiet, bool shortForm);

// GetFileVersionText of the main program "VylaStudio" in the program
// folder (or in the folder given).
QString GetMainProgramVersion(QString &copyright, bool quiet, bool shortForm,
                              const QString &programFolder = QString());

// The folder of the running program's executable.
QString GetProgramFolder();
