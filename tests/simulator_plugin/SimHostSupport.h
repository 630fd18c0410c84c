#pragma once
// What a stand-in host of the simulator plug-ins needs, for the tests and the
// benchmarks alike: a callback object that ignores every call, and the names
// of the three shared memories. No test framework here.
#include "platform/sim_interface/SimulatorInterface.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <cstdio>
#include <functional>
#include <thread>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace simtest {

// Ignores every callback; a host overrides only what it watches.
class TQuietApp : public TToAppInterface {
public:
    void CommandDataToHost(const char *, unsigned) override {}
    void DebugDataToHost(const char *, unsigned) override {}
    void ConsoleDataToHost(const char *, unsigned) override {}
    void SetPortConfig(uint32_t, uint32_t, uint32_t) override {}
    bool GetDigitalInput(int) override { return false; }
    uint16_t GetAnalogInput(uint8_t) override { return 0; }
    uint8_t GetKeyColumn(int) override { return 0; }
    void SetKeyboardConfig(uint32_t) override {}
    void SetKeyboardLayout(const uint8_t *) override {}
    void SetKeyboardState(bool, bool) override {}
    void SetOutputs(uint32_t, uint32_t) override {}
    void SetOutput(int, bool) override {}
    void SetOrientation(uint8_t) override {}
    void SetDisplayOffset(uint32_t) override {}
    void RefreshDisplay() override {}
    void SetPwm(uint8_t, int, uint16_t) override {}
    void SetPwmMode(uint8_t, bool) override {}
    void SetPwmLevel(uint8_t, bool) override {}
    void SetBacklightDimming(int) override {}
    void SetBacklightMode(uint8_t) override {}
    void SetBacklightIntensity(uint8_t, uint8_t) override {}
    void SetDisplayPower(bool) override {}
    void MacroStarted() override {}
    void MacroStopped() override {}
};

// Counts the acknowledges the firmware sends; a waiter sleeps until enough
// have arrived.
class TAckCountingApp final : public TQuietApp {
public:
    void Reset()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        acks_ = 0;
    }
    bool WaitFor(uint64_t n, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return acks_ >= n; });
    }
    void CommandDataToHost(const char *data, unsigned count) override
    {
        uint64_t n = 0;
        for (unsigned i = 0; i < count; ++i)
            n += data[i] == 0x06;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            acks_ += n;
        }
        arrived_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    uint64_t acks_ = 0;
};

// "<prefix>flash", "<prefix>sdram" and "<prefix>eeprom".
inline void NameSimMemories(TSimMemoryNames &names, const std::string &prefix)
{
    std::snprintf(names.flash, sizeof(names.flash), "%sflash", prefix.c_str());
    std::snprintf(names.sdram, sizeof(names.sdram), "%ssdram", prefix.c_str());
    std::snprintf(names.eeprom, sizeof(names.eeprom), "%seeprom", prefix.c_str());
}

inline void UnlinkSimMemories(const TSimMemoryNames &names)
{
    shm_unlink(names.flash);
    shm_unlink(names.sdram);
    shm_unlink(names.eeprom);
}

// Flash, SDRAM and EEPROM made as the host makes them, for tests that run
// the plug-in object with its own threads; removed again at the end.
struct TStressMemories {
    explicit TStressMemories(const std::string &tag)
    {
        NameSimMemories(names, "/vyla-test-" + std::to_string(getpid()) + "-" + tag + "-");
        ok = Make(names.flash, kSimFlashSize) && Make(names.sdram, kSimSdramSize) && Make(names.eeprom, kSimEepromSize);
    }
    ~TStressMemories() { UnlinkSimMemories(names); }
    static bool Make(const char *name, off_t size)
    {
        shm_unlink(name);
        const int fd = shm_open(name, O_CREAT | O_EXCL | O_RDWR, 0600);
        if (fd < 0)
            return false;
        const bool sized = ftruncate(fd, size) == 0;
        close(fd);
        return sized;
    }
    TSimMemoryNames names{};
    bool ok = false;
};

// Waits up to ten seconds for a condition the plug-in's threads bring about.
// The answer is the look that ended the wait: a condition seen to hold is not
// asked again, since a look may act (WaitForFirstAnswer's sends a no-operation
// and drops what came back) and a second one sees a later moment.
inline bool WaitFor(const std::function<bool()> &condition)
{
    for (int i = 0; i < 10000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// Sends NOPs to a started plug-in until one is answered, then lets it
// settle and drops what came back: the firmware serves the link from here on.
template <typename Plugin, typename Take, typename Received>
bool WaitForFirstAnswer(Plugin &plugin, Take take, Received received)
{
    const bool answered = WaitFor([&] {
        take();
        const char nop[2] = {char(0xAA), 0x27};
        plugin.SendCommandData(nop, 2, 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return received() > 0;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    take();
    return answered;
}

} // namespace simtest
