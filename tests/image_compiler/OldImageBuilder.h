#pragma once
// Builds images in the oldest family's banked layout, for the reader's
// tests only: nothing in the program writes this layout. Written from the
// layout's tables: a 183-byte (device) or 223-byte (file) header, 3-byte
// banked pointers, big-endian numbers and small fixed records.
#include <QByteArray>
#include <array>
#include <cstdint>
#include <vector>

namespace imagetest {

class TOldImageBuilder {
public:
    explicit TOldImageBuilder(bool fileForm);

    struct Frame {
        uint16_t width = 0, height = 0, left = 0, top = 0, delay = 0;
        std::vector<uint8_t> bitmap; // ((height + 7) / 8) x width bytes
    };
    struct Graphic {
        uint16_t width = 0, height = 0;
        uint8_t flags = 0;         // bit 0 animated
        bool withoutData = false;  // pointer 00 00 00 (device) or 03 80 00 (file)
        uint16_t repetitions = 0;
        std::vector<uint8_t> bitmap; // static
        std::vector<Frame> frames;   // animated
    };
    struct Font {
        uint8_t first = 0, last = 0, height = 0, width = 0, flags = 0, horz = 0, vert = 0;
        QByteArray name;
        std::vector<uint32_t> offsets; // proportional: n + 1, from the bitmaps' start
        std::vector<uint8_t> bitmap;
    };
    struct Item {
        QByteArray name;
        std::vector<uint8_t> data;
    };

    std::array<uint8_t, 110> panel{};
    std::array<uint8_t, 382> setup{};
    std::vector<Graphic> graphics;
    std::vector<Font> fonts;
    std::vector<Item> macros;
    std::vector<Item> messages;
    uint32_t macroStep = 39;
    uint32_t messageStep = 39;
    uint32_t fontEntrySize = 42;

    // The whole image, checksum in header byte 0.
    std::vector<uint8_t> Build() const;

    // Where the sections landed in the last build.
    mutable uint32_t setupAt = 0, graphicsAt = 0, fontsAt = 0, macrosAt = 0, messagesAt = 0, trailerAt = 0;

    static uint32_t HeaderSize(bool fileForm) { return fileForm ? 223 : 183; }
    // Offsets of directory entry `slot` (1..8).
    uint32_t EntryOffset(int slot) const { return 127 + uint32_t(slot - 1) * (file_ ? 12 : 7); }
    // Writes the banked pointer of a linear offset.
    static void PutPaged(std::vector<uint8_t> &bytes, uint64_t at, uint32_t linear);
    static void PutBE16(std::vector<uint8_t> &bytes, uint64_t at, uint16_t value);
    // Makes the byte sum up to the trailer zero through header byte 0.
    static void FixChecksum(std::vector<uint8_t> &bytes);

private:
    bool file_;
};

} // namespace imagetest
