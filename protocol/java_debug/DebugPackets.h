#pragma once
// The Java debug protocol between the workbench's debugger and the VM: one
// definition for both sides. A packet is a u16 length (the whole packet,
// header included), a u16 command and the payload, every integer in the
// byte order the link agreed on (the simulator's VM: least significant
// first). Each request, reply and event has one record with Encode and
// Decode; decoding is bounded by the packet's own length and by the bytes
// actually present, and stops with EofException on a short packet.
#include "protocol/java_debug/MemFile.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace jdbg {

using Bytes = std::vector<uint8_t>;

enum TCommand : uint16_t {
    REQ_SYNC = 16, RSP_SYNC = 17,
    REQ_GETMEMSTAT = 24, RSP_GETMEMSTAT = 25,
    REQ_SETBREAK = 32, RSP_SETBREAK = 33,
    REQ_RUN = 40, RSP_RUN = 41,
    REQ_STEPINTO = 48, RSP_STEPINTO = 49,
    REQ_STEPOVER = 56, RSP_STEPOVER = 57,
    REQ_STEPOUT = 64, RSP_STEPOUT = 65,
    REQ_INSPECT = 72, RSP_INSPECT = 73,
    REQ_GETARRAY = 80, RSP_GETARRAY = 81,
    REQ_TERM = 88, RSP_TERM = 89,
    REQ_RESTART = 96, RSP_RESTART = 97,
    REQ_GETTHREADS = 104, RSP_GETTHREADS = 105,
    REQ_GETSTACK = 112, RSP_GETSTACK = 113,
    REQ_SETVALUE = 120, RSP_SETVALUE = 121,
    REQ_PAUSE = 128,
    REQ_SETPARAMS = 136, RSP_SETPARAMS = 137,
    REQ_SETDBGTHREAD = 144, RSP_SETDBGTHREAD = 145,
    REQ_SETSTRING = 146, RSP_SETSTRING = 147,
    REQ_GETVMRUNNING = 148, RSP_GETVMRUNNING = 149,
    DREQ_PCPOS = 248, DRESP_PCPOS = 249, DREQ_PROGEND = 250,
    RSP_PORT_NOT_OPEN = 254, RSP_VM_NOT_RUNNING = 255,
};

constexpr int kHeaderSize = 4;
// The debugger's packet buffers: a longer packet is cut to this on receipt.
constexpr int kHostPacketMax = 300;
// The largest request the simulator's VM takes, and its reply buffer.
constexpr int kVmRequestMax = 64;
constexpr int kVmReplyMax = 256;
constexpr uint32_t kDefaultRefTagMask = 0x40000000u;
constexpr uint32_t kOldRefTagMask = 0xC0000000u;

// The log name of a command; "UNKNOWN" for any other code.
const char *CommandName(uint16_t command);

// Whether a command is one of the VM's events (248, 250) rather than a reply.
inline bool IsEvent(uint16_t command) { return command == DREQ_PCPOS || command == DREQ_PROGEND; }

// The framing rule every packet reader of both sides follows, given the
// length field and the reader's buffer size: a length below the header is
// garbage (its two bytes are consumed and dropped); a longer one than the
// buffer keeps `keep` bytes and drops the rest.
struct TFrameRule {
    bool take = false;  // a packet to queue
    int keep = 0;       // bytes that go into the buffer (header included)
    int discard = 0;    // bytes after those that belong to the packet and are dropped
};
TFrameRule FrameRule(uint32_t lengthField, int bufferSize);

// Reads the header of a received packet (at least 4 bytes, else EofException).
uint16_t PacketLength(const uint8_t *packet, int size, int byteOrder);
uint16_t PacketCommand(const uint8_t *packet, int size, int byteOrder);

// A header-only packet (requests without payload, empty replies, the
// 249 acknowledgement, 254/255).
Bytes EncodeEmpty(uint16_t command, int byteOrder);

// ---------------------------------------------------------------- requests

struct ReqSetBreak {
    uint32_t address = 0, passCount = 0;
    uint16_t threadId = 0, mode = 0; // 0 clear, 1 set, 2 clear all
    Bytes Encode(int byteOrder) const;
    static ReqSetBreak Decode(const uint8_t *p, int size, int byteOrder);
};

struct ReqRun {
    uint16_t exceptionOption = 0;
    uint32_t runTo = 0;
    Bytes Encode(int byteOrder) const;
    static ReqRun Decode(const uint8_t *p, int size, int byteOrder);
};

// REQ_STEPINTO or REQ_STEPOVER.
struct ReqStep {
    uint16_t command = REQ_STEPOVER;
    uint32_t target = 0;
    uint16_t exceptionOption = 0;
    Bytes Encode(int byteOrder) const;
    static ReqStep Decode(const uint8_t *p, int size, int byteOrder);
};

// REQ_STEPOUT, and REQ_GETSTACK / REQ_SETDBGTHREAD: one u16 argument.
struct ReqU16 {
    uint16_t command = 0;
    uint16_t value = 0;
    Bytes Encode(int byteOrder) const;
    static ReqU16 Decode(const uint8_t *p, int size, int byteOrder);
};

struct ReqInspect {
    uint16_t kind = 0; // 1 local, 2 field, 3 static, 4 this
    uint32_t reference = 0;
    uint16_t index = 0;
    Bytes Encode(int byteOrder) const;
    static ReqInspect Decode(const uint8_t *p, int size, int byteOrder);
};

struct ReqGetArray {
    uint32_t count = 0, first = 0, reference = 0;
    Bytes Encode(int byteOrder) const;
    static ReqGetArray Decode(const uint8_t *p, int size, int byteOrder);
};

