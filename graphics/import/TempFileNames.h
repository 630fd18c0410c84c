#pragma once
// Temporary graphic files: pictures from the clipboard or a panel
// screenshot are stored as "vtg_" + five digits + ".bmp" in the temporary
// graphics folder, so that they can be reloaded like any source file.
#include <QImage>
#include <QString>

#include <vector>

// Whether the file name (the part after the last '/' or '\') has the
// extension ".bmp" in any letter case, begins with "vtg_" in exactly that
// case and holds exactly five ASCII digits in between; gives the number.
bool ParseTempFileName(const QString &path, int &number);
bool IsTempFileName(const QString &path);

// Only a regular file (a link is not followed) with a temporary name lying
// directly in the temporary folder counts as, and is deleted as, a
// temporary file: a project file cannot name any other file for deletion.
bool IsTemporaryFileIn(const QString &path, const QString &tempFolder);
bool DeleteTemporaryFileIn(const QString &path, const QString &tempFolder);

inline constexpr int MaxTempFileNumber = 99998;

// The number for the next temporary file among those in use: one above the
// largest when that is at most 99998, else the first gap after a used
// number, else the lowest free number; -1 when 0..99998 are all in use.
int NextTempFileNumber(std::vector<int> used);

// The full path of temporary file `number` in `folder`.
QString TempFileName(const QString &folder, int number);

// Writes `picture` as a new temporary bitmap in `folder` (which exists),
// created exclusively: a name that appears meanwhile is skipped. Returns
// the path, or empty text with `error` saying why (a failed write leaves no
// partial file).
QString CreateTempFile(const QString &folder, const QImage &picture, QString &error);
