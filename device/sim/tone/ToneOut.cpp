/*
 * Plays the simulated beeper through a Qt audio sink in pull mode. TToneGenerator is a read-only
 * sequential device whose readData drains a queue of sample blocks. TToneOut builds those blocks
 * with BuildToneBlocks and queues them. Play starts with attack and sustain or, while a tone
 * sounds, breaks the current sustain and appends a new one; Stop queues or hastens the release,
 * and a 200 ms single-shot timer then clears the queue. Volume, mute and the sine choice are read
 * from and written back to section "ToneOut" of the settings.
 */
#include "device/sim/tone/ToneOut.h"

#include "foundation/Dump.h"
#include "foundation/Error.h"
#include "foundation/MyRegistry.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>

namespace {
const QString kSection = QStringLiteral("ToneOut");
// Loop count meaning the sustain repeats until BreakLoop marks it.
constexpr uint32_t kForever = 0xFFFFFFFFu;
} // namespace

void TToneGenerator::BreakLoop()
{
    // Marks every queued sustain, not only the front one, so a sustain that has not started yet
    // plays at most one pass before Generate pops it.
    for (TBlock &block : blocks_)
        if (block.sustain)
            block.broken = true;
}

void TToneGenerator::DropPendingReleases()
{
    for (auto it = blocks_.begin(); it != blocks_.end();) {
        // The front block stays even at position 0, since Generate takes it next; only the
        // releases queued behind it are removed.
        if (it->release && it->position == 0 && it != blocks_.begin())
            it = blocks_.erase(it);
        else
            ++it;
    }
}

qint64 TToneGenerator::Generate(char *data, qint64 maxSize)
{
    qint64 written = 0;
    while (written < maxSize && !blocks_.empty()) {
        TBlock &block = blocks_.front();
        const qint64 take = std::min<qint64>(maxSize - written, block.length - block.position);
        std::memcpy(data + written, block.samples->data() + block.offset + block.position, size_t(take));
        written += take;
        block.position += int(take);
        if (block.position < block.length)
            continue;
        // One pass done.
        block.position = 0;
        // A sustain with loops 3 plays three passes (3, then 2, then 1, then it is popped); a
        // broken one is popped after the pass that is running.
        if (block.sustain && !block.broken && (block.loops == kForever || block.loops > 1)) {
            if (block.loops != kForever)
                --block.loops;
            continue;
        }
        blocks_.pop_front();
    }
    // An empty queue plays silence, so the output keeps running.
    if (written < maxSize)
        std::memset(data + written, 128, size_t(maxSize - written));
    // Always reports the full request, so the sink never sees an end of data.
    return maxSize;
}

TToneOut::TToneOut(QObject *parent, bool openDevice) : QObject(parent)
{
    TMyRegistry registry;
    Sine = registry.ReadInteger(QStringLiteral("PlaySineWave"), 1, kSection) != 0;
    volume_ = std::clamp(registry.ReadInteger(QStringLiteral("Volume"), 20, kSection), 0, 100);
    mute_ = registry.ReadInteger(QStringLiteral("Mute"), 0, kSection) != 0;
    stopTimer_.setSingleShot(true);
    // Long enough for a release of at most 2646 samples (60 ms) to finish before the queue is
    // cleared.
    stopTimer_.setInterval(200);
    connect(&stopTimer_, &QTimer::timeout, this, &TToneOut::StopTimerFired);
    generator_.open(QIODevice::ReadOnly);
    if (!openDevice)
        return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    QAudioFormat format;
    format.setSampleRate(kToneSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::UInt8);
    // The sink is created only for 8-bit unsigned mono at the tone rate, the format
    // BuildToneBlocks produces; otherwise nothing is heard.
    if (!device.isFormatSupported(format))
        return;
    sink_ = new QAudioSink(device, format, this);
    sink_->setBufferSize(kToneSampleRate / 20); // about 50 ms
    connect(sink_, &QAudioSink::stateChanged, this, [this] { SinkStateChanged(); });
    sink_->start(&generator_);
    if (sink_->error() != QAudio::NoError) {
        DebugLogWhenOn(QStringLiteral("TToneOut - the audio output did not start"));
        delete sink_;
        sink_ = nullptr;
        return;
    }
    // From here the sink's own volume carries the level, and BuildToneBlocks uses a fixed level of
    // 90.
    hardwareVolume_ = true;
    SetVolume(volume_);
}

