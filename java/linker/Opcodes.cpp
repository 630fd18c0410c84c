/*
 * Table lookups for the linker's walk over bytecode. Name turns an opcode byte into its mnemonic
 * through kNames. ShapeOf tells how the operand bytes after an opcode are laid out, and
 * IsUnsupported says whether the VM refuses the opcode. The three functions keep no state and do
 * not depend on one another.
 */
#include "java/linker/Opcodes.h"

namespace vylalink::op {

namespace {

// Indexed by opcode value, from 0 to 201. Name's bound of 202 matches the array size, so the
// lookup stays inside the table.
const char *const kNames[202] = {
    "nop", "aconst_null", "iconst_m1", "iconst_0", "iconst_1", "iconst_2", "iconst_3", "iconst_4", "iconst_5",
    "lconst_0", "lconst_1", "fconst_0", "fconst_1", "fconst_2", "dconst_0", "dconst_1", "bipush", "sipush", "ldc",
    "ldc_w", "ldc2_w", "iload", "lload", "fload", "dload", "aload", "iload_0", "iload_1", "iload_2", "iload_3",
    "lload_0", "lload_1", "lload_2", "lload_3", "fload_0", "fload_1", "fload_2", "fload_3", "dload_0", "dload_1",
    "dload_2", "dload_3", "aload_0", "aload_1", "aload_2", "aload_3", "iaload", "laload", "faload", "daload",
    "aaload", "baload", "caload", "saload", "istore", "lstore", "fstore", "dstore", "astore", "istore_0",
    "istore_1", "istore_2", "istore_3", "lstore_0", "lstore_1", "lstore_2", "lstore_3", "fstore_0", "fstore_1",
    "fstore_2", "fstore_3", "dstore_0", "dstore_1", "dstore_2", "dstore_3", "astore_0", "astore_1", "astore_2",
    "astore_3", "iastore", "lastore", "fastore", "dastore", "aastore", "bastore", "castore", "sastore", "pop",
    "pop2", "dup", "dup_x1", "dup_x2", "dup2", "dup2_x1", "dup2_x2", "swap", "iadd", "ladd", "fadd", "dadd",
    "isub", "lsub", "fsub", "dsub", "imul", "lmul", "fmul", "dmul", "idiv", "ldiv", "fdiv", "ddiv", "irem",
    "lrem", "frem", "drem", "ineg", "lneg", "fneg", "dneg", "ishl", "lshl", "ishr", "lshr", "iushr", "lushr",
    "iand", "land", "ior", "lor", "ixor", "lxor", "iinc", "i2l", "i2f", "i2d", "l2i", "l2f", "l2d", "f2i", "f2l",
    "f2d", "d2i", "d2l", "d2f", "i2b", "i2c", "i2s", "lcmp", "fcmpl", "fcmpg", "dcmpl", "dcmpg", "ifeq", "ifne",
    "iflt", "ifge", "ifgt", "ifle", "if_icmpeq", "if_icmpne", "if_icmplt", "if_icmpge", "if_icmpgt", "if_icmple",
    "if_acmpeq", "if_acmpne", "goto", "jsr", "ret", "tableswitch", "lookupswitch", "ireturn", "lreturn",
    "freturn", "dreturn", "areturn", "return", "getstatic", "putstatic", "getfield", "putfield", "invokevirtual",
    "invokespecial", "invokestatic", "invokeinterface", "invokedynamic", "new", "newarray", "anewarray",
    "arraylength", "athrow", "checkcast", "instanceof", "monitorenter", "monitorexit", "wide", "multianewarray",
    "ifnull", "ifnonnull", "goto_w", "jsr_w"};

} // namespace

// Examples: Name(0) is "nop", Name(202) is "breakpoint", and every byte above 202, such as 254, is
// "impdep".
const char *Name(uint8_t opcode) { return opcode < 202 ? kNames[opcode] : (opcode == 202 ? "breakpoint" : "impdep"); }

// The single-byte operand cases are tested first, then the 16-bit ones, then the switch handles
// the multi-field and variable shapes. Any other code up to 201 has no operand, and anything
// higher is Invalid. Example: ShapeOf(IINC) is Iinc, and ShapeOf(WIDE) is Wide. The length that
// follows a Wide, Table or Lookup opcode is not fixed by the shape alone.
Shape ShapeOf(uint8_t c)
{
    if (c == 16 || c == 18 || (c >= 21 && c <= 25) || (c >= 54 && c <= 58) || c == 169 || c == 188)
        return U1;
    if (c == 17 || c == 19 || c == 20 || (c >= 153 && c <= 168) || (c >= 178 && c <= 184) || c == 187 || c == 189
        || c == 192 || c == 193 || c == 198 || c == 199)
        return U2;
    switch (c) {
    case IINC: return Iinc;
    case INVOKEINTERFACE:
    case INVOKEDYNAMIC: return Invoke4;
    case MULTIANEWARRAY: return Multi;
    case 200:
    case 201: return U4;
    case WIDE: return Wide;
    case TABLESWITCH: return Table;
    case LOOKUPSWITCH: return Lookup;
    default: return c <= 201 ? None : Invalid;
    }
}

bool IsUnsupported(uint8_t c)
{
    // A linear membership scan, so the order of the entries does not matter.
    static const uint8_t kRefused[] = {9, 10, 14, 15, 20, 22, 24, 30, 31, 32, 33, 38, 39, 40, 41, 47, 49, 55, 57, 63, 64,
                                       65, 66, 71, 72, 73, 74, 80, 82, 97, 99, 101, 103, 105, 107, 109, 111, 113, 115,
                                       117, 119, 121, 123, 125, 127, 129, 131, 133, 135, 136, 137, 138, 140, 141, 142,
                                       143, 144, 148, 151, 152, 173, 175};
    // Every byte above 201 is refused, whether or not it is in the table.
    if (c > 201)
        return true;
    for (uint8_t r : kRefused)
        if (r == c)
            return true;
    return false;
}

} // namespace vylalink::op
