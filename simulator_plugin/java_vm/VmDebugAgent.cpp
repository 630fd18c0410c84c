// The VM's side of the Java debug protocol: requests from the workbench's
// debugger on the debug channel, the stop checks before instructions, the
// position and program-end events. Every value a request carries (slot,
// index, count, reference, length) is checked against the current frame,
// the statics, the heap and the packet before it is used: no request can
// make the VM read or write outside its own memory.
#include "protocol/java_debug/DebugPackets.h"
#include "simulator_plugin/java_vm/VmCore.h"

namespace simvm {

using namespace jdbg;

namespace {
constexpr int kOrder = 1;          // the VM speaks least significant byte first
constexpr uint32_t kIdleLimit = 500; // waits of a tick without a byte: 5000 ms
constexpr uint32_t kMaxStackFrames = 31;
} // namespace

// Starts a fresh debug state for a program run. Only the arguments set by REQ_SETPARAMS survive
// the reset. Any partly received packet is dropped. The VM starts held exactly when a debugger was
// requested.
void Vm::Core::DebugReset()
{
    const std::vector<std::string> args = dbg.nextArgs;
    const bool given = dbg.argsGiven;
    dbg = DebugState();
    dbg.nextArgs = args;
    dbg.argsGiven = given;
    dbg.attached = ctx.debugRequested;
    dbg.held = dbg.attached;
    debugFill = 0;
    DebugUpdateFastCheck();
}

// Rebuilds the 64-bit address mask from the low six bits of each breakpoint address and of the
// run-to address. For example, 0x1047 & 63 = 7 sets bit 7. fastCheck is true only for a plain run
// (runMode 1) with a debugger attached, no caught exception waiting, no pause and no step hook.
void Vm::Core::DebugUpdateFastCheck()
{
    dbg.addressMask = 0;
    for (const DebugBreakpoint &b : dbg.breakpoints)
        if (b.address)
            dbg.addressMask |= 1ull << (b.address & 63);
    if (dbg.runTo)
        dbg.addressMask |= 1ull << (dbg.runTo & 63);
    dbg.fastCheck = dbg.attached && dbg.runMode == 1 && !dbg.caught && !dbg.pause && !ctx.stepHook;
}

// A 150-byte packet goes out as pieces of 64, 64 and 22 bytes.
void Vm::Core::DebugSend(const std::vector<uint8_t> &packet)
{
    // The transmit ring is small: pieces of 64 bytes, each pushed on.
    for (size_t at = 0; at < packet.size(); at += 64)
        port.DebugWrite(packet.data() + at, uint32_t(std::min<size_t>(64, packet.size() - at)));
}

// Builds one packet in debugPacket. It first gets the two length bytes, then asks FrameRule how
// many bytes to keep, and reads until debugFill reaches that count. It returns false on a rejected
// frame, on a stop request, on an idle timeout, or, when not blocking, as soon as no byte is
// waiting.
bool Vm::Core::DebugTakePacket(bool block)
{
    uint32_t idle = 0;
    for (;;) {
        uint32_t want = 2;
        if (debugFill >= 2) {
            // The rule runs again on every pass once two bytes are in. It gets the declared length
            // and the buffer capacity, and its keep value becomes the read target.
            const TFrameRule rule = FrameRule(Le16(debugPacket), int(sizeof debugPacket));
            if (!rule.take || rule.discard) {
                // Garbage or more than the VM takes: what the channel holds goes.
                uint8_t scrap[64];
                // Empties everything the channel currently holds, so the next packet starts on a
                // fresh boundary.
                while (port.DebugRead(scrap, sizeof scrap) > 0) {
                }
                debugFill = 0;
                return false;
            }
            want = uint32_t(rule.keep);
        }
        if (debugFill >= want)
            return true;
        const uint32_t n = port.DebugRead(debugPacket + debugFill, want - debugFill);
        debugFill += n;
        if (n > 0) {
            idle = 0;
            continue;
        }
        // A partial packet waits for its rest only while blocking; otherwise
        // the bytes stay for the next look.
        if (!block || port.StopRequested())
            return false;
        // Only waits that hold a partial packet are counted. With an empty buffer a blocking take
        // waits until a packet or a stop request arrives.
        if (debugFill > 0 && ++idle >= kIdleLimit) {
            debugFill = 0;
            return false;
        }
        // While it waits, the port's idle work and any step hook still run once per tick.
        port.IdleWork();
        if (ctx.stepHook)
            ctx.stepHook();
        port.WaitWake(int(ctx.tickMs));
    }
}

// Serves a debugger that is not attached, without blocking. REQ_TERM ends the program, a running
// query is answered with 1, and every other request is refused with RSP_PORT_NOT_OPEN.
void Vm::Core::DebugCheckUnattached()
{
    while (DebugTakePacket(false)) {
        const uint16_t command = Le16(debugPacket + 2);
        // The command was read first, so the buffer can be released before the reply goes out.
        debugFill = 0;
        if (command == REQ_TERM) {
            DebugSend(EncodeEmpty(RSP_TERM, kOrder));
            ReportStatus(kStatusAborted, ErrorText(kStatusAborted));
            EndProgram(kErrEnded);
            return;
        }
        if (command == REQ_GETVMRUNNING)
            DebugSend(RspGetVmRunning{1}.Encode(kOrder));
        else
            DebugSend(EncodeEmpty(RSP_PORT_NOT_OPEN, kOrder));
    }
}

// Without blocking, it serves complete packets until none is left, then clears held. When
// blocking, it keeps serving until a request lets the VM go on, the program ends, or a stop is
// requested.
void Vm::Core::DebugPoll(bool block)
{
    if (!dbg.attached)
        return;
    for (;;) {
        if (!DebugTakePacket(block)) {
            if (!block) {
                dbg.held = false;
                return;
            }
            if (port.StopRequested() || ended)
                return;
            continue;
        }
        dbg.held = true;
        // Cleared for each request, so these flags only show what the request now being served
        // set.
        dbg.terminate = dbg.restart = false;
        const bool go = DebugServe();
        debugFill = 0;
        // A request may have changed breakpoints, runTo, pause or the run mode, so the fast check
        // is rebuilt after each one.
        DebugUpdateFastCheck();
        if (go || ended)
            return;
    }
}

// Records where the handler starts and where the throw happened. The stop check at the handler's
// first instruction then decides whether to report an exception stop.
void Vm::Core::DebugHandlerEntered(uint32_t handlerAddress, uint32_t throwAddress)
{
    if (!dbg.attached)
        return;
    dbg.caught = true;
    dbg.caughtAt = handlerAddress;
    dbg.throwAt = throwAddress;
    dbg.fastCheck = false;
    // The next instruction passes the stop checks.
    seenAttention = ~port.Attention().load(std::memory_order_relaxed);
}

void Vm::Core::DebugSendProgramEnd(uint16_t endCode)
{
    // A REQ_TERM from the debugger already got RSP_TERM and sets terminate, so it gets no
    // program-end event. None is sent either while the VM sits stopped with runMode 0.
    if (dbg.attached && dbg.runMode != 0 && !dbg.terminate)
        DebugSend(EvProgEnd{endCode}.Encode(kOrder));
}

uint16_t Vm::Core::RunningThreadId()
{
    // Gives 0 when there is no current record or the record lies outside the heap.
    return curRec && InHeap(curRec, kThreadRecord) ? R16(curRec + kThreadId) : 0;
}

uint32_t Vm::Core::ThreadRecordOf(uint16_t id)
{
    // Thread id 0 never matches. Records with zero flags count as free and are skipped. The scan
    // also stops at the first record that lies outside the heap.
    for (uint32_t t = 0; id != 0 && t < RecordCount() && InHeap(Record(t), kThreadRecord); ++t)
        if (R16(Record(t) + kThreadFlags) != 0 && R16(Record(t) + kThreadId) == id)
            return Record(t);
    return 0;
}

void Vm::Core::ThreadPosition(uint32_t record, uint32_t &threadFrame, uint32_t &threadPc)
{
    // The running thread's registers are live; a waiting thread's were
    // saved in its record and its top frame when it was switched out.
    if (record == curRec) {
        threadFrame = frame;
        threadPc = PcAddress();
        return;
    }
    threadFrame = R32(record + kThreadFrame);
    // A saved frame that is null or outside the heap gives pc 0.
    threadPc = threadFrame && InHeap(threadFrame, kFrameHeader) ? R32(threadFrame + kFramePc) : 0;
}

void Vm::Core::SelectedThreadPosition(uint32_t &threadFrame, uint32_t &threadPc)
{
    // An unknown selected thread, or the running one, falls back to the live frame and pc.
    const uint32_t record = ThreadRecordOf(dbg.selectedThread);
    if (record && record != curRec) {
        ThreadPosition(record, threadFrame, threadPc);
        return;
    }
    threadFrame = frame;
    threadPc = PcAddress();
}

// The selection moves to the running thread, so later inspect and step requests address the thread
// that stopped. runMode 0 keeps DebugCheckStop quiet while the blocking poll serves requests until
// one resumes the VM.
void Vm::Core::DebugStop(uint32_t position, uint16_t reason, uint32_t extra)
{
    dbg.selectedThread = RunningThreadId();
    DebugSend(EvPcPos{position, reason, extra}.Encode(kOrder));
    dbg.runMode = 0;
    DebugPoll(true);
}

// The stop causes are checked in a fixed order, and the first one found wins: run-to address,
// breakpoint, caught exception, stepping of the selected thread, then pause.
void Vm::Core::DebugCheckStop(bool requestsPending)
{
    if (requestsPending)
        DebugPoll(false);
    if (ended || dbg.runMode == 0 || !frame)
        return;
    const uint32_t at = PcAddress();
    uint16_t reason = 0;
    uint32_t extra = 0;
    if (dbg.runTo && dbg.runTo == at) {
        dbg.runTo = 0;
        reason = 2;
    }
    // The pass count skips arrivals before a stop. With passCount 2, hits go 0 to 1, then 1 to 2,
    // and the third arrival stops and resets hits to 0. A skipped hit ends the loop, so later
    // slots with the same address are not tried. Thread 0 matches any thread.
    for (uint32_t i = 0; !reason && dbg.activeBreakpoints && i < 16; ++i) {
        DebugBreakpoint &b = dbg.breakpoints[i];
        if (b.address != at || (b.thread != 0 && b.thread != RunningThreadId()))
            continue;
        if (b.hits < b.passCount) {
            ++b.hits;
            break;
        }
        b.hits = 0;
        reason = 2;
    }
    // caught is cleared at the first checked instruction after handler entry, whether or not it
    // stops there.
    if (!reason && dbg.caught) {
        dbg.caught = false;
        if (dbg.stopOnException && at == dbg.caughtAt) {
            reason = 1;
            extra = dbg.throwAt;
        }
    }
    if (!reason && dbg.selectedThread == RunningThreadId()) {
        // An offset outside the image is at least img.size() after the unsigned subtraction, so
        // the step-into class check is skipped for it.
        const uint32_t method = R32(frame + kFrameMethod) - imgAddr;
        switch (dbg.runMode) {
        case 3:
        case 4:
            // Take stepStart 0x100 and stepEnd 0x110. Pc 0x108 in the step frame runs on, 0x110
            // stops with 2, and 0x120 stops with 3. Any pc in the caller frame also stops with 3.
            // A deeper frame stops only on step-into, and only when its method's class carries
            // MayStepInto.
            if (frame == dbg.stepFrame || frame == dbg.stepCaller) {
                if (at == dbg.stepEnd)
                    reason = 2;
                else if (frame != dbg.stepFrame || at < dbg.stepStart || at > dbg.stepEnd)
                    reason = 3;
            } else if (dbg.runMode == 4 && method < img.size()
                       && (I16(I32(method + MethodRecord::Class) + ClassRecord::Flags) & ClassRecord::MayStepInto)) {
                reason = 5;
            }
            break;
        case 5:
            // stepOutFrame holds the caller of the frame that was current when the step out
            // started, so this matches once execution is back there.
            if (frame == dbg.stepOutFrame)
                reason = 4;
            break;
        default:
            break;
        }
    }
    // A pending pause gives way to every other stop reason and is used up when it stops.
    if (!reason && dbg.pause) {
        dbg.pause = false;
        reason = 6;
    }
    if (reason)
        DebugStop(at, reason, extra);
    // runTo, caught, pause or runMode may have changed above, so the fast check is rebuilt.
    DebugUpdateFastCheck();
}

namespace {

// Element bytes of one value, least significant first.
void PutElement(uint8_t *to, uint32_t size, uint32_t value)
{
    // With size 2 and value 0x12345, this writes 0x45 then 0x23; the bytes above the element size
    // are dropped.
    for (uint32_t i = 0; i < size; ++i)
        to[i] = uint8_t(value >> (8 * i));
}

} // namespace

// Returns true when the request lets the VM go on: run, any step, term, restart or pause. Every
// other request returns false, so a blocking DebugPoll keeps waiting for more.
bool Vm::Core::DebugServe()
{
    // Every decoder gets this declared length. An EofException from a packet that is too short
    // leaves each request with its fallback behaviour.
    const int length = Le16(debugPacket);
    const uint16_t command = Le16(debugPacket + 2);
    const uint8_t *p = debugPacket;
    // The current frame's locals, refused beyond the method's own.
    auto localAddress = [&](uint32_t index) -> uint32_t {
        // index must fit the method's LocalsSize in bytes. Index 3 needs 16 <= LocalsSize. The
        // 64-bit product keeps a huge index from wrapping to a small one.
        if (!frame || !InHeap(frame, kFrameHeader))
            return 0;
        const uint32_t method = R32(frame + kFrameMethod) - imgAddr;
        if (method >= img.size() || uint64_t(index) * 4 + 4 > I16(method + MethodRecord::LocalsSize))
            return 0;
        const uint32_t a = frame + kFrameHeader + 4 * index;
        return InHeap(a, 4) ? a : 0;
    };
    auto staticAddress = [&](uint32_t index) -> uint32_t {
        // The same bound applied to statics: index 2 needs 12 <= lay.staticsSize.
        return uint64_t(index) * 4 + 4 <= lay.staticsSize && InHeap(statics + 4 * index, 4) ? statics + 4 * index : 0;
    };
    // The reference is tagged before lookup. The slot must end inside the block: kObjectSlots + 4
    // * index + 4 <= block size.
    auto fieldAddress = [&](uint32_t ref, uint32_t index) -> uint32_t {
        if (ref == 0)
            return 0;
        const uint32_t b = ObjectOf(ref | kRefTag);
        if (!b || kObjectSlots + uint64_t(index) * 4 + 4 > R32(b + kBlockSize))
            return 0;
        return b + kObjectSlots + 4 * index;
    };

    switch (command) {
    case REQ_SYNC: {
        RspSync s;
        s.heapSize = heapEnd - heapAddr;
        s.refCount = ctx.handleCount;
        s.stringCacheSize = uint16_t(internN);
        s.threadCount = ctx.threadCount;
        s.maxBreakpoints = 16;
        s.codeBase = imgAddr;
        s.param[0] = ctx.tickMs;
        s.param[1] = ctx.timerCount;
        s.param[2] = ctx.eventCount;
        // The application id is copied only when the image is long enough to hold it.
        if (img.size() >= ImageHeader::AppId + ImageHeader::AppIdLength)
            std::memcpy(s.name.data(), img.data() + ImageHeader::AppId, ImageHeader::AppIdLength);
        s.wideChars = 0;
        s.vmVersion = FormatVersion;
        s.debugBufferSize = kVmRequestMax;
        s.protocolVersion = 259;
        std::memcpy(s.signature.data(), "KOVA", 4);
        s.refTagMask = kRefTag;
        DebugSend(s.Encode(kOrder));
        return false;
    }
    // Counts free handles (block 0), free intern entries (handle 0) and free thread records (first
    // word 0). The two counts with no natural limit are clipped to 0xFFFF. The inclusive bound
    // scans threadCount + 1 records.
    case REQ_GETMEMSTAT: {
        RspGetMemStat m;
        m.freeHeap = FreeBytes();
        uint32_t freeHandles = 0, freeIntern = 0, freeThreads = 0;
        for (uint32_t h = firstReclaimable; h + kHandleSize <= handlesEnd; h += kHandleSize)
            freeHandles += R32(h + kHandleBlock) == 0;
        for (uint32_t i = 0; i < internN && InHeap(intern + kInternEntry * i, kInternEntry); ++i)
            freeIntern += R32(intern + kInternEntry * i + kInternHandle) == 0;
        for (uint32_t t = 0; t <= ctx.threadCount && InHeap(threads + kThreadRecord * t, kThreadRecord); ++t)
            freeThreads += R16(threads + kThreadRecord * t) == 0;
        m.freeRefs = uint16_t(std::min<uint32_t>(freeHandles, 0xFFFF));
        m.freeStrings = uint16_t(std::min<uint32_t>(freeIntern, 0xFFFF));
        m.freeThreads = uint16_t(freeThreads);
        DebugSend(m.Encode(kOrder));
        return false;
    }
    case REQ_SETBREAK: {
        RspStatus status{1};
        try {
            const ReqSetBreak r = ReqSetBreak::Decode(p, length, kOrder);
            // Mode 1 takes the first empty slot and reports 0 when none is free or the address is
            // 0. A duplicate address takes a second slot. Mode 2 clears all slots. Any other mode
            // removes the first slot with that address.
            if (r.mode == 1) {
                status.status = 0;
                for (DebugBreakpoint &b : dbg.breakpoints)
                    if (b.address == 0 && r.address != 0) {
                        b = DebugBreakpoint{r.address, r.threadId, r.passCount, 0};
                        ++dbg.activeBreakpoints;
                        status.status = 1;
                        break;
                    }
            } else if (r.mode == 2) {
                for (DebugBreakpoint &b : dbg.breakpoints)
                    b = DebugBreakpoint();
                dbg.activeBreakpoints = 0;
            } else {
                for (DebugBreakpoint &b : dbg.breakpoints)
                    if (b.address == r.address && r.address != 0) {
                        b = DebugBreakpoint();
                        --dbg.activeBreakpoints;
                        break;
                    }
            }
        } catch (const EofException &) {
            status.status = 0;
        }
        DebugSend(status.Encode(kOrder));
        return false;
    }
    case REQ_RUN: {
        try {
            // A short packet still runs the VM, but with no exception stop and no run-to address.
            const ReqRun r = ReqRun::Decode(p, length, kOrder);
            dbg.stopOnException = r.exceptionOption;
            dbg.runTo = r.runTo;
        } catch (const EofException &) {
            dbg.stopOnException = 0;
            dbg.runTo = 0;
        }
        dbg.runMode = 1;
        DebugSend(EncodeEmpty(RSP_RUN, kOrder));
        return true;
    }
    case REQ_STEPINTO:
    case REQ_STEPOVER: {
        ReqStep r;
        try {
            r = ReqStep::Decode(p, length, kOrder);
        } catch (const EofException &) {
            r.target = 0;
        }
        // The step range is stepStart, the selected thread's pc, up to stepEnd, the target. The
        // caller of the step frame is kept, so a return out of the frame also ends the step.
        dbg.stepEnd = r.target;
        dbg.stopOnException = r.exceptionOption;
        uint32_t stepFrame = 0;
        SelectedThreadPosition(stepFrame, dbg.stepStart);
        dbg.stepFrame = stepFrame;
        dbg.stepCaller = stepFrame && InHeap(stepFrame, 4) ? R32(stepFrame + kFrameCaller) : 0;
        dbg.runMode = command == REQ_STEPINTO ? 4 : 3;
        // The reply code is the request code plus one.
        DebugSend(EncodeEmpty(uint16_t(command + 1), kOrder));
        return true;
    }
    case REQ_STEPOUT: {
        try {
            dbg.stopOnException = ReqU16::Decode(p, length, kOrder).value;
        } catch (const EofException &) {
            dbg.stopOnException = 0;
        }
        uint32_t stepFrame = 0, stepPc = 0;
        SelectedThreadPosition(stepFrame, stepPc);
        // With no current frame, stepOutFrame is 0.
        dbg.stepOutFrame = stepFrame && InHeap(stepFrame, 4) ? R32(stepFrame + kFrameCaller) : 0;
        dbg.runMode = 5;
        DebugSend(EncodeEmpty(RSP_STEPOUT, kOrder));
        return true;
    }
    case REQ_INSPECT: {
        RspInspect reply;
        try {
            const ReqInspect r = ReqInspect::Decode(p, length, kOrder);
            uint32_t a = 0;
            // Kind 1 is a local, 2 an object field and 4 local 0. Every other kind reads a static.
            // valid is set only when the address resolves.
            if (r.kind == 1)
                a = localAddress(r.index);
            else if (r.kind == 2)
                a = fieldAddress(r.reference, r.index);
            else if (r.kind == 4)
                a = localAddress(0);
            else
                a = staticAddress(r.index);
            if (a) {
                reply.value = R32(a);
                reply.valid = 1;
            }
        } catch (const EofException &) {
        }
        DebugSend(reply.Encode(kOrder));
        return false;
    }
    case REQ_GETARRAY: {
        RspGetArray reply;
        reply.valid = 0;
        try {
            const ReqGetArray r = ReqGetArray::Decode(p, length, kOrder);
            const uint32_t b = r.reference ? ArrayOf(r.reference | kRefTag) : 0;
            if (b) {
                const uint32_t size = ElementSize(R16(b + kArrayType));
                const uint32_t arrayLength = R32(b + kArrayCount);
                // The count is cut to what fits in a reply. With length 12, first 10 and count 5,
                // 15 > 12, so the reply reports the length and valid 1 but no elements.
                const uint32_t count = std::min<uint32_t>(r.count, (kVmReplyMax - 16) / size);
                reply.arrayLength = arrayLength;
                reply.valid = 1;
                if (uint64_t(r.first) + count <= arrayLength) {
                    reply.count = count;
                    reply.elementSize = size;
                    const uint8_t *from = H(b + kArrayElements + r.first * size);
                    reply.elements.assign(from, from + size_t(count) * size);
                }
            }
        } catch (const EofException &) {
        }
        DebugSend(reply.Encode(kOrder));
        return false;
    }
    case REQ_TERM:
        // runMode 0 stops further position events. terminate is set before EndProgram runs, so
        // DebugSendProgramEnd sends nothing for this ending.
        dbg.runMode = 0;
        DebugSend(EncodeEmpty(RSP_TERM, kOrder));
        ReportStatus(kStatusAborted, ErrorText(kStatusAborted));
        dbg.terminate = true;
        EndProgram(kErrEnded);
        return true;
    case REQ_RESTART:
        DebugSend(EncodeEmpty(RSP_RESTART, kOrder));
        ReportStatus(kStatusRestarted, ErrorText(kStatusRestarted));
        dbg.restart = true;
        EndProgram(kErrEnded);
        return true;
    // Lists every used thread record. Bit 0 of its flags is cleared and 0x20 marks the selected
    // thread. The class address is filled in only when the thread object resolves.
    case REQ_GETTHREADS: {
        RspGetThreads reply;
        for (uint32_t t = 0; t <= ctx.threadCount && InHeap(threads + kThreadRecord * t, kThreadRecord); ++t) {
            const uint32_t record = threads + kThreadRecord * t;
            const uint16_t flags = R16(record + kThreadFlags);
            if (flags == 0)
                continue;
            ThreadEntry e;
            e.id = R16(record + kThreadId);
            const uint32_t object = R32(record + kThreadObject);
            if (ObjectOf(object))
                e.classRecordAddress = R32((object & ~kRefTag) + kHandleClass);
            e.flags = uint16_t((flags & ~1u) | (e.id == dbg.selectedThread ? 0x20 : 0));
            uint32_t threadFrame = 0;
            ThreadPosition(record, threadFrame, e.pc);
            reply.threads.push_back(e);
        }
        DebugSend(reply.Encode(kOrder));
        return false;
    }
    case REQ_GETSTACK: {
        RspGetStack reply;
        uint32_t record = curRec;
        try {
            // Without a valid thread id, the running thread's stack is returned.
            if (const uint32_t asked = ThreadRecordOf(ReqU16::Decode(p, length, kOrder).value))
                record = asked;
        } catch (const EofException &) {
        }
        uint32_t f = 0, firstPc = 0;
        if (record)
            ThreadPosition(record, f, firstPc);
        // The top frame uses the thread's pc, which is live for the running thread. Each deeper
        // frame uses its saved pc. The walk stops at 31 frames or at a frame outside the heap, so
        // a looping caller chain still ends.
        for (uint32_t n = 0; f && n < kMaxStackFrames && InHeap(f, kFrameHeader); ++n) {
            reply.frames.push_back({R32(f + kFrameMethod), n == 0 ? firstPc : R32(f + kFramePc)});
            f = R32(f + kFrameCaller);
        }
        DebugSend(reply.Encode(kOrder));
        return false;
    }
    case REQ_SETVALUE: {
        try {
            const ReqSetValue r = ReqSetValue::Decode(p, length, kOrder);
            // Kind 5 writes one array element of the array's own size, least significant byte
            // first, when index < count. Kinds 1 to 3 write a 32-bit local, field or static. Any
            // other kind writes nothing, but the reply still goes out.
            if (r.kind == 5) {
                const uint32_t b = r.reference ? ArrayOf(r.reference | kRefTag) : 0;
                if (b && r.index < R32(b + kArrayCount)) {
                    const uint32_t size = ElementSize(R16(b + kArrayType));
                    PutElement(H(b + kArrayElements + uint32_t(r.index) * size), size, r.value);
                }
            } else {
                const uint32_t a = r.kind == 1   ? localAddress(r.index)
                                   : r.kind == 2 ? fieldAddress(r.reference, r.index)
                                   : r.kind == 3 ? staticAddress(r.index)
                                                 : 0;
                if (a)
                    W32(a, r.value);
            }
        } catch (const EofException &) {
        }
        DebugSend(EncodeEmpty(RSP_SETVALUE, kOrder));
        return false;
    }
    // Pause sends no reply of its own. A stopped VM is put back into plain run, so the next stop
    // check reports reason 6.
    case REQ_PAUSE:
        dbg.pause = true;
        if (dbg.runMode == 0)
            dbg.runMode = 1;
        return true;
    case REQ_SETPARAMS: {
        try {
            const ReqSetParams r = ReqSetParams::Decode(p, length, kOrder);
            // The block holds the arguments as zero-terminated texts.
            std::vector<std::string> args;
            size_t at = 0;
            // Take data "ab\0c\0" with count 2: it gives "ab", then "c". A last text without a
            // terminator runs to the end of the block.
            for (uint16_t i = 0; i < r.count && at < r.data.size(); ++i) {
                const auto end = std::find(r.data.begin() + long(at), r.data.end(), uint8_t(0));
                args.emplace_back(r.data.begin() + long(at), end);
                at = size_t(end - r.data.begin()) + 1;
            }
            dbg.nextArgs = args;
            dbg.argsGiven = true;
        } catch (const EofException &) {
        }
        DebugSend(EncodeEmpty(RSP_SETPARAMS, kOrder));
        return false;
    }
    case REQ_SETDBGTHREAD: {
        try {
            const uint16_t id = ReqU16::Decode(p, length, kOrder).value;
            // An id with no used record leaves the selection unchanged.
            for (uint32_t t = 0; t <= ctx.threadCount && InHeap(threads + kThreadRecord * t, kThreadRecord); ++t)
                if (R16(threads + kThreadRecord * t + kThreadFlags) != 0 && R16(threads + kThreadRecord * t + kThreadId) == id)
                    dbg.selectedThread = id;
        } catch (const EofException &) {
        }
        DebugSend(EncodeEmpty(RSP_SETDBGTHREAD, kOrder));
        return false;
    }
    case REQ_SETSTRING: {
        try {
            const ReqSetString r = ReqSetString::Decode(p, length, kOrder, false);
            const uint32_t b = r.reference ? ArrayOf(r.reference | kRefTag) : 0;
            // Only arrays with 1-byte elements are written, and start + units must fit the array's
            // count. Each unit keeps just its low byte.
            if (b && ElementSize(R16(b + kArrayType)) == 1 && uint64_t(r.start) + r.units.size() <= R32(b + kArrayCount)) {
                uint8_t *to = H(b + kArrayElements + r.start);
                for (size_t i = 0; i < r.units.size(); ++i)
                    to[i] = uint8_t(r.units[i]);
            }
        } catch (const EofException &) {
        }
        DebugSend(EncodeEmpty(RSP_SETSTRING, kOrder));
        return false;
    }
    case REQ_GETVMRUNNING:
        DebugSend(RspGetVmRunning{1}.Encode(kOrder));
        return false;
    // This packet is echoed back empty.
    case DRESP_PCPOS:
        DebugSend(EncodeEmpty(DRESP_PCPOS, kOrder));
        return false;
    // Unknown commands get no reply, and a blocking poll keeps waiting.
    default:
        return false;
    }
}

} // namespace simvm
