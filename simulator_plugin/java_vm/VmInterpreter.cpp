// The interpreter: one computed-goto loop per run level, frames pushed and
// popped by the loop itself, exceptions unwound inside it. The code it runs
// has been verified (VmVerify.cpp), so pc, operand lengths, branch targets,
// constant-pool kinds and stack depth need no checks here; everything that
// comes from the heap does.
#include "simulator_plugin/java_vm/VmCore.h"

#include <cmath>
#include <limits>

namespace simvm {

namespace {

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

float FloatRem(float a, float b)
{
    if (std::isnan(a) || std::isnan(b) || std::isinf(a) || std::isinf(b))
        return std::numeric_limits<float>::quiet_NaN();
    const double ta = std::trunc(double(a)), tb = std::trunc(double(b));
    if (tb == 0)
        return std::numeric_limits<float>::quiet_NaN();
    return float(std::fmod(ta, tb));
}

float FloatDiv(float a, float b)
{
    if (b == 0.0f && !std::isnan(b)) {
        if (std::isnan(a))
            return a;
        return a < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    }
    return a / b;
}

int32_t FloatCompare(float a, float b, int32_t nan)
{
    if (std::isnan(a) || std::isnan(b))
        return nan;
    return a > b ? 1 : a < b ? -1 : 0;
}

} // namespace

uint8_t *Vm::Core::ElementAt(uint32_t ref, uint32_t index, uint32_t size, uint32_t *block)
{
    const uint32_t b = ArrayOf(ref);
    if (!b) {
        error = kErrNull;
        return nullptr;
    }
    if (ElementSize(R16(b + 16)) != size) {
        error = kErrDataType;
        return nullptr;
    }
    if (index >= R32(b + 12)) {
        error = kErrIndex;
        return nullptr;
    }
    if (block)
        *block = b;
    return H(b + 20 + index * size);
}

bool Vm::Core::IsSubclass(uint32_t c, uint32_t of)
{
    for (uint32_t k = c; k; k = I32(k + 12))
        if (k == of)
            return true;
    return false;
}

bool Vm::Core::ClassAssignable(uint32_t s, uint32_t t)
{
    if (s == t || t == lay.rootClass)
        return true;
    if (!(I16(t) & 0x0200))
        return IsSubclass(s, t);
    // The linker lists every interface a class reaches, super-interfaces
    // included; an interface lists those it extends.
    for (uint32_t k = s; k && (k == s || I16(k + 2) != 0); k = I32(k + 12)) {
        if (const uint32_t list = I32(k + 8)) {
            const uint32_t count = I32(list) & 0xFFFF;
            for (uint32_t i = 0; i < count; ++i)
                if (I32(list + 4 + 4 * i) == t)
                    return true;
        }
    }
    return false;
}

bool Vm::Core::Assignable(JType s, JType t)
{
    // Arrays of arrays: peel the levels both have.
    while (s.dims > 0 && t.dims > 0) {
        // Below the last level the elements are primitives: only the same
        // primitive fits.
        if (s.dims == 1 && t.dims == 1 && (s.base != 100 || t.base != 100))
            return s.base == t.base;
        --s.dims;
        --t.dims;
    }
    if (t.dims > 0 || t.base != 100)
        return false;
    if (s.dims > 0) // an array as a class: Object and the array interfaces
        return t.cls == lay.rootClass || t.cls == lay.arrayIface1 || t.cls == lay.arrayIface2;
    return s.base == 100 && ClassAssignable(s.cls, t.cls);
}

bool Vm::Core::StoreFitsWalk(uint32_t array, uint32_t block, uint32_t value, uint32_t valueBlock)
{
    JType component = TypeOf(array, block);
    --component.dims;
    return Assignable(TypeOf(value, valueBlock), component);
}

bool Vm::Core::IsInstanceOf(uint32_t ref, uint32_t t)
{
    const uint32_t b = BlockOf(ref);
    if (!b)
        return false;
    if (!(R16(b + 6) & kBlockArray) && !(I16(t) & 0x8000))
        return ClassAssignable(ClassOf(ref, b), t);
    return Assignable(TypeOf(ref, b), EntryType(t));
}

void Vm::Core::CaptureStackTrace()
{
    uint32_t count = 0;
    for (uint32_t f = frame; f && count < 8; f = R32(f), ++count) {
        const uint32_t pcAddr = f == frame ? imgAddr + uint32_t(pc - img.data()) : R32(f + 12);
        W32(trace + 4 + 8 * count, R32(f + 16) - imgAddr);
        W32(trace + 8 + 8 * count, pcAddr - imgAddr);
    }
    W32(trace, count);
}

void Vm::Core::EndProgram(uint16_t err)
{
    if (!ended) {
        ended = true;
        endError = err;
    }
}

bool Vm::Core::InitClass(uint32_t cls)
{
    if (I16(cls) & 0x8000)
        return true;
    if (const uint32_t super = I32(cls + 12))
        if (!InitClass(super))
            return false;
    const uint16_t number = I16(cls + 2);
    if (initDone[number])
        return true;
    initDone[number] = 1;
    if (const uint32_t clinit = I32(cls + 20))
        return ExecuteMethod(clinit, nullptr, 0);
    return true;
}

bool Vm::Core::ServiceAttention()
{
    const uint32_t now = port.Attention().load(std::memory_order_relaxed);
    // A forced look (step hook, debugger checks) is not a wake-up.
    const bool woken = now != lastAttention;
    lastAttention = now;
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
    for (uint32_t ticks = port.TakeTicks(); ticks > 0; --ticks)
        VmTick();
    if (dbg.attached && dbg.runMode != 0 && !port.StopRequested())
        DebugCheckStop(woken);
    if (DebugEveryInstruction())
        seenAttention = ~now;
    if (port.StopRequested()) {
        EndProgram(kErrEnded);
        aborted = true;
        return false;
    }
    return !ended;
}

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
        if (I16(method + 4) & kAccSync) {
            const bool ok = (I16(method + 4) & kAccStatic) ? ClassMonitorEnter(I32(method)) : MonitorEnter(uint32_t(args[0]));
            if (!ok) {
                CaptureStackTrace();
                EndProgram(error);
                return false;
            }
            // The return releases the object's monitor entered here.
            if (!(I16(method + 4) & kAccStatic))
                syncObject[frame] = uint32_t(args[0]);
        }
    }

    static const void *const labels[256] = {
#define L(n) &&op_##n
#include "simulator_plugin/java_vm/VmOpcodeLabels.inc"
#undef L
    };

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
        mth = R32(frame + 16) - imgAddr;                                                                         \
        cls = I32(mth);                                                                                          \
        lv = reinterpret_cast<int32_t *>(H(frame + kFrameHeader));                                               \
        codeStart = image + mth + 16;                                                                            \
    } while (0)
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
op_1: *top++ = 0; NEXT();
op_2: op_3: op_4: op_5: op_6: op_7: op_8: *top++ = int32_t(ip[-1]) - 3; NEXT();
op_11: *top++ = 0; NEXT();
op_12: *top++ = 0x3F800000; NEXT();
op_13: *top++ = 0x40000000; NEXT();
op_16: *top++ = int8_t(ip[0]); ip += 1; NEXT();
op_17: *top++ = S16AT(ip); ip += 2; NEXT();
op_18: op_19: {
    const uint32_t e = ResolveEntry(cls, ip[-1] == 18 ? ip[0] : U16AT(ip));
    const uint16_t tag = I16(e);
    if ((tag >> 14) != 3) {
        *top++ = int32_t(I32(e + 4));
    } else {
        const uint16_t key = I16(e + 4);
        uint32_t h = InternLookup(key);
        if (h) {
            h |= kRefTag;
        } else {
            SAVE();
            h = NewString(key, tag & 0x3FFF, image + e + 6);
            if (!h)
                FAIL(error ? error : kErrNoStrings);
        }
        *top++ = int32_t(h);
    }
    ip += ip[-1] == 18 ? 1 : 2;
    NEXT();
}
    // ------------------------------------------------------------ locals
