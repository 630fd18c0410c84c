// The VM's lifecycle: the binary checks, the run from the image check to
// the end report, and the accessors natives use.
#include "simulator_plugin/java_vm/VmCore.h"

#include <cstdio>

namespace simvm {

namespace {

const char *const kKindTexts[13] = {nullptr,
                                    "Internal",
                                    "Memory",
                                    "No such method",
                                    "Abstract method",
                                    "Null pointer",
                                    "Index out of bounds",
                                    "Array store",
                                    "Arithmetic",
                                    "Class cast",
                                    "Negative array size",
                                    "Illegal monitor state",
                                    "Native function not supported in simulator mode"};

struct BuiltinMessage {
    const char *text;
    uint16_t key;
};
const BuiltinMessage kMessages[12] = {{nullptr, 0},          {"Internal Error", 6534},   {"No memory", 36802},
                                      {"No method def.", 61470}, {"Abstract method", 20961}, {"Null pointer", 38697},
                                      {"Bad index", 8855},     {"Array store", 8220},      {"Arithmentic", 35481},
                                      {"Class cast", 59492},   {"Negative array", 1891},   {"Bad Monit. State", 30315}};

void Hex(char *out, uint32_t value, int digits)
{
    static const char d[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        out[i] = d[value & 15];
    out[digits] = 0;
}

} // namespace

const char *ErrorText(uint16_t code)
{
    switch (code & 0xFF) {
    case 0: break;
    case 49: return "Invalid run-time excep. count";
    case 50: return "Program has ended";
    case 51: return "Invalid bytecode";
    case 52: return "Thread setup failed";
    case 53: return "Thread limit";
    case 54: return "Unhandled excep.";
    case 55: return "Unsupported data type";
    case 56: return "GC failed";
    case 57: return "Args create fail";
    case 81: return "No heap";
    case 82: return "No refs";
    case 83: return "No frames";
    case 84: return "No strings";
    case 85: return "Mem alloc";
    case 129: return "Initialising VM";
    case 130: return "Starting Java app";
    case 131: return "Application verify fail";
    case 132: return "Insuf. heap";
    case 133: return "DBG active, waiting for host";
    case 135: return "Program aborted by host";
    case 136: return "Program restarted by host";
    default: return nullptr;
    }
    const uint16_t kind = code >> 8;
    return kind < 13 ? kKindTexts[kind] : nullptr;
}

uint16_t EndCode(uint16_t error)
{
    if (error < 48)
        return uint16_t(error << 8);
    if (error < 80)
        return uint16_t(0x0100 | error);
    return uint16_t(0x0200 | (error & 0xFF));
}

// ------------------------------------------------------------ binary checks

namespace {

uint32_t CheckHeader(const uint8_t *header, uint32_t address, bool inWindow, uint8_t *writable,
                     const std::function<const uint8_t *(uint32_t, uint32_t)> &read, BinaryInfo &info)
{
    if (std::memcmp(header, "lpvy", 4) != 0)
        return 0;
    const uint32_t headerLength = Le32(header + 4);
    const uint32_t size = Le32(header + 12);
    if (headerLength == 0 || headerLength > 256 || size > kMaxImageSize)
        return 0;
    const uint8_t *image = read(inWindow ? address + 256 : Le32(header + 16), size + 4);
    if (!image || std::memcmp(image + size, "lpvy", 4) != 0)
        return 0;
    if (inWindow && header[75] != 0x55) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < headerLength; ++i)
            sum += header[i];
        for (uint32_t i = 0; i < size + 4; ++i)
            sum += image[i];
        if ((sum & 0xFF) != 0xFF)
            return 0;
        if (writable)
            writable[75] = 0x55;
    }
    const uint32_t lowest = kJavaWindow + size + 260;
    uint32_t heapStart = Le32(header + 24);
    if (heapStart < lowest || heapStart > kJavaWindowEnd)
        heapStart = lowest;
    uint32_t heapSize = Le32(header + 28);
    if (heapSize == 0 || heapSize > 0xFFF00 - size - 4)
        heapSize = 0xFFF00 - size - 4;
    info.heapStart = heapStart;
    info.heapSize = heapSize;
    info.handleCount = Le16(header + 34) ? Le16(header + 34) : 6040;
    info.internSize = Le16(header + 36) ? Le16(header + 36) : 3011;
    if (writable) {
        PutLe32(writable + 24, heapStart);
        PutLe32(writable + 28, heapSize);
    }
    return headerLength;
}

} // namespace

