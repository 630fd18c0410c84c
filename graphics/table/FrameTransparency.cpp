// Whether frames of the current graphic are transparent, and taking the
// mark away. A still graphic's mark is the graphic's; an animated graphic's
// are its frames'.
#include "graphics/table/MyGraphics.h"

#include "project/CheckedAccess.h"
#include "project/EEProm.h"

bool TMyGraphics::FrameHasTransparency(uint32_t frame)
{
    const graphic_qkt52xx_t &g = CurrentRecord();
    if (g.entry.animated())
        return At(g.frames, frame).transparent();
    return g.entry.transparent();
}

bool TMyGraphics::AnyFrameHasTransparency()
{
    const uint32_t last = GetLastFrameIndex();
    for (uint32_t j = 0; j <= last; ++j)
        if (FrameHasTransparency(j))
            return true;
    return false;
}

bool TMyGraphics::AllFramesHaveTransparency()
{
    const uint32_t last = GetLastFrameIndex();
    for (uint32_t j = 0; j <= last; ++j)
        if (!FrameHasTransparency(j))
            return false;
    return true;
}

void TMyGraphics::RemoveFrameTransparency(uint32_t frame)
{
    graphic_qkt52xx_t &g = CurrentRecord();
    if (g.entry.animated())
        At(g.frames, frame).set_transparent(false);
    else
        g.entry.set_transparent(false);
    project_.SetModified(true);
}

void TMyGraphics::RemoveAllTransparency()
{
    const uint32_t last = GetLastFrameIndex();
    for (uint32_t j = 0; j <= last; ++j)
        RemoveFrameTransparency(j);
    graphics_file_info_t &info = At(project_.graphic_file_infos, CurrentGraphic);
    // A reload from the source file must not pick the colour again.
    info.set_transparency_pick_x(-1);
    info.set_transparency_pick_y(-1);
}
