/*
 * Builds the blank graphic a new import starts from and adds it to a project. Negative display
 * sides are clamped to 0, and sizes too large for the 16-bit side fields or an image file are
 * refused. The result has one still frame whose monochrome page data is all zero bytes.
 */
#include "graphics/convert/NewGraphic.h"

#include "foundation/Error.h"
#include "graphics/files/ImageFileReader.h"
#include "project/EEProm.h"

graphic_qkt52xx_t NewDefaultGraphic(int32_t displayWidth, int32_t displayHeight)
{
    // A negative side becomes 0, which gives a frame of no bytes.
    const int64_t w = std::max<int32_t>(displayWidth, 0), h = std::max<int32_t>(displayHeight, 0);
    // The monochrome page size: a height that is no multiple of 8 still
    // needs its last page, or drawing the blank frame would read past it.
    const uint64_t bytes = uint64_t(w) * uint64_t((h + 7) / 8);
    // Each side must fit the 16-bit width and height fields set below.
    if (w > 0xFFFF || h > 0xFFFF || bytes > MaxImageFileDataSize)
        throw EVylaError(QStringLiteral("Display size %1 x %2 is too large for a graphic.")
                             .arg(displayWidth)
                             .arg(displayHeight));
    graphic_qkt52xx_t g;
    g.entry.set_width(uint16_t(w));
    g.entry.set_height(uint16_t(h));
    g.animation.set_frame_count(1);
    g.animation.set_repetitions(0);
    frame_qkt52xx_t f;
    f.set_width(uint16_t(w));
    f.set_height(uint16_t(h));
    g.frames.push_back(f);
    g.bitmaps.push_back(byte_v_t(size_t(bytes), 0));
    return g;
}

void AddNewGraphic(TEEProm &project, int32_t displayWidth, int32_t displayHeight)
{
    graphic_qkt52xx_t g = NewDefaultGraphic(displayWidth, displayHeight);
    // The graphics and their file infos are pushed together, so the two lists stay the same length
    // and index for index.
    project.graphics.push_back(std::move(g));
    project.graphic_file_infos.push_back(TEEProm::DefaultGraphicFileInfo());
    ++project.GraphicCount;
    project.SetModified(true);
}
