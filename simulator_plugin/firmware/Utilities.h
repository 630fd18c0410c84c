#pragma once
// Small routines several firmware services share.
#include <cstddef>
#include <cstdint>
#include <string>

namespace simfw {

// Value as text in radix 2..36 (upper-case digits, '-' for negatives);
// any other radix gives the empty text. The buffer needs 34 bytes.
char *IntToText(int32_t value, char *buffer, int radix);
// A count the screens show, in decimal. Not std::to_string: its digit
// table is a unique symbol, which would keep the plug-in from ever being
// unloaded. The counts shown are small (sizes, thresholds, fingers).
std::string DecimalText(uint32_t value);
// Square root rounded to the nearest integer, wide enough for squares and
// products of 32-bit coordinates.
uint64_t IntegerSqrt64(uint64_t n);

} // namespace simfw
