#pragma once
// Small routines several firmware services share.
#include <cstddef>
#include <cstdint>

namespace simfw {

// Value as text in radix 2..36 (upper-case digits, '-' for negatives);
// any other radix gives the empty text. The buffer needs 34 bytes.
char *IntToText(int32_t value, char *buffer, int radix);
// At most size - 1 characters, zero-filled, always terminated.
void CopyText(char *destination, const char *source, size_t size);
// Square root rounded to the nearest integer.
uint32_t IntegerSqrt(uint32_t n);
// The same rounding for squares and products of 64 bits.
uint64_t IntegerSqrt64(uint64_t n);
// Bit copy, positions counted from the most significant bit of each byte.
void CopyBits(uint8_t *destination, uint32_t destinationBit, const uint8_t *source, uint32_t sourceBit,
              uint32_t count);
void FillBytes(void *destination, uint8_t value, size_t count);

} // namespace simfw
