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
