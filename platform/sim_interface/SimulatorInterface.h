#pragma once
// The contract between the simulator host and a firmware plug-in. Host and
// plug-ins come from the same build, so the slot order of the two abstract
// classes below is the only thing both sides must agree on. No Qt here: the
// plug-ins are plain C++.
#include <cstdint>

// Names of the three POSIX shared-memory objects the host creates before it
// loads a plug-in. The plug-in opens them while GetClassInstance builds its
// object; the host unlinks them once the plug-in has mapped them.
struct TSimMemoryNames {
    char flash[64];
    char sdram[64];
    char eeprom[64];
};

constexpr uint32_t kSimFlashSize = 0x8000000;   // 128 MiB
constexpr uint32_t kSimSdramSize = 0x2000000;   // 32 MiB
constexpr uint32_t kSimEepromSize = 4096;

// Controller addresses of the SDRAM and EEPROM windows; the flash window lies
// at the model's own flash base (GetFlashMemory).
constexpr uint32_t kSimSdramBase = 0xA0000000u;
constexpr uint32_t kSimEepromBase = 0xB0000000u;

class TToAppInterface;

// What the host calls in the plug-in (slot order fixed).
class TBaseToDLLInterface {
public:
    virtual bool IsMapped() = 0;
    // Controller addresses of the three windows; 0 while not mapped.
    virtual uint32_t GetFlashMemory() = 0;
    virtual uint32_t GetSdramMemory() = 0;
    virtual uint32_t GetEepromMemory() = 0;
    virtual TToAppInterface *GetAppInterface() = 0;
    virtual bool IsRunning() = 0;
    virtual void SetAppInterface(TToAppInterface *app) = 0;
    virtual void SetPanelConfig(uint8_t panelType, uint16_t flags, uint16_t width, uint16_t height) = 0;
    virtual int ResetEeprom() = 0;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual bool SendCommandData(const char *data, int length, int timeoutMs) = 0;
    virtual void AbortCommandData() = 0;
    virtual bool SendDebugData(const char *data, int length, int timeoutMs) = 0;
    virtual bool SendConsoleData(const char *data, int length, int timeoutMs) = 0;
    virtual void Reserved() = 0;
    virtual void SetPowerMode(uint8_t mode) = 0;
    virtual int TouchEvent(int kind, int x, int y) = 0;
    virtual void ResyncClock() = 0;

protected:
    // The plug-in deletes its own object on unload; the host never does.
    ~TBaseToDLLInterface() = default;
};

class TToDLLInterface : public TBaseToDLLInterface {
public:
    // True from Start (and from a restart the firmware was asked for) until
    // the firmware's start-up step has passed: until then it drops every
    // byte the host sends. False while no firmware runs.
    virtual bool IsStarting() = 0;

protected:
    ~TToDLLInterface() = default;
};

// What the plug-in calls in the host (slot order fixed). Calls arrive on the
// firmware thread or the plug-in's tick thread; none may wait for the host's
// GUI thread.
class TBaseToAppInterface {
public:
    virtual void CommandDataToHost(const char *data, unsigned count) = 0;
    virtual void DebugDataToHost(const char *data, unsigned count) = 0;
    virtual void ConsoleDataToHost(const char *data, unsigned count) = 0;
    virtual void SetPortConfig(uint32_t digitalMask, uint32_t analogMask, uint32_t analogMax) = 0;
    virtual bool GetDigitalInput(int input) = 0;
    virtual uint16_t GetAnalogInput(uint8_t channel) = 0;
    virtual uint8_t GetKeyColumn(int column) = 0;
    virtual void SetKeyboardConfig(uint32_t columnMask) = 0;
    virtual void SetKeyboardLayout(const uint8_t *layout128) = 0;
    virtual void SetKeyboardState(bool scanning, bool reporting) = 0;
    virtual void SetOutputs(uint32_t levels, uint32_t mask) = 0;
    virtual void SetOutput(int output, bool level) = 0;
    virtual void SetOrientation(uint8_t orientation) = 0;
    virtual void SetDisplayOffset(uint32_t offset) = 0;
    virtual void RefreshDisplay() = 0;
    virtual void SetPwm(uint8_t channel, int frequency, uint16_t duty) = 0;
    virtual void SetPwmMode(uint8_t channel, bool running) = 0;
    virtual void SetPwmLevel(uint8_t channel, bool high) = 0;
    virtual void SetBacklightDimming(int dimming) = 0;
    virtual void SetBacklightMode(uint8_t mode) = 0;
    virtual void SetBacklightIntensity(uint8_t level, uint8_t value) = 0;
    virtual void SetDisplayPower(bool on) = 0;
    virtual void MacroStarted() = 0;
    virtual void MacroStopped() = 0;

protected:
    ~TBaseToAppInterface() = default;
};

class TToAppInterface : public TBaseToAppInterface {
protected:
    ~TToAppInterface() = default;
};

// The one export of every plug-in (C linkage). A null pointer or names that
// do not exist give an object whose IsMapped is false.
extern "C" {
typedef TToDLLInterface *(*TGetClassInstanceFn)(const TSimMemoryNames *names);
}
