#pragma once
// Turns a command's item reference (a number, or 0xFFFE with a name) into
// the item's position in its directory: the per-kind number offset, names
// built from a prefix and a suffix, and one small cache per kind so that
// the directories are scanned only on a miss.
#include <cstdint>
#include <functional>
#include <string>

namespace simfw {

// CRC-32 (reflected 0xEDB88320, start 0xFFFFFFFF) of the name up to its
// terminator, each byte widened as a signed 8-bit value, no final inversion.
uint32_t ItemNameHash(const char *name);

class TItemAddressing {
public:
    enum { Macros = 0, Fonts = 1, Graphics = 2, Messages = 3, KindCount = 4 };
    static constexpr uint16_t Named = 0xFFFE;
    static constexpr uint16_t NotFound = 0xFFFF;

    struct TSlot {
        uint32_t hash = 0;
        uint16_t number = 0xFFFF;
        uint16_t position = 0xFFFF; // 0xFFFF: empty
        uint16_t counter = 0;
    };

    // The first 34 bytes of entry `position` of a kind's directory (name,
    // then the u16 number), null when it cannot be read; and the counts.
    using TEntryReader = std::function<const uint8_t *(int kind, uint32_t position)>;
    using TEntryCount = std::function<uint32_t(int kind)>;
    void SetSource(TEntryReader reader, TEntryCount count);

    // Offsets, prefixes and suffixes cleared, unless `keep` (the first setup
    // table's byte 351 holds 0x55).
    void Reset(bool keep);
    // Bytes 0-3 of the second setup table: graphics, fonts, macros, messages.
    void SetLookupSettings(const uint8_t settings[4]);
    bool UsesLookup(int kind) const;

    void SetOffset(int kind, uint16_t offset) { offsets_[kind] = offset; }
    uint16_t Offset(int kind) const { return offsets_[kind]; }
    // 0, or 1061 for a text longer than 4 characters (the old one stays).
    uint16_t SetPrefix(int kind, const char *text);
    uint16_t SetSuffix(int kind, const char *text);
    std::string ComposeName(int kind, const char *name, bool applyOffset) const;

    void PreloadCaches();
    uint16_t ResolveItem(int kind, uint16_t reference, const char *name, bool lookup, bool applyOffset);
    // The graphic commands: offset, lookup when named or when the graphics
    // setting asks for it.
    uint16_t ResolveGraphic(uint16_t reference, const char *name);
    // A reference kept in a touch field: offset, then lookup when it is a
    // name (with the kind's prefix and suffix) or the kind's setting says so.
    uint16_t ResolveStoredMacro(uint16_t reference, const char *name);
    uint16_t ResolveStoredMessage(uint16_t reference, const char *name);

    static int SlotCount(int kind);
    const TSlot &Slot(int kind, int index) const { return slots_[kind][index]; }

    // Test window: the tests look inside through these; the program does not call them.
    bool CacheIncomplete(int kind) const { return incomplete_[kind]; }
    // Directory entries read by lookups so far (not by the preload).
    uint32_t DirectoryReads() const { return directoryReads_; }

private:
    uint16_t Search(int kind, bool byName, uint32_t key, const std::string &name);
    bool Load(int kind, int victim, bool byName, uint32_t key, const std::string &name);

    TEntryReader reader_;
    TEntryCount count_;
    uint16_t offsets_[KindCount] = {};
    std::string prefixes_[KindCount];
    std::string suffixes_[KindCount];
    uint8_t settings_[KindCount] = {};
    bool incomplete_[KindCount] = {};
    TSlot slots_[KindCount][50];
    uint32_t directoryReads_ = 0;
};

} // namespace simfw
