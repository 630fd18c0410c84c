#pragma once
// A byte buffer with a read/write position and a fixed byte order, in which
// debug packets are built and through which they are parsed. Every access is
// checked against the buffer before anything is copied or the position
// moves, so a short or garbled packet stops with EofException and never
// reads or writes outside the buffer.
#include <cstdint>
#include <stdexcept>

class EofException : public std::runtime_error {
public:
    EofException() : std::runtime_error("Read/Write beyond end of memory file") {}
};

class TMemFile {
public:
    // An owned buffer of `capacity` bytes, empty. byteOrder non-zero: least
    // significant byte first; 0: most significant first.
    TMemFile(int capacity, int byteOrder);
    // A file over a caller's buffer: capacity and length are `size`.
    TMemFile(uint8_t *data, int size, int byteOrder, bool owns);
    // Read-only view of received bytes.
    TMemFile(const uint8_t *data, int size, int byteOrder);
    ~TMemFile();
    TMemFile(const TMemFile &) = delete;
    TMemFile &operator=(const TMemFile &) = delete;

    void Seek(int64_t position);
    int Position() const { return position_; }
    int Length() const { return length_; }
    const uint8_t *Data() const { return data_; }

    void WriteU16(uint16_t value);
    void WriteU32(uint32_t value);
    void WriteBytes(const uint8_t *bytes, int count);

    uint8_t ReadU8();
    uint16_t ReadU16();
    uint32_t ReadU32();
    void ReadBytes(uint8_t *destination, int count);

private:
    void PutValue(uint32_t value, int size);
    uint32_t GetValue(int size);
    void NeedRead(int64_t count) const;
    void NeedWrite(int64_t count) const;

    int byteOrder_;
    int position_ = 0;
    uint8_t *data_ = nullptr;
    int capacity_ = 0;
    int length_ = 0;
    bool owns_ = false;
    bool readOnly_ = false;
};
