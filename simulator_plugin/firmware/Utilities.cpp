/*
 * Integer-to-text conversion in any radix and a rounded 64-bit square root, both done with plain
 * integer arithmetic and no library formatting.
 */
#include "simulator_plugin/firmware/Utilities.h"


namespace simfw {

char *IntToText(int32_t value, char *buffer, int radix)
{
    // The '0' sits at index 35, with digits rising to the right and mirrored to the left, so
    // remainders from -35 to 35 all index the table.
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

std::string DecimalText(uint32_t value)
{
    char text[34];
    return IntToText(int32_t(value), text, 10);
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
    // The loop leaves the floor root and rest = n - root². Rest above root means n is past (root +
    // 0.5)², so 7 gives 3 and 6 gives 2.
    return rest > root ? root + 1 : root;
}

} // namespace simfw
