// Heap region layout, allocation, interned strings and the collector.
#include "simulator_plugin/java_vm/VmCore.h"

#include <algorithm>

namespace simvm {

// Returns the smallest prime not below the request, because Probe needs a prime size of at least 3
// (it divides by n - 2). Example: 10 is even, so 11 is returned; a request below 3 takes the
// default. Requests above 65521 find no 16-bit prime and get 65521.
uint16_t InternTableSize(uint16_t requested)
{
    if (requested < 3)
        return BinarySlot::DefaultInternSize;
    for (uint32_t n = requested;; ++n) {
        bool prime = true;
        for (uint32_t d = 2; d * d <= n; ++d)
            if (n % d == 0) {
                prime = false;
                break;
            }
        if (prime)
            return n > 0xFFFF ? 65521 : uint16_t(n);
    }
}

// Rounds the start up and the end down to 4 bytes, then lays the fixed tables one after another: a
// monitor word per class, timers, the trace buffer, statics, the intern table, thread records and
// handles. Objects grow up from objStart while frame slots are taken down from heapEnd. Sums run
// in 64 bits and are clamped to end so an oversized table cannot wrap; fewer than 1024 bytes left
// for objects fails the layout.
bool Vm::Core::LayoutHeap()
{
    uint64_t at = (uint64_t(ctx.heapStart) + 3) & ~3ull;
    const uint64_t end = ctx.heapEnd & ~3u;
    if (at >= end || end - at < 1024)
        return false;
    heapAddr = uint32_t(at);
    heapEnd = uint32_t(end);
    internN = InternTableSize(ctx.internSize);
    monitorTable = heapAddr;
    uint64_t a = monitorTable + 4ull * lay.classCount;
    timerTable = uint32_t(a);
    a += uint64_t(kTimerSize) * ctx.timerCount;
    trace = uint32_t(a);
    a += kTraceBytes;
    statics = uint32_t(a);
    a += lay.staticsSize;
    a = (a + 3) & ~3ull;
    intern = uint32_t(std::min<uint64_t>(a, end));
    a += uint64_t(kInternEntry) * internN;
    threads = uint32_t(std::min<uint64_t>(a, end));
    // There is one record more than the thread count, because the collector walks records 0 to
    // threadCount inclusive.
    a += uint64_t(kThreadRecord) * (ctx.threadCount + 1u);
    a = (a + 7) & ~7ull;
    handles = uint32_t(std::min<uint64_t>(a, end));
    a += uint64_t(kHandleSize) * ctx.handleCount;
    handlesEnd = uint32_t(std::min<uint64_t>(a, end));
    if (a + 1024 > end)
        return false;
    objStart = objTop = uint32_t(a);
    RewindScan();
    frameLow = heapEnd;
    handleNext = handles;
    // All handles start reclaimable. The collector only frees handles at or above firstReclaimable
    // and only unmarks those below it.
    firstReclaimable = handles;
    heap.assign((heapEnd - heapAddr) / 4, 0);
    ctx.traceBuffer = trace;
    return true;
}

// Returns an untagged handle whose block is zeroed and sized, or 0 with error set. At most one
// collection runs per request, guarded by collectedThisRequest, and the loop makes at most three
// attempts. The last failure cause is kept in remembered for later error reports.
uint32_t Vm::Core::HeapAlloc(uint32_t size)
{
    collectedThisRequest = false;
    const uint64_t want = (uint64_t(size) + 3) & ~3ull;
    uint16_t failure = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        uint32_t block = 0;
        bool atTop = false;
        // Next fit over the swept blocks, then the top. A walk that found
        // nothing is not repeated for a request as large until a block is
        // freed: the scan pointer only moves on, over taken blocks.
        for (uint32_t b = scanPtr; want < noFitSize && b < objTop;) {
            const uint32_t bs = R32(b + kBlockSize);
            // A size below the header or past objTop means the block chain is broken, so
            // allocation stops with kErrMemAlloc.
            if (bs < kObjectSlots || bs > objTop - b) {
                error = kErrMemAlloc;
                return 0;
            }
            if (R16(b + kBlockFlags) == 0 && bs >= want) {
                block = b;
                break;
            }
            b += bs;
        }
        // Example: a failed walk for 64 bytes sets noFitSize to 64, so a later 80-byte request
        // goes straight to the top while a 32-byte one still walks.
        if (!block && want < noFitSize)
            noFitSize = uint32_t(want);
        if (!block) {
            // The top space lies between objTop and frameLow, the lowest frame slot.
            if (want <= frameLow - objTop) {
                block = objTop;
                atTop = true;
            } else {
                failure = kErrNoHeap;
                remembered = kErrNoHeap;
                if (collectedThisRequest || !CollectGarbage())
                    break;
                collectedThisRequest = true;
                continue;
            }
        }
        // A handle, next fit, wrapping to the first reclaimable one.
        uint32_t handle = 0;
        const uint32_t count = (handlesEnd - firstReclaimable) / kHandleSize;
        // A next position outside the reclaimable range restarts the search at the start of that
        // range.
        uint32_t h = handleNext < firstReclaimable || handleNext >= handlesEnd ? firstReclaimable : handleNext;
        for (uint32_t i = 0; i < count; ++i) {
            if (R32(h + kHandleBlock) == 0) {
                handle = h;
                break;
            }
            h += kHandleSize;
            if (h >= handlesEnd)
                h = firstReclaimable;
        }
        if (!handle) {
            failure = kErrNoRefs;
            remembered = kErrNoRefs;
            if (collectedThisRequest || !CollectGarbage())
                break;
            collectedThisRequest = true;
            continue;
        }
        // A reused free block keeps its whole recorded size, so a larger block is not split.
        const uint32_t blockSize = atTop ? uint32_t(want) : R32(block + kBlockSize);
        // Zeroing gives the new object null fields and zero flags; callers set the flags and class
        // afterwards.
        std::memset(H(block), 0, blockSize);
        W32(block + kBlockSize, blockSize);
        W32(handle + kHandleBlock, block);
        W32(handle + kHandleClass, 0);
        handleNext = handle + kHandleSize;
        if (atTop)
            objTop = block + blockSize;
        else
            scanPtr = block + blockSize;
        return handle;
    }
    error = failure ? failure : kErrNoHeap;
    return 0;
}

