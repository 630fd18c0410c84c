// The VM's lifecycle: the binary checks, the run from the image check to
// the end report, and the accessors natives use.
#include "simulator_plugin/java_vm/VmCore.h"

#include <cstdio>

namespace simvm {

namespace {

// Writes exactly `digits` upper-case hex digits, most significant first, plus a terminator, so out
// needs digits + 1 bytes; higher bits are dropped. Example: value 0x1A3 with 2 digits gives "A3".
void Hex(char *out, uint32_t value, int digits)
{
    static const char d[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        out[i] = d[value & 15];
    out[digits] = 0;
}

} // namespace

// The low byte selects a status or error text; only a low byte of 0 falls through to pick a kind
// text by the high byte. Unknown low bytes give nullptr.
const char *ErrorText(uint16_t code)
{
    switch (code & 0xFF) {
    case 0: break;
    case kErrExcCount: return "Invalid run-time excep. count";
    case kErrEnded: return "Program has ended";
    case kErrBytecode: return "Invalid bytecode";
    case kErrThreadSetup: return "Thread setup failed";
    case kErrThreadLimit: return "Thread limit";
    case kErrUnhandled: return "Unhandled excep.";
    case kErrDataType: return "Unsupported data type";
    case kErrGc: return "GC failed";
    case kErrArgs: return "Args create fail";
    case kErrNoHeap: return "No heap";
    case kErrNoRefs: return "No refs";
    case kErrNoFrames: return "No frames";
    case kErrNoStrings: return "No strings";
    case kErrMemAlloc: return "Mem alloc";
    case kStatusInit: return "Initialising VM";
    case kStatusStarting: return "Starting Java app";
    case kStatusVerify: return "Application verify fail";
    case kStatusHeap: return "Insuf. heap";
    case kStatusDebugWait: return "DBG active, waiting for host";
    case kStatusAborted: return "Program aborted by host";
    case kStatusRestarted: return "Program restarted by host";
    default: return nullptr;
    }
    const uint16_t kind = code >> 8;
    // Example: code 0x0300 gives KindTexts[3] when 3 is not above NativeMissing; a larger kind
    // gives nullptr.
    return kind <= Error::NativeMissing ? KindTexts[kind] : nullptr;
}

// ------------------------------------------------------------ binary checks

namespace {

// Shared check for window and flash binaries; read maps an address and length to bytes or null.
// Returns the header length, or 0 on any failure.
uint32_t CheckHeader(const uint8_t *header, uint32_t address, bool inWindow, uint8_t *writable,
                     const std::function<const uint8_t *(uint32_t, uint32_t)> &read, BinaryInfo &info)
{
    namespace Slot = BinarySlot;
    if (std::memcmp(header, Slot::Signature, Slot::SignatureSize) != 0)
        return 0;
    const uint32_t headerLength = Le32(header + Slot::HeaderLength);
    const uint32_t size = Le32(header + Slot::ImageSize);
    // The header must fit in a slot and the image size is capped, which bounds the reads below.
    if (headerLength == 0 || headerLength > Slot::SlotSize || size > kMaxImageSize)
        return 0;
    // In the window the image sits right behind the slot; in flash the header gives its address.
    // The read includes the trailing signature copy.
    const uint8_t *image = read(inWindow ? address + Slot::SlotSize : Le32(header + Slot::ImageAddress), size + Slot::SignatureSize);
    if (!image || std::memcmp(image + size, Slot::Signature, Slot::SignatureSize) != 0)
        return 0;
    // Only unmarked window binaries are summed: all header bytes plus image and signature must
    // have a low byte of 0xFF. The mark set here lets later checks skip the loop.
    if (inWindow && header[Slot::VerifiedMark] != Slot::Verified) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < headerLength; ++i)
            sum += header[i];
        for (uint32_t i = 0; i < size + Slot::SignatureSize; ++i)
            sum += image[i];
        if ((sum & 0xFF) != 0xFF)
            return 0;
        if (writable)
            writable[Slot::VerifiedMark] = Slot::Verified;
    }
    // The heap goes behind the binary's trailing signature at the lowest.
    const uint32_t lowest = kJavaWindow + size + Slot::SlotSize + Slot::SignatureSize;
    uint32_t heapStart = Le32(header + Slot::HeapStart);
    // A heap start below the binary's end or past the window falls back to lowest; for example, 0
    // becomes lowest.
    if (heapStart < lowest || heapStart > kJavaWindowEnd)
        heapStart = lowest;
    // By default the heap fills the window behind the binary.
    const uint32_t room = kJavaWindowEnd - kJavaWindow - Slot::SlotSize - size - Slot::SignatureSize;
    uint32_t heapSize = Le32(header + Slot::HeapSize);
    if (heapSize == 0 || heapSize > room)
        heapSize = room;
    info.heapStart = heapStart;
    info.heapSize = heapSize;
    // A zero count in the header means the default.
    info.handleCount = Le16(header + Slot::HandleCount) ? Le16(header + Slot::HandleCount) : Slot::DefaultHandleCount;
    info.internSize = Le16(header + Slot::InternSize) ? Le16(header + Slot::InternSize) : Slot::DefaultInternSize;
    // The values actually chosen are written back into the window header, so the stored header
    // agrees with what the VM is given.
    if (writable) {
        PutLe32(writable + Slot::HeapStart, heapStart);
        PutLe32(writable + Slot::HeapSize, heapSize);
    }
    return headerLength;
}

} // namespace

