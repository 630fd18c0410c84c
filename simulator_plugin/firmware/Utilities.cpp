#include "simulator_plugin/firmware/Utilities.h"

#include <cstring>

namespace simfw {

char *IntToText(int32_t value, char *buffer, int radix)
{
    static const char digits[] = "ZYXWVUTSRQPONMLKJIHGFEDCBA9876543210123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    char *out = buffer;
    if (radix < 2 || radix > 36) {
        *buffer = 0;
        return buffer;
    }
    // Signed remainders index around the middle '0', so the most negative
    // value never has to be negated.
    int32_t rest = value;
    do {
        const int32_t quotient = rest / radix;
        *out++ = digits[35 + (rest - quotient * radix)];
        rest = quotient;
    } while (rest != 0);
    if (value < 0)
        *out++ = '-';
    *out = 0;
    for (char *left = buffer, *right = out - 1; left < right; ++left, --right) {
        const char c = *left;
        *left = *right;
        *right = c;
    }
    return buffer;
}

void CopyText(char *destination, const char *source, size_t size)
{
    if (size == 0)
        return;
    size_t i = 0;
    for (; i + 1 < size && source[i] != 0; ++i)
        destination[i] = source[i];
    for (; i < size; ++i)
        destination[i] = 0;
}

uint32_t IntegerSqrt(uint32_t n)
{
    uint32_t rest = n;
    uint32_t root = 0;
    uint32_t bit = 1u << 30;
    for (int step = 0; step < 16; ++step) {
        if (rest >= root + bit) {
            rest -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return rest > root ? root + 1 : root;
}

uint64_t IntegerSqrt64(uint64_t n)
{
    uint64_t rest = n;
    uint64_t root = 0;
    uint64_t bit = uint64_t(1) << 62;
    for (int step = 0; step < 32; ++step) {
        if (rest >= root + bit) {
            rest -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return rest > root ? root + 1 : root;
}

void CopyBits(uint8_t *destination, uint32_t destinationBit, const uint8_t *source, uint32_t sourceBit,
              uint32_t count)
{
    if (destination == nullptr || source == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t s = sourceBit + i;
        const uint32_t d = destinationBit + i;
        const bool on = (source[s / 8] >> (7 - s % 8)) & 1;
        const uint8_t mask = uint8_t(1u << (7 - d % 8));
        if (on)
            destination[d / 8] |= mask;
        else
            destination[d / 8] &= uint8_t(~mask);
    }
}

void FillBytes(void *destination, uint8_t value, size_t count)
{
    std::memset(destination, value, count);
}

} // namespace simfw
