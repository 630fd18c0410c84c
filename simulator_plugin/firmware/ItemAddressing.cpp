/*
 * Maps an item reference to the item's position in its kind's directory, reading entries only
 * through the reader and count callbacks given to SetSource. ResolveItem first shifts a numbered
 * reference by the kind's offset. A named reference is built with the kind's prefix and suffix,
 * hashed and looked up by hash; a number is looked up only when the kind's setting asks for it.
 * PreloadCaches must run after SetSource so that each kind's slots hold its first directory
 * entries. Search answers from those slots and, when the directory may hold more, scans it through
 * Load and replaces the least recently used slot.
 */
#include "simulator_plugin/firmware/ItemAddressing.h"

#include <algorithm>
#include <cstring>

namespace simfw {

uint32_t ItemNameHash(const char *name)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const char *p = name; p && *p; ++p) {
        // A byte above 0x7F is sign-extended before the XOR, so 0xC3 enters as 0xFFFFFFC3 and sets
        // the upper 24 bits as well.
        crc ^= uint32_t(int32_t(int8_t(*p)));
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

namespace {

std::string EntryName(const uint8_t *entry)
{
    // The name field is 32 bytes long; it ends at the first zero byte, or takes all 32 bytes when
    // there is none.
    size_t n = 0;
    while (n < 32 && entry[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char *>(entry), n);
}

// The number follows the name field as a little-endian u16: bytes 0x34 then 0x12 give 0x1234.
uint16_t EntryNumber(const uint8_t *entry) { return uint16_t(entry[32] | (entry[33] << 8)); }

} // namespace

int TItemAddressing::SlotCount(int kind)
{
    // Fonts get 10 slots and messages 50, the full row of slots_; graphics and macros get 20.
    switch (kind) {
    case Fonts: return 10;
    case Messages: return 50;
    default: return 20;
    }
}

void TItemAddressing::SetSource(TEntryReader reader, TEntryCount count)
{
    reader_ = std::move(reader);
    count_ = std::move(count);
}

void TItemAddressing::Reset(bool keep)
{
    // With keep, offsets, prefixes and suffixes survive; the lookup settings and the caches are
    // untouched either way.
    if (keep)
        return;
    for (int k = 0; k < KindCount; ++k) {
        offsets_[k] = 0;
        prefixes_[k].clear();
        suffixes_[k].clear();
    }
}

void TItemAddressing::SetLookupSettings(const uint8_t settings[4])
{
    settings_[Graphics] = settings[0];
    settings_[Fonts] = settings[1];
    settings_[Macros] = settings[2];
    settings_[Messages] = settings[3];
}

bool TItemAddressing::UsesLookup(int kind) const { return settings_[kind] != 0; }

uint16_t TItemAddressing::SetPrefix(int kind, const char *text)
{
    const size_t n = text ? std::strlen(text) : 0;
    // The length is checked before the assignment, so a rejected text leaves the old prefix in
    // place; a null text clears it.
    if (n > 4)
        return 1061;
    prefixes_[kind].assign(text ? text : "", n);
    return 0;
}

uint16_t TItemAddressing::SetSuffix(int kind, const char *text)
{
    const size_t n = text ? std::strlen(text) : 0;
    if (n > 4)
        return 1061;
    suffixes_[kind].assign(text ? text : "", n);
    return 0;
}

std::string TItemAddressing::ComposeName(int kind, const char *name, bool applyOffset) const
{
    std::string given(name ? name : "");
    // The name is cut to 32 characters before the affixes are added, so a composed name has at
    // most 40; without applyOffset no prefix or suffix is added.
    if (given.size() > 32)
        given.resize(32);
    if (!applyOffset)
        return given;
    return prefixes_[kind] + given + suffixes_[kind];
}

void TItemAddressing::PreloadCaches()
{
    // Macros and messages first, then fonts, then graphics.
    for (int kind : {Macros, Messages, Fonts, Graphics}) {
        const int slots = SlotCount(kind);
        const uint32_t count = count_ ? count_(kind) : 0;
        int filled = 0;
        // Slots take the first min(slots, count) entries in directory order and stop early at the
        // first entry the reader cannot give.
        for (; filled < slots && uint32_t(filled) < count; ++filled) {
            const uint8_t *entry = reader_ ? reader_(kind, uint32_t(filled)) : nullptr;
            if (!entry)
                break;
            TSlot &s = slots_[kind][filled];
            s.hash = ItemNameHash(EntryName(entry).c_str());
            s.number = EntryNumber(entry);
            s.position = uint16_t(filled);
            s.counter = 0;
        }
        // A cache counts as incomplete when every slot got filled, since the directory may then
        // hold entries outside it and a miss must scan; the unfilled tail is marked empty with
        // position 0xFFFF.
        incomplete_[kind] = filled == slots;
        for (int i = filled; i < slots; ++i)
            slots_[kind][i] = TSlot{0, 0xFFFF, 0xFFFF, 0};
    }
}

bool TItemAddressing::Load(int kind, int victim, bool byName, uint32_t key, const std::string &name)
{
    const uint32_t count = count_ ? count_(kind) : 0;
    const int slots = SlotCount(kind);
    // Positions already held in a slot are skipped, because Search has checked every slot before
    // calling here; every other entry read counts in directoryReads_, an unreadable one included.
    for (uint32_t position = 0; position < count && position < 0xFFFF; ++position) {
        bool held = false;
        for (int i = 0; i < slots && !held; ++i)
            held = slots_[kind][i].position == position;
        if (held)
            continue;
        const uint8_t *entry = reader_ ? reader_(kind, position) : nullptr;
        ++directoryReads_;
        if (!entry)
            continue;
        // A name match compares the full entry name with the composed string rather than the hash;
        // the slot's hash is then recomputed from that name.
        const bool match = byName ? EntryName(entry) == name : EntryNumber(entry) == key;
        if (!match)
            continue;
        TSlot &s = slots_[kind][victim];
        s.hash = ItemNameHash(EntryName(entry).c_str());
        s.number = EntryNumber(entry);
        s.position = uint16_t(position);
        s.counter = 0;
        return true;
    }
    return false;
}

uint16_t TItemAddressing::Search(int kind, bool byName, uint32_t key, const std::string &name)
{
    const int slots = SlotCount(kind);
    TSlot *cache = slots_[kind];
    auto matches = [&](const TSlot &s) {
        return s.position != 0xFFFF && (byName ? s.hash == key : s.number == key);
    };
    if (!incomplete_[kind]) {
        // Complete: every item is in the cache; a miss needs no scan.
        for (int i = 0; i < slots; ++i) {
            // In a complete cache the empty slots lie only at the end, so the first empty slot
            // ends the scan.
            if (cache[i].position == 0xFFFF)
                break;
            if (matches(cache[i]))
                return cache[i].position;
        }
        return NotFound;
    }
    int victim = -1;
    // Each slot passed is aged by one, and on a hit the slots after it are aged too, so every slot
    // ages once per search; a hit or a newly loaded slot gets 2 * slots, for example 40 with 20
    // slots.
    for (int i = 0; i < slots; ++i) {
        if (matches(cache[i])) {
            cache[i].counter = uint16_t(2 * slots);
            for (int j = i + 1; j < slots; ++j)
                cache[j].counter = cache[j].counter ? uint16_t(cache[j].counter - 1) : 0;
            return cache[i].position;
        }
        cache[i].counter = cache[i].counter ? uint16_t(cache[i].counter - 1) : 0;
        // The victim is the first slot with the lowest counter after ageing; an empty slot stays
        // at 0 and is taken unless an earlier slot is also at 0.
        if (victim < 0 || cache[i].counter < cache[victim].counter)
            victim = i;
    }
    // When Load finds nothing, the victim keeps its old contents and the ageing already done
    // stays.
    if (victim < 0 || !Load(kind, victim, byName, key, name))
        return NotFound;
    cache[victim].counter = uint16_t(2 * slots);
    return cache[victim].position;
}

uint16_t TItemAddressing::ResolveItem(int kind, uint16_t reference, const char *name, bool lookup,
                                      bool applyOffset)
{
    // Without applyOffset a named reference is returned as it is, with no lookup.
    if (!applyOffset && reference == Named)
        return Named;
    // Signed: an offset near the top shifts nothing.
    if (applyOffset && int32_t(reference) < 0xFFF0 - int32_t(offsets_[kind]))
        reference = uint16_t(reference + offsets_[kind]);
    if (reference == Named) {
        const std::string composed = ComposeName(kind, name, applyOffset);
        return Search(kind, true, ItemNameHash(composed.c_str()), composed);
    }
    if (lookup)
        return Search(kind, false, reference, std::string());
    // Without lookup the number, after the offset, is itself the position.
    return reference;
}

uint16_t TItemAddressing::ResolveGraphic(uint16_t reference, const char *name)
{
    return ResolveItem(Graphics, reference, name, UsesLookup(Graphics), true);
}

uint16_t TItemAddressing::ResolveStoredMacro(uint16_t reference, const char *name)
{
    return ResolveItem(Macros, reference, name, UsesLookup(Macros), true);
}

uint16_t TItemAddressing::ResolveStoredMessage(uint16_t reference, const char *name)
{
    return ResolveItem(Messages, reference, name, UsesLookup(Messages), true);
}

} // namespace simfw
