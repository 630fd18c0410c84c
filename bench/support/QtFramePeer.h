#pragma once
// The Qt peer of the frame-drawing benchmarks: a QImage over a frame's own
// bytes (RGB565, or 8-bit through its palette), converted and painted into
// the target, as a program without our drawing core would show it.
#include "graphics/draw/Draw.h"
#include "project/Records.h"

#include <QImage>
#include <QPainter>

namespace vyla_bench {

inline void QtConvertAndPaint(QImage &target, const graphic_qkt52xx_t &g, int mode, int width, int height)
{
    const byte_v_t &bytes = g.bitmaps[0];
    QImage source;
    if (mode == COLOUR_MODE_RGB565) {
        source = QImage(bytes.data(), width, height, width * 2, QImage::Format_RGB16);
    } else {
        source = QImage(bytes.data(), width, height, width, QImage::Format_Indexed8);
        source.setColorTable(PaletteColorTable(g.palettes[0]));
    }
    const QImage converted = source.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&target);
    painter.drawImage(0, 0, converted);
    painter.end();
}

} // namespace vyla_bench
