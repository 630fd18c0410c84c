#pragma once
// The device console: what a running Java program prints arrives on the
// console channel of the device link and is shown in the IDE's console
// memo; the keys typed there go back to the program.
//
// Bytes arrive on the channel's delivering thread (the USB reader or the
// simulator's firmware thread). They are only decoded and queued there; the
// memo is touched on the GUI thread alone, by flushes that run at most once
// per flush interval. Text that arrives while the interval runs is shown by
// a flush that a timer brings at its end, so the last output of a program
// never waits for further output.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TComm;

// What the console needs of the memo it writes to (the IDE's console
// view, or a plain text edit). Called on the GUI thread only.
class IConsoleMemo {
public:
    virtual ~IConsoleMemo() = default;
    virtual void AppendText(const QString &text) = 0;
    virtual void ClearText() = 0;
    virtual int LineCount() const = 0;
    virtual int SelectionStart() const = 0;
    virtual int SelectionLength() const = 0;
    virtual void SetSelection(int start, int length) = 0;
    virtual int ScrollPosition() const = 0;
    virtual void SetScrollPosition(int position) = 0;
    virtual void MoveCaretToEnd() = 0;
    virtual void Repaint() = 0;
    // Typed text (key press) and the key codes of key-down events; empty
    // functions remove the handlers.
    virtual void SetKeyHandlers(std::function<void(const QString &text)> keyPress,
                                std::function<void(int key)> keyDown) = 0;
};

class TConsole {
public:
    static constexpr int LineLimit = 1000;
    static constexpr int FlushIntervalMs = 100;

    // The IDE passes the console channel (TComm::ConsoleChannel()).
    TConsole(IConsoleMemo *memo, TComm *channel);
    ~TConsole();
    TConsole(const TConsole &) = delete;
    TConsole &operator=(const TConsole &) = delete;

    void AttachMemo(IConsoleMemo *memo);
    // Binds a channel (null keeps the bound one) and opens it beside
    // channel 0. False without any channel or when the console could not
    // be opened; the receive callback is installed whenever a channel is
    // bound and a device link exists.
    bool Open(TComm *channel = nullptr);
    // Empties the pending text and, on the GUI thread, the memo.
    void Clear();

    // Adds text to be shown (any thread).
    void Append(const QString &text);
    // Moves the pending text into the memo (GUI thread).
    void Flush();
    // Sends a typed character to the program as its UTF-8 bytes.
    void SendChar(char32_t character);
    // The memo's handlers.
    void MemoKeyPress(const QString &text);
    void MemoKeyDown(int key);

    // Follow the end of the text; the IDE copies its menu item's state here.
    void SetAutoscroll(bool on);
    TComm *Channel() const;

    // Test window: the tests look inside through these; the program does not call them.
    // Text received and not yet shown, and how many flushes reached the memo.
    QString PendingText() const;
    int FlushCount() const;

private:
    struct Core;
    static void OnReceiveCore(Core &core, TComm &channel);
    std::shared_ptr<Core> core_;
};
