#include "device/sim/windows/SimPreviewFactory.h"

#include "graphics/preview/PreviewFrame.h"

ISimulatorPreview *CreateSimulatorPreview(QWidget *parent)
{
    auto *frame = new TPreviewFrame(parent);
    frame->SetMode(3);
    frame->SetCentered(false);
    // The simulator window zooms and maps the mouse before its first
    // simulation starts; an initialised frame does both at once.
    frame->LoadSettings();
    return frame;
}
