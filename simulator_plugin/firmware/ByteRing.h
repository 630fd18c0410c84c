#pragma once
// Power-of-two byte rings whose storage comes from one fixed pool. Callers
// check for room before writing; rings are never given back to the pool.
#include <cstddef>
#include <cstdint>

namespace simfw {

class TRingPool {
public:
    static constexpr uint32_t kSize = 2832;
    void Reset() { fill = 0; }
    // Size bytes of the pool, or null when fewer remain.
    uint8_t *Take(uint32_t size);
    uint32_t Used() const { return fill; }

private:
    uint8_t storage[kSize] = {};
    uint32_t fill = 0;
};

class TByteRing {
public:
    static constexpr uint32_t kMarker = 0x55aa55aa;
    // 1 when created; 0 when it exists already, the size is not a power of
    // two from 4 to 32768, or the pool lacks the room.
    int Create(TRingPool &pool, uint32_t tag, uint32_t size);
    bool Exists() const { return marker == kMarker; }
    void Forget() { *this = TByteRing(); }

    void Put(uint8_t byte);
    void PutBlock(const uint8_t *source, uint32_t n);
    uint8_t Get();
    void PeekBlock(uint8_t *destination, uint32_t n) const;
    void Skip(uint32_t n);
    void ReadBlock(uint8_t *destination, uint32_t n);

    uint32_t Count() const { return count; }
    uint32_t Size() const { return size; }
    uint32_t Free() const { return uint32_t(size) - count; }

    // Test window: the tests look inside through these; the program does not call them.
    bool MoreThanHalf() const { return count > size / 2u; }
    bool BelowQuarter() const { return count < size / 4u; }

    void Clear() { head = tail = count = 0; }

private:
    uint8_t *data = nullptr;
    uint16_t head = 0;
    uint16_t tail = 0;
    uint32_t count = 0;
    uint16_t mask = 0;
    uint32_t size = 0;
    uint32_t marker = 0;
    uint32_t tag = 0;
};

} // namespace simfw
