#pragma once
// Byte sizes as text, file sizes, splitting and joining of paths, the user's
// documents folders, and the one place where paths stored inside project and
// part files (Windows form, "\" separators) meet native paths.
#include <QByteArray>
#include <QLocale>
#include <QString>
#include <cstdint>

// "999 Byte", "0.98 kByte" (or rounded up "1 kByte"), "1.00 MByte"; the short
// units are "B", "kB", "MB". The decimal point is the locale's.
QString FormatByteSize(uint32_t bytes, bool roundUp, bool shortUnits,
                       const QLocale &locale = QLocale::system());
// The same rule for sizes of 4 GiB and more (8 GiB: "8192.00 MByte").
QString FormatByteSize64(uint64_t bytes, bool roundUp, bool shortUnits,
                         const QLocale &locale = QLocale::system());

// The size of a regular file that can be opened for reading; -1 otherwise.
int64_t GetSizeOfFile(const QString &path);
// Like GetSizeOfFile, but raises EVylaError with the system's reason.
int64_t GetFileSizeChecked(const QString &path);

// The file name without folder and (last) extension.
QString GetFileTitle(const QString &path);
// Splits at the last "/" or "\": the folder (without the separator) and the
// name behind it; without a separator the folder is empty.
void SplitFilePath(const QString &path, QString &folder, QString &name);
void SplitFilePathA(const QByteArray &path, QByteArray &folder, QByteArray &name);
QByteArray JoinSlashPathA(const QByteArray &first, const QByteArray &second);

// The user's documents folder, without a trailing "/".
QString GetMyDocumentsFolder();
// The default place of the user's projects and exports, with a trailing "/".
QString GetUserDocumentsFolder();

// Paths as project and part files store them ("\" separators) and back.
// A drive-letter path keeps its letters and then simply does not exist here.
QString StoredPathToNative(const QString &stored);
QString NativePathToStored(const QString &native);
