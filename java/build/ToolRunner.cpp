/*
 * Runs one child program at a time and splits its merged output into lines. Execute resets the
 * run, replaces the QProcess and wires its signals: readyRead feeds ReadOutput(false), finished
 * feeds ReadOutput(true) and then Finish, and a failed start reports one line and then Finish(0).
 * ReadOutput keeps any unfinished tail in pending_, and the single-shot stall_ timer lets
 * PassPartialLine show that tail, with partialShown_ keeping it from being shown twice. finished_
 * is true between runs, refuses a second Execute and lets Finish report only once.
 */
#include "java/build/ToolRunner.h"

#include <QProcess>
#include <QTimer>

TToolRunner::TToolRunner() = default;

TToolRunner::~TToolRunner()
{
    // Disconnecting first keeps the slots, which capture this, from running during destruction; a
    // child that still runs is killed and waited on for up to 5 seconds.
    if (process_) {
        process_->disconnect();
        if (process_->state() != QProcess::NotRunning) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
}

QString TToolRunner::CommandLine(const QString &program, const QStringList &arguments)
{
    // Parts are joined with blanks and no quoting: "javac" with {"-d", "out dir"} gives "javac -d
    // out dir".
    return (QStringList{program} + arguments).join(' ');
}

bool TToolRunner::IsRunning() const { return !finished_; }

bool TToolRunner::Execute(const QString &program, const QStringList &arguments, const QString &workFolder)
{
    if (!finished_)
        return false;
    lines_.clear();
    pending_.clear();
    partialShown_ = 0;
    if (!stall_) {
        stall_ = std::make_unique<QTimer>();
        stall_->setSingleShot(true);
        stall_->setInterval(kPartialLineMs);
        QObject::connect(stall_.get(), &QTimer::timeout, stall_.get(), [this] { PassPartialLine(); });
    }
    stall_->stop();
    finished_ = false;
    commandLine_ = CommandLine(program, arguments);
    // The previous process may be the one whose end is being reported.
    if (process_) {
        process_->disconnect();
        // deleteLater keeps the old object alive until its own signal has returned.
        process_.release()->deleteLater();
    }
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    if (!workFolder.isEmpty())
        process_->setWorkingDirectory(workFolder);
    QProcess *p = process_.get();
    QObject::connect(p, &QProcess::readyRead, p, [this] { ReadOutput(false); });
    // A crash keeps its code unless that is 0, which becomes 1, so a crashed run never reports 0.
    QObject::connect(p, &QProcess::finished, p, [this](int code, QProcess::ExitStatus status) {
        ReadOutput(true);
        Finish(status == QProcess::NormalExit ? code : (code ? code : 1));
    });
    QObject::connect(p, &QProcess::errorOccurred, p, [this, p](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        // Reported from the event loop, as a started program would end.
        QTimer::singleShot(0, p, [this] {
            const QString line = commandLine_ + " doesn't exist.";
            lines_.append(line);
            if (OnNewLine)
                OnNewLine(line, false);
            Finish(0);
        });
    });
    p->start(program, arguments);
    return true;
}

void TToolRunner::ReadOutput(bool flush)
{
    if (!process_)
        return;
    pending_ += process_->readAll();
    int start = 0;
    // With pending_ "ab\r\ncd", "ab" is passed on, start becomes 4 and "cd" stays for later.
    for (int nl = pending_.indexOf('\n'); nl >= 0; nl = pending_.indexOf('\n', start)) {
        QByteArray line = pending_.mid(start, nl - start);
        if (line.endsWith('\r'))
            line.chop(1);
        start = nl + 1;
        const QString text = QString::fromUtf8(line);
        lines_.append(text);
        if (OnNewLine)
            OnNewLine(text, false);
    }
    pending_.remove(0, start);
    if (start > 0)
        partialShown_ = 0;
    if (flush) {
        stall_->stop();
        if (!pending_.isEmpty()) {
            // A last line without its end is whole now; passed on as such,
            // it takes the place of its partial form.
            const QString text = QString::fromUtf8(pending_);
            pending_.clear();
            partialShown_ = 0;
            lines_.append(text);
            if (OnNewLine)
                OnNewLine(text, false);
        }
        return;
    }
    // Each chunk that brings unshown bytes restarts the timer, so a tail is shown only after 100
    // ms without such output.
    if (pending_.size() > partialShown_)
        stall_->start();
}

void TToolRunner::PassPartialLine()
{
    if (finished_ || pending_.size() <= partialShown_)
        return;
    partialShown_ = pending_.size();
    if (OnNewLine)
        OnNewLine(QString::fromUtf8(pending_), true);
}

void TToolRunner::Finish(int exitCode)
{
    if (finished_)
        return;
    finished_ = true;
    if (OnTerminated)
        OnTerminated(exitCode);
}
