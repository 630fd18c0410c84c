#pragma once
// Runs one outside program at a time as a child process: an argument vector
// (never a shell), stdout and stderr merged and split into lines, no
// time-out. A line without its end that stands still for a moment (a tool
// that prints a prompt or its progress and waits) is passed on as it is,
// marked partial; the next line passed on is that same line, grown or
// whole, and takes its place. Its callbacks run on the
// thread that owns it (the GUI thread). A program that cannot start gives
// the line "<command line> doesn't exist." and ends with exit code 0.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QProcess;
class QTimer;

class TToolRunner {
public:
    TToolRunner();
    ~TToolRunner();
    TToolRunner(const TToolRunner &) = delete;
    TToolRunner &operator=(const TToolRunner &) = delete;

    // A line of the tool's output; `partial` when its end has not come yet.
    std::function<void(const QString &line, bool partial)> OnNewLine;
    std::function<void(int)> OnTerminated;

    // Starts without waiting; false when one is running already.
    bool Execute(const QString &program, const QStringList &arguments, const QString &workFolder);
    // Every line of the current run (emptied by Execute).
    const QStringList &Lines() const { return lines_; }
    // How long a line without its end waits before it is passed on.
    static constexpr int kPartialLineMs = 100;
    // The program and its arguments joined with blanks, for logs and messages.
    static QString CommandLine(const QString &program, const QStringList &arguments);

    // Test window: the tests look inside through these; the program does not call them.
    bool IsRunning() const;

private:
    void ReadOutput(bool flush);
    void Finish(int exitCode);

    void PassPartialLine();

    std::unique_ptr<QProcess> process_;
    std::unique_ptr<QTimer> stall_;
    QByteArray pending_;
    // The part of pending_ passed on already as a partial line.
    qsizetype partialShown_ = 0;
    QStringList lines_;
    QString commandLine_;
    bool finished_ = true;
};
