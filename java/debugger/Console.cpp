/*
 * Shows what the device program prints in a memo and sends typed keys back to it. Bytes reach
 * OnReceiveCore on the channel's delivering thread, are decoded from UTF-8 by one decoder that
 * lives across deliveries, and are added to the pending text under the core's mutex. Append posts
 * at most one flush to the GUI thread per FlushIntervalMs; text that arrives sooner arms a single
 * link-time timer for the next flush time. Flush swaps the pending text out under the lock and
 * writes it to the memo with the mutex released. The core is shared, and every callback holds only
 * a weak pointer, so a callback that runs after the console is gone does nothing.
 */
#include "java/debugger/Console.h"

#include "device/link/Comm.h"
#include "device/link/LinkTime.h"
#include "foundation/Dump.h"
#include "foundation/GuiThread.h"

#include <QStringDecoder>

#include <mutex>
#include <vector>

// Everything the delivering thread and the posted calls reach lives here,
// shared: a callback still running on the channel's thread, or a flush
// still queued, keeps it alive after the console itself is gone.
struct TConsole::Core {
    // Set by the constructor so that the core can hand weak pointers to itself to posted calls and
    // timers.
    std::weak_ptr<Core> self;
    mutable std::mutex mutex;
    QString pending;
    QStringDecoder decoder{QStringDecoder::Utf8};
    // True while a flush is queued or running; further appends then only add to pending, and that
    // flush takes their text.
    bool flushPosted = false;
    // Keeps at most one timer pending.
    bool timerArmed = false;
    // Far in the past, so the first append always posts a flush at once.
    int64_t nextFlush = INT64_MIN / 2;
    std::atomic<TComm *> channel{nullptr};
    // GUI thread only.
    IConsoleMemo *memo = nullptr;
    std::atomic<bool> memoBound{false};
    std::atomic<bool> autoscroll{true};
    std::atomic<int> flushes{0};

    void Append(const QString &text);
    void Flush();
    void PostFlush();
    void ArmTimer();
    void ClearMemo();
};

void TConsole::Core::Append(const QString &text)
{
    // Without a bound memo the text is dropped and nothing is queued.
    if (!memoBound.load() || text.isEmpty())
        return;
    try {
        std::lock_guard<std::mutex> lock(mutex);
        pending += text;
        if (flushPosted)
            return;
        const int64_t now = LinkNowMs();
        // Worked example: a flush posted at 1000 ms sets nextFlush to 1100; text arriving at 1040
        // only arms the timer, which brings the flush at 1100.
        if (now >= nextFlush) {
            flushPosted = true;
            nextFlush = now + FlushIntervalMs;
            PostFlush();
        } else {
            ArmTimer();
        }
    } catch (...) {
        // Output that cannot be queued is lost; the program goes on.
    }
}

// With the mutex held.
void TConsole::Core::PostFlush()
{
    std::weak_ptr<Core> weak = self;
    PostMainThreadCall([weak] {
        if (std::shared_ptr<Core> core = weak.lock())
            core->Flush();
    });
}

// With the mutex held: a flush at the next-flush time for the text that
// arrived too early to post one.
void TConsole::Core::ArmTimer()
{
    if (timerArmed)
        return;
    timerArmed = true;
    std::weak_ptr<Core> weak = self;
    LinkTime().CallAt(nextFlush, [weak] {
        std::shared_ptr<Core> core = weak.lock();
        if (!core)
            return;
        {
            std::lock_guard<std::mutex> lock(core->mutex);
            core->timerArmed = false;
            // With a flush already posted there is nothing to do, because that flush re-arms the
            // timer itself when text is left.
            if (core->flushPosted || core->pending.isEmpty())
                return;
            // A coarse timer may come a little early: never two flushes
            // closer than the interval.
            if (LinkNowMs() < core->nextFlush) {
                core->ArmTimer();
                return;
            }
            core->flushPosted = true;
            // The mutex is released before Flush is called, because Flush takes it itself.
            core->nextFlush = LinkNowMs() + FlushIntervalMs;
        }
        core->Flush();
    });
}

void TConsole::Core::Flush()
{
    // Without a memo the pending text stays where it is, and the timer is armed again below.
    if (memo) {
        QString text;
        {
            std::lock_guard<std::mutex> lock(mutex);
            text.swap(pending);
        }
        if (!text.isEmpty()) {
            ++flushes;
            // Selection and scroll position are read before appending and put back afterwards, so
            // new output does not drop the user's selection and, with autoscroll off, does not
            // move the view.
            const int selLength = memo->SelectionLength();
            const int selStart = memo->SelectionStart();
            const int scroll = memo->ScrollPosition();
            memo->AppendText(text);
            if (autoscroll.load())
                memo->MoveCaretToEnd();
            else
                memo->SetScrollPosition(scroll);
            if (selLength > 0)
                memo->SetSelection(selStart, selLength);
            // Past LineLimit (1000) lines the whole memo is emptied rather than trimmed.
            if (memo->LineCount() > LineLimit)
                memo->ClearText();
            memo->Repaint();
        }
    }
    // Text that arrived while the memo was being written gets a timer for the next flush time
    // instead of an immediate post.
    std::lock_guard<std::mutex> lock(mutex);
    flushPosted = false;
    if (!pending.isEmpty())
        ArmTimer();
}

void TConsole::Core::ClearMemo()
{
    if (memo)
        memo->ClearText();
}

