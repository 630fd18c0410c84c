#pragma once
// A debug link of its own for one stop-program request: a worker thread
// stops the VM with it while the debug session, its link and its windows
// stay the GUI thread's. What it needs is taken on the GUI thread first.
#include "java/debugger/VMEventSink.h"

#include <QString>

#include <memory>

class TDbgPlugin;
class TVMThread;

// A VM link and its event thread, made and taken down in the order the
// thread's reads need; the debug session and the stop request share them.
void MakeVmLink(IVMEventSink &sink, const QString &logPath, int byteOrder, std::unique_ptr<TDbgPlugin> &link,
                std::unique_ptr<TVMThread> &thread);
void CloseVmLink(std::unique_ptr<TDbgPlugin> &link, std::unique_ptr<TVMThread> &thread);

struct TVmLinkSettings {
    bool iniFound = false;
    QString port;
    // Empty: no communication log.
    QString logPath;
    int byteOrder = 1;
};

class TVmStopLink : private IVMEventSink {
public:
    explicit TVmStopLink(TVmLinkSettings settings);
    ~TVmStopLink() override;
    TVmStopLink(const TVmStopLink &) = delete;
    TVmStopLink &operator=(const TVmStopLink &) = delete;

    // Opens the link, sends the stop request and closes it: 1 answered, 0
    // not (no settings file, no link, no answer). A failing link (EJavaError
    // code 1) is passed on, as the session's own request does.
    int StopVM();

private:
    // The event thread's side: events of the stopped program go nowhere.
    TDbgPlugin *CurrentLink() override { return link_.get(); }
    bool IsConnected() override;
    int GetTargetByteOrder() override { return settings_.byteOrder; }
    void SetSessionState(int) override {}
    void VMCmdPCPosition(uint32_t, uint16_t, uint32_t) override {}
    void OnProgramEnd(uint16_t) override {}

    TVmLinkSettings settings_;
    std::unique_ptr<TDbgPlugin> link_;
    std::unique_ptr<TVMThread> thread_;
};
