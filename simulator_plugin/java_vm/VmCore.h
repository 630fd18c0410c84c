#pragma once
// The VM's private state: the verified copy of the image, the heap region,
// the interpreter registers. Only the java_vm sources see it.
#include "protocol/java_image/JavaImage.h"
#include "simulator_plugin/java_vm/VmContext.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace simvm {

// The image's records by their names, in the VM's sources alone.
using namespace jimage;

// Run-time error codes and the status codes of a start.
constexpr uint16_t kErrNoMethod = Error::NoSuchMethod, kErrAbstract = Error::AbstractMethod, kErrNull = Error::NullPointer,
    kErrIndex = Error::IndexOutOfBounds, kErrArrayStore = Error::ArrayStore, kErrDivide = Error::Arithmetic,
    kErrCast = Error::ClassCast, kErrNegative = Error::NegativeArraySize, kErrMonitor = Error::IllegalMonitorState,
    kErrNative = Error::NativeMissing,
    kErrExcCount = Error::ExceptionCount, kErrEnded = Error::Ended, kErrBytecode = Error::Bytecode,
    kErrThreadSetup = Error::ThreadSetup, kErrThreadLimit = Error::ThreadLimit, kErrUnhandled = Error::Unhandled,
    kErrDataType = Error::DataType, kErrGc = Error::GcFailed, kErrArgs = Error::ArgsFailed,
    kErrNoHeap = Error::NoHeap, kErrNoRefs = Error::NoRefs, kErrNoFrames = Error::NoFrames,
    kErrNoStrings = Error::NoStrings, kErrMemAlloc = Error::MemAlloc,
    kStatusInit = 129, kStatusStarting = 130, kStatusVerify = 131, kStatusHeap = 132, kStatusDebugWait = 133,
    kStatusAborted = 135, kStatusRestarted = 136;

// Method record flags.
constexpr uint16_t kAccStatic = MethodRecord::Static, kAccSync = MethodRecord::Synchronized,
                   kAccNative = MethodRecord::Native, kAccAbstract = MethodRecord::Abstract,
                   kAccValue = MethodRecord::ReturnsValue;

// A handle: the block, and the class record address of an object (of a
// reference array, its elements' class; else 0).
constexpr uint32_t kHandleBlock = 0, kHandleClass = 4, kHandleSize = 8;
// A block: its size (header included), the monitor's count, the flags, the
// monitor's owner thread and a string's intern key (u16 each); then an
// object's instance slots, or an array's element count, element type,
// shape (levels in the low byte, the innermost type in the high byte) and
// elements.
constexpr uint32_t kBlockSize = 0, kBlockMonitorCount = 4, kBlockFlags = 6, kBlockOwner = 8, kBlockKey = 10,
                   kObjectSlots = 12, kArrayCount = 12, kArrayType = 16, kArrayShape = 18, kArrayElements = 20;
// An intern table entry: the string's key (u16, behind an unused one) and
// handle; a handle of 0 was never used, kInternRemoved was removed.
constexpr uint32_t kInternKey = 2, kInternHandle = 4, kInternEntry = 8, kInternRemoved = 0xFFFFFFFF;
// Block flags.
constexpr uint16_t kBlockArray = 0x0001, kBlockObject = 0x0002, kBlockDaemon = 0x0004, kBlockMarked = 0x0040,
                  kBlockScanned = 0x0080;

// A frame slot: the caller's and the callee's slots, the saved sp and pc,
// the method's and its class's record addresses (a free slot has no
// method), then the locals and the operand stack.
constexpr uint32_t kFrameCaller = 0, kFrameCallee = 4, kFrameSp = 8, kFramePc = 12, kFrameMethod = 16, kFrameClass = 20;
constexpr uint32_t kFrameHeader = 24;
// The largest frame need: a slot's size stays within 16 bits.
constexpr uint32_t kMaxFrameNeed = (0xFFFF - kFrameHeader) & ~3u;
// A thread record: flags, id (record index + 1), the thread object, the
// top frame, the sleep and wait times left, the monitor it waits for, the
// monitor count it saved for a wait and its place in a monitor's queue.
constexpr uint32_t kThreadRecord = 28;
constexpr uint32_t kThreadFlags = 0, kThreadId = 2, kThreadObject = 4, kThreadFrame = 8, kThreadSleep = 12,
                   kThreadWaitLeft = 16, kThreadMonitor = 20, kThreadSaved = 24, kThreadTicket = 26;