uint32_t CheckJavaBinary(uint8_t *window, uint32_t address, BinaryInfo &info)
{
    // A null window or an address outside the Java area gives 0 before anything is read.
    if (!window || address < kJavaWindow || address > kJavaAreaEnd)
        return 0;
    auto read = [&](uint32_t a, uint32_t length) -> const uint8_t * {
        // The range must start inside the window and end by kJavaWindowEnd; it is checked by
        // subtraction so address + length cannot overflow.
        if (a < kJavaWindow || a - kJavaWindow > kJavaWindowEnd - kJavaWindow
            || length > kJavaWindowEnd - kJavaWindow - (a - kJavaWindow))
            return nullptr;
        return window + (a - kJavaWindow);
    };
    uint8_t *header = window + (address - kJavaWindow);
    // The header itself is passed as the writable copy, so the verified mark and heap values land
    // in the window.
    return CheckHeader(header, address, true, header, read, info);
}

uint32_t CheckJavaBinaryAt(const std::function<const uint8_t *(uint32_t, uint32_t)> &read, uint32_t address,
                           BinaryInfo &info)
{
    // Address 0 counts as no binary; CheckedSize bytes must be readable before any header field is
    // read. No writable header is passed, so flash is never marked or rewritten.
    const uint8_t *header = address ? read(address, BinarySlot::CheckedSize) : nullptr;
    if (!header)
        return 0;
    return CheckHeader(header, address, false, nullptr, read, info);
}

// ------------------------------------------------------------------ the VM

namespace {
// The one host native: it reads no arguments and returns 0.
uint16_t HostNothing(Vm &, int32_t *, int32_t *) { return 0; }
// The firmware's host table: one row that does nothing.
const NativeFunction kHostNatives[1] = {HostNothing};
} // namespace

Vm::Vm(VmPort &port) : port_(port), core_(std::make_unique<Core>(*this, port))
{
    // Installed at construction, so a context holds this one-row table unless a caller replaces
    // it.
    ctx.hostNatives = kHostNatives;
    ctx.hostNativeCount = 1;
}
Vm::~Vm() = default;

uint16_t Vm::LastEnd() const { return core_->lastEnd; }
uint32_t Vm::Collections() const { return core_->collections; }

