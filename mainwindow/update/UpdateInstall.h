#pragma once
// Putting downloaded files in place. They wait in a private staging folder
// inside the program folder until every one is checked; then each replaces
// its target by one rename, and a failure puts every replaced file back.
#include <QString>
#include <QStringList>

#include <functional>

// A folder "<program folder>/.update-XXXXXX", mode 0700, made on
// construction and removed with its content on destruction.
class TUpdateStaging {
public:
    explicit TUpdateStaging(const QString &programFolder);
    ~TUpdateStaging();
    TUpdateStaging(const TUpdateStaging &) = delete;
    TUpdateStaging &operator=(const TUpdateStaging &) = delete;

    bool IsValid() const { return !path_.isEmpty(); }
    const QString &Path() const { return path_; }
    const QString &Error() const { return error_; }
    // Where the n-th file of the update waits.
    QString FilePath(int number) const;

private:
    QString path_;
    QString error_;
};

struct TStagedFile {
    QString staged;       // inside the staging folder
    QString relativePath; // checked by IsSafeRelativePath
    bool executable = false;
};

// Replaces the targets by the staged files (mode 0644, or 0755 when
// executable). Targets that are symbolic links, or whose folder resolves
// outside the program folder, refuse the whole set before anything moves.
// On a failure every file already replaced gets its old content back and
// every new file is removed. False with the reason.
bool InstallStagedFiles(const QString &programFolder, const QString &stagingFolder,
                        const QList<TStagedFile> &files, QString &error);

// Deletes the plain files that "Config/Obsolete.lst" beside the program
// names (entries relative to the program folder; a wildcard only in the
// last part). A list of 10000 bytes or more, or one that cannot be read
// whole, deletes nothing. Refused entries and deleted files are told to log.
void DeleteObsoleteFiles(const QString &programFolder, const std::function<void(const QString &)> &log);

// Whether the program folder takes new files (an update needs it).
bool IsProgramFolderWritable(const QString &programFolder);
