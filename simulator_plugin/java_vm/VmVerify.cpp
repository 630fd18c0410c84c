// Load-time verification of a linked image. After it, the interpreter runs
// the image without checking pc, stack depth, operand lengths, branch
// targets or constant-pool kinds: every method the image can reach has been
// walked here, with every path's operand-stack depth.
#include "protocol/java_image/JavaOpcodes.h"
#include "simulator_plugin/java_vm/VmCore.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace simvm {

namespace {

// The opcodes by their names (JavaOpcodes.h).
using namespace op;

// Fixed length (0 = variable or not supported), pops, pushes; -1 pops =
// not a supported opcode.
struct OpInfo {
    int8_t length;
    int8_t pops;
    int8_t pushes;
};

// The element types newarray makes.
bool PrimitiveArrayType(uint32_t type)
{
    return type == ElementType::Boolean || type == ElementType::Char || type == ElementType::Float || type == ElementType::Byte
           || type == ElementType::Short || type == ElementType::Int;
}

OpInfo Info(uint8_t code)
{
    const OpcodeInfo &o = Opcodes[code];
    if (!o.runs)
        return {0, -1, 0};
    return {int8_t(FixedLength(code)), o.pops, o.pushes};
}

class Verifier {
public:
    Verifier(const std::vector<uint8_t> &image, uint32_t imageAddress, ImageLayout &layout,
             std::vector<uint8_t> &jsrReturn, std::string *why)
        : im(image), n(uint32_t(image.size())), base(imageAddress), L(layout), jsr(jsrReturn), why_(why)
    {
    }

