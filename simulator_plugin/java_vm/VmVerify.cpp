// Load-time verification of a linked image. After it, the interpreter runs
// the image without checking pc, stack depth, operand lengths, branch
// targets or constant-pool kinds: every method the image can reach has been
// walked here, with every path's operand-stack depth.
#include "simulator_plugin/java_vm/VmCore.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace simvm {

namespace {

enum Op : uint8_t {
    NOP = 0, ACONST_NULL = 1, ICONST_M1 = 2, ICONST_5 = 8, FCONST_0 = 11, FCONST_2 = 13, BIPUSH = 16, SIPUSH = 17,
    LDC = 18, LDC_W = 19, ILOAD = 21, FLOAD = 23, ALOAD = 25, ILOAD_0 = 26, ILOAD_3 = 29, FLOAD_0 = 34, ALOAD_3 = 45,
    IALOAD = 46, FALOAD = 48, AALOAD = 50, BALOAD = 51, CALOAD = 52, SALOAD = 53, ISTORE = 54, FSTORE = 56,
    ASTORE = 58, ISTORE_0 = 59, ISTORE_3 = 62, FSTORE_0 = 67, ASTORE_3 = 78, IASTORE = 79, FASTORE = 81,
    AASTORE = 83, BASTORE = 84, CASTORE = 85, SASTORE = 86, POP = 87, POP2 = 88, DUP = 89, DUP_X1 = 90,
    DUP_X2 = 91, DUP2 = 92, DUP2_X1 = 93, DUP2_X2 = 94, SWAP = 95, IINC = 132, I2F = 134, F2I = 139, I2B = 145,
    I2S = 147, FCMPL = 149, FCMPG = 150, IFEQ = 153, IF_ACMPNE = 166, GOTO = 167, JSR = 168, RET = 169,
    TABLESWITCH = 170, LOOKUPSWITCH = 171, IRETURN = 172, FRETURN = 174, ARETURN = 176, RETURN = 177,
    GETSTATIC = 178, PUTSTATIC = 179, GETFIELD = 180, PUTFIELD = 181, INVOKEVIRTUAL = 182, INVOKESPECIAL = 183,
    INVOKESTATIC = 184, INVOKEINTERFACE = 185, NEW = 187, NEWARRAY = 188, ANEWARRAY = 189, ARRAYLENGTH = 190,
    ATHROW = 191, CHECKCAST = 192, INSTANCEOF = 193, MONITORENTER = 194, MONITOREXIT = 195, WIDE = 196,
    MULTIANEWARRAY = 197, IFNULL = 198, IFNONNULL = 199, GOTO_W = 200, JSR_W = 201,
};

// Fixed length (0 = variable or not supported), pops, pushes; -1 pops =
// not a supported opcode.
struct OpInfo {
    int8_t length;
    int8_t pops;
    int8_t pushes;
};

// Maps an opcode to its fixed byte length and operand-stack effect. Code uses it twice: once to
// find instruction boundaries and once to step depths along each path. No long or double opcode is
// listed, so every stack value is one slot. That is why the two-value dup forms count as plain
// entries: DUP2 pops 2 and pushes 4.
OpInfo Info(uint8_t op)
{
    if (op == NOP)
        return {1, 0, 0};
    // Pushes of a null or a small constant: one opcode byte, no operand, one value pushed.
    if (op == ACONST_NULL || (op >= ICONST_M1 && op <= ICONST_5) || (op >= FCONST_0 && op <= FCONST_2))
        return {1, 0, 1};
    if (op == BIPUSH || op == LDC)
        return {2, 0, 1};
    if (op == SIPUSH || op == LDC_W)
        return {3, 0, 1};
    if (op == ILOAD || op == FLOAD || op == ALOAD)
        return {2, 0, 1};
    // The numbered _0.._3 forms of each load carry the local index in the opcode itself, so they
    // have no operand byte.
    if ((op >= ILOAD_0 && op <= ILOAD_3) || (op >= FLOAD_0 && op <= FLOAD_0 + 3) || (op >= 42 && op <= ALOAD_3))
        return {1, 0, 1};
    // Array loads pop an array reference and an index, then push the element.
    if (op == IALOAD || op == FALOAD || (op >= AALOAD && op <= SALOAD))
        return {1, 2, 1};
    if (op == ISTORE || op == FSTORE || op == ASTORE)
        return {2, 1, 0};
    if ((op >= ISTORE_0 && op <= ISTORE_3) || (op >= FSTORE_0 && op <= FSTORE_0 + 3) || (op >= 75 && op <= ASTORE_3))
        return {1, 1, 0};
    // Array stores pop the array, the index and the value.
    if (op == IASTORE || op == FASTORE || (op >= AASTORE && op <= SASTORE))
        return {1, 3, 0};
    switch (op) {
    case POP: return {1, 1, 0};
    case POP2: return {1, 2, 0};
    case DUP: return {1, 1, 2};
    case DUP_X1: return {1, 2, 3};
    case DUP_X2: return {1, 3, 4};
    case DUP2: return {1, 2, 4};
    case DUP2_X1: return {1, 3, 5};
    case DUP2_X2: return {1, 4, 6};
    case SWAP: return {1, 2, 2};
    default: break;
    }
    // int and float arithmetic: add, sub, mul, div, rem (i and f forms)
    if (op >= 96 && op <= 115 && (op % 4 == 0 || op % 4 == 2))
        return {1, 2, 1};
    if (op == 116 || op == 118) // ineg, fneg
        return {1, 1, 1};
    // Further two-operand int opcodes, listed by number; each pops two values and pushes one.
    if (op == 120 || op == 122 || op == 124 || op == 126 || op == 128 || op == 130)
        return {1, 2, 1};
    if (op == IINC)
        return {3, 0, 0};
    if (op == I2F || op == F2I || (op >= I2B && op <= I2S))
        return {1, 1, 1};
    if (op == FCMPL || op == FCMPG)
        return {1, 2, 1};
    // The six compare-with-zero branches pop one value; the following range of compare-two
    // branches pops two.
    if (op >= IFEQ && op <= IFEQ + 5)
        return {3, 1, 0};
    if (op >= IFEQ + 6 && op <= IF_ACMPNE)
        return {3, 2, 0};
    switch (op) {
    case GOTO: return {3, 0, 0};
    case JSR: return {3, 0, 1};
    case RET: return {2, 0, 0};
    case TABLESWITCH:
    // Length 0 marks a variable length. Code computes it from the alignment padding and the entry
    // count.
    case LOOKUPSWITCH: return {0, 1, 0};
    case IRETURN:
    case FRETURN:
    case ARETURN: return {1, 1, 0};
    case RETURN: return {1, 0, 0};
    case GETSTATIC: return {3, 0, 1};
    case PUTSTATIC: return {3, 1, 0};
    case GETFIELD: return {3, 1, 1};
    case PUTFIELD: return {3, 2, 0};
    case INVOKEVIRTUAL:
    case INVOKESPECIAL:
    // The zero pops and pushes here are placeholders. Code replaces them with the target method's
    // argument count (plus the receiver) and its value flag.
    case INVOKESTATIC: return {3, 0, 0};
    case INVOKEINTERFACE: return {5, 0, 0};
    case NEW: return {3, 0, 1};
    case NEWARRAY: return {2, 1, 1};
    case ANEWARRAY: return {3, 1, 1};
    case ARRAYLENGTH: return {1, 1, 1};
    case ATHROW: return {1, 1, 0};
    case CHECKCAST:
    case INSTANCEOF: return {3, 1, 1};
    case MONITORENTER:
    case MONITOREXIT: return {1, 1, 0};
    // Six bytes is the wide-iinc form: wide, iinc, a 16-bit index and a 16-bit increment. Code
    // accepts WIDE only in front of IINC.
    case WIDE: return {6, 0, 0};
    // Pops are replaced in Code by the dimension byte.
    case MULTIANEWARRAY: return {4, 0, 1};
    case IFNULL:
    case IFNONNULL: return {3, 1, 0};
    case GOTO_W: return {5, 0, 0};
    case JSR_W: return {5, 0, 1};
    // Pops of -1 reject the opcode in Code's first pass.
    default: return {0, -1, 0};
    }
}

// Walks an image from its header through every class and method it can reach. Classes and methods
// are queued as they are found and drained by Run. The caches `classes` and `methods` keep each
// offset from being queued twice, which makes the drain finish. Its results are written into the
// caller's layout, jsr map and reason string.
class Verifier {
public:
    Verifier(const std::vector<uint8_t> &image, uint32_t imageAddress, ImageLayout &layout,
             std::vector<uint8_t> &jsrReturn, std::string *why)
        : im(image), n(uint32_t(image.size())), base(imageAddress), L(layout), jsr(jsrReturn), why_(why)
    {
    }

