#pragma once
// What the VM event thread needs of the debug session it belongs to. The
// session implements it; the thread calls the first three from its own
// thread and the rest on the GUI thread.
#include <cstdint>

class TDbgPlugin;

class IVMEventSink {
public:
    virtual ~IVMEventSink() = default;
    // The session's current link, or null when it has none (the thread then ends).
    virtual TDbgPlugin *CurrentLink() = 0;
    // The link exists and is open.
    virtual bool IsConnected() = 0;
    // 1 least significant byte first, 0 most significant first.
    virtual int GetTargetByteOrder() = 0;
    // GUI thread: 3 running (the acknowledgement is under way), 2 stopped.
    virtual void SetSessionState(int state) = 0;
    // GUI thread: the VM stopped at the machine address pc.
    virtual void VMCmdPCPosition(uint32_t pc, uint16_t reason, uint32_t extra) = 0;
    // GUI thread: the program ended with `code` (GetVMExitReason).
    virtual void OnProgramEnd(uint16_t code) = 0;
};
