// The console on host channel 2: write, read, bytes waiting. A read waits
// the way the idle scheduler does, on the firmware's wake signal, and ends
// on a terminate request from the debug channel or a host stop.
#include "simulator_plugin/java_vm/VmNativeRows.h"

namespace simvm {

namespace {

uint16_t NativeConsoleWrite(Vm &vm, int32_t *p, int32_t *)
{
    const uint32_t n = vm.StringLength(p[0]);
    if (n && vm.Port().ConsoleIsActive())
        vm.ConsoleWrite(vm.StringChars(p[0]), n);
    return 0;
}

uint16_t NativeConsoleRead(Vm &vm, int32_t *, int32_t *r)
{
    if (!vm.Port().ConsoleIsActive())
        return 0;
    for (;;) {
        // A 0 byte cannot be read: it is taken and the wait goes on.
        while (vm.Port().ConsoleAvailable() > 0) {
            const int b = vm.Port().ConsoleReadByte();
            if (b > 0) {
                *r = b;
                return 0;
            }
            if (b < 0)
                break;
        }
        if (!vm.Inside().IdleRound()) {
            *r = 0;
            return 0;
        }
    }
}

uint16_t NativeConsoleAvailable(Vm &vm, int32_t *, int32_t *r)
{
    if (vm.Port().ConsoleIsActive())
        *r = int32_t(vm.Port().ConsoleAvailable());
    return 0;
}

uint16_t NativeConsoleWriteChar(Vm &vm, int32_t *p, int32_t *)
{
    if (vm.Port().ConsoleIsActive())
        vm.ConsoleWriteByte(uint8_t(p[0]));
    return 0;
}

} // namespace

NativeFunction ConsoleNative(uint32_t row)
{
    switch (row) {
    case 75: return NativeConsoleWrite;
    case 76: return NativeConsoleRead;
    case 77: return NativeConsoleAvailable;
    case 78: return NativeConsoleWriteChar;
    default: return nullptr;
    }
}

} // namespace simvm