// Checks that the reference is an object whose block holds all three string fields, that its value
// array has 1-byte elements, and that offset and count lie inside it. Example: array length 10,
// offset 8, count 3 gives 0. Any failure gives 0.
uint32_t Vm::StringLength(int32_t ref)
{
    Core &c = *core_;
    const uint32_t b = c.ObjectOf(uint32_t(ref));
    if (!b || kObjectSlots + 4u * (std::max({c.lay.stringValue, c.lay.stringCount, c.lay.stringOffset}) + 1u) > c.R32(b + kBlockSize))
        return 0;
    const uint32_t a = c.ArrayOf(c.R32(b + kObjectSlots + 4 * c.lay.stringValue));
    if (!a || c.ElementSize(c.R16(a + kArrayType)) != 1)
        return 0;
    const uint32_t count = c.R32(b + kObjectSlots + 4 * c.lay.stringCount),
                   offset = c.R32(b + kObjectSlots + 4 * c.lay.stringOffset);
    const uint32_t length = c.R32(a + kArrayCount);
    if (offset > length || count > length - offset)
        return 0;
    return count;
}

const uint8_t *Vm::StringChars(int32_t ref)
{
    Core &c = *core_;
    // An empty or invalid string gives an empty literal for a non-zero ref and nullptr for 0, so
    // callers cannot tell an invalid ref from an empty string.
    if (StringLength(ref) == 0)
        return ref ? reinterpret_cast<const uint8_t *>("") : nullptr;
    const uint32_t b = c.ObjectOf(uint32_t(ref));
    const uint32_t a = c.ArrayOf(c.R32(b + kObjectSlots + 4 * c.lay.stringValue));
    return c.H(a + kArrayElements + c.R32(b + kObjectSlots + 4 * c.lay.stringOffset));
}

uint32_t Vm::ArrayLength(int32_t ref)
{
    const uint32_t a = core_->ArrayOf(uint32_t(ref));
    return a ? core_->R32(a + kArrayCount) : 0;
}

uint8_t *Vm::ArrayData(int32_t ref)
{
    const uint32_t a = core_->ArrayOf(uint32_t(ref));
    return a ? core_->H(a + kArrayElements) : nullptr;
}

void Vm::SignalEvent(uint32_t index) { core_->SignalEvent(index); }

uint16_t Vm::CaptureTrace()
{
    core_->CaptureStackTrace();
    return 0;
}

// Reads the frame count stored in the trace record made by CaptureTrace.
uint32_t Vm::TraceCount() { return core_->R32(core_->trace + kTraceCount); }
uint32_t Vm::TraceWord(uint32_t i) { return core_->R32(core_->trace + kTraceFrames + 4 * i); }

// Writes in chunks of at most 64 bytes; 150 bytes go out as 64, 64 and 22.
void Vm::ConsoleWrite(const uint8_t *data, uint32_t count)
{
    while (count > 0) {
        const uint32_t n = count < 64 ? count : 64;
        port_.ConsoleOut(data, n);
        data += n;
        count -= n;
    }
}

// A report hook in the context takes every report. Otherwise one console text is built: a low byte
// above 128 is a notify line, kNormalEnd prints its text on its own line, and any other code gives
// an exception line with both bytes, the thrown object's text and a stack trace.
void Vm::Core::ReportStatus(uint16_t code, const char *text)
{
    if (ctx.report) {
        ctx.report(code, text);
        return;
    }
    std::string line;
    const uint8_t low = uint8_t(code), high = uint8_t(code >> 8);
    char hex[12];
    if (low > 128) {
        line = "Notify";
        if (high) {
            Hex(hex, high, 2);
            line += ":";
            line += hex;
        }
        if (text)
            line += std::string(" - ") + text;
        line += "\r\n";
    } else if (code == kNormalEnd) {
        line = "\r\n";
        if (text)
            line += std::string(text) + "\r\n";
    } else {
        Hex(hex, high, 2);
        line = std::string("Exception: 0x") + hex + ": 0x";
        Hex(hex, low, 2);
        line += hex;
        if (text)
            line += std::string(" - ") + text;
        line += ThrownText();
        line += "\r\n";
        // The trace is read only while a heap exists, and at most kTraceMaxFrames frames are
        // printed.
        const uint32_t count = trace && !heap.empty() ? std::min<uint32_t>(R32(trace + kTraceCount), kTraceMaxFrames) : 0;
        if (count) {
            line += "Stack trace:\r\n";
            for (uint32_t i = 0; i < count; ++i) {
                char method[12], at[12];
                Hex(method, R32(trace + kTraceFrames + kTraceFrameSize * i + kTraceMethod), 8);
                // A frame's counter stands behind its instruction (the call,
                // the throw): one back names the instruction's own line, not
                // the next one.
                const uint32_t counter = R32(trace + kTraceFrames + kTraceFrameSize * i + kTracePc);
                // Counter 0 stays 0 instead of wrapping, and the result is masked to four hex
                // digits.
                Hex(at, (counter ? counter - 1 : 0) & 0xFFFF, 4);
                line += std::string("Method: 0x") + method + "   PC: 0x" + at + "\r\n";
            }
        }
    }
    vm.ConsoleWrite(reinterpret_cast<const uint8_t *>(line.data()), uint32_t(line.size()));
}