uint32_t CheckJavaBinary(uint8_t *window, uint32_t address, BinaryInfo &info)
{
    if (!window || address < kJavaWindow || address > kJavaAreaEnd)
        return 0;
    auto read = [&](uint32_t a, uint32_t length) -> const uint8_t * {
        if (a < kJavaWindow || a - kJavaWindow > 0x100000 || length > 0x100000 - (a - kJavaWindow))
            return nullptr;
        return window + (a - kJavaWindow);
    };
    uint8_t *header = window + (address - kJavaWindow);
    return CheckHeader(header, address, true, header, read, info);
}

uint32_t CheckJavaBinaryAt(const std::function<const uint8_t *(uint32_t, uint32_t)> &read, uint32_t address,
                           BinaryInfo &info)
{
    const uint8_t *header = address ? read(address, 76) : nullptr;
    if (!header)
        return 0;
    return CheckHeader(header, address, false, nullptr, read, info);
}

// ------------------------------------------------------------------ the VM

namespace {
uint16_t HostNothing(Vm &, int32_t *, int32_t *) { return 0; }
// The firmware's host table: one row that does nothing.
const NativeFunction kHostNatives[1] = {HostNothing};
} // namespace

Vm::Vm(VmPort &port) : port_(port), core_(std::make_unique<Core>(*this, port))
{
    ctx.hostNatives = kHostNatives;
    ctx.hostNativeCount = 1;
}
Vm::~Vm() = default;

uint16_t Vm::LastEnd() const { return core_->lastEnd; }
uint32_t Vm::Collections() const { return core_->collections; }

uint32_t Vm::StringLength(int32_t ref)
{
    Core &c = *core_;
    const uint32_t b = c.ObjectOf(uint32_t(ref));
    if (!b || 12 + 4u * (std::max({c.lay.stringValue, c.lay.stringCount, c.lay.stringOffset}) + 1u) > c.R32(b))
        return 0;
    const uint32_t a = c.ArrayOf(c.R32(b + 12 + 4 * c.lay.stringValue));
    if (!a || c.ElementSize(c.R16(a + 16)) != 1)
        return 0;
    const uint32_t count = c.R32(b + 12 + 4 * c.lay.stringCount), offset = c.R32(b + 12 + 4 * c.lay.stringOffset);
    const uint32_t length = c.R32(a + 12);
    if (offset > length || count > length - offset)
        return 0;
    return count;
}

const uint8_t *Vm::StringChars(int32_t ref)
{
    Core &c = *core_;
    if (StringLength(ref) == 0)
        return ref ? reinterpret_cast<const uint8_t *>("") : nullptr;
    const uint32_t b = c.ObjectOf(uint32_t(ref));
    const uint32_t a = c.ArrayOf(c.R32(b + 12 + 4 * c.lay.stringValue));
    return c.H(a + 20 + c.R32(b + 12 + 4 * c.lay.stringOffset));
}

uint32_t Vm::ArrayLength(int32_t ref)
{
    const uint32_t a = core_->ArrayOf(uint32_t(ref));
    return a ? core_->R32(a + 12) : 0;
}

uint8_t *Vm::ArrayData(int32_t ref)
{
    const uint32_t a = core_->ArrayOf(uint32_t(ref));
    return a ? core_->H(a + 20) : nullptr;
}

void Vm::SignalEvent(uint32_t index) { core_->SignalEvent(index); }

uint16_t Vm::CaptureTrace()
{
    core_->CaptureStackTrace();
    return 0;
}

uint32_t Vm::TraceCount() { return core_->R32(core_->trace); }
uint32_t Vm::TraceWord(uint32_t i) { return core_->R32(core_->trace + 4 + 4 * i); }

void Vm::ConsoleWrite(const uint8_t *data, uint32_t count)
{
    while (count > 0) {
        const uint32_t n = count < 64 ? count : 64;
        port_.ConsoleOut(data, n);
        data += n;
        count -= n;
    }
}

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
        const uint32_t count = trace && !heap.empty() ? std::min<uint32_t>(R32(trace), 8) : 0;
        if (count) {
            line += "Stack trace:\r\n";
            for (uint32_t i = 0; i < count; ++i) {
                char method[12], at[12];
                Hex(method, R32(trace + 4 + 8 * i), 8);
                // A frame's counter stands behind its instruction (the call,
                // the throw): one back names the instruction's own line, not
                // the next one.
                const uint32_t counter = R32(trace + 8 + 8 * i);
                Hex(at, (counter ? counter - 1 : 0) & 0xFFFF, 4);
                line += std::string("Method: 0x") + method + "   PC: 0x" + at + "\r\n";
            }
        }
    }
    vm.ConsoleWrite(reinterpret_cast<const uint8_t *>(line.data()), uint32_t(line.size()));
}

