/*
 * Reads fields of a linked image by fixed byte offsets. The header gives the class count and a
 * table of class record addresses. Each class record points at its interfaces, its method table
 * and its constant pool entries, and each method record points back at its class. Every address is
 * a byte offset into the same buffer, so one accessor's result feeds the next, and all multi-byte
 * values are little-endian. Reads go through vector::at, so an offset past the end throws
 * std::out_of_range.
 */
#pragma once
// A reader of the linked VM image written from the VM's own rules (header,
// class records, method records, pool entries), sharing no code with the
// linker: what it finds is what the VM would find.
#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace imagetest {

class Image {
public:
    explicit Image(std::vector<uint8_t> bytes) : b(std::move(bytes)) {}
    std::vector<uint8_t> b;

    uint32_t U8(uint32_t at) const { return b.at(at); }
    // Low byte first: the bytes 0x34 0x12 give 0x1234. U32 joins two such halves the same way,
    // lower half first.
    uint32_t U16(uint32_t at) const { return b.at(at) | uint32_t(b.at(at + 1)) << 8; }
    uint32_t U32(uint32_t at) const { return U16(at) | U16(at + 2) << 16; }

    uint32_t ClassCount() const { return U32(108); }
    // The class table starts at byte 120 with four bytes per entry, so class i's record address
    // sits at 120 + 4*i.
    uint32_t ClassAt(uint32_t i) const { return U32(120 + 4 * i); }
    uint32_t MainMethod() const { return U32(72); }

    // Class record fields.
    uint32_t Flags(uint32_t cls) const { return U16(cls); }
    uint32_t Number(uint32_t cls) const { return U16(cls + 2); }
    uint32_t InstanceSize(uint32_t cls) const { return U32(cls + 4); }
    uint32_t Super(uint32_t cls) const { return U32(cls + 12); }
    uint32_t RunMethod(uint32_t cls) const { return U32(cls + 16); }
    uint32_t Clinit(uint32_t cls) const { return U32(cls + 20); }
    uint32_t PoolEntry(uint32_t cls, uint32_t index) const { return U32(cls + 36 + 4 * index); }
    std::vector<uint32_t> Interfaces(uint32_t cls) const
    {
        std::vector<uint32_t> out;
        const uint32_t list = U32(cls + 8);
        // A zero list address means the class has no interfaces. Otherwise the low 16 bits of the
        // list's first word count the addresses that follow it.
        if (!list)
            return out;
        for (uint32_t i = 0; i < (U32(list) & 0xFFFF); ++i)
            out.push_back(U32(list + 4 + 4 * i));
        return out;
    }
    struct TableEntry {
        uint32_t selector, method;
    };
    std::vector<TableEntry> MethodTable(uint32_t cls) const
    {
        std::vector<TableEntry> out;
        const uint32_t at = U32(cls + 28);
        // The entry count is the 16-bit value at cls+24 and the table address is the word at
        // cls+28. Each 8-byte entry holds a 16-bit selector, then a 32-bit method record address
        // at +4.
        for (uint32_t i = 0; i < U16(cls + 24); ++i)
            out.push_back({U16(at + 8 * i), U32(at + 8 * i + 4)});
        return out;
    }

    // Method record fields.
    uint32_t MethodClass(uint32_t m) const { return U32(m); }
    uint32_t MethodFlags(uint32_t m) const { return U16(m + 4); }
    uint32_t LocalsBytes(uint32_t m) const { return U16(m + 6); }
    uint32_t Selector(uint32_t m) const { return U16(m + 8); }
    uint32_t ArgWords(uint32_t m) const { return U8(m + 10); }
    uint32_t NativeOrTable(uint32_t m) const { return U16(m + 12); }
    const uint8_t *Code(uint32_t m) const { return &b.at(m + 16); }

    // Constant entries.
    uint32_t ConstTag(uint32_t entry) const { return U16(entry); }
    std::string StringText(uint32_t entry) const
    {
        // Only the low 14 bits of the first halfword give the text length. The bytes start 6 past
        // the entry, after the 16-bit key at +4.
        const uint32_t n = U16(entry) & 0x3FFF;
        return std::string(reinterpret_cast<const char *>(&b.at(entry + 6)), n);
    }
    uint32_t StringKey(uint32_t entry) const { return U16(entry + 4); }

    uint8_t RegionXor() const
    {
        uint8_t x = 0;
        // XORs every byte of the region whose start is the word at byte 8 and whose length is the
        // word at byte 12. An empty region yields 0.
        for (uint32_t i = U32(8); i < U32(8) + U32(12); ++i)
            x ^= b.at(i);
        return x;
    }
};

// Names from the linker's map ("Class 0x... name", "Method 0x... Class.nameDesc").
inline std::map<std::string, uint32_t> ReadMap(const std::string &text)
{
    std::map<std::string, uint32_t> out;
    std::istringstream in(text);
    std::string kind, hex, name;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        // Lines without three whitespace-separated fields are skipped. Of the rest, only "Class"
        // and "Method" lines are kept, with the hex address parsed in base 16; a repeated name
        // keeps its last address.
        if (!(fields >> kind >> hex >> name))
            continue;
        if (kind == "Class" || kind == "Method")
            out[name] = uint32_t(std::stoul(hex, nullptr, 16));
    }
    return out;
}

} // namespace imagetest
