// A plug-in that maps nothing but says it did and counts what the host
// asks of it: enough to see which calls reach a plug-in and when.
#include "platform/sim_interface/SimulatorInterface.h"

#include <atomic>

namespace {
// Counts SetPowerMode calls, read through FakePowerModeCalls. It is atomic so reads from another
// thread see each increment.
std::atomic<int> powerModeCalls{0};
// Shared by Start and Stop, which set and clear it, and by IsRunning, which reports it.
std::atomic<bool> running{false};

class TRecording final : public TToDLLInterface {
public:
    bool IsMapped() override { return true; }
    // The flash address is a fixed value, while the SDRAM and EEPROM addresses use the shared
    // constants.
    uint32_t GetFlashMemory() override { return 0x60100000u; }
    uint32_t GetSdramMemory() override { return kSimSdramBase; }
    uint32_t GetEepromMemory() override { return kSimEepromBase; }
    // Returns whatever SetAppInterface stored last, or nullptr before any call.
    TToAppInterface *GetAppInterface() override { return app; }
    bool IsRunning() override { return running.load(); }
    void SetAppInterface(TToAppInterface *a) override { app = a; }
    void SetPanelConfig(uint8_t, uint16_t, uint16_t, uint16_t) override {}
    int ResetEeprom() override { return 1; }
    bool Start() override
    {
        running.store(true);
        return true;
    }
    void Stop() override { running.store(false); }
    bool SendCommandData(const char *, int, int) override { return true; }
    void AbortCommandData() override {}
    bool SendDebugData(const char *, int, int) override { return true; }
    bool SendConsoleData(const char *, int, int) override { return true; }
    void Reserved() override {}
    bool IsStarting() override { return false; }
    void SetPowerMode(uint8_t) override { ++powerModeCalls; }
    int TouchEvent(int, int, int) override { return 0; }
    void ResyncClock() override {}

private:
    // Stores the pointer only and never calls through it.
    TToAppInterface *app = nullptr;
};
// A single static object handed out for every GetClassInstance call, so all loads share the same
// counters.
TRecording instance;
} // namespace

// The memory names are ignored. The function is exported with C linkage and default visibility so
// it can be found by name.
extern "C" __attribute__((visibility("default"))) TToDLLInterface *GetClassInstance(const TSimMemoryNames *)
{
    return &instance;
}

// Exported in the same way, so a test can read the counter after loading the library.
extern "C" __attribute__((visibility("default"))) int FakePowerModeCalls() { return powerModeCalls.load(); }
