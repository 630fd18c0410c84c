/*
 * Hands fixed blocks out of a pool that only grows, and runs power-of-two rings over those blocks.
 * Positions wrap with the mask instead of division. Put and Get rely on the caller having checked
 * Count or Free first.
 */
#include "simulator_plugin/firmware/ByteRing.h"

#include <cstring>

namespace simfw {

uint8_t *TRingPool::Take(uint32_t size)
{
    // Widened to 64 bits so that fill + size cannot wrap past kSize.
    if (uint64_t(fill) + size > kSize)
        return nullptr;
    uint8_t *block = storage + fill;
    fill += size;
    return block;
}

int TByteRing::Create(TRingPool &pool, uint32_t newTag, uint32_t newSize)
{
    if (Exists())
        return 0;
    // size & (size-1) is zero only for powers of two: 8 & 7 = 0, but 12 & 11 = 8.
    if (newSize < 4 || newSize > 32768 || (newSize & (newSize - 1)) != 0)
        return 0;
    uint8_t *storage = pool.Take(newSize);
    if (storage == nullptr)
        return 0;
    data = storage;
    head = tail = 0;
    count = 0;
    mask = uint16_t(newSize - 1);
    size = newSize;
    tag = newTag;
    marker = kMarker;
    return 1;
}

void TByteRing::Put(uint8_t byte)
{
    data[head & mask] = byte;
    head = uint16_t((head + 1) & mask);
    ++count;
}

void TByteRing::PutBlock(const uint8_t *source, uint32_t n)
{
    if (n < 5) {
        for (uint32_t i = 0; i < n; ++i)
            Put(source[i]);
        return;
    }
    const uint32_t start = head & mask;
    // first is the part that fits before the end of storage. With size 16, start 14 and n 5, two
    // bytes go to the end and three go to the front.
    const uint32_t first = n < size - start ? n : size - start;
    std::memcpy(data + start, source, first);
    std::memcpy(data, source + first, n - first);
    head = uint16_t((start + n) & mask);
    count += n;
}

uint8_t TByteRing::Get()
{
    const uint8_t byte = data[tail & mask];
    tail = uint16_t((tail + 1) & mask);
    --count;
    return byte;
}

void TByteRing::PeekBlock(uint8_t *destination, uint32_t n) const
{
    const uint32_t start = tail & mask;
    const uint32_t first = n < size - start ? n : size - start;
    std::memcpy(destination, data + start, first);
    std::memcpy(destination + first, data, n - first);
}

void TByteRing::Skip(uint32_t n)
{
    tail = uint16_t((tail + n) & mask);
    count -= n;
}

void TByteRing::ReadBlock(uint8_t *destination, uint32_t n)
{
    PeekBlock(destination, n);
    Skip(n);
}

} // namespace simfw
