#pragma once
// MD5 digests (RFC 1321) of flash images and firmware.
#include <cstdint>

// Writes the 16-byte digest of the buffer to digest and returns digest. A
// null buffer or a length of 0 or below digests no bytes.
uint8_t *CalcMD5(const void *buffer, int64_t length, uint8_t digest[16]);
// True when both digests are given and their 16 bytes are equal.
bool SameMD5(const uint8_t *first, const uint8_t *second);
