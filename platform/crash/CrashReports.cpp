/*
 * Lists the crash reports left in the settings folder's report folder and in the fallback folder.
 * Symbolic links are skipped, and so are reports not written after the given UTC time. Each
 * report's program comes from its file name, and its version comes from the report's own first
 * line. The list is ordered newest first.
 */
#include "platform/crash/CrashReports.h"

#include "platform/crash/CrashHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kSuffix = QStringLiteral("_Debug.txt");

void ReadFirstLine(TCrashReport &report)
{
    QFile file(report.path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> words = file.readLine(1024).trimmed().split(' ');
    // The version is taken only when the first word matches the program from the file name and the
    // third word starts with "(process". For example, "app 1.2 (process" in app_Debug.txt gives
    // version 1.2; otherwise the version stays empty.
    if (words.size() >= 3 && words.at(2).startsWith("(process") && QString::fromUtf8(words.at(0)) == report.program)
        report.version = QString::fromUtf8(words.at(1));
}

} // namespace

QList<TCrashReport> FindCrashReports(const QString &settingsFolder, const QDateTime &newerThan)
{
    QList<TCrashReport> reports;
    for (const QString &folder : {CrashReportFolder(settingsFolder), CrashFallbackFolder()}) {
        if (folder.isEmpty())
            continue;
        const QFileInfoList files =
            QDir(folder).entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo &info : files) {
            const QDateTime written = info.lastModified().toUTC();
            if (newerThan.isValid() && written <= newerThan)
                continue;
            TCrashReport report;
            report.path = info.absoluteFilePath();
            report.program = info.fileName().chopped(kSuffix.size());
            report.written = written;
            ReadFirstLine(report);
            reports.append(report);
        }
    }
    // A stable sort, so reports with equal times keep folder order and then name order.
    std::stable_sort(reports.begin(), reports.end(),
                     [](const TCrashReport &a, const TCrashReport &b) { return a.written > b.written; });
    return reports;
}