// Thread flags: a thread runs only when its flags are exactly kThreadInUse.
constexpr uint16_t kThreadInUse = 0x0001, kThreadSleeping = 0x0002, kThreadSuspended = 0x0004, kThreadBlocked = 0x0008,
                   kThreadWaiting = 0x0010;
// A software timer: the expired flag and the time left.
constexpr uint32_t kTimerExpired = 0, kTimerLeft = 4, kTimerSize = 8;
// The acknowledge byte that ends a key report in the key event ring.
constexpr uint8_t kAck = 0x06;
// A class monitor: its owner thread and count (u16 each).
constexpr uint32_t kClassMonitorOwner = 0, kClassMonitorCount = 2, kClassMonitorSize = 4;
// What an event source is asked: reset it, read its pending count, take
// one event, add one.
constexpr uint32_t kEventReset = 0, kEventRead = 1, kEventTake = 2, kEventAdd = 3;
// Event sources: the software timers, the Java touch queue, the key event
// ring; the interfaces' sources; nine in all.
constexpr uint32_t kEventTimers = 0, kEventTouch = 1, kEventKeys = 2, kEventFirstInterface = 3, kEventLastInterface = 7,
                   kEventSources = 9;
// The stack-trace buffer: a frame count, then up to kTraceMaxFrames pairs of
// a method offset and a pc offset, innermost first.
constexpr uint32_t kTraceBytes = 68;
constexpr uint32_t kTraceCount = 0, kTraceFrames = 4, kTraceFrameSize = 8, kTraceMethod = 0, kTracePc = 4,
                   kTraceMaxFrames = 8;

inline uint16_t Le16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void PutLe16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutLe32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

// The header fields of a linked image the VM uses, taken once by the check.
struct ImageLayout {
    uint32_t size = 0;
    uint32_t staticsSize = 0;
    uint32_t exceptionTable = 0;
    uint32_t mainMethod = 0;
    uint32_t threadClass = 0, rootClass = 0, arrayIface1 = 0, arrayIface2 = 0, stringClass = 0;
    uint16_t stringValue = 0, stringCount = 0, stringOffset = 0; // instance slots
    uint32_t classCount = 0;
    uint32_t frameNeed = 0;
    // The string constants the code can load, by their text: String.intern
    // answers the constant's own object.
    std::unordered_map<std::string, uint32_t> literals;
};

// Checks the structure and every reachable method's bytecode of `image`;
// fills the layout and marks the jsr return points (one byte per image
// byte). False when anything is out of place.
bool VerifyImage(const std::vector<uint8_t> &image, uint32_t imageAddress, ImageLayout &layout, std::vector<uint8_t> &jsrReturn,
                 std::string *why = nullptr);

const char *ErrorText(uint16_t endCode);

struct Vm::Core {
    Core(Vm &v, VmPort &p) : vm(v), port(p), ctx(v.ctx) {}

    Vm &vm;
    VmPort &port;
    VmContext &ctx;

    // The private verified image.
    std::vector<uint8_t> img;
    uint32_t imgAddr = 0;
    ImageLayout lay;
    std::vector<uint8_t> jsrReturn;
    std::vector<uint8_t> initDone; // per class number

    // The heap region (private; controller addresses heapAddr..heapEnd).
    std::vector<uint32_t> heap; // words, so that the operand stack may point into it
    uint32_t heapAddr = 0, heapEnd = 0;
    uint32_t monitorTable = 0, timerTable = 0, trace = 0, statics = 0, intern = 0, threads = 0, handles = 0,
             handlesEnd = 0, objStart = 0, objTop = 0, frameLow = 0, scanPtr = 0, handleNext = 0,
             firstReclaimable = 0;
    uint32_t internN = BinarySlot::DefaultInternSize;
    // No free block of at least this size lies between the scan pointer and
    // the object top: a larger request goes straight to the top. Only
    // FreeBlock and RewindScan make it untrue, and both forget it.
    uint32_t noFitSize = ~0u;
    std::vector<uint32_t> handleAt; // compaction: handle of the block at each word
    // Every block is freed here: a block freed past the remembered size
    // would otherwise stay unused while requests of its size grow the heap.
    void FreeBlock(uint32_t block)
    {
        W16(block + kBlockFlags, 0);
        noFitSize = ~0u;
    }
    // The walk starts at the bottom again, over blocks it never looked at.
    void RewindScan()
    {
        scanPtr = objStart;
        noFitSize = ~0u;
    }
    uint32_t slotSize = 0;
    std::vector<uint32_t> tempRoots;

