#include "foundation/GuiThread.h"

#include "foundation/UserInteraction.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <exception>
#include <map>
#include <memory>
#include <mutex>

bool IsGuiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

void RunOnGuiThread(const std::function<void()> &fn)
{
    if (IsGuiThread()) {
        fn();
        return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

namespace {

// An exception must not cross the event loop: it is shown like any other
// error that reaches the user.
template <class Call>
void RunShowingErrors(const Call &call)
{
    try {
        call();
    } catch (const std::exception &ex) {
        ShowMsgBox(QString::fromUtf8(ex.what()), MB_ICONHAND);
    } catch (...) {
        ShowMsgBox(QStringLiteral("Unknown error"), MB_ICONHAND);
    }
}

// In the user range, so that the action updates take it for the start of a
// pass like any other posted work.
QEvent::Type PostedCallEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// A posted call, or one of the main form's messages.
class TPostedCallEvent : public QEvent {
public:
    explicit TPostedCallEvent(std::unique_ptr<PostedCall> call) : QEvent(PostedCallEventType()), call_(std::move(call)) {}
    TPostedCallEvent(TMainFormMessage message, int value)
        : QEvent(PostedCallEventType()), isMessage_(true), message_(message), value_(value)
    {
    }
    // Freed with the event, whether it runs, is dropped, or the receiver
    // goes away with the event still queued.
    std::unique_ptr<PostedCall> call_;
    bool isMessage_ = false;
    TMainFormMessage message_ = TMainFormMessage::HideRibbonHint;
    int value_ = 0;
};

class TMainFormReceiver : public QObject {
public:
    bool closing = false;
    bool wheelRedirect = true;
    std::map<TMainFormMessage, MainFormMessages::THandler> handlers;

    bool event(QEvent *e) override
    {
        if (e->type() != PostedCallEventType())
            return QObject::event(e);
        auto *posted = static_cast<TPostedCallEvent *>(e);
        RunShowingErrors([&] {
            if (posted->isMessage_) {
                Deliver(posted->message_, posted->value_);
            } else if (posted->call_ && !closing) {
                std::unique_ptr<PostedCall> call = std::move(posted->call_);
                call->Run();
            }
        });
        return true;
    }

private:
    void Deliver(TMainFormMessage message, int value)
    {
        if (message == TMainFormMessage::MouseWheelRedirect)
            wheelRedirect = value != 0;
        auto it = handlers.find(message);
        if (it != handlers.end() && it->second) {
            // A copy: the handler may replace itself.
            MainFormMessages::THandler handler = it->second;
            handler(value);
        }
    }
};

std::mutex g_receiverLock;
QPointer<TMainFormReceiver> g_receiver;
QCoreApplication *g_receiverApp = nullptr;

void DestroyReceiver()
{
    std::lock_guard<std::mutex> guard(g_receiverLock);
    delete g_receiver.data();
    g_receiver = nullptr;
    g_receiverApp = nullptr;
}

// The receiver of the running application, made on first use and moved to
// the application's thread; null without an application.
TMainFormReceiver *Receiver()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    std::lock_guard<std::mutex> guard(g_receiverLock);
    if (!g_receiver || g_receiverApp != app) {
        auto *receiver = new TMainFormReceiver;
        if (receiver->thread() != app->thread())
            receiver->moveToThread(app->thread());
        g_receiver = receiver;
        g_receiverApp = app;
        qAddPostRoutine(DestroyReceiver);
    }
    return g_receiver.data();
}

template <class... Args>
void Post(Args &&...args)
{
    TMainFormReceiver *receiver = Receiver();
    if (!receiver)
        return; // a record, if any, is freed here
    QCoreApplication::postEvent(receiver, new TPostedCallEvent(std::forward<Args>(args)...));
}

TMainFormReceiver *GuiReceiver()
{
    TMainFormReceiver *receiver = Receiver();
    Q_ASSERT(!receiver || QThread::currentThread() == receiver->thread());
    return receiver;
}

} // namespace

void PostMainThreadCall(std::function<void()> function)
{
    PostMainThreadCall(TPostTarget::MainForm, std::move(function));
}

void PostMainThreadCall(TPostTarget target, std::function<void()> function)
{
    if (!function)
        return;
    if (target == TPostTarget::MainForm) {
        Post(std::make_unique<PostedCall>(std::move(function)));
        return;
    }
    // Queued to the application object itself, where a session that waits
    // for its worker on the GUI thread serves it too.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app, [function = std::move(function)] { RunShowingErrors(function); }, Qt::QueuedConnection);
}

void SetRibbonHintWidth(int widthCode) { Post(TMainFormMessage::RibbonHintWidth, widthCode); }

void HideRibbonHint() { Post(TMainFormMessage::HideRibbonHint, 0); }

void SetMouseWheelRedirect(bool on) { Post(TMainFormMessage::MouseWheelRedirect, on ? 1 : 0); }

int DecodeRibbonHintWidth(int widthCode, int screenWidth)
{
    switch (widthCode) {
    case -1:
        return 200;
    case -2:
        return 0;
    case -3:
        return screenWidth;
    default:
        return widthCode;
    }
}

namespace MainFormMessages {

void SetHandler(TMainFormMessage message, THandler handler)
{
    if (TMainFormReceiver *r = GuiReceiver()) {
        if (handler)
            r->handlers[message] = std::move(handler);
        else
            r->handlers.erase(message);
    }
}

void SetClosing(bool closing)
{
    if (TMainFormReceiver *r = GuiReceiver())
        r->closing = closing;
}

bool MouseWheelRedirect()
{
    TMainFormReceiver *r = GuiReceiver();
    return !r || r->wheelRedirect;
}

} // namespace MainFormMessages