// The block holds the instance size plus the object header. The handle stores the class as an
// image address, and the result carries kRefTag, the form references take on the stack.
uint32_t Vm::Core::NewObject(uint32_t cls)
{
    const uint32_t h = HeapAlloc(I32(cls + ClassRecord::InstanceSize) + kObjectSlots);
    if (!h)
        return 0;
    W32(h + kHandleClass, imgAddr + cls);
    W16(R32(h + kHandleBlock) + kBlockFlags, kBlockObject);
    return h | kRefTag;
}

uint32_t Vm::Core::NewArray(uint16_t base, int32_t count, uint32_t elementClass, uint32_t dims)
{
    // Arrays with more than one level hold references to their inner arrays.
    const uint16_t type = dims > 1 ? ElementType::Reference : base;
    const uint64_t bytes = kArrayElements + uint64_t(uint32_t(count)) * ElementSize(type);
    // The size is computed in 64 bits and compared with the whole heap, so a huge count cannot
    // wrap to a small allocation.
    if (bytes > heapEnd - heapAddr) {
        error = kErrNoHeap;
        remembered = kErrNoHeap;
        return 0;
    }
    const uint32_t h = HeapAlloc(uint32_t(bytes));
    if (!h)
        return 0;
    const uint32_t b = R32(h + kHandleBlock);
    W16(b + kBlockFlags, kBlockArray);
    W32(b + kArrayCount, uint32_t(count));
    W16(b + kArrayType, type);
    // The word after the element code keeps the array's shape: its levels
    // and the innermost element code.
    W16(b + kArrayShape, uint16_t((dims & 0xFF) | (base << 8)));
    W32(h + kHandleClass, elementClass ? imgAddr + elementClass : 0);
    return h | kRefTag;
}

