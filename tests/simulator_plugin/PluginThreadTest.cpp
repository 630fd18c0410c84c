// The plug-in object's threads: a firmware that does not stop is never
// killed; Start refuses until its thread has ended. And the address map.
#include "simulator_plugin/firmware/AddressMap.h"
#include "simulator_plugin/host/PluginObject.h"
#include "SimHostSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

struct TOwnMemories {
    TOwnMemories()
    {
        // Names depend only on the pid, so two instances in one process would share them.
        simtest::NameSimMemories(names, "/vyla-test-" + std::to_string(getpid()) + "-thread-");
        Make(names.flash, kSimFlashSize);
        Make(names.sdram, kSimSdramSize);
        Make(names.eeprom, kSimEepromSize);
    }
    ~TOwnMemories() { simtest::UnlinkSimMemories(names); }
    static void Make(const char *name, off_t size)
    {
        // Unlinking first clears a leftover object from an earlier run that would otherwise make
        // O_EXCL fail.
        shm_unlink(name);
        const int fd = shm_open(name, O_CREAT | O_EXCL | O_RDWR, 0600);
        // ASSERT in a void helper returns from Make only, not from the test.
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
    }
    TSimMemoryNames names{};
};

} // namespace

TEST(PluginThreads, AFirmwareThatDoesNotStopIsNeverKilled)
{
    TOwnMemories memories;
    // Uses the plug-in object directly instead of loading a module.
    simfw::TPluginObject plugin(simfw::kModelQKM7550, &memories.names);
    ASSERT_TRUE(plugin.IsMapped());
    std::atomic<bool> release{false};
    std::atomic<bool> stuck{false};
    // A service that hangs on the firmware thread, as a runaway loop would.
    plugin.Firmware().Services().touchInput = [&](char, int, int) {
        stuck.store(true);
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    ASSERT_TRUE(plugin.Start());
    // Events queued while the start-up runs are discarded: repeat.
    for (int i = 0; i < 400 && !stuck.load(); ++i) {
        EXPECT_EQ(plugin.TouchEvent(0, 1, 1), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(stuck.load());

    const auto start = std::chrono::steady_clock::now();
    // Stop gives up after roughly three seconds, leaving the thread alive. The object still counts
    // as running, and Start refuses until the thread ends.
    plugin.Stop();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(2900));
    EXPECT_LT(waited, std::chrono::milliseconds(4000));
    EXPECT_TRUE(plugin.IsRunning());
    EXPECT_FALSE(plugin.ThreadEnded());
    EXPECT_FALSE(plugin.Start());

    // Once the hook returns, the thread ends by itself and Start succeeds again.
    release.store(true);
    for (int i = 0; i < 400 && !plugin.ThreadEnded(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(plugin.ThreadEnded());
    EXPECT_FALSE(plugin.IsRunning());
    plugin.Firmware().Services().touchInput = nullptr;
    EXPECT_TRUE(plugin.Start());
    EXPECT_TRUE(plugin.IsRunning());
    plugin.Stop();
    EXPECT_FALSE(plugin.IsRunning());
}

TEST(AddressMap, TranslatesOnlyWhollyInsideOneWindow)
{
    // Static storage keeps the expected pointers fixed. The flash window 0xFFFFF000 + 0x1000 ends
    // exactly at 2^32.
    static uint8_t flash[0x1000], sdram[0x1000];
    simfw::TAddressMap map;
    // The last argument marks a window writable. Flash is false, so a Write there returns nullptr.
    map.SetWindow(simfw::TAddressMap::Flash, 0xFFFFF000u, sizeof(flash), flash, false);
    map.SetWindow(simfw::TAddressMap::Sdram, 0xA0000000u, sizeof(sdram), sdram, true);
    struct TCase {
        uint32_t address;
        uint64_t length;
        simfw::TAccess access;
        const uint8_t *expected;
    };
    const TCase cases[] = {
        {0xFFFFF000u, 1, simfw::TAccess::Read, flash},
        {0xFFFFFFFFu, 1, simfw::TAccess::Read, flash + 0xFFF},
        {0xFFFFFFFFu, 2, simfw::TAccess::Read, nullptr},        // would wrap past 2^32
        {0xFFFFF000u, 0x1000, simfw::TAccess::Read, flash},
        {0xFFFFF000u, 1, simfw::TAccess::Write, nullptr},       // flash is read-only
        {0xA0000FFFu, 1, simfw::TAccess::Write, sdram + 0xFFF},
        {0xA0000FFFu, 2, simfw::TAccess::Write, nullptr},
        {0xA0001000u, 1, simfw::TAccess::Read, nullptr},
        {0x9FFFFFFFu, 2, simfw::TAccess::Read, nullptr},        // starts before the window
        {0xA0000000u, UINT64_MAX, simfw::TAccess::Read, nullptr},
        {0, 1, simfw::TAccess::Read, nullptr},
    };
    // The cases expect the window base plus the offset, for example 0xA0000FFF gives sdram +
    // 0xFFF. They expect nullptr when any byte of the range falls outside one window, for example
    // 0xA0000FFF with length 2 ends at 0xA0001001.
    for (const TCase &c : cases)
        EXPECT_EQ(map.Translate(c.address, c.length, c.access), c.expected) << std::hex << c.address;
}
