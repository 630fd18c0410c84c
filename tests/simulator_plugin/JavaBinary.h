#pragma once
// A linked Java image as the firmware's Java window holds it: the 256-byte
// header slot, the image, the trailing signature, with the header's
// checksum making the byte sum 0xFF.
#include "FirmwareFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace simtest {

inline constexpr uint32_t kJavaWindow = 0xA0700000u;

inline Bytes JavaBinaryOf(const std::vector<uint8_t> &image, uint32_t heapStart = 0, uint32_t heapSize = 0)
{
    Bytes b(256, 0);
    std::memcpy(b.data(), "lpvy", 4);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    put32(4, 101);
    put32(8, 2);
    put32(12, uint32_t(image.size()));
    put32(20, kJavaWindow);
    put32(24, heapStart);
    put32(28, heapSize);
    b.insert(b.end(), image.begin(), image.end());
    for (char c : std::string("lpvy"))
        b.push_back(uint8_t(c));
    uint32_t sum = 0;
    for (size_t i = 0; i < 101; ++i)
        sum += b[i];
    for (size_t i = 256; i < b.size(); ++i)
        sum += b[i];
    b[74] = uint8_t(0xFF - sum);
    return b;
}

// The binary into the rig's Java window, where OVS finds it.
inline void WriteJavaBinary(TFirmwareRig &rig, const Bytes &binary, uint32_t at = kJavaWindow)
{
    std::memcpy(rig.sdram.data() + (at - kSimSdramBase), binary.data(), binary.size());
}

} // namespace simtest
