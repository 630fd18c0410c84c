#pragma once
// One entry of the file page's recent lists (projects, and the folders of
// projects and graphics) with its stored one-line form
// "<path>|dd-MM-yyyy[ HH:mm:ss]>kind?stuck".
#include <QDateTime>
#include <QString>

class TRecentFileObject {
public:
    TRecentFileObject() = default;
    // An empty entry, then ParseText; check IsValid for the outcome.
    static TRecentFileObject FromText(const QString &text);
    virtual ~TRecentFileObject() = default;

    QString Folder;
    QString FileName;
    QString Path;
    QString DisplayFolder;
    QDateTime TimeStamp; // local, to the second; invalid means none
    bool Stuck = false;
    int Kind = 0; // places: 0 project folder, 1 graphics folder
    void *ListItem = nullptr; // the file page's item; not owned

    // False, and the entry as it was, for any damaged text.
    bool ParseText(const QString &text);
    // Empty for an entry that is not valid or whose path no INI line can hold.
    QString ToText() const;
    void SetPath(const QString &path);
    bool IsValid() const;

    // The stored form of a time stamp; midnight is written without the time.
    static QString TimeStampText(const QDateTime &time);
};