// Finds the slot in which every built-in exception holds the message string its constructor
// stored, using the texts made in CreateBuiltinExceptions. Any missing object, no common
// superclass or no matching slot leaves messageSlot at 0xFFFF and throwableClass at 0.
void Vm::Core::FindMessageSlot(const uint32_t (&texts)[12])
{
    messageSlot = 0xFFFF;
    throwableClass = 0;
    uint32_t blocks[12] = {};
    for (uint32_t kind = 1; kind <= BuiltinExceptionCount; ++kind)
        if (!(blocks[kind] = ObjectOf(excObjects[kind])))
            return;
    // The nearest superclass that every built-in exception extends.
    uint32_t common = ClassOf(excObjects[1], blocks[1]);
    // Walks up from the first exception's class until a class is found that every other kind's
    // class extends; reaching 0 means none.
    for (; common; common = I32(common + ClassRecord::Super)) {
        bool all = true;
        for (uint32_t kind = 2; kind <= BuiltinExceptionCount && all; ++kind)
            all = IsSubclass(ClassOf(excObjects[kind], blocks[kind]), common);
        if (all)
            break;
    }
    if (!common)
        return;
    // Only the common class's slots are searched, and each must lie inside every object's block
    // before it is read.
    const uint32_t slots = I32(common + ClassRecord::InstanceSize) / 4;
    for (uint32_t slot = 0; slot < slots && slot < 0xFFFF; ++slot) {
        bool all = true;
        for (uint32_t kind = 1; kind <= BuiltinExceptionCount && all; ++kind)
            all = kObjectSlots + 4 * (slot + 1) <= R32(blocks[kind] + kBlockSize)
                  && R32(blocks[kind] + kObjectSlots + 4 * slot) == texts[kind];
        if (all) {
            messageSlot = uint16_t(slot);
            throwableClass = common;
            return;
        }
    }
}

// Text for the exception line: the thrown object's class in hex and, for subclasses of the common
// class with a readable string message, at most 200 characters with control bytes shown as spaces.
// Built-in exception objects give empty text.
std::string Vm::Core::ThrownText()
{
    if (heap.empty())
        return {};
    const uint32_t b = ObjectOf(uncaught);
    if (!b)
        return {};
    // The VM's own objects are named by the exception's kind already.
    for (uint32_t kind = 1; kind <= BuiltinExceptionCount; ++kind)
        if (uncaught == excObjects[kind])
            return {};
    const uint32_t cls = ClassOf(uncaught, b);
    // A class offset must fall inside the image to be named.
    if (cls >= img.size())
        return {};
    char hex[12];
    Hex(hex, cls, 8);
    std::string text = std::string(" (class 0x") + hex;
    if (messageSlot != 0xFFFF && IsSubclass(cls, throwableClass)
        && kObjectSlots + 4 * (uint32_t(messageSlot) + 1) <= R32(b + kBlockSize)) {
        const uint32_t message = R32(b + kObjectSlots + 4 * uint32_t(messageSlot));
        const uint32_t mb = ObjectOf(message);
        if (mb && ClassOf(message, mb) == lay.stringClass) {
            const uint32_t length = vm.StringLength(int32_t(message));
            const uint8_t *chars = vm.StringChars(int32_t(message));
            // One line of bounded length, whatever the program's text holds.
            constexpr uint32_t kMaxChars = 200;
            text += ": ";
            for (uint32_t i = 0; chars && i < length && i < kMaxChars; ++i)
                text += chars[i] < 0x20 || chars[i] == 0x7F ? ' ' : char(chars[i]);
            // Marks a message that was cut at kMaxChars.
            if (length > kMaxChars)
                text += "...";
        }
    }
    return text + ")";
}

