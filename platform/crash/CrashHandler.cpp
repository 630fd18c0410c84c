/*
 * Fills vylacrash::g_prepared before any crash, so that the signal handler only copies ready-made
 * text. Place 0 is the settings folder's "Crash/" and place 1 the private runtime folder, each
 * with a report path and a ".tmp" path. It also builds the header start from the program name and
 * version, processor lines from /proc/cpuinfo, and system lines from uname and /etc/os-release.
 * InstallCrashHandler runs this preparation once and only then installs the handlers.
 */
#include "platform/crash/CrashHandler.h"
#include "platform/crash/Sanitizer.h"

#include "platform/SharedMailslot.h"
#include "platform/crash/CrashLog.h"
#include "platform/crash/CrashReportWriter.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstring>

#include <sys/stat.h>
#include <sys/utsname.h>

using vylacrash::g_prepared;

// The version record every program of the system carries (see
// vyla_executable() in cmake/VylaCommon.cmake); absent in other programs.
extern "C" __attribute__((weak)) const unsigned char vyla_version_record[256];

namespace {

#if !VYLA_ADDRESS_SANITIZER
bool g_installed = false;
#endif

// "major.minor.release.build" from the running program's own record, read
// in memory rather than from its file.
QString OwnVersion()
{
    // The weak symbol's address is null in a program without the record. Four 16-bit little-endian
    // numbers follow the 8-byte mark; for example bytes 2 and 1 at offsets 8 and 9 give 2 | 256 =
    // 258.
    const unsigned char *record = vyla_version_record;
    if (!record || std::memcmp(record, "VYLAVER1", 8) != 0)
        return QString();
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        parts.append(QString::number(record[8 + 2 * i] | (record[9 + 2 * i] << 8)));
    return parts.join(QLatin1Char('.'));
}

// Files read at install are small; a larger one is cut.
constexpr qint64 kMaxInfoFileBytes = 1 << 20;

QByteArray ReadSmallFile(const char *path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // At most 1 MiB is read; a file that cannot be opened gives an empty array, which leads to
    // empty lines.
    return file.read(kMaxInfoFileBytes);
}

void CopyInto(char *target, size_t capacity, const QByteArray &text)
{
    vylacrash::CopyText(target, capacity, text.constData(), size_t(text.size()));
}

// One line per processor: model name, vendor, family, model and stepping,
// and the clock. Read at every start: a plain scan, no tables.
QByteArray ProcessorLines(const QByteArray &cpuinfo)
{
    static const char *const kKeys[] = {"model name", "vendor_id", "cpu family", "model", "stepping", "cpu MHz"};
    constexpr int kCount = int(sizeof kKeys / sizeof kKeys[0]);
    QByteArray values[kCount];
    bool any = false;
    QByteArray lines;
    // Emits one line per block of keys. The clock is truncated, so "2400.9" prints 2400; a missing
    // key leaves its field empty and its clock at 0.
    auto flush = [&] {
        if (!any)
            return;
        lines += values[0] + ' ' + values[1] + " Family " + values[2] + " Model " + values[3] + " Stepping " +
                 values[4] + ' ' + QByteArray::number(unsigned(values[5].toDouble())) + " Mhz\n";
        for (QByteArray &value : values)
            value.clear();
        any = false;
    };
    qsizetype pos = 0;
    while (pos < cpuinfo.size()) {
        qsizetype end = cpuinfo.indexOf('\n', pos);
        if (end < 0)
            end = cpuinfo.size();
        const QByteArrayView line(cpuinfo.constData() + pos, end - pos);
        pos = end + 1;
        const qsizetype colon = line.indexOf(':');
        // A blank line ends one processor's block. It is checked before the colon test, because a
        // blank line has no colon.
        if (line.trimmed().isEmpty()) {
            flush();
            continue;
        }
        if (colon < 0)
            continue;
        // Keys are compared whole after trimming, so "model name" fills only index 0 and never
        // "model".
        const QByteArrayView key = line.first(colon).trimmed();
        for (int i = 0; i < kCount; ++i)
            if (key == kKeys[i]) {
                values[i] = line.sliced(colon + 1).trimmed().toByteArray();
                any = true;
                break;
            }
    }
    // Ends the last block when the file has no trailing blank line.
    flush();
    return lines;
}

QByteArray SystemLines(const QByteArray &osRelease)
{
    QByteArray lines;
    struct utsname names = {};
    // When uname fails, only the PRETTY_NAME line is added.
    if (::uname(&names) == 0)
        lines += QByteArray(names.sysname) + ' ' + names.release + ' ' + names.version + ' ' + names.machine + '\n';
    for (const QByteArray &line : osRelease.split('\n')) {
        if (!line.startsWith("PRETTY_NAME="))
            continue;
        QByteArray name = line.mid(12).trimmed();
        // Strips one pair of matching quotes, so PRETTY_NAME="Foo Linux" gives Foo Linux. Only the
        // first PRETTY_NAME line is used.
        if (name.size() >= 2 && (name.startsWith('"') || name.startsWith('\'')) && name.endsWith(name.at(0)))
            name = name.mid(1, name.size() - 2);
        lines += name + '\n';
        break;
    }
    return lines;
}

// Only letters, digits, "_", "-" and "." reach a file name.
QString SafeProgramName(const QString &name)
{
    QString safe;
    // Only the first 64 characters are kept; non-ASCII letters become "_", so "Vyla Studio" gives
    // "Vyla_Studio", and an empty name gives "program".
    for (const QChar c : name.left(64))
        safe += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'_' || c == u'-' || c == u'.' ? c : QChar(u'_');
    return safe.isEmpty() ? QStringLiteral("program") : safe;
}

void PrepareFolder(int place, const QString &folder, const QString &fileName)
{
    if (folder.isEmpty())
        return;
    const QByteArray native = QFile::encodeName(folder);
    const QByteArray report = QFile::encodeName(folder + fileName);
    // A path that does not fit is not cut into another one: the place is skipped.
    if (size_t(native.size()) >= sizeof g_prepared.folders[place] ||
        size_t(report.size()) + 4 >= sizeof g_prepared.tempPaths[place])
        return;
    CopyInto(g_prepared.folders[place], sizeof g_prepared.folders[place], native);
    CopyInto(g_prepared.reportPaths[place], sizeof g_prepared.reportPaths[place], report);
    CopyInto(g_prepared.tempPaths[place], sizeof g_prepared.tempPaths[place], report + ".tmp");
}

} // namespace

