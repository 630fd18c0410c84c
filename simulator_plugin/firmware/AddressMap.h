#pragma once
// The firmware's one way from a 32-bit controller address to host memory.
// Every address that comes from an image, the host or a Java App passes
// through Translate; nothing else turns an address into a pointer.
#include <atomic>
#include <cstdint>

namespace simfw {

enum class TAccess { Read, Write };

class TAddressMap {
public:
    struct TWindow {
        uint32_t base = 0;
        uint32_t size = 0;
        uint8_t *memory = nullptr;
        bool writable = false;
    };
    // FirmwareData: the firmware's own read-only data (the built-in font),
    // set by the firmware itself, never by the host.
    enum { Flash = 0, Sdram = 1, Eeprom = 2, FirmwareData = 3, WindowCount = 4 };

    void SetWindow(int which, uint32_t base, uint32_t size, uint8_t *memory, bool writable);
    // Forgets the host's windows; the firmware's own data stays.
    void Clear();
    const TWindow &Window(int which) const { return windows[which]; }

    // Host pointer to length bytes at address, or null when they do not lie
    // wholly inside one window or the window refuses the access.
    uint8_t *Translate(uint32_t address, uint64_t length, TAccess access) const;
    const uint8_t *Read(uint32_t address, uint64_t length) const
    {
        return Translate(address, length, TAccess::Read);
    }

    // Test window: the tests look inside through these; the program does not call them.
    // Reads that found their bytes (tests count the image reads of a step).
    uint64_t ReadCount() const { return readCount.load(std::memory_order_relaxed); }

private:
    TWindow windows[WindowCount];
    mutable std::atomic<uint64_t> readCount{0};
};

} // namespace simfw
