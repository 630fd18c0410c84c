// The beeper's samples, the block queue the audio output pulls from, and
// the tone output without a device (nothing is heard in tests).
#include "device/sim/tone/ToneOut.h"
#include "device/sim/tone/ToneSynth.h"
#include "foundation/MyRegistry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TToneParams Rect(int hz, int duty = 5000, int duration = 10)
{
    TToneParams p;
    p.frequency = hz;
    p.duty = duty;
    p.duration = duration;
    p.sine = false;
    return p;
}

// Bytes until the queue ran empty: what Generate handed out before the
// padding silence of the last call.
size_t PlayedLength(TToneGenerator &generator)
{
    size_t played = 0;
    char byte;
    while (generator.HasBlocks()) {
        generator.Generate(&byte, 1);
        ++played;
    }
    return played;
}

} // namespace

TEST(ToneSynth, BlockSizesPeriodsAndLoops)
{
    const struct {
        int hz, duty, duration;
        int period, high, attack, sustain, release;
        uint32_t loops;
    } cases[] = {
        {15000, 5000, 10, 3, 1, 882, 882, 2646, 100 / 20},
        {50, 5000, 10, 882, 441, 882, 882, 2646, 100 / 20},
        {440, 500, 10, 100, 5, 800, 800, 2600, 100 / 18},
        {15000, 500, 10, 3, 1, 882, 882, 2646, 5},
        {1000, 5000, 10, 44, 22, 880, 880, 2640, 5},
        {1000, 5000, 0, 44, 22, 880, 880, 2640, 0xFFFFFFFFu},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hz);
        const TToneBlocks b = BuildToneBlocks(Rect(c.hz, c.duty, c.duration));
        EXPECT_EQ(b.period, c.period);
        EXPECT_EQ(b.high, c.high);
        EXPECT_EQ(b.attack, c.attack);
        EXPECT_EQ(b.sustain, c.sustain);
        EXPECT_EQ(b.release, c.release);
        EXPECT_EQ(b.loops, c.loops);
        EXPECT_EQ(int(b.samples.size()), c.attack + c.sustain + c.release);
    }
    EXPECT_DOUBLE_EQ(BuildToneBlocks(Rect(15000)).frequency, 14700.0);
    // Clamping of the inputs.
    EXPECT_EQ(ClampToneFrequency(49), 50);
    EXPECT_EQ(ClampToneFrequency(15001), 15000);
    EXPECT_EQ(ClampToneDuty(499), 500);
    EXPECT_EQ(ClampToneDuty(9501), 9500);
    EXPECT_EQ(ClampToneDuration(3), 5);
    EXPECT_EQ(ClampToneDuration(0), 0);
    EXPECT_EQ(ClampToneDuration(70000), 65535);
}

TEST(ToneSynth, EnvelopeAndLevels)
{
    TToneParams p = Rect(440);
    p.volume = 20;
    const TToneBlocks b = BuildToneBlocks(p);
    // Silence for samples 0..405, then the level rises by 1 every 5 samples.
    for (int j = 0; j <= 405; ++j)
        ASSERT_EQ(b.samples[size_t(j)], 128) << j;
    EXPECT_NE(b.samples[406], 128);
    EXPECT_EQ(b.level, 2);
    // Rectangle sustain at volume 20 without hardware volume: 2 %.
    const int s = b.attack + 1;
    EXPECT_EQ(b.samples[size_t(s)], 130); // high part (j mod 100 < 50)
    EXPECT_EQ(b.samples[size_t(b.attack + 60)], 126);
    // Hardware volume: level 90.
    p.hardwareVolume = true;
    const TToneBlocks hw = BuildToneBlocks(p);
    EXPECT_EQ(hw.level, 90);
    EXPECT_EQ(hw.samples[size_t(hw.attack + 1)], 242);
    EXPECT_EQ(hw.samples[size_t(hw.attack + 60)], 14);
    // Muted: silence throughout.
    p.mute = true;
    const TToneBlocks muted = BuildToneBlocks(p);
    for (uint8_t v : muted.samples)
        ASSERT_EQ(v, 128);
    // The release falls back to silence.
    EXPECT_EQ(hw.samples.back(), 128);
    // Volume 0, 50 and 100 give 1, 10 and 100 %.
    for (auto [volume, level] : {std::pair{0, 1}, {50, 10}, {100, 100}}) {
        TToneParams q = Rect(440);
        q.volume = volume;
        EXPECT_EQ(BuildToneBlocks(q).level, level) << volume;
    }
}

