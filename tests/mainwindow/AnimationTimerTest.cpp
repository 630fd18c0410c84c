// The graphic table's animation on the program's timer thread: ticks reach
// the GUI thread in frame order. Waits for conditions, measures no time.
#include "graphics/draw/Draw.h"
#include "graphics/table/MyGraphics.h"
#include "mainwindow/ThreadedAnimationTimer.h"
#include "project/Device.h"
#include "project/EEProm.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

namespace {

TEST(ThreadedAnimationTimer, TicksArriveOnTheGuiThreadInFrameOrder)
{
    TDevice device;
    TEEProm eeprom(device);
    graphic_qkt52xx_t g;
    g.entry.set_colour_mode(COLOUR_MODE_RGB565);
    g.entry.set_width(2);
    g.entry.set_height(2);
    g.entry.set_animated(true);
    for (int i = 0; i < 3; ++i) {
        frame_qkt52xx_t f;
        f.set_colour_mode(COLOUR_MODE_RGB565);
        f.set_width(2);
        f.set_height(2);
        f.set_delay(uint16_t(i)); // 1, 10 and 20 ms
        g.frames.push_back(f);
        g.bitmaps.push_back(byte_v_t(8, uint8_t(i)));
    }
    g.animation.set_frame_count(3);
    eeprom.graphics.push_back(g);
    eeprom.graphic_file_infos.push_back(TEEProm::DefaultGraphicFileInfo());
    eeprom.GraphicCount = 1;

    TDraw draw;
    std::vector<int> shown;
    bool onGuiThread = true;
    {
        TMyGraphics table(eeprom, draw, std::make_unique<TThreadedAnimationTimer>());
        table.OnFrameChange = [&](TMyGraphics &t) {
            onGuiThread = onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            shown.push_back(t.CurrentFrame);
            t.Redraw(false);
            if (shown.size() == 4)
                t.SetAnimate(false);
        };
        table.SetAnimate(true);
        // A generous bound only so that a broken timer ends the test.
        for (int i = 0; i < 30000 && shown.size() < 4; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QThread::msleep(1);
        }
        ASSERT_EQ(shown, (std::vector<int>{0, 1, 2, 0}));
        EXPECT_TRUE(onGuiThread);
    }
    EXPECT_EQ(draw.Image, nullptr);
}

} // namespace