    // Returns false on the first failure, with the reason stored by Fail. The layout may already
    // be partly filled when it fails.
    bool Run()
    {
        // 124 bytes covers the header words up to offset 112 plus the first class-table entry at
        // 120.
        if (n < 124 || U32(0) != 0xCAFEBABE)
            return Fail("header");
        L.size = n;
        // These header words are read without checks here; each is validated below before it is
        // used.
        L.staticsSize = U32(64);
        L.exceptionTable = U32(68);
        L.mainMethod = U32(72);
        L.threadClass = U32(76);
        L.rootClass = U32(80);
        L.arrayIface1 = U32(84);
        L.arrayIface2 = U32(88);
        L.stringClass = U32(92);
        L.classCount = U32(108);
        L.frameNeed = U16(112);
        L.literals.clear();
        // Every frame slot lies at a multiple of the slot size below the
        // heap's end: a need that is no multiple of 4 misaligns them all.
        // The main method's argument needs one word; the linker's cap keeps
        // a slot within 16 bits.
        if ((L.frameNeed & 3) || L.frameNeed < 4 || L.frameNeed > kMaxFrameNeed)
            return Fail("frame need");
        // The class table of 4-byte entries starts at 120 and must fit in the image. With n = 200
        // at most (200 - 120) / 4 = 20 classes are allowed. Since n >= 124, the subtraction cannot
        // wrap.
        if (L.classCount > (n - 120) / 4 || L.classCount == 0)
            return Fail("class count");
        // One byte per image offset, all cleared; Code sets the byte at each offset that follows a
        // jsr.
        jsr.assign(n, 0);
        // Where each class's records end: the next class record or the
        // image's end. Every record a class owns lies in between.
        for (uint32_t i = 0; i < L.classCount; ++i)
            if (const uint32_t c = U32(120 + 4 * i))
                starts.push_back(c);
        // Owned relies on this ascending order for its binary search.
        std::sort(starts.begin(), starts.end());
        for (uint32_t i = 0; i < L.classCount; ++i) {
            const uint32_t c = U32(120 + 4 * i);
            // Zero table entries are skipped; every non-zero one must be a real class record, not
            // an array descriptor.
            if (c && !Class(c, false))
                return false;
        }
        // The VM relies on these five classes directly, so each must be a class record. Class
        // caches results, so a class already checked above costs nothing.
        for (uint32_t c : {L.threadClass, L.rootClass, L.arrayIface1, L.arrayIface2, L.stringClass})
            if (!Class(c, false))
                return false;
        // Type tests stop at class number 0 and take the array interfaces
        // as interfaces.
        if (U16(L.rootClass + 2) != 0 || U32(L.rootClass + 12) != 0)
            return Fail("root class");
        // Both array interfaces must carry the 0x0200 bit in their first halfword, which the type
        // tests read.
        if (!(U16(L.arrayIface1) & 0x0200) || !(U16(L.arrayIface2) & 0x0200))
            return Fail("array interfaces");
        // The instance size in bytes at +4 gives the slot count: a size of 12 allows field slots 0
        // to 2.
        const uint32_t stringSlots = U32(L.stringClass + 4) / 4;
        uint16_t *fields[3] = {&L.stringValue, &L.stringCount, &L.stringOffset};
        for (int i = 0; i < 3; ++i) {
            // Header words at 96, 100 and 104 point to the three field entries. Each entry must be
            // aligned, lie inside the String class's own records, and name a slot within the
            // instance.
            const uint32_t e = U32(96 + 4 * i);
            if ((e & 3) || !Owned(L.stringClass, e, 2) || (U16(e) & 0xFFF) >= stringSlots)
                return Fail("string field");
            *fields[i] = U16(e) & 0xFFF;
        }
        // The table's count is checked at start; its structure here.
        const uint32_t et = L.exceptionTable;
        // Eleven entries always fit; a count other than 11 ends the start.
        if ((et & 3) || !Fits(et, 48))
            return Fail("exception class table");
        // With 11 entries, each must be a class with at least two methods. Method-table entry 1
        // must be a bytecode instance method taking one argument.
        if (U32(et) == 11) {
            for (int k = 0; k < 11; ++k) {
                const uint32_t c = U32(et + 4 + 4 * k);
                if (!Class(c, false) || U16(c + 24) < 2)
                    return Fail("exception class");
                uint32_t ctor = 0;
                if (!TableMethod(c, 1, ctor) || !Entered(ctor) || im[ctor + 10] != 1 || (U16(ctor + 4) & kAccStatic))
                    return Fail("exception constructor");
            }
        }
        // A thread class with methods may leave entry 0 zero. If entry 0 is set, it must be a
        // bytecode instance method with no arguments.
        if (U16(L.threadClass + 24) >= 1) {
            uint32_t ctor = 0;
            // TableMethod has already recorded the reason.
            if (!TableMethod(L.threadClass, 0, ctor))
                return false;
            if (ctor && (!Entered(ctor) || im[ctor + 10] != 0 || (U16(ctor + 4) & kAccStatic)))
                return Fail("thread constructor");
        }
        const uint32_t m = L.mainMethod;
        // main must be static bytecode taking exactly one argument.
        if (!Entered(m) || !(U16(m + 4) & kAccStatic) || im[m + 10] != 1)
            return Fail("main method");
        // Class bodies are drained before method code. Each step may queue more classes or
        // methods, and every offset is queued at most once.
        while (!classQueue.empty() || !methodQueue.empty()) {
            if (!classQueue.empty()) {
                const uint32_t c = classQueue.back();
                classQueue.pop_back();
                if (!ClassBody(c))
                    return false;
            } else {
                const uint32_t mm = methodQueue.back();
                methodQueue.pop_back();
                if (!Code(mm))
                    return false;
            }
        }
        // Every class and method reachable from the header and the special entries has passed.
        return true;
    }

private:
    // Keeps only the first reason, because a later failure is usually a consequence of the first.
    // It returns false so callers can write `return Fail(...)`.
    bool Fail(const char *what)
    {
        if (why_ && why_->empty())
            *why_ = what;
        return false;
    }
    // Written as len <= n - off, with off <= n checked first, so no sum can overflow. With n =
    // 100, off = 96 and len = 8, the test is 8 <= 4, which fails.
    bool Fits(uint64_t off, uint64_t len) const { return off <= n && len <= n - off; }
    // Whether [off, off + len) lies behind class c's fixed part and before
    // the next class record.
    bool Owned(uint32_t c, uint64_t off, uint64_t len) const
    {
        // The first class start strictly above c bounds c's records; the last class owns
        // everything up to the image's end.
        const auto next = std::upper_bound(starts.begin(), starts.end(), c);
        const uint64_t end = next == starts.end() ? n : *next;
        // The 36 skipped bytes are the class record's fixed part, which no owned record may
        // overlap.
        return off >= uint64_t(c) + 36 && off <= end && len <= end - off;
    }
    // Method offset of entry `index` of a checked class's method table,
    // once the table itself has been checked.
    bool TableMethod(uint32_t c, uint32_t index, uint32_t &method)
    {
        // The method count is the halfword at +24 and the table offset the word at +28. Entries
        // are 8 bytes, with the method offset in the second word; a zero method offset is passed
        // back for the caller to judge.
        const uint32_t count = U16(c + 24), table = U32(c + 28);
        if (index >= count || (table & 3) || !Owned(c, table, 8ull * count))
            return Fail("method table");
        method = U32(table + 8 * index + 4);
        return true;
    }
    // Neither reader checks bounds; each offset must already be covered by Fits or Owned.
    uint32_t U32(uint32_t off) const { return Le32(im.data() + off); }
    uint16_t U16(uint32_t off) const { return Le16(im.data() + off); }

