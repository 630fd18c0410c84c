// How late the preview animation's frame changes come on the program's
// timer thread, against a precise QTimer on the GUI thread with the same
// intervals. Three frames of 10, 50 and 100 ms, 300 ticks each.
// Run: build/bench/bench_animation_timing
#include "graphics/draw/Draw.h"
#include "graphics/table/MyGraphics.h"
#include "mainwindow/ThreadedAnimationTimer.h"
#include "project/Device.h"
#include "project/EEProm.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <numeric>

namespace {

// Each run stops once 300 lateness samples are in; the first frame change gives none, as it only
// sets the time the next gap is measured from.
const int kTicks = 300;
const unsigned kIntervals[3] = {10, 50, 100};

// Mean and 99th percentile of the lateness, in ms.
void Report(benchmark::State &state, std::vector<double> late)
{
    // Sorted so that an index picks a percentile: with 300 samples, 300 × 0.99 gives index 297,
    // the 298th smallest, and the min keeps the index inside the vector.
    std::sort(late.begin(), late.end());
    state.counters["mean_late_ms"] = std::accumulate(late.begin(), late.end(), 0.0) / double(late.size());
    state.counters["p99_late_ms"] = late[std::min(late.size() - 1, size_t(double(late.size()) * 0.99))];
}

void BM_ThreadedAnimationTimer(benchmark::State &state)
{
    TDevice device;
    TEEProm eeprom(device);
    // A 2 × 2 RGB565 animation of three frames, one per interval; each bitmap is 8 bytes, four
    // pixels of two bytes.
    graphic_qkt52xx_t g;
    g.entry.set_colour_mode(COLOUR_MODE_RGB565);
    g.entry.set_width(2);
    g.entry.set_height(2);
    g.entry.set_animated(true);
    for (unsigned ms : kIntervals) {
        frame_qkt52xx_t f;
        f.set_colour_mode(COLOUR_MODE_RGB565);
        f.set_width(2);
        f.set_height(2);
        // Delays are stored in tens of milliseconds, so 10, 50 and 100 ms become 1, 5 and 10.
        f.set_delay(uint16_t(ms / 10));
        g.frames.push_back(f);
        g.bitmaps.push_back(byte_v_t(8, 0));
    }
    g.animation.set_frame_count(3);
    eeprom.graphics.push_back(g);
    eeprom.GraphicCount = 1;
    TDraw draw;
    for (auto _ : state) {
        TMyGraphics table(eeprom, draw, std::make_unique<TThreadedAnimationTimer>());
        std::vector<double> late;
        QElapsedTimer clock;
        qint64 last = -1;
        unsigned expected = 0;
        table.OnFrameChange = [&](TMyGraphics &t) {
            const qint64 now = clock.nsecsElapsed();
            if (last >= 0)
                late.push_back(double(now - last) / 1e6 - expected);
            last = now;
            // The tick has armed the next wait with the delay of the frame
            // it is about to show.
            expected = kIntervals[t.CurrentFrame % 3];
            // Clearing Animate here also ends the event loop below.
            if (late.size() >= kTicks)
                t.SetAnimate(false);
        };
        clock.start();
        table.SetAnimate(true);
        // Blocks until an event arrives instead of spinning between ticks.
        while (table.Animate)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        Report(state, late);
    }
}

void BM_QtPreciseTimer(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<double> late;
        QElapsedTimer clock;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        // Single-shot and re-armed in each timeout with the next interval, so it waits once per
        // frame as the animation does; the intervals cycle 10, 50, 100 with frame.
        timer.setSingleShot(true);
        qint64 last = -1;
        unsigned expected = 0;
        int frame = 0;
        bool running = true;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (last >= 0)
                late.push_back(double(now - last) / 1e6 - expected);
            last = now;
            expected = kIntervals[frame];
            frame = (frame + 1) % 3;
            if (late.size() >= kTicks)
                running = false;
            else
                timer.start(int(expected));
        });
        clock.start();
        // The first timeout, after 1 ms, only sets the starting point.
        timer.start(1);
        while (running)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        Report(state, late);
    }
}

// One iteration is enough: 300 ticks are 100 cycles of 160 ms, about 16 s.
BENCHMARK(BM_ThreadedAnimationTimer)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtPreciseTimer)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