    bool Run()
    {
        if (n < ImageHeader::MinSize || U32(ImageHeader::Magic) != Magic)
            return Fail("header");
        L.size = n;
        L.staticsSize = U32(ImageHeader::StaticsSize);
        L.exceptionTable = U32(ImageHeader::ExceptionTable);
        L.mainMethod = U32(ImageHeader::MainMethod);
        L.threadClass = U32(ImageHeader::ThreadClass);
        L.rootClass = U32(ImageHeader::RootClass);
        L.arrayIface1 = U32(ImageHeader::ArrayInterface1);
        L.arrayIface2 = U32(ImageHeader::ArrayInterface2);
        L.stringClass = U32(ImageHeader::StringClass);
        L.classCount = U32(ImageHeader::ClassCount);
        L.frameNeed = U16(ImageHeader::FrameNeed);
        L.literals.clear();
        // Every frame slot lies at a multiple of the slot size below the
        // heap's end: a need that is no multiple of 4 misaligns them all.
        // The main method's argument needs one word; the linker's cap keeps
        // a slot within 16 bits.
        if ((L.frameNeed & 3) || L.frameNeed < 4 || L.frameNeed > kMaxFrameNeed)
            return Fail("frame need");
        if (L.classCount > (n - ImageHeader::ClassTable) / 4 || L.classCount == 0)
            return Fail("class count");
        jsr.assign(n, 0);
        // Where each class's records end: the next class record or the
        // image's end. Every record a class owns lies in between.
        for (uint32_t i = 0; i < L.classCount; ++i)
            if (const uint32_t c = U32(ImageHeader::ClassTable + 4 * i))
                starts.push_back(c);
        std::sort(starts.begin(), starts.end());
        for (uint32_t i = 0; i < L.classCount; ++i) {
            const uint32_t c = U32(ImageHeader::ClassTable + 4 * i);
            if (c && !Class(c, false))
                return false;
        }
        for (uint32_t c : {L.threadClass, L.rootClass, L.arrayIface1, L.arrayIface2, L.stringClass})
            if (!Class(c, false))
                return false;
        // Type tests stop at class number 0 and take the array interfaces
        // as interfaces.
        if (U16(L.rootClass + ClassRecord::Number) != 0 || U32(L.rootClass + ClassRecord::Super) != 0)
            return Fail("root class");
        if (!(U16(L.arrayIface1 + ClassRecord::Flags) & ClassRecord::Interface)
            || !(U16(L.arrayIface2 + ClassRecord::Flags) & ClassRecord::Interface))
            return Fail("array interfaces");
        const uint32_t stringSlots = U32(L.stringClass + ClassRecord::InstanceSize) / 4;
        uint16_t *fields[ImageHeader::StringFieldCount] = {&L.stringValue, &L.stringCount, &L.stringOffset};
        for (uint32_t i = 0; i < ImageHeader::StringFieldCount; ++i) {
            const uint32_t e = U32(ImageHeader::StringFields + 4 * i);
            if ((e & 3) || !Owned(L.stringClass, e, 2) || (U16(e + FieldEntry::Slot) & FieldEntry::SlotMask) >= stringSlots)
                return Fail("string field");
            *fields[i] = U16(e + FieldEntry::Slot) & FieldEntry::SlotMask;
        }
        // The table's count is checked at start; its structure here.
        const uint32_t et = L.exceptionTable;
        // Eleven entries always fit; a count other than 11 ends the start.
        if ((et & 3) || !Fits(et, ExceptionClassTable::First + ExceptionClassTable::EntrySize * BuiltinExceptionCount))
            return Fail("exception class table");
        if (U32(et + ExceptionClassTable::Count) == BuiltinExceptionCount) {
            for (int k = 0; k < BuiltinExceptionCount; ++k) {
                const uint32_t c = U32(et + ExceptionClassTable::First + ExceptionClassTable::EntrySize * k);
                if (!Class(c, false) || U16(c + ClassRecord::MethodCount) <= MethodTable::OneRefConstructor)
                    return Fail("exception class");
                uint32_t ctor = 0;
                if (!TableMethod(c, MethodTable::OneRefConstructor, ctor) || !Entered(ctor)
                    || im[ctor + MethodRecord::ArgWords] != 1 || (U16(ctor + MethodRecord::Flags) & kAccStatic))
                    return Fail("exception constructor");
            }
        }
        if (U16(L.threadClass + ClassRecord::MethodCount) > MethodTable::NoArgConstructor) {
            uint32_t ctor = 0;
            if (!TableMethod(L.threadClass, MethodTable::NoArgConstructor, ctor))
                return false;
            if (ctor && (!Entered(ctor) || im[ctor + MethodRecord::ArgWords] != 0 || (U16(ctor + MethodRecord::Flags) & kAccStatic)))
                return Fail("thread constructor");
        }
        const uint32_t m = L.mainMethod;
        if (!Entered(m) || !(U16(m + MethodRecord::Flags) & kAccStatic) || im[m + MethodRecord::ArgWords] != 1)
            return Fail("main method");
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
        return true;
    }

private:
    bool Fail(const char *what)
    {
        if (why_ && why_->empty())
            *why_ = what;
        return false;
    }
    bool Fits(uint64_t off, uint64_t len) const { return off <= n && len <= n - off; }
    // Whether [off, off + len) lies behind class c's fixed part and before
    // the next class record.
    bool Owned(uint32_t c, uint64_t off, uint64_t len) const
    {
        const auto next = std::upper_bound(starts.begin(), starts.end(), c);
        const uint64_t end = next == starts.end() ? n : *next;
        return off >= uint64_t(c) + ClassRecord::FixedSize && off <= end && len <= end - off;
    }
    // Method offset of entry `index` of a checked class's method table,
    // once the table itself has been checked.
    bool TableMethod(uint32_t c, uint32_t index, uint32_t &method)
    {
        const uint32_t count = U16(c + ClassRecord::MethodCount), table = U32(c + ClassRecord::MethodTable);
        if (index >= count || (table & 3) || !Owned(c, table, uint64_t(MethodTable::EntrySize) * count))
            return Fail("method table");
        method = U32(table + MethodTable::EntrySize * index + MethodTable::Method);
        return true;
    }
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
        if (U16(c + ClassRecord::Flags) & ClassRecord::ArrayDescriptor) {
            classes[c] = false;
            if (!descriptorAllowed)
                return Fail("descriptor where a class belongs");
            const uint16_t type = U16(c + ArrayTypeDescriptor::ElementType);
            if (type == ElementType::Reference)
                return Class(U32(c + ArrayTypeDescriptor::ElementClass), false);
            if (!PrimitiveArrayType(type))
                return Fail("array type");
            return true;
        }
        // A class record is where the class table says its number is.
        if (!Fits(c, ClassRecord::FixedSize) || U16(c + ClassRecord::Number) >= L.classCount
            || U32(ImageHeader::ClassTable + 4 * U16(c + ClassRecord::Number)) != c || (U32(c + ClassRecord::InstanceSize) & 3)
            || U32(c + ClassRecord::InstanceSize) > 4 * (FieldEntry::SlotMask + 1u))
            return Fail("class record");
        classes[c] = true;
        // The superclass chain must end within the class count.
        uint32_t s = U32(c + ClassRecord::Super);
        for (uint32_t steps = 0; s; ++steps) {
            if (steps > L.classCount || (s & 3) || !Fits(s, ClassRecord::FixedSize)
                || (U16(s + ClassRecord::Flags) & ClassRecord::ArrayDescriptor))
                return Fail("superclass chain");
            s = U32(s + ClassRecord::Super);
        }
        classQueue.push_back(c);
        return true;
    }

