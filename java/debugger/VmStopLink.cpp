#include "java/debugger/VmStopLink.h"

#include "java/debugger/DbgPlugin.h"
#include "java/debugger/VMThread.h"
#include "java/model/JavaError.h"

TVmStopLink::TVmStopLink(TVmLinkSettings settings) : settings_(std::move(settings)) {}

TVmStopLink::~TVmStopLink()
{
    // The thread goes first: it reads the link until it ends.
    if (thread_) {
        thread_->SetQuiet(true);
        thread_->Terminate();
        if (link_)
            link_->SetVMThread(nullptr);
        thread_.reset();
    }
    if (link_)
        link_->Close();
}

bool TVmStopLink::IsConnected() { return link_ && link_->IsOpen(); }

int TVmStopLink::StopVM()
{
    if (!settings_.iniFound)
        return 0;
    try {
        link_ = std::make_unique<TDbgPlugin>(settings_.logPath);
        IVMEventSink &sink = *this;
        thread_ = std::make_unique<TVMThread>(sink);
        link_->SetVMThread(thread_.get());
        link_->SetByteOrder(settings_.byteOrder);
        return link_->Open(settings_.port) && link_->CmdTerm() ? 1 : 0;
    } catch (const EJavaError &e) {
        if (e.Code() == 1)
            throw;
        return 0;
    }
}
