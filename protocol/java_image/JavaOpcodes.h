/*
 * Expands a single X-macro list of opcodes 0 to 202 three ways: into the Opcode enum, into a
 * 256-entry Opcodes table indexed directly by an opcode byte, and into a compile-time check that
 * the list, followed by the unassigned codes 203 to 255, runs in order without a gap. Name,
 * ShapeOf, IsUnsupported and FixedLength all read that table, so every byte value has an entry,
 * and the unlisted codes take OpcodeInfo's defaults. ShapeLength turns an operand shape into an
 * instruction length. The TableSwitch and LookupSwitch constants give the offsets of the switch
 * operands, whose length no shape fixes. Changing a row of the list changes the enum, the table
 * and the check together.
 */
#pragma once
// The JVM's opcodes as the linked image carries them: one list from which
// the class linker takes the operand shapes it turns round and the opcodes
// it refuses, the VM's verifier the lengths and stack effects, and the
// interpreter its labels (op_IALOAD:). The image's code is the class file's
// with every multi-byte operand little-endian.
#include <array>
#include <cstdint>

namespace jimage::op {

// How the linker reads and turns round an opcode's operands.
enum Shape : uint8_t {
    // ShapeLength gives each shape's full length, counting the opcode byte, so this shape is 1
    // byte.
    None,    // no operand
    // Two bytes in all, used by bipush, ldc and the one-byte local-variable loads and stores; a
    // single byte has no byte order to reverse.
    U1,      // one byte, kept
    // Three bytes in all; besides constant-pool indices this shape covers sipush and the 16-bit
    // branch offsets of the if opcodes, goto and jsr, so those are turned round the same way.
    U2,      // one 16-bit word, swapped
    // Three bytes in all; both operands are single bytes, so nothing in them is swapped.
    Iinc,    // index byte and constant byte
    // Five bytes in all: the opcode, two index bytes and two trailing bytes.
    Invoke4, // 16-bit index and two bytes (invokeinterface, invokedynamic)
    // Four bytes in all; multianewarray is the only opcode with this shape.
    Multi,   // 16-bit index and a byte
    // Five bytes in all; goto_w and jsr_w use it for their 32-bit branch offsets.
    U4,      // one 32-bit word, swapped
    // ShapeLength gives this shape WideIincLength, the longest wide form.
    Wide,    // the opcode byte, then a 16-bit index and (iinc) a 16-bit constant
    // These two shapes have no fixed length, so ShapeLength returns 0 for them, and their size
    // must be read from the operands through the TableSwitch and LookupSwitch offsets.
    Table,   // 4-aligned words: default, low, high, offsets
    Lookup,  // 4-aligned words: default, pair count, pairs
    // Breakpoint carries this shape explicitly, and codes 203 to 255 get it from OpcodeInfo's
    // default; ShapeLength returns 0 for it.
    Invalid, // no opcode of the JVM
};

// Whether the VM runs an opcode; the linker refuses the others and the
// verifier rejects them. Long and double opcodes are refused throughout.
constexpr bool Runs = true, Refused = false;

// X(NAME, opcode, name, shape, Runs or Refused, operand words popped,
// words pushed). The stack effect of a refused opcode is not kept; the
// invokes' and multianewarray's come from their operands.
#define VYLA_JAVA_OPCODES(X) \
    X(NOP,             0,   "nop",             None,    Runs,    0, 0) \
    X(ACONST_NULL,     1,   "aconst_null",     None,    Runs,    0, 1) \
    X(ICONST_M1,       2,   "iconst_m1",       None,    Runs,    0, 1) \
    X(ICONST_0,        3,   "iconst_0",        None,    Runs,    0, 1) \
    X(ICONST_1,        4,   "iconst_1",        None,    Runs,    0, 1) \
    X(ICONST_2,        5,   "iconst_2",        None,    Runs,    0, 1) \
    X(ICONST_3,        6,   "iconst_3",        None,    Runs,    0, 1) \
    X(ICONST_4,        7,   "iconst_4",        None,    Runs,    0, 1) \
    X(ICONST_5,        8,   "iconst_5",        None,    Runs,    0, 1) \
    X(LCONST_0,        9,   "lconst_0",        None,    Refused, 0, 0) \
    X(LCONST_1,        10,  "lconst_1",        None,    Refused, 0, 0) \
    X(FCONST_0,        11,  "fconst_0",        None,    Runs,    0, 1) \
    X(FCONST_1,        12,  "fconst_1",        None,    Runs,    0, 1) \
    X(FCONST_2,        13,  "fconst_2",        None,    Runs,    0, 1) \
    X(DCONST_0,        14,  "dconst_0",        None,    Refused, 0, 0) \
    X(DCONST_1,        15,  "dconst_1",        None,    Refused, 0, 0) \
    X(BIPUSH,          16,  "bipush",          U1,      Runs,    0, 1) \
    X(SIPUSH,          17,  "sipush",          U2,      Runs,    0, 1) \
    X(LDC,             18,  "ldc",             U1,      Runs,    0, 1) \
    X(LDC_W,           19,  "ldc_w",           U2,      Runs,    0, 1) \
    X(LDC2_W,          20,  "ldc2_w",          U2,      Refused, 0, 0) \
    X(ILOAD,           21,  "iload",           U1,      Runs,    0, 1) \
    X(LLOAD,           22,  "lload",           U1,      Refused, 0, 0) \
    X(FLOAD,           23,  "fload",           U1,      Runs,    0, 1) \
    X(DLOAD,           24,  "dload",           U1,      Refused, 0, 0) \
    X(ALOAD,           25,  "aload",           U1,      Runs,    0, 1) \
    X(ILOAD_0,         26,  "iload_0",         None,    Runs,    0, 1) \
    X(ILOAD_1,         27,  "iload_1",         None,    Runs,    0, 1) \
    X(ILOAD_2,         28,  "iload_2",         None,    Runs,    0, 1) \
    X(ILOAD_3,         29,  "iload_3",         None,    Runs,    0, 1) \
    X(LLOAD_0,         30,  "lload_0",         None,    Refused, 0, 0) \
    X(LLOAD_1,         31,  "lload_1",         None,    Refused, 0, 0) \
    X(LLOAD_2,         32,  "lload_2",         None,    Refused, 0, 0) \
    X(LLOAD_3,         33,  "lload_3",         None,    Refused, 0, 0) \
    X(FLOAD_0,         34,  "fload_0",         None,    Runs,    0, 1) \
    X(FLOAD_1,         35,  "fload_1",         None,    Runs,    0, 1) \
    X(FLOAD_2,         36,  "fload_2",         None,    Runs,    0, 1) \
    X(FLOAD_3,         37,  "fload_3",         None,    Runs,    0, 1) \
    X(DLOAD_0,         38,  "dload_0",         None,    Refused, 0, 0) \
    X(DLOAD_1,         39,  "dload_1",         None,    Refused, 0, 0) \
    X(DLOAD_2,         40,  "dload_2",         None,    Refused, 0, 0) \
    X(DLOAD_3,         41,  "dload_3",         None,    Refused, 0, 0) \
    X(ALOAD_0,         42,  "aload_0",         None,    Runs,    0, 1) \
    X(ALOAD_1,         43,  "aload_1",         None,    Runs,    0, 1) \
    X(ALOAD_2,         44,  "aload_2",         None,    Runs,    0, 1) \
    X(ALOAD_3,         45,  "aload_3",         None,    Runs,    0, 1) \
    X(IALOAD,          46,  "iaload",          None,    Runs,    2, 1) \
    X(LALOAD,          47,  "laload",          None,    Refused, 0, 0) \
    X(FALOAD,          48,  "faload",          None,    Runs,    2, 1) \
    X(DALOAD,          49,  "daload",          None,    Refused, 0, 0) \
    X(AALOAD,          50,  "aaload",          None,    Runs,    2, 1) \
    X(BALOAD,          51,  "baload",          None,    Runs,    2, 1) \
    X(CALOAD,          52,  "caload",          None,    Runs,    2, 1) \
    X(SALOAD,          53,  "saload",          None,    Runs,    2, 1) \
    X(ISTORE,          54,  "istore",          U1,      Runs,    1, 0) \
    X(LSTORE,          55,  "lstore",          U1,      Refused, 0, 0) \
    X(FSTORE,          56,  "fstore",          U1,      Runs,    1, 0) \
    X(DSTORE,          57,  "dstore",          U1,      Refused, 0, 0) \
    X(ASTORE,          58,  "astore",          U1,      Runs,    1, 0) \
    X(ISTORE_0,        59,  "istore_0",        None,    Runs,    1, 0) \
    X(ISTORE_1,        60,  "istore_1",        None,    Runs,    1, 0) \
    X(ISTORE_2,        61,  "istore_2",        None,    Runs,    1, 0) \
    X(ISTORE_3,        62,  "istore_3",        None,    Runs,    1, 0) \
    X(LSTORE_0,        63,  "lstore_0",        None,    Refused, 0, 0) \
    X(LSTORE_1,        64,  "lstore_1",        None,    Refused, 0, 0) \
    X(LSTORE_2,        65,  "lstore_2",        None,    Refused, 0, 0) \
    X(LSTORE_3,        66,  "lstore_3",        None,    Refused, 0, 0) \
    X(FSTORE_0,        67,  "fstore_0",        None,    Runs,    1, 0) \
    X(FSTORE_1,        68,  "fstore_1",        None,    Runs,    1, 0) \
    X(FSTORE_2,        69,  "fstore_2",        None,    Runs,    1, 0) \
    X(FSTORE_3,        70,  "fstore_3",        None,    Runs,    1, 0) \
    X(DSTORE_0,        71,  "dstore_0",        None,    Refused, 0, 0) \
    X(DSTORE_1,        72,  "dstore_1",        None,    Refused, 0, 0) \
    X(DSTORE_2,        73,  "dstore_2",        None,    Refused, 0, 0) \
    X(DSTORE_3,        74,  "dstore_3",        None,    Refused, 0, 0) \
    X(ASTORE_0,        75,  "astore_0",        None,    Runs,    1, 0) \
    X(ASTORE_1,        76,  "astore_1",        None,    Runs,    1, 0) \
    X(ASTORE_2,        77,  "astore_2",        None,    Runs,    1, 0) \
    X(ASTORE_3,        78,  "astore_3",        None,    Runs,    1, 0) \
    X(IASTORE,         79,  "iastore",         None,    Runs,    3, 0) \
    X(LASTORE,         80,  "lastore",         None,    Refused, 0, 0) \
    X(FASTORE,         81,  "fastore",         None,    Runs,    3, 0) \
    X(DASTORE,         82,  "dastore",         None,    Refused, 0, 0) \
    X(AASTORE,         83,  "aastore",         None,    Runs,    3, 0) \
    X(BASTORE,         84,  "bastore",         None,    Runs,    3, 0) \
    X(CASTORE,         85,  "castore",         None,    Runs,    3, 0) \
    X(SASTORE,         86,  "sastore",         None,    Runs,    3, 0) \
    X(POP,             87,  "pop",             None,    Runs,    1, 0) \
    X(POP2,            88,  "pop2",            None,    Runs,    2, 0) \
    X(DUP,             89,  "dup",             None,    Runs,    1, 2) \
    X(DUP_X1,          90,  "dup_x1",          None,    Runs,    2, 3) \
    X(DUP_X2,          91,  "dup_x2",          None,    Runs,    3, 4) \
    X(DUP2,            92,  "dup2",            None,    Runs,    2, 4) \
    X(DUP2_X1,         93,  "dup2_x1",         None,    Runs,    3, 5) \
    X(DUP2_X2,         94,  "dup2_x2",         None,    Runs,    4, 6) \
    X(SWAP,            95,  "swap",            None,    Runs,    2, 2) \
    X(IADD,            96,  "iadd",            None,    Runs,    2, 1) \
    X(LADD,            97,  "ladd",            None,    Refused, 0, 0) \
    X(FADD,            98,  "fadd",            None,    Runs,    2, 1) \
    X(DADD,            99,  "dadd",            None,    Refused, 0, 0) \
    X(ISUB,            100, "isub",            None,    Runs,    2, 1) \
    X(LSUB,            101, "lsub",            None,    Refused, 0, 0) \
    X(FSUB,            102, "fsub",            None,    Runs,    2, 1) \
    X(DSUB,            103, "dsub",            None,    Refused, 0, 0) \
    X(IMUL,            104, "imul",            None,    Runs,    2, 1) \
    X(LMUL,            105, "lmul",            None,    Refused, 0, 0) \
    X(FMUL,            106, "fmul",            None,    Runs,    2, 1) \
    X(DMUL,            107, "dmul",            None,    Refused, 0, 0) \
    X(IDIV,            108, "idiv",            None,    Runs,    2, 1) \
    X(LDIV,            109, "ldiv",            None,    Refused, 0, 0) \
    X(FDIV,            110, "fdiv",            None,    Runs,    2, 1) \
    X(DDIV,            111, "ddiv",            None,    Refused, 0, 0) \
    X(IREM,            112, "irem",            None,    Runs,    2, 1) \
    X(LREM,            113, "lrem",            None,    Refused, 0, 0) \
    X(FREM,            114, "frem",            None,    Runs,    2, 1) \
    X(DREM,            115, "drem",            None,    Refused, 0, 0) \
    X(INEG,            116, "ineg",            None,    Runs,    1, 1) \
    X(LNEG,            117, "lneg",            None,    Refused, 0, 0) \
    X(FNEG,            118, "fneg",            None,    Runs,    1, 1) \
    X(DNEG,            119, "dneg",            None,    Refused, 0, 0) \
    X(ISHL,            120, "ishl",            None,    Runs,    2, 1) \
    X(LSHL,            121, "lshl",            None,    Refused, 0, 0) \
    X(ISHR,            122, "ishr",            None,    Runs,    2, 1) \
    X(LSHR,            123, "lshr",            None,    Refused, 0, 0) \
    X(IUSHR,           124, "iushr",           None,    Runs,    2, 1) \
    X(LUSHR,           125, "lushr",           None,    Refused, 0, 0) \
    X(IAND,            126, "iand",            None,    Runs,    2, 1) \
    X(LAND,            127, "land",            None,    Refused, 0, 0) \
    X(IOR,             128, "ior",             None,    Runs,    2, 1) \
    X(LOR,             129, "lor",             None,    Refused, 0, 0) \
    X(IXOR,            130, "ixor",            None,    Runs,    2, 1) \
    X(LXOR,            131, "lxor",            None,    Refused, 0, 0) \
    X(IINC,            132, "iinc",            Iinc,    Runs,    0, 0) \
    X(I2L,             133, "i2l",             None,    Refused, 0, 0) \
    X(I2F,             134, "i2f",             None,    Runs,    1, 1) \
    X(I2D,             135, "i2d",             None,    Refused, 0, 0) \
    X(L2I,             136, "l2i",             None,    Refused, 0, 0) \
    X(L2F,             137, "l2f",             None,    Refused, 0, 0) \
    X(L2D,             138, "l2d",             None,    Refused, 0, 0) \
    X(F2I,             139, "f2i",             None,    Runs,    1, 1) \
    X(F2L,             140, "f2l",             None,    Refused, 0, 0) \
    X(F2D,             141, "f2d",             None,    Refused, 0, 0) \
    X(D2I,             142, "d2i",             None,    Refused, 0, 0) \
    X(D2L,             143, "d2l",             None,    Refused, 0, 0) \
    X(D2F,             144, "d2f",             None,    Refused, 0, 0) \
    X(I2B,             145, "i2b",             None,    Runs,    1, 1) \
    X(I2C,             146, "i2c",             None,    Runs,    1, 1) \
    X(I2S,             147, "i2s",             None,    Runs,    1, 1) \
    X(LCMP,            148, "lcmp",            None,    Refused, 0, 0) \
    X(FCMPL,           149, "fcmpl",           None,    Runs,    2, 1) \
    X(FCMPG,           150, "fcmpg",           None,    Runs,    2, 1) \
    X(DCMPL,           151, "dcmpl",           None,    Refused, 0, 0) \
    X(DCMPG,           152, "dcmpg",           None,    Refused, 0, 0) \
    X(IFEQ,            153, "ifeq",            U2,      Runs,    1, 0) \
    X(IFNE,            154, "ifne",            U2,      Runs,    1, 0) \
    X(IFLT,            155, "iflt",            U2,      Runs,    1, 0) \
    X(IFGE,            156, "ifge",            U2,      Runs,    1, 0) \
    X(IFGT,            157, "ifgt",            U2,      Runs,    1, 0) \
    X(IFLE,            158, "ifle",            U2,      Runs,    1, 0) \
    X(IF_ICMPEQ,       159, "if_icmpeq",       U2,      Runs,    2, 0) \
    X(IF_ICMPNE,       160, "if_icmpne",       U2,      Runs,    2, 0) \
    X(IF_ICMPLT,       161, "if_icmplt",       U2,      Runs,    2, 0) \
    X(IF_ICMPGE,       162, "if_icmpge",       U2,      Runs,    2, 0) \
    X(IF_ICMPGT,       163, "if_icmpgt",       U2,      Runs,    2, 0) \
    X(IF_ICMPLE,       164, "if_icmple",       U2,      Runs,    2, 0) \
    X(IF_ACMPEQ,       165, "if_acmpeq",       U2,      Runs,    2, 0) \
    X(IF_ACMPNE,       166, "if_acmpne",       U2,      Runs,    2, 0) \
    X(GOTO,            167, "goto",            U2,      Runs,    0, 0) \
    X(JSR,             168, "jsr",             U2,      Runs,    0, 1) \
    X(RET,             169, "ret",             U1,      Runs,    0, 0) \
    X(TABLESWITCH,     170, "tableswitch",     Table,   Runs,    1, 0) \
    X(LOOKUPSWITCH,    171, "lookupswitch",    Lookup,  Runs,    1, 0) \
    X(IRETURN,         172, "ireturn",         None,    Runs,    1, 0) \
    X(LRETURN,         173, "lreturn",         None,    Refused, 0, 0) \
    X(FRETURN,         174, "freturn",         None,    Runs,    1, 0) \
    X(DRETURN,         175, "dreturn",         None,    Refused, 0, 0) \
    X(ARETURN,         176, "areturn",         None,    Runs,    1, 0) \
    X(RETURN,          177, "return",          None,    Runs,    0, 0) \
    X(GETSTATIC,       178, "getstatic",       U2,      Runs,    0, 1) \
    X(PUTSTATIC,       179, "putstatic",       U2,      Runs,    1, 0) \
    X(GETFIELD,        180, "getfield",        U2,      Runs,    1, 1) \
    X(PUTFIELD,        181, "putfield",        U2,      Runs,    2, 0) \
    X(INVOKEVIRTUAL,   182, "invokevirtual",   U2,      Runs,    0, 0) \
    X(INVOKESPECIAL,   183, "invokespecial",   U2,      Runs,    0, 0) \
    X(INVOKESTATIC,    184, "invokestatic",    U2,      Runs,    0, 0) \
    X(INVOKEINTERFACE, 185, "invokeinterface", Invoke4, Runs,    0, 0) \
    X(INVOKEDYNAMIC,   186, "invokedynamic",   Invoke4, Refused, 0, 0) \
    X(NEW,             187, "new",             U2,      Runs,    0, 1) \
    X(NEWARRAY,        188, "newarray",        U1,      Runs,    1, 1) \
    X(ANEWARRAY,       189, "anewarray",       U2,      Runs,    1, 1) \
    X(ARRAYLENGTH,     190, "arraylength",     None,    Runs,    1, 1) \
    X(ATHROW,          191, "athrow",          None,    Runs,    1, 0) \
    X(CHECKCAST,       192, "checkcast",       U2,      Runs,    1, 1) \
    X(INSTANCEOF,      193, "instanceof",      U2,      Runs,    1, 1) \
    X(MONITORENTER,    194, "monitorenter",    None,    Runs,    1, 0) \
    X(MONITOREXIT,     195, "monitorexit",     None,    Runs,    1, 0) \
    X(WIDE,            196, "wide",            Wide,    Runs,    0, 0) \
    X(MULTIANEWARRAY,  197, "multianewarray",  Multi,   Runs,    0, 1) \
    X(IFNULL,          198, "ifnull",          U2,      Runs,    1, 0) \
    X(IFNONNULL,       199, "ifnonnull",       U2,      Runs,    1, 0) \
    X(GOTO_W,          200, "goto_w",          U4,      Runs,    0, 0) \
    X(JSR_W,           201, "jsr_w",           U4,      Runs,    0, 1) \
    X(BREAKPOINT,      202, "breakpoint",      Invalid, Refused, 0, 0)

// The opcodes after breakpoint, which no class file holds.
#define VYLA_JAVA_UNASSIGNED_OPCODES(X) \
    X(203) X(204) X(205) X(206) X(207) X(208) X(209) X(210) X(211) X(212) \
    X(213) X(214) X(215) X(216) X(217) X(218) X(219) X(220) X(221) X(222) \
    X(223) X(224) X(225) X(226) X(227) X(228) X(229) X(230) X(231) X(232) \
    X(233) X(234) X(235) X(236) X(237) X(238) X(239) X(240) X(241) X(242) \
    X(243) X(244) X(245) X(246) X(247) X(248) X(249) X(250) X(251) X(252) \
    X(253) X(254) X(255)

// Each row becomes NAME = code, so the enum values equal the opcode bytes and can index Opcodes
// directly; codes 203 to 255 have no enumerator.
enum Opcode : uint8_t {
// Only NAME and code are used; this expansion drops the other columns.
#define VYLA_JAVA_OPCODE_ENUM(NAME, code, name, shape, runs, pops, pushes) NAME = code,
    VYLA_JAVA_OPCODES(VYLA_JAVA_OPCODE_ENUM)
#undef VYLA_JAVA_OPCODE_ENUM
};

// One row of the Opcodes table; its default member values describe any code the list does not
// name.
struct OpcodeInfo {
    // The fallback name for the unlisted codes 203 to 255; breakpoint is listed and keeps its own
    // name.
    const char *name = "impdep";
    Shape shape = Invalid;
    // False by default, so every unlisted code is unsupported as well as Invalid in shape.
    bool runs = false;
    // Counted in operand-stack words; both are 0 for refused opcodes and for the invokes and
    // multianewarray, whose effect depends on their operands.
    int8_t pops = 0, pushes = 0;
};

// Built at compile time by an immediately invoked lambda; with 256 entries any uint8_t is a valid
// index, so the lookup helpers need no bounds check.
inline constexpr std::array<OpcodeInfo, 256> Opcodes = [] {
    // Value-initialisation gives every element OpcodeInfo's defaults before the listed rows are
    // written over them.
    std::array<OpcodeInfo, 256> table{};
// Each row overwrites the slot at its code; a repeated code would silently keep the later row, and
// ListedInOrder turns that into a compile error.
#define VYLA_JAVA_OPCODE_INFO(NAME, code, name, shape, runs, pops, pushes) table[code] = {name, shape, runs, pops, pushes};
    VYLA_JAVA_OPCODES(VYLA_JAVA_OPCODE_INFO)
#undef VYLA_JAVA_OPCODE_INFO
    return table;
}();

// The interpreter's label table is positional: the list runs in opcode order
// without a gap, and the unassigned ones follow it to 255.
constexpr bool ListedInOrder()
{
    // The code the next row is expected to carry, starting at 0 and advancing once per row.
    int next = 0;
    bool inOrder = true;
// The check fails when a row's code differs from its position; e.g. dropping the laload row makes
// faload's 48 meet an expected 47.
#define VYLA_JAVA_OPCODE_NEXT(NAME, code, name, shape, runs, pops, pushes) inOrder = inOrder && code == next++;
    VYLA_JAVA_OPCODES(VYLA_JAVA_OPCODE_NEXT)
#undef VYLA_JAVA_OPCODE_NEXT
#define VYLA_JAVA_UNASSIGNED_NEXT(code) inOrder = inOrder && code == next++;
    VYLA_JAVA_UNASSIGNED_OPCODES(VYLA_JAVA_UNASSIGNED_NEXT)
#undef VYLA_JAVA_UNASSIGNED_NEXT
    return inOrder && next == 256;
}
// Breaks the build if the list is reordered, has a gap or a duplicate, or does not end at 255
// together with the unassigned list.
static_assert(ListedInOrder());

// Gives "impdep" for 203 to 255.
constexpr const char *Name(uint8_t opcode) { return Opcodes[opcode].name; }
// Gives Invalid for breakpoint and for 203 to 255.
constexpr Shape ShapeOf(uint8_t opcode) { return Opcodes[opcode].shape; }
// True for the refused rows, breakpoint included, and for every unlisted code, whose runs field
// stays false.
constexpr bool IsUnsupported(uint8_t opcode) { return !Opcodes[opcode].runs; }

// The bytes of an instruction of a shape, 0 when they depend on the
// operands (switches). A wide instruction is 6 bytes as wide iinc and 4 as
// any other.
constexpr uint32_t WideIincLength = 6, WideLength = 4;
// Lengths count the opcode byte; e.g. U2 is the opcode plus a 16-bit word, 1 + 2 = 3, and Multi is
// 1 + 2 + 1 = 4.
constexpr uint32_t ShapeLength(Shape shape)
{
    switch (shape) {
    case None: return 1;
    case U1: return 2;
    case U2: return 3;
    case Iinc: return 3;
    case Invoke4: return 5;
    case Multi: return 4;
    case U4: return 5;
    // Gives the wide iinc length, 6: wide, iinc, a 16-bit index and a 16-bit constant. A caller
    // sizing a wide load, store or ret must use WideLength, 4, instead.
    case Wide: return WideIincLength;
    // Table, Lookup and Invalid all land here.
    default: return 0;
    }
}

// The whole instruction's bytes, 0 when it depends on the operands
// (switches) or the opcode is refused; wide counts as wide iinc, the only
// wide form the VM runs.
constexpr uint32_t FixedLength(uint8_t opcode) { return Opcodes[opcode].runs ? ShapeLength(Opcodes[opcode].shape) : 0; }

// The switches' operands, from the first 4-aligned byte after the opcode
// (aligned in the image as in the class file): 32-bit words.
namespace TableSwitch {
// Byte offsets from the aligned start; the i-th jump sits at Jumps + i * JumpSize. E.g. low 5 and
// high 7 give 3 jumps, so the operands take FixedWords + 3 = 6 words, 24 bytes.
constexpr uint32_t Default = 0, Low = 4, High = 8, Jumps = 12, JumpSize = 4;
// Adding high - low + 1 jump words gives the operand word count.
constexpr uint32_t FixedWords = 3; // default, low, high
} // namespace TableSwitch
namespace LookupSwitch {
// Only the pair count's low 16 bits count.
constexpr uint32_t Default = 0, PairCount = 4, Pairs = 8, PairSize = 8, PairMatch = 0, PairJump = 4;
// Pair i's match is at Pairs + i * PairSize + PairMatch and its jump at Pairs + i * PairSize +
// PairJump; 3 pairs make FixedWords + 3 * WordsPerPair = 8 words, 32 bytes.
constexpr uint32_t FixedWords = 2, WordsPerPair = 2; // default, count; match, jump
// Applied to the pair-count word; e.g. 0x00010002 masks to 2 pairs.
constexpr uint32_t PairCountMask = 0xFFFF;
} // namespace LookupSwitch

} // namespace jimage::op
