#include "mainwindow/TerminationRequest.h"

#include "mainwindow/MainForm.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int requestSocket[2] = {-1, -1};

void OnTerminationSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(requestSocket[1], &c, 1);
}

} // namespace

TTerminationRequest::TTerminationRequest(TMForm &window) : QObject(&window), window_(&window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, requestSocket) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(requestSocket[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char c[16];
        while (::read(requestSocket[0], c, sizeof c) > 0) {
        }
        Requested();
    });
    // A job that holds the window's controls (a save, a transfer) cannot be
    // left half done: the request waits for its end.
    retry_ = new QTimer(this);
    retry_->setInterval(250);
    connect(retry_, &QTimer::timeout, this, &TTerminationRequest::TryClose);
    // Another program's window that comes up while the question stands
    // would hide it, and the program would seem to hang.
    front_ = new QTimer(this);
    front_->setInterval(1000);
    connect(front_, &QTimer::timeout, this, &TTerminationRequest::KeepQuestionsInFront);

    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &previous_[i]);
}

TTerminationRequest::~TTerminationRequest()
{
    if (!notifier_)
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &previous_[i], nullptr);
    notifier_.reset();
    ::close(requestSocket[0]);
    ::close(requestSocket[1]);
    requestSocket[0] = requestSocket[1] = -1;
}

void TTerminationRequest::WindowShown()
{
    shown_ = true;
    if (pending_)
        QTimer::singleShot(0, this, &TTerminationRequest::TryClose);
}

void TTerminationRequest::Requested()
{
    ++requests_;
    if (!window_)
        return;
    // A second request while the first one's questions stand asks nothing
    // more: the answers decide.
    if (closing_) {
        window_->BringToFront();
        return;
    }
    pending_ = true;
    if (shown_)
        TryClose();
}

void TTerminationRequest::TryClose()
{
    if (!window_ || !shown_ || closing_)
        return;
    if (!window_->ControlsEnabled() && !window_->IsClosing()) {
        if (!retry_->isActive())
            retry_->start();
        return;
    }
    retry_->stop();
    pending_ = false;
    closing_ = true;
    window_->BringToFront();
    front_->start();
    // The questions run inside; a Cancel keeps the program, as it would
    // from the window's own close button.
    const QPointer<TTerminationRequest> self(this);
    window_->close();
    if (!self)
        return;
    closing_ = false;
    front_->stop();
}

void TTerminationRequest::KeepQuestionsInFront()
{
    // Raised, not activated: the user's typing elsewhere is not taken.
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && !modal->isActiveWindow())
        modal->raise();
}
