#include "device/jobs/ProjectReadBack.h"

#include "device/jobs/FlashIO.h"
#include "document/Project.h"

void ConnectReadBackToProject(TFlashIO &jobs, TProject &project)
{
    TProject *p = &project;
    jobs.ReadBack.isProjectOpen = [p] { return p->is_open; };
    jobs.ReadBack.requestClose = [p] { return !p->OnCloseQuery || p->OnCloseQuery(); };
    // The read-back options value of a device-form image; its graphics are
    // in the image (graphics on the SD card come with their own job).
    jobs.ReadBack.interpret = [p](uint32_t length, bool simulator) {
        return p->Interpret(int64_t(length), false, 34, false, simulator);
    };
    jobs.ReadBack.afterRead = [p] { p->AfterRead(); };
}