    // A class record (or, when allowed, an array type descriptor).
    bool Class(uint32_t c, bool descriptorAllowed)
    {
        auto it = classes.find(c);
        if (it != classes.end())
            return it->second || descriptorAllowed;
        if (c == 0 || (c & 3) || !Fits(c, 8))
            return Fail("class offset");
        // The high bit of the first halfword marks an array type descriptor rather than a class
        // record.
        if (U16(c) & 0x8000) {
            classes[c] = false;
            if (!descriptorAllowed)
                return Fail("descriptor where a class belongs");
            const uint16_t type = U16(c + 2);
            // Type 100 is an array of a class type; its element at +4 must be a class record, not
            // another descriptor.
            if (type == 100)
                return Class(U32(c + 4), false);
            // The remaining element types are the same primitive set NEWARRAY accepts.
            if (type != 4 && type != 5 && type != 6 && type != 8 && type != 9 && type != 10)
                return Fail("array type");
            return true;
        }
        // A class record is where the class table says its number is.
        if (!Fits(c, 36) || U16(c + 2) >= L.classCount || U32(120 + 4 * U16(c + 2)) != c || (U32(c + 4) & 3) ||
            U32(c + 4) > 4 * 4096)
            return Fail("class record");
        // Cached before the chain walk. Superclasses are only shape-checked here and are fully
        // checked later by ClassBody.
        classes[c] = true;
        // The superclass chain must end within the class count.
        uint32_t s = U32(c + 12);
        // More than classCount links can only mean a cycle or a chain through non-classes. For
        // example, with 3 classes the walk fails on its fifth link.
        for (uint32_t steps = 0; s; ++steps) {
            if (steps > L.classCount || (s & 3) || !Fits(s, 36) || (U16(s) & 0x8000))
                return Fail("superclass chain");
            s = U32(s + 12);
        }
        classQueue.push_back(c);
        return true;
    }

