#pragma once
// Where file dialogs start. A dialog shown without a folder would open in
// the working folder, which is the program's own, so every dialog asks
// here: the first existing folder it names itself (the folder of the file
// it saves again, a remembered folder), else the folder of the open
// project's file, else the documents folder, else the home folder.
#include <QString>
#include <QStringList>
#include <functional>

// The last three steps, with the project's file and the documents folder
// given; folderExists is replaceable for tests.
QString FallbackStartFolder(const QString &projectFile, const QString &documents,
                            const std::function<bool(const QString &)> &folderExists = nullptr);
// The main window tells which project file is open ("" while none is, or
// while the open one was never saved); null forgets it.
void SetOpenProjectFileQuery(std::function<QString()> query);
QString OpenProjectFile();
// The whole rule: a clean absolute folder without a trailing "/". Empty
// and relative entries of `preferred` are passed over.
QString DialogStartFolder(const QStringList &preferred = {});
inline QString DialogStartFolder(const QString &preferred) { return DialogStartFolder(QStringList{preferred}); }
