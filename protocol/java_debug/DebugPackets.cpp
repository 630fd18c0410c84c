/*
 * Encodes and decodes the packets of a debug link. Each packet is a u16 total length (header
 * included), a u16 command, then the payload, in the byte order the caller passes. Each Encode
 * builds a Packet, which writes the header, then writes its fields in a fixed order. The matching
 * Decode wraps the bytes in Received, which clamps reading to the packet's length field, and reads
 * the same fields in the same order. Counts taken from the wire are checked against that clamped
 * length before anything is resized, and a failed check throws EofException.
 */
#include "protocol/java_debug/DebugPackets.h"

#include <algorithm>
#include <cstring>

namespace jdbg {

namespace {

// One row of the code-to-name table searched by CommandName.
struct NameRow {
    uint16_t code;
    const char *name;
};
constexpr NameRow kNames[] = {
    {16, "REQ_SYNC"},         {17, "RSP_SYNC"},         {24, "REQ_GETMEMSTAT"},   {25, "RSP_GETMEMSTAT"},
    {32, "REQ_SETBREAK"},     {33, "RSP_SETBREAK"},     {40, "REQ_RUN"},          {41, "RSP_RUN"},
    {48, "REQ_STEPINTO"},     {49, "RSP_STEPINTO"},     {56, "REQ_STEPOVER"},     {57, "RSP_STEPOVER"},
    {64, "REQ_STEPOUT"},      {65, "RSP_STEPOUT"},      {72, "REQ_INSPECT"},      {73, "RSP_INSPECT"},
    {80, "REQ_GETARRAY"},     {81, "RSP_GETARRAY"},     {88, "REQ_TERM"},         {89, "RSP_TERM"},
    {96, "REQ_RESTART"},      {97, "RSP_RESTART"},      {104, "REQ_GETTHREADS"},  {105, "RSP_GETTHREADS"},
    {112, "REQ_GETSTACK"},    {113, "RSP_GETSTACK"},    {120, "REQ_SETVALUE"},    {121, "RSP_SETVALUE"},
    {128, "REQ_PAUSE"},       {136, "REQ_SETPARAMS"},   {137, "RSP_SETPARAMS"},   {144, "REQ_SETDBGTHREAD"},
    {145, "RSP_SETDBGTHREAD"}, {146, "REQ_SETSTRING"},  {147, "RSP_SETSTRING"},   {148, "REQ_GETVMRUNNING"},
    {149, "RSP_GETVMRUNNING"}, {248, "DREQ_PCPOS"},     {249, "DRESP_PCPOS"},     {250, "DREQ_PROGEND"},
};

// Builds one packet: the header, then the caller writes the payload.
class Packet {
public:
    // The length written is the whole packet's, header plus payload. The buffer is sized to match,
    // so each Encode's payload argument must equal the bytes it then writes.
    Packet(uint16_t command, int payload, int byteOrder) : file_(kHeaderSize + payload, byteOrder)
    {
        file_.WriteU16(uint16_t(kHeaderSize + payload));
        file_.WriteU16(command);
    }
    TMemFile &operator*() { return file_; }
    TMemFile *operator->() { return &file_; }
    Bytes Done() const { return Bytes(file_.Data(), file_.Data() + file_.Length()); }

private:
    TMemFile file_;
};

// A received packet, readable up to its own length field and never past the
// bytes present; positioned at the payload.
class Received {
public:
    // limited_ is declared before file_, so it is computed first and file_ can use it. Swapping
    // the two declarations would hand file_ an unset length.
    Received(const uint8_t *p, int size, int byteOrder) : limited_(Limit(p, size, byteOrder)), file_(p, limited_, byteOrder)
    {
        file_.Seek(kHeaderSize);
    }
    TMemFile &File() { return file_; }
    int Length() const { return limited_; }

private:
    static int Limit(const uint8_t *p, int size, int byteOrder)
    {
        // A negative size is treated as 0, so the header reads below meet an empty buffer rather
        // than a negative length.
        TMemFile header(p, std::max(size, 0), byteOrder);
        const uint16_t length = header.ReadU16();
        header.ReadU16();
        if (length < kHeaderSize)
            throw EofException();
        // The readable length is the smaller of the stated length and the bytes present. A length
        // field of 100 over 40 received bytes gives 40.
        return std::min<int>(length, header.Length());
    }
    int limited_;
    TMemFile file_;
};

} // namespace

// A linear search; codes missing from the table, including those of replies without a row, return
// "UNKNOWN".
const char *CommandName(uint16_t command)
{
    for (const NameRow &row : kNames)
        if (row.code == command)
            return row.name;
    return "UNKNOWN";
}

// Example: lengthField 100 with a 64-byte buffer keeps 64 and discards 36. A length field below
// the header size leaves take false.
TFrameRule FrameRule(uint32_t lengthField, int bufferSize)
{
    TFrameRule rule;
    if (lengthField < uint32_t(kHeaderSize) || bufferSize < kHeaderSize)
        return rule;
    rule.take = true;
    rule.keep = int(std::min<uint32_t>(lengthField, uint32_t(bufferSize)));
    rule.discard = int(lengthField - uint32_t(rule.keep));
    return rule;
}

uint16_t PacketLength(const uint8_t *packet, int size, int byteOrder)
{
    TMemFile f(packet, size, byteOrder);
    return f.ReadU16();
}

// Throws when fewer than 4 bytes are there, so a length-only fragment never yields a command.
uint16_t PacketCommand(const uint8_t *packet, int size, int byteOrder)
{
    TMemFile f(packet, size, byteOrder);
    f.Seek(2);
    if (f.Length() < 4)
        throw EofException();
    return f.ReadU16();
}

// A header-only packet, for commands that carry no payload.
Bytes EncodeEmpty(uint16_t command, int byteOrder) { return Packet(command, 0, byteOrder).Done(); }

// ---------------------------------------------------------------- requests

Bytes ReqSetBreak::Encode(int o) const
{
    Packet p(REQ_SETBREAK, 12, o);
    p->WriteU32(address);
    p->WriteU32(passCount);
    p->WriteU16(threadId);
    p->WriteU16(mode);
    return p.Done();
}
ReqSetBreak ReqSetBreak::Decode(const uint8_t *b, int size, int o)
{
    Received r(b, size, o);
    ReqSetBreak q;
    q.address = r.File().ReadU32();
    q.passCount = r.File().ReadU32();
    q.threadId = r.File().ReadU16();
    q.mode = r.File().ReadU16();
    return q;
}

Bytes ReqRun::Encode(int o) const
{
    Packet p(REQ_RUN, 6, o);
    p->WriteU16(exceptionOption);
    p->WriteU32(runTo);
    return p.Done();
}
ReqRun ReqRun::Decode(const uint8_t *b, int size, int o)
{
    Received r(b, size, o);
    ReqRun q;
    q.exceptionOption = r.File().ReadU16();
    q.runTo = r.File().ReadU32();
    return q;
}

Bytes ReqStep::Encode(int o) const
{
    Packet p(command, 6, o);
    p->WriteU32(target);
    p->WriteU16(exceptionOption);
    return p.Done();
}
ReqStep ReqStep::Decode(const uint8_t *b, int size, int o)
{
    Received r(b, size, o);
    ReqStep q;
    // The command is read from the packet itself, so one type covers each step command it arrives
    // with and re-encodes under the same code.
    q.command = PacketCommand(b, size, o);
    q.target = r.File().ReadU32();
    q.exceptionOption = r.File().ReadU16();
    return q;
}

Bytes ReqU16::Encode(int o) const
{
    Packet p(command, 2, o);
    p->WriteU16(value);
    return p.Done();
}
ReqU16 ReqU16::Decode(const uint8_t *b, int size, int o)
{
    Received r(b, size, o);
    ReqU16 q;
    q.command = PacketCommand(b, size, o);
    q.value = r.File().ReadU16();
    return q;
}

Bytes ReqInspect::Encode(int o) const
{
    Packet p(REQ_INSPECT, 8, o);
    p->WriteU16(kind);
    p->WriteU32(reference);
    p->WriteU16(index);
    return p.Done();
}
ReqInspect ReqInspect::Decode(const uint8_t *b, int size, int o)
{
    Received r(b, size, o);
    ReqInspect q;
    q.kind = r.File().ReadU16();
    q.reference = r.File().ReadU32();
    q.index = r.File().ReadU16();
    return q;
}

Bytes ReqGetArray::Encode(int o) const
{
    Packet p(REQ_GETARRAY, 12, o);
    p->WriteU32(count);
    p->WriteU32(first);
    p->WriteU32(reference);
    return p.Done();
}
ReqGetArray ReqGetArray::Decode(const uint8_t *b, int size, int o)
{
    Received r(b, size, o);
    ReqGetArray q;
    q.count = r.File().ReadU32();
    q.first = r.File().ReadU32();
    q.reference = r.File().ReadU32();
    return q;
}

Bytes ReqSetValue::Encode(int o) const
{
    Packet p(REQ_SETVALUE, 12, o);
    p->WriteU16(kind);
    p->WriteU32(reference);
    p->WriteU16(index);
    p->WriteU32(value);
    return p.Done();
}
ReqSetValue ReqSetValue::Decode(const uint8_t *b, int size, int o)
{
    Received r(b, size, o);
    ReqSetValue q;
    q.kind = r.File().ReadU16();
    q.reference = r.File().ReadU32();
    q.index = r.File().ReadU16();
    q.value = r.File().ReadU32();
    return q;
}

Bytes ReqSetString::Encode(int o) const
{
    const int unit = wide ? 2 : 1;
    // The packet must fit the host's buffer; the caller keeps it within the
    // VM's limit.
    const size_t n = std::min<size_t>(units.size(), size_t((kHostPacketMax - 12) / unit));
    // Count, reference and start take 8 bytes ahead of the units. Units beyond the host limit are
    // dropped, and the count written is the reduced n.
    Packet p(REQ_SETSTRING, 8 + int(n) * unit, o);
    p->WriteU32(reference);
    p->WriteU16(start);
    p->WriteU16(uint16_t(n));
    for (size_t i = 0; i < n; ++i) {
        if (wide) {
            p->WriteU16(units[i]);
        } else {
            const uint8_t byte = uint8_t(units[i]);
            p->WriteBytes(&byte, 1);
        }
    }
    return p.Done();
}
ReqSetString ReqSetString::Decode(const uint8_t *b, int size, int o, bool wide)
{
    Received r(b, size, o);
    ReqSetString q;
    q.wide = wide;
    q.reference = r.File().ReadU32();
    q.start = r.File().ReadU16();
    const uint16_t n = r.File().ReadU16();
    // Never more units than the packet holds.
    const int available = (r.Length() - 12) / (wide ? 2 : 1);
    if (n > available)
        throw EofException();
    q.units.resize(n);
    for (uint16_t i = 0; i < n; ++i)
        q.units[i] = wide ? r.File().ReadU16() : r.File().ReadU8();
    return q;
}

Bytes ReqSetParams::Encode(int o) const
{
    // Data longer than the host limit is cut, and the count field is written unchanged.
    const int n = int(std::min<size_t>(data.size(), size_t(kHostPacketMax - 6)));
    Packet p(REQ_SETPARAMS, 2 + n, o);
    p->WriteU16(count);
    p->WriteBytes(data.data(), n);
    return p.Done();
}
ReqSetParams ReqSetParams::Decode(const uint8_t *b, int size, int o)
{
    Received r(b, size, o);
    ReqSetParams q;
    q.count = r.File().ReadU16();
    // The payload after the count runs to the clamped packet length, so the data size comes from
    // the packet, not from count.
    q.data.resize(size_t(r.Length() - 6));
    r.File().ReadBytes(q.data.data(), int(q.data.size()));
    return q;
}

// ----------------------------------------------------------------- replies

std::string RspSync::Name() const
{
    // Reads at most 15 bytes up to the first zero, matching the terminator Decode forces at index
    // 15.
    const auto end = std::find(name.begin(), name.begin() + 15, uint8_t(0));
    return std::string(name.begin(), end);
}

Bytes RspSync::Encode(int o) const
{
    Packet p(RSP_SYNC, 54, o);
    p->WriteU32(heapSize);
    p->WriteU16(refCount);
    p->WriteU16(stringCacheSize);
    p->WriteU16(threadCount);
    p->WriteU16(maxBreakpoints);
    p->WriteU32(codeBase);
    for (uint16_t v : param)
        p->WriteU16(v);
    p->WriteBytes(name.data(), 16);
    p->WriteU16(wideChars);
    p->WriteU16(vmVersion);
    p->WriteU16(debugBufferSize);
    p->WriteU16(protocolVersion);
    p->WriteBytes(signature.data(), 4);
    p->WriteU32(refTagMask);
    return p.Done();
}
RspSync RspSync::Decode(const uint8_t *b, int size, int o)
{
    Received r(b, size, o);
    TMemFile &f = r.File();
    RspSync s;
    s.heapSize = f.ReadU32();
    s.refCount = f.ReadU16();
    s.stringCacheSize = f.ReadU16();
    s.threadCount = f.ReadU16();
    s.maxBreakpoints = f.ReadU16();
    s.codeBase = f.ReadU32();
    for (uint16_t &v : s.param)
        v = f.ReadU16();
    f.ReadBytes(s.name.data(), 16);
    // Forces a terminator whatever the peer sent in the 16 name bytes.
    s.name[15] = 0;
    s.wideChars = f.ReadU16();
    s.vmVersion = f.ReadU16();
    s.debugBufferSize = f.ReadU16();
    s.protocolVersion = f.ReadU16();
    // The signature exists only from protocol 258 on; below that it keeps its default value.
    if (s.protocolVersion >= 258)
        f.ReadBytes(s.signature.data(), 4);
    // Before protocol 259, no mask is sent and kOldRefTagMask is used.
    s.refTagMask = s.protocolVersion >= 259 ? f.ReadU32() : kOldRefTagMask;
    return s;
}

Bytes RspGetMemStat::Encode(int o) const
{
    Packet p(RSP_GETMEMSTAT, 10, o);
    p->WriteU32(freeHeap);
    p->WriteU16(freeRefs);
    p->WriteU16(freeStrings);
    p->WriteU16(freeThreads);
    return p.Done();
}
RspGetMemStat RspGetMemStat::Decode(const uint8_t *b, int size, int o)
{
    Received r(b, size, o);
    RspGetMemStat m;
    m.freeHeap = r.File().ReadU32();
    m.freeRefs = r.File().ReadU16();
    m.freeStrings = r.File().ReadU16();
    m.freeThreads = r.File().ReadU16();
    return m;
}

Bytes RspStatus::Encode(int o) const
{
    Packet p(RSP_SETBREAK, 2, o);
    p->WriteU16(status);
    return p.Done();
}
RspStatus RspStatus::Decode(const uint8_t *b, int size, int o)
{
    Received r(b, size, o);
    return RspStatus{r.File().ReadU16()};
}

Bytes RspInspect::Encode(int o) const
{
    Packet p(RSP_INSPECT, 8, o);
    p->WriteU32(value);
    p->WriteU32(valid);
    return p.Done();
}
RspInspect RspInspect::Decode(const uint8_t *b, int size, int o)
{
    Received r(b, size, o);
    RspInspect i;
    i.value = r.File().ReadU32();
    i.valid = r.File().ReadU32();
    return i;
}

Bytes RspGetArray::Encode(int o) const
{
    const int bytes = int(elements.size());
    Packet p(RSP_GETARRAY, 12 + bytes, o);
    p->WriteU32(arrayLength);
    p->WriteU32(count);
    p->WriteBytes(elements.data(), bytes);
    p->WriteU32(valid);
    return p.Done();
}
RspGetArray RspGetArray::Decode(const uint8_t *b, int size, int o, uint32_t elementSize)
{
    Received r(b, size, o);
    TMemFile &f = r.File();
    RspGetArray a;
    a.arrayLength = f.ReadU32();
    a.count = f.ReadU32();
    // With no elements only the valid word follows, and the element size is whatever the caller
    // passed.
    if (a.count == 0) {
        a.elementSize = elementSize;
        a.valid = f.ReadU32();
        return a;
    }
    const int64_t room = int64_t(r.Length()) - 12;
    if (elementSize == 0) {
        // The packet says: 16 + n × size bytes.
        const int64_t elementBytes = int64_t(PacketLength(b, size, o)) - 16;
        if (elementBytes <= 0 || elementBytes % a.count != 0)
            throw EofException();
        elementSize = uint32_t(elementBytes / a.count);
        if (elementSize != 1 && elementSize != 2 && elementSize != 4)
            throw EofException();
    }
    // The elements and the valid word behind them must be there; the word
    // itself is not read (some firmware leaves it unset when elements came).
    const uint64_t need = uint64_t(a.count) * elementSize;
    if (need + 4 > uint64_t(std::max<int64_t>(room, 0)))
        throw EofException();
    a.elementSize = elementSize;
    a.elements.resize(size_t(need));
    f.ReadBytes(a.elements.data(), int(need));
    // valid is set to 1 here instead of being read, as the comment above explains.
    a.valid = 1;
    return a;
}
uint32_t RspGetArray::Element(uint32_t i, int o) const
{
    // Example: 2-byte elements in 6 bytes allow i up to 2; i = 3 needs 8 bytes and throws.
    // Widening i + 1 keeps the maximum index from wrapping.
    if (elementSize == 0 || uint64_t(i + 1ull) * elementSize > elements.size())
        throw EofException();
    // Each element is read in the given byte order from its own slice. Sizes other than 1 and 2
    // are read as 4 bytes.
    TMemFile f(elements.data() + size_t(i) * elementSize, int(elementSize), o);
    switch (elementSize) {
    case 1: return f.ReadU8();
    case 2: return f.ReadU16();
    default: return f.ReadU32();
    }
}

Bytes RspGetThreads::Encode(int o) const
{
    // Each thread takes 12 bytes (2 + 4 + 2 + 4). The count is capped to what fits the host's
    // packet, and the capped n is the count written.
    const size_t n = std::min<size_t>(threads.size(), (kHostPacketMax - 6) / 12);
    Packet p(RSP_GETTHREADS, 2 + 12 * int(n), o);
    p->WriteU16(uint16_t(n));
    for (size_t i = 0; i < n; ++i) {
        p->WriteU16(threads[i].id);
        p->WriteU32(threads[i].classRecordAddress);
        p->WriteU16(threads[i].flags);
        p->WriteU32(threads[i].pc);
    }
    return p.Done();
}
RspGetThreads RspGetThreads::Decode(const uint8_t *b, int size, int o)
{
    Received r(b, size, o);
    TMemFile &f = r.File();
    RspGetThreads t;
    const uint16_t count = f.ReadU16();
    // The count never reaches past the packet.
    if (int64_t(count) * 12 > r.Length() - 6)
        throw EofException();
    t.threads.resize(count);
    for (ThreadEntry &e : t.threads) {
        e.id = f.ReadU16();
        e.classRecordAddress = f.ReadU32();
        e.flags = f.ReadU16();
        e.pc = f.ReadU32();
    }
    return t;
}

Bytes RspGetStack::Encode(int o) const
{
    // Each frame takes 8 bytes. The count is capped in the same way as the thread list.
    const size_t n = std::min<size_t>(frames.size(), (kHostPacketMax - 6) / 8);
    Packet p(RSP_GETSTACK, 2 + 8 * int(n), o);
    p->WriteU16(uint16_t(n));
    for (size_t i = 0; i < n; ++i) {
        p->WriteU32(frames[i].method);
        p->WriteU32(frames[i].pc);
    }
    return p.Done();
}
RspGetStack RspGetStack::Decode(const uint8_t *b, int size, int o)
{
    Received r(b, size, o);
    TMemFile &f = r.File();
    RspGetStack s;
    const uint16_t count = f.ReadU16();
    // The count must fit the bytes after the header and count field, or it throws before the frame
    // vector is resized.
    if (int64_t(count) * 8 > r.Length() - 6)
        throw EofException();
    s.frames.resize(count);
    for (StackFrame &e : s.frames) {
        e.method = f.ReadU32();
        e.pc = f.ReadU32();
    }
    return s;
}

Bytes RspGetVmRunning::Encode(int o) const
{
    Packet p(RSP_GETVMRUNNING, 4, o);
    p->WriteU32(running);
    return p.Done();
}
RspGetVmRunning RspGetVmRunning::Decode(const uint8_t *b, int size, int o)
{
    Received r(b, size, o);
    return RspGetVmRunning{r.File().ReadU32()};
}

// ------------------------------------------------------------------ events

Bytes EvPcPos::Encode(int o) const
{
    // Payload of 10 bytes: pc, reason and extra in that order, read back in the same order by
    // Decode.
    Packet p(DREQ_PCPOS, 10, o);
    p->WriteU32(pc);
    p->WriteU16(reason);
    p->WriteU32(extra);
    return p.Done();
}
EvPcPos EvPcPos::Decode(const uint8_t *b, int size, int o)
{
    Received r(b, size, o);
    EvPcPos e;
    e.pc = r.File().ReadU32();
    e.reason = r.File().ReadU16();
    e.extra = r.File().ReadU32();
    return e;
}

Bytes EvProgEnd::Encode(int o) const
{
    Packet p(DREQ_PROGEND, 2, o);
    p->WriteU16(code);
    return p.Done();
}
EvProgEnd EvProgEnd::Decode(const uint8_t *b, int size, int o)
{
    Received r(b, size, o);
    return EvProgEnd{r.File().ReadU16()};
}

} // namespace jdbg
