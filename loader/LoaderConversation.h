#pragma once
// The loader's talk with the running instances of the main program: who
// runs, who is free, who gets the file, and starting a new instance.
#include "platform/SharedMailslot.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TLoaderConversation {
public:
    struct TOptions {
        QString programDir;      // the folder of the main program
        QStringList arguments;   // the loader's arguments, without itself
        QString currentDir;      // base of relative file names (default: the current folder)
        QString loaderName = QStringLiteral("VylaLoader");
        QString groupName = QStringLiteral("VylaStudio");
        QString programName = QStringLiteral("VylaStudio");
        int roundMs = 100;
        int rounds = 20;
    };

    enum class TOutcome {
        HandedOver,   // a running instance took the file or came to the front
        StartProgram, // nobody can take it: start a new instance
        AnotherLoader // a loader already runs; it was asked to come forward
    };

    explicit TLoaderConversation(TOptions options);
    ~TLoaderConversation();

    // Holds the single-loader lock and opens the listener "VylaLoader".
    // False when another loader holds the lock: it has then been sent
    // sm_to_front.
    bool Begin();

    // Test window: the tests look inside through these; the program does not call them.
    // The file to hand over (absolute) or empty.
    QString FileToHandOver() const { return file_; }

    // Asks the running instances and decides; may show a message box.
    TOutcome Decide();

    // Starts the main program with the loader's arguments, unchanged. False
    // (after the error box) when it is missing or does not start.
    bool StartProgram();

    // The end after the splash: sm_to_front to the group when the main
    // program reported sm_started, else the communication error.
    void Finish();

    // Reads what has arrived (call when the listener's socket is readable).
    void ReadPending();
    int ListenerDescriptor() const { return listener_.SocketDescriptor(); }
    bool MainStarted() const { return mainStarted_; }

    // Raised for sm_started and for a second loader's sm_to_front.
    std::function<void()> OnMainStarted;
    // Raised when the main program reports its window on the screen.
    std::function<void()> OnMainShown;
    std::function<void()> OnRaise;
    // Called before any message box: the splash stays on top of every
    // window, so it must be out of the way of a box the user has to answer.
    std::function<void()> BeforeBox;

private:
    void Collect(int rounds, const std::function<bool()> &done);
    void Handle(const slot_message_t &m);
    bool WaitForOpenAnswer(uint32_t pid, const QString &path, bool &taken);
    void ShowBusy(int instances, uint32_t pid);
    int Box(const QString &text, unsigned flags);

    TOptions options_;
    QString file_;
    bool fileFits_ = true;
    int lockFd_ = -1;
    QByteArray lockPath_;
    TSharedMailslot listener_;
    TSharedMailslot sender_;
    std::vector<slot_message_t> replies_;
    bool mainStarted_ = false;
    bool collecting_ = false;
};

// The texts the loader shows.
namespace LoaderTexts {
QString Busy(int instances);
QString AlreadyRunning(int instances);
QString Missing(const QString &programName);
QString NoContact();
} // namespace LoaderTexts
