#include "device/jobs/ProjectReadBack.h"

#include "device/jobs/FlashIO.h"
#include "document/Project.h"

void ConnectReadBackToProject(TFlashIO &jobs, TProject &project)
{
    TProject *p = &project;
    jobs.ReadBack.isProjectOpen = [p] { return p->is_open; };
    jobs.ReadBack.requestClose = [p] { return !p->OnCloseQuery || p->OnCloseQuery(); };
    // A device-form image read back: its graphics size is not shown, since
    // the panel may keep graphics on its SD card.
    jobs.ReadBack.interpret = [p](uint32_t length, bool simulator) {
        return p->Interpret(int64_t(length), false, 34, true, simulator);
    };
    jobs.ReadBack.afterRead = [p] { p->AfterRead(); };
}
