#pragma once
// Every frame of every graphic of a project as the graphic table draws it
// (frame 0 cleared, the rest laid over), with and without proof colours:
// what the round-trip tests compare before and after a file or an image.
#include "graphics/draw/Draw.h"
#include "graphics/table/MyGraphics.h"
#include "project/EEProm.h"

#include <QImage>

#include <functional>
#include <memory>
#include <vector>

namespace tabletest {

// A timer that never ticks: the renders are drawn by hand.
struct TIdleAnimationTimer final : TAnimationTimer {
    void Start(unsigned) override {}
    void ClearInterval() override {}
    void Stop() override {}
};

inline std::vector<QImage> RenderEveryFrame(TEEProm &eeprom, const std::function<void(TMyGraphics &)> &prepare = {})
{
    TDraw draw;
    TMyGraphics table(eeprom, draw, std::make_unique<TIdleAnimationTimer>());
    if (prepare)
        prepare(table);
    std::vector<QImage> images;
    for (bool proof : {false, true}) {
        table.SetProof(proof);
        for (int g = 0; g < table.GetGraphicCount(); ++g) {
            table.SelectGraphic(uint16_t(g));
            for (int f = 0; f <= table.GetLastFrameIndex(); ++f) {
                table.DrawGraphic(g, f, f == 0);
                images.push_back(table.Image.copy());
            }
        }
    }
    return images;
}

} // namespace tabletest