    // Finishes a queued class: its superclass, its interfaces, the two methods the VM enters
    // itself, and every method-table entry. Any new classes and methods found are queued.
    bool ClassBody(uint32_t c)
    {
        if (U32(c + 12) && !Class(U32(c + 12), false))
            return false;
        if (const uint32_t list = U32(c + 8)) {
            if ((list & 3) || !Owned(c, list, 4))
                return Fail("interface list");
            // The interface count is the low halfword of the list's first word; 4-byte class
            // offsets follow it.
            const uint32_t count = U32(list) & 0xFFFF;
            if (!Owned(c, list + 4ull, 4ull * count))
                return Fail("interface list");
            for (uint32_t i = 0; i < count; ++i)
                if (!Class(U32(list + 4 + 4 * i), false))
                    return false;
        }
        // The VM enters these by its own choice, without the checks of a
        // call: a thread body as an instance method taking nothing (an
        // abstract one is refused when the thread starts, as an abstract
        // class may declare it), a static initialiser as a static method
        // taking nothing, both as bytecode.
        if (const uint32_t body = U32(c + 16)) {
            // Method is used here rather than Entered, because an abstract thread body is allowed
            // at this stage.
            if (!Method(body) || (U16(body + 4) & (kAccNative | kAccStatic)) || im[body + 10] != 0)
                return Fail("thread body");
        }
        if (const uint32_t clinit = U32(c + 20)) {
            if (!Entered(clinit) || !(U16(clinit + 4) & kAccStatic) || im[clinit + 10] != 0)
                return Fail("static initialiser");
        }
        // Method-table entries of zero are skipped.
        for (uint32_t i = 0, count = U16(c + 24); i < count; ++i) {
            uint32_t m = 0;
            if (!TableMethod(c, i, m))
                return false;
            if (m && !Method(m))
                return false;
        }
        return true;
    }

