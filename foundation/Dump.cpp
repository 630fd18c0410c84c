#include "foundation/Dump.h"

#include "platform/crash/CrashLog.h"

#include "foundation/CommandLine.h"
#include "foundation/LogLine.h"
#include "foundation/MyRegistry.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<TDump *> g_dump{nullptr};

QString ProgramFileName()
{
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).fileName();
}

QString ProgramLogFolder()
{
    if (TMyRegistry *registry = GetMyRegistry())
        return registry->Folder();
    TMyRegistry temporary;
    return temporary.Folder();
}

} // namespace

QString TDump::DebugLogFileName(const QString &programFileName)
{
    QString name = programFileName;
    qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    return QStringLiteral("Debug_") + name + QStringLiteral(".log");
}

// The log lives in the settings folder and is private like every file
// there: created with mode 0600, an existing one brought to it.
static void MakePrivateFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    ::fchmod(fd, 0600);
    ::close(fd);
}

// The program's debug log exists from the start; its previous content stays
// until the first line of this run is written.
TDump::TDump() : filePath_(ProgramLogFolder() + DebugLogFileName(ProgramFileName())) { MakePrivateFile(filePath_); }

TDump::TDump(const QString &filePath) : filePath_(filePath) {}

TDump::~TDump() = default;

void TDump::Write(const QString &text)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (writing_) {
            queue_.push_back(text);
            return;
        }
        writing_ = true;
    }

    // The file is opened only when a line is really written: a first
    // "** Terminating **" leaves the previous log as it was.
    QFile file(filePath_);
    bool openTried = false;
    QString current = text;
    for (;;) {
        if (started_ || current != vylalog::TerminatingText()) {
            const uint32_t now = vylalog::Ticks();
            QByteArray out;
            const bool fresh = !started_;
            if (fresh) {
                out = vylalog::StartLine();
                started_ = true;
                startTime_ = now;
                previousElapsed_ = 0;
            }
            const int32_t elapsed = int32_t(now - startTime_);
            const int32_t delta = elapsed - previousElapsed_;
            previousElapsed_ = elapsed;
            out += vylalog::TimedLine(elapsed, delta, current);
            // A crash report carries the last lines of the log.
            CrashLog(current);
            if (!openTried) {
                openTried = true;
                MakePrivateFile(filePath_);
                file.open(fresh ? (QIODevice::WriteOnly | QIODevice::Truncate)
                                : (QIODevice::WriteOnly | QIODevice::Append));
            }
            if (file.isOpen()) {
                file.write(out);
                file.flush();
            }
        }
        std::lock_guard<std::mutex> guard(lock_);
        if (queue_.empty()) {
            writing_ = false;
            break;
        }
        current = std::move(queue_.front());
        queue_.pop_front();
    }
    file.close();
}

TDump *GetDebugDump() { return g_dump.load(); }

void SetDebugDump(TDump *dump) { g_dump.store(dump); }

void DebugLog(const QString &text)
{
    if (TDump *dump = GetDebugDump())
        dump->Write(text);
}

void DebugLogWhenOn(const QString &text)
{
    if (GetDebugAreas() != 0)
        DebugLog(text);
}
