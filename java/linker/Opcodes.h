#pragma once
// The JVM's opcodes as far as the linker walks code: names, operand shapes
// and those the VM cannot run.
#include <cstdint>

namespace vylalink::op {

enum Shape : uint8_t {
    None,    // no operand
    U1,      // one byte, kept
    U2,      // one 16-bit word, swapped
    Iinc,    // index byte and constant byte
    Invoke4, // 16-bit index and two bytes (invokeinterface, invokedynamic)
    Multi,   // 16-bit index and a byte
    U4,      // one 32-bit word, swapped
    Wide,
    Table,
    Lookup,
    Invalid,
};

const char *Name(uint8_t opcode);
Shape ShapeOf(uint8_t opcode);
// Long and double opcodes (and the reserved ones) the VM refuses.
bool IsUnsupported(uint8_t opcode);

constexpr uint8_t LDC = 18, LDC_W = 19, LDC2_W = 20, IINC = 132, TABLESWITCH = 170, LOOKUPSWITCH = 171;
constexpr uint8_t GETSTATIC = 178, PUTSTATIC = 179, GETFIELD = 180, PUTFIELD = 181;
constexpr uint8_t INVOKEVIRTUAL = 182, INVOKESPECIAL = 183, INVOKESTATIC = 184, INVOKEINTERFACE = 185, INVOKEDYNAMIC = 186;
constexpr uint8_t NEW = 187, NEWARRAY = 188, ANEWARRAY = 189, CHECKCAST = 192, INSTANCEOF = 193, WIDE = 196, MULTIANEWARRAY = 197;

} // namespace vylalink::op
