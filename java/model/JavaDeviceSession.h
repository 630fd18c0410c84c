#pragma once
// What the Java App's device check needs of the program's device session:
// its request layer and its listening for bytes the panel sends unasked,
// which must be off while the check talks to the panel.
class TCommands;

class IJavaDeviceSession {
public:
    virtual ~IJavaDeviceSession() = default;
    virtual TCommands &Commands() = 0;
    virtual bool ListenMode() const = 0;
    virtual void SetListenMode(bool on) = 0;
};

// The session stops listening while a check or command talks to the
// panel, and gets its former state back on every way out.
class TListenOff {
public:
    explicit TListenOff(IJavaDeviceSession &session) : session_(session), was_(session.ListenMode())
    {
        session_.SetListenMode(false);
    }
    ~TListenOff() { session_.SetListenMode(was_); }
    TListenOff(const TListenOff &) = delete;
    TListenOff &operator=(const TListenOff &) = delete;

private:
    IJavaDeviceSession &session_;
    bool was_;
};
