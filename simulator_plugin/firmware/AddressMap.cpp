/*
 * Turns a 32-bit controller address into a host pointer by scanning four fixed windows in index
 * order. Clear keeps only the FirmwareData window. Only successful reads raise readCount.
 */
#include "simulator_plugin/firmware/AddressMap.h"

namespace simfw {

void TAddressMap::SetWindow(int which, uint32_t base, uint32_t size, uint8_t *memory, bool writable)
{
    windows[which] = TWindow{base, size, memory, writable};
}

void TAddressMap::Clear()
{
    for (int which = 0; which < WindowCount; ++which)
        if (which != FirmwareData)
            windows[which] = TWindow();
}

uint8_t *TAddressMap::Translate(uint32_t address, uint64_t length, TAccess access) const
{
    for (const TWindow &window : windows) {
        if (window.memory == nullptr || window.size == 0)
            continue;
        if (address < window.base)
            continue;
        const uint64_t offset = uint64_t(address) - window.base;
        if (offset >= window.size)
            continue;
        // The first window that holds the start address decides the result. A span that runs past
        // that window's end, or a write to a read-only window, gives null without trying the later
        // windows.
        if (offset + length > window.size)
            return nullptr;
        if (access == TAccess::Write && !window.writable)
            return nullptr;
        if (access == TAccess::Read)
            readCount.fetch_add(1, std::memory_order_relaxed);
        return window.memory + offset;
    }
    return nullptr;
}

} // namespace simfw
