/*
 * Runs a background thread that waits on the debug link, takes VM event packets off the head of
 * its queue and runs their handlers on the GUI thread. The thread object and every posted call
 * share one Shared block through shared_ptr. Calls that run after the object is gone find a null
 * session and do nothing. Until Enable, and after Disable, the thread only sleeps in kPeriodMs
 * steps; Terminate wakes it so it can end. Handlers run one at a time, in the order they were
 * posted.
 */
#include "java/debugger/VMThread.h"

#include "foundation/GuiThread.h"
#include "foundation/UserInteraction.h"
#include "java/debugger/DbgPlugin.h"
#include "java/debugger/JavaErrors.h"
#include "java/debugger/VMEventSink.h"

#include <deque>
#include <exception>

using namespace jdbg;

// What the posted handlers reach: the session, until the thread object goes.
struct TVMThread::Shared {
    // Guards session, which the worker, the GUI-thread handlers and the destructor all touch.
    std::mutex mutex;
    IVMEventSink *session = nullptr;
    std::atomic<bool> quiet{false};
    // GUI thread only: a handler runs (it may show a modal window, whose
    // event loop runs posted calls); events posted meanwhile wait here.
    bool running = false;
    std::deque<std::function<void(IVMEventSink &)>> pending;
};

namespace {

// Runs a handler on the GUI thread; an error escaping it is shown, never
// thrown into the event loop.
void PostHandler(const std::shared_ptr<TVMThread::Shared> &shared, std::function<void(IVMEventSink &)> handler);

} // namespace

// Shared and its session are set before the thread starts, so Execute never sees them unset.
TVMThread::TVMThread(IVMEventSink &session) : shared_(std::make_shared<Shared>())
{
    shared_->session = &session;
    thread_ = std::thread([this] { Execute(); });
}

TVMThread::~TVMThread()
{
    // Quiet is set first, so a termination call that is already posted shows no message.
    SetQuiet(true);
    Terminate();
    if (thread_.joinable())
        thread_.join();
    // Clearing the session after the join makes any handler still queued return without using it.
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->session = nullptr;
}

void TVMThread::Enable()
{
    enabled_ = true;
    wake_.notify_all();
}

void TVMThread::Disable() { enabled_ = false; }

void TVMThread::SetQuiet(bool quiet) { shared_->quiet = quiet; }

void TVMThread::Terminate()
{
    {
        // Setting the flag under the wait's mutex keeps a waiter from missing it between its check
        // and its sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        terminate_ = true;
    }
    wake_.notify_all();
}

TDbgPlugin *TVMThread::Link()
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->session ? shared_->session->CurrentLink() : nullptr;
}

void TVMThread::Execute()
{
    try {
        while (!terminate_) {
            // The thread may start before the session has taken its new link
            // in hand; the link's open enables it, so until then it waits.
            if (!enabled_) {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait_for(lock, std::chrono::milliseconds(kPeriodMs),
                               [this] { return terminate_.load() || enabled_.load(); });
                continue;
            }
            TDbgPlugin *link = Link();
            if (!link)
                break; // the session dropped its link
            bool connected;
            {
                std::lock_guard<std::mutex> lock(shared_->mutex);
                connected = shared_->session && shared_->session->IsConnected();
            }
            if (!connected || !enabled_) {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait_for(lock, std::chrono::milliseconds(kPeriodMs), [this] { return terminate_.load(); });
                continue;
            }
            // A Terminate or Disable during this wait is checked right after it, so no packet is
            // read then.
            link->WaitForInput(kPeriodMs, [this] { return terminate_.load() || !enabled_.load(); });
            if (terminate_ || !enabled_)
                continue;
            link->ReceivePacket();
            HandleEvent();
        }
    } catch (const std::exception &) {
        // Ends the thread; the user is told below.
    }
    // Only an end the thread was not asked for (no link, or an exception) posts a message, and
    // none when quiet.
    const bool byRequest = terminate_.load();
    finished_ = true;
    if (!byRequest && !shared_->quiet) {
        // The posted call holds its own copy, so it stays valid after the thread object is
        // destroyed.
        auto shared = shared_;
        PostMainThreadCall([shared] { ThreadTerminated(shared); });
    }
}

