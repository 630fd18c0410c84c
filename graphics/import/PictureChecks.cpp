/*
 * Walks the structure of BMP, JPEG and PNG bytes so that a file cut short is refused before a
 * decoder quietly fills the gap. Each check reads fields with the little- or big-endian helpers
 * below and compares every offset and length with the byte count actually held. BMP headers give
 * the pixel-data extent directly, while RLE bitmaps and JPEG are walked record by record, and PNG
 * chunk by chunk up to IEND.
 */
#include "graphics/import/PictureChecks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

uint32_t U16(const uchar *p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t U32(const uchar *p) { return U16(p) | (U16(p + 2) << 16); }
uint32_t BigEndian32(const uchar *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

constexpr uchar PngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// True only when an end-of-bitmap escape (0, 1) lies wholly inside the data; `four` selects RLE4,
// where two pixels share a byte.
bool RleComplete(const uchar *data, uint64_t size, uint64_t pos, bool four)
{
    while (pos + 2 <= size) {
        const uint32_t count = data[pos], value = data[pos + 1];
        pos += 2;
        if (count > 0)
            continue; // an encoded run
        if (value == 1)
            return true; // end of bitmap
        if (value == 0)
            continue; // end of line
        if (value == 2) {
            pos += 2; // delta
            continue;
        }
        // An absolute run of `value` pixels, padded to a whole word.
        const uint64_t bytes = four ? (uint64_t(value) + 1) / 2 : value;
        // Absolute runs are padded to an even byte count: RLE8 with 5 pixels gives 5 bytes,
        // skipped as 6; RLE4 with 5 pixels gives 3 bytes, skipped as 4.
        pos += (bytes + 1) & ~uint64_t(1);
    }
    return false;
}

} // namespace

bool BmpIsComplete(const QByteArray &file)
{
    const auto *d = reinterpret_cast<const uchar *>(file.constData());
    const uint64_t size = uint64_t(file.size());
    if (size < 2 || d[0] != 'B' || d[1] != 'M')
        return true; // not a BMP: not ours to judge
    if (size < 26)
        return false;
    // The pixel data starts at the offset in bytes 10 to 13. A header size of 12 marks the short
    // header with 16-bit sizes; longer headers hold signed 32-bit sizes and the compression at
    // byte 30.
    const uint64_t offset = U32(d + 10);
    const uint32_t headerSize = U32(d + 14);
    int64_t width = 0, height = 0;
    uint32_t bpp = 0, compression = 0;
    if (headerSize == 12) {
        width = U16(d + 18);
        height = U16(d + 20);
        bpp = U16(d + 24);
    } else {
        if (size < 34)
            return false;
        width = int32_t(U32(d + 18));
        height = int32_t(U32(d + 22));
        bpp = U16(d + 28);
        compression = U32(d + 30);
    }
    if (compression == 0 || compression == 3 || compression == 6) {
        // Rows are padded to whole 32-bit words: width 3 at 24 bpp gives (72 + 31) / 32 × 4 = 12
        // bytes.
        const uint64_t stride = ((uint64_t(std::llabs(width)) * bpp + 31) / 32) * 4;
        const uint64_t rows = uint64_t(std::llabs(height));
        // Refuses sizes whose product with the offset would wrap past 64 bits before the
        // comparison below.
        if (rows != 0 && stride > (UINT64_MAX - offset) / rows)
            return false;
        return offset + stride * rows <= size;
    }
    if (compression == 1 || compression == 2)
        return offset < size && RleComplete(d, size, offset, compression == 2);
    return true; // embedded JPEG/PNG and others: their decoders judge
}

bool BmpHeaderSize(const QByteArray &file, int64_t &width, int64_t &height)
{
    const auto *d = reinterpret_cast<const uchar *>(file.constData());
    if (file.size() < 26 || d[0] != 'B' || d[1] != 'M')
        return false;
    if (U32(d + 14) == 12) {
        width = U16(d + 18);
        height = U16(d + 20);
        return true;
    }
    // The signed 32-bit fields are returned as their absolute values.
    width = std::llabs(int64_t(int32_t(U32(d + 18))));
    height = std::llabs(int64_t(int32_t(U32(d + 22))));
    return true;
}

bool JpegIsComplete(const QByteArray &file)
{
    const auto *d = reinterpret_cast<const uchar *>(file.constData());
    const uint64_t size = uint64_t(file.size());
    if (size < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return false;
    // Outside a scan, every byte must begin a marker. Inside one, coded bytes are skipped until an
    // FF that starts a real marker.
    uint64_t pos = 2;
    bool inScan = false, seenScan = false;
    while (pos < size) {
        if (inScan) {
            // Coded data: FF is followed only by 00 (a stuffed byte), a
            // restart marker or fill bytes; anything else is a marker.
            if (d[pos] != 0xFF) {
                ++pos;
                continue;
            }
            if (pos + 1 >= size)
                return false;
            const uchar next = d[pos + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                pos += 2;
                continue;
            }
            if (next == 0xFF) {
                ++pos;
                continue;
            }
            inScan = false; // a marker: read it below
        }
        if (d[pos] != 0xFF)
            return false;
        // Fill bytes (extra FFs before a marker) are passed over.
        while (pos < size && d[pos] == 0xFF)
            ++pos;
        if (pos >= size)
            return false;
        const uchar marker = d[pos++];
        if (marker == 0xD9)
            return seenScan; // end of image
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01 || marker == 0xD8)
            continue; // no length
        if (pos + 2 > size)
            return false;
        // The segment length counts its own two bytes, so it is measured from the length field and
        // may not be below 2.
        const uint64_t length = (uint64_t(d[pos]) << 8) | d[pos + 1];
        if (length < 2 || pos + length > size)
            return false;
        pos += length;
        // The coded data follows the start-of-scan header, so reaching the data's end without an
        // end-of-image marker yields false.
        if (marker == 0xDA)
            inScan = seenScan = true;
    }
    return false;
}

bool IsPngData(const QByteArray &file)
{
    return file.size() >= 8 && std::memcmp(file.constData(), PngSignature, 8) == 0;
}

bool PngChunksComplete(const QByteArray &file)
{
    if (!IsPngData(file))
        return false;
    const auto *d = reinterpret_cast<const uchar *>(file.constData());
    const uint64_t size = uint64_t(file.size());
    uint64_t pos = 8;
    // Each chunk needs 12 bytes besides its data: a 4-byte length, a 4-byte type and a 4-byte CRC.
    // The loop condition keeps `size - pos - 12` from wrapping.
    while (pos + 12 <= size) {
        const uint64_t length = BigEndian32(d + pos);
        // The format allows at most 2^31 - 1 bytes a chunk.
        if (length > 0x7FFFFFFFu || length > size - pos - 12)
            return false;
        const bool end = std::memcmp(d + pos + 4, "IEND", 4) == 0;
        pos += 12 + length;
        if (end)
            return true;
    }
    return false;
}