    bool ClassBody(uint32_t c)
    {
        if (U32(c + ClassRecord::Super) && !Class(U32(c + ClassRecord::Super), false))
            return false;
        if (const uint32_t list = U32(c + ClassRecord::Interfaces)) {
            if ((list & 3) || !Owned(c, list, InterfaceList::First))
                return Fail("interface list");
            const uint32_t count = U32(list + InterfaceList::Count) & InterfaceList::CountMask;
            if (!Owned(c, uint64_t(list) + InterfaceList::First, uint64_t(InterfaceList::EntrySize) * count))
                return Fail("interface list");
            for (uint32_t i = 0; i < count; ++i)
                if (!Class(U32(list + InterfaceList::First + InterfaceList::EntrySize * i), false))
                    return false;
        }
        // The VM enters these by its own choice, without the checks of a
        // call: a thread body as an instance method taking nothing (an
        // abstract one is refused when the thread starts, as an abstract
        // class may declare it), a static initialiser as a static method
        // taking nothing, both as bytecode.
        if (const uint32_t body = U32(c + ClassRecord::RunMethod)) {
            if (!Method(body) || (U16(body + MethodRecord::Flags) & (kAccNative | kAccStatic)) || im[body + MethodRecord::ArgWords] != 0)
                return Fail("thread body");
        }
        if (const uint32_t clinit = U32(c + ClassRecord::StaticInit)) {
            if (!Entered(clinit) || !(U16(clinit + MethodRecord::Flags) & kAccStatic) || im[clinit + MethodRecord::ArgWords] != 0)
                return Fail("static initialiser");
        }
        for (uint32_t i = 0, count = U16(c + ClassRecord::MethodCount); i < count; ++i) {
            uint32_t m = 0;
            if (!TableMethod(c, i, m))
                return false;
            if (m && !Method(m))
                return false;
        }
        return true;
    }

