#pragma once
// The debug log: time-stamped lines in a plain-text file, for diagnosis.
// The program's debug log is "Debug_<program>.log" in the settings folder;
// callers write to it only when their area is switched on by a "/debug="
// switch (see CommandLine.h). Lines may come from any thread: a line that
// arrives while another thread writes is queued and written by that thread,
// so callers on hot paths never wait for the disk.
//
// The file is replaced by the first line that a log writes and appended to
// from then on; a run that writes nothing leaves the old file untouched.
#include <QString>
#include <cstdint>
#include <deque>
#include <mutex>

class TDump {
public:
    // The program's debug log in the settings folder.
    TDump();
    // A log with the given full path.
    explicit TDump(const QString &filePath);
    // Lines still queued are dropped.
    ~TDump();
    TDump(const TDump &) = delete;
    TDump &operator=(const TDump &) = delete;

    const QString &FilePath() const { return filePath_; }

    // Writes one line. A file that cannot be opened is skipped silently.
    void Write(const QString &text);

    // "Debug_" + the program file's name cut before its first "." + ".log".
    static QString DebugLogFileName(const QString &programFileName);

private:
    QString filePath_;
    std::mutex lock_;
    std::deque<QString> queue_;
    bool writing_ = false;
    // Touched only by the thread that holds the writing flag.
    bool started_ = false;
    uint32_t startTime_ = 0;
    int32_t previousElapsed_ = 0;
};

// The program's debug log, made by the main form (or a companion program's
// start-up) after the settings store; null while none exists.
TDump *GetDebugDump();
// Installs the program's debug log (null removes it); the caller keeps ownership.
void SetDebugDump(TDump *dump);
// Writes to the program's debug log when it exists, else does nothing.
void DebugLog(const QString &text);
// Writes to the program's debug log only when the run logs at all (some
// "/debug=" area is on): for callers that belong to no area of their own.
// A run without switches must leave the log of an earlier run untouched.
void DebugLogWhenOn(const QString &text);
