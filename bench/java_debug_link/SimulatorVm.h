#pragma once
// The simulator's Java VM run in-process with its debug channel carried over
// channel 1 as the simulator host does, and a debug link attached to it and
// stopped at a source line: the debugger benchmarks' common ground.
#include "bench/java_debug_link/LinkMain.h"
#include "bench/java_link/JavaFixtureApp.h"
#include "bench/java_link/VmChannelBridge.h"
#include "device/link/Comm.h"
#include "device/link/CommBackends.h"
#include "java/debugger/DbgPlugin.h"
#include "java/debugger/VMEventSink.h"
#include "java/debugger/VMThread.h"
#include "java/linker/Linker.h"
#include "simulator_plugin/java_vm/VmContext.h"
#include "tests/java/DebugInfoText.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <condition_variable>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace javadbgbench {

using Bridge = javabench::VmChannelBridge;

using Session = javabench::CountingSession;

// Links a one-class App "Main", runs it in the VM with the debugger and
// stops it at a line of its source.
class StoppedVm {
public:
    static constexpr uint32_t kImageAddress = simvm::kJavaWindow + 256;

    ~StoppedVm()
    {
        link.SetVMThread(nullptr);
        events.reset();
        link.Close();
        if (runner.joinable()) {
            bridge.stop.store(true);
            bridge.attention.fetch_add(1);
            bridge.cv.notify_all();
            runner.join();
        }
        if (previousHost_)
            SetSimulatorChannelHost(previousHost_);
    }

    // The error, or empty when the VM stopped at the line.
    std::string Start(const char *source, int line)
    {
        if (!Build(source))
            return "the benchmark App did not build";
        const uint32_t offset = javatest::LineOffset(debugText, line);
        if (!offset)
            return "the line has no code";
        previousHost_ = SetSimulatorChannelHost(&bridge);
        primary.OpenSimulator();
        vm = std::make_unique<simvm::Vm>(bridge);
        vm->ctx.debugRequested = true;
        simvm::BinaryInfo info;
        info.heapStart = kImageAddress + uint32_t(image.size()) + 4;
        info.heapSize = 0x40000;
        runner = std::thread([this, info] { vm->RunImage(image.data(), uint32_t(image.size()), kImageAddress, info); });
        session.link = &link;
        events = std::make_unique<TVMThread>(session);
        link.SetVMThread(events.get());
        link.SetByteOrder(1);
        try {
            if (link.Open("USB") && link.CmdSync() && link.CmdSetBreak(kImageAddress + offset, 0, 0, 1) &&
                link.CmdRun(0, 0)) {
                for (int i = 0; i < 5000 && session.stops == 0; ++i) {
                    QCoreApplication::processEvents();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        } catch (const std::exception &e) {
            return e.what();
        }
        return session.stops > 0 ? std::string() : "the VM did not stop at its breakpoint";
    }

    Bridge bridge;
    Session session;
    TComm primary;
    std::unique_ptr<simvm::Vm> vm;
    std::thread runner;
    TDbgPlugin link;
    std::unique_ptr<TVMThread> events;
    std::vector<uint8_t> image;
    std::string debugText; // the debug text of class Main

private:
    bool Build(const char *source)
    {
        const std::optional<vylalink::LinkResult> r = javabench::LinkMain(source);
        if (!r)
            return false;
        image = r->image;
        for (const vylalink::DebugEntry &e : r->debug)
            if (e.className == "Main")
                debugText = e.text;
        return !image.empty() && !debugText.empty();
    }

    ISimulatorChannelHost *previousHost_ = nullptr;
};

} // namespace javadbgbench