    bool Method(uint32_t m)
    {
        if (methods.count(m))
            return true;
        if (m == 0 || (m & 3) || !Fits(m, MethodRecord::HeaderSize))
            return Fail("method record");
        if (!Class(U32(m + MethodRecord::Class), false))
            return false;
        if (!Owned(U32(m + MethodRecord::Class), m, MethodRecord::HeaderSize))
            return Fail("method record outside its class");
        const uint16_t flags = U16(m + MethodRecord::Flags);
        // Checked whatever the flags: a frame's operand stack starts behind
        // its locals, whoever pushed the frame.
        const uint32_t locals = U16(m + MethodRecord::LocalsSize);
        if ((locals & 3) || locals > L.frameNeed)
            return Fail("method locals");
        if (!(flags & (kAccNative | kAccAbstract))) {
            const uint32_t args = im[m + MethodRecord::ArgWords] + ((flags & kAccStatic) ? 0u : 1u);
            if (args * 4 > locals)
                return Fail("method locals");
            // The code, padded to 4, then its exception table.
            const uint32_t len = U16(m + MethodRecord::ExceptionTableOffset);
            if (len == 0 || !Owned(U32(m + MethodRecord::Class), uint64_t(m) + MethodRecord::Code, len + uint64_t(HandlerTable::First)))
                return Fail("code off the image");
            const uint64_t table = uint64_t(m) + MethodRecord::Code + len;
            if (!Owned(U32(m + MethodRecord::Class), table + HandlerTable::First,
                       uint64_t(HandlerTable::EntrySize) * U32(uint32_t(table) + HandlerTable::Count)))
                return Fail("exception table off the image");
            methodQueue.push_back(m);
        }
        methods.insert(m);
        return true;
    }

    // A method the VM runs as bytecode without a call's checks of its
    // flags: neither native nor abstract.
    bool Entered(uint32_t m)
    {
        if (!Method(m))
            return false;
        return (U16(m + MethodRecord::Flags) & (kAccNative | kAccAbstract)) ? Fail("native or abstract method the VM enters")
                                                                             : true;
    }

    uint32_t Align(uint32_t codeStart, uint32_t pc) const
    {
        const uint32_t abs = base + codeStart + pc + 1;
        return pc + 1 + ((4 - (abs & 3)) & 3);
    }

