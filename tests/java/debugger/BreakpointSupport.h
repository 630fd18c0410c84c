#pragma once
// A session for the breakpoint tests: a real debug link to the scripted VM
// on the simulator's channel, line tables of a few classes, and a record of
// what the list asked of the session.
#include "java/debugger/Breakpoints.h"
#include "java/debugger/DbgPlugin.h"
#include "java/debugger/VMThread.h"
#include "tests/device/ManualLinkTime.h"
#include "tests/java/debugger/RecordingSession.h"
#include "tests/java/debugger/ScriptedVmPeer.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>

namespace dbgtest {

// Class entries with their line tables, in archive order.
class TableLines : public IBreakpointLines {
public:
    struct Class {
        QString source;
        QString name;
        std::map<int, uint32_t> lines; // line -> class-relative address
        bool loadable = true;
        // Lines the address lookup maps to a following line's code although
        // no line-table entry has them.
        std::map<int, uint32_t> nearby = {};
    };

    int ClassCount() const override { return int(classes.size()); }
    QString ClassSourcePath(int entry) const override { return classes[size_t(entry)].source; }
    bool LoadClass(int entry) override { return classes[size_t(entry)].loadable; }
    uint32_t ClassLineToPC(int entry, int line) override
    {
        const Class &c = classes[size_t(entry)];
        if (auto it = c.lines.find(line); it != c.lines.end())
            return it->second;
        auto it = c.nearby.find(line);
        return it == c.nearby.end() ? 0 : it->second;
    }
    bool ClassHasLine(int entry, int line) override { return classes[size_t(entry)].lines.count(line) != 0; }

    std::vector<Class> classes;
};

class BreakpointSession : public IBreakpointSession {
public:
    bool IsDebugging() const override { return debugging; }
    TDbgPlugin *ConnectedLink() override { return debugging ? link : nullptr; }
    IBreakpointLines *DebugLines() override { return lines; }
    void StopDebuggingNow() override
    {
        ++stops;
        debugging = false;
    }
    void RepaintEditors() override { ++repaints; }

    bool debugging = false;
    TDbgPlugin *link = nullptr;
    IBreakpointLines *lines = nullptr;
    int stops = 0;
    int repaints = 0;
};

// The link connected to a scripted VM that reports `codeBase` and answers
// REQ_SETBREAK while `answerSetBreak` holds.
class ScriptedVmLink {
public:
    explicit ScriptedVmLink(uint32_t codeBase)
    {
        EXPECT_TRUE(primary.OpenSimulator());
        link = std::make_unique<TDbgPlugin>();
        events.link = link.get();
        thread = std::make_unique<TVMThread>(events);
        link->SetVMThread(thread.get());
        link->SetByteOrder(1);
        peer.SetOnWrite([this, codeBase](const jdbg::Bytes &request) {
            const uint16_t command = jdbg::PacketCommand(request.data(), int(request.size()), 1);
            if (command == jdbg::REQ_SYNC) {
                jdbg::RspSync sync;
                sync.codeBase = codeBase;
                sync.maxBreakpoints = 16;
                ScriptedVmPeer::Deliver(sync.Encode(1));
            } else if (command == jdbg::REQ_SETBREAK && answerSetBreak) {
                ScriptedVmPeer::Deliver(jdbg::RspStatus{0}.Encode(1));
            }
        });
        EXPECT_TRUE(link->Open("USB"));
        EXPECT_TRUE(link->CmdSync());
    }
    ~ScriptedVmLink()
    {
        link->SetVMThread(nullptr);
        thread.reset();
        link->Close();
        events.link = nullptr;
    }

    // The REQ_SETBREAK requests written since the last call.
    std::vector<jdbg::ReqSetBreak> TakeSetBreaks()
    {
        std::vector<jdbg::ReqSetBreak> taken;
        const auto writes = peer.Writes();
        for (size_t i = seen_; i < writes.size(); ++i) {
            const jdbg::Bytes &b = writes[i].bytes;
            if (jdbg::PacketCommand(b.data(), int(b.size()), 1) == jdbg::REQ_SETBREAK)
                taken.push_back(jdbg::ReqSetBreak::Decode(b.data(), int(b.size()), 1));
        }
        seen_ = writes.size();
        return taken;
    }

    std::atomic<bool> answerSetBreak{true};
    vylatest::ManualLinkTime clock;
    ScriptedVmPeer peer{&clock};
    TComm primary;
    RecordingSession events;
    std::unique_ptr<TDbgPlugin> link;
    std::unique_ptr<TVMThread> thread;

private:
    size_t seen_ = 0;
};

// A request as "mode address pass thread", for readable comparisons.
inline std::string Describe(const jdbg::ReqSetBreak &r)
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(r.mode)
        .arg(r.address, 0, 16)
        .arg(r.passCount)
        .arg(r.threadId)
        .toStdString();
}
inline std::vector<std::string> Describe(const std::vector<jdbg::ReqSetBreak> &requests)
{
    std::vector<std::string> out;
    for (const auto &r : requests)
        out.push_back(Describe(r));
    return out;
}

} // namespace dbgtest
