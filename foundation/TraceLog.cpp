/*
 * Appends time-stamped lines to a trace file under one process-wide mutex, so calls from several
 * threads neither interleave lines nor race on the run's timing state. TraceRun records whether
 * the run has started, its start tick and the previous line's elapsed time; the first line
 * truncates the file and writes the start line, later lines append with elapsed and delta times.
 * RestartTraceLogRun clears that state so the next line starts a new run.
 */
#include "foundation/TraceLog.h"

#include "foundation/LogLine.h"

#include <QFile>
#include <cstdint>
#include <mutex>

namespace {

struct TraceRun {
    std::mutex busy;
    bool started = false;
    uint32_t startTime = 0;
    int32_t previousElapsed = 0;
};

TraceRun &Run()
{
    static TraceRun run;
    return run;
}

} // namespace

void AppendTraceLog(const QString &text, const QString &fileName)
{
    TraceRun &run = Run();
    std::lock_guard<std::mutex> guard(run.busy);
    // A terminating line before any other line is dropped, so it never creates a file by itself.
    if (!run.started && text == vylalog::TerminatingText())
        return;
    QFile file(fileName);
    const bool fresh = !run.started;
    file.open(fresh ? (QIODevice::WriteOnly | QIODevice::Truncate) : (QIODevice::WriteOnly | QIODevice::Append));
    const uint32_t now = vylalog::Ticks();
    QByteArray out;
    if (fresh) {
        // The run starts even when the file could not be opened.
        out = vylalog::StartLine();
        run.started = true;
        run.startTime = now;
        run.previousElapsed = 0;
    }
    // The unsigned subtraction keeps elapsed right across a wrap of the tick counter.
    const int32_t elapsed = int32_t(now - run.startTime);
    // The time since the previous line: lines at 100 and 250 give a delta of 150.
    const int32_t delta = elapsed - run.previousElapsed;
    run.previousElapsed = elapsed;
    out += vylalog::TimedLine(elapsed, delta, text);
    if (file.isOpen()) {
        file.write(out);
        file.close();
    }
}

void RestartTraceLogRun()
{
    TraceRun &run = Run();
    std::lock_guard<std::mutex> guard(run.busy);
    run.started = false;
    run.startTime = 0;
    run.previousElapsed = 0;
}
