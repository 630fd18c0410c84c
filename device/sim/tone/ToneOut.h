#pragma once
// The simulated beeper on the default audio output. A pull-mode generator
// plays a queue of blocks in order: attack, sustain (looped by its count,
// or until broken) and release; a new tone while one sounds continues with
// the new sustain without a new attack. Nothing here waits. Without an
// output device (or when it fails to start) the object stays unopened and
// keeps its bookkeeping; nothing is heard.
#include "device/sim/tone/ToneSynth.h"

#include <QIODevice>
#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>

class QAudioSink;

// The block queue the audio output pulls from (GUI thread).
class TToneGenerator final : public QIODevice {
public:
    struct TBlock {
        std::shared_ptr<const std::vector<uint8_t>> samples;
        int offset = 0;
        int length = 0;
        uint32_t loops = 1; // passes left; 0xFFFFFFFF = until broken
        bool sustain = false;
        bool release = false;
        bool broken = false;
        int position = 0; // within the current pass
    };

    void Queue(TBlock block) { blocks_.push_back(std::move(block)); }
    // The sustain playing (or next) ends after its current pass.
    void BreakLoop();
    // Drops queued releases that have not started.
    void DropPendingReleases();
    void Clear() { blocks_.clear(); }
    bool HasBlocks() const { return !blocks_.empty(); }
    const std::deque<TBlock> &Blocks() const { return blocks_; }
    // The next samples of the queue; silence once it is empty.
    qint64 Generate(char *data, qint64 maxSize);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 4096 + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override { return Generate(data, maxSize); }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::deque<TBlock> blocks_;
};

class TToneOut final : public QObject {
    Q_OBJECT
public:
    // openDevice false: no output (tests, machines without sound).
    explicit TToneOut(QObject *parent = nullptr, bool openDevice = true);
    ~TToneOut() override;

    void SetFrequency(int hz) { frequency_ = ClampToneFrequency(hz); }
    void SetDuty(int duty) { duty_ = ClampToneDuty(duty); }
    void SetDuration(int duration) { duration_ = ClampToneDuration(duration); }
    void Play();
    void Stop();
    void SetVolume(int percent);
    int GetVolume();
    void SetMute(bool on);
    bool GetMute() const { return mute_; }
    bool Sine = true;
    void Close();

    bool IsOpen() const { return sink_ != nullptr; }
    // The generator still has blocks.
    bool IsPlaying() const { return generator_.HasBlocks(); }

    // Test window: the tests look inside through these; the program does not call them.
    int Frequency() const { return frequency_; }
    int Duration() const { return duration_; }
    bool HardwareVolume() const { return hardwareVolume_; }
    TToneGenerator &Generator() { return generator_; }
    int CurrentSet() const { return currentSet_; }

    // The stop timer's end (also for tests).
    void StopTimerFired();

private:
    TToneParams Params() const;
    void SinkStateChanged();

    TToneGenerator generator_;
    QAudioSink *sink_ = nullptr;
    QTimer stopTimer_;
    bool hardwareVolume_ = false;
    bool mute_ = false;
    int currentSet_ = 0;
    int volume_ = 20;
    int frequency_ = 440;
    int duration_ = 10;
    int duty_ = 5000;
    std::shared_ptr<const std::vector<uint8_t>> sets_[2];
    TToneBlocks built_[2];
};