    // Interpreter registers, saved here around anything that can collect.
    const uint8_t *pc = nullptr;
    int32_t *sp = nullptr;
    uint32_t frame = 0; // current frame slot (controller address), 0 = none
    uint16_t error = 0;
    uint16_t remembered = 0;
    bool nested = false;
    bool collectedThisRequest = false;
    bool ended = false;
    uint16_t endError = 0;
    uint32_t collections = 0;
    uint16_t lastEnd = 0;
    uint32_t excObjects[12] = {};
    // Per kind, the instance slots of its exception object that its
    // constructor left 0 (the cause, the suppressed list ...): each raise
    // clears them again, so that the one object of a kind starts every raise
    // as the new object a raise makes in Java.
    std::vector<uint16_t> excClearedSlots[12];
    void NoteClearedSlots();
    // The object of an exception no handler took, for the end report.
    uint32_t uncaught = 0;
    // The instance slot where every Throwable keeps its message: the slot
    // of the built-in exceptions that holds the text their constructor was
    // given, within their common superclass `throwableClass`; 0xFFFF when
    // the library's classes do not show one.
    uint16_t messageSlot = 0xFFFF;
    uint32_t throwableClass = 0;
    void FindMessageSlot(const uint32_t (&texts)[12]);
    // " (class 0x<record>: <message>)" for an uncaught exception the
    // program threw itself; empty for the VM's own exception objects.
    std::string ThrownText();
    uint32_t seenAttention = 0;
    bool aborted = false;
    int32_t lastResult = 0;
    std::unordered_map<uint32_t, uint32_t> syncObject; // frame -> object whose monitor its method holds

    // --- memory access ---
    uint8_t *H(uint32_t a) { return reinterpret_cast<uint8_t *>(heap.data()) + (a - heapAddr); }
    uint32_t SpAddr() { return heapAddr + uint32_t(reinterpret_cast<uint8_t *>(sp) - H(heapAddr)); }
    uint32_t R32(uint32_t a) { return Le32(H(a)); }
    uint16_t R16(uint32_t a) { return Le16(H(a)); }
    void W32(uint32_t a, uint32_t v) { PutLe32(H(a), v); }
    void W16(uint32_t a, uint16_t v) { PutLe16(H(a), v); }
    uint32_t I32(uint32_t off) const { return Le32(img.data() + off); }
    uint16_t I16(uint32_t off) const { return Le16(img.data() + off); }
    uint32_t ResolveEntry(uint32_t cls, uint32_t index) const
    {
        return I32(cls + ClassRecord::Pool + 4 * (index & ClassRecord::PoolIndexMask));
    }

