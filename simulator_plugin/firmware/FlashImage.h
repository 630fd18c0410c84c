#pragma once
// The firmware's side of the stored project image: the check that start-up
// runs before it trusts any of it, and the directories and setup values it
// reads afterwards. Every image address goes through the address map; a
// read that leaves the flash window fails instead of reaching other memory.
#include "simulator_plugin/firmware/AddressMap.h"

#include <cstdint>

namespace simfw {

// 0 when the image at `address` is not valid, else its kind. With full
// false only kind 2 is summed; the others are checked by their two
// signatures and address order.
uint8_t CheckFlashImage(const TAddressMap &map, uint32_t address, bool full);

class TImageDirectory {
public:
    enum { SetupEntry = 0, Graphics = 1, Fonts = 2, Macros = 3, Messages = 4, JavaBinaries = 5, EntryCount = 8 };
    static constexpr uint32_t SetupTableSize = 374;
    static constexpr uint32_t ItemEntrySize = 42;

    struct TEntry {
        uint32_t pointer = 0;
        uint16_t size = 0;
        uint16_t count = 0;
    };

    // Forgets the directory; the image is looked for at `flashBase`.
    void Reset(uint32_t flashBase);
    // Once after each reset: copies the directory when the image checks as 4.
    bool Check(const TAddressMap &map);

    // Test window: the tests look inside through these; the program does not call them.
    bool Valid() const { return valid_; }

    bool Checked() const { return checked_; }
    const TEntry &Entry(int which) const { return entries_[which]; }

    // A setup value by its place in the built-in table (1 or 2); from the
    // image's table when it has a usable one, else from `builtin`.
    const uint8_t *SetupBytes(const TAddressMap &map, int table, uint32_t place, uint32_t length,
                              const uint8_t *builtin) const;
    uint32_t SetupCount() const { return valid_ ? entries_[SetupEntry].count : 0; }

    // The 42 bytes of macro or message n; null when there is none.
    const uint8_t *ItemEntry(const TAddressMap &map, int which, uint32_t n) const;
    // Address and length of the text of macro or message n.
    bool ItemText(const TAddressMap &map, int which, uint32_t n, uint32_t &address, uint16_t &length) const;
    // The 55 bytes of graphic n; null when there is none.
    const uint8_t *GraphicEntry(const TAddressMap &map, uint32_t n) const;
    // Font n of the image: min(entry size, 60) bytes, zero-padded to 60.
    bool FontEntry(const TAddressMap &map, uint32_t n, uint8_t out[60]) const;
    uint32_t Count(int which) const { return valid_ ? entries_[which].count : 0; }

private:
    uint32_t base_ = 0;
    bool valid_ = false;
    bool checked_ = false;
    TEntry entries_[EntryCount];
};

} // namespace simfw