    bool Code(uint32_t m)
    {
        const uint32_t code = m + MethodRecord::Code, len = U16(m + MethodRecord::ExceptionTableOffset);
        const uint16_t flags = U16(m + MethodRecord::Flags);
        const uint32_t locals = U16(m + MethodRecord::LocalsSize) / 4;
        const int room = int((L.frameNeed - U16(m + MethodRecord::LocalsSize)) / 4);
        const uint8_t *c = im.data() + code;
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
                const uint32_t a = Align(code, pc);
                if (uint64_t(a) + TableSwitch::Jumps > len)
                    return Fail("switch");
                const int32_t low = int32_t(Le32(c + a + TableSwitch::Low)), high = int32_t(Le32(c + a + TableSwitch::High));
                if (high < low || int64_t(high) - low > 32767)
                    return Fail("tableswitch range");
                l = a - pc + TableSwitch::Jumps + uint64_t(TableSwitch::JumpSize) * uint64_t(int64_t(high) - low + 1);
            } else if (op == LOOKUPSWITCH) {
                const uint32_t a = Align(code, pc);
                if (uint64_t(a) + LookupSwitch::Pairs > len)
                    return Fail("switch");
                l = a - pc + LookupSwitch::Pairs
                    + uint64_t(LookupSwitch::PairSize) * (Le32(c + a + LookupSwitch::PairCount) & LookupSwitch::PairCountMask);
            }
            if (pc + l > len)
                return Fail("instruction off the code");
            start[pc] = 1;
            lengths[pc] = uint32_t(l);
            pc += uint32_t(l);
        }
        start[len] = 1; // a range may end at the code's end
        auto target = [&](uint32_t pc, int32_t rel, uint32_t &to) {
            const int64_t t = int64_t(pc) + rel;
            if (t < 0 || t >= int64_t(len) || !start[size_t(t)])
                return Fail("branch target");
            to = uint32_t(t);
            return true;
        };
        // Exception table.
        const uint32_t table = code + len;
        const uint32_t entries = U32(table + HandlerTable::Count);
        std::vector<uint32_t> handlers;
        for (uint32_t i = 0; i < entries; ++i) {
            const uint32_t e = table + HandlerTable::First + HandlerTable::EntrySize * i;
            const uint32_t s = U16(e + HandlerTable::Start), en = U16(e + HandlerTable::End), h = U16(e + HandlerTable::Handler),
                           type = U16(e + HandlerTable::CatchType);
            if (s >= en || en > len || !start[s] || !start[en] || h >= len || !start[h])
                return Fail("handler range");
            if (type != HandlerTable::CatchAll && !CpClass(U32(m + MethodRecord::Class), type, false))
                return false;
            handlers.push_back(h);
        }
        // Depths on every path.
        std::vector<int> depth(len, -1);
        std::vector<uint32_t> work;
        int jsrDepth = -1;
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
            const uint32_t cls = U32(m + MethodRecord::Class);
            uint32_t to = 0;
            // Operands.
            if (op == ILOAD || op == FLOAD || op == ALOAD || op == ISTORE || op == FSTORE || op == ASTORE ||
                op == RET) {
                if (p[0] >= locals)
                    return Fail("local index");
            } else if (op >= ILOAD_0 && op <= ALOAD_3) {
                if (uint32_t((op - ILOAD_0) % 4) >= locals)
                    return Fail("local index");
            } else if (op >= ISTORE_0 && op <= ASTORE_3) {
                if (uint32_t((op - ISTORE_0) % 4) >= locals)
                    return Fail("local index");
            } else if (op == IINC) {
                if (p[0] >= locals)
                    return Fail("local index");
            } else if (op == WIDE) {
                if (Le16(p + 1) >= locals)
                    return Fail("local index");
            } else if (op == LDC || op == LDC_W) {
                if (!CpConstant(cls, op == LDC ? p[0] : Le16(p)))
                    return false;
            } else if (op == GETSTATIC || op == PUTSTATIC) {
                const uint32_t e = CpOffset(cls, Le16(p));
                if (e == ~0u || !Fits(e, 2) || 4ull * (U16(e + FieldEntry::Slot) & FieldEntry::SlotMask) + 4 > L.staticsSize)
                    return Fail("static slot");
            } else if (op == GETFIELD || op == PUTFIELD) {
                const uint32_t e = CpOffset(cls, Le16(p));
                if (e == ~0u || !Fits(e, 2))
                    return Fail("field entry");
            } else if (op >= INVOKEVIRTUAL && op <= INVOKEINTERFACE) {
                const uint32_t t = CpOffset(cls, Le16(p));
                if (t == ~0u || !Method(t))
                    return Fail("method entry");
                pops = im[t + MethodRecord::ArgWords] + (op == INVOKESTATIC ? 0 : 1);
                pushes = (U16(t + MethodRecord::Flags) & kAccValue) ? 1 : 0;
            } else if (op == NEW) {
                if (!CpClass(cls, Le16(p), false))
                    return false;
            } else if (op == ANEWARRAY || op == CHECKCAST || op == INSTANCEOF) {
                if (!CpClass(cls, Le16(p), true))
                    return false;
                // An array's dimension count has one byte: one more level
                // around an entry that already has 255 would read as one.
                if (op == ANEWARRAY) {
                    const uint32_t t = CpOffset(cls, Le16(p));
                    if ((U16(t + ClassRecord::Flags) & ClassRecord::ArrayDescriptor)
                        && (U16(t + ArrayTypeDescriptor::Flags) & ArrayTypeDescriptor::LevelMask) == ArrayTypeDescriptor::LevelMask)
                        return Fail("anewarray");
                }
            } else if (op == MULTIANEWARRAY) {
                const uint32_t t = CpOffset(cls, Le16(p));
                if (t == ~0u || !Class(t, true) || !(U16(t + ClassRecord::Flags) & ClassRecord::ArrayDescriptor) || p[2] == 0
                    || ((U16(t + ArrayTypeDescriptor::Flags) & ArrayTypeDescriptor::LevelMask)
                        && p[2] > (U16(t + ArrayTypeDescriptor::Flags) & ArrayTypeDescriptor::LevelMask)))
                    return Fail("multianewarray");
                pops = p[2];
            } else if (op == NEWARRAY) {
                if (!PrimitiveArrayType(p[0]))
                    return Fail("newarray type");
            }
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
                const int before = d - 1;
                if (jsrDepth != -1 && jsrDepth != before)
                    return Fail("jsr depth");
                jsrDepth = before;
                if (!target(pc, op == JSR ? int16_t(Le16(p)) : int32_t(Le32(p)), to) || !reach(to, d))
                    return false;
                if (pc + lengths[pc] >= len)
                    return Fail("code runs off its end");
                jsr[code + pc + lengths[pc]] = 1;
                if (!reach(pc + lengths[pc], before))
                    return false;
                falls = false;
                break;
            }
            case RET:
                if (jsrDepth == -1 ? false : d != jsrDepth)
                    return Fail("ret depth");
                retDepths.push_back(d);
                falls = false;
                break;
            case TABLESWITCH:
            case LOOKUPSWITCH: {
                const uint32_t a = Align(code, pc);
                // Both switches begin with the default jump.
                static_assert(TableSwitch::Default == 0 && LookupSwitch::Default == 0);
                if (!target(pc, int32_t(Le32(c + a + TableSwitch::Default)), to) || !reach(to, d))
                    return false;
                const uint32_t count =
                    op == TABLESWITCH
                        ? uint32_t(int32_t(Le32(c + a + TableSwitch::High)) - int32_t(Le32(c + a + TableSwitch::Low)) + 1)
                        : (Le32(c + a + LookupSwitch::PairCount) & LookupSwitch::PairCountMask);
                for (uint32_t i = 0; i < count; ++i) {
                    const uint32_t at = op == TABLESWITCH ? a + TableSwitch::Jumps + TableSwitch::JumpSize * i
                                                          : a + LookupSwitch::Pairs + LookupSwitch::PairSize * i + LookupSwitch::PairJump;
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
                if ((op >= IFEQ && op <= IF_ACMPNE) || op == IFNULL || op == IFNONNULL) {
                    if (!target(pc, int16_t(Le16(p)), to) || !reach(to, d))
                        return false;
                }
                break;
            }
            if (falls) {
                const uint32_t next = pc + lengths[pc];
                if (next >= len)
                    return Fail("code runs off its end");
                if (!reach(next, d))
                    return false;
            }
        }
        for (int d : retDepths)
            if (jsrDepth == -1 || d != jsrDepth)
                return Fail("ret depth");
        retDepths.clear();
        return true;
    }

    // The constant-pool entry of a class, ~0 when it lies off the image.
    uint32_t CpOffset(uint32_t cls, uint32_t index) const
    {
        const uint64_t at = uint64_t(cls) + ClassRecord::Pool + 4 * (index & ClassRecord::PoolIndexMask);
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
        const uint16_t tag = U16(e + ConstantEntry::Tag);
        if ((tag >> ConstantEntry::KindShift) == ConstantEntry::KindNone)
            return Fail("constant tag");
        if ((tag >> ConstantEntry::KindShift) == ConstantEntry::KindString) {
            const uint32_t length = tag & ConstantEntry::LengthMask;
            if (!Fits(e, uint64_t(ConstantEntry::Text) + length))
                return Fail("string constant");
            L.literals.emplace(std::string(reinterpret_cast<const char *>(im.data() + e + ConstantEntry::Text), length), e);
            return true;
        }
        return Fits(e, ConstantEntry::Size) ? true : Fail("constant entry");
    }

    const std::vector<uint8_t> &im;
    const uint32_t n;
    const uint32_t base;
    ImageLayout &L;
    std::vector<uint8_t> &jsr;
    std::string *why_;
    std::unordered_map<uint32_t, bool> classes;
    std::set<uint32_t> methods;
    std::vector<uint32_t> classQueue, methodQueue;
    std::vector<uint32_t> starts; // class record offsets, ascending
    std::vector<int> retDepths;
};

} // namespace

bool VerifyImage(const std::vector<uint8_t> &image, uint32_t imageAddress, ImageLayout &layout,
                 std::vector<uint8_t> &jsrReturn, std::string *why)
{
    Verifier v(image, imageAddress, layout, jsrReturn, why);
    return v.Run();
}

} // namespace simvm