void Vm::Core::FindMessageSlot(const uint32_t (&texts)[12])
{
    messageSlot = 0xFFFF;
    throwableClass = 0;
    uint32_t blocks[12] = {};
    for (uint32_t kind = 1; kind <= 11; ++kind)
        if (!(blocks[kind] = ObjectOf(excObjects[kind])))
            return;
    // The nearest superclass that every built-in exception extends.
    uint32_t common = ClassOf(excObjects[1], blocks[1]);
    for (; common; common = I32(common + 12)) {
        bool all = true;
        for (uint32_t kind = 2; kind <= 11 && all; ++kind)
            all = IsSubclass(ClassOf(excObjects[kind], blocks[kind]), common);
        if (all)
            break;
    }
    if (!common)
        return;
    const uint32_t slots = I32(common + 4) / 4;
    for (uint32_t slot = 0; slot < slots && slot < 0xFFFF; ++slot) {
        bool all = true;
        for (uint32_t kind = 1; kind <= 11 && all; ++kind)
            all = 12 + 4 * (slot + 1) <= R32(blocks[kind]) && R32(blocks[kind] + 12 + 4 * slot) == texts[kind];
        if (all) {
            messageSlot = uint16_t(slot);
            throwableClass = common;
            return;
        }
    }
}

std::string Vm::Core::ThrownText()
{
    if (heap.empty())
        return {};
    const uint32_t b = ObjectOf(uncaught);
    if (!b)
        return {};
    // The VM's own objects are named by the exception's kind already.
    for (uint32_t kind = 1; kind <= 11; ++kind)
        if (uncaught == excObjects[kind])
            return {};
    const uint32_t cls = ClassOf(uncaught, b);
    if (cls >= img.size())
        return {};
    char hex[12];
    Hex(hex, cls, 8);
    std::string text = std::string(" (class 0x") + hex;
    if (messageSlot != 0xFFFF && IsSubclass(cls, throwableClass) && 12 + 4 * (uint32_t(messageSlot) + 1) <= R32(b)) {
        const uint32_t message = R32(b + 12 + 4 * uint32_t(messageSlot));
        const uint32_t mb = ObjectOf(message);
        if (mb && ClassOf(message, mb) == lay.stringClass) {
            const uint32_t length = vm.StringLength(int32_t(message));
            const uint8_t *chars = vm.StringChars(int32_t(message));
            // One line of bounded length, whatever the program's text holds.
            constexpr uint32_t kMaxChars = 200;
            text += ": ";
            for (uint32_t i = 0; chars && i < length && i < kMaxChars; ++i)
                text += chars[i] < 0x20 || chars[i] == 0x7F ? ' ' : char(chars[i]);
            if (length > kMaxChars)
                text += "...";
        }
    }
    return text + ")";
}

void Vm::Core::ReportEnd(uint16_t err)
{
    const uint16_t code = EndCode(err);
    lastEnd = code;
    ReportStatus(code, ErrorText(code));
}

void Vm::Core::Finish(uint16_t err)
{
    if (aborted) {
        lastEnd = kStatusAborted;
        ReportStatus(kStatusAborted, ErrorText(kStatusAborted));
        return;
    }
    ReportEnd(err);
}

bool Vm::RunImage(const uint8_t *image, uint32_t size, uint32_t imageAddress, const BinaryInfo &info)
{
    if (!image || size < 4 || Le32(image) != 0xCAFEBABE)
        return false;
    Core &c = *core_;
    c.img.assign(image, image + size);
    c.imgAddr = imageAddress;
    ctx.imageBase = imageAddress;
    ctx.heapStart = info.heapStart;
    ctx.heapEnd = uint32_t(std::min<uint64_t>(uint64_t(info.heapStart) + info.heapSize, kJavaWindowEnd));
    ctx.handleCount = info.handleCount;
    ctx.internSize = info.internSize;
    ctx.tickMs = 10;
    ctx.timerCount = 4;
    ctx.eventCount = 9;
    for (int i = 0; i < 9; ++i) {
        ctx.eventCounters[i] = 0;
        ctx.eventEnabled[i] = i <= 2 || i == 8;
    }
    port_.SetJavaState(true);
    port_.ConsoleOpen();
    // A debugger's restart runs the program again from its checks.
    do {
        c.Run();
        if (c.dbg.restart && c.dbg.argsGiven)
            ctx.args = c.dbg.nextArgs;
    } while (c.dbg.restart && !port_.StopRequested());
    port_.ConsoleClose();
    port_.SetJavaState(false);
    // Close: nothing of the run stays.
    c.heap.clear();
    c.heap.shrink_to_fit();
    c.handleAt = {};
    c.img.clear();
    c.frame = 0;
    return true;
}

