/*
 * Implements the checked buffer: PutValue and GetValue move integers byte by byte in the chosen
 * order, WriteBytes and ReadBytes copy raw runs, and each calls NeedWrite or NeedRead first, so a
 * short buffer throws EofException before any byte or the position changes. Writes may extend
 * length up to capacity; reads stop at length.
 */
#include "protocol/java_debug/MemFile.h"

#include <cstring>

// A non-positive capacity still allocates one zeroed byte, but capacity stays 0, so every write
// throws.
TMemFile::TMemFile(int capacity, int byteOrder)
    : byteOrder_(byteOrder), data_(new uint8_t[capacity > 0 ? size_t(capacity) : 1]()),
      capacity_(capacity > 0 ? capacity : 0), owns_(true)
{
}

TMemFile::TMemFile(uint8_t *data, int size, int byteOrder, bool owns)
    : byteOrder_(byteOrder), data_(data), capacity_(data && size > 0 ? size : 0), length_(capacity_), owns_(owns)
{
}

TMemFile::TMemFile(const uint8_t *data, int size, int byteOrder)
    : byteOrder_(byteOrder), data_(const_cast<uint8_t *>(data)), capacity_(data && size > 0 ? size : 0),
      length_(capacity_), readOnly_(true)
{
}

TMemFile::~TMemFile()
{
    if (owns_)
        delete[] data_;
}

void TMemFile::Seek(int64_t position)
{
    // Clamped to 0..length, so seeking past the written end lands at the end, never in unwritten
    // capacity.
    position_ = position < 0 ? 0 : position > length_ ? length_ : int(position);
}

void TMemFile::NeedRead(int64_t count) const
{
    // The 64-bit sum keeps position plus a large count from overflowing int.
    if (int64_t(position_) + count > length_)
        throw EofException();
}

void TMemFile::NeedWrite(int64_t count) const
{
    if (readOnly_ || int64_t(position_) + count > capacity_)
        throw EofException();
}

void TMemFile::PutValue(uint32_t value, int size)
{
    NeedWrite(size);
    for (int i = 0; i < size; ++i) {
        const uint8_t byte = uint8_t(value >> (8 * i));
        // With byteOrder non-zero, 0x1234 of size 2 stores 0x34 then 0x12; with 0, 0x12 then 0x34.
        data_[position_ + (byteOrder_ ? i : size - 1 - i)] = byte;
    }
    position_ += size;
    if (position_ > length_)
        length_ = position_;
}

uint32_t TMemFile::GetValue(int size)
{
    NeedRead(size);
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= uint32_t(data_[position_ + (byteOrder_ ? i : size - 1 - i)]) << (8 * i);
    position_ += size;
    return value;
}

void TMemFile::WriteU16(uint16_t value) { PutValue(value, 2); }
void TMemFile::WriteU32(uint32_t value) { PutValue(value, 4); }

void TMemFile::WriteBytes(const uint8_t *bytes, int count)
{
    // Null or empty input returns before the check, so even a read-only file accepts it.
    if (!bytes || count <= 0)
        return;
    NeedWrite(count);
    std::memcpy(data_ + position_, bytes, size_t(count));
    position_ += count;
    if (position_ > length_)
        length_ = position_;
}

uint8_t TMemFile::ReadU8() { return uint8_t(GetValue(1)); }
uint16_t TMemFile::ReadU16() { return uint16_t(GetValue(2)); }
uint32_t TMemFile::ReadU32() { return GetValue(4); }

void TMemFile::ReadBytes(uint8_t *destination, int count)
{
    if (!destination || count <= 0)
        return;
    NeedRead(count);
    std::memcpy(destination, data_ + position_, size_t(count));
    position_ += count;
}