    // Block of a reference word, 0 when it is null or names no live block.
    uint32_t BlockOf(uint32_t ref)
    {
        if (!(ref & kRefTag))
            return 0;
        const uint32_t h = ref & ~kRefTag;
        if (h - handles >= handlesEnd - handles || (h & 7))
            return 0;
        const uint32_t b = R32(h + kHandleBlock);
        if (b - objStart >= objTop - objStart || (b & 3))
            return 0;
        const uint32_t size = R32(b + kBlockSize);
        if (size < kObjectSlots || size > objTop - b || !(R16(b + kBlockFlags) & (kBlockArray | kBlockObject)))
            return 0;
        return b;
    }
    uint32_t ObjectOf(uint32_t ref)
    {
        const uint32_t b = BlockOf(ref);
        return b && (R16(b + kBlockFlags) & kBlockObject) ? b : 0;
    }
    uint32_t ArrayOf(uint32_t ref)
    {
        const uint32_t b = BlockOf(ref);
        if (!b || !(R16(b + kBlockFlags) & kBlockArray) || R32(b + kBlockSize) < kArrayElements)
            return 0;
        const uint64_t need = kArrayElements + uint64_t(R32(b + kArrayCount)) * ElementSize(R16(b + kArrayType));
        return need <= R32(b + kBlockSize) ? b : 0;
    }
    static uint32_t ElementSize(uint16_t type)
    {
        switch (type) {
        case ElementType::Boolean: case ElementType::Char: case ElementType::Byte: return 1;
        case ElementType::Short: return 2;
        case ElementType::Float: case ElementType::Int: case ElementType::Reference: return 4;
        default: return 0x10000; // never fits a block
        }
    }
    // A Java type: `dims` levels of array around `base`, an element type
    // code (100: the class record `cls`, 0 for an array of references whose
    // element type is not known, taken as the root class). With no levels
    // it is a class, or a primitive (only as an array's element).
    struct JType {
        uint16_t base = 100;
        uint32_t cls = 0;
        uint32_t dims = 0;
    };
    // Dimension count of an array type descriptor; descriptors of images
    // that do not carry it name one level.
    uint32_t DescriptorDims(uint32_t t) const
    {
        const uint16_t levels = I16(t + ArrayTypeDescriptor::Flags) & ArrayTypeDescriptor::LevelMask;
        return levels ? levels : 1u;
    }
    // The type a constant-pool class entry names (class record or descriptor).
    JType EntryType(uint32_t t) const
    {
        if (!(I16(t + ClassRecord::Flags) & ClassRecord::ArrayDescriptor))
            return {ElementType::Reference, t, 0};
        const uint16_t base = I16(t + ArrayTypeDescriptor::ElementType);
        return {base, base == ElementType::Reference ? I32(t + ArrayTypeDescriptor::ElementClass) : 0u, DescriptorDims(t)};
    }
    // The type of a live object or array block.
    JType TypeOf(uint32_t ref, uint32_t block)
    {
        if (!(R16(block + kBlockFlags) & kBlockArray))
            return {ElementType::Reference, ClassOf(ref, block), 0};
        const uint16_t shape = R16(block + kArrayShape);
        JType t;
        t.dims = (shape & 0xFF) ? (shape & 0xFF) : 1u;
        t.base = (shape >> 8) ? uint16_t(shape >> 8) : R16(block + kArrayType);
        if (t.base == ElementType::Reference)
            t.cls = ElementClass(ref);
        return t;
    }
    // The class record of a reference array's innermost elements.
    uint32_t ElementClass(uint32_t array)
    {
        const uint32_t cls = R32((array & ~kRefTag) + kHandleClass);
        return cls >= imgAddr && cls - imgAddr < img.size() ? cls - imgAddr : lay.rootClass;
    }
    // Java's assignment compatibility of reference types.
    bool Assignable(JType s, JType t);
    bool ClassAssignable(uint32_t s, uint32_t t);
    // Whether `value` may be stored into the live reference array `array`
    // (block `block`). Every aastore asks: a null, any value in a one-level
    // Object array and a value of the element class itself answer without
    // the assignability walk.
    bool StoreFits(uint32_t array, uint32_t block, uint32_t value)
    {
        if (value == 0)
            return true;
        const uint32_t vb = BlockOf(value);
        if (!vb)
            return false;
        const uint16_t shape = R16(block + kArrayShape);
        if ((shape & 0xFF) <= 1 && ((shape >> 8) ? (shape >> 8) : R16(block + kArrayType)) == ElementType::Reference) {
            const uint32_t cls = ElementClass(array);
            if (cls == lay.rootClass || ClassOf(value, vb) == cls)
                return true;
        }
        return StoreFitsWalk(array, block, value, vb);
    }
    bool StoreFits(uint32_t array, uint32_t value)
    {
        const uint32_t block = ArrayOf(array);
        return block && StoreFits(array, block, value);
    }
    bool StoreFitsWalk(uint32_t array, uint32_t block, uint32_t value, uint32_t valueBlock);
    // Class record (image offset) of a reference's handle; arrays answer the root class.
    uint32_t ClassOf(uint32_t ref, uint32_t block)
    {
        if (R16(block + kBlockFlags) & kBlockArray)
            return lay.rootClass;
        return R32((ref & ~kRefTag) + kHandleClass) - imgAddr; // the handle's class word is an address
    }

    // --- lifecycle (Vm.cpp) ---
    bool LayoutHeap();
    void ReportStatus(uint16_t code, const char *text);
    void ReportEnd(uint16_t error);
    // The end report, or the abort status when the host stopped the run.
    void Finish(uint16_t error);
    // The eleven exception objects the VM throws itself, each constructed
    // with its message; false (the end reported) when the start must stop.
    bool CreateBuiltinExceptions();
    void Run();