TToneOut::~TToneOut()
{
    // Settings errors are only logged, so the destructor does not throw from here.
    try {
        const int volume = GetVolume();
        TMyRegistry registry;
        registry.WriteInteger(QStringLiteral("Volume"), volume, kSection);
        registry.WriteInteger(QStringLiteral("Mute"), mute_ ? 1 : 0, kSection);
        registry.WriteInteger(QStringLiteral("PlaySineWave"), Sine ? 1 : 0, kSection);
    } catch (const EVylaError &error) {
        DebugLogWhenOn(error.Text());
    }
    Close();
}

void TToneOut::SinkStateChanged()
{
    // A failing output keeps the volume in the samples from now on.
    if (sink_ != nullptr && sink_->error() != QAudio::NoError && sink_->error() != QAudio::UnderrunError)
        hardwareVolume_ = false;
}

TToneParams TToneOut::Params() const
{
    TToneParams p;
    p.frequency = frequency_;
    p.duty = duty_;
    p.duration = duration_;
    p.volume = volume_;
    p.mute = mute_;
    p.sine = Sine;
    p.hardwareVolume = hardwareVolume_;
    return p;
}

void TToneOut::Play()
{
    const bool playing = IsPlaying();
    // Alternates between slots 0 and 1 while a tone sounds; queued blocks keep their samples
    // through the shared pointer, so rebuilding a slot leaves the sounding blocks intact.
    const int set = playing ? 1 - currentSet_ : 0;
    built_[set] = BuildToneBlocks(Params());
    sets_[set] = std::make_shared<const std::vector<uint8_t>>(built_[set].samples);
    currentSet_ = set;
    const TToneBlocks &b = built_[set];
    TToneGenerator::TBlock attack{sets_[set], 0, b.attack, 1, false, false, false, 0};
    TToneGenerator::TBlock sustain{sets_[set], b.attack, b.sustain, b.loops, true, false, false, 0};
    TToneGenerator::TBlock release{sets_[set], b.attack + b.sustain, b.release, 1, false, true, false, 0};
    if (!playing) {
        generator_.Clear();
        generator_.Queue(attack);
        generator_.Queue(sustain);
    } else {
        // The sounding sustain ends after its pass and the new one follows.
        generator_.DropPendingReleases();
        generator_.BreakLoop();
        generator_.Queue(sustain);
    }
    // With duration 0 the sustain loops until Stop, which then queues the release itself.
    if (duration_ > 0)
        generator_.Queue(release);
    // Cancels a pending clear from an earlier Stop that would cut off this tone.
    stopTimer_.stop();
}

void TToneOut::Stop()
{
    if (IsPlaying()) {
        // An endless tone has no queued release, so one is queued from the current set's offsets;
        // a timed tone already has its release and only needs its sustain broken.
        if (duration_ == 0 && sets_[currentSet_]) {
            const TToneBlocks &b = built_[currentSet_];
            generator_.DropPendingReleases();
            generator_.BreakLoop();
            generator_.Queue({sets_[currentSet_], b.attack + b.sustain, b.release, 1, false, true, false, 0});
        } else {
            generator_.BreakLoop();
        }
        stopTimer_.start();
    } else {
        generator_.Clear();
    }
}

void TToneOut::StopTimerFired()
{
    stopTimer_.stop();
    generator_.Clear();
}

void TToneOut::SetVolume(int percent)
{
    volume_ = std::clamp(percent, 0, 100);
    // Scales to 16 bits first: 20 % gives 13107, then 0.2.
    if (hardwareVolume_ && sink_ != nullptr)
        sink_->setVolume(double(volume_ * 65535 / 100) / 65535.0);
}

int TToneOut::GetVolume()
{
    if (hardwareVolume_ && sink_ != nullptr) {
        // Reads the level back from the sink: 0.2 gives 13107, and (1310700 + 5000) / 65535 gives
        // 20.
        const int low = int(sink_->volume() * 65535.0 + 0.5) & 0xFFFF;
        volume_ = (low * 100 + 5000) / 65535;
    }
    return volume_;
}

void TToneOut::SetMute(bool on)
{
    mute_ = on;
    // An endless tone is rebuilt at once with the new level; a timed tone takes the mute at its
    // next Play.
    if (duration_ == 0 && IsPlaying())
        Play();
}

void TToneOut::Close()
{
    // Stop starts the timer, so the timer is stopped again and the queue is cleared at once.
    Stop();
    stopTimer_.stop();
    generator_.Clear();
    if (sink_ != nullptr) {
        sink_->stop();
        delete sink_;
        sink_ = nullptr;
    }
}