    // Checks a method record: +0 its class, +4 flags, +6 local bytes, +10 argument count, +12 code
    // length, +16 code, then the exception table. Only bytecode methods are queued for Code.
    bool Method(uint32_t m)
    {
        if (methods.count(m))
            return true;
        if (m == 0 || (m & 3) || !Fits(m, 16))
            return Fail("method record");
        if (!Class(U32(m), false))
            return false;
        // A method record must lie among its own class's records.
        if (!Owned(U32(m), m, 16))
            return Fail("method record outside its class");
        const uint16_t flags = U16(m + 4);
        // Checked whatever the flags: a frame's operand stack starts behind
        // its locals, whoever pushed the frame.
        const uint32_t locals = U16(m + 6);
        // Local bytes are word-multiples and at most frameNeed, so Code's room for the operand
        // stack is never negative.
        if ((locals & 3) || locals > L.frameNeed)
            return Fail("method locals");
        if (!(flags & (kAccNative | kAccAbstract))) {
            // Instance methods get one more word for the receiver. An instance method with 2
            // arguments needs 12 local bytes.
            const uint32_t args = im[m + 10] + ((flags & kAccStatic) ? 0u : 1u);
            if (args * 4 > locals)
                return Fail("method locals");
            const uint32_t len = U16(m + 12);
            // The extra 4 bytes are the exception-table count word that follows the code.
            if (len == 0 || !Owned(U32(m), m + 16ull, len + 4ull))
                return Fail("code off the image");
            if (!Owned(U32(m), m + 20ull + len, 8ull * U32(m + 16 + len)))
                return Fail("exception table off the image");
            methodQueue.push_back(m);
        }
        // Recorded after queueing; a second visit stops at the count check above.
        methods.insert(m);
        return true;
    }

    // A method the VM runs as bytecode without a call's checks of its
    // flags: neither native nor abstract.
    bool Entered(uint32_t m)
    {
        if (!Method(m))
            return false;
        return (U16(m + 4) & (kAccNative | kAccAbstract)) ? Fail("native or abstract method the VM enters") : true;
    }

    // Switch operands start at a 4-byte boundary of the absolute address, not of the code offset.
    // With base 0x1000, code 0x52 and pc 3, abs is 0x1056, the padding is 2, and the result is 6.
    uint32_t Align(uint32_t codeStart, uint32_t pc) const
    {
        const uint32_t abs = base + codeStart + pc + 1;
        return pc + 1 + ((4 - (abs & 3)) & 3);
    }