    // --- heap (VmHeap.cpp) ---
    uint32_t HeapAlloc(uint32_t size);
    uint32_t NewObject(uint32_t cls);
    // An array of `dims` levels around `type` (the element code; 100 with
    // the class record `elementClass`); levels above the last hold references.
    uint32_t NewArray(uint16_t type, int32_t count, uint32_t elementClass, uint32_t dims = 1);
    uint32_t NewString(uint16_t key, uint32_t length, const uint8_t *bytes);
    uint32_t InternLookup(uint16_t key);
    bool InternInsert(uint16_t key, uint32_t handle);
    void InternRemove(uint32_t handle);
    bool CollectGarbage();
    void MarkRef(uint32_t word, std::vector<uint32_t> &stack);
    bool PushFrame(uint32_t method);
    // Frees the current frame and makes its caller current with the pc and
    // sp it saved; false when there was no caller (frame 0, pc and sp kept).
    // Inline: every return passes here.
    bool PopFrame()
    {
        const uint32_t f = frame;
        const uint32_t caller = R32(f + kFrameCaller);
        W32(f + kFrameMethod, 0);
        frame = caller;
        if (!caller)
            return false;
        W32(caller + kFrameCallee, 0);
        W32(curRec + kThreadFrame, caller);
        pc = img.data() + (R32(caller + kFramePc) - imgAddr);
        sp = reinterpret_cast<int32_t *>(H(R32(caller + kFrameSp)));
        return true;
    }
    uint32_t FreeBytes() const { return frameLow - objTop; }

    // --- interpreter and exceptions (VmInterpreter.cpp) ---
    bool ExecuteMethod(uint32_t method, const int32_t *args, uint32_t argCount);
    bool IsInstanceOf(uint32_t ref, uint32_t type);
    bool IsSubclass(uint32_t cls, uint32_t of);
    void CaptureStackTrace();
    // The pending `error` as the built-in exception object to throw (the
    // error is remembered and cleared); 0 when the error ends the program,
    // which it then has.
    uint32_t RaiseRuntimeError();
    // Unwinds from the instruction before pc to a handler of `ref`, frame by
    // frame but not beyond the nested-run base `base`: true with pc and sp
    // at the handler and ref pushed; false when the program ended.
    bool ThrowException(uint32_t ref, uint32_t base);
    // The handler in the current frame's method for `ref` thrown at the
    // instruction before pc; null when none takes it.
    const uint8_t *FindHandler(uint32_t ref);
    void EndProgram(uint16_t err);
    bool InitClass(uint32_t cls);
    // Monitors of the running thread (VmThreads.cpp): an enter that has to
    // wait blocks the thread and asks for a switch; it owns the monitor when
    // it runs again.
    bool MonitorEnter(uint32_t ref);
    bool MonitorExit(uint32_t ref);
    // The monitor of class record `cls` (synchronized static methods).
    bool ClassMonitorEnter(uint32_t cls);
    bool ClassMonitorExit(uint32_t cls);
    // Leaves the monitor the synchronized `method` of the current frame holds.
    bool ExitMethodMonitor(uint32_t method);
    bool ServiceAttention();

