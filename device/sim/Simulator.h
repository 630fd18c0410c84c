#pragma once
// TSimulator: the main program's side of the simulated controller. It loads
// the firmware plug-in of the chosen panel's controller from the program's
// SimDLLs folder, creates and owns the flash, SDRAM and EEPROM memories,
// starts and stops the firmware and carries bytes between TComm (port
// kind 4) and the firmware. At most one exists at a time.
#include "device/link/CommBackends.h"
#include "device/sim/SimAppInterface.h"
#include "device/sim/SimSharedMemory.h"
#include "device/sim/SimState.h"
#include "device/sim/SimulatorWindows.h"
#include "platform/sim_interface/SimulatorInterface.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// What the simulator needs of a panel of the panel and controller catalogue.
struct TSimPanelEntry {
    int chipId = 0;
    int width = 0;
    int height = 0;
    int touch = 0;        // "Touch": 0 none, 3 optional, other kinds fixed
    int simFeatures = -1; // "SimFeatures"; -1 when the catalogue omits it
};

class ISimPanelCatalogue {
public:
    virtual ~ISimPanelCatalogue() = default;
    virtual std::optional<TSimPanelEntry> FindPanel(int panelId) const = 0;
};

class TSimulator final : public ISimulatorChannelHost {
public:
    // Reads "Panel" and "Touch" of section "Simulator" and loads. A null
    // catalogue means none was found. Throws EVylaError when Load fails.
    TSimulator(const QString &pluginFolder, const ISimPanelCatalogue *catalogue);
    ~TSimulator() override;
    TSimulator(const TSimulator &) = delete;
    TSimulator &operator=(const TSimulator &) = delete;

    static TSimulator *Current();

    void Load(int panelId, int touch);
    void Unload();
    bool IsLoaded() const;
    void ConfigurePanel(bool reset);
    void ClearFlash();
    bool StartFirmware();
    bool StopFirmware();
    void ResyncClock();
    void SetPowerState(uint8_t state);
    void AbortReceive();
    bool WriteSdram(uint64_t offset, const uint8_t *data, uint64_t count);
    bool WriteFlash(const uint8_t *data, uint64_t count);
    bool ReadFlash(uint64_t offset, uint8_t *destination, uint64_t count);
    // On: shows the windows (when there are any and they are hidden) with
    // the display offset at 0. Off: stops the firmware and closes the
    // windows silently.
    void SetActive(bool on);
    bool IsActive() const { return running_; }
    // Adopts the windows and wires their callbacks to this host (null:
    // headless). The windows must outlive the adoption.
    void SetWindows(ISimulatorWindows *windows);
    // The windows every new simulator adopts (the program's one window).
    static void SetProgramWindows(ISimulatorWindows *windows);
    // The user closed the window: stop, then tell OnClosed.
    void WindowClosed();
    // The layout reset of the main window: forwarded to the windows.
    void ArrangeWindows(bool withTools);
    // The open project's image on the simulator is no longer current.
    static void NotifyContentStale();
    // The host view of the shown frame's memory, checked: null unless
    // offset + bytes lie inside the SDRAM.
    const uint8_t *SdramFrame(uint64_t offset, uint64_t bytes) const;
    void ChangePanel(int panelId, int touch);
    void Reboot();
    void EraseFlashAndReboot();
    int SendTouch(int kind, int x, int y);

    // ISimulatorChannelHost (TComm port kind 4).
    bool SendToChannel(int channel, const uint8_t *data, int n, int timeoutMs) override;
    void AbortChannel(int channel) override;
    bool FirmwareStarting() const override;

    uint32_t PluginFlashBase() const { return pluginFlashBase_; }
    int Touch() const { return touch_; }
    TSimState &State() { return state_; }

    // Test window: the tests look inside through these; the program does not call them.
    int PanelId() const { return panelId_; }
    ISimulatorWindows *Windows() const { return windows_; }
    TToDLLInterface *Plugin() const { return plugin_; }
    // Host views of the memories (null while not loaded).
    uint8_t *FlashView() const { return flash_.View(); }
    uint8_t *SdramView() const { return sdram_.View(); }
    uint8_t *EepromView() const { return eeprom_.View(); }
    const QString &PluginFolder() const { return pluginFolder_; }

    // The shm name prefix of this process ("/vyla-sim-<pid>-").
    static std::string MemoryNamePrefix();
    // The number the next Load gives its memory names.
    static int NextLoadNumber();

    // Called after each successful Load: the open project's image on the
    // target is no longer current (the device session must write again).
    std::function<void()> OnTargetContentStale;
    // The program's listener to the same event for every simulator, the
    // load inside the constructor included (null removes it).
    static void SetContentStaleListener(std::function<void()> listener);
    // Called after the window was closed by the user.
    std::function<void()> OnClosed;

    static QString PluginFileName(int chipId);

private:
    void ReleaseAll();

    QString pluginFolder_;
    const ISimPanelCatalogue *catalogue_;
    TSimState state_;
    TSimSharedMemory flash_;
    TSimSharedMemory sdram_;
    TSimSharedMemory eeprom_;
    void *module_ = nullptr;
    TToDLLInterface *plugin_ = nullptr;
    std::unique_ptr<TSimAppInterface> app_;
    bool loaded_ = false;
    bool running_ = false;
    uint32_t pluginFlashBase_ = 0;
    int panelId_ = 0;
    int touch_ = 0;
    TSimPanelEntry entry_;
    bool haveEntry_ = false;
    std::unique_ptr<class TSimulatorLinkState> linkState_;
    ISimulatorWindows *windows_ = nullptr;
};
