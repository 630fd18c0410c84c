/*
 * Routes work and a few window messages to the GUI thread through Qt's event queue. Post wraps a
 * message number, two parameters and an optional PostedCall record in a TMainFormMessageEvent and
 * queues it on one receiver object. That receiver is created lazily under a mutex, moved to the
 * application's thread, and deleted by a post routine when the application ends. Its event handler
 * runs posted calls unless the form is closing, and otherwise looks the message up in a handler
 * map. The map and flags are meant to be touched only on the GUI thread, which GuiReceiver
 * asserts.
 */
#include "foundation/PostedCall.h"

#include "foundation/UserInteraction.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Maps a message number into Qt's user event range, so 1125 becomes QEvent::User + 1125, and
// event() subtracts QEvent::User again to recover it.
QEvent::Type EventTypeOf(int message) { return QEvent::Type(int(QEvent::User) + message); }

class TMainFormMessageEvent : public QEvent {
public:
    TMainFormMessageEvent(int message, intptr_t w, intptr_t l, std::unique_ptr<PostedCall> call = nullptr)
        : QEvent(EventTypeOf(message)), message_(message), wParam(w), lParam(l), call_(std::move(call))
    {
    }
    int message_;
    intptr_t wParam;
    intptr_t lParam;
    // Freed with the event, whether it runs, is dropped, or the receiver
    // goes away with the event still queued.
    std::unique_ptr<PostedCall> call_;
};

class TMainFormReceiver : public QObject {
public:
    bool closing = false;
    bool wheelRedirect = true;
    std::map<int, MainFormMessages::THandler> handlers;

    bool event(QEvent *e) override
    {
        const int type = int(e->type()) - int(QEvent::User);
        // Only 1124 to 1128 are treated as ours. The static_cast below relies on Post being the
        // only source of events with these types, and Post always builds a TMainFormMessageEvent.
        if (type < int(WM_DEVICE_DATA) || type > int(WM_MOUSE_WHEEL_REDIRECT))
            return QObject::event(e);
        auto *m = static_cast<TMainFormMessageEvent *>(e);
        // An exception must not cross the event loop: it is shown like any
        // other error that reaches the user.
        try {
            Dispatch(*m);
        } catch (const std::exception &ex) {
            ShowMsgBox(QString::fromUtf8(ex.what()), MB_ICONHAND);
        } catch (...) {
            ShowMsgBox(QStringLiteral("Unknown error"), MB_ICONHAND);
        }
        // The event counts as handled even when the dispatch threw, so it never reaches the base
        // class.
        return true;
    }

private:
    void Dispatch(TMainFormMessageEvent &m)
    {
        switch (m.message_) {
        case WM_POSTED_CALL:
            // While closing, the record stays in the event and is freed with it, unrun. Moving the
            // record out frees it right after Run, inside this block.
            if (m.call_ && !closing) {
                std::unique_ptr<PostedCall> call = std::move(m.call_);
                call->Run();
            }
            // Posted calls never reach the handler map, so a handler registered for 1125 is never
            // called.
            return;
        case WM_MOUSE_WHEEL_REDIRECT:
            // The flag is set before the lookup below, so a 1128 handler already sees the new
            // value through MouseWheelRedirect.
            wheelRedirect = m.lParam != 0;
            break;
        default:
            break;
        }
        auto it = handlers.find(m.message_);
        if (it != handlers.end() && it->second) {
            // A copy: the handler may replace itself.
            MainFormMessages::THandler handler = it->second;
            handler(m.wParam, m.lParam);
        }
    }
};

// Guards g_receiver and g_receiverApp. Receiver can be reached from any posting thread.
std::mutex g_receiverLock;
// QPointer turns null by itself if the receiver is deleted by other means.
QPointer<TMainFormReceiver> g_receiver;
// The application the receiver was made for. A later, different QCoreApplication gets its own
// receiver.
QCoreApplication *g_receiverApp = nullptr;

// Registered with qAddPostRoutine, so it runs while the application object is destroyed. Queued
// events still pointing at the receiver are discarded with their records.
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
    // A new receiver is made on first use and again whenever the application instance has changed.
    if (!g_receiver || g_receiverApp != app) {
        auto *receiver = new TMainFormReceiver;
        // Needed when the first post comes from a worker thread, so that events are delivered on
        // the GUI thread.
        if (receiver->thread() != app->thread())
            receiver->moveToThread(app->thread());
        g_receiver = receiver;
        g_receiverApp = app;
        qAddPostRoutine(DestroyReceiver);
    }
    return g_receiver.data();
}

// Without an application, the unique_ptr parameter frees the record on return, so no record leaks.
void Post(int message, intptr_t wParam, intptr_t lParam, std::unique_ptr<PostedCall> call)
{
    TMainFormReceiver *receiver = Receiver();
    if (!receiver)
        return; // the record, if any, is freed here
    // postEvent takes ownership of the event, and with it the record.
    QCoreApplication::postEvent(receiver, new TMainFormMessageEvent(message, wParam, lParam, std::move(call)));
}

TMainFormReceiver *GuiReceiver()
{
    TMainFormReceiver *receiver = Receiver();
    // Only a debug build checks the thread. The handler map and flags are not locked.
    Q_ASSERT(!receiver || QThread::currentThread() == receiver->thread());
    return receiver;
}

} // namespace

void PostMainThreadCall(TPostedCallback callback, void *context)
{
    if (!callback)
        return;
    Post(WM_POSTED_CALL, 0, 0, std::make_unique<PostedCall>(callback, context));
}

void PostMainThreadCall(std::function<void()> function)
{
    if (!function)
        return;
    Post(WM_POSTED_CALL, 0, 0, std::make_unique<PostedCall>(std::move(function)));
}

void SetRibbonHintWidth(int widthCode) { Post(WM_RIBBON_HINT_WIDTH, 0, widthCode, nullptr); }

void HideRibbonHint() { Post(WM_HIDE_RIBBON_HINT, 0, 0, nullptr); }

void SetMouseWheelRedirect(bool on) { Post(WM_MOUSE_WHEEL_REDIRECT, 0, on ? 1 : 0, nullptr); }

void PostMainFormMessage(int message, intptr_t wParam, intptr_t lParam)
{
    // Only 1124 and 1126 to 1128 pass. 1125 is refused, so posted calls arrive only with a record.
    // Any other number is dropped silently.
    if (message == WM_DEVICE_DATA || (message >= WM_RIBBON_HINT_WIDTH && message <= WM_MOUSE_WHEEL_REDIRECT))
        Post(message, wParam, lParam, nullptr);
}

// For example, -3 with a screen width of 1920 gives 1920, -1 gives 200, and 350 stays 350.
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

void SetHandler(int message, THandler handler)
{
    if (TMainFormReceiver *r = GuiReceiver()) {
        // An empty handler erases the entry, so Dispatch finds nothing for that message.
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

bool IsClosing()
{
    TMainFormReceiver *r = GuiReceiver();
    // With no application, this reports not closing.
    return r && r->closing;
}

bool MouseWheelRedirect()
{
    TMainFormReceiver *r = GuiReceiver();
    // With no receiver, this reports on, the same as a fresh receiver's initial value.
    return !r || r->wheelRedirect;
}

} // namespace MainFormMessages