op_21: op_23: op_25: *top++ = lv[ip[0]]; ip += 1; NEXT();
op_26: op_27: op_28: op_29: *top++ = lv[ip[-1] - 26]; NEXT();
op_34: op_35: op_36: op_37: *top++ = lv[ip[-1] - 34]; NEXT();
op_42: op_43: op_44: op_45: *top++ = lv[ip[-1] - 42]; NEXT();
op_54: op_56: op_58: lv[ip[0]] = *--top; ip += 1; NEXT();
op_59: op_60: op_61: op_62: lv[ip[-1] - 59] = *--top; NEXT();
op_67: op_68: op_69: op_70: lv[ip[-1] - 67] = *--top; NEXT();
op_75: op_76: op_77: op_78: lv[ip[-1] - 75] = *--top; NEXT();
    // ------------------------------------------------------------ arrays
op_46: op_48: op_50: op_51: op_52: op_53: {
    const uint8_t op = ip[-1];
    uint8_t *e = ElementAt(uint32_t(top[-2]), uint32_t(top[-1]), op == 53 ? 2u : op >= 51 ? 1u : 4u);
    if (!e)
        FAIL(error);
    int32_t v;
    if (op == 51)
        v = int8_t(e[0]);
    else if (op == 52)
        v = e[0];
    else if (op == 53)
        v = int16_t(Le16(e));
    else
        v = int32_t(Le32(e));
    top[-2] = v;
    --top;
    NEXT();
}
op_79: op_81: op_83: op_84: op_85: op_86: {
    const uint8_t op = ip[-1];
    const uint32_t size = op == 86 ? 2u : op >= 84 ? 1u : 4u;
    uint32_t block = 0;
    uint8_t *e = ElementAt(uint32_t(top[-3]), uint32_t(top[-2]), size, &block);
    if (!e)
        FAIL(error);
    const int32_t v = top[-1];
    if (op == 83 && !StoreFits(uint32_t(top[-3]), block, uint32_t(v)))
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
op_190: {
    if (top[-1] == 0)
        FAIL(kErrNull);
    const uint32_t b = ArrayOf(uint32_t(top[-1]));
    if (!b)
        FAIL(kErrNull);
    top[-1] = int32_t(R32(b + 12));
    NEXT();
}
    // ------------------------------------------------------------ stack
op_87: --top; NEXT();
op_88: top -= 2; NEXT();
op_89: top[0] = top[-1]; ++top; NEXT();
op_90: { const int32_t a = top[-1], b = top[-2]; top[-2] = a; top[-1] = b; top[0] = a; ++top; NEXT(); }
op_91: { const int32_t a = top[-1], b = top[-2], c = top[-3]; top[-3] = a; top[-2] = c; top[-1] = b; top[0] = a; ++top; NEXT(); }
op_92: { top[0] = top[-2]; top[1] = top[-1]; top += 2; NEXT(); }
op_93: { const int32_t a = top[-1], b = top[-2], c = top[-3]; top[-3] = b; top[-2] = a; top[-1] = c; top[0] = b; top[1] = a; top += 2; NEXT(); }
op_94: { const int32_t a = top[-1], b = top[-2], c = top[-3], d = top[-4]; top[-4] = b; top[-3] = a; top[-2] = d; top[-1] = c; top[0] = b; top[1] = a; top += 2; NEXT(); }
op_95: { const int32_t a = top[-1]; top[-1] = top[-2]; top[-2] = a; NEXT(); }
    // ------------------------------------------------------------ int arithmetic
op_96: top[-2] = int32_t(uint32_t(top[-2]) + uint32_t(top[-1])); --top; NEXT();
op_100: top[-2] = int32_t(uint32_t(top[-2]) - uint32_t(top[-1])); --top; NEXT();
op_104: top[-2] = int32_t(uint32_t(top[-2]) * uint32_t(top[-1])); --top; NEXT();
op_108: op_112: {
    const int32_t b = top[-1], a = top[-2];
    if (b == 0)
        FAIL(kErrDivide);
    if (b == -1)
        top[-2] = ip[-1] == 108 ? int32_t(0u - uint32_t(a)) : 0;
    else
        top[-2] = ip[-1] == 108 ? a / b : a % b;
    --top;
    NEXT();
}
op_116: top[-1] = int32_t(0u - uint32_t(top[-1])); NEXT();
op_120: top[-2] = int32_t(uint32_t(top[-2]) << (top[-1] & 31)); --top; NEXT();
op_122: top[-2] = top[-2] >> (top[-1] & 31); --top; NEXT();
op_124: top[-2] = int32_t(uint32_t(top[-2]) >> (top[-1] & 31)); --top; NEXT();
op_126: top[-2] &= top[-1]; --top; NEXT();
op_128: top[-2] |= top[-1]; --top; NEXT();
op_130: top[-2] ^= top[-1]; --top; NEXT();
op_132: lv[ip[0]] = int32_t(uint32_t(lv[ip[0]]) + uint32_t(int32_t(int8_t(ip[1])))); ip += 2; NEXT();
op_196: lv[U16AT(ip + 1)] = int32_t(uint32_t(lv[U16AT(ip + 1)]) + uint32_t(int32_t(S16AT(ip + 3)))); ip += 5; NEXT();
    // ------------------------------------------------------------ float arithmetic
op_98: top[-2] = Bits(F(top[-2]) + F(top[-1])); --top; NEXT();
op_102: top[-2] = Bits(F(top[-2]) - F(top[-1])); --top; NEXT();
op_106: top[-2] = Bits(F(top[-2]) * F(top[-1])); --top; NEXT();
op_110: top[-2] = Bits(FloatDiv(F(top[-2]), F(top[-1]))); --top; NEXT();
op_114: top[-2] = Bits(FloatRem(F(top[-2]), F(top[-1]))); --top; NEXT();
op_118: top[-1] = int32_t(uint32_t(top[-1]) ^ 0x80000000u); NEXT();
op_134: top[-1] = Bits(float(top[-1])); NEXT();
op_139: top[-1] = FloatToInt(F(top[-1])); NEXT();
op_145: top[-1] = int8_t(top[-1]); NEXT();
op_146: top[-1] = top[-1] & 0xFFFF; NEXT();
op_147: top[-1] = int16_t(top[-1]); NEXT();
op_149: top[-2] = FloatCompare(F(top[-2]), F(top[-1]), -1); --top; NEXT();
op_150: top[-2] = FloatCompare(F(top[-2]), F(top[-1]), 1); --top; NEXT();
    // ------------------------------------------------------------ branches
#define BRANCH(cond)                                                                                             \
    do {                                                                                                         \
        if (cond)                                                                                                \
            ip += S16AT(ip) - 1;                                                                                 \
        else                                                                                                     \
            ip += 2;                                                                                             \
        NEXT();                                                                                                  \
    } while (0)
op_153: op_198: --top; BRANCH(top[0] == 0);
op_154: op_199: --top; BRANCH(top[0] != 0);
op_155: --top; BRANCH(top[0] < 0);
op_156: --top; BRANCH(top[0] >= 0);
op_157: --top; BRANCH(top[0] > 0);
op_158: --top; BRANCH(top[0] <= 0);
op_159: op_165: top -= 2; BRANCH(top[0] == top[1]);
op_160: op_166: top -= 2; BRANCH(top[0] != top[1]);
op_161: top -= 2; BRANCH(top[0] < top[1]);
op_162: top -= 2; BRANCH(top[0] >= top[1]);
op_163: top -= 2; BRANCH(top[0] > top[1]);
op_164: top -= 2; BRANCH(top[0] <= top[1]);
op_167: ip += S16AT(ip) - 1; NEXT();
op_200: ip += int32_t(Le32(ip)) - 1; NEXT();
op_168: *top++ = int32_t(imgAddr + uint32_t(ip + 2 - image)); ip += S16AT(ip) - 1; NEXT();
op_201: *top++ = int32_t(imgAddr + uint32_t(ip + 4 - image)); ip += int32_t(Le32(ip)) - 1; NEXT();
op_169: {
    const uint32_t to = uint32_t(lv[ip[0]]) - imgAddr;
    const uint32_t codeOff = uint32_t(codeStart - image);
    if (to - codeOff >= I16(mth + 12) || !jsrReturn[to])
        FAIL(kErrBytecode);
    ip = image + to;
    NEXT();
}
op_170: {
    const uint8_t *opAt = ip - 1;
    const uint8_t *a = image + ((imgAddr + uint32_t(ip - image) + 3) & ~3u) - imgAddr;
    const int32_t v = *--top, low = int32_t(Le32(a + 4)), high = int32_t(Le32(a + 8));
    const int32_t rel = (v < low || v > high) ? int32_t(Le32(a)) : int32_t(Le32(a + 12 + 4 * uint32_t(v - low)));
    ip = opAt + rel;
    NEXT();
}
op_171: {
    const uint8_t *opAt = ip - 1;
    const uint8_t *a = image + ((imgAddr + uint32_t(ip - image) + 3) & ~3u) - imgAddr;
    const int32_t v = *--top;
    const uint32_t count = Le32(a + 4) & 0xFFFF;
    int32_t rel = int32_t(Le32(a));
    for (uint32_t i = 0; i < count; ++i)
        if (int32_t(Le32(a + 8 + 8 * i)) == v) {
            rel = int32_t(Le32(a + 12 + 8 * i));
            break;
        }
    ip = opAt + rel;
    NEXT();
}
    // ------------------------------------------------------------ statics and fields
op_178: top[0] = int32_t(R32(statics + 4 * (I16(ResolveEntry(cls, U16AT(ip))) & 0xFFF))); ++top; ip += 2; NEXT();
op_179: --top; W32(statics + 4 * (I16(ResolveEntry(cls, U16AT(ip))) & 0xFFF), uint32_t(top[0])); ip += 2; NEXT();
op_180: {
    const uint32_t b = ObjectOf(uint32_t(top[-1]));
    if (!b)
        FAIL(kErrNull);
    const uint32_t slot = I16(ResolveEntry(cls, U16AT(ip))) & 0xFFF;
    if (12 + 4 * slot + 4 > R32(b))
        FAIL(kErrIndex);
    top[-1] = int32_t(R32(b + 12 + 4 * slot));
    ip += 2;
    NEXT();
}
op_181: {
    const uint32_t b = ObjectOf(uint32_t(top[-2]));
    if (!b)
        FAIL(kErrNull);
    const uint32_t slot = I16(ResolveEntry(cls, U16AT(ip))) & 0xFFF;
    if (12 + 4 * slot + 4 > R32(b))
        FAIL(kErrIndex);
    W32(b + 12 + 4 * slot, uint32_t(top[-1]));
    top -= 2;
    ip += 2;
    NEXT();
}
    // ------------------------------------------------------------ calls
op_182: op_183: op_184: op_185: {
    const uint8_t op = ip[-1];
    uint32_t m = ResolveEntry(cls, U16AT(ip));
    const uint32_t words = image[m + 10];
    const uint32_t count = words + (op == 184 ? 0 : 1);
    int32_t *args = top - count;
    if (op != 184) {
        const uint32_t b = BlockOf(uint32_t(args[0]));
        if (!b)
            FAIL(kErrNull);
        if (op != 183) {
            const uint32_t c = ClassOf(uint32_t(args[0]), b);
            if (c != I32(m)) {
                const uint16_t selector = I16(m + 8);
                uint32_t found = 0;
                for (uint32_t k = c; k && !found; k = I32(k + 12)) {
                    const uint32_t n = I16(k + 24), t = I32(k + 28);
                    for (uint32_t i = 0; i < n; ++i)
                        if (I16(t + 8 * i) == selector && I32(t + 8 * i + 4)) {
                            found = I32(t + 8 * i + 4);
                            break;
                        }
                }
                if (!found || image[found + 10] != words || ((I16(found + 4) ^ I16(m + 4)) & kAccValue))
                    FAIL(kErrNoMethod);
                m = found;
            }
        }
    } else if (nested) {
        SAVE();
        if (!InitClass(I32(m)))
            return false;
        LOAD();
    }
    const uint16_t flags = I16(m + 4);
    if (flags & kAccAbstract)
        FAIL(kErrAbstract);
    if (flags & kAccNative) {
        const uint32_t number = I16(m + 12);
        NativeFunction fn = nullptr;
        if (number >= 0xF000)
            fn = NativeTable(number - 0xF000);
        else if (number < ctx.hostNativeCount && ctx.hostNatives)
            fn = ctx.hostNatives[number];
        int32_t param[16] = {};
        for (uint32_t i = 0; i < count && i < 16; ++i)
            param[i] = args[i];
        int32_t result = 0;
        SAVE();
        const uint8_t status = fn ? uint8_t(fn(vm, param, &result)) : uint8_t(kErrNative);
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
        LOAD();
        if (status)
            FAIL(status);
        top = args;
        if (flags & kAccValue)
            *top++ = result;
        ip += op == 185 ? 4 : 2;
        if (switchRequest && !nested)
            goto reschedule;
        NEXT();
    }
    // A bytecode method: the caller's operands stay roots until the
    // callee's locals hold them.
    pc = ip + (op == 185 ? 4 : 2);
    sp = top;
    const uint32_t caller = frame;
    if (!PushFrame(m)) {
        frame = caller;
        FAIL(error);
    }
    W32(caller + 8, heapAddr + uint32_t(reinterpret_cast<uint8_t *>(args) - H(heapAddr)));
    int32_t *locals = reinterpret_cast<int32_t *>(H(frame + kFrameHeader));
    for (uint32_t i = 0; i < count; ++i)
        locals[i] = args[i];
    LOAD();
    if (flags & kAccSync) {
        SAVE();
        const bool ok = (flags & kAccStatic) ? ClassMonitorEnter(I32(m)) : MonitorEnter(uint32_t(locals[0]));
        if (!ok)
            FAIL(error);
        syncObject[frame] = (flags & kAccStatic) ? 0 : uint32_t(locals[0]);
        if (switchRequest && !nested)
            goto reschedule;
    }
    NEXT();
}
op_172: op_174: op_176: value = top[-1]; returnsValue = true; goto leave;
op_177: returnsValue = false; goto leave;
leave: {
    if ((I16(mth + 4) & kAccSync) && !ExitMethodMonitor(mth)) {
        SAVE();
        FAIL(error);
    }
    const bool nestedBase = frame == base && nested;
    const bool toCaller = PopFrame();
    if (nestedBase) {
        lastResult = value;
        return true;
    }
    if (!toCaller) {
        // The thread's first frame returned: the thread ends, the program
        // only when no thread that is not a daemon remains.
        W32(curRec + 8, 0);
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
op_187: {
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
op_188: op_189: {
    const int32_t count = top[-1];
    if (count < 0)
        FAIL(kErrNegative);
    SAVE();
    uint32_t h;
    if (ip[-1] == 188) {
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
    ip += ip[-1] == 188 ? 1 : 2;
    NEXT();
}
op_197: {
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
op_191: {
    if (!ObjectOf(uint32_t(top[-1])))
        FAIL(kErrNull);
    thrown = uint32_t(top[-1]);
    goto throwing;
}
op_192: op_193: {
    const uint32_t ref = uint32_t(top[-1]);
    const uint32_t t = ResolveEntry(cls, U16AT(ip));
    if (ip[-1] == 192) {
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
op_194: op_195: {
    SAVE();
    const bool ok = ip[-1] == 194 ? MonitorEnter(uint32_t(top[-1])) : MonitorExit(uint32_t(top[-1]));
    if (!ok)
        FAIL(error);
    --top;
    if (switchRequest && !nested)
        goto reschedule;
    NEXT();
}
op_0: NEXT();

op_bad:
    FAIL(kErrBytecode);

    // ------------------------------------------------------------ exceptions
raise:
    SAVE();
    thrown = RaiseRuntimeError();
    if (!thrown)
        return false;
throwing:
    SAVE();
    if (!ThrowException(thrown, base))
        return false;
    LOAD();
    NEXT();
#undef SAVE
#undef LOAD
#undef NEXT
#undef FAIL
#undef BRANCH
}

bool Vm::Core::ExitMethodMonitor(uint32_t method)
{
    const auto it = syncObject.find(frame);
    const uint32_t obj = it == syncObject.end() ? 0 : it->second;
    if (it != syncObject.end())
        syncObject.erase(it);
    return (I16(method + 4) & kAccStatic) ? ClassMonitorExit(I32(method)) : MonitorExit(obj);
}

uint32_t Vm::Core::RaiseRuntimeError()
{
    const uint16_t err = error;
    const uint16_t kind = err < 48 ? err : err < 80 ? 1 : 2;
    if (kind == 0 || kind > 11 || excObjects[kind] == 0) {
        CaptureStackTrace();
        EndProgram(err);
        return 0;
    }
    remembered = err;
    error = 0;
    return excObjects[kind];
}

const uint8_t *Vm::Core::FindHandler(uint32_t ref)
{
    const uint32_t method = R32(frame + 16) - imgAddr;
    const uint8_t *code = img.data() + method + 16;
    const uint32_t position = uint32_t(pc - 1 - code);
    const uint32_t block = ObjectOf(ref);
    const uint32_t exClass = block ? ClassOf(ref, block) : 0;
    const uint32_t cls = I32(method);
    const uint32_t table = method + 16 + I16(method + 12);
    const uint32_t entries = I32(table);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t e = table + 4 + 8 * i;
        if (position < I16(e) || position >= I16(e + 2))
            continue;
        const uint16_t type = I16(e + 6);
        if (type != 0xFFFF && !IsSubclass(exClass, ResolveEntry(cls, type)))
            continue;
        return code + I16(e + 4);
    }
    return nullptr;
}

bool Vm::Core::ThrowException(uint32_t ref, uint32_t base)
{
    CaptureStackTrace();
    for (;;) {
        const uint32_t method = R32(frame + 16) - imgAddr;
        if (const uint8_t *handler = FindHandler(ref)) {
            const uint32_t throwAddress = PcAddress() - 1;
            sp = reinterpret_cast<int32_t *>(H(frame + kFrameHeader)) + I16(method + 6) / 4;
            *sp++ = int32_t(ref);
            pc = handler;
            if (dbg.attached)
                DebugHandlerEntered(PcAddress(), throwAddress);
            return true;
        }
        if ((I16(method + 4) & kAccSync) && !ExitMethodMonitor(method)) {
            EndProgram(error);
            return false;
        }
        if ((nested && frame == base) || !R32(frame)) {
            uncaught = ref;
            EndProgram(remembered ? remembered : kErrUnhandled);
            return false;
        }
        PopFrame();
    }
}

uint32_t Vm::Core::MultiArray(uint32_t descriptor, const int32_t *counts, uint32_t dims, uint32_t level)
{
    const bool last = level + 1 == dims;
    const JType type = EntryType(descriptor);
    // A descriptor without its level count has as many as the instruction.
    const uint32_t levels = (I16(descriptor) & 0xFF) ? type.dims : dims;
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
        W32(R32(h & ~kRefTag) + 20 + 4 * uint32_t(i), inner);
    }
    tempRoots.pop_back();
    return h;
}

} // namespace simvm
