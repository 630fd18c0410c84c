/*
 * Turns VM code addresses and class-record offsets into readable frame text, using an App's debug
 * archive, and parses that text back into a class and line. The free functions work on any
 * TDebugInfo. TJavaTraceLookup owns one TDebugInfo and reopens its archive only when the path,
 * modification time or size differs from the last successful open, so many lookups for one trace
 * reuse a single read. Describe and ClassNameAt turn any exception into an empty string.
 */
#include "java/debugger/TraceLookup.h"

#include "java/debugger/DebugLookups.h"

#include <QFileInfo>
#include <QRegularExpression>

QString DescribeJavaPC(TDebugInfo &info, int32_t address)
{
    // Zero and negative addresses name no code, so they return empty before any search.
    if (address <= 0)
        return {};
    TClassListData *entry = FindClassEntryByPC(info.ClassList(), address);
    if (!entry)
        return {};
    const QString className = entry->ClassName;
    // Opening the class source loads the class, so the method search that follows can see its
    // methods.
    info.OpenClassSource(className, false, false, false);
    TMethodsData *method = FindMethodInLoadedClasses(info.LoadedClasses(), address);
    if (!method)
        return {};
    return QString::asprintf("Class: %-30s Method: %-20s Line: %s",
                             qPrintable(QString(className).replace(QLatin1Char('/'), QLatin1Char('.'))),
                             qPrintable(method->Name + QStringLiteral("()")),
                             qPrintable(QString::number(method->PCToLine(address))));
}

QString NameJavaClassAt(TDebugInfo &info, int32_t offset)
{
    if (offset <= 0)
        return {};
    const TClassListData *entry = FindClassEntryByOffset(info.ClassList(), offset);
    return entry ? QString(entry->ClassName).replace(QLatin1Char('/'), QLatin1Char('.')) : QString();
}

bool ParseJavaFrameText(const QString &text, QString &className, int &line)
{
    // The greedy ".*" lets the method part hold spaces and makes the digits come from the last
    // "Line:" in the text.
    static const QRegularExpression frame(QStringLiteral("Class:\\s+(\\S+)\\s+Method:\\s+\\S.*\\s+Line:\\s+(\\d+)"));
    const QRegularExpressionMatch m = frame.match(text);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    line = m.captured(2).toInt(&ok);
    className = m.captured(1);
    // A line of 0, or digits beyond int range (toInt fails), rejects the text.
    return ok && line > 0;
}

TJavaTraceLookup::TJavaTraceLookup(const TJavaProject *app)
{
    info_.SetProject(app);
}

bool TJavaTraceLookup::Open(const QString &archive)
{
    const QFileInfo file(archive);
    if (archive.isEmpty() || !file.isFile())
        return false;
    // The cached data is reused only when the archive is the same unchanged file and is still
    // open.
    if (archive == path_ && file.lastModified() == modified_ && file.size() == size_ && info_.IsArchiveOpen())
        return true;
    // The path is cleared before reopening, so a failed open never matches on the next call and
    // that call retries.
    path_.clear();
    info_.CloseDebugArchive();
    info_.ClearLoadedClasses();
    try {
        info_.OpenDebugArchive(archive);
    } catch (...) {
        // A damaged archive names nothing; the trace stays as the VM wrote it.
        return false;
    }
    path_ = archive;
    modified_ = file.lastModified();
    size_ = file.size();
    return true;
}

QString TJavaTraceLookup::Describe(const QString &archive, int32_t address)
{
    if (!Open(archive))
        return {};
    try {
        return DescribeJavaPC(info_, address);
    } catch (...) {
        return {};
    }
}

QString TJavaTraceLookup::ClassNameAt(const QString &archive, int32_t offset)
{
    if (!Open(archive))
        return {};
    try {
        return NameJavaClassAt(info_, offset);
    } catch (...) {
        return {};
    }
}

QString TJavaTraceLookup::SourceOf(const QString &archive, const QString &className)
{
    if (!Open(archive))
        return {};
    // Dotted names are turned back into the slash form the class list holds, so both spellings
    // find the same entry.
    const TClassListData *entry = FindClassEntry(info_.ClassList(), QString(className).replace(QLatin1Char('.'), QLatin1Char('/')));
    return entry ? entry->SourcePath : QString();
}
