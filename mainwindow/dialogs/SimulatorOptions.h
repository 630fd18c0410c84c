#pragma once
// What the options dialog's Simulator page asks of the running simulator
// window: its tone and display settings, changed live, and the short test
// tone. The simulator window implements it; until it does, the page is not
// offered.
class ISimulatorOptions {
public:
    virtual ~ISimulatorOptions() = default;
    virtual bool GetMuted() const = 0;
    virtual void SetMuted(bool on) = 0;
    virtual int GetVolume() const = 0; // 0...100
    virtual void SetVolume(int volume) = 0;
    virtual bool GetSineWave() const = 0;
    virtual void SetSineWave(bool on) = 0;
    virtual bool GetAntiAliasing() const = 0;
    virtual void SetAntiAliasing(bool on) = 0;
    virtual bool GetBacklightSimulation() const = 0;
    virtual void SetBacklightSimulation(bool on) = 0;
    // The 880 Hz tone played when the volume slider is released.
    virtual void TestTone() = 0;
};

// The simulator's settings as the dialog found them when it was shown.
struct TSimulatorSnapshot {
    bool muted = false;
    int volume = 0;
    bool sineWave = false;
    bool antiAliasing = true;
    bool backlight = false;

    static TSimulatorSnapshot Take(const ISimulatorOptions &sim)
    {
        return {sim.GetMuted(), sim.GetVolume(), sim.GetSineWave(), sim.GetAntiAliasing(),
                sim.GetBacklightSimulation()};
    }
    void Restore(ISimulatorOptions &sim) const
    {
        sim.SetMuted(muted);
        sim.SetVolume(volume);
        sim.SetSineWave(sineWave);
        sim.SetAntiAliasing(antiAliasing);
        sim.SetBacklightSimulation(backlight);
    }
};