struct ReqSetValue {
    uint16_t kind = 0; // 1 local, 2 field, 3 static, 5 array element
    uint32_t reference = 0;
    uint16_t index = 0;
    uint32_t value = 0;
    Bytes Encode(int byteOrder) const;
    static ReqSetValue Decode(const uint8_t *p, int size, int byteOrder);
};

// The text's units: bytes (UTF-8) when the VM's characters are 8 bits,
// 16-bit units otherwise; `count` is the number of units.
struct ReqSetString {
    uint32_t reference = 0;
    uint16_t start = 0;
    bool wide = false;
    std::vector<uint16_t> units;
    Bytes Encode(int byteOrder) const;
    // Units beyond what the packet holds stop with EofException.
    static ReqSetString Decode(const uint8_t *p, int size, int byteOrder, bool wide);
};

struct ReqSetParams {
    uint16_t count = 0;
    Bytes data;
    static ReqSetParams Decode(const uint8_t *p, int size, int byteOrder);

    // Test window: the tests look inside through these; the program does not call them.
    // The debugger never sends this request; the tests send it to the machine.
    Bytes Encode(int byteOrder) const;
};

// ----------------------------------------------------------------- replies

struct RspSync {
    uint32_t heapSize = 0;
    uint16_t refCount = 0, stringCacheSize = 0, threadCount = 0, maxBreakpoints = 0;
    uint32_t codeBase = 0;
    uint16_t param[3] = {};
    std::array<uint8_t, 16> name{};
    uint16_t wideChars = 0, vmVersion = 0, debugBufferSize = 0, protocolVersion = 0;
    std::array<uint8_t, 4> signature{};
    uint32_t refTagMask = kDefaultRefTagMask;
    // Test window: the tests look inside through this; the program does not call it.
    // The name as text (byte 15 is always a terminator).
    std::string Name() const;
    Bytes Encode(int byteOrder) const; // always the full 58 bytes
    static RspSync Decode(const uint8_t *p, int size, int byteOrder);
};

struct RspGetMemStat {
    uint32_t freeHeap = 0;
    uint16_t freeRefs = 0, freeStrings = 0, freeThreads = 0;
    Bytes Encode(int byteOrder) const;
    static RspGetMemStat Decode(const uint8_t *p, int size, int byteOrder);
};

// RSP_SETBREAK (status).
struct RspStatus {
    uint16_t status = 0;
    Bytes Encode(int byteOrder) const;

    // Test window: the tests look inside through these; the program does not call them.
    // The debugger does not read the status; the tests read the machine's.
    static RspStatus Decode(const uint8_t *p, int size, int byteOrder);
};

struct RspInspect {
    uint32_t value = 0, valid = 0;
    Bytes Encode(int byteOrder) const;
    static RspInspect Decode(const uint8_t *p, int size, int byteOrder);
};

struct RspGetArray {
    uint32_t arrayLength = 0;
    uint32_t count = 0;      // elements returned
    uint32_t elementSize = 0;
    Bytes elements;          // count × elementSize bytes as received
    uint32_t valid = 1;
    Bytes Encode(int byteOrder) const;
    // With elementSize 0 the size follows from the packet length. A count
    // above 0 counts as valid (some firmware leaves the word unset then).
    static RspGetArray Decode(const uint8_t *p, int size, int byteOrder, uint32_t elementSize = 0);

    // Test window: the tests look inside through these; the program does not call them.
    // Element i widened to 32 bits (EofException past the end).
    uint32_t Element(uint32_t i, int byteOrder) const;
};

struct ThreadEntry {
    uint16_t id = 0;
    uint32_t classRecordAddress = 0; // code address of the thread object's class record
    uint16_t flags = 0;              // 0x20: the thread in which the VM stopped
    uint32_t pc = 0;
};
struct RspGetThreads {
    std::vector<ThreadEntry> threads;
    Bytes Encode(int byteOrder) const;
    static RspGetThreads Decode(const uint8_t *p, int size, int byteOrder);
};

struct StackFrame {
    uint32_t method = 0, pc = 0;
};
struct RspGetStack {
    std::vector<StackFrame> frames;
    // The address that names the source line of frame `index`. The
    // innermost frame's counter is the instruction it runs next; a caller's
    // counter is the return address behind its call, which lies on the
    // next line when the call ends its own, so one back is inside the call.
    uint32_t LineAddress(size_t index) const
    {
        const uint32_t pc = index < frames.size() ? frames[index].pc : 0;
        return index > 0 && pc > 0 ? pc - 1 : pc;
    }
    Bytes Encode(int byteOrder) const;
    static RspGetStack Decode(const uint8_t *p, int size, int byteOrder);
};

struct RspGetVmRunning {
    uint32_t running = 0;
    Bytes Encode(int byteOrder) const;
    static RspGetVmRunning Decode(const uint8_t *p, int size, int byteOrder);
};

// ------------------------------------------------------------------ events

struct EvPcPos {
    uint32_t pc = 0;
    uint16_t reason = 0; // 1 exception, 2 breakpoint/target, 3 left range, 4 step out, 5 step into, 6 pause
    uint32_t extra = 0;
    Bytes Encode(int byteOrder) const;
    static EvPcPos Decode(const uint8_t *p, int size, int byteOrder);
};

struct EvProgEnd {
    uint16_t code = 0;
    Bytes Encode(int byteOrder) const;
    static EvProgEnd Decode(const uint8_t *p, int size, int byteOrder);
};

} // namespace jdbg
