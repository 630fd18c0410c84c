/*
 * Makes itself the panel-info source, forwarding queries to the session, and has the simulator
 * clear the session's target-current flag on stale content. The destructor undoes both, restoring
 * the previous source only if still installed.
 */
#include "device/jobs/SessionLinks.h"

#include "device/session/DeviceComm.h"
#include "device/sim/Simulator.h"

TSessionLinks::TSessionLinks(TDeviceComm &session) : session_(session)
{
    previous_ = SetPanelInfoSource(this);
    TDeviceComm *target = &session;
    TSimulator::SetContentStaleListener([target] { target->SetTargetCurrent(false); });
}

TSessionLinks::~TSessionLinks()
{
    TSimulator::SetContentStaleListener(nullptr);
    if (GetPanelInfoSource() == this)
        SetPanelInfoSource(previous_);
}

bool TSessionLinks::QueryPanelInfo(int &id, int &value, int &width, int &height)
{
    return session_.QueryPanelInfo(id, value, width, height);
}
