#pragma once
// Handing work to the GUI thread through the main form's message queue.
//
// PostMainThreadCall queues a function with one argument; it runs on the
// GUI thread after everything posted before it (calls posted from one
// thread run in posting order), never inside the post itself. The messages
// keep their classic numbers: 1124 device bytes received, 1125 run a posted
// call, 1126 set the ribbon hint width, 1127 hide the ribbon hint, 1128
// switch the mouse-wheel redirection. The receiver is an object of the
// application on the GUI thread; the main window registers its handlers for
// 1124 and 1126 to 1128 with it and tells it when it closes, after which
// posted calls are dropped unrun (their records freed).
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

enum : int {
    WM_USER = 1024,
    WM_DEVICE_DATA = WM_USER + 100,        // 1124
    WM_POSTED_CALL = WM_USER + 101,        // 1125
    WM_RIBBON_HINT_WIDTH = WM_USER + 102,  // 1126
    WM_HIDE_RIBBON_HINT = WM_USER + 103,   // 1127
    WM_MOUSE_WHEEL_REDIRECT = WM_USER + 104, // 1128
};

using TPostedCallback = void (*)(void *context);

// The record of one posted call; owned by the queue once posted and freed
// whether it runs or is dropped.
struct PostedCall {
    PostedCall(TPostedCallback cb, void *ctx) : callback(cb), context(ctx) { ++live_; }
    explicit PostedCall(std::function<void()> fn) : function(std::move(fn)) { ++live_; }
    ~PostedCall() { --live_; }
    PostedCall(const PostedCall &) = delete;
    PostedCall &operator=(const PostedCall &) = delete;

    void Run() const
    {
        if (callback)
            callback(context);
        else if (function)
            function();
    }

    TPostedCallback callback = nullptr;
    void *context = nullptr;
    std::function<void()> function;

    // Records that exist right now (posted and not yet run or dropped).
    static int LiveCount() { return live_.load(); }

private:
    static inline std::atomic<int> live_{0};
};

// Queues callback(context) on the GUI thread. Without an application object
// the call is dropped and nothing leaks. Callable from any thread.
void PostMainThreadCall(TPostedCallback callback, void *context);
// The same for a closure.
void PostMainThreadCall(std::function<void()> function);

// 1126 with a width code: -1 normal (200), -2 none (0), -3 screen width,
// other values are pixels.
void SetRibbonHintWidth(int widthCode);
// 1127.
void HideRibbonHint();
// 1128 with 1 or 0.
void SetMouseWheelRedirect(bool on);
// Posts one of the messages 1124, 1126 to 1128 with its parameters.
void PostMainFormMessage(int message, intptr_t wParam, intptr_t lParam);

// The width in pixels that a width code of 1126 stands for.
int DecodeRibbonHintWidth(int widthCode, int screenWidth);

// The receiving side, on the GUI thread.
namespace MainFormMessages {

using THandler = std::function<void(intptr_t wParam, intptr_t lParam)>;

// Registers the handler of 1124, 1126, 1127 or 1128 (an empty function
// removes it). 1126 hands the width code as lParam (decode it with
// DecodeRibbonHintWidth); 1128 has updated the redirection flag before its
// handler runs. Call on the GUI thread.
void SetHandler(int message, THandler handler);

// Set while the main form closes or is destroyed: posted calls are then
// dropped unrun. Call on the GUI thread.
void SetClosing(bool closing);
bool IsClosing();

// The mouse-wheel redirection flag that 1128 sets; on at the start.
bool MouseWheelRedirect();

} // namespace MainFormMessages