// Creates a string object, enters it in the intern table under key and gives it a char array
// holding length bytes. The string is a temporary root while the table and array are filled. If
// any collection ran during those steps, the entry is removed and the whole creation is retried,
// up to three times; the abandoned objects keep no references.
uint32_t Vm::Core::NewString(uint16_t key, uint32_t length, const uint8_t *bytes)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const uint32_t s = NewObject(lay.stringClass);
        if (!s)
            return 0;
        // The key is stored in the block so the sweep can find and remove the intern entry.
        W16(R32((s & ~kRefTag) + kHandleBlock) + kBlockKey, key);
        tempRoots.push_back(s);
        bool ran = collectedThisRequest;
        const bool inserted = InternInsert(key, s & ~kRefTag);
        ran = ran || collectedThisRequest;
        const uint32_t a = inserted ? NewArray(ElementType::Char, int32_t(length), 0) : 0;
        ran = ran || collectedThisRequest;
        tempRoots.pop_back();
        if (!inserted || !a)
            return 0;
        if (ran) {
            InternRemove(s & ~kRefTag);
            continue;
        }
        // The block may have moved: reach it again through the handle.
        std::memcpy(H(R32((a & ~kRefTag) + kHandleBlock) + kArrayElements), bytes, length);
        const uint32_t sb = R32((s & ~kRefTag) + kHandleBlock) + kObjectSlots;
        W32(sb + 4 * lay.stringValue, a);
        W32(sb + 4 * lay.stringCount, length);
        W32(sb + 4 * lay.stringOffset, 0);
        return s;
    }
    // An earlier, more specific error is kept.
    if (!error)
        error = remembered ? remembered : kErrNoStrings;
    return 0;
}

// Double hashing: the first slot is k % n and the step k % (n - 2) + 1 lies in 1..n-2, so with n
// prime the n probes reach every slot once. Example: with n 11 and k 25 the start is 3 and the
// step 8, giving slots 3, 0, 8, 5 and on.
static uint32_t Probe(uint32_t k, uint32_t i, uint32_t n) { return (i * (k % (n - 2) + 1) + k % n) % n; }

// An empty slot ends the chain, and a removed slot is passed over so keys inserted after it stay
// reachable. The result is the untagged handle or 0.
uint32_t Vm::Core::InternLookup(uint16_t key)
{
    for (uint32_t i = 0; i < internN; ++i) {
        const uint32_t slot = intern + kInternEntry * Probe(key, i, internN);
        const uint32_t h = R32(slot + kInternHandle);
        if (h == 0)
            return 0;
        if (h != kInternRemoved && R16(slot + kInternKey) == key)
            return h;
    }
    return 0;
}

// Takes the first empty or removed slot on the key's probe path. A full table gets one collection,
// unless one already ran for this request, with the handle kept as a temporary root; swept strings
// free their slots.
bool Vm::Core::InternInsert(uint16_t key, uint32_t handle)
{
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t i = 0; i < internN; ++i) {
            const uint32_t slot = intern + kInternEntry * Probe(key, i, internN);
            const uint32_t h = R32(slot + kInternHandle);
            if (h == 0 || h == kInternRemoved) {
                W16(slot + kInternKey, key);
                W32(slot + kInternHandle, handle);
                return true;
            }
        }
        if (collectedThisRequest || pass == 1)
            break;
        tempRoots.push_back(handle | kRefTag);
        const bool ok = CollectGarbage();
        tempRoots.pop_back();
        collectedThisRequest = true;
        if (!ok)
            break;
    }
    error = kErrNoStrings;
    remembered = kErrNoStrings;
    return false;
}

void Vm::Core::InternRemove(uint32_t handle)
{
    const uint32_t b = R32(handle + kHandleBlock);
    // A handle with no block probes as key 0.
    const uint16_t key = b ? R16(b + kBlockKey) : 0;
    for (uint32_t i = 0; i < internN; ++i) {
        const uint32_t slot = intern + kInternEntry * Probe(key, i, internN);
        const uint32_t h = R32(slot + kInternHandle);
        if (h == 0)
            return;
        if (h == handle) {
            W16(slot + kInternKey, 0);
            // A removed marker rather than 0 keeps probe chains through this slot unbroken.
            W32(slot + kInternHandle, kInternRemoved);
            return;
        }
    }
}