TConsole::TConsole(IConsoleMemo *memo, TComm *channel) : core_(std::make_shared<Core>())
{
    // self must be set before anything can post a call or arm a timer.
    core_->self = core_;
    core_->channel = channel;
    AttachMemo(memo);
}

TConsole::~TConsole()
{
    // The receive callback is removed first, and AttachMemo(nullptr) then removes the key
    // handlers, which hold the raw this pointer.
    if (TComm *channel = core_->channel.load())
        channel->SetReceivedCallback(nullptr);
    AttachMemo(nullptr);
}

void TConsole::AttachMemo(IConsoleMemo *memo)
{
    // The old memo loses its handlers, so it no longer calls this console.
    if (core_->memo)
        core_->memo->SetKeyHandlers(nullptr, nullptr);
    core_->memo = memo;
    core_->memoBound = memo != nullptr;
    if (!memo)
        return;
    TConsole *self = this;
    // The handlers die with the binding (AttachMemo(nullptr) in the destructor).
    memo->SetKeyHandlers([self](const QString &text) { self->MemoKeyPress(text); },
                         [self](int key) { self->MemoKeyDown(key); });
}

bool TConsole::Open(TComm *channel)
{
    if (channel)
        core_->channel = channel;
    TComm *console = core_->channel.load();
    if (!console)
        return false;
    // Clearing the memo and resetting the decoder drops any character left half-received from an
    // earlier session.
    Clear();
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        core_->decoder.resetState();
    }
    TComm *primary = TComm::Primary();
    // The console opens the same kind of link as channel 0. When channel 0 is a serial port,
    // nothing is opened here, yet the callback is installed and true is returned; when channel 0
    // is not open, only the message is added.
    if (primary && primary->IsOpen()) {
        if (primary->PortKind() == pk_simulator) {
            if (!console->OpenSimulator())
                return false;
        } else if (primary->PortKind() == pk_usb) {
            const int index = primary->UsbDeviceIndex();
            // A failed USB open closes the channel, removes its callback and returns before a new
            // callback is installed.
            if (index < 0 || !console->OpenUsb(index, false)) {
                console->Close();
                console->SetReceivedCallback(nullptr);
                Append(QStringLiteral("Couldn't open USB console connection!"));
                return false;
            }
        }
    } else {
        Append(QStringLiteral("Couldn't open console connection!"));
    }
    std::weak_ptr<Core> weak = core_;
    console->SetReceivedCallback([weak](TComm &comm) {
        if (std::shared_ptr<Core> core = weak.lock()) {
            TConsole::OnReceiveCore(*core, comm);
        }
    });
    return true;
}

void TConsole::Clear()
{
    if (core_->memoBound.load()) {
        std::weak_ptr<Core> weak = core_;
        // The memo is cleared later on the GUI thread, while the pending text is emptied here at
        // once.
        PostMainThreadCall([weak] {
            if (std::shared_ptr<Core> core = weak.lock())
                core->ClearMemo();
        });
    }
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->pending.clear();
    core_->decoder.resetState();
}


void TConsole::OnReceiveCore(Core &core, TComm &channel)
{
    if (!channel.IsOpen())
        return;
    const int count = channel.RxCount();
    if (count <= 0)
        return;
    // The buffer is one byte longer than count and filled with zeros.
    std::vector<uint8_t> buffer(size_t(count) + 1, 0);
    const int got = channel.Read(buffer.data(), count);
    if (got <= 0)
        return;
    QString text;
    {
        // One decoder per console carries a character split between two
        // deliveries over to the next one.
        std::lock_guard<std::mutex> lock(core.mutex);
        text = core.decoder.decode(QByteArrayView(reinterpret_cast<const char *>(buffer.data()), got));
    }
    core.Append(text);
}

void TConsole::Append(const QString &text) { core_->Append(text); }

void TConsole::Flush() { core_->Flush(); }

void TConsole::SendChar(char32_t character)
{
    TComm *channel = core_->channel.load();
    // Nothing is sent for a zero character, without an open channel, or while no memo is bound.
    if (character == 0 || !channel || !channel->IsOpen() || !core_->memoBound.load())
        return;
    // Worked example: U+00E9 becomes the two UTF-8 bytes C3 A9 and is written in one call.
    const QByteArray bytes = QString::fromUcs4(&character, 1).toUtf8();
    channel->Write(reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()));
}

void TConsole::MemoKeyPress(const QString &text)
{
    for (char32_t c : text.toUcs4()) {
        // Return and backspace come through the key-down handler; other
        // control keys are not the program's input.
        if (c < 0x20 && c != U'\t')
            continue;
        // 0x7f (delete) is not sent either.
        if (c == 0x7f)
            continue;
        SendChar(c);
    }
}

void TConsole::MemoKeyDown(int key)
{
    // Return and Enter both send carriage return 13; Backspace sends 8.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        SendChar(13);
    else if (key == Qt::Key_Backspace)
        SendChar(8);
}

void TConsole::SetAutoscroll(bool on) { core_->autoscroll = on; }
TComm *TConsole::Channel() const { return core_->channel.load(); }

QString TConsole::PendingText() const
{
    std::lock_guard<std::mutex> lock(core_->mutex);
    // Returns a copy taken under the lock, because the delivering thread may be adding text.
    return core_->pending;
}

int TConsole::FlushCount() const { return core_->flushes.load(); }
