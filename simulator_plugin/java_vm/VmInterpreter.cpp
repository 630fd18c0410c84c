// The interpreter: one computed-goto loop per run level, frames pushed and
// popped by the loop itself, exceptions unwound inside it. The code it runs
// has been verified (VmVerify.cpp), so pc, operand lengths, branch targets,
// constant-pool kinds and stack depth need no checks here; everything that
// comes from the heap does.
#include "protocol/java_image/JavaOpcodes.h"
#include "simulator_plugin/java_vm/VmCore.h"

#include <cmath>
#include <limits>

namespace simvm {

namespace {

// Floats travel on the operand stack as their 32-bit patterns; F and Bits convert between the two
// without changing a bit.
inline float F(int32_t v)
{
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
inline int32_t Bits(float f)
{
    int32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// NaN gives 0. Other values are truncated toward zero, saturated to 64 bits and cut to their low
// 32 bits. Example: 3e9 becomes 3000000000, whose low bits read as -1294967296, and -1.5 gives -1.
int32_t FloatToInt(float f)
{
    if (std::isnan(f))
        return 0;
    const double d = std::trunc(double(f));
    int64_t v;
    if (d >= 9223372036854775808.0)
        v = std::numeric_limits<int64_t>::max();
    else if (d <= -9223372036854775808.0)
        v = std::numeric_limits<int64_t>::min();
    else
        v = int64_t(d);
    return int32_t(uint32_t(uint64_t(v)));
}

// Both operands are truncated to integers before fmod. Example: 5.5 rem 2 gives fmod(5, 2) = 1.
// NaN or infinite operands, or a divisor that truncates to 0 such as 0.5, give NaN.
float FloatRem(float a, float b)
{
    if (std::isnan(a) || std::isnan(b) || std::isinf(a) || std::isinf(b))
        return std::numeric_limits<float>::quiet_NaN();
    const double ta = std::trunc(double(a)), tb = std::trunc(double(b));
    if (tb == 0)
        return std::numeric_limits<float>::quiet_NaN();
    return float(std::fmod(ta, tb));
}

// Division by a zero takes its sign from the dividend alone: a NaN dividend stays NaN, a negative
// one gives negative infinity and anything else gives positive infinity.
float FloatDiv(float a, float b)
{
    if (b == 0.0f && !std::isnan(b)) {
        if (std::isnan(a))
            return a;
        return a < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    }
    return a / b;
}

// nan is the result when either side is NaN: FCMPL passes -1 and FCMPG passes 1.
int32_t FloatCompare(float a, float b, int32_t nan)
{
    if (std::isnan(a) || std::isnan(b))
        return nan;
    return a > b ? 1 : a < b ? -1 : 0;
}

} // namespace

// Returns the address of element index of size bytes, or nullptr with error set: kErrNull for no
// array, kErrDataType for another element size, kErrIndex past the count. The index is unsigned,
// so a negative int fails the bound. block, when given, receives the array's block.
uint8_t *Vm::Core::ElementAt(uint32_t ref, uint32_t index, uint32_t size, uint32_t *block)
{
    const uint32_t b = ArrayOf(ref);
    if (!b) {
        error = kErrNull;
        return nullptr;
    }
    if (ElementSize(R16(b + kArrayType)) != size) {
        error = kErrDataType;
        return nullptr;
    }
    if (index >= R32(b + kArrayCount)) {
        error = kErrIndex;
        return nullptr;
    }
    if (block)
        *block = b;
    return H(b + kArrayElements + index * size);
}

// Walks the super chain starting from c itself; c 0 is a subclass of nothing.
bool Vm::Core::IsSubclass(uint32_t c, uint32_t of)
{
    for (uint32_t k = c; k; k = I32(k + ClassRecord::Super))
        if (k == of)
            return true;
    return false;
}

// A target that is the root class accepts any class. For an interface target, the interface lists
// of s and its supers are searched.
bool Vm::Core::ClassAssignable(uint32_t s, uint32_t t)
{
    if (s == t || t == lay.rootClass)
        return true;
    if (!(I16(t + ClassRecord::Flags) & ClassRecord::Interface))
        return IsSubclass(s, t);
    // The linker lists every interface a class reaches, super-interfaces
    // included; an interface lists those it extends.
    for (uint32_t k = s; k && (k == s || I16(k + ClassRecord::Number) != 0); k = I32(k + ClassRecord::Super)) {
        if (const uint32_t list = I32(k + ClassRecord::Interfaces)) {
            const uint32_t count = I32(list + InterfaceList::Count) & InterfaceList::CountMask;
            for (uint32_t i = 0; i < count; ++i)
                if (I32(list + InterfaceList::First + InterfaceList::EntrySize * i) == t)
                    return true;
        }
    }
    return false;
}

// Compares array levels and bases. Example: for int[][] against Object[] the loop peels one level
// from each, leaving int[] against Object, which the rule for arrays as classes accepts. int[]
// against float[] stops inside the loop on different bases.
bool Vm::Core::Assignable(JType s, JType t)
{
    // Arrays of arrays: peel the levels both have.
    while (s.dims > 0 && t.dims > 0) {
        // Below the last level the elements are primitives: only the same
        // primitive fits.
        if (s.dims == 1 && t.dims == 1 && (s.base != ElementType::Reference || t.base != ElementType::Reference))
            return s.base == t.base;
        --s.dims;
        --t.dims;
    }
    if (t.dims > 0 || t.base != ElementType::Reference)
        return false;
    if (s.dims > 0) // an array as a class: Object and the array interfaces
        return t.cls == lay.rootClass || t.cls == lay.arrayIface1 || t.cls == lay.arrayIface2;
    return s.base == ElementType::Reference && ClassAssignable(s.cls, t.cls);
}

bool Vm::Core::StoreFitsWalk(uint32_t array, uint32_t block, uint32_t value, uint32_t valueBlock)
{
    // An element of the array has one level less than the array itself.
    JType component = TypeOf(array, block);
    --component.dims;
    return Assignable(TypeOf(value, valueBlock), component);
}

bool Vm::Core::IsInstanceOf(uint32_t ref, uint32_t t)
{
    const uint32_t b = BlockOf(ref);
    if (!b)
        return false;
    // Plain objects against plain classes need only the class check; arrays and array descriptors
    // take the full type comparison.
    if (!(R16(b + kBlockFlags) & kBlockArray) && !(I16(t + ClassRecord::Flags) & ClassRecord::ArrayDescriptor))
        return ClassAssignable(ClassOf(ref, b), t);
    return Assignable(TypeOf(ref, b), EntryType(t));
}

// Records up to kTraceMaxFrames frames, innermost first, as image offsets of method and pc. The
// running frame uses the live pc, and callers use the pc saved when they called out.
void Vm::Core::CaptureStackTrace()
{
    uint32_t count = 0;
    for (uint32_t f = frame; f && count < kTraceMaxFrames; f = R32(f + kFrameCaller), ++count) {
        const uint32_t pcAddr = f == frame ? imgAddr + uint32_t(pc - img.data()) : R32(f + kFramePc);
        W32(trace + kTraceFrames + kTraceFrameSize * count + kTraceMethod, R32(f + kFrameMethod) - imgAddr);
        W32(trace + kTraceFrames + kTraceFrameSize * count + kTracePc, pcAddr - imgAddr);
    }
    W32(trace + kTraceCount, count);
}

// Only the first end is recorded; later errors do not overwrite it.
void Vm::Core::EndProgram(uint16_t err)
{
    if (!ended) {
        ended = true;
        endError = err;
    }
}

// Initializes supers first. initDone is set before the static initializer runs, so a use of the
// class from inside its own initializer finds it done and does not recurse. The initializer runs
// through a nested ExecuteMethod.
bool Vm::Core::InitClass(uint32_t cls)
{
    if (I16(cls + ClassRecord::Flags) & ClassRecord::ArrayDescriptor)
        return true;
    if (const uint32_t super = I32(cls + ClassRecord::Super))
        if (!InitClass(super))
            return false;
    const uint16_t number = I16(cls + ClassRecord::Number);
    if (initDone[number])
        return true;
    initDone[number] = 1;
    if (const uint32_t clinit = I32(cls + ClassRecord::StaticInit))
        return ExecuteMethod(clinit, nullptr, 0);
    return true;
}

bool Vm::Core::ServiceAttention()
{
    // Attention is a counter the port changes when it wants the loop's notice; NEXT compares it
    // with seenAttention.
    const uint32_t now = port.Attention().load(std::memory_order_relaxed);
    // A forced look (step hook, debugger checks) is not a wake-up.
    const bool woken = now != lastAttention;
    lastAttention = now;
    // Setting seenAttention to now stops further diversions. The inverted value used with a step
    // hook or per-instruction debugging makes the next NEXT come back here.
    seenAttention = now;
    if (ctx.stepHook) {
        seenAttention = ~now;
        ctx.stepHook();
    }
    if (woken || ctx.stepHook) {
        port.IdleWork();
        if (!dbg.attached)
            DebugCheckUnattached();
    }
    // Every tick counted since the last look is delivered, in order, before the stop check.
    for (uint32_t ticks = port.TakeTicks(); ticks > 0; --ticks)
        VmTick();
    if (dbg.attached && dbg.runMode != 0 && !port.StopRequested())
        DebugCheckStop(woken);
    if (DebugEveryInstruction())
        seenAttention = ~now;
    // A stop request ends the program with kErrEnded and marks it aborted; otherwise the result
    // says whether the program is still running.
    if (port.StopRequested()) {
        EndProgram(kErrEnded);
        aborted = true;
        return false;
    }
    return !ended;
}

// Runs a method from C++ until its frame returns in a nested run or the program ends; base is the
// frame that marks the nested return. The arguments go into the new frame's locals. A synchronized
// method enters the class or receiver monitor before its first instruction.
bool Vm::Core::ExecuteMethod(uint32_t method, const int32_t *args, uint32_t argCount)
{
    if (!PushFrame(method)) {
        CaptureStackTrace();
        EndProgram(error);
        return false;
    }
    const uint32_t base = frame;
    {
        int32_t *locals = reinterpret_cast<int32_t *>(H(frame + kFrameHeader));
        for (uint32_t i = 0; i < argCount; ++i)
            locals[i] = args[i];
        if (I16(method + MethodRecord::Flags) & kAccSync) {
            const bool ok = (I16(method + MethodRecord::Flags) & kAccStatic) ? ClassMonitorEnter(I32(method + MethodRecord::Class))
                                                                              : MonitorEnter(uint32_t(args[0]));
            if (!ok) {
                CaptureStackTrace();
                EndProgram(error);
                return false;
            }
            // The return releases the object's monitor entered here.
            if (!(I16(method + MethodRecord::Flags) & kAccStatic))
                syncObject[frame] = uint32_t(args[0]);
        }
    }

    // One entry per opcode; those the VM refuses run the rejecting handler.
    static const void *const labels[256] = {
#define LABEL_Runs(NAME) &&op_##NAME
#define LABEL_Refused(NAME) &&op_bad
#define LABEL(NAME, code, name, shape, runs, pops, pushes) LABEL_##runs(NAME),
#define UNASSIGNED(code) &&op_bad,
        VYLA_JAVA_OPCODES(LABEL) VYLA_JAVA_UNASSIGNED_OPCODES(UNASSIGNED)
#undef UNASSIGNED
#undef LABEL
#undef LABEL_Refused
#undef LABEL_Runs
    };

    // ip, top, lv, mth, cls and codeStart cache the running frame, while pc and sp are the copies
    // other methods read. SAVE must come before any call that may collect, switch threads or
    // trace, and LOAD must follow any call that may change the frame.
    const std::atomic<uint32_t> &attention = port.Attention();
    const uint8_t *ip;
    int32_t *top;
    int32_t *lv;
    uint32_t mth, cls;
    const uint8_t *codeStart;
    const uint8_t *const image = img.data();
    int32_t value = 0;
    bool returnsValue = false;
    uint32_t thrown = 0;

#define SAVE() (pc = ip, sp = top)
#define LOAD()                                                                                                   \
    do {                                                                                                         \
        ip = pc;                                                                                                 \
        top = sp;                                                                                                \
        mth = R32(frame + kFrameMethod) - imgAddr;                                                               \
        cls = I32(mth + MethodRecord::Class);                                                                    \
        lv = reinterpret_cast<int32_t *>(H(frame + kFrameHeader));                                               \
        codeStart = image + mth + MethodRecord::Code;                                                            \
    } while (0)
// Each instruction costs one atomic load; a changed counter diverts to attend before the next
// opcode runs.
#define NEXT()                                                                                                   \
    do {                                                                                                         \
        if (attention.load(std::memory_order_relaxed) != seenAttention)                                          \
            goto attend;                                                                                         \
        goto *labels[*ip++];                                                                                     \
    } while (0)
#define FAIL(code)                                                                                               \
    do {                                                                                                         \
        error = (code);                                                                                          \
        goto raise;                                                                                              \
    } while (0)
#define U16AT(p) Le16(p)
#define S16AT(p) int16_t(Le16(p))

    LOAD();
    NEXT();

attend:
    // A debugger's breakpoints alone: most instructions miss them.
    if (dbg.fastCheck && attention.load(std::memory_order_relaxed) == lastAttention &&
        !((dbg.addressMask >> ((imgAddr + uint32_t(ip - image)) & 63)) & 1))
        goto *labels[*ip++];
    SAVE();
    if (!ServiceAttention())
        return false;
    // A nested run stays on its thread; other runs switch threads when the scheduler asked for it.
    if (switchRequest && !nested) {
        if (!SwitchThread())
            return false;
        LOAD();
    }
    goto *labels[*ip++];
reschedule:
    SAVE();
    if (!SwitchThread())
        return false;
    LOAD();
    NEXT();

    // ------------------------------------------------------------ constants
op_ACONST_NULL: *top++ = 0; NEXT();
// The value comes from the opcode itself: ICONST_M1 is one below ICONST_0 and so yields -1.
op_ICONST_M1: op_ICONST_0: op_ICONST_1: op_ICONST_2: op_ICONST_3: op_ICONST_4: op_ICONST_5: *top++ = int32_t(ip[-1]) - op::ICONST_0; NEXT();
op_FCONST_0: *top++ = 0; NEXT();
// The IEEE bit patterns of 1.0f and 2.0f.
op_FCONST_1: *top++ = 0x3F800000; NEXT();
op_FCONST_2: *top++ = 0x40000000; NEXT();
op_BIPUSH: *top++ = int8_t(ip[0]); ip += 1; NEXT();
op_SIPUSH: *top++ = S16AT(ip); ip += 2; NEXT();
// Numeric constants are pushed as stored. A string constant is found in the intern table by its
// key and created on a miss, with SAVE first since creation may collect. ip then skips the one- or
// two-byte index.
op_LDC: op_LDC_W: {
    const uint32_t e = ResolveEntry(cls, ip[-1] == op::LDC ? ip[0] : U16AT(ip));
    const uint16_t tag = I16(e + ConstantEntry::Tag);
    if ((tag >> ConstantEntry::KindShift) != ConstantEntry::KindString) {
        *top++ = int32_t(I32(e + ConstantEntry::Value));
    } else {
        const uint16_t key = I16(e + ConstantEntry::Key);
        uint32_t h = InternLookup(key);
        if (h) {
            h |= kRefTag;
        } else {
            SAVE();
            h = NewString(key, tag & ConstantEntry::LengthMask, image + e + ConstantEntry::Text);
            if (!h)
                FAIL(error ? error : kErrNoStrings);
        }
        *top++ = int32_t(h);
    }
    ip += ip[-1] == op::LDC ? 1 : 2;
    NEXT();
}
    // ------------------------------------------------------------ locals
op_ILOAD: op_FLOAD: op_ALOAD: *top++ = lv[ip[0]]; ip += 1; NEXT();
op_ILOAD_0: op_ILOAD_1: op_ILOAD_2: op_ILOAD_3: *top++ = lv[ip[-1] - op::ILOAD_0]; NEXT();
op_FLOAD_0: op_FLOAD_1: op_FLOAD_2: op_FLOAD_3: *top++ = lv[ip[-1] - op::FLOAD_0]; NEXT();
op_ALOAD_0: op_ALOAD_1: op_ALOAD_2: op_ALOAD_3: *top++ = lv[ip[-1] - op::ALOAD_0]; NEXT();
op_ISTORE: op_FSTORE: op_ASTORE: lv[ip[0]] = *--top; ip += 1; NEXT();
op_ISTORE_0: op_ISTORE_1: op_ISTORE_2: op_ISTORE_3: lv[ip[-1] - op::ISTORE_0] = *--top; NEXT();
op_FSTORE_0: op_FSTORE_1: op_FSTORE_2: op_FSTORE_3: lv[ip[-1] - op::FSTORE_0] = *--top; NEXT();
op_ASTORE_0: op_ASTORE_1: op_ASTORE_2: op_ASTORE_3: lv[ip[-1] - op::ASTORE_0] = *--top; NEXT();
    // ------------------------------------------------------------ arrays
op_IALOAD: op_FALOAD: op_AALOAD: op_BALOAD: op_CALOAD: op_SALOAD: {
    const uint8_t op = ip[-1];
    // The size follows from the opcode: SALOAD reads 2 bytes; BALOAD and CALOAD, at or after
    // BALOAD, read 1, so chars are stored as single bytes and read zero-extended; the rest read 4
    // bytes.
    uint8_t *e = ElementAt(uint32_t(top[-2]), uint32_t(top[-1]), op == op::SALOAD ? 2u : op >= op::BALOAD ? 1u : 4u);
    if (!e)
        FAIL(error);
    int32_t v;
    if (op == op::BALOAD)
        v = int8_t(e[0]);
    else if (op == op::CALOAD)
        v = e[0];
    else if (op == op::SALOAD)
        v = int16_t(Le16(e));
    else
        v = int32_t(Le32(e));
    top[-2] = v;
    --top;
    NEXT();
}
op_IASTORE: op_FASTORE: op_AASTORE: op_BASTORE: op_CASTORE: op_SASTORE: {
    const uint8_t op = ip[-1];
    const uint32_t size = op == op::SASTORE ? 2u : op >= op::BASTORE ? 1u : 4u;
    uint32_t block = 0;
    uint8_t *e = ElementAt(uint32_t(top[-3]), uint32_t(top[-2]), size, &block);
    if (!e)
        FAIL(error);
    const int32_t v = top[-1];
    // A reference store must fit the array's element type, checked against the block that
    // ElementAt found.
    if (op == op::AASTORE && !StoreFits(uint32_t(top[-3]), block, uint32_t(v)))
        FAIL(kErrArrayStore);
    if (size == 1)
        e[0] = uint8_t(v);
    else if (size == 2)
        PutLe16(e, uint16_t(v));
    else
        PutLe32(e, uint32_t(v));
    top -= 3;
    NEXT();
}
op_ARRAYLENGTH: {
    // 0 is null; a nonzero word must also name an array, else kErrNull is raised.
    if (top[-1] == 0)
        FAIL(kErrNull);
    const uint32_t b = ArrayOf(uint32_t(top[-1]));
    if (!b)
        FAIL(kErrNull);
    top[-1] = int32_t(R32(b + kArrayCount));
    NEXT();
}
    // ------------------------------------------------------------ stack
op_POP: --top; NEXT();
op_POP2: top -= 2; NEXT();
op_DUP: top[0] = top[-1]; ++top; NEXT();
op_DUP_X1: { const int32_t a = top[-1], b = top[-2]; top[-2] = a; top[-1] = b; top[0] = a; ++top; NEXT(); }
// Example: a stack of c b a becomes a c b a.
op_DUP_X2: { const int32_t a = top[-1], b = top[-2], c = top[-3]; top[-3] = a; top[-2] = c; top[-1] = b; top[0] = a; ++top; NEXT(); }
op_DUP2: { top[0] = top[-2]; top[1] = top[-1]; top += 2; NEXT(); }
op_DUP2_X1: { const int32_t a = top[-1], b = top[-2], c = top[-3]; top[-3] = b; top[-2] = a; top[-1] = c; top[0] = b; top[1] = a; top += 2; NEXT(); }
// Example: a stack of d c b a becomes b a d c b a.
op_DUP2_X2: { const int32_t a = top[-1], b = top[-2], c = top[-3], d = top[-4]; top[-4] = b; top[-3] = a; top[-2] = d; top[-1] = c; top[0] = b; top[1] = a; top += 2; NEXT(); }
op_SWAP: { const int32_t a = top[-1]; top[-1] = top[-2]; top[-2] = a; NEXT(); }
    // ------------------------------------------------------------ int arithmetic
op_IADD: top[-2] = int32_t(uint32_t(top[-2]) + uint32_t(top[-1])); --top; NEXT();
op_ISUB: top[-2] = int32_t(uint32_t(top[-2]) - uint32_t(top[-1])); --top; NEXT();
op_IMUL: top[-2] = int32_t(uint32_t(top[-2]) * uint32_t(top[-1])); --top; NEXT();
op_IDIV: op_IREM: {
    const int32_t b = top[-1], a = top[-2];
    if (b == 0)
        FAIL(kErrDivide);
    // Division by -1 is done by negation, so INT_MIN / -1 wraps to INT_MIN instead of overflowing
    // in C++; its remainder is 0.
    if (b == -1)
        top[-2] = ip[-1] == op::IDIV ? int32_t(0u - uint32_t(a)) : 0;
    else
        top[-2] = ip[-1] == op::IDIV ? a / b : a % b;
    --top;
    NEXT();
}
op_INEG: top[-1] = int32_t(0u - uint32_t(top[-1])); NEXT();
// Shift counts use only their low five bits, so a shift by 33 shifts by 1.
op_ISHL: top[-2] = int32_t(uint32_t(top[-2]) << (top[-1] & 31)); --top; NEXT();
op_ISHR: top[-2] = top[-2] >> (top[-1] & 31); --top; NEXT();
op_IUSHR: top[-2] = int32_t(uint32_t(top[-2]) >> (top[-1] & 31)); --top; NEXT();
op_IAND: top[-2] &= top[-1]; --top; NEXT();
op_IOR: top[-2] |= top[-1]; --top; NEXT();
op_IXOR: top[-2] ^= top[-1]; --top; NEXT();
// Adds the signed byte operand with unsigned wraparound.
op_IINC: lv[ip[0]] = int32_t(uint32_t(lv[ip[0]]) + uint32_t(int32_t(int8_t(ip[1])))); ip += 2; NEXT();
// Decodes the wide IINC form: ip[0] is the widened opcode, followed by a 16-bit local index and a
// signed 16-bit increment, five bytes in all.
op_WIDE: lv[U16AT(ip + 1)] = int32_t(uint32_t(lv[U16AT(ip + 1)]) + uint32_t(int32_t(S16AT(ip + 3)))); ip += 5; NEXT();
    // ------------------------------------------------------------ float arithmetic
op_FADD: top[-2] = Bits(F(top[-2]) + F(top[-1])); --top; NEXT();
op_FSUB: top[-2] = Bits(F(top[-2]) - F(top[-1])); --top; NEXT();
op_FMUL: top[-2] = Bits(F(top[-2]) * F(top[-1])); --top; NEXT();
op_FDIV: top[-2] = Bits(FloatDiv(F(top[-2]), F(top[-1]))); --top; NEXT();
op_FREM: top[-2] = Bits(FloatRem(F(top[-2]), F(top[-1]))); --top; NEXT();
// Flipping the sign bit also negates zero and NaN patterns.
op_FNEG: top[-1] = int32_t(uint32_t(top[-1]) ^ 0x80000000u); NEXT();
op_I2F: top[-1] = Bits(float(top[-1])); NEXT();
op_F2I: top[-1] = FloatToInt(F(top[-1])); NEXT();
op_I2B: top[-1] = int8_t(top[-1]); NEXT();
// A char keeps the low 16 bits, zero-extended.
op_I2C: top[-1] = top[-1] & 0xFFFF; NEXT();
op_I2S: top[-1] = int16_t(top[-1]); NEXT();
op_FCMPL: top[-2] = FloatCompare(F(top[-2]), F(top[-1]), -1); --top; NEXT();
op_FCMPG: top[-2] = FloatCompare(F(top[-2]), F(top[-1]), 1); --top; NEXT();
    // ------------------------------------------------------------ branches
#define BRANCH(cond)                                                                                             \
    do {                                                                                                         \
        if (cond)                                                                                                \
            ip += S16AT(ip) - 1;                                                                                 \
        else                                                                                                     \
            ip += 2;                                                                                             \
        NEXT();                                                                                                  \
    } while (0)
// Branch offsets count from the opcode while ip is one past it, hence the -1. Example: a taken
// IFEQ at offset 10 with offset 5 moves ip from 11 to 15; when not taken, ip skips the two operand
// bytes. Null is 0, so IFNULL shares IFEQ.
op_IFEQ: op_IFNULL: --top; BRANCH(top[0] == 0);
op_IFNE: op_IFNONNULL: --top; BRANCH(top[0] != 0);
op_IFLT: --top; BRANCH(top[0] < 0);
op_IFGE: --top; BRANCH(top[0] >= 0);
op_IFGT: --top; BRANCH(top[0] > 0);
op_IFLE: --top; BRANCH(top[0] <= 0);
op_IF_ICMPEQ: op_IF_ACMPEQ: top -= 2; BRANCH(top[0] == top[1]);
op_IF_ICMPNE: op_IF_ACMPNE: top -= 2; BRANCH(top[0] != top[1]);
op_IF_ICMPLT: top -= 2; BRANCH(top[0] < top[1]);
op_IF_ICMPGE: top -= 2; BRANCH(top[0] >= top[1]);
op_IF_ICMPGT: top -= 2; BRANCH(top[0] > top[1]);
op_IF_ICMPLE: top -= 2; BRANCH(top[0] <= top[1]);
op_GOTO: ip += S16AT(ip) - 1; NEXT();
op_GOTO_W: ip += int32_t(Le32(ip)) - 1; NEXT();
// Pushes the image address of the instruction after the operand as the return address.
op_JSR: *top++ = int32_t(imgAddr + uint32_t(ip + 2 - image)); ip += S16AT(ip) - 1; NEXT();
op_JSR_W: *top++ = int32_t(imgAddr + uint32_t(ip + 4 - image)); ip += int32_t(Le32(ip)) - 1; NEXT();
// The return address is program data, so it must lie within the method's code and be marked in
// jsrReturn, else kErrBytecode is raised. The exception table follows the code, so its offset
// bounds the code.
op_RET: {
    const uint32_t to = uint32_t(lv[ip[0]]) - imgAddr;
    const uint32_t codeOff = uint32_t(codeStart - image);
    if (to - codeOff >= I16(mth + MethodRecord::ExceptionTableOffset) || !jsrReturn[to])
        FAIL(kErrBytecode);
    ip = image + to;
    NEXT();
}
op_TABLESWITCH: {
    const uint8_t *opAt = ip - 1;
    // Padding aligns the table to 4 by image address, not by offset in the method. Jump offsets
    // count from the opcode.
    const uint8_t *a = image + ((imgAddr + uint32_t(ip - image) + 3) & ~3u) - imgAddr;
    const int32_t v = *--top, low = int32_t(Le32(a + op::TableSwitch::Low)), high = int32_t(Le32(a + op::TableSwitch::High));
    // Example: with low 5 and high 8, v 7 takes jump entry 2 and v 9 takes the default.
    const int32_t rel = (v < low || v > high) ? int32_t(Le32(a + op::TableSwitch::Default))
                                              : int32_t(Le32(a + op::TableSwitch::Jumps + op::TableSwitch::JumpSize * uint32_t(v - low)));
    ip = opAt + rel;
    NEXT();
}
op_LOOKUPSWITCH: {
    const uint8_t *opAt = ip - 1;
    const uint8_t *a = image + ((imgAddr + uint32_t(ip - image) + 3) & ~3u) - imgAddr;
    const int32_t v = *--top;
    namespace LS = op::LookupSwitch;
    // Pairs are searched one by one, and no match takes the default.
    const uint32_t count = Le32(a + LS::PairCount) & LS::PairCountMask;
    int32_t rel = int32_t(Le32(a + LS::Default));
    for (uint32_t i = 0; i < count; ++i)
        if (int32_t(Le32(a + LS::Pairs + LS::PairSize * i + LS::PairMatch)) == v) {
            rel = int32_t(Le32(a + LS::Pairs + LS::PairSize * i + LS::PairJump));
            break;
        }
    ip = opAt + rel;
    NEXT();
}
    // ------------------------------------------------------------ statics and fields
op_GETSTATIC: top[0] = int32_t(R32(statics + 4 * (I16(ResolveEntry(cls, U16AT(ip)) + FieldEntry::Slot) & FieldEntry::SlotMask))); ++top; ip += 2; NEXT();
op_PUTSTATIC: --top; W32(statics + 4 * (I16(ResolveEntry(cls, U16AT(ip)) + FieldEntry::Slot) & FieldEntry::SlotMask), uint32_t(top[0])); ip += 2; NEXT();
op_GETFIELD: {
    const uint32_t b = ObjectOf(uint32_t(top[-1]));
    if (!b)
        FAIL(kErrNull);
    const uint32_t slot = I16(ResolveEntry(cls, U16AT(ip)) + FieldEntry::Slot) & FieldEntry::SlotMask;
    // Field slots come from the program while objects come from the heap, so each access is
    // bounded by the block size; an object too small gives kErrIndex.
    if (kObjectSlots + 4 * slot + 4 > R32(b + kBlockSize))
        FAIL(kErrIndex);
    top[-1] = int32_t(R32(b + kObjectSlots + 4 * slot));
    ip += 2;
    NEXT();
}
op_PUTFIELD: {
    const uint32_t b = ObjectOf(uint32_t(top[-2]));
    if (!b)
        FAIL(kErrNull);
    const uint32_t slot = I16(ResolveEntry(cls, U16AT(ip)) + FieldEntry::Slot) & FieldEntry::SlotMask;
    if (kObjectSlots + 4 * slot + 4 > R32(b + kBlockSize))
        FAIL(kErrIndex);
    W32(b + kObjectSlots + 4 * slot, uint32_t(top[-1]));
    top -= 2;
    ip += 2;
    NEXT();
}
    // ------------------------------------------------------------ calls
op_INVOKEVIRTUAL: op_INVOKESPECIAL: op_INVOKESTATIC: op_INVOKEINTERFACE: {
    const uint8_t op = ip[-1];
    uint32_t m = ResolveEntry(cls, U16AT(ip));
    const uint32_t words = image[m + MethodRecord::ArgWords];
    const uint32_t count = words + (op == op::INVOKESTATIC ? 0 : 1);
    int32_t *args = top - count;
    if (op != op::INVOKESTATIC) {
        const uint32_t b = BlockOf(uint32_t(args[0]));
        if (!b)
            FAIL(kErrNull);
        if (op != op::INVOKESPECIAL) {
            const uint32_t c = ClassOf(uint32_t(args[0]), b);
            if (c != I32(m + MethodRecord::Class)) {
                const uint16_t selector = I16(m + MethodRecord::Selector);
                uint32_t found = 0;
                for (uint32_t k = c; k && !found; k = I32(k + ClassRecord::Super)) {
                    const uint32_t n = I16(k + ClassRecord::MethodCount), t = I32(k + ClassRecord::MethodTable);
                    for (uint32_t i = 0; i < n; ++i)
                        if (I16(t + MethodTable::EntrySize * i + MethodTable::Selector) == selector
                            && I32(t + MethodTable::EntrySize * i + MethodTable::Method)) {
                            found = I32(t + MethodTable::EntrySize * i + MethodTable::Method);
                            break;
                        }
                }
                if (!found || image[found + MethodRecord::ArgWords] != words
                    || ((I16(found + MethodRecord::Flags) ^ I16(m + MethodRecord::Flags)) & kAccValue))
                    FAIL(kErrNoMethod);
                m = found;
            }
        }
    } else if (nested) {
        // In a nested run an INVOKESTATIC initializes the method's class first; InitClass may run
        // code, so the frame state is saved and reloaded around it.
        SAVE();
        if (!InitClass(I32(m + MethodRecord::Class)))
            return false;
        LOAD();
    }
    const uint16_t flags = I16(m + MethodRecord::Flags);
    if (flags & kAccAbstract)
        FAIL(kErrAbstract);
    // Natives numbered from NativeBase come from the VM's table and lower numbers from the host's;
    // a missing function raises kErrNative. At most 16 argument words are copied.
    if (flags & kAccNative) {
        const uint32_t number = I16(m + MethodRecord::NativeNumber);
        NativeFunction fn = nullptr;
        if (number >= MethodRecord::NativeBase)
            fn = NativeTable(number - MethodRecord::NativeBase);
        else if (number < ctx.hostNativeCount && ctx.hostNatives)
            fn = ctx.hostNatives[number];
        int32_t param[16] = {};
        for (uint32_t i = 0; i < count && i < 16; ++i)
            param[i] = args[i];
        int32_t result = 0;
        SAVE();
        const uint8_t status = fn ? uint8_t(fn(vm, param, &result)) : uint8_t(kErrNative);
        // A native that ended the program leaves nothing to resume.
        if (ended)
            return false;
        if (currentGone) {
            // The native ended the running thread: its frames are gone.
            currentGone = false;
            if (!SwitchThread())
                return false;
            LOAD();
            NEXT();
        }
        // The native may have changed the frame state, so the cache is reloaded before its status
        // is used.
        LOAD();
        if (status)
            FAIL(status);
        // The arguments are popped, and a value is pushed only for methods flagged to return one.
        top = args;
        if (flags & kAccValue)
            *top++ = result;
        // INVOKEINTERFACE carries two extra operand bytes.
        ip += op == op::INVOKEINTERFACE ? 4 : 2;
        if (switchRequest && !nested)
            goto reschedule;
        NEXT();
    }
    // A bytecode method: the caller's operands stay roots until the
    // callee's locals hold them.
    pc = ip + (op == op::INVOKEINTERFACE ? 4 : 2);
    sp = top;
    const uint32_t caller = frame;
    if (!PushFrame(m)) {
        // On failure the caller stays the running frame, so the error is raised in it.
        frame = caller;
        FAIL(error);
    }
    // Once the callee's locals hold the arguments, the caller's saved sp drops below them, so they
    // are no longer its roots.
    W32(caller + kFrameSp, heapAddr + uint32_t(reinterpret_cast<uint8_t *>(args) - H(heapAddr)));
    int32_t *locals = reinterpret_cast<int32_t *>(H(frame + kFrameHeader));
    for (uint32_t i = 0; i < count; ++i)
        locals[i] = args[i];
    LOAD();
    if (flags & kAccSync) {
        SAVE();
        const bool ok = (flags & kAccStatic) ? ClassMonitorEnter(I32(m + MethodRecord::Class)) : MonitorEnter(uint32_t(locals[0]));
        if (!ok)
            FAIL(error);
        // A static method's entry records 0, and ExitMethodMonitor uses the class monitor for it.
        syncObject[frame] = (flags & kAccStatic) ? 0 : uint32_t(locals[0]);
        // Entering a monitor may request a switch, which is taken here.
        if (switchRequest && !nested)
            goto reschedule;
    }
    NEXT();
}
op_IRETURN: op_FRETURN: op_ARETURN: value = top[-1]; returnsValue = true; goto leave;
op_RETURN: returnsValue = false; goto leave;
// Releases the method's monitor, then pops the frame. A return from the frame a nested
// ExecuteMethod pushed hands the value back to C++ through lastResult.
leave: {
    if ((I16(mth + MethodRecord::Flags) & kAccSync) && !ExitMethodMonitor(mth)) {
        SAVE();
        FAIL(error);
    }
    // This is read before PopFrame changes frame.
    const bool nestedBase = frame == base && nested;
    const bool toCaller = PopFrame();
    if (nestedBase) {
        lastResult = value;
        return true;
    }
    if (!toCaller) {
        // The thread's first frame returned: the thread ends, the program
        // only when no thread that is not a daemon remains.
        W32(curRec + kThreadFrame, 0);
        EndThread(curRec);
        currentGone = false;
        if (ended || nested)
            return false;
        if (!SwitchThread())
            return false;
        LOAD();
        NEXT();
    }
    LOAD();
    if (returnsValue)
        *top++ = value;
    NEXT();
}
    // ------------------------------------------------------------ objects
op_NEW: {
    // In a nested run the class is initialized first. The cache is reloaded after allocation,
    // which may collect.
    const uint32_t c = ResolveEntry(cls, U16AT(ip));
    SAVE();
    if (nested) {
        if (!InitClass(c))
            return false;
        LOAD();
    }
    const uint32_t h = NewObject(c);
    LOAD();
    if (!h)
        FAIL(error);
    *top++ = int32_t(h);
    ip += 2;
    NEXT();
}
op_NEWARRAY: op_ANEWARRAY: {
    const int32_t count = top[-1];
    if (count < 0)
        FAIL(kErrNegative);
    SAVE();
    uint32_t h;
    // NEWARRAY's operand byte is the element code; ANEWARRAY's operand is a constant-pool index.
    if (ip[-1] == op::NEWARRAY) {
        h = NewArray(ip[0], count, 0);
    } else {
        // An array one level above the entry's type.
        const JType element = EntryType(ResolveEntry(cls, U16AT(ip)));
        h = NewArray(element.base, count, element.cls, element.dims + 1);
    }
    LOAD();
    if (!h)
        FAIL(error);
    top[-1] = int32_t(h);
    // ip has not moved yet, so ip[-1] is still the opcode.
    ip += ip[-1] == op::NEWARRAY ? 1 : 2;
    NEXT();
}
// The counts are the top dims operands, outermost first. Every count is checked before anything is
// allocated, and the result replaces them.
op_MULTIANEWARRAY: {
    const uint32_t t = ResolveEntry(cls, U16AT(ip));
    const uint32_t dims = ip[2];
    int32_t *counts = top - dims;
    for (uint32_t i = 0; i < dims; ++i)
        if (counts[i] < 0)
            FAIL(kErrNegative);
    SAVE();
    sp = top; // the counts stay below sp while the levels are made
    const uint32_t h = MultiArray(t, counts, dims, 0);
    LOAD();
    if (!h)
        FAIL(error);
    top = counts;
    *top++ = int32_t(h);
    ip += 3;
    NEXT();
}
op_ATHROW: {
    // A zero from ObjectOf raises kErrNull instead.
    if (!ObjectOf(uint32_t(top[-1])))
        FAIL(kErrNull);
    thrown = uint32_t(top[-1]);
    goto throwing;
}
op_CHECKCAST: op_INSTANCEOF: {
    const uint32_t ref = uint32_t(top[-1]);
    const uint32_t t = ResolveEntry(cls, U16AT(ip));
    // CHECKCAST passes null unchanged; a nonzero word with no block raises kErrNull, and a
    // mismatch raises kErrCast. INSTANCEOF gives 0 for null.
    if (ip[-1] == op::CHECKCAST) {
        if (ref != 0) {
            if (!BlockOf(ref))
                FAIL(kErrNull);
            if (!IsInstanceOf(ref, t))
                FAIL(kErrCast);
        }
    } else {
        top[-1] = ref != 0 && IsInstanceOf(ref, t) ? 1 : 0;
    }
    ip += 2;
    NEXT();
}
op_MONITORENTER: op_MONITOREXIT: {
    SAVE();
    const bool ok = ip[-1] == op::MONITORENTER ? MonitorEnter(uint32_t(top[-1])) : MonitorExit(uint32_t(top[-1]));
    if (!ok)
        FAIL(error);
    --top;
    // Blocking on a monitor requests a switch, which is taken here except in nested runs.
    if (switchRequest && !nested)
        goto reschedule;
    NEXT();
}
op_NOP: NEXT();

op_bad:
    // Opcodes the VM refuses and unassigned ones land here.
    FAIL(kErrBytecode);

    // ------------------------------------------------------------ exceptions
raise:
    // The error becomes a built-in exception object; when there is none, the program has already
    // ended.
    SAVE();
    thrown = RaiseRuntimeError();
    if (!thrown)
        return false;
throwing:
    SAVE();
    if (!ThrowException(thrown, base))
        return false;
    // Unwinding restarts the loop in the frame that holds the handler.
    LOAD();
    NEXT();
#undef SAVE
#undef LOAD
#undef NEXT
#undef FAIL
#undef BRANCH
}

// The frame's entry is removed, since a later frame may reuse the slot address. Static methods
// release the class monitor.
bool Vm::Core::ExitMethodMonitor(uint32_t method)
{
    const auto it = syncObject.find(frame);
    const uint32_t obj = it == syncObject.end() ? 0 : it->second;
    if (it != syncObject.end())
        syncObject.erase(it);
    return (I16(method + MethodRecord::Flags) & kAccStatic) ? ClassMonitorExit(I32(method + MethodRecord::Class)) : MonitorExit(obj);
}

// KindOf maps the error to a built-in exception; a kind with no preallocated object ends the
// program with a trace and returns 0. The objects are reused, so the listed slots are cleared on
// each raise, each bounded by the block size. The error moves to remembered, which is reported if
// the exception is never caught.
uint32_t Vm::Core::RaiseRuntimeError()
{
    const uint16_t err = error;
    const uint16_t kind = KindOf(err);
    if (kind == 0 || kind > BuiltinExceptionCount || excObjects[kind] == 0) {
        CaptureStackTrace();
        EndProgram(err);
        return 0;
    }
    remembered = err;
    error = 0;
    const uint32_t obj = excObjects[kind];
    if (const uint32_t b = ObjectOf(obj))
        for (const uint16_t slot : excClearedSlots[kind])
            if (kObjectSlots + 4 * (uint32_t(slot) + 1) <= R32(b + kBlockSize))
                W32(b + kObjectSlots + 4 * uint32_t(slot), 0);
    return obj;
}

const uint8_t *Vm::Core::FindHandler(uint32_t ref)
{
    const uint32_t method = R32(frame + kFrameMethod) - imgAddr;
    const uint8_t *code = img.data() + method + MethodRecord::Code;
    // pc - 1 lies inside the instruction that threw: one past the opcode in the raising frame, and
    // just past a call's operands in callers.
    const uint32_t position = uint32_t(pc - 1 - code);
    const uint32_t block = ObjectOf(ref);
    const uint32_t exClass = block ? ClassOf(ref, block) : 0;
    const uint32_t cls = I32(method + MethodRecord::Class);
    const uint32_t table = method + MethodRecord::Code + I16(method + MethodRecord::ExceptionTableOffset);
    const uint32_t entries = I32(table + HandlerTable::Count);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t e = table + HandlerTable::First + HandlerTable::EntrySize * i;
        // Handler ranges are half-open.
        if (position < I16(e + HandlerTable::Start) || position >= I16(e + HandlerTable::End))
            continue;
        const uint16_t type = I16(e + HandlerTable::CatchType);
        // An exception with no class block matches only catch-all entries.
        if (type != HandlerTable::CatchAll && !IsSubclass(exClass, ResolveEntry(cls, type)))
            continue;
        return code + I16(e + HandlerTable::Handler);
    }
    return nullptr;
}

// Captures the trace at the throw, then works through the frames from the innermost. If a frame
// has a handler, its operand stack is reset to hold only the exception, right after the locals.
// Otherwise the frame's monitor is released and the frame is popped. Reaching the nested base or
// the thread's first frame records the exception as uncaught and ends the program.
bool Vm::Core::ThrowException(uint32_t ref, uint32_t base)
{
    CaptureStackTrace();
    for (;;) {
        const uint32_t method = R32(frame + kFrameMethod) - imgAddr;
        if (const uint8_t *handler = FindHandler(ref)) {
            // The debugger gets the address of the throwing instruction and the handler's address.
            const uint32_t throwAddress = PcAddress() - 1;
            sp = reinterpret_cast<int32_t *>(H(frame + kFrameHeader)) + I16(method + MethodRecord::LocalsSize) / 4;
            *sp++ = int32_t(ref);
            pc = handler;
            if (dbg.attached)
                DebugHandlerEntered(PcAddress(), throwAddress);
            return true;
        }
        if ((I16(method + MethodRecord::Flags) & kAccSync) && !ExitMethodMonitor(method)) {
            EndProgram(error);
            return false;
        }
        if ((nested && frame == base) || !R32(frame + kFrameCaller)) {
            uncaught = ref;
            EndProgram(remembered ? remembered : kErrUnhandled);
            return false;
        }
        PopFrame();
    }
}

// Builds one level per call and recurses for the inner levels, last index first. Example: with a
// three-level int descriptor that carries its level count and two counts, level 0 gets three
// levels and level 1 two; level 1 is last, so its elements stay null. The outer array is a
// temporary root while the inner ones are made.
uint32_t Vm::Core::MultiArray(uint32_t descriptor, const int32_t *counts, uint32_t dims, uint32_t level)
{
    const bool last = level + 1 == dims;
    const JType type = EntryType(descriptor);
    // A descriptor without its level count has as many as the instruction.
    const uint32_t levels = (I16(descriptor + ArrayTypeDescriptor::Flags) & ArrayTypeDescriptor::LevelMask) ? type.dims : dims;
    const uint32_t h = NewArray(type.base, counts[level], type.cls, levels > level ? levels - level : 1);
    if (!h || last)
        return h;
    tempRoots.push_back(h);
    for (int32_t i = counts[level] - 1; i >= 0; --i) {
        const uint32_t inner = MultiArray(descriptor, counts, dims, level + 1);
        if (!inner) {
            tempRoots.pop_back();
            return 0;
        }
        // Each inner array is stored at once, through the handle, since a collection in the next
        // allocation may move the outer block.
        W32(R32((h & ~kRefTag) + kHandleBlock) + kArrayElements + 4 * uint32_t(i), inner);
    }
    tempRoots.pop_back();
    return h;
}

} // namespace simvm
