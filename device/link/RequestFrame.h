/*
 * Builds a request in one byte array through chainable appenders that each return the frame. Wider
 * values are split into single bytes, high byte first, so u32(0x01020304) appends 01 02 03 04.
 */
#pragma once
// A request under construction: the introducer, the letters, then
// big-endian arguments.
#include <QByteArray>
#include <cstdint>

class TRequestFrame {
public:
    explicit TRequestFrame(const char *letters, bool introducer = true)
    {
        if (introducer)
            bytes_.append(char(0xAA));
        // Appends the letters up to, not including, their terminating zero.
        bytes_.append(letters);
    }
    TRequestFrame &u8(unsigned v)
    {
        // Only the low 8 bits of v are kept.
        bytes_.append(char(uint8_t(v)));
        return *this;
    }
    TRequestFrame &u16(unsigned v)
    {
        u8((v >> 8) & 0xFF);
        return u8(v & 0xFF);
    }
    TRequestFrame &u32(uint32_t v)
    {
        u16(v >> 16);
        return u16(v & 0xFFFF);
    }
    TRequestFrame &raw(const uint8_t *data, int n)
    {
        if (n > 0)
            bytes_.append(reinterpret_cast<const char *>(data), n);
        return *this;
    }
    // A zero-terminated text.
    TRequestFrame &text(const QByteArray &t)
    {
        bytes_.append(t);
        // The terminator marks the end of the text.
        return u8(0);
    }
    const QByteArray &bytes() const { return bytes_; }
    // Everything after the introducer.
    QByteArray payload() const { return bytes_.mid(1); }
    // Valid only until the next append reallocates the array.
    const uint8_t *data() const { return reinterpret_cast<const uint8_t *>(bytes_.constData()); }
    int size() const { return int(bytes_.size()); }

private:
    QByteArray bytes_;
};
