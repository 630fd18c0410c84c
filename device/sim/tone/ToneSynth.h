#pragma once
// The samples of the simulated beeper: 8-bit unsigned mono at 44,100 Hz,
// a rectangle of the duty cycle or a sine, as one block set of attack,
// sustain (looped) and release, each a whole number of periods, with a
// linear envelope so the tone starts and ends without clicks. Pure.
#include <cstdint>
#include <vector>

struct TToneParams {
    int frequency = 440;   // Hz, 50..15000
    int duty = 5000;       // hundredths of a percent, 500..9500
    int duration = 10;     // sustain length in 10 ms units; 0 = until stopped
    int volume = 20;       // percent
    bool mute = false;
    bool sine = true;
    bool hardwareVolume = false; // the output's own volume carries the volume
};

struct TToneBlocks {
    int period = 0;          // samples
    double frequency = 0;    // actual frequency, 44100 / period
    int high = 0;            // samples at the high level per period
    int level = 0;           // percent of full scale
    int attack = 0;          // samples
    int sustain = 0;
    int release = 0;
    uint32_t loops = 0;      // sustain passes; 0xFFFFFFFF = until broken
    std::vector<uint8_t> samples; // attack, sustain, release
};

constexpr int kToneSampleRate = 44100;

int ClampToneFrequency(int hz);
int ClampToneDuty(int duty);
int ClampToneDuration(int duration);
TToneBlocks BuildToneBlocks(const TToneParams &params);
