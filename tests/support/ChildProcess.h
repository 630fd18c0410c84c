#pragma once
// A child program started with an environment of the test's making, whose
// end the test can tell apart: a normal exit or the signal that ended it
// (QProcess says only "crashed").
#include <QByteArray>
#include <QElapsedTimer>
#include <QMap>
#include <QStringList>
#include <QThread>

#include "tests/support/WaitUntil.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace vylatest {

class ChildProcess {
public:
    // The test's own environment with the given variables put over it.
    // Output goes nowhere.
    bool Start(const QString &program, const QStringList &arguments, const QMap<QByteArray, QByteArray> &variables)
    {
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e) {
            const std::string entry(*e);
            const QByteArray name = QByteArray::fromStdString(entry.substr(0, entry.find('=')));
            if (!variables.contains(name))
                env.push_back(entry);
        }
        for (auto it = variables.cbegin(); it != variables.cend(); ++it)
            env.push_back((it.key() + '=' + it.value()).toStdString());
        std::vector<std::string> args{program.toStdString()};
        for (const QString &argument : arguments)
            args.push_back(argument.toStdString());
        std::vector<char *> envp, argv;
        for (std::string &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = ::posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            pid_ = -1;
        return pid_ > 0;
    }
    ~ChildProcess()
    {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    pid_t Pid() const { return pid_; }

    // Waits for the end; false when the child still runs after the limit
    // (the limit of an idle machine, grown with the load).
    bool WaitForEnd(int limitMs = 60000)
    {
        if (pid_ <= 0)
            return false;
        QElapsedTimer clock;
        clock.start();
        limitMs = Scaled(limitMs);
        int status = 0;
        while (!ended_) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (clock.elapsed() > limitMs)
                return false;
            QThread::msleep(5);
        }
        return true;
    }
    // The signal that ended the child, 0 for a normal exit.
    int Signal() const { return signal_; }
    int ExitCode() const { return exitCode_; }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int signal_ = 0;
    int exitCode_ = -1;
};

} // namespace vylatest