// Queues a referenced block at most once: objects get the marked bit, arrays the scanned bit, and
// either bit stops a second push. Words that BlockOf rejects, null and primitives among them, are
// skipped, so frames can be offered word by word.
void Vm::Core::MarkRef(uint32_t word, std::vector<uint32_t> &stack)
{
    const uint32_t b = BlockOf(word);
    if (!b)
        return;
    const uint16_t f = R16(b + kBlockFlags);
    if (f & (kBlockMarked | kBlockScanned))
        return;
    W16(b + kBlockFlags, uint16_t(f | ((f & kBlockObject) ? kBlockMarked : kBlockScanned)));
    stack.push_back(b);
}

bool Vm::Core::CollectGarbage()
{
    // No frame, nesting or live thread can hold a reference, so there is nothing to collect.
    if (!frame && !nested && liveThreads == 0) {
        collectedThisRequest = true;
        return true;
    }
    ++collections;
    std::vector<uint32_t> stack;
    // Roots: thread objects, statics, every frame's locals and operands,
    // the VM's own temporaries and built-in exceptions.
    for (uint32_t t = 0; t <= ctx.threadCount; ++t) {
        const uint32_t rec = threads + kThreadRecord * t;
        if (R16(rec + kThreadFlags) & kThreadInUse)
            MarkRef(R32(rec + kThreadObject), stack);
    }
    for (uint32_t a = statics; a + 4 <= statics + lay.staticsSize; a += 4)
        MarkRef(R32(a), stack);
    for (uint32_t r : tempRoots)
        MarkRef(r, stack);
    for (uint32_t e : excObjects)
        MarkRef(e, stack);
    // Every thread's frames: the running one's registers are live, the
    // others' are saved in their top frames.
    for (uint32_t t = 0; t <= ctx.threadCount; ++t) {
        const uint32_t rec = threads + kThreadRecord * t;
        if (rec != curRec && !(R16(rec + kThreadFlags) & kThreadInUse))
            continue;
        for (uint32_t f = rec == curRec ? frame : R32(rec + kThreadFrame); f; f = R32(f + kFrameCaller)) {
            // The running frame's operands end at the live sp; other frames use the sp saved when
            // they called out.
            const uint32_t top = f == frame ? SpAddr() : R32(f + kFrameSp);
            for (uint32_t a = f + kFrameHeader; a + 4 <= top; a += 4)
                MarkRef(R32(a), stack);
        }
    }
    // Marking uses an explicit stack, so deep structures cannot exhaust the host stack. An object
    // becomes scanned when its slots are walked.
    while (!stack.empty()) {
        const uint32_t b = stack.back();
        stack.pop_back();
        const uint16_t f = R16(b + kBlockFlags);
        if (f & kBlockObject) {
            W16(b + kBlockFlags, uint16_t(f | kBlockScanned));
            for (uint32_t a = b + kObjectSlots; a + 4 <= b + R32(b + kBlockSize); a += 4)
                MarkRef(R32(a), stack);
        } else if (R16(b + kArrayType) == ElementType::Reference) {
            const uint32_t count = R32(b + kArrayCount);
            // Elements are bounded by the block size as well as by the count.
            for (uint32_t i = 0; i < count && b + kArrayElements + 4 + 4 * i <= b + R32(b + kBlockSize); ++i)
                MarkRef(R32(b + kArrayElements + 4 * i), stack);
        }
    }
    // Sweep.
    for (uint32_t h = firstReclaimable; h < handlesEnd; h += kHandleSize) {
        const uint32_t b = R32(h + kHandleBlock);
        if (!b)
            continue;
        const uint16_t f = R16(b + kBlockFlags);
        if (f & (kBlockMarked | kBlockScanned)) {
            W16(b + kBlockFlags, uint16_t(f & ~(kBlockMarked | kBlockScanned)));
            continue;
        }
        // A string with a key leaves the intern table before its block is freed.
        if (R16(b + kBlockKey))
            InternRemove(h);
        FreeBlock(b);
        W32(h + kHandleBlock, 0);
        W32(h + kHandleClass, 0);
    }
    // Handles below firstReclaimable are never freed; they only lose their mark bits.
    for (uint32_t h = handles; h < firstReclaimable; h += kHandleSize)
        if (const uint32_t b = R32(h + kHandleBlock))
            W16(b + kBlockFlags, uint16_t(R16(b + kBlockFlags) & ~(kBlockMarked | kBlockScanned)));
    // With at least 512 bytes free at the top, the freed blocks are left for next fit and
    // compaction is skipped.
    if (frameLow - objTop >= 512) {
        RewindScan();
        return true;
    }
    // Compact: blocks slide down in address order; each one's handle is
    // found in a table by the block's word position (one pass over the
    // handles, no sorting: a collection near a full heap comes often).
    handleAt.assign((objTop - objStart) / 4, 0);
    for (uint32_t h = handles; h < handlesEnd; h += kHandleSize) {
        const uint32_t b = R32(h + kHandleBlock);
        // Only aligned addresses inside the object area are entered, and the first handle found
        // for an address wins.
        if (b - objStart < objTop - objStart && !(b & 3) && !handleAt[(b - objStart) / 4])
            handleAt[(b - objStart) / 4] = h;
    }
    uint32_t to = objStart;
    for (uint32_t b = objStart; b < objTop;) {
        const uint32_t bs = R32(b + kBlockSize);
        if (bs < kObjectSlots || bs > objTop - b) {
            error = kErrGc;
            return false;
        }
        // A block with flags is live, while free blocks have none. Live blocks slide down over the
        // gaps, memmove allowing overlap, and their handles take the new address.
        if (R16(b + kBlockFlags) != 0) {
            const uint32_t h = handleAt[(b - objStart) / 4];
            if (!h) {
                error = kErrGc;
                return false;
            }
            if (to != b)
                std::memmove(H(to), H(b), bs);
            W32(h + kHandleBlock, to);
            to += bs;
        }
        b += bs;
    }
    objTop = to;
    // Everything below objTop is now taken, so next fit starts at the top.
    scanPtr = to;
    // Empty frame slots at the bottom of the frame area are given back to the top space. Example:
    // if the two lowest slots are free, frameLow rises by two slots.
    while (frameLow < heapEnd && R32(frameLow + kFrameMethod) == 0)
        frameLow += slotSize;
    return true;
}

