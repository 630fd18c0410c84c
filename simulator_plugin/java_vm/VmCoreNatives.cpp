// The natives behind the class library's core: array copy, sort and fill,
// threads and monitors, memory status and properties, float math, and the
// 8-bit String and string-buffer operations. Every reference comes through
// the accessors, which answer null and 0 for anything that is not a live
// String or array, and every index is checked against the real array: a
// program can pass anything here.
#include "simulator_plugin/java_vm/VmNativeRows.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace simvm {

namespace {

using Core = Vm::Core;

float AsFloat(int32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
int32_t FloatBits(float f)
{
    int32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// An array's block facts, empty for anything that is not a live array.
struct ArrayView {
    uint32_t block = 0;
    uint16_t type = 0;
    uint32_t count = 0, elementSize = 0;
    uint8_t *data = nullptr;
    explicit operator bool() const { return block != 0; }
};

ArrayView View(Core &c, int32_t ref)
{
    ArrayView v;
    v.block = c.ArrayOf(uint32_t(ref));
    if (!v.block)
        return v;
    v.type = c.R16(v.block + kArrayType);
    v.count = c.R32(v.block + kArrayCount);
    v.elementSize = Core::ElementSize(v.type);
    v.data = c.H(v.block + kArrayElements);
    return v;
}

// Whether [from, from + n) lies inside an array of `count` elements.
bool Inside(int64_t from, int64_t n, uint32_t count) { return from >= 0 && n >= 0 && from + n <= int64_t(count); }

// ------------------------------------------------------- memory and objects

// 0: System.arraycopy.
uint16_t ArrayCopy(Vm &vm, int32_t *p, int32_t *)
{
    // Checks run in a fixed order. A zero length returns 0 before anything else is read, so
    // copying nothing from a null or foreign array succeeds. Negative indices come next, then
    // nulls, then type and bounds. For example, p[0] = 0 with p[4] = 0 answers 0, not kNativeNull.
    Core &c = vm.Inside();
    if (p[4] == 0)
        return 0;
    // Parameters are p[0] source, p[1] source start, p[2] destination, p[3] destination start and
    // p[4] length. Negative values are rejected here, before any array is looked at.
    if (p[1] < 0 || p[3] < 0 || p[4] < 0)
        return kNativeIndex;
    if (p[0] == 0 || p[2] == 0)
        return kNativeNull;
    const ArrayView src = View(c, p[0]), dst = View(c, p[2]);
    // Arrays of different element types, such as an int[] into a byte[], fail with kNativeStore
    // before any bounds check.
    if (!src || !dst || src.type != dst.type)
        return kNativeStore;
    // Inside adds in 64 bits, so a start of 2147483647 with a length of 10 cannot wrap back under
    // the count.
    if (!Inside(p[1], p[4], src.count) || !Inside(p[3], p[4], dst.count))
        return kNativeIndex;
    // Two reference arrays share the element type Reference even when their classes are unrelated,
    // so their declared types are compared here.
    if (src.type == ElementType::Reference) {
        Core::JType from = c.TypeOf(uint32_t(p[0]), src.block), to = c.TypeOf(uint32_t(p[2]), dst.block);
        // Removing one dimension turns each array type into its element type, for example
        // String[][] into String[]. Those element types are what Assignable compares.
        --from.dims;
        --to.dims;
        if (!c.Assignable(from, to)) {
            // Element by element: those before the first misfit are copied.
            // The two arrays differ in type, so they do not overlap.
            for (int32_t i = 0; i < p[4]; ++i) {
                // The offset is computed in 64 bits: 4 * (start + i).
                const uint32_t v = Le32(src.data + 4 * (uint64_t(p[1]) + i));
                // StoreFits checks each single reference against the destination. The first misfit
                // ends the copy with kNativeStore, and the elements already written stay written.
                if (!c.StoreFits(uint32_t(p[2]), dst.block, v))
                    return kNativeStore;
                PutLe32(dst.data + 4 * (uint64_t(p[3]) + i), v);
            }
            return 0;
        }
    }
    // memmove is used because source and destination may be one array with overlapping ranges,
    // such as [0,5) copied to [2,7). The byte count uses src.elementSize, which equals dst's
    // because the types matched.
    std::memmove(dst.data + uint64_t(p[3]) * dst.elementSize, src.data + uint64_t(p[1]) * src.elementSize,
                 uint64_t(p[4]) * src.elementSize);
    return 0;
}

uint16_t FreeMemory(Vm &vm, int32_t *, int32_t *r)
{
    *r = int32_t(vm.Inside().FreeBytes());
    return 0;
}

// Answers frameLow minus objStart: the bytes between those two marks of the core, cut to 32 bits.
uint16_t ObjectSpace(Vm &vm, int32_t *, int32_t *r)
{
    Core &c = vm.Inside();
    *r = int32_t(c.frameLow - c.objStart);
    return 0;
}

// The error is cleared first so that a code left by an earlier failure is not reported. A failed
// collection that sets no code answers kErrGc.
uint16_t Collect(Vm &vm, int32_t *, int32_t *)
{
    Core &c = vm.Inside();
    c.error = 0;
    return c.CollectGarbage() ? 0 : (c.error ? c.error : kErrGc);
}

uint16_t Elapsed(Vm &vm, int32_t *, int32_t *r)
{
    *r = int32_t(vm.Inside().elapsedMs);
    return 0;
}

// The value of a property, or null: the name is cut to 63 bytes.
const char *Property(Vm &vm, int32_t name)
{
    // If the host supplies no getProperty callback, every property reads as absent.
    if (!vm.ctx.getProperty)
        return nullptr;
    // Only the first 63 bytes of the name form the key, so two names that differ only after byte
    // 63 look up the same property.
    const uint32_t n = std::min<uint32_t>(vm.StringLength(name), 63);
    // StringChars comes with a separate length, so the bytes are copied into a std::string to hand
    // the callback a terminated C string.
    const std::string key(reinterpret_cast<const char *>(vm.StringChars(name)), n);
    return vm.ctx.getProperty(key.c_str());
}

// Answers the value's byte length, or 0 when it is unset, so the program can size a buffer before
// calling PropertyCopy. A null or non-String name gives kNativeNull.
uint16_t PropertyLength(Vm &vm, int32_t *p, int32_t *r)
{
    if (p[0] == 0 || vm.StringChars(p[0]) == nullptr)
        return kNativeNull;
    const char *value = Property(vm, p[0]);
    *r = value ? int32_t(std::strlen(value)) : 0;
    return 0;
}

// p[0] is the name and p[1] the destination array. At most the array's byte extent is copied, with
// no terminator added. The result is 1 when the property exists and 0 otherwise. For example,
// value "abc" into byte[2] copies "ab" and answers 1.
uint16_t PropertyCopy(Vm &vm, int32_t *p, int32_t *r)
{
    if (vm.StringChars(p[0]) == nullptr || vm.ArrayData(p[1]) == nullptr)
        return kNativeNull;
    if (!vm.ctx.getProperty) {
        *r = 0;
        return 0;
    }
    const char *value = Property(vm, p[0]);
    if (value) {
        const ArrayView a = View(vm.Inside(), p[1]);
        // The room is the array's size in bytes, not in elements, so a wider element type holds
        // more characters.
        const uint32_t room = a.count * a.elementSize;
        std::memcpy(a.data, value, std::min<size_t>(room, std::strlen(value)));
    }
    *r = value ? 1 : 0;
    return 0;
}

// The identity is the reference with its kRefTag bits cleared. No memory is read, and a null gives
// 0.
uint16_t Identity(Vm &, int32_t *p, int32_t *r)
{
    *r = int32_t(uint32_t(p[0]) & ~kRefTag);
    return 0;
}

// 25: a shallow copy of an object or array, with a fresh monitor.
uint16_t Copy(Vm &vm, int32_t *p, int32_t *r)
{
    Core &c = vm.Inside();
    // The receiver is p[1]; p[0] is not read.
    const uint32_t ref = uint32_t(p[1]);
    const uint32_t b = c.BlockOf(ref);
    // BlockOf answers 0 for anything that is not a live object, so null or garbage gives
    // kNativeNull.
    if (!b)
        return kNativeNull;
    // The source is pushed as a temporary root because NewArray or NewObject may collect. It is
    // popped on both the failure and the success path.
    c.tempRoots.push_back(ref);
    uint32_t copy;
    if (c.R16(b + kBlockFlags) & kBlockArray) {
        const ArrayView a = View(c, p[1]);
        const uint32_t handle = ref & ~kRefTag;
        // The handle holds the class as an absolute address, while NewArray takes an offset into
        // the image, so imgAddr is subtracted. A stored 0 passes 0.
        copy = a ? c.NewArray(a.type, int32_t(a.count),
                              c.R32(handle + kHandleClass) ? c.R32(handle + kHandleClass) - c.imgAddr : 0)
                 : 0;
        if (!a) {
            c.tempRoots.pop_back();
            return kNativeNull;
        }
    } else {
        // An object copy is a fresh instance of the same class. The slots are copied below.
        copy = c.NewObject(c.ClassOf(ref, b));
    }
    c.tempRoots.pop_back();
    if (!copy)
        return c.error ? c.error : kErrNoHeap;
    // The blocks may have moved: reach both through their handles.
    const uint32_t from = c.R32((ref & ~kRefTag) + kHandleBlock), to = c.R32((copy & ~kRefTag) + kHandleBlock);
    // The smaller of the two block sizes bounds the memcpy, so a size mismatch cannot write past
    // the new block.
    const uint32_t size = std::min(c.R32(from + kBlockSize), c.R32(to + kBlockSize));
    // What follows the header: the instance slots, or the array's count,
    // type, shape and elements.
    std::memcpy(c.H(to + kObjectSlots), c.H(from + kObjectSlots), size - kObjectSlots);
    *r = int32_t(copy);
    return 0;
}

// ------------------------------------------------------------------ threads

uint16_t ThreadStart(Vm &vm, int32_t *p, int32_t *) { return vm.Inside().StartThread(uint32_t(p[0])); }

// An unknown or finished thread is ignored silently and still answers 0.
uint16_t ThreadStop(Vm &vm, int32_t *p, int32_t *)
{
    Core &c = vm.Inside();
    if (const uint32_t rec = c.FindThread(uint32_t(p[0])))
        c.EndThread(rec);
    return 0;
}

uint16_t ThreadSuspend(Vm &vm, int32_t *p, int32_t *)
{
    Core &c = vm.Inside();
    // Suspension only sets a flag. When the target is the running thread, switchRequest is raised
    // as well; for any other thread the flag alone is written.
    if (const uint32_t rec = c.FindThread(uint32_t(p[0]))) {
        c.W16(rec + kThreadFlags, uint16_t(c.R16(rec + kThreadFlags) | kThreadSuspended));
        if (rec == c.curRec)
            ++c.switchRequest;
    }
    return 0;
}

uint16_t ThreadResume(Vm &vm, int32_t *p, int32_t *)
{
    Core &c = vm.Inside();
    // A switch is requested whenever the thread is found, even if it was not suspended.
    if (const uint32_t rec = c.FindThread(uint32_t(p[0]))) {
        c.W16(rec + kThreadFlags, uint16_t(c.R16(rec + kThreadFlags) & ~kThreadSuspended));
        ++c.switchRequest;
    }
    return 0;
}

uint16_t ThreadYield(Vm &vm, int32_t *, int32_t *)
{
    ++vm.Inside().switchRequest;
    return 0;
}

uint16_t ThreadAlive(Vm &vm, int32_t *p, int32_t *r)
{
    *r = vm.Inside().FindThread(uint32_t(p[0])) ? 1 : 0;
    return 0;
}

uint16_t ThreadSleep(Vm &vm, int32_t *p, int32_t *)
{
    Core &c = vm.Inside();
    // A time of zero or below sets no sleep flag but still raises switchRequest, so sleep(0)
    // behaves like a yield. A positive time is stored as given, in the unit the caller passed.
    if (p[0] > 0) {
        c.W16(c.curRec + kThreadFlags, uint16_t(c.R16(c.curRec + kThreadFlags) | kThreadSleeping));
        c.W32(c.curRec + kThreadSleep, uint32_t(p[0]));
    }
    ++c.switchRequest;
    return 0;
}

uint16_t ThreadInterrupt(Vm &vm, int32_t *p, int32_t *)
{
    Core &c = vm.Inside();
    if (const uint32_t rec = c.FindThread(uint32_t(p[0])))
        c.Interrupt(rec);
    return 0;
}

uint16_t ThreadCurrent(Vm &vm, int32_t *, int32_t *r)
{
    // curRec is the running thread's record. It holds the Thread object's reference, which is
    // returned unchanged.
    Core &c = vm.Inside();
    *r = int32_t(c.R32(c.curRec + kThreadObject));
    return 0;
}

uint16_t ThreadId(Vm &vm, int32_t *, int32_t *r)
{
    Core &c = vm.Inside();
    *r = c.R16(c.curRec + kThreadId);
    return 0;
}

uint16_t ThreadCount(Vm &vm, int32_t *, int32_t *r)
{
    *r = vm.Inside().liveThreads;
    return 0;
}

// p[0] is the thread object and p[1] the flag. A nonzero flag sets kBlockDaemon in the object's
// block header and zero clears it; the other flag bits are kept.
uint16_t ThreadDaemon(Vm &vm, int32_t *p, int32_t *)
{
    Core &c = vm.Inside();
    // ObjectOf answers 0 for anything that is not a live object, which gives kNativeNull.
    const uint32_t b = c.ObjectOf(uint32_t(p[0]));
    if (!b)
        return kNativeNull;
    const uint16_t f = c.R16(b + kBlockFlags);
    c.W16(b + kBlockFlags, uint16_t(p[1] ? (f | kBlockDaemon) : (f & ~kBlockDaemon)));
    return 0;
}

// Each monitor native returns what Core's Wait or Notify returns, so their error codes reach the
// program unchanged. p[1] is passed to Wait as its time.
uint16_t ObjectWait(Vm &vm, int32_t *p, int32_t *) { return vm.Inside().Wait(uint32_t(p[0]), p[1]); }
// The boolean selects notify (false, row 23) or notifyAll (true, row 24).
uint16_t ObjectNotify(Vm &vm, int32_t *p, int32_t *) { return vm.Inside().Notify(uint32_t(p[0]), false); }
uint16_t ObjectNotifyAll(Vm &vm, int32_t *p, int32_t *) { return vm.Inside().Notify(uint32_t(p[0]), true); }

// 19: the stack trace of the caller, for Throwable.
uint16_t CaptureTrace(Vm &vm, int32_t *, int32_t *) { return vm.CaptureTrace(); }

// 20: the captured frames as {method, pc} pairs from element 0.
uint16_t CopyTrace(Vm &vm, int32_t *p, int32_t *)
{
    // p[1] is the destination array. Each captured frame fills two consecutive 4-byte elements.
    const ArrayView a = View(vm.Inside(), p[1]);
    if (!a)
        return kNativeNull;
    if (a.elementSize != 4)
        return kNativeStore;
    // The count is capped at kTraceMaxFrames. Three frames need at least six elements; a shorter
    // array answers kNativeIndex and nothing is written.
    const uint32_t count = std::min<uint32_t>(vm.TraceCount(), kTraceMaxFrames);
    if (a.count < 2 * count)
        return kNativeIndex;
    for (uint32_t i = 0; i < 2 * count; ++i)
        PutLe32(a.data + 4 * i, vm.TraceWord(i));
    return 0;
}

// -------------------------------------------------------------------- math

template <double (*F)(double)> uint16_t Math1(Vm &, int32_t *p, int32_t *r)
{
    *r = FloatBits(float(F(double(AsFloat(p[0])))));
    return 0;
}

// Math1 and Math2 reinterpret the int slots as floats, widen them to double, call F, and round the
// result once back to float bits. The argument order p[0], p[1] is kept, so Atan2 receives y and
// then x.
template <double (*F)(double, double)> uint16_t Math2(Vm &, int32_t *p, int32_t *r)
{
    *r = FloatBits(float(F(double(AsFloat(p[0])), double(AsFloat(p[1])))));
    return 0;
}

double Sqrt(double x) { return std::sqrt(x); }
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Atan(double x) { return std::atan(x); }
double Ceil(double x) { return std::ceil(x); }
double Exp(double x) { return std::exp(x); }
double Floor(double x) { return std::floor(x); }
double Log(double x) { return std::log(x); }
double Atan2(double y, double x) { return std::atan2(y, x); }
double Pow(double x, double y) { return std::pow(x, y); }
// Rint, Asin and Acos go through float helpers rather than the double library. Their argument is
// narrowed to float first.
double Rint(double x) { return double(FloatRint(float(x))); }
double Asin(double x) { return FloatAsin(float(x)); }
double Acos(double x) { return FloatAcos(float(x)); }

// ----------------------------------------------------------------- strings

struct Text {
    // chars is null for anything that is not a live String, and length is then 0, following the
    // accessors.
    const uint8_t *chars = nullptr;
    uint32_t length = 0;
};
Text TextOf(Vm &vm, int32_t ref) { return {vm.StringChars(ref), vm.StringLength(ref)}; }

// 51: the string's characters from `count` bytes of an array from `start`.
uint16_t StringFill(Vm &vm, int32_t *p, int32_t *)
{
    // p[0] is the string, p[1] the array, p[2] a start in bytes and p[3] a byte count. The bytes
    // overwrite the string's own characters in place.
    const Text s = TextOf(vm, p[0]);
    const ArrayView a = View(vm.Inside(), p[1]);
    if (!s.chars || !a)
        return kNativeNull;
    // The range is checked against the array's byte extent, and the count must not exceed the
    // string's length. For example, byte[10] with start 8 and count 3 reaches 11, which is over
    // 10, so the answer is kNativeIndex.
    if (!Inside(p[2], p[3], a.count * a.elementSize) || uint32_t(p[3]) > s.length)
        return kNativeIndex;
    std::memcpy(const_cast<uint8_t *>(s.chars), a.data + p[2], uint32_t(p[3]));
    return 0;
}

// 52, 53: bytes [begin, end) into an array from dstBegin.
uint16_t StringCopyOut(Vm &vm, int32_t *p, int32_t *r)
{
    // p[1] is begin, p[2] end, p[3] a byte array and p[4] dstBegin. Bad arguments never raise an
    // error: the result 0 means nothing was copied, and 1 means the copy happened.
    const Text s = TextOf(vm, p[0]);
    const ArrayView a = View(vm.Inside(), p[3]);
    *r = 0;
    // end - begin is taken in 64 bits. begin == end passes, copies nothing and still answers 1.
    if (!a || a.elementSize != 1 || p[1] < 0 || p[2] > int32_t(s.length) || p[1] > p[2] ||
        !Inside(p[4], int64_t(p[2]) - p[1], a.count))
        return 0;
    if (p[2] > p[1])
        std::memcpy(a.data + p[4], s.chars + p[1], uint32_t(p[2] - p[1]));
    *r = 1;
    return 0;
}

// The fold covers ASCII only; bytes 128 and up pass through unchanged.
uint8_t Lower(uint8_t b) { return b >= 'A' && b <= 'Z' ? uint8_t(b + 32) : b; }

uint16_t StringEquals(Vm &vm, int32_t *p, int32_t *r)
{
    const Text a = TextOf(vm, p[0]), b = TextOf(vm, p[1]);
    *r = b.chars && a.length == b.length && (a.length == 0 || (a.chars && std::memcmp(a.chars, b.chars, a.length) == 0))
             ? 1
             : 0;
    return 0;
}

uint16_t StringEqualsIgnoringCase(Vm &vm, int32_t *p, int32_t *r)
{
    const Text a = TextOf(vm, p[0]), b = TextOf(vm, p[1]);
    // The rules are the same as StringEquals, except that each byte pair is compared after ASCII
    // lowercasing.
    bool same = b.chars && a.length == b.length;
    for (uint32_t i = 0; same && i < a.length; ++i)
        same = Lower(a.chars[i]) == Lower(b.chars[i]);
    *r = same ? 1 : 0;
    return 0;
}

uint16_t StringCompare(Vm &vm, int32_t *p, int32_t *r)
{
    const Text a = TextOf(vm, p[0]), b = TextOf(vm, p[1]);
    // A null other string is kNativeNull. The result is the difference of the first unequal
    // unsigned bytes, or else of the lengths. For example, "b" against "a" gives 1, and "ab"
    // against "abc" gives -1.
    if (!b.chars)
        return kNativeNull;
    const uint32_t n = std::min(a.length, b.length);
    for (uint32_t i = 0; i < n; ++i)
        if (a.chars[i] != b.chars[i]) {
            *r = int32_t(a.chars[i]) - int32_t(b.chars[i]);
            return 0;
        }
    *r = int32_t(a.length) - int32_t(b.length);
    return 0;
}

// 57: string, ignoreCase, offset, other, otherOffset, count.
uint16_t StringRegion(Vm &vm, int32_t *p, int32_t *r)
{
    // A null other string answers false.
    const Text a = TextOf(vm, p[0]), b = TextOf(vm, p[3]);
    *r = 0;
    if (!b.chars)
        return 0;
    // With a count of zero or below, the answer is true only when both offsets lie in [0, length].
    // An offset equal to the length passes.
    if (p[5] <= 0) {
        *r = p[2] >= 0 && p[4] >= 0 && p[2] <= int32_t(a.length) && p[4] <= int32_t(b.length) ? 1 : 0;
        return 0;
    }
    // Both windows must lie fully inside their strings; otherwise the answer is false.
    if (!Inside(p[2], p[5], a.length) || !Inside(p[4], p[5], b.length))
        return 0;
    for (int32_t i = 0; i < p[5]; ++i) {
        uint8_t x = a.chars[p[2] + i], y = b.chars[p[4] + i];
        if (p[1]) {
            x = Lower(x);
            y = Lower(y);
        }
        if (x != y)
            return 0;
    }
    *r = 1;
    return 0;
}

uint16_t StringHash(Vm &vm, int32_t *p, int32_t *r)
{
    // p[1] is a cached hash. A nonzero cache is returned without reading the string, so a string
    // whose hash is 0 is hashed again on every call.
    if (p[1] != 0) {
        *r = p[1];
        return 0;
    }
    const Text s = TextOf(vm, p[0]);
    // The hash is the 31-multiplier polynomial and wraps in 32 bits. "ab" gives 31*97+98 = 3105.
    uint32_t h = 0;
    for (uint32_t i = 0; i < s.length; ++i)
        h = 31 * h + s.chars[i];
    *r = int32_t(h);
    return 0;
}

uint16_t IndexOfChar(Vm &vm, int32_t *p, int32_t *r)
{
    const Text s = TextOf(vm, p[0]);
    *r = -1;
    // A negative start counts as 0. Bytes are compared as unsigned against p[1], so a char above
    // 255 never matches and the answer stays -1.
    for (uint32_t i = uint32_t(std::max(p[2], 0)); i < s.length; ++i)
        if (s.chars[i] == p[1]) {
            *r = int32_t(i);
            break;
        }
    return 0;
}

uint16_t LastIndexOfChar(Vm &vm, int32_t *p, int32_t *r)
{
    const Text s = TextOf(vm, p[0]);
    *r = -1;
    // The start is clamped to length - 1. A negative start skips the loop and answers -1.
    for (int64_t i = std::min<int64_t>(p[2], int64_t(s.length) - 1); i >= 0; --i)
        if (s.chars[i] == p[1]) {
            *r = int32_t(i);
            break;
        }
    return 0;
}

// 60: the first occurrence at or after `from`; every start position is
// tried, so a partial match never hides one that begins inside it.
uint16_t IndexOfText(Vm &vm, int32_t *p, int32_t *r)
{
    const Text s = TextOf(vm, p[0]), sub = TextOf(vm, p[1]);
    *r = -1;
    // A null substring, or one longer than the string, answers -1.
    if (!sub.chars || sub.length > s.length)
        return 0;
    // An empty substring is found at max(from, 0) when that is at most the length. With "ab" and
    // from 3, 3 + 0 > 2, so the answer is -1.
    for (int64_t i = std::max(p[2], 0); i + sub.length <= s.length; ++i)
        if (sub.length == 0 || (s.chars && std::memcmp(s.chars + i, sub.chars, sub.length) == 0)) {
            *r = int32_t(i);
            break;
        }
    return 0;
}

// 62: the start of the last occurrence that ends before index `end`.
uint16_t LastIndexOfText(Vm &vm, int32_t *p, int32_t *r)
{
    const Text s = TextOf(vm, p[0]), sub = TextOf(vm, p[1]);
    *r = -1;
    // p[2] bounds where the match may end. A negative bound or a null substring answers -1.
    if (!sub.chars || p[2] < 0)
        return 0;
    const int64_t end = std::min<int64_t>(p[2], s.length);
    // The first start tried is min(end, length) - sublength. With "abcab", "ab" and end 5, start 3
    // matches. With end 4, starts 2 and 1 fail and 0 matches.
    for (int64_t i = end - int64_t(sub.length); i >= 0; --i)
        if (sub.length == 0 || (s.chars && std::memcmp(s.chars + i, sub.chars, sub.length) == 0)) {
            *r = int32_t(i);
            break;
        }
    return 0;
}

template <bool Upper> uint16_t ChangeCase(Vm &vm, int32_t *p, int32_t *)
{
    const Text s = TextOf(vm, p[0]);
    // The case change writes into the string's own bytes and touches ASCII letters only. Upper is
    // true for row 64 and false for row 63.
    uint8_t *c = const_cast<uint8_t *>(s.chars);
    for (uint32_t i = 0; i < s.length; ++i) {
        if (Upper && c[i] >= 'a' && c[i] <= 'z')
            c[i] = uint8_t(c[i] - 32);
        else if (!Upper && c[i] >= 'A' && c[i] <= 'Z')
            c[i] = uint8_t(c[i] + 32);
    }
    return 0;
}

uint16_t TrimInto(Vm &vm, int32_t *p, int32_t *r)
{
    const Text s = TextOf(vm, p[0]);
    const ArrayView a = View(vm.Inside(), p[1]);
    *r = 0;
    // p[1] must be a byte array at least as long as the string. An empty string or a shorter array
    // answers 0 with nothing written.
    if (!a || a.elementSize != 1 || s.length == 0 || s.length > a.count)
        return 0;
    uint32_t from = 0, to = s.length;
    // Bytes of 32 and below, which are space and the control characters, are cut from both ends.
    // An all-blank string leaves 0 bytes, and the result is that length.
    while (from < to && s.chars[from] <= 32)
        ++from;
    while (to > from && s.chars[to - 1] <= 32)
        --to;
    std::memcpy(a.data, s.chars + from, to - from);
    *r = int32_t(to - from);
    return 0;
}

uint16_t ReplaceInto(Vm &vm, int32_t *p, int32_t *)
{
    const Text s = TextOf(vm, p[0]);
    const ArrayView a = View(vm.Inside(), p[3]);
    // p[1] is the old byte, p[2] the new one and p[3] a target array whose count must equal the
    // string's length exactly; otherwise nothing is written. No result is written either way.
    if (!a || a.elementSize != 1 || a.count != s.length)
        return 0;
    for (uint32_t i = 0; i < s.length; ++i)
        a.data[i] = s.chars[i] == uint8_t(p[1]) ? uint8_t(p[2]) : s.chars[i];
    return 0;
}

uint16_t Utf8Length(Vm &vm, int32_t *p, int32_t *r)
{
    const Text s = TextOf(vm, p[0]);
    int32_t n = 0;
    for (uint32_t i = 0; i < s.length; ++i)
        n += (s.chars[i] & 0xC0) != 0x80;
    *r = n;
    return 0;
}

// 81: the string constant of the image with the string's text, as the
// program's ldc gives it, or null when the image has none.
uint16_t Literal(Vm &vm, int32_t *p, int32_t *r)
{
    Core &c = vm.Inside();
    const Text s = TextOf(vm, p[0]);
    *r = 0;
    if (!s.chars)
        return kNativeNull;
    // The lookup is by the exact text in lay.literals. The mapped value is the byte offset of a
    // constant entry in the image.
    const auto it = c.lay.literals.find(std::string(reinterpret_cast<const char *>(s.chars), s.length));
    if (it == c.lay.literals.end())
        return 0;
    const uint32_t e = it->second;
    const uint16_t key = c.I16(e + ConstantEntry::Key);
    // A string already interned for the entry's key is returned with kRefTag set. Otherwise a new
    // one is built from the image's bytes.
    if (const uint32_t h = c.InternLookup(key)) {
        *r = int32_t(h | kRefTag);
        return 0;
    }
    // The error is cleared so that a failure reports NewString's own code, or kErrNoStrings when
    // none is set.
    c.error = 0;
    const uint32_t h =
        c.NewString(key, c.I16(e + ConstantEntry::Tag) & ConstantEntry::LengthMask, c.img.data() + e + ConstantEntry::Text);
    if (!h)
        return c.error ? c.error : kErrNoStrings;
    *r = int32_t(h);
    return 0;
}

// ---------------------------------------------------------- string buffers

// Puts a new block of `length` elements behind the array's handle, keeping
// `keep` leading elements: every holder of the reference sees the new one.
uint16_t ReplaceArray(Core &c, int32_t ref, uint32_t length, uint32_t keep)
{
    // The old reference is rooted across NewArray. Afterwards the old block is freed, the old
    // handle is pointed at the new block, and the fresh handle's block and class are zeroed. The
    // program's reference thus keeps its identity and class.
    const ArrayView old = View(c, ref);
    c.tempRoots.push_back(uint32_t(ref));
    c.error = 0;
    const uint32_t fresh = c.NewArray(old.type, int32_t(length), 0);
    c.tempRoots.pop_back();
    if (!fresh)
        return c.error ? c.error : kErrNoHeap;
    const uint32_t handle = uint32_t(ref) & ~kRefTag, freshHandle = fresh & ~kRefTag;
    // Both blocks are read through their handles after the allocation, since a collection may have
    // moved the old one.
    const uint32_t from = c.R32(handle + kHandleBlock), to = c.R32(freshHandle + kHandleBlock);
    const uint32_t size = Core::ElementSize(old.type);
    std::memcpy(c.H(to + kArrayElements), c.H(from + kArrayElements),
                uint64_t(std::min({keep, length, c.R32(from + kArrayCount)})) * size);
    c.FreeBlock(from);
    c.W32(handle + kHandleBlock, to);
    c.W32(freshHandle + kHandleBlock, 0);
    c.W32(freshHandle + kHandleClass, 0);
    return 0;
}

// count is the buffer's used length and minimum the capacity needed. Nothing happens when minimum
// already fits. Otherwise the buffer grows to the larger of twice its capacity and minimum: 16
// needing 17 becomes 32, and 16 needing 40 becomes 40.
uint16_t EnsureCapacity(Core &c, int32_t ref, int64_t count, int64_t minimum)
{
    const ArrayView a = View(c, ref);
    if (!a)
        return kNativeNull;
    if (minimum <= 0 || minimum <= int64_t(a.count))
        return 0;
    // A bad count answers kNativeIndex. A minimum larger than the whole heap span answers
    // kErrNoHeap before any allocation is tried.
    if (count < 0 || count > int64_t(a.count) || minimum > int64_t(c.heapEnd - c.heapAddr))
        return count < 0 || count > int64_t(a.count) ? kNativeIndex : kErrNoHeap;
    return ReplaceArray(c, ref, uint32_t(std::max<int64_t>(2 * int64_t(a.count), minimum)), uint32_t(count));
}

// p[1] is the buffer, p[2] its count and p[3] the minimum capacity.
uint16_t Ensure(Vm &vm, int32_t *p, int32_t *) { return EnsureCapacity(vm.Inside(), p[1], p[2], p[3]); }

uint16_t Put(Vm &vm, int32_t *p, int32_t *r)
{
    Core &c = vm.Inside();
    if (!View(c, p[1]))
        return kNativeNull;
    if (p[2] < 0)
        return kNativeIndex;
    // p[2] is the count and p[3] the byte. After growing, the buffer is viewed again because
    // ReplaceArray may have put a new block behind the handle.
    if (const uint16_t e = EnsureCapacity(c, p[1], p[2], int64_t(p[2]) + 1))
        return e;
    View(c, p[1]).data[p[2]] = uint8_t(p[3]);
    *r = 1;
    return 0;
}

// 69, 70: n bytes of a source array appended at `count`.
uint16_t Append(Vm &vm, int32_t *p, int32_t *r)
{
    // p[1] is the buffer, p[2] its count, p[3] the source, p[4] an offset and p[5] a length. A
    // null source or a non-positive length appends nothing and answers 0 without error.
    Core &c = vm.Inside();
    *r = 0;
    const ArrayView a = View(c, p[1]);
    if (!a)
        return kNativeNull;
    const ArrayView src = View(c, p[3]);
    if (!src || p[5] <= 0)
        return 0;
    if (src.elementSize != 1 || !Inside(p[4], p[5], src.count) || p[2] < 0 || uint32_t(p[2]) > a.count)
        return kNativeIndex;
    if (const uint16_t e = EnsureCapacity(c, p[1], p[2], int64_t(p[2]) + p[5]))
        return e;
    // Both arrays are viewed again after growing. memmove is used because the source may be the
    // buffer itself.
    std::memmove(View(c, p[1]).data + p[2], View(c, p[3]).data + p[4], uint32_t(p[5]));
    *r = p[5];
    return 0;
}

uint16_t Remove(Vm &vm, int32_t *p, int32_t *r)
{
    const ArrayView a = View(vm.Inside(), p[1]);
    if (!a)
        return kNativeNull;
    if (p[2] < 0 || uint32_t(p[2]) > a.count)
        return kNativeIndex;
    // p[2] is the count, p[3] start and p[4] end, with end clamped to the count. With count 10,
    // start 2 and end 5, the bytes [5,10) move to 2 and the answer is 3. A bad start answers -1.
    const int32_t end = std::min(p[4], p[2]);
    if (p[3] < 0 || p[3] > end) {
        *r = -1;
        return 0;
    }
    std::memmove(a.data + p[3], a.data + end, uint32_t(p[2] - end));
    *r = end - p[3];
    return 0;
}

uint16_t InsertChars(Vm &vm, int32_t *p, int32_t *r)
{
    Core &c = vm.Inside();
    *r = 0;
    const ArrayView a = View(c, p[1]);
    if (!a)
        return kNativeNull;
    const ArrayView src = View(c, p[4]);
    if (!src || src.count == 0)
        return 0;
    // p[2] is the count, p[3] the offset and p[4] the source. The whole source array is inserted.
    // An empty or null source answers 0.
    if (src.elementSize != 1 || p[2] < 0 || uint32_t(p[2]) > a.count || p[3] < 0 || p[3] > p[2])
        return kNativeIndex;
    const uint32_t n = src.count;
    // The inserted characters can be the buffer's own: they are taken
    // before the tail moves over them.
    const std::vector<uint8_t> inserted(src.data, src.data + n);
    if (const uint16_t e = EnsureCapacity(c, p[1], p[2], int64_t(p[2]) + n))
        return e;
    uint8_t *d = View(c, p[1]).data;
    // The tail moves right by n first, and the saved bytes then fill the gap.
    std::memmove(d + p[3] + n, d + p[3], uint32_t(p[2] - p[3]));
    std::memcpy(d + p[3], inserted.data(), n);
    *r = int32_t(n);
    return 0;
}

uint16_t Reverse(Vm &vm, int32_t *p, int32_t *)
{
    const ArrayView a = View(vm.Inside(), p[1]);
    if (!a)
        return kNativeNull;
    // Only the first p[2] bytes are reversed, in place, and p[2] may not exceed the byte extent.
    if (p[2] < 0 || uint32_t(p[2]) > a.count * a.elementSize)
        return kNativeIndex;
    std::reverse(a.data, a.data + p[2]);
    return 0;
}

uint16_t Resize(Vm &vm, int32_t *p, int32_t *r)
{
    Core &c = vm.Inside();
    const ArrayView a = View(c, p[1]);
    if (!a)
        return kNativeNull;
    // p[2] is the count to keep and p[3] the new length. A new length below the count drops the
    // elements past it, and a block is replaced even when the size is unchanged.
    if (p[3] < 0 || p[2] < 0 || uint32_t(p[2]) > a.count)
        return kNativeIndex;
    if (const uint16_t e = ReplaceArray(c, p[1], uint32_t(p[3]), uint32_t(p[2])))
        return e;
    *r = p[3];
    return 0;
}

// ------------------------------------------------------------------ arrays

template <typename T> void SortAs(uint8_t *data, int32_t from, int32_t to)
{
    // The range is copied out, stable-sorted as T and copied back. The type decides signedness, so
    // row 362 puts byte -1 before 0 and row 363 puts it after 127.
    std::vector<T> v(size_t(to - from));
    std::memcpy(v.data(), data + sizeof(T) * from, sizeof(T) * v.size());
    std::stable_sort(v.begin(), v.end());
    std::memcpy(data + sizeof(T) * from, v.data(), sizeof(T) * v.size());
}

// Floats order as the firmware compares them: NaN is never greater.
void SortFloats(uint8_t *data, int32_t from, int32_t to)
{
    std::vector<float> v(size_t(to - from));
    std::memcpy(v.data(), data + 4 * from, 4 * v.size());
    // Insertion sort with the three-way comparison, NaN compares as less.
    for (size_t i = 1; i < v.size(); ++i) {
        const float x = v[i];
        size_t j = i;
        // An element moves left only past strictly greater ones. Every comparison with NaN is
        // false, so no value crosses a NaN and equal values keep their order. [2, NaN, 1] stays
        // [2, NaN, 1].
        while (j > 0 && (v[j - 1] > x ? 1 : v[j - 1] == x ? 0 : -1) > 0) {
            v[j] = v[j - 1];
            --j;
        }
        v[j] = x;
    }
    std::memcpy(data + 4 * from, v.data(), 4 * v.size());
}

template <int Kind> uint16_t Sort(Vm &vm, int32_t *p, int32_t *)
{
    const ArrayView a = View(vm.Inside(), p[0]);
    if (!a)
        return kNativeNull;
    // The row fixes the element size: 364 and 365 use four bytes, 366 two, and 362 and 363 one.
    // Any other array answers kNativeStore.
    const uint32_t size = Kind == 364 || Kind == 365 ? 4 : Kind == 366 ? 2 : 1;
    if (a.elementSize != size)
        return kNativeStore;
    // p[1] is from and p[2] to, with to at most the count.
    if (p[1] < 0 || p[2] < p[1] || uint32_t(p[2]) > a.count)
        return kNativeIndex;
    // An empty range has no buffer to copy through.
    if (p[1] == p[2])
        return 0;
    switch (Kind) {
    case 362: SortAs<int8_t>(a.data, p[1], p[2]); break;
    case 363: SortAs<uint8_t>(a.data, p[1], p[2]); break;
    case 364: SortFloats(a.data, p[1], p[2]); break;
    case 365: SortAs<int32_t>(a.data, p[1], p[2]); break;
    // Only row 366 reaches the default branch, which sorts signed 16-bit values.
    default: SortAs<int16_t>(a.data, p[1], p[2]); break;
    }
    return 0;
}

// 397: Arrays.fill with a boxed value (references get the box itself).
uint16_t Fill(Vm &vm, int32_t *p, int32_t *)
{
    Core &c = vm.Inside();
    // p[0] is the array, p[1] from, p[2] to and p[3] the box. An empty range returns 0 before any
    // null check.
    if (p[1] == p[2])
        return 0;
    if (p[1] < 0 || p[1] > p[2])
        return kNativeIndex;
    if (p[0] == 0 || p[3] == 0)
        return kNativeNull;
    const ArrayView a = View(c, p[0]);
    const uint32_t box = c.ObjectOf(uint32_t(p[3]));
    if (!a || !box || uint32_t(p[2]) > a.count)
        return kNativeStore;
    // The value starts zeroed, so a box too small to hold a first slot fills the range with zeros.
    uint8_t value[4] = {};
    if (a.type == ElementType::Reference)
        PutLe32(value, uint32_t(p[3]));
    else if (c.R32(box + kBlockSize) >= kObjectSlots + 4) // the box's value in its first slot
        std::memcpy(value, c.H(box + kObjectSlots), 4);
    for (int32_t i = p[1]; i < p[2]; ++i)
        std::memcpy(a.data + uint64_t(i) * a.elementSize, value, a.elementSize);
    return 0;
}

} // namespace

// Maps a native row to its function, and an unknown row to nullptr. Rows 52 and 53 share
// StringCopyOut, and rows 69 and 70 share Append.
NativeFunction CoreNative(uint32_t row)
{
    switch (row) {
    case 0: return ArrayCopy;
    case 1: return FreeMemory;
    case 2: return ObjectSpace;
    case 3: return Collect;
    case 4: return Elapsed;
    case 5: return PropertyLength;
    case 6: return PropertyCopy;
    case 7: return ThreadStart;
    case 8: return ThreadStop;
    case 9: return ThreadSuspend;
    case 10: return ThreadResume;
    case 11: return ThreadYield;
    case 12: return ThreadAlive;
    case 13: return ThreadSleep;
    case 14: return ThreadInterrupt;
    case 15: return ThreadCurrent;
    case 16: return ThreadId;
    case 17: return ThreadCount;
    case 18: return ThreadDaemon;
    case 19: return CaptureTrace;
    case 20: return CopyTrace;
    case 21: return Identity;
    case 22: return ObjectWait;
    case 23: return ObjectNotify;
    case 24: return ObjectNotifyAll;
    case 25: return Copy;
    case 30: return Math1<Sqrt>;
    case 31: return Math2<Atan2>;
    case 32: return Math2<Pow>;
    case 33: return Math1<Rint>;
    case 34: return Math1<Sin>;
    case 35: return Math1<Asin>;
    case 36: return Math1<Cos>;
    case 37: return Math1<Acos>;
    case 38: return Math1<Tan>;
    case 39: return Math1<Atan>;
    case 40: return Math1<Ceil>;
    case 41: return Math1<Exp>;
    case 42: return Math1<Floor>;
    case 43: return Math1<Log>;
    case 51: return StringFill;
    case 52:
    case 53: return StringCopyOut;
    case 54: return StringEquals;
    case 55: return StringEqualsIgnoringCase;
    case 56: return StringCompare;
    case 57: return StringRegion;
    case 58: return StringHash;
    case 59: return IndexOfChar;
    case 60: return IndexOfText;
    case 61: return LastIndexOfChar;
    case 62: return LastIndexOfText;
    case 63: return ChangeCase<false>;
    case 64: return ChangeCase<true>;
    case 65: return TrimInto;
    case 66: return ReplaceInto;
    case 67: return Ensure;
    case 68: return Put;
    case 69:
    case 70: return Append;
    case 71: return Remove;
    case 72: return InsertChars;
    case 73: return Reverse;
    case 74: return Resize;
    case 81: return Literal;
    case 319: return Utf8Length;
    case 362: return Sort<362>;
    case 363: return Sort<363>;
    case 364: return Sort<364>;
    case 365: return Sort<365>;
    case 366: return Sort<366>;
    case 397: return Fill;
    default: return nullptr;
    }
}

} // namespace simvm
