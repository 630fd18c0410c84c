#pragma once
// The end of the desktop session, or a kill without -9, closes the main
// window as the user would: the window asks about unsaved changes and the
// program ends once it has closed. The request is caught through a socket
// the signal handler writes to, so that everything runs on the GUI thread.
#include <QObject>
#include <QPointer>

#include <csignal>
#include <memory>

class QSocketNotifier;
class QTimer;
class TMForm;

class TTerminationRequest : public QObject {
public:
    // Catches SIGTERM, SIGINT and SIGHUP from now on, for the window; the
    // handlers that were there before come back with the object's end.
    explicit TTerminationRequest(TMForm &window);
    ~TTerminationRequest() override;

    // The window is on the screen: a request that came while it was being
    // made closes it now.
    void WindowShown();

    // Whether a request waits for the window to finish a job or to show.
    bool IsPending() const { return pending_; }
    // Whether the window's close that a request started still runs (its
    // questions stand).
    bool IsClosing() const { return closing_; }
    // The requests read so far.
    int Requests() const { return requests_; }

private:
    void Requested();
    void TryClose();
    void KeepQuestionsInFront();

    QPointer<TMForm> window_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer *retry_ = nullptr;
    QTimer *front_ = nullptr;
    bool shown_ = false;
    bool pending_ = false;
    bool closing_ = false;
    int requests_ = 0;
    struct sigaction previous_[3] = {};
};
