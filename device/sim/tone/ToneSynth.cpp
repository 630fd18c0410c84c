/*
 * Clamps the beeper parameters and builds one buffer of attack, sustain and release samples for
 * ToneOut to queue.
 */
#include "device/sim/tone/ToneSynth.h"

#include <algorithm>
#include <cmath>

int ClampToneFrequency(int hz) { return std::clamp(hz, 50, 15000); }
int ClampToneDuty(int duty) { return std::clamp(duty, 500, 9500); }

int ClampToneDuration(int duration)
{
    if (duration <= 0)
        return 0;
    if (duration < 5)
        return 5;
    return std::min(duration, 65535);
}

TToneBlocks BuildToneBlocks(const TToneParams &params)
{
    TToneBlocks b;
    const int frequency = ClampToneFrequency(params.frequency);
    const int duty = ClampToneDuty(params.duty);
    const int duration = ClampToneDuration(params.duration);
    // The period is rounded to whole samples: 44100 / 440 gives 100, so the tone sounds at 441 Hz.
    b.period = int(std::trunc(double(kToneSampleRate) / frequency + 0.5));
    b.frequency = double(kToneSampleRate) / b.period;
    b.high = std::max(1, int(std::trunc(double(duty) * b.period / 10000.0)));
    // Without hardware volume the level grows exponentially: 20 % gives trunc(100^0.2) = 2.
    if (params.mute)
        b.level = 0;
    else if (params.hardwareVolume)
        b.level = 90;
    else
        b.level = int(std::trunc(std::pow(100.0, std::clamp(params.volume, 0, 100) / 100.0)));
    // 882 and 2646 samples (20 and 60 ms) are cut to whole periods: with period 100 they give 800
    // and 2600.
    b.attack = 882 - 882 % b.period;
    b.sustain = 882 - 882 % b.period;
    b.release = 2646 - 2646 % b.period;
    const int sustainMs = b.sustain * 1000 / kToneSampleRate;
    // Duration 10 over an 18 ms sustain gives 5 passes.
    b.loops = duration > 0 ? uint32_t(10 * duration / std::max(1, sustainMs)) : 0xFFFFFFFFu;
    if (b.loops == 0)
        b.loops = 1;
    const int total = b.attack + b.sustain + b.release;
    b.samples.resize(size_t(total));
    int n = 0;
    for (int j = 0; j < total; ++j) {
        double value;
        if (params.sine)
            value = std::sin(j * 2 * 3.1416 * b.frequency / kToneSampleRate) * n / 100.0 * 127;
        else
            value = (j % b.period < b.high ? 1.0 : -1.0) * n / 100.0 * 127;
        b.samples[size_t(j)] = uint8_t(int(std::trunc(value)) + 128);
        // The envelope rises by one every fifth sample after sample 400, then falls the same way
        // in the release.
        if (j < b.attack) {
            if (j > 400 && j % 5 == 0 && n < b.level)
                ++n;
        } else if (j <= b.attack + b.sustain) {
            n = b.level;
        } else if (j % 5 == 0 && n > 0) {
            --n;
        }
    }
    return b;
}
