#pragma once
// The desktop's knowledge of image files (".vyi") and data files (".vyd"):
// a shared-mime-info package for both types and a thumbnailer entry that
// lets file managers run the thumbnail program on image files. Both live in
// the user's data folder and name nothing but our own types.
#include "platform/MimePackage.h"

#include <QByteArray>
#include <QString>

// <data home>/mime/packages/Panelsmith-Images.xml
QString VyiMimePackagePath(const QString &dataHome);
// <data home>/thumbnailers/panelsmith-vyi.thumbnailer
QString VyiThumbnailerPath(const QString &dataHome);

QByteArray VyiMimePackage();
// The entry that runs `program` (an absolute path) as "-s %s %i %o"; empty
// when the path cannot stand in an entry (relative, control characters).
QByteArray VyiThumbnailerEntry(const QString &program);

// How the MIME database is brought up to date after the package changed:
// waited for (a command line that reports the result), or started and left
// to run (the program's start, which must not wait on it).
enum class TMimeUpdate { Wait, Detached };

// Writes the two files, each atomically and only when its content differs,
// and updates the MIME database when the package changed or was never taken
// in. False when a file could not be written or the database not updated.
bool RegisterVyiPreview(const QString &program, const QString &dataHome = UserDataHome(),
                        TMimeUpdate update = TMimeUpdate::Wait);
// Removes the two files (nothing else) and updates the database when the
// package was there. False when a file stays or the update failed.
bool UnregisterVyiPreview(const QString &dataHome = UserDataHome());

// The main program's start: registers the thumbnail program of the program
// folder, when it is there, without waiting on the database update.
// Failures are ignored: the program runs the same without thumbnails.
void RegisterVyiPreviewAtStart(const QString &programFolder);
