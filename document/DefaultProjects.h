#pragma once
// Makes the project files the program ships: one empty project per
// controller family with that family's default setup (the files a new
// project starts from) and one small sample project per family for the
// new-project gallery. Needs a running application object (the compile
// runs on a worker).
#include <QString>

// Writes the default files into `defaultsFolder` and the samples into
// `samplesFolder`; false with the reason when one could not be written.
bool WriteDefaultProjects(const QString &defaultsFolder, const QString &samplesFolder, QString &error);

// The sample project's file name of a family.
QString SampleFileName(int family);