    // --- the debugger agent (VmDebugAgent.cpp) ---
    // Without a debugger: terminate and the running query are served,
    // anything else is told that no debugger is attached.
    void DebugCheckUnattached();
    // Clears the debug state for a start; attached when debugging was asked.
    void DebugReset();
    // Serves requests: without `block` what is pending, with it until a
    // request lets the program go (or the host stops the firmware).
    void DebugPoll(bool block);
    // Before an instruction while attached and running: the stop checks.
    void DebugCheckStop(bool requestsPending);
    // Whether every instruction must pass DebugCheckStop.
    bool DebugEveryInstruction() const
    {
        return dbg.attached && dbg.runMode != 0 &&
               (dbg.runMode != 1 || dbg.activeBreakpoints || dbg.runTo || dbg.caught || dbg.pause);
    }
    // A handler took an exception thrown at `throwAddress`.
    void DebugHandlerEntered(uint32_t handlerAddress, uint32_t throwAddress);
    void DebugSendProgramEnd(uint16_t endCode);
    bool DebugTakePacket(bool block);
    void DebugSend(const std::vector<uint8_t> &packet);
    bool DebugServe();
    void DebugStop(uint32_t position, uint16_t reason, uint32_t extra);
    // Thread ids are record index + 1; 0 names no thread.
    uint16_t RunningThreadId();
    uint32_t ThreadRecordOf(uint16_t id);
    // A thread's top frame and pc: live for the running one, saved for the others.
    void ThreadPosition(uint32_t record, uint32_t &threadFrame, uint32_t &threadPc);
    // Where the selected thread stands; the running thread's when it is gone.
    void SelectedThreadPosition(uint32_t &threadFrame, uint32_t &threadPc);
    uint32_t PcAddress() const { return pc ? imgAddr + uint32_t(pc - img.data()) : 0; }
    bool InHeap(uint32_t address, uint32_t bytes) const
    {
        return address >= heapAddr && address <= heapEnd && bytes <= heapEnd - address;
    }
    uint8_t debugPacket[64] = {};
    uint32_t debugFill = 0;
    uint32_t lastAttention = 0;
    struct DebugBreakpoint {
        uint32_t address = 0; // 0 = free
        uint16_t thread = 0;
        uint32_t passCount = 0, hits = 0;
    };
    struct DebugState {
        bool attached = false;
        // Set while the debugger works on the VM (a request taken, or the
        // start waiting for it); the VM's time stands still meanwhile.
        bool held = false;
        uint16_t runMode = 0; // 0 stopped, 1 run, 3 step over, 4 step into, 5 step out
        uint16_t stopOnException = 0;
        uint32_t runTo = 0;
        uint32_t stepStart = 0, stepEnd = 0, stepFrame = 0, stepCaller = 0, stepOutFrame = 0;
        uint16_t selectedThread = 1;
        bool pause = false, terminate = false, restart = false;
        bool caught = false;
        uint32_t caughtAt = 0, throwAt = 0;
        DebugBreakpoint breakpoints[16];
        uint32_t activeBreakpoints = 0;
        std::vector<std::string> nextArgs;
        bool argsGiven = false;
        // Run mode 1 with breakpoints only: an instruction whose address
        // misses this mask (bit = address & 63) needs no stop check.
        bool fastCheck = false;
        uint64_t addressMask = 0;
    } dbg;
    void DebugUpdateFastCheck();
    // Element `index` of an array of `size`-byte elements; null with the
    // error set for null, another kind of array or an index out of range.
    // block: receives the array's block.
    uint8_t *ElementAt(uint32_t ref, uint32_t index, uint32_t size, uint32_t *block = nullptr);
    uint32_t MultiArray(uint32_t descriptor, const int32_t *counts, uint32_t dims, uint32_t level);

    // --- threads, scheduler, timers and events (VmThreads.cpp) ---
    // A monitor key: an object reference, or 1 + a class number.
    static bool IsClassKey(uint32_t key) { return key != 0 && key <= 0x10000; }
    uint32_t ClassMonitorKey(uint32_t cls) const { return uint32_t(I16(cls + ClassRecord::Number)) + 1; }
    uint32_t curRec = 0;       // the running thread's record
    uint32_t listener = 0;     // the event listener's record, 0 = none
    uint32_t resumeRec = 0;    // where the round-robin goes on after an event wake-up
    uint32_t startedRec = 0;   // a thread just started, which runs next
    uint16_t switchRequest = 0;
    uint16_t liveThreads = 0;
    uint16_t pollPosition = 0;
    bool currentGone = false;  // the running thread ended inside a native
    uint32_t elapsedMs = 0;
    uint32_t Record(uint32_t i) const { return threads + kThreadRecord * i; }
    uint32_t RecordCount() const { return ctx.threadCount + 1u; }
    void InitThreads(uint32_t mainObject);
    uint16_t StartThread(uint32_t object);
    void EndThread(uint32_t rec);
    uint32_t FindThread(uint32_t object);
    // Picks the thread to run at an instruction boundary (pc/sp hold the
    // running thread's registers); false when the program ended meanwhile.
    bool SwitchThread();
    bool MonitorEnterFor(uint32_t rec, uint32_t key);
    bool MonitorRelease(uint32_t key);
    bool OwnsMonitor(uint32_t key);
    uint16_t Wait(uint32_t ref, int32_t ms);
    uint16_t Notify(uint32_t ref, bool all);
    void Interrupt(uint32_t rec);
    void VmTick();
    // One round of waiting work: step hook, firmware idle work and its
    // ticks, the debug channel; false when the program must end.
    bool IdleRound();
    int32_t EventOp(uint32_t mode, uint32_t index);
    void SignalEvent(uint32_t index);
    bool EventCheck();
    void FreeFrames(uint32_t top);

    // --- command bridges (VmBridges.cpp): the firmware row of each native
    // row, looked up on first use (-2: not yet, -1: the build lacks it).
    std::vector<int> commandRows = std::vector<int>(kNativeRows, -2);
};

} // namespace simvm
