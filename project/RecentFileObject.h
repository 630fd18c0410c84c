#pragma once
// One entry of the file page's recent lists (projects, and the folders of
// projects and graphics) with its stored one-line form
// "<path>|dd-MM-yyyy[ HH:mm:ss]>kind?stuck".
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <cstdint>
#include <limits>
#include <memory>

class TLocalOffsets;

class TRecentFileObject {
public:
    TRecentFileObject() = default;
    // An empty entry, then ParseText; check IsValid for the outcome.
    static std::unique_ptr<TRecentFileObject> FromText(QString text, TLocalOffsets *offsets = nullptr);
    virtual ~TRecentFileObject() = default;

    QString Folder;
    QString FileName;
    QString Path;
    QString DisplayFolder;
    bool Stuck = false;
    int Kind = 0; // places: 0 project folder, 1 graphics folder
    void *ListItem = nullptr; // the file page's item; not owned
    // The order of the uses in this run (0: not used yet): the time stamp
    // keeps whole seconds, and two uses within one second go by this.
    uint64_t UseOrder = 0;

    // The time stamp: local, to the second; invalid means none.
    void SetTimeStamp(const QDateTime &time);
    // The stamps in the order of their QDateTimes: by the moment, none before any.
    bool IsNewerThan(const TRecentFileObject &other) const { return FMoment > other.FMoment; }

    // False, and the entry as it was, for any damaged text. The offsets, when
    // given, serve every entry of a list read at once. A text handed over
    // (moved) becomes the path without a copy.
    bool ParseText(QString text, TLocalOffsets *offsets = nullptr);
    // Empty for an entry that is not valid or whose path no INI line can hold.
    QString ToText() const;
    void SetPath(QString path);
    bool IsValid() const;

    // The stored form of a time stamp; midnight is written without the time.
    static QString TimeStampText(const QDateTime &time);

    // A stamp read from its text becomes a QDateTime only when asked for
    // here: making a local one asks the system for the zone's rules each
    // time, which cost a list more than reading it. (The tests, and taking
    // an old folder in behind the places, ask.)
    QDateTime TimeStamp() const;

private:
    static constexpr int64_t NoMoment = std::numeric_limits<int64_t>::min();
    // A stamp that was set, or read where only the full conversion knows it.
    QDateTime FStamp;
    // A stamp read from its text: its wall clock stands for QDateTime(FDate, FTime).
    bool FRead = false;
    QDate FDate;
    QTime FTime;
    int64_t FMoment = NoMoment; // milliseconds since 1970 UTC
};