TEST(ToneOut, GeneratorPlaysAttackLoopsAndRelease)
{
    TToneOut tone(nullptr, false);
    EXPECT_FALSE(tone.IsOpen());
    tone.Sine = false;
    tone.SetFrequency(1000);
    tone.SetDuty(5000);
    tone.SetDuration(10);
    tone.Play();
    EXPECT_TRUE(tone.IsPlaying());
    // A duration tone ends after A + loops x S + R bytes.
    EXPECT_EQ(PlayedLength(tone.Generator()), size_t(880 + 5 * 880 + 2640));
    EXPECT_FALSE(tone.IsPlaying());

    // A frequency change continues without a second attack.
    tone.SetDuration(0);
    tone.Play();
    ASSERT_EQ(tone.Generator().Blocks().size(), 2u); // attack, sustain
    EXPECT_EQ(tone.CurrentSet(), 0);
    std::vector<char> some(2000);
    tone.Generator().Generate(some.data(), qint64(some.size())); // into the sustain
    tone.SetFrequency(2000);
    tone.Play();
    EXPECT_EQ(tone.CurrentSet(), 1);
    const auto &blocks = tone.Generator().Blocks();
    ASSERT_EQ(blocks.size(), 2u); // the broken old sustain, the new sustain
    EXPECT_TRUE(blocks[0].sustain && blocks[0].broken);
    EXPECT_TRUE(blocks[1].sustain && !blocks[1].broken);
    EXPECT_EQ(blocks[1].loops, 0xFFFFFFFFu);
    for (const auto &block : blocks)
        EXPECT_NE(block.offset, 0) << "no attack queued";

    // The old sustain ends after its pass and the new one follows.
    std::vector<char> rest(size_t(blocks[0].length - blocks[0].position + 100));
    tone.Generator().Generate(rest.data(), qint64(rest.size()));
    ASSERT_EQ(tone.Generator().Blocks().size(), 1u);
    EXPECT_EQ(tone.Generator().Blocks()[0].position, 100);

    // Stop ends the continuous tone after the current pass plus the release.
    const int remaining = tone.Generator().Blocks()[0].length - 100;
    tone.Stop();
    ASSERT_EQ(tone.Generator().Blocks().size(), 2u);
    const int release = tone.Generator().Blocks()[1].length;
    EXPECT_TRUE(tone.Generator().Blocks()[1].release);
    EXPECT_EQ(PlayedLength(tone.Generator()), size_t(remaining + release));
    EXPECT_FALSE(tone.IsPlaying());

    // The stop timer silences what still plays.
    tone.Play();
    tone.Stop();
    EXPECT_TRUE(tone.IsPlaying());
    tone.StopTimerFired();
    EXPECT_FALSE(tone.IsPlaying());
}

TEST(ToneOut, WithoutDeviceRunsSilentlyAndKeepsItsSettings)
{
    {
        TMyRegistry registry;
        registry.WriteInteger("Volume", 35, "ToneOut");
        registry.WriteInteger("Mute", 0, "ToneOut");
        registry.WriteInteger("PlaySineWave", 1, "ToneOut");
    }
    {
        TToneOut tone(nullptr, false);
        EXPECT_EQ(tone.GetVolume(), 35);
        EXPECT_TRUE(tone.Sine);
        EXPECT_FALSE(tone.HardwareVolume());
        // A test tone: 880 Hz, duty 5000, 100 ms.
        tone.SetFrequency(880);
        tone.SetDuty(5000);
        tone.SetDuration(10);
        tone.Play();
        tone.Stop();
        tone.SetVolume(150);
        EXPECT_EQ(tone.GetVolume(), 100);
        tone.SetMute(true);
        tone.Sine = false;
        // Muting a continuous tone plays it again at level 0.
        tone.SetDuration(0);
        tone.StopTimerFired();
        tone.Play();
        tone.SetMute(true);
        std::vector<char> samples(4000);
        tone.Generator().Generate(samples.data(), qint64(samples.size()));
        tone.SetMute(false);
    }
    TMyRegistry registry;
    EXPECT_EQ(registry.ReadInteger("Volume", 0, "ToneOut"), 100);
    EXPECT_EQ(registry.ReadInteger("Mute", 1, "ToneOut"), 0);
    EXPECT_EQ(registry.ReadInteger("PlaySineWave", 1, "ToneOut"), 0);
}
