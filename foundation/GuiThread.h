#pragma once
// Which thread runs the user interface, and the way to hand it work from
// anywhere: RunOnGuiThread runs a call there and waits for it,
// PostMainThreadCall queues one. The main form's own messages (ribbon hint,
// mouse-wheel routing) travel the same queue.
#include <atomic>
#include <functional>

// True on the thread that runs the application's event loop, and everywhere
// while no application object exists.
bool IsGuiThread();

// Runs fn on the GUI thread and waits for it: directly when called there,
// otherwise as a blocking queued call. An exception fn throws comes back to
// the caller. A GUI thread that waits for a worker must keep dispatching
// events, or the two wait for each other.
void RunOnGuiThread(const std::function<void()> &fn);

// Whose queue a posted call joins.
enum class TPostTarget {
    // The main form's: dropped unrun (its record freed) once the form has
    // started closing. What forms, pages and dialogs post.
    MainForm,
    // The application's: runs for as long as the application object exists,
    // also while the main form closes. What the project model's events and
    // the device link's deliveries use.
    Application,
};

// The record of one posted call; owned by the queue once posted and freed
// whether it runs or is dropped.
struct PostedCall {
    explicit PostedCall(std::function<void()> fn) : function(std::move(fn)) { ++live_; }
    ~PostedCall() { --live_; }
    PostedCall(const PostedCall &) = delete;
    PostedCall &operator=(const PostedCall &) = delete;

    void Run() const
    {
        if (function)
            function();
    }

    std::function<void()> function;

    // Test window: the tests look inside through these; the program does not call them.
    // Records that exist right now (posted and not yet run or dropped).
    static int LiveCount() { return live_.load(); }

private:
    static inline std::atomic<int> live_{0};
};

// Queues the call on the GUI thread. It runs when the GUI thread next
// dispatches events, after everything posted before it (calls posted from
// one thread run in posting order), never inside the post itself, also when
// posted from the GUI thread. An exception it throws is shown to the user
// and the queue goes on. Without an application object the call is dropped
// and nothing leaks. Callable from any thread.
void PostMainThreadCall(std::function<void()> function);
// The same to the queue of the given target.
void PostMainThreadCall(TPostTarget target, std::function<void()> function);

// The main form's own messages, queued like the calls for the main form but
// delivered also while it closes (it drops its handlers when it goes).
enum class TMainFormMessage {
    RibbonHintWidth,    // a width code, below
    HideRibbonHint,     // 0
    MouseWheelRedirect, // 1 on, 0 off
};

// A width code: -1 normal (200), -2 none (0), -3 screen width, other values
// are pixels.
void SetRibbonHintWidth(int widthCode);
void HideRibbonHint();
void SetMouseWheelRedirect(bool on);

// The width in pixels that a width code stands for.
int DecodeRibbonHintWidth(int widthCode, int screenWidth);

// The receiving side, on the GUI thread.
namespace MainFormMessages {

using THandler = std::function<void(int value)>;

// Registers the handler of a message (an empty function removes it). The
// hint width comes as its code (decode it with DecodeRibbonHintWidth); the
// mouse-wheel redirection flag is updated before its handler runs. Call on
// the GUI thread.
void SetHandler(TMainFormMessage message, THandler handler);

// Set while the main form closes or is destroyed: the calls posted for it
// are then dropped unrun. Call on the GUI thread.
void SetClosing(bool closing);

// Test window: lets the tests look inside; the program does not call these.
// The mouse-wheel redirection flag; on at the start.
bool MouseWheelRedirect();

} // namespace MainFormMessages