    // Two passes over one method. The first marks instruction boundaries and checks operand
    // lengths. The second walks every path from pc 0 and from each handler with a fixed depth per
    // pc, checking operands, returns and branches.
    bool Code(uint32_t m)
    {
        const uint32_t code = m + 16, len = U16(m + 12);
        const uint16_t flags = U16(m + 4);
        const uint32_t locals = U16(m + 6) / 4;
        // Operand-stack words left after the locals: frameNeed 64 and 16 local bytes give 12.
        const int room = int((L.frameNeed - U16(m + 6)) / 4);
        const uint8_t *c = im.data() + code;
        // The extra slot marks the code's end as a boundary, for exception ranges.
        std::vector<uint8_t> start(len + 1, 0);
        std::vector<uint32_t> lengths(len, 0);
        // Instruction boundaries.
        for (uint32_t pc = 0; pc < len;) {
            const uint8_t op = c[pc];
            OpInfo info = Info(op);
            if (info.pops < 0)
                return Fail("opcode");
            uint64_t l = uint64_t(info.length);
            if (op == WIDE) {
                if (pc + 1 >= len || c[pc + 1] != IINC)
                    return Fail("wide");
            } else if (op == TABLESWITCH) {
                // The default target, low and high take 12 bytes after the padding.
                const uint32_t a = Align(code, pc);
                if (uint64_t(a) + 12 > len)
                    return Fail("switch");
                const int32_t low = int32_t(Le32(c + a + 4)), high = int32_t(Le32(c + a + 8));
                // The cap bounds the jump table at 32768 entries.
                if (high < low || int64_t(high) - low > 32767)
                    return Fail("tableswitch range");
                // Padding plus the 12-byte header plus one 4-byte target per value. With low 0 and
                // high 2, that is 3 targets, or 12 bytes.
                l = a - pc + 12 + 4ull * uint64_t(int64_t(high) - low + 1);
            } else if (op == LOOKUPSWITCH) {
                const uint32_t a = Align(code, pc);
                if (uint64_t(a) + 8 > len)
                    return Fail("switch");
                // The pair count is taken from its low 16 bits only; each pair is 8 bytes.
                l = a - pc + 8 + 8ull * (Le32(c + a + 4) & 0xFFFF);
            }
            // l is 64-bit, so the sum cannot wrap.
            if (pc + l > len)
                return Fail("instruction off the code");
            start[pc] = 1;
            lengths[pc] = uint32_t(l);
            pc += uint32_t(l);
        }
        start[len] = 1; // a range may end at the code's end
        // Offsets count from the branching opcode. A target must be an instruction start strictly
        // before len, so the end marker is never a target.
        auto target = [&](uint32_t pc, int32_t rel, uint32_t &to) {
            const int64_t t = int64_t(pc) + rel;
            if (t < 0 || t >= int64_t(len) || !start[size_t(t)])
                return Fail("branch target");
            to = uint32_t(t);
            return true;
        };
        // Exception table.
        const uint32_t table = code + len;
        const uint32_t entries = U32(table);
        std::vector<uint32_t> handlers;
        for (uint32_t i = 0; i < entries; ++i) {
            const uint32_t e = table + 4 + 8 * i;
            // Each 8-byte entry holds the start, end, handler pc and catch type; type 0xFFFF
            // catches anything and names no class.
            const uint32_t s = U16(e), en = U16(e + 2), h = U16(e + 4), type = U16(e + 6);
            // The end may equal len through the end marker, but the handler must be a real
            // instruction.
            if (s >= en || en > len || !start[s] || !start[en] || h >= len || !start[h])
                return Fail("handler range");
            if (type != 0xFFFF && !CpClass(U32(m), type, false))
                return false;
            handlers.push_back(h);
        }
        // Depths on every path.
        std::vector<int> depth(len, -1);
        std::vector<uint32_t> work;
        // One depth shared by every jsr and ret in the method.
        int jsrDepth = -1;
        // The first visit records the depth and queues the pc. Later visits must match it, so each
        // pc is queued once and the walk ends.
        auto reach = [&](uint32_t pc, int d) {
            if (d < 0 || d > room)
                return Fail("operand stack depth");
            if (depth[pc] == -1) {
                depth[pc] = d;
                work.push_back(pc);
                return true;
            }
            return depth[pc] == d ? true : Fail("stack depth differs between paths");
        };
        if (!reach(0, 0))
            return false;
        // A handler starts with only the thrown object on the stack.
        for (uint32_t h : handlers)
            if (!reach(h, 1))
                return false;
        while (!work.empty()) {
            const uint32_t pc = work.back();
            work.pop_back();
            const uint8_t op = c[pc];
            const uint8_t *p = c + pc + 1;
            const OpInfo info = Info(op);
            int d = depth[pc];
            int pops = info.pops, pushes = info.pushes;
            bool falls = true;
            const uint32_t cls = U32(m);
            uint32_t to = 0;
            // Operands.
            if (op == ILOAD || op == FLOAD || op == ALOAD || op == ISTORE || op == FSTORE || op == ASTORE ||
                op == RET) {
                if (p[0] >= locals)
                    return Fail("local index");
            } else if (op >= ILOAD_0 && op <= ALOAD_3) {
                // Each load and store group begins a multiple of four opcodes after its first
                // form, so the remainder is the local index.
                if (uint32_t((op - ILOAD_0) % 4) >= locals)
                    return Fail("local index");
            } else if (op >= ISTORE_0 && op <= ASTORE_3) {
                if (uint32_t((op - ISTORE_0) % 4) >= locals)
                    return Fail("local index");
            } else if (op == IINC) {
                if (p[0] >= locals)
                    return Fail("local index");
            } else if (op == WIDE) {
                // p[0] is the IINC byte; the 16-bit local index follows it.
                if (Le16(p + 1) >= locals)
                    return Fail("local index");
            } else if (op == LDC || op == LDC_W) {
                if (!CpConstant(cls, op == LDC ? p[0] : Le16(p)))
                    return false;
            } else if (op == GETSTATIC || op == PUTSTATIC) {
                const uint32_t e = CpOffset(cls, Le16(p));
                // Low 12 bits give the static slot, whose word must fit in the statics. A size of
                // 16 allows slots 0 to 3.
                if (e == ~0u || !Fits(e, 2) || 4ull * (U16(e) & 0xFFF) + 4 > L.staticsSize)
                    return Fail("static slot");
            } else if (op == GETFIELD || op == PUTFIELD) {
                // Only that the entry's first halfword lies in the image is tested here.
                const uint32_t e = CpOffset(cls, Le16(p));
                if (e == ~0u || !Fits(e, 2))
                    return Fail("field entry");
            } else if (op >= INVOKEVIRTUAL && op <= INVOKEINTERFACE) {
                const uint32_t t = CpOffset(cls, Le16(p));
                if (t == ~0u || !Method(t))
                    return Fail("method entry");
                // The invoke's effect comes from the target record: its arguments plus a receiver
                // unless static, and one pushed value when the target has the value flag.
                pops = im[t + 10] + (op == INVOKESTATIC ? 0 : 1);
                pushes = (U16(t + 4) & kAccValue) ? 1 : 0;
            } else if (op == NEW) {
                if (!CpClass(cls, Le16(p), false))
                    return false;
            } else if (op == ANEWARRAY || op == CHECKCAST || op == INSTANCEOF) {
                if (!CpClass(cls, Le16(p), true))
                    return false;
                // An array's dimension count has one byte: one more level
                // around an entry that already has 255 would read as one.
                if (op == ANEWARRAY) {
                    // CpClass has already shown this entry is in range.
                    const uint32_t t = CpOffset(cls, Le16(p));
                    if ((U16(t) & 0x8000) && (U16(t) & 0xFF) == 0xFF)
                        return Fail("anewarray");
                }
            } else if (op == MULTIANEWARRAY) {
                const uint32_t t = CpOffset(cls, Le16(p));
                // The dimension byte must be non-zero. When the descriptor's low byte gives a
                // dimension count, it may not be exceeded.
                if (t == ~0u || !Class(t, true) || !(U16(t) & 0x8000) || p[2] == 0 ||
                    ((U16(t) & 0xFF) && p[2] > (U16(t) & 0xFF)))
                    return Fail("multianewarray");
                // All dimension counts are popped; one array reference is pushed.
                pops = p[2];
            } else if (op == NEWARRAY) {
                if (p[0] != 4 && p[0] != 5 && p[0] != 6 && p[0] != 8 && p[0] != 9 && p[0] != 10)
                    return Fail("newarray type");
            }
            // A value return needs the value flag and a plain RETURN needs its absence, so
            // callers' push counts from the flag stay right.
            if (op == IRETURN || op == FRETURN || op == ARETURN) {
                if (!(flags & kAccValue))
                    return Fail("return kind");
            } else if (op == RETURN && (flags & kAccValue)) {
                return Fail("return kind");
            }
            if (d < pops)
                return Fail("operand stack underflow");
            d = d - pops + pushes;
            if (d > room)
                return Fail("operand stack overflow");
            // Successors.
            switch (op) {
            case GOTO:
            case GOTO_W:
                if (!target(pc, op == GOTO ? int16_t(Le16(p)) : int32_t(Le32(p)), to) || !reach(to, d))
                    return false;
                falls = false;
                break;
            case JSR:
            case JSR_W: {
                // The return address pushed by jsr is gone again when ret comes back, so the
                // continuation gets the depth before the jsr.
                const int before = d - 1;
                if (jsrDepth != -1 && jsrDepth != before)
                    return Fail("jsr depth");
                jsrDepth = before;
                if (!target(pc, op == JSR ? int16_t(Le16(p)) : int32_t(Le32(p)), to) || !reach(to, d))
                    return false;
                if (pc + lengths[pc] >= len)
                    return Fail("code runs off its end");
                // The jsrReturn map is indexed by image offset, so code + pc gives the absolute
                // byte after this jsr.
                jsr[code + pc + lengths[pc]] = 1;
                // The instruction after a jsr is reached as if its ret returns there; the jsr
                // itself does not fall through.
                if (!reach(pc + lengths[pc], before))
                    return false;
                falls = false;
                break;
            }
            case RET:
                // A ret seen before any jsr is checked after the walk instead.
                if (jsrDepth == -1 ? false : d != jsrDepth)
                    return Fail("ret depth");
                retDepths.push_back(d);
                falls = false;
                break;
            case TABLESWITCH:
            case LOOKUPSWITCH: {
                const uint32_t a = Align(code, pc);
                if (!target(pc, int32_t(Le32(c + a)), to) || !reach(to, d))
                    return false;
                // Tableswitch has high - low + 1 targets. Lookupswitch has pairs whose target is
                // the pair's second word, hence a + 12 + 8i.
                const uint32_t count = op == TABLESWITCH
                                           ? uint32_t(int32_t(Le32(c + a + 8)) - int32_t(Le32(c + a + 4)) + 1)
                                           : (Le32(c + a + 4) & 0xFFFF);
                for (uint32_t i = 0; i < count; ++i) {
                    const uint32_t at = op == TABLESWITCH ? a + 12 + 4 * i : a + 12 + 8 * i;
                    if (!target(pc, int32_t(Le32(c + at)), to) || !reach(to, d))
                        return false;
                }
                falls = false;
                break;
            }
            case IRETURN:
            case FRETURN:
            case ARETURN:
            case RETURN:
            case ATHROW: falls = false; break;
            default:
                // Conditional branches also fall through to the next instruction.
                if ((op >= IFEQ && op <= IF_ACMPNE) || op == IFNULL || op == IFNONNULL) {
                    if (!target(pc, int16_t(Le16(p)), to) || !reach(to, d))
                        return false;
                }
                break;
            }
            if (falls) {
                const uint32_t next = pc + lengths[pc];
                // No path may run past the last instruction.
                if (next >= len)
                    return Fail("code runs off its end");
                if (!reach(next, d))
                    return false;
            }
        }
        // Every ret must match the jsr depth, and a ret in a method without jsr fails.
        for (int d : retDepths)
            if (jsrDepth == -1 || d != jsrDepth)
                return Fail("ret depth");
        // retDepths is a member, so it is cleared for the next method.
        retDepths.clear();
        return true;
    }