// Saves the caller's sp and pc into its frame as VM addresses, then takes a fixed-size slot. It
// uses the highest free slot at or above frameLow, else a new one below frameLow if that stays
// above objTop, else tries again after one collection. The slot is zeroed and linked both ways and
// becomes the thread's top frame; sp then points at the end of the locals and pc at the method
// code.
bool Vm::Core::PushFrame(uint32_t method)
{
    if (frame) {
        W32(frame + kFrameSp, SpAddr());
        W32(frame + kFramePc, imgAddr + uint32_t(pc - img.data()));
    }
    collectedThisRequest = false;
    uint32_t slot = 0;
    for (int attempt = 0; attempt < 2 && !slot; ++attempt) {
        // The bounds stop the downward walk from wrapping below 0 and from entering object space.
        for (uint32_t s = heapEnd - slotSize; s >= frameLow && s >= objTop && s < heapEnd; s -= slotSize) {
            if (R32(s + kFrameMethod) == 0) {
                slot = s;
                break;
            }
            if (s < slotSize)
                break;
        }
        if (!slot && frameLow >= slotSize && frameLow - slotSize >= objTop) {
            frameLow -= slotSize;
            slot = frameLow;
        }
        if (!slot) {
            if (attempt == 1 || !CollectGarbage()) {
                error = kErrNoFrames;
                return false;
            }
        }
    }
    std::memset(H(slot), 0, slotSize);
    W32(slot + kFrameMethod, imgAddr + method);
    W32(slot + kFrameClass, imgAddr + I32(method + MethodRecord::Class));
    W32(slot + kFrameCaller, frame);
    if (frame)
        W32(frame + kFrameCallee, slot);
    frame = slot;
    W32(curRec + kThreadFrame, slot);
    sp = reinterpret_cast<int32_t *>(H(slot + kFrameHeader + I16(method + MethodRecord::LocalsSize)));
    pc = img.data() + method + MethodRecord::Code;
    return true;
}

} // namespace simvm