QString CrashReportFolder(const QString &settingsFolder)
{
    QString folder = settingsFolder;
    // Ensures the trailing "/" that the file name is appended to.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("Crash/");
}

QString CrashFallbackFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative or empty XDG_RUNTIME_DIR gives no fallback folder.
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        return QString();
    return QDir::cleanPath(runtime + QStringLiteral("/vyla")) + QLatin1Char('/');
}

QString CrashReportFileName(const QString &programName)
{
    return SafeProgramName(programName) + QStringLiteral("_Debug.txt");
}

void PrepareCrashReport(const QString &programName, const QString &settingsFolder)
{
    // Must come before SocketDirectory, which depends on the runtime folder being set in the
    // environment.
    TSharedMailslot::PrepareRuntimeDirectory();
    // Constructs the log's function-local static now rather than inside a crash handler.
    TCrashLog::Instance();

    const QString fileName = CrashReportFileName(programName);
    const QString folder = CrashReportFolder(settingsFolder);
    // Made now where possible; the handler only makes the last level again.
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    PrepareFolder(0, folder, fileName);
    // The private runtime folder, made and checked as the messaging makes it.
    QString fallback = TSharedMailslot::SocketDirectory(nullptr);
    if (!fallback.isEmpty() && !fallback.endsWith(QLatin1Char('/')))
        fallback += QLatin1Char('/');
    PrepareFolder(1, fallback, fileName);

    QString version = OwnVersion();
    if (version.isEmpty())
        version = QStringLiteral("(no version)");
    // Ends in "(process "; the writer appends the pid and ") stopped at" with the time.
    CopyInto(g_prepared.headerStart, sizeof g_prepared.headerStart,
             (SafeProgramName(programName) + QLatin1Char(' ') + version + QStringLiteral(" (process ")).toUtf8());
    CopyInto(g_prepared.processors, sizeof g_prepared.processors, ProcessorLines(ReadSmallFile("/proc/cpuinfo")));
    CopyInto(g_prepared.system, sizeof g_prepared.system, SystemLines(ReadSmallFile("/etc/os-release")));
}

void InstallCrashHandler(const QString &programName, const QString &settingsFolder)
{
#if VYLA_ADDRESS_SANITIZER
    Q_UNUSED(programName);
    Q_UNUSED(settingsFolder);
#else
    // Set before preparing, so a repeated call returns at once.
    if (g_installed)
        return;
    g_installed = true;
    PrepareCrashReport(programName, settingsFolder);
    // The handlers go in only after g_prepared is filled; a crash before this point takes the
    // default action.
    vylacrash::InstallHandlers();
#endif
}