bool Vm::Core::CreateBuiltinExceptions()
{
    const uint32_t et = lay.exceptionTable;
    if (I32(et) != 11) {
        ReportEnd(kErrExcCount);
        return false;
    }
    uint32_t texts[12] = {};
    for (uint32_t kind = 1; kind <= 11; ++kind) {
        const uint32_t c = I32(et + 4 * kind);
        const uint32_t obj = NewObject(c);
        if (!obj) {
            ReportEnd(error ? error : kErrNoHeap);
            return false;
        }
        excObjects[kind] = obj;
        const BuiltinMessage &m = kMessages[kind];
        const uint32_t text = NewString(m.key, uint32_t(std::strlen(m.text)), reinterpret_cast<const uint8_t *>(m.text));
        if (!text) {
            ReportEnd(error ? error : kErrNoStrings);
            return false;
        }
        texts[kind] = text;
        const int32_t args[2] = {int32_t(obj), int32_t(text)};
        if (!ExecuteMethod(I32(I32(c + 28) + 12), args, 2)) {
            Finish(endError ? endError : kErrUnhandled);
            return false;
        }
    }
    FindMessageSlot(texts);
    return true;
}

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
    uncaught = 0;
    messageSlot = 0xFFFF;
    throwableClass = 0;
    seenAttention = lastAttention = port.Attention().load(std::memory_order_relaxed);
    if (ctx.stepHook)
        seenAttention = ~seenAttention;
    DebugReset();

    ReportStatus(kStatusInit, ErrorText(kStatusInit));
    // Magic and the XOR of the summed region.
    uint8_t verify = 0;
    if (img.size() < 124 || I32(0) != 0xCAFEBABE) {
        verify = 1;
    } else if (I32(4) == 307) {
        const uint64_t from = I32(8), length = I32(12);
        if (from > img.size() || length > img.size() - from) {
            verify = 3;
        } else {
            uint8_t x = 0;
            for (uint64_t i = from; i < from + length; ++i)
                x ^= img[size_t(i)];
            if (x != img[16])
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
    slotSize = lay.frameNeed + kFrameHeader;
    initDone.assign(lay.classCount, 0);
    // Thread table: ids 1.., the main thread in the first record.
    InitThreads(0);
    const uint32_t mainThread = NewObject(lay.threadClass);
    if (!mainThread) {
        ReportEnd(kErrThreadSetup);
        return;
    }
    W32(threads + 4, mainThread);

    if (!CreateBuiltinExceptions())
        return;
    firstReclaimable = handleNext;
    if (const uint32_t ctor = I16(lay.threadClass + 24) >= 1 ? I32(I32(lay.threadClass + 28) + 4) : 0) {
        const int32_t args[1] = {int32_t(mainThread)};
        if (!ExecuteMethod(ctor, args, 1)) {
            Finish(endError ? endError : kErrUnhandled);
            return;
        }
    }
    // Every class, superclasses first.
    for (uint32_t i = 0; i < lay.classCount; ++i) {
        const uint32_t c = I32(120 + 4 * i);
        if (c && !InitClass(c)) {
            Finish(endError ? endError : kErrUnhandled);
            return;
        }
    }
    ReportStatus(kStatusStarting, ErrorText(kStatusStarting));
    const uint32_t count = uint32_t(ctx.args.size());
    const uint32_t array = NewArray(100, int32_t(count), lay.stringClass);
    if (!array) {
        ReportEnd(kErrArgs);
        return;
    }
    tempRoots.push_back(array);
    for (uint32_t i = 0; i < count; ++i) {
        const std::string &a = ctx.args[i];
        const uint32_t s = NewString(uint16_t(0xFFFF - i), uint32_t(a.size()), reinterpret_cast<const uint8_t *>(a.data()));
        if (!s) {
            ReportEnd(kErrArgs);
            return;
        }
        W32(R32(array & ~kRefTag) + 20 + 4 * i, s);
    }
    tempRoots.clear();
    nested = false;
    error = 0;
    switchRequest = 0;
    elapsedMs = 0;
    if (dbg.attached) {
        // The program waits for the debugger before main.
        ReportStatus(133, ErrorText(133));
        tempRoots.push_back(array);
        DebugPoll(true);
        tempRoots.clear();
        if (port.StopRequested()) {
            aborted = true;
            EndProgram(kErrEnded);
        }
    }
    if (!ended) {
        const int32_t args[1] = {int32_t(array)};
        ExecuteMethod(lay.mainMethod, args, 1);
    }
    Finish(endError ? endError : kErrEnded);
    if (!aborted)
        DebugSendProgramEnd(lastEnd);
}

} // namespace simvm
