#pragma once
// A debug session with real state for the link's tests: its link, the
// states it was put in and what the VM reported, with the thread each
// report came on.
#include "java/debugger/DbgPlugin.h"
#include "java/debugger/VMEventSink.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <vector>

namespace dbgtest {

struct Stop {
    uint32_t pc;
    uint16_t reason;
    uint32_t extra;
    bool onGui;
};

class RecordingSession : public IVMEventSink {
public:
    TDbgPlugin *CurrentLink() override { return link.load(); }
    bool IsConnected() override
    {
        TDbgPlugin *l = link.load();
        return l && l->IsOpen();
    }
    int GetTargetByteOrder() override { return 1; }
    void SetSessionState(int state) override { states.push_back(state); }
    void VMCmdPCPosition(uint32_t pc, uint16_t reason, uint32_t extra) override
    {
        stops.push_back({pc, reason, extra, QThread::currentThread() == qApp->thread()});
    }
    void OnProgramEnd(uint16_t code) override { ends.push_back(code); }

    std::atomic<TDbgPlugin *> link{nullptr};
    std::vector<int> states;
    std::vector<Stop> stops;
    std::vector<uint16_t> ends;
};

} // namespace dbgtest
