/*
 * Opens a debug link of its own to the VM, sends one terminate command over it, and closes it
 * again. The object is itself the event sink of the link's reader thread, so that thread reaches
 * the link through CurrentLink and IsConnected. Link and thread live until destruction.
 */
#include "java/debugger/VmStopLink.h"

#include "java/debugger/DbgPlugin.h"
#include "java/debugger/VMThread.h"
#include "java/model/JavaError.h"

TVmStopLink::TVmStopLink(TVmLinkSettings settings) : settings_(std::move(settings)) {}

void MakeVmLink(IVMEventSink &sink, const QString &logPath, int byteOrder, std::unique_ptr<TDbgPlugin> &link,
                std::unique_ptr<TVMThread> &thread)
{
    link = std::make_unique<TDbgPlugin>(logPath);
    thread = std::make_unique<TVMThread>(sink);
    link->SetVMThread(thread.get());
    link->SetByteOrder(byteOrder);
}

void CloseVmLink(std::unique_ptr<TDbgPlugin> &link, std::unique_ptr<TVMThread> &thread)
{
    // The thread goes first: it reads the link until it ends, and the link's
    // close must not reach back into the freed thread.
    if (thread) {
        thread->SetQuiet(true);
        thread->Terminate();
        if (link)
            link->SetVMThread(nullptr);
        thread.reset();
    }
    if (link) {
        link->Close();
        link.reset();
    }
}

TVmStopLink::~TVmStopLink() { CloseVmLink(link_, thread_); }

bool TVmStopLink::IsConnected() { return link_ && link_->IsOpen(); }

int TVmStopLink::StopVM()
{
    // Without the settings file there is no port to open, so the answer is 0 before any link is
    // made.
    if (!settings_.iniFound)
        return 0;
    try {
        MakeVmLink(*this, settings_.logPath, settings_.byteOrder, link_, thread_);
        // CmdTerm is sent only when Open succeeds, and both must succeed for 1.
        return link_->Open(settings_.port) && link_->CmdTerm() ? 1 : 0;
    } catch (const EJavaError &e) {
        // Only code 1 goes on to the caller; any other EJavaError counts as no answer.
        if (e.Code() == 1)
            throw;
        return 0;
    }
}