void TVMThread::HandleEvent()
{
    TDbgPlugin *link = Link();
    if (!link)
        return;
    int byteOrder;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (!shared_->session)
            return;
        byteOrder = shared_->session->GetTargetByteOrder();
    }
    uint8_t event[TDbgPlugin::kPacketSize];
    // The lock covers peek, check and pop, so the head that is checked is the one removed.
    link->Lock();
    if (!link->PeekPacket(event)) {
        link->Unlock();
        return;
    }
    const uint16_t command = PacketCommand(event, TDbgPlugin::kPacketSize, byteOrder);
    // A packet that is not an event is a reply. It stays at the head for the request that waits
    // for it.
    if (!IsEvent(command)) {
        link->Unlock();
        return;
    }
    link->PopPacket();
    link->Unlock();
    link->LogPacket("IN  OK", event);
    if (command == DREQ_PCPOS) {
        // Decoding happens on this thread; the lambda carries the decoded values, not the buffer.
        const EvPcPos pos = EvPcPos::Decode(event, TDbgPlugin::kPacketSize, byteOrder);
        PostHandler(shared_, [pos](IVMEventSink &session) { OnPCPos(session, pos.pc, pos.reason, pos.extra); });
    } else {
        const EvProgEnd end = EvProgEnd::Decode(event, TDbgPlugin::kPacketSize, byteOrder);
        PostHandler(shared_, [end](IVMEventSink &session) { OnProgEnd(session, end.code); });
    }
}

void TVMThread::OnPCPos(IVMEventSink &session, uint32_t pc, uint16_t reason, uint32_t extra)
{
    // State 3 covers the acknowledgement. The link is fetched again because the event was posted
    // earlier and the session may have dropped it since.
    session.SetSessionState(3);
    TDbgPlugin *current = session.CurrentLink();
    if (!current)
        return;
    current->SendRequest(DRESP_PCPOS, DRESP_PCPOS, nullptr, 0);
    session.VMCmdPCPosition(pc, reason, extra);
    session.SetSessionState(2);
}

void TVMThread::OnProgEnd(IVMEventSink &session, uint16_t code) { session.OnProgramEnd(code); }

void TVMThread::ThreadTerminated(const std::shared_ptr<Shared> &shared)
{
    // Quiet is checked again at run time, since SetQuiet may be called after this call was posted.
    if (!shared->quiet)
        ShowMsgBox(QStringLiteral("VMThread Error\fVMThread terminated."), MB_ICONHAND);
}

namespace {

void RunHandler(const std::shared_ptr<TVMThread::Shared> &shared, const std::function<void(IVMEventSink &)> &handler)
{
    // The session is copied under the lock and the handler runs without it, so a modal window the
    // handler opens does not block the worker's Link calls.
    IVMEventSink *session;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        session = shared->session;
    }
    if (!session)
        return;
    try {
        handler(*session);
    } catch (const std::exception &e) {
        ShowMsgBox(QString::fromUtf8(e.what()), MB_ICONHAND);
    }
}

void PostHandler(const std::shared_ptr<TVMThread::Shared> &shared, std::function<void(IVMEventSink &)> handler)
{
    PostMainThreadCall([shared, handler = std::move(handler)] {
        // A call that arrives while a handler runs, such as one from a modal window's event loop,
        // is queued instead of nesting.
        if (shared->running) {
            shared->pending.push_back(handler);
            return;
        }
        shared->running = true;
        RunHandler(shared, handler);
        // This drains handlers queued during earlier runs, including ones added while the queue
        // drains, in the order they were posted.
        while (!shared->pending.empty()) {
            const std::function<void(IVMEventSink &)> next = std::move(shared->pending.front());
            shared->pending.pop_front();
            RunHandler(shared, next);
        }
        shared->running = false;
    });
}

} // namespace