    // The constant-pool entry of a class, ~0 when it lies off the image.
    uint32_t CpOffset(uint32_t cls, uint32_t index) const
    {
        // The pool of 4-byte words follows the 36-byte fixed part, and only the low 14 bits of the
        // index are used. A pool word equal to ~0 also reads as off the image.
        const uint64_t at = uint64_t(cls) + 36 + 4 * (index & 0x3FFF);
        if (!Fits(at, 4))
            return ~0u;
        return U32(uint32_t(at));
    }
    bool CpClass(uint32_t cls, uint32_t index, bool descriptorAllowed)
    {
        const uint32_t t = CpOffset(cls, index);
        if (t == ~0u)
            return Fail("class entry");
        return Class(t, descriptorAllowed);
    }
    bool CpConstant(uint32_t cls, uint32_t index)
    {
        const uint32_t e = CpOffset(cls, index);
        if (e == ~0u || !Fits(e, 2))
            return Fail("constant entry");
        // The top two tag bits give the kind; 0 is refused.
        const uint16_t tag = U16(e);
        if ((tag >> 14) == 0)
            return Fail("constant tag");
        // Kind 3 is a string whose byte length is in the low 14 bits, with the text starting 6
        // bytes into the entry.
        if ((tag >> 14) == 3) {
            if (!Fits(e, 6ull + (tag & 0x3FFF)))
                return Fail("string constant");
            // Records each string constant's text with its entry offset in the layout.
            L.literals.emplace(std::string(reinterpret_cast<const char *>(im.data() + e + 6), tag & 0x3FFF), e);
            return true;
        }
        // Other kinds need 8 bytes.
        return Fits(e, 8) ? true : Fail("constant entry");
    }

    const std::vector<uint8_t> &im;
    const uint32_t n;
    const uint32_t base;
    ImageLayout &L;
    std::vector<uint8_t> &jsr;
    std::string *why_;
    // true for a class record, false for an array descriptor.
    std::unordered_map<uint32_t, bool> classes;
    // Every method record accepted so far, bytecode or not.
    std::set<uint32_t> methods;
    // Classes waiting for ClassBody and bytecode methods waiting for Code.
    std::vector<uint32_t> classQueue, methodQueue;
    std::vector<uint32_t> starts; // class record offsets, ascending
    // Depths seen at ret in the method being walked.
    std::vector<int> retDepths;
};

} // namespace

// A fresh Verifier per call, so no cache carries over between images.
bool VerifyImage(const std::vector<uint8_t> &image, uint32_t imageAddress, ImageLayout &layout,
                 std::vector<uint8_t> &jsrReturn, std::string *why)
{
    Verifier v(image, imageAddress, layout, jsrReturn, why);
    return v.Run();
}

} // namespace simvm
