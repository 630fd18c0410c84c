/*
 * Builds oldest-family images from the builder's public fields: Build starts with a zeroed header
 * of HeaderSize bytes, puts the panel at byte 17, then appends in order the setup block, the
 * graphics table and data, the font table and data, the macro and message tables with their data,
 * and a 4-byte trailer. Sections are placed at linear image offsets; directory entries hold them
 * as 32-bit little-endian numbers in the file form, or as banked pointers with big-endian size and
 * count in the device form. Build records each section's offset in the mutable fields, puts the
 * trailer pointer at byte 11 and ends with FixChecksum, which tests call again after patching.
 */
#include "tests/image_compiler/OldImageBuilder.h"

#include "project/EEProm.h"

#include <algorithm>

namespace imagetest {

namespace {

// Writes width bytes low byte first, e.g. 0x027E with width 4 as 7E 02 00 00; at() throws
// std::out_of_range past the end instead of growing the vector.
void PutLE(std::vector<uint8_t> &b, uint64_t at, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        b.at(at + uint64_t(i)) = uint8_t(value >> (8 * i));
}

// Returns the offset where the data begins, which callers turn into pointers.
uint64_t Append(std::vector<uint8_t> &b, const std::vector<uint8_t> &data)
{
    const uint64_t at = b.size();
    b.insert(b.end(), data.begin(), data.end());
    return at;
}

// Zero-filled room, so fields left unset read as 0, like the device form's data-less pointers.
uint64_t Reserve(std::vector<uint8_t> &b, uint64_t size)
{
    const uint64_t at = b.size();
    b.resize(b.size() + size, 0);
    return at;
}

} // namespace

TOldImageBuilder::TOldImageBuilder(bool fileForm) : file_(fileForm) {}

// at is an image offset; the three bytes are those of LinearToPaged, bank first.
void TOldImageBuilder::PutPaged(std::vector<uint8_t> &bytes, uint64_t at, uint32_t linear)
{
    const std::array<uint8_t, 3> p = LinearToPaged(linear);
    std::copy(p.begin(), p.end(), bytes.begin() + ptrdiff_t(at));
}

// High byte first: 382 becomes 01 7E.
void TOldImageBuilder::PutBE16(std::vector<uint8_t> &bytes, uint64_t at, uint16_t value)
{
    bytes.at(at) = uint8_t(value >> 8);
    bytes.at(at + 1) = uint8_t(value);
}

// Reads the trailer pointer from bytes 11..13 in the same order as Paged; if it fails to convert
// or its 4 bytes lie past the end, the bytes stay as they are, so tests can corrupt pointers and
// still call this.
void TOldImageBuilder::FixChecksum(std::vector<uint8_t> &bytes)
{
    uint32_t trailer = 0;
    try {
        trailer = PagedToLinear(uint32_t(bytes[11]) | (uint32_t(bytes[12]) << 8) | (uint32_t(bytes[13]) << 16));
    } catch (...) {
        return;
    }
    if (uint64_t(trailer) + 4 > bytes.size())
        return;
    // Clears byte 0 so that the old checksum adds nothing to the sum.
    bytes[0] = 0;
    uint8_t sum = 0;
    for (uint64_t i = 0; i < uint64_t(trailer) + 4; ++i)
        sum = uint8_t(sum + bytes[i]);
    // Sum 0x37 gives 0xC9; sum 0 gives 256, which the cast turns into 0.
    bytes[0] = uint8_t(256 - sum);
}

std::vector<uint8_t> TOldImageBuilder::Build() const
{
    std::vector<uint8_t> b(HeaderSize(file_), 0);
    std::copy(panel.begin(), panel.end(), b.begin() + 17);
    // File form: offset, size and count as 4-byte little-endian; device form: banked pointer, then
    // big-endian size at +3 and count at +5.
    const auto entry = [&](int slot, uint64_t at, uint32_t size, uint32_t count) {
        const uint32_t e = EntryOffset(slot);
        if (file_) {
            PutLE(b, e, at, 4);
            PutLE(b, e + 4, size, 4);
            PutLE(b, e + 8, count, 4);
        } else {
            PutPaged(b, e, uint32_t(at));
            PutBE16(b, e + 3, uint16_t(size));
            PutBE16(b, e + 5, uint16_t(count));
        }
    };
    // Only animation headers and frame delays follow the form's byte order; other sizes are
    // big-endian in both forms.
    const auto u16 = [&](uint64_t at, uint16_t v) {
        if (file_)
            PutLE(b, at, v, 2);
        else
            PutBE16(b, at, v);
    };

    setupAt = uint32_t(Append(b, std::vector<uint8_t>(setup.begin(), setup.end())));
    // The setup entry always claims 382 bytes and one table.
    entry(1, setupAt, 382, 1);

    // 8-byte graphic entries: pointer, width at 3, height at 5, flags at 7; graphic data goes
    // after the whole table.
    graphicsAt = uint32_t(Reserve(b, 8 * graphics.size()));
    entry(2, graphicsAt, 8, uint32_t(graphics.size()));
    for (size_t i = 0; i < graphics.size(); ++i) {
        const Graphic &g = graphics[i];
        const uint64_t e = graphicsAt + 8 * i;
        PutBE16(b, e + 3, g.width);
        PutBE16(b, e + 5, g.height);
        b[e + 7] = g.flags;
        // The device form keeps the 00 00 00 left by Reserve.
        if (g.withoutData) {
            if (file_)
                PutPaged(b, e, 0);
            continue;
        }
        if (!(g.flags & 0x01)) {
            PutPaged(b, e, uint32_t(Append(b, g.bitmap)));
            continue;
        }
        // A 7-byte header (pointer, frame count at 3, repetitions at 5) plus 14 bytes a frame:
        // pointer, flags, width, height, left, top and delay.
        const uint64_t header = Reserve(b, 7 + 14 * g.frames.size());
        PutPaged(b, e, uint32_t(header));
        u16(header + 3, uint16_t(g.frames.size()));
        u16(header + 5, g.repetitions);
        for (size_t k = 0; k < g.frames.size(); ++k) {
            const Frame &f = g.frames[k];
            const uint64_t fe = header + 7 + 14 * k;
            const uint64_t bitmap = Append(b, f.bitmap);
            // The header's pointer is the first frame's bitmap.
            if (k == 0)
                PutPaged(b, header, uint32_t(bitmap));
            PutPaged(b, fe, uint32_t(bitmap));
            b[fe + 3] = g.flags;
            PutBE16(b, fe + 4, f.width);
            PutBE16(b, fe + 6, f.height);
            PutBE16(b, fe + 8, f.left);
            PutBE16(b, fe + 10, f.top);
            u16(fe + 12, f.delay);
        }
    }

    // Font entries of fontEntrySize bytes: pointer, then first, last, height, width, flags, horz
    // and vert at 3..9 and at most 32 name bytes at 10; tests change the size to reach the
    // reader's size check.
    fontsAt = uint32_t(Reserve(b, uint64_t(fontEntrySize) * fonts.size()));
    entry(3, fontsAt, fontEntrySize, uint32_t(fonts.size()));
    for (size_t i = 0; i < fonts.size(); ++i) {
        const Font &f = fonts[i];
        const uint64_t e = fontsAt + uint64_t(fontEntrySize) * i;
        b[e + 3] = f.first;
        b[e + 4] = f.last;
        b[e + 5] = f.height;
        b[e + 6] = f.width;
        b[e + 7] = f.flags;
        b[e + 8] = f.horz;
        b[e + 9] = f.vert;
        std::copy_n(f.name.constData(), std::min<qsizetype>(f.name.size(), 32), b.begin() + ptrdiff_t(e + 10));
        const uint64_t data = b.size();
        // Points at where font data starts, which for proportional fonts is the offset table, with
        // the bitmaps right behind it.
        PutPaged(b, e, uint32_t(data));
        if (f.flags & 0x01) {
            // The file form keeps offsets as relative 4-byte numbers; the device form stores
            // banked pointers to bitmaps + offset, 3 bytes each.
            const uint64_t slot = file_ ? 4 : 3;
            const uint64_t table = Reserve(b, slot * f.offsets.size());
            const uint64_t bitmaps = table + slot * f.offsets.size();
            for (size_t k = 0; k < f.offsets.size(); ++k) {
                if (file_)
                    PutLE(b, table + 4 * k, f.offsets[k], 4);
                else
                    PutPaged(b, table + 3 * k, uint32_t(bitmaps + f.offsets[k]));
            }
        }
        Append(b, f.bitmap);
    }

    // Item entries step bytes apart: data pointer, big-endian data length at 3, at most 32 name
    // bytes at 7; data goes after the whole table.
    const auto items = [&](int slot, const std::vector<Item> &list, uint32_t step, uint32_t &tableAt) {
        tableAt = uint32_t(Reserve(b, uint64_t(step) * list.size()));
        entry(slot, tableAt, step, uint32_t(list.size()));
        for (size_t i = 0; i < list.size(); ++i) {
            const uint64_t e = tableAt + uint64_t(step) * i;
            PutPaged(b, e, uint32_t(Append(b, list[i].data)));
            PutBE16(b, e + 3, uint16_t(list[i].data.size()));
            std::copy_n(list[i].name.constData(), std::min<qsizetype>(list[i].name.size(), 32),
                        b.begin() + ptrdiff_t(e + 7));
        }
    };
    items(4, macros, macroStep, macrosAt);
    items(5, messages, messageStep, messagesAt);

    // The trailer comes last, so the checksum range, which ends with its 4 bytes, covers every
    // section.
    trailerAt = uint32_t(Append(b, {'l', 'p', 'v', 'y'}));
    PutPaged(b, 11, trailerAt);
    FixChecksum(b);
    return b;
}

} // namespace imagetest
