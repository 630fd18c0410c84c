#pragma once
// The reports that earlier crashes left behind (see CrashHandler.h).
#include <QDateTime>
#include <QList>
#include <QString>

struct TCrashReport {
    QString path;
    // From the report's first line: "<program> <version> (process ...".
    QString program;
    QString version;
    QDateTime written;
};

// The reports in both report folders (CrashReportFolder(settingsFolder) and
// the fallback) written after the given time (all when it is not valid),
// newest first. A report whose first line is not a report's keeps the
// program name of its file name and an empty version.
QList<TCrashReport> FindCrashReports(const QString &settingsFolder, const QDateTime &newerThan = QDateTime());