// The code from EndCode is stored as lastEnd before it is reported.
void Vm::Core::ReportEnd(uint16_t err)
{
    const uint16_t code = EndCode(err);
    lastEnd = code;
    ReportStatus(code, ErrorText(code));
}

// An aborted run always reports kStatusAborted, whatever err holds.
void Vm::Core::Finish(uint16_t err)
{
    if (aborted) {
        lastEnd = kStatusAborted;
        ReportStatus(kStatusAborted, ErrorText(kStatusAborted));
        return;
    }
    ReportEnd(err);
}

// Returns false only for a missing or too-short image or a wrong magic; otherwise the image is
// copied, the context set from info and fixed timer and event counts, the program run, and
// everything freed afterwards.
bool Vm::RunImage(const uint8_t *image, uint32_t size, uint32_t imageAddress, const BinaryInfo &info)
{
    if (!image || size < 4 || Le32(image + ImageHeader::Magic) != Magic)
        return false;
    Core &c = *core_;
    c.img.assign(image, image + size);
    c.imgAddr = imageAddress;
    ctx.imageBase = imageAddress;
    ctx.heapStart = info.heapStart;
    // The heap end is clamped to the window end; the 64-bit sum cannot wrap.
    ctx.heapEnd = uint32_t(std::min<uint64_t>(uint64_t(info.heapStart) + info.heapSize, kJavaWindowEnd));
    ctx.handleCount = info.handleCount;
    ctx.internSize = info.internSize;
    ctx.tickMs = 10;
    ctx.timerCount = 4;
    ctx.eventCount = 9;
    for (int i = 0; i < 9; ++i) {
        ctx.eventCounters[i] = 0;
        // Events 0, 1, 2 and 8 start enabled, the other five disabled, and all counters start at
        // 0.
        ctx.eventEnabled[i] = i <= 2 || i == 8;
    }
    port_.SetJavaState(true);
    port_.ConsoleOpen();
    // A debugger's restart runs the program again from its checks.
    do {
        c.Run();
        // A restart with new arguments replaces ctx.args; otherwise the previous arguments are
        // reused.
        if (c.dbg.restart && c.dbg.argsGiven)
            ctx.args = c.dbg.nextArgs;
    } while (c.dbg.restart && !port_.StopRequested());
    port_.ConsoleClose();
    port_.SetJavaState(false);
    // Close: nothing of the run stays.
    c.heap.clear();
    // shrink_to_fit gives the heap's memory back between runs, not just its contents.
    c.heap.shrink_to_fit();
    c.handleAt = {};
    c.img.clear();
    c.frame = 0;
    return true;
}

// The image's exception table must list exactly BuiltinExceptionCount classes. For each one an
// object and its message string are made and the one-reference constructor runs with both; any
// failure reports an end and returns false.
bool Vm::Core::CreateBuiltinExceptions()
{
    const uint32_t et = lay.exceptionTable;
    if (I32(et + ExceptionClassTable::Count) != BuiltinExceptionCount) {
        ReportEnd(kErrExcCount);
        return false;
    }
    // Indexed 1 to BuiltinExceptionCount; entry 0 is unused.
    uint32_t texts[12] = {};
    for (uint32_t kind = 1; kind <= BuiltinExceptionCount; ++kind) {
        const uint32_t c = I32(et + ExceptionClassTable::First + ExceptionClassTable::EntrySize * (kind - 1));
        const uint32_t obj = NewObject(c);
        if (!obj) {
            ReportEnd(error ? error : kErrNoHeap);
            return false;
        }
        excObjects[kind] = obj;
        const BuiltinException &m = BuiltinExceptions[kind];
        const uint32_t text =
            NewString(m.key, uint32_t(std::strlen(m.message)), reinterpret_cast<const uint8_t *>(m.message));
        if (!text) {
            ReportEnd(error ? error : kErrNoStrings);
            return false;
        }
        texts[kind] = text;
        const int32_t args[2] = {int32_t(obj), int32_t(text)};
        // The constructor's record is the OneRefConstructor entry of the class's method table.
        const uint32_t ctor = I32(c + ClassRecord::MethodTable) + MethodTable::EntrySize * MethodTable::OneRefConstructor;
        if (!ExecuteMethod(I32(ctor + MethodTable::Method), args, 2)) {
            Finish(endError ? endError : kErrUnhandled);
            return false;
        }
    }
    // Both scans need every exception fully constructed, so they run after the loop.
    FindMessageSlot(texts);
    NoteClearedSlots();
    return true;
}

