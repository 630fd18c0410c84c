#pragma once
// The plug-in's object behind TToDLLInterface: maps the host's shared
// memories, owns the firmware, its thread and the 10 ms tick thread.
#include "platform/sim_interface/SimulatorInterface.h"
#include "simulator_plugin/firmware/Firmware.h"
#include "simulator_plugin/java_vm/FirmwareVm.h"

#include <atomic>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <pthread.h>

namespace simfw {

class TPluginObject final : public TToDLLInterface {
public:
    TPluginObject(const TModelConstants &model, const TSimMemoryNames *names);
    ~TPluginObject();
    TPluginObject(const TPluginObject &) = delete;
    TPluginObject &operator=(const TPluginObject &) = delete;

    bool IsMapped() override { return mapped; }
    uint32_t GetFlashMemory() override;
    uint32_t GetSdramMemory() override;
    uint32_t GetEepromMemory() override;
    TToAppInterface *GetAppInterface() override { return firmware.App(); }
    bool IsRunning() override { return running.load(); }
    void SetAppInterface(TToAppInterface *app) override { firmware.SetApp(app); }
    void SetPanelConfig(uint8_t panelType, uint16_t flags, uint16_t width, uint16_t height) override;
    int ResetEeprom() override;
    bool Start() override;
    void Stop() override;
    bool SendCommandData(const char *data, int length, int timeoutMs) override;
    void AbortCommandData() override { firmware.AbortHostReceive(); }
    bool SendDebugData(const char *data, int length, int timeoutMs) override;
    bool SendConsoleData(const char *data, int length, int timeoutMs) override;
    void Reserved() override {}
    void SetPowerMode(uint8_t mode) override { firmware.SetPowerMode(mode); }
    int TouchEvent(int kind, int x, int y) override { return firmware.TouchEvent(kind, x, y); }
    void ResyncClock() override { firmware.ResyncClock(); }
    bool IsStarting() override { return threadActive.load() && !firmware.StartupDone(); }

    // Whether the firmware thread has ended (or never ran): only then may
    // the module be unloaded.
    bool ThreadEnded() const { return !threadActive.load(); }

    // Test window: the tests look inside through these; the program does not call them.
    // The firmware itself, for tests that bind services.
    TFirmware &Firmware() { return firmware; }

private:
    struct TMapping {
        void *view = nullptr;
        size_t size = 0;
    };
    bool MapMemory(const char *name, size_t size, bool writable, TMapping &mapping);
    void ReleaseMappings();
    static void *FirmwareThread(void *self);
    static void *TickThread(void *self);
    void StopTicks();

    TFirmware firmware;
    // The Java VM of the models that have one.
    std::unique_ptr<simvm::TFirmwareVm> javaVm;
    bool mapped = false;
    TMapping mappings[3];
    pthread_t firmwareThread{};
    bool haveFirmwareThread = false;
    std::atomic<bool> threadActive{false};
    std::atomic<bool> running{false};
    pthread_t tickThread{};
    bool haveTickThread = false;
    std::atomic<bool> ticking{false};
    // Stop waits on these for the firmware thread's end, and wakes the tick
    // thread's wait for its next deadline, instead of sleeping fixed times.
    std::mutex endMutex;
    std::condition_variable endCondition;
    std::mutex tickMutex;
    std::condition_variable tickCondition;
};

} // namespace simfw
