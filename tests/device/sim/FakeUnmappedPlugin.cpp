// A plug-in whose object never maps the memories, as a broken build would.
#include "platform/sim_interface/SimulatorInterface.h"

namespace {
// Every query answers false, zero or nullptr: memories at address 0, Start fails and every send is
// refused. ResetEeprom still returns 1.
class TUnmapped final : public TToDLLInterface {
public:
    bool IsMapped() override { return false; }
    uint32_t GetFlashMemory() override { return 0; }
    uint32_t GetSdramMemory() override { return 0; }
    uint32_t GetEepromMemory() override { return 0; }
    TToAppInterface *GetAppInterface() override { return nullptr; }
    bool IsRunning() override { return false; }
    // The app interface is discarded, so GetAppInterface always returns nullptr.
    void SetAppInterface(TToAppInterface *) override {}
    void SetPanelConfig(uint8_t, uint16_t, uint16_t, uint16_t) override {}
    int ResetEeprom() override { return 1; }
    bool Start() override { return false; }
    void Stop() override {}
    bool SendCommandData(const char *, int, int) override { return false; }
    void AbortCommandData() override {}
    bool SendDebugData(const char *, int, int) override { return false; }
    bool SendConsoleData(const char *, int, int) override { return false; }
    void Reserved() override {}
    bool IsStarting() override { return false; }
    void SetPowerMode(uint8_t) override {}
    int TouchEvent(int, int, int) override { return 0; }
    void ResyncClock() override {}
};
// A single static object, returned for every call.
TUnmapped instance;
} // namespace

// Ignores the memory names and always returns the same object.
extern "C" __attribute__((visibility("default"))) TToDLLInterface *GetClassInstance(const TSimMemoryNames *)
{
    return &instance;
}
