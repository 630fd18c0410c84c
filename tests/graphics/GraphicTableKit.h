#pragma once
// A project, a drawing surface, a graphic table over them with a timer the
// test fires by hand, and small graphics for the graphic-table tests.
#include "graphics/draw/Draw.h"
#include "graphics/table/MyGraphics.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/Records.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tabletest {

// Records each arming and fires on demand.
class TManualTimer final : public TAnimationTimer {
public:
    std::vector<unsigned> starts;
    bool armed = false;
    bool stopped = false;
    int clears = 0;

    void Start(unsigned ms) override
    {
        starts.push_back(ms);
        armed = true;
    }
    void ClearInterval() override
    {
        armed = false;
        ++clears;
    }
    void Stop() override { stopped = true; }
    // The tick of an armed wait; `late` delivers one whose wait had begun
    // before the timer was disarmed.
    void Fire(bool late = false)
    {
        ASSERT_TRUE(armed || late);
        armed = false;
        if (OnTimer)
            OnTimer();
    }
};

struct TableTest : ::testing::Test {
    TDevice device;
    TEEProm eeprom{device};
    TDraw draw;
    TManualTimer *timer = nullptr;
    std::unique_ptr<TMyGraphics> table;

    void SetUp() override
    {
        eeprom.setup = TDevice::DefaultSetup(); // no start-up picture: -1
        auto t = std::make_unique<TManualTimer>();
        timer = t.get();
        table = std::make_unique<TMyGraphics>(eeprom, draw, std::move(t));
    }

    int Add(const graphic_qkt52xx_t &g)
    {
        eeprom.graphics.push_back(g);
        eeprom.graphic_file_infos.push_back(TEEProm::DefaultGraphicFileInfo());
        eeprom.GraphicCount = int32_t(eeprom.graphics.size());
        return eeprom.GraphicCount - 1;
    }
};

inline frame_qkt52xx_t Frame(int mode, int w, int h, int x = 0, int y = 0, uint16_t delay = 0)
{
    frame_qkt52xx_t f;
    f.set_colour_mode(mode);
    f.set_width(uint16_t(w));
    f.set_height(uint16_t(h));
    f.set_left(uint16_t(x));
    f.set_top(uint16_t(y));
    f.set_delay(delay);
    return f;
}

// A graphic of the given size whose frames the caller adds.
inline graphic_qkt52xx_t Graphic(int mode, int w, int h, bool animated, const char *name = "g")
{
    graphic_qkt52xx_t g;
    g.entry.set_graphic_name(name);
    g.entry.set_colour_mode(mode);
    g.entry.set_width(uint16_t(w));
    g.entry.set_height(uint16_t(h));
    g.entry.set_animated(animated);
    g.animation.set_frame_count(0);
    return g;
}

inline void AddFrame(graphic_qkt52xx_t &g, const frame_qkt52xx_t &f, byte_v_t bytes)
{
    g.frames.push_back(f);
    g.bitmaps.push_back(std::move(bytes));
    g.animation.set_frame_count(uint16_t(g.frames.size()));
}

// An animated 16-bit graphic of `frames` 2 x 2 frames with the delays.
inline graphic_qkt52xx_t Animation(std::vector<uint16_t> delays, const char *name = "anim")
{
    graphic_qkt52xx_t g = Graphic(COLOUR_MODE_RGB565, 2, 2, true, name);
    for (uint16_t d : delays)
        AddFrame(g, Frame(COLOUR_MODE_RGB565, 2, 2, 0, 0, d), byte_v_t(8, uint8_t(d)));
    return g;
}

inline graphic_qkt52xx_t Still(const char *name = "still")
{
    graphic_qkt52xx_t g = Graphic(COLOUR_MODE_RGB565, 2, 2, false, name);
    AddFrame(g, Frame(COLOUR_MODE_RGB565, 2, 2), byte_v_t(8, 0));
    return g;
}

} // namespace tabletest
