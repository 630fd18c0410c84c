#pragma once
// Files, folders and the desktop: the build folder that is emptied before
// each build, subfolder lists, names, opening files and folders with the
// desktop, and paths shortened to fit a field.
#include <QString>

class QFont;

// True for an existing file or folder (links followed).
bool FileOrFolderExists(const QString &path);
// Empties an existing folder or creates a missing one (its parent must
// exist). Symbolic links inside are removed, never followed. Raises
// EVylaError "CreateOrEmptyDirectory() - Couldn't create directory" when the
// path is not a folder or cannot be listed.
void CreateOrEmptyDirectory(const QString &path);
// Every subfolder at every depth (links not entered), sorted, each followed
// by "/" and joined with ";"; empty when there is none.
QString GetSubDirList(const QString &path);
// The file name without folder and last extension.
QString ExtractFileNameNoExt(const QString &path);
// Shows the folder with the desktop's file manager.
void ExploreFolder(const QString &path);
// Opens a file. A relative path ("\" or "/") is taken from the program
// folder. An executable inside the program folder is started directly (no
// shell), with the file's folder as working folder; anything else goes to
// the desktop's opener. Gives 42 on success, 2 when the file is missing,
// 31 otherwise. show is kept for the callers and has no effect here.
int ShellOpenFile(const QString &path, bool show);
// The path with leading folders replaced by "..." until it fits the width
// when drawn in the font; the file name is never cut. "" when the path is
// empty, no font is given or the width is not positive.
QString MinimizePathForWindow(const QString &path, const QFont *font, int width);
