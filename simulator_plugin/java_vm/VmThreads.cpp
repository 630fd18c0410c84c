// Java threads interleaved on the one firmware thread: the thread table, the
// round-robin scheduler on the firmware tick, monitors handed over in the
// order threads asked for them, sleeping and waiting with time-outs, the
// software timers and the event sources a listener thread waits on.
//
// Everything here runs on the firmware thread, at instruction boundaries:
// the tick work (`VmTick`) is run by the idle work for each tick the
// firmware handled, never from the timer thread, so flags, times, counters
// and monitors have one writer and a timed-out wait re-enters its monitor
// where the interpreter expects it.
#include "simulator_plugin/java_vm/VmCore.h"

namespace simvm {

namespace {

// Thread record fields.
constexpr uint32_t kFlags = 0, kId = 2, kObject = 4, kFrame = 8, kSleep = 12, kWaitLeft = 16, kMonitor = 20,
                   kSaved = 24, kTicket = 26;
// Thread flags: a thread runs only when its flags are exactly kInUse.
constexpr uint16_t kInUse = 0x0001, kSleeping = 0x0002, kSuspended = 0x0004, kBlocked = 0x0008, kWaiting = 0x0010;

} // namespace

void Vm::Core::InitThreads(uint32_t mainObject)
{
    for (uint32_t i = 0; i < RecordCount(); ++i) {
        const uint32_t r = Record(i);
        std::memset(H(r), 0, kThreadRecord);
        W16(r + kId, uint16_t(i + 1));
    }
    curRec = Record(0);
    W16(curRec, kInUse);
    W32(curRec + kObject, mainObject);
    liveThreads = 1;
    listener = resumeRec = startedRec = 0;
    switchRequest = 0;
    pollPosition = 0;
    currentGone = false;
    elapsedMs = 0;
    for (uint32_t t = 0; t < ctx.timerCount; ++t) {
        W32(timerTable + 8 * t, 0);
        W32(timerTable + 8 * t + 4, 0);
    }
}

uint32_t Vm::Core::FindThread(uint32_t object)
{
    if (object == 0)
        return 0;
    for (uint32_t i = 0; i < RecordCount(); ++i) {
        const uint32_t r = Record(i);
        if ((R16(r) & kInUse) && R32(r + kObject) == object)
            return r;
    }
    return 0;
}

uint16_t Vm::Core::StartThread(uint32_t object)
{
    const uint32_t b = ObjectOf(object);
    if (!b)
        return kErrNull;
    uint32_t body = 0;
    for (uint32_t k = ClassOf(object, b); k && !body; k = I32(k + 12))
        body = I32(k + 16);
    if (!body)
        return kErrThreadSetup;
    // The load-time check lets an abstract body through (an abstract class
    // may declare one) but no native one.
    if (I16(body + 4) & (kAccAbstract | kAccNative))
        return kErrAbstract;
    uint32_t rec = 0;
    for (uint32_t i = 0; i < RecordCount() && !rec; ++i)
        if (R16(Record(i)) == 0)
            rec = Record(i);
    if (!rec)
        return kErrThreadLimit;
    // The starter's registers go into its frame, where the collector and the
    // scheduler find them, while the new thread's first frame is made.
    const uint32_t starter = curRec, starterFrame = frame;
    const uint8_t *const starterPc = pc;
    int32_t *const starterSp = sp;
    if (frame) {
        W32(frame + 8, SpAddr());
        W32(frame + 12, imgAddr + uint32_t(pc - img.data()));
    }
    W32(curRec + kFrame, frame);
    const uint16_t id = R16(rec + kId);
    std::memset(H(rec), 0, kThreadRecord);
    W16(rec + kId, id);
    W16(rec, kInUse);
    W32(rec + kObject, object);
    ++liveThreads;
    curRec = rec;
    frame = 0;
    const bool made = PushFrame(body);
    if (made) {
        *reinterpret_cast<int32_t *>(H(frame + kFrameHeader)) = int32_t(object);
        W32(frame + 8, SpAddr());
        W32(frame + 12, imgAddr + body + 16);
        W32(rec + kFrame, frame);
        // A synchronized body holds its thread object's monitor, as a call
        // would: the new thread takes it now, or queues for it behind the
        // starter, which holds it inside the synchronized start().
        if (I16(body + 4) & kAccSync) {
            syncObject[frame] = object;
            MonitorEnterFor(rec, object);
        }
    }
    curRec = starter;
    frame = starterFrame;
    pc = starterPc;
    sp = starterSp;
    if (!made) {
        W16(rec, 0);
        W32(rec + kObject, 0);
        --liveThreads;
        return error ? error : kErrNoFrames;
    }
    startedRec = rec;
    ++switchRequest;
    return 0;
}

void Vm::Core::FreeFrames(uint32_t top)
{
    for (uint32_t f = top; f; f = R32(f)) {
        syncObject.erase(f);
        W32(f + 16, 0);
    }
}

void Vm::Core::EndThread(uint32_t rec)
{
    if (!(R16(rec) & kInUse))
        return;
    --liveThreads;
    // The frames go back to the pool: a program that starts and stops
    // threads in a loop must not run out of them.
    FreeFrames(rec == curRec ? frame : R32(rec + kFrame));
    if (rec == curRec) {
        frame = 0;
        currentGone = true;
    }
    const uint16_t id = R16(rec + kId);
    std::memset(H(rec), 0, kThreadRecord);
    W16(rec + kId, id);
    if (listener == rec) {
        listener = 0;
        port.SetKeyListener(false);
    }
    if (startedRec == rec)
        startedRec = 0;
    if (resumeRec == rec)
        resumeRec = 0;
    bool userThreadLeft = false;
    for (uint32_t i = 0; i < RecordCount() && !userThreadLeft; ++i) {
        const uint32_t r = Record(i);
        if (!(R16(r) & kInUse))
            continue;
        const uint32_t b = ObjectOf(R32(r + kObject));
        userThreadLeft = !b || !(R16(b + 6) & kBlockDaemon);
    }
    if (!userThreadLeft) {
        // Only daemon threads remain: they end with the program.
        for (uint32_t i = 0; i < RecordCount(); ++i) {
            const uint32_t r = Record(i);
            W16(r, 0);
            W32(r + kObject, 0);
        }
        liveThreads = 0;
        frame = 0;
        EndProgram(0);
        return;
    }
    if (rec == curRec)
        ++switchRequest;
}

bool Vm::Core::IdleRound()
{
    port.WaitWake(int(ctx.tickMs));
    return ServiceAttention();
}

bool Vm::Core::SwitchThread()
{
    if (nested) {
        switchRequest = 0;
        return !ended;
    }
    const uint32_t n = RecordCount();
    uint32_t start = resumeRec ? resumeRec : curRec;
    resumeRec = 0;
    uint32_t pick = 0;
    if (startedRec && R16(startedRec) == kInUse)
        pick = startedRec;
    startedRec = 0;
    while (!pick) {
        if (ended)
            return false;
        if (EventCheck() && R16(listener) == kInUse) {
            resumeRec = curRec;
            pick = listener;
            break;
        }
        const uint32_t from = (start - threads) / kThreadRecord;
        for (uint32_t i = 1; i <= n && !pick; ++i) {
            const uint32_t r = Record((from + i) % n);
            if (R16(r) == kInUse)
                pick = r;
        }
        if (pick)
            break;
        // Nothing can run: wait for the next tick, host data or a stop
        // instead of spinning.
        if (!IdleRound())
            return false;
    }
    switchRequest = 0;
    if (pick != curRec) {
        if (frame && (R16(curRec) & kInUse)) {
            W32(frame + 8, SpAddr());
            W32(frame + 12, imgAddr + uint32_t(pc - img.data()));
            W32(curRec + kFrame, frame);
        }
        curRec = pick;
        frame = R32(pick + kFrame);
        pc = img.data() + (R32(frame + 12) - imgAddr);
        sp = reinterpret_cast<int32_t *>(H(R32(frame + 8)));
    }
    return true;
}

// ------------------------------------------------------------------ monitors

namespace {
struct MonitorWords {
    uint32_t owner = 0, count = 0; // heap addresses of the two u16 words
};
} // namespace

static MonitorWords Words(Vm::Core &c, uint32_t key)
{
    MonitorWords w;
    if (Vm::Core::IsClassKey(key)) {
        const uint32_t number = key - 1;
        if (number < c.lay.classCount) {
            w.owner = c.monitorTable + 4 * number;
            w.count = w.owner + 2;
        }
        return w;
    }
    if (const uint32_t b = c.BlockOf(key)) {
        w.count = b + 4;
        w.owner = b + 8;
    }
    return w;
}

bool Vm::Core::MonitorEnterFor(uint32_t rec, uint32_t key)
{
    const MonitorWords w = Words(*this, key);
    if (!w.owner) {
        error = kErrNull;
        return false;
    }
    const uint16_t id = R16(rec + kId), owner = R16(w.owner);
    const int16_t saved = int16_t(R16(rec + kSaved));
    if (owner == 0 || owner == id) {
        if (owner == 0 && saved > 0) {
            W16(w.count, uint16_t(saved));
            W16(rec + kSaved, 0);
        } else {
            W16(w.count, uint16_t(R16(w.count) + 1));
        }
        W16(w.owner, id);
        // Leaving the queue moves everyone behind this thread up by one.
        if (const uint16_t ticket = R16(rec + kTicket)) {
            for (uint32_t i = 0; i < RecordCount(); ++i) {
                const uint32_t r = Record(i);
                if ((R16(r) & kBlocked) && R32(r + kMonitor) == key && R16(r + kTicket) > ticket)
                    W16(r + kTicket, uint16_t(R16(r + kTicket) - 1));
            }
            W16(rec + kTicket, 0);
        }
        return true;
    }
    if (R16(rec + kTicket) == 0) {
        uint16_t highest = 0;
        for (uint32_t i = 0; i < RecordCount(); ++i) {
            const uint32_t r = Record(i);
            if ((R16(r) & kBlocked) && R32(r + kMonitor) == key)
                highest = std::max(highest, R16(r + kTicket));
        }
        W16(rec + kTicket, uint16_t(highest + 1));
    }
    W32(rec + kMonitor, key);
    W16(rec, uint16_t(R16(rec) | kBlocked));
    ++switchRequest;
    return true;
}

bool Vm::Core::OwnsMonitor(uint32_t key)
{
    const MonitorWords w = Words(*this, key);
    return w.owner && R16(w.owner) == R16(curRec + kId) && R16(w.count) != 0;
}

bool Vm::Core::MonitorRelease(uint32_t key)
{
    const MonitorWords w = Words(*this, key);
    if (!w.owner) {
        error = kErrNull;
        return false;
    }
    if (!OwnsMonitor(key)) {
        error = kErrMonitor;
        return false;
    }
    const uint16_t count = uint16_t(R16(w.count) - 1);
    W16(w.count, count);
    if (count != 0)
        return true;
    W16(w.owner, 0);
    uint32_t next = 0;
    for (uint32_t i = 0; i < RecordCount(); ++i) {
        const uint32_t r = Record(i);
        if ((R16(r) & kBlocked) && R32(r + kMonitor) == key && (!next || R16(r + kTicket) <= R16(next + kTicket)))
            next = r;
    }
    if (next) {
        W16(next, uint16_t(R16(next) & ~kBlocked));
        W32(next + kMonitor, 0);
        MonitorEnterFor(next, key);
    }
    return true;
}

bool Vm::Core::MonitorEnter(uint32_t ref)
{
    if (!BlockOf(ref)) {
        error = kErrNull;
        return false;
    }
    return MonitorEnterFor(curRec, ref);
}

bool Vm::Core::MonitorExit(uint32_t ref)
{
    if (!BlockOf(ref)) {
        error = kErrNull;
        return false;
    }
    return MonitorRelease(ref);
}

bool Vm::Core::ClassMonitorEnter(uint32_t cls) { return MonitorEnterFor(curRec, ClassMonitorKey(cls)); }

bool Vm::Core::ClassMonitorExit(uint32_t cls) { return MonitorRelease(ClassMonitorKey(cls)); }

uint16_t Vm::Core::Wait(uint32_t ref, int32_t ms)
{
    if (!BlockOf(ref))
        return kErrNull;
    if (!OwnsMonitor(ref))
        return kErrMonitor;
    const MonitorWords w = Words(*this, ref);
    W16(curRec + kSaved, R16(w.count));
    W16(w.count, 1);
    W16(curRec, uint16_t(R16(curRec) | kWaiting));
    W32(curRec + kWaitLeft, uint32_t(ms > 0 ? ms : 0));
    W32(curRec + kMonitor, ref);
    MonitorRelease(ref);
    ++switchRequest;
    return 0;
}

uint16_t Vm::Core::Notify(uint32_t ref, bool all)
{
    if (!BlockOf(ref))
        return kErrNull;
    if (!OwnsMonitor(ref))
        return kErrMonitor;
    for (uint32_t i = 0; i < RecordCount(); ++i) {
        const uint32_t r = Record(i);
        if ((R16(r) & kInUse) && (R16(r) & kWaiting) && R32(r + kMonitor) == ref) {
            W16(r, uint16_t(R16(r) & ~kWaiting));
            W32(r + kWaitLeft, 0);
            W32(r + kMonitor, 0);
            MonitorEnterFor(r, ref);
            if (!all)
                break;
        }
    }
    return 0;
}

void Vm::Core::Interrupt(uint32_t rec)
{
    const uint16_t f = R16(rec);
    if (f & kSleeping) {
        W16(rec, uint16_t(f & ~kSleeping));
        W32(rec + kSleep, 0);
        ++switchRequest;
    } else if (f & kWaiting) {
        const uint32_t key = R32(rec + kMonitor);
        W16(rec, uint16_t(f & ~kWaiting));
        W32(rec + kWaitLeft, 0);
        W32(rec + kMonitor, 0);
        MonitorEnterFor(rec, key);
        ++switchRequest;
    }
}

// ------------------------------------------------------------- tick, events

void Vm::Core::VmTick()
{
    // While the debugger holds the VM its time stands still: sleepers,
    // time-outs and timers go on where they stood.
    if (heap.empty() || !threads || dbg.held)
        return;
    const int32_t tick = int32_t(ctx.tickMs);
    ++switchRequest;
    for (uint32_t i = 0; i < RecordCount(); ++i) {
        const uint32_t r = Record(i);
        const uint16_t f = R16(r);
        if (!(f & kInUse))
            continue;
        if (f & kSleeping) {
            const int32_t left = int32_t(R32(r + kSleep)) - tick;
            if (left <= 0) {
                W32(r + kSleep, 0);
                W16(r, uint16_t(f & ~kSleeping));
            } else {
                W32(r + kSleep, uint32_t(left));
            }
        } else if ((f & kWaiting) && int32_t(R32(r + kWaitLeft)) > 0) {
            const int32_t left = int32_t(R32(r + kWaitLeft)) - tick;
            if (left <= 0) {
                const uint32_t key = R32(r + kMonitor);
                W32(r + kWaitLeft, 0);
                W16(r, uint16_t(f & ~kWaiting));
                W32(r + kMonitor, 0);
                MonitorEnterFor(r, key);
            } else {
                W32(r + kWaitLeft, uint32_t(left));
            }
        }
    }
    for (uint32_t t = 0; t < ctx.timerCount; ++t) {
        const uint32_t at = timerTable + 8 * t;
        const int32_t left = int32_t(R32(at + 4));
        if (left <= 0)
            continue;
        if (left - tick > 0) {
            W32(at + 4, uint32_t(left - tick));
            continue;
        }
        W32(at + 4, 0);
        W32(at, 1);
        if (listener) {
            EventOp(3, 0);
            ++switchRequest;
        }
    }
    elapsedMs += uint32_t(tick);
}

int32_t Vm::Core::EventOp(uint32_t mode, uint32_t index)
{
    if (index >= ctx.eventCount || index >= 9)
        return 0;
    uint16_t &counter = ctx.eventCounters[index];
    switch (index) {
    case 1:
        return int32_t(port.TouchQueueCount(mode == 0));
    case 2:
        return int32_t(port.KeyRingCount());
    case 3:
        if (mode == 3)
            counter = 1;
        else if (mode == 0 || mode == 2)
            counter = 0;
        return counter & 1;
    case 4:
    case 5:
    case 6:
        return 0;
    case 7:
        if (mode == 0)
            counter = 0;
        else if (mode == 2)
            counter = uint16_t((counter - 1) & 0xFF);
        else if (mode == 3)
            counter = uint16_t((counter + 1) & 0xFF);
        return counter & 0xFF;
    default:
        if (mode == 0)
            counter = 0;
        else if (mode == 2)
            counter = uint16_t(counter - 1);
        else if (mode == 3)
            counter = uint16_t(counter + 1);
        return int16_t(counter);
    }
}

void Vm::Core::SignalEvent(uint32_t index)
{
    EventOp(3, index);
    ++switchRequest;
}

bool Vm::Core::EventCheck()
{
    if (!listener || !(R16(listener) & kSuspended))
        return false;
    for (uint32_t i = 0; i < ctx.eventCount && i < 9; ++i) {
        if (!ctx.eventEnabled[i] || EventOp(1, i) <= 0)
            continue;
        W16(listener, uint16_t(R16(listener) & ~kSuspended));
        pollPosition = uint16_t(i);
        return true;
    }
    return false;
}

} // namespace simvm
