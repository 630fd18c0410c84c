#pragma once
// Little-endian field access on the fixed byte blocks that mirror image and
// file layouts. The records keep their bytes as they are, so anything the
// program does not interpret travels through unchanged.
#include "foundation/LittleEndian.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

namespace vylabytes {

// An 8-bit text field of `size` bytes: read up to the first NUL or the end
// of the field (a field read from a file may be full).
QByteArray GetText8(const uint8_t *p, size_t size);
// Stores at most size - 1 bytes and zero-fills the rest, so the last byte
// of the field is always 0.
void PutText8(uint8_t *p, size_t size, const QByteArray &text);

// A UTF-16 text field of `units` units, little-endian.
QString GetText16(const uint8_t *p, size_t units);
void PutText16(uint8_t *p, size_t units, const QString &text);

} // namespace vylabytes

// Accessor pairs for a record whose bytes live in the member `bytes`.
#define VYLA_U8_FIELD(name, off)                                                                   \
    uint8_t name() const { return bytes[off]; }                                                    \
    void set_##name(uint8_t v) { bytes[off] = v; }
#define VYLA_U16_FIELD(name, off)                                                                  \
    uint16_t name() const { return vylabytes::GetU16(bytes.data() + (off)); }                      \
    void set_##name(uint16_t v) { vylabytes::PutU16(bytes.data() + (off), v); }
#define VYLA_U32_FIELD(name, off)                                                                  \
    uint32_t name() const { return vylabytes::GetU32(bytes.data() + (off)); }                      \
    void set_##name(uint32_t v) { vylabytes::PutU32(bytes.data() + (off), v); }
#define VYLA_I32_FIELD(name, off)                                                                  \
    int32_t name() const { return vylabytes::GetI32(bytes.data() + (off)); }                       \
    void set_##name(int32_t v) { vylabytes::PutU32(bytes.data() + (off), uint32_t(v)); }
#define VYLA_TEXT8_FIELD(name, off, size)                                                          \
    QByteArray name() const { return vylabytes::GetText8(bytes.data() + (off), size); }            \
    void set_##name(const QByteArray &v) { vylabytes::PutText8(bytes.data() + (off), size, v); }
#define VYLA_TEXT16_FIELD(name, off, units)                                                        \
    QString name() const { return vylabytes::GetText16(bytes.data() + (off), units); }             \
    void set_##name(const QString &v) { vylabytes::PutText16(bytes.data() + (off), units, v); }
// A block of raw bytes inside the record, read and written whole.
#define VYLA_BLOCK_FIELD(name, off, size)                                                          \
    std::array<uint8_t, size> name() const                                                         \
    {                                                                                              \
        std::array<uint8_t, size> a;                                                               \
        for (size_t i = 0; i < (size); ++i)                                                        \
            a[i] = bytes[(off) + i];                                                               \
        return a;                                                                                  \
    }                                                                                              \
    void set_##name(const std::array<uint8_t, size> &a)                                            \
    {                                                                                              \
        for (size_t i = 0; i < (size); ++i)                                                        \
            bytes[(off) + i] = a[i];                                                               \
    }