// The fields a program gives an exception after its construction (initCause,
// addSuppressed) are those its constructor left at 0, whatever the library
// names them; a 0 written back drops a reference and never makes one, which
// the slots that hold something from the start (the message, the trace
// array) could not promise, so they keep what they hold.
void Vm::Core::NoteClearedSlots()
{
    // For each kind, lists the slots still 0 after construction, within both the class's instance
    // size and the object's block.
    for (uint32_t kind = 1; kind <= BuiltinExceptionCount; ++kind) {
        std::vector<uint16_t> &slots = excClearedSlots[kind];
        slots.clear();
        const uint32_t b = ObjectOf(excObjects[kind]);
        if (!b)
            continue;
        const uint32_t size = I32(ClassOf(excObjects[kind], b) + ClassRecord::InstanceSize) / 4;
        for (uint32_t slot = 0; slot < size && slot < 0xFFFF && kObjectSlots + 4 * (slot + 1) <= R32(b + kBlockSize); ++slot)
            if (R32(b + kObjectSlots + 4 * slot) == 0)
                slots.push_back(uint16_t(slot));
    }
}

// One full program run: resets per-run state, verifies the image, lays out the heap, makes the
// main thread and built-in exceptions, initialises classes, builds the argument array, waits for
// an attached debugger, runs main and reports the end.
void Vm::Core::Run()
{
    ended = false;
    aborted = false;
    debugFill = 0;
    endError = 0;
    error = 0;
    remembered = 0;
    collections = 0;
    frame = 0;
    nested = true;
    syncObject.clear();
    tempRoots.clear();
    heap.clear();
    trace = 0;
    std::fill(std::begin(excObjects), std::end(excObjects), 0u);
    for (std::vector<uint16_t> &slots : excClearedSlots)
        slots.clear();
    uncaught = 0;
    messageSlot = 0xFFFF;
    throwableClass = 0;
    // With a step hook set, seenAttention is inverted so it differs from lastAttention from the
    // start.
    seenAttention = lastAttention = port.Attention().load(std::memory_order_relaxed);
    if (ctx.stepHook)
        seenAttention = ~seenAttention;
    DebugReset();

    ReportStatus(kStatusInit, ErrorText(kStatusInit));
    // Magic and the XOR of the summed region.
    uint8_t verify = 0;
    // Verify codes: 1 for a short image or bad magic, 3 for a sum range outside the image or an
    // XOR mismatch, 4 for a failed VerifyImage; only FormatVersion images get the XOR check.
    // Example: a mismatch reports (3 << 8) | kStatusVerify.
    if (img.size() < ImageHeader::MinSize || I32(ImageHeader::Magic) != Magic) {
        verify = 1;
    } else if (I32(ImageHeader::Version) == FormatVersion) {
        const uint64_t from = I32(ImageHeader::SumStart), length = I32(ImageHeader::SumLength);
        if (from > img.size() || length > img.size() - from) {
            verify = 3;
        } else {
            uint8_t x = 0;
            for (uint64_t i = from; i < from + length; ++i)
                x ^= img[size_t(i)];
            if (x != img[ImageHeader::SumByte])
                verify = 3;
        }
    }
    if (!verify && !VerifyImage(img, imgAddr, lay, jsrReturn, nullptr))
        verify = 4;
    if (verify) {
        lastEnd = uint16_t((verify << 8) | kStatusVerify);
        ReportStatus(lastEnd, ErrorText(kStatusVerify));
        return;
    }
    ctx.threadCount = 8;
    if (!LayoutHeap()) {
        lastEnd = kStatusHeap;
        ReportStatus(kStatusHeap, ErrorText(kStatusHeap));
        return;
    }
    // Each frame slot holds the image's frame need plus the fixed frame header.
    slotSize = lay.frameNeed + kFrameHeader;
    initDone.assign(lay.classCount, 0);
    // Thread table: ids 1.., the main thread in the first record.
    InitThreads(0);
    const uint32_t mainThread = NewObject(lay.threadClass);
    if (!mainThread) {
        ReportEnd(kErrThreadSetup);
        return;
    }
    W32(threads + kThreadObject, mainThread);

    if (!CreateBuiltinExceptions())
        return;
    // Records the handle index reached once the main thread, the built-in exceptions and their
    // texts exist.
    firstReclaimable = handleNext;
    const uint32_t thread = lay.threadClass;
    // The thread class's no-arg constructor runs on the main thread object only if the class has
    // that many methods; otherwise it is skipped.
    if (const uint32_t ctor = I16(thread + ClassRecord::MethodCount) > MethodTable::NoArgConstructor
                                  ? I32(I32(thread + ClassRecord::MethodTable) + MethodTable::EntrySize * MethodTable::NoArgConstructor
                                        + MethodTable::Method)
                                  : 0) {
        const int32_t args[1] = {int32_t(mainThread)};
        if (!ExecuteMethod(ctor, args, 1)) {
            Finish(endError ? endError : kErrUnhandled);
            return;
        }
    }
    // Every class, superclasses first.
    for (uint32_t i = 0; i < lay.classCount; ++i) {
        const uint32_t c = I32(ImageHeader::ClassTable + 4 * i);
        // Empty class table entries are skipped.
        if (c && !InitClass(c)) {
            Finish(endError ? endError : kErrUnhandled);
            return;
        }
    }
    ReportStatus(kStatusStarting, ErrorText(kStatusStarting));
    const uint32_t count = uint32_t(ctx.args.size());
    const uint32_t array = NewArray(ElementType::Reference, int32_t(count), lay.stringClass);
    if (!array) {
        ReportEnd(kErrArgs);
        return;
    }
    // The array is held in tempRoots while the argument strings are allocated into it.
    tempRoots.push_back(array);
    for (uint32_t i = 0; i < count; ++i) {
        const std::string &a = ctx.args[i];
        // Each argument gets its own key, counting down from FirstArgumentKey; argument 2 gets
        // FirstArgumentKey - 2.
        const uint32_t s = NewString(uint16_t(ConstantEntry::FirstArgumentKey - i), uint32_t(a.size()),
                                     reinterpret_cast<const uint8_t *>(a.data()));
        if (!s) {
            ReportEnd(kErrArgs);
            return;
        }
        // The store goes through the handle: the tag is stripped, the handle gives the array's
        // block, and element i lies at kArrayElements + 4 * i.
        W32(R32((array & ~kRefTag) + kHandleBlock) + kArrayElements + 4 * i, s);
    }
    tempRoots.clear();
    nested = false;
    error = 0;
    switchRequest = 0;
    elapsedMs = 0;
    if (dbg.attached) {
        // The program waits for the debugger before main.
        ReportStatus(kStatusDebugWait, ErrorText(kStatusDebugWait));
        tempRoots.push_back(array);
        DebugPoll(true);
        tempRoots.clear();
        // A stop during the debugger wait marks the run aborted and ends it, so main is skipped
        // and Finish reports the abort.
        if (port.StopRequested()) {
            aborted = true;
            EndProgram(kErrEnded);
        }
    }
    if (!ended) {
        const int32_t args[1] = {int32_t(array)};
        ExecuteMethod(lay.mainMethod, args, 1);
    }
    // A run that ends without endError reports kErrEnded.
    Finish(endError ? endError : kErrEnded);
    // The program end goes to the debugger only when the run was not aborted.
    if (!aborted)
        DebugSendProgramEnd(lastEnd);
}

} // namespace simvm
