// The Java side of the event sources, the software timers and the input
// states. Sources and timers belong to the scheduler (VmThreads.cpp); these
// rows poll, clear and set them. Indexes and array lengths are checked: a
// program passes whatever it likes.
#include "simulator_plugin/java_vm/VmNativeRows.h"

namespace simvm {

namespace {

using Core = Vm::Core;

// Row 44: reports how many event sources the context declares; it takes no parameters and cannot
// fail.
uint16_t NativeEventSourceCount(Vm &vm, int32_t *, int32_t *r)
{
    *r = vm.ctx.eventCount;
    return 0;
}

// Row 45: registers the thread named by p[0] as the listener. With no event sources it returns
// success and registers nothing, and a thread FindThread does not know gives kNativeNull. Every
// source is reset and polling restarts at source 0 before key listening is switched on, so states
// pending before registration are not reported.
uint16_t NativeSetEventListener(Vm &vm, int32_t *p, int32_t *)
{
    Core &c = vm.Inside();
    if (vm.ctx.eventCount == 0)
        return 0;
    const uint32_t rec = c.FindThread(uint32_t(p[0]));
    if (!rec)
        return kNativeNull;
    c.listener = rec;
    c.pollPosition = 0;
    for (uint32_t i = 0; i < vm.ctx.eventCount; ++i)
        c.EventOp(kEventReset, i);
    vm.Port().SetKeyListener(true);
    return 0;
}

// Row 46: returns the next pending source round robin, starting where the last poll stopped, and
// takes it; the result is -1 with no listener, no source or nothing pending. Example with four
// sources, pollPosition 2 and sources 0 and 3 pending: source 2 is read, then 3 is returned and
// taken, and at wraps to 0. The next poll returns 0 first, so one busy source cannot starve the
// others.
uint16_t NativePollEvent(Vm &vm, int32_t *, int32_t *r)
{
    Core &c = vm.Inside();
    *r = -1;
    const uint32_t n = vm.ctx.eventCount;
    if (!c.listener || n == 0)
        return 0;
    // The modulo keeps a stored position inside the current source count.
    uint32_t at = c.pollPosition % n;
    for (uint32_t i = 0; i < n; ++i) {
        const bool pending = c.EventOp(kEventRead, at) > 0;
        const uint32_t source = at;
        at = at + 1 == n ? 0 : at + 1;
        if (pending) {
            *r = int32_t(source);
            c.EventOp(kEventTake, source);
            break;
        }
    }
    // After a poll that found nothing, at has gone once round and is back where it started.
    c.pollPosition = uint16_t(at);
    return 0;
}

// Row 47: a negative p[1] resets every source, and an index at or past the count gives
// kNativeIndex. Without a listener the call does nothing and succeeds, whatever the index.
uint16_t NativeClearEvent(Vm &vm, int32_t *p, int32_t *)
{
    Core &c = vm.Inside();
    if (!c.listener)
        return 0;
    if (p[1] < 0) {
        for (uint32_t i = 0; i < vm.ctx.eventCount; ++i)
            c.EventOp(kEventReset, i);
        return 0;
    }
    if (uint32_t(p[1]) >= vm.ctx.eventCount)
        return kNativeIndex;
    c.EventOp(kEventReset, uint32_t(p[1]));
    return 0;
}

// Row 48: scans timers from 0 and returns the lowest-numbered one whose expired word is 1,
// clearing that word so each expiry is reported once; the result is -1 if none has expired. Lower
// numbers win when several expire together.
uint16_t NativePollTimer(Vm &vm, int32_t *, int32_t *r)
{
    Core &c = vm.Inside();
    *r = -1;
    for (uint32_t t = 0; t < vm.ctx.timerCount; ++t)
        if (c.R32(c.timerTable + kTimerSize * t + kTimerExpired) == 1) {
            c.W32(c.timerTable + kTimerSize * t + kTimerExpired, 0);
            *r = int32_t(t);
            break;
        }
    return 0;
}

// Row 49: rearms timer p[1] with p[2] as its remaining count, a negative count becoming 0, and
// clears a pending expiry. With no timers any index succeeds and nothing is written.
uint16_t NativeSetTimer(Vm &vm, int32_t *p, int32_t *)
{
    Core &c = vm.Inside();
    if (vm.ctx.timerCount == 0)
        return 0;
    if (p[1] < 0 || uint32_t(p[1]) >= vm.ctx.timerCount)
        return kNativeIndex;
    const uint32_t at = c.timerTable + kTimerSize * uint32_t(p[1]);
    c.W32(at + kTimerExpired, 0);
    c.W32(at + kTimerLeft, uint32_t(p[2] > 0 ? p[2] : 0));
    return 0;
}

uint16_t NativeTimerCount(Vm &vm, int32_t *, int32_t *r)
{
    *r = vm.ctx.timerCount;
    return 0;
}

// An array of at least `need` elements of `size` bytes, else its status.
uint16_t NeedArray(Vm &vm, int32_t ref, uint32_t need, uint32_t size, uint8_t *&data)
{
    Core &c = vm.Inside();
    // data is nulled first so a failing call never leaves a usable pointer. The checks run in
    // order: no array gives kNativeNull, another element size gives kNativeStore, too few elements
    // give kNativeIndex.
    const uint32_t b = c.ArrayOf(uint32_t(ref));
    data = nullptr;
    if (!b)
        return kNativeNull;
    if (Core::ElementSize(c.R16(b + kArrayType)) != size)
        return kNativeStore;
    if (c.R32(b + kArrayCount) < need)
        return kNativeIndex;
    data = c.H(b + kArrayElements);
    return 0;
}

// Row 256: the 16 digital input bits go low byte first into a byte array of at least two elements.
uint16_t NativeReadInputs(Vm &vm, int32_t *p, int32_t *r)
{
    uint8_t *data;
    if (const uint16_t status = NeedArray(vm, p[0], 2, 1, data))
        return status;
    const uint16_t inputs = vm.Port().DigitalInputs();
    data[0] = uint8_t(inputs);
    data[1] = uint8_t(inputs >> 8);
    *r = 0;
    return 0;
}

// Row 257: each of the 16 column bytes is widened to a little-endian 32-bit element of an int
// array of at least 16 elements.
uint16_t NativeReadKeyState(Vm &vm, int32_t *p, int32_t *r)
{
    uint8_t *data;
    if (const uint16_t status = NeedArray(vm, p[0], 16, 4, data))
        return status;
    uint8_t columns[16];
    vm.Port().KeyStates(columns);
    for (int i = 0; i < 16; ++i)
        PutLe32(data + 4 * i, columns[i]);
    *r = 0;
    return 0;
}

// Row 382: reads at most three bytes from the key ring into a byte array of at least two. If
// nothing is read, the array is left untouched and the result is 0. Only a full report whose third
// byte is kAck returns 1; a shorter or unacknowledged report still copies its bytes but clears the
// ring. Example: reading two bytes sets data[0] and data[1], gives result 0 and empties the ring.
uint16_t NativeNextKeyReport(Vm &vm, int32_t *p, int32_t *r)
{
    uint8_t *data;
    if (const uint16_t status = NeedArray(vm, p[0], 2, 1, data))
        return status;
    *r = 0;
    uint8_t report[3];
    const uint32_t n = vm.Port().KeyRingRead(report, 3);
    if (n == 0)
        return 0;
    data[0] = report[0];
    if (n > 1)
        data[1] = report[1];
    if (n == 3 && report[2] == kAck)
        *r = 1;
    else
        vm.Port().KeyRingClear();
    return 0;
}

uint16_t NativeTouchArea(Vm &vm, int32_t *, int32_t *r)
{
    *r = vm.Port().TouchArea();
    return 0;
}

} // namespace

// Maps a native row number to its function; any row not listed gives nullptr.
NativeFunction EventNative(uint32_t row)
{
    switch (row) {
    case 44: return NativeEventSourceCount;
    case 45: return NativeSetEventListener;
    case 46: return NativePollEvent;
    case 47: return NativeClearEvent;
    case 48: return NativePollTimer;
    case 49: return NativeSetTimer;
    case 50: return NativeTimerCount;
    case 256: return NativeReadInputs;
    case 257: return NativeReadKeyState;
    case 382: return NativeNextKeyReport;
    case 394: return NativeTouchArea;
    default: return nullptr;
    }
}

} // namespace simvm
