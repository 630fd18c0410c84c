// The built-in native table: 407 rows whose numbers are the binary interface
// between the class library, the class linker and the VM. A row never moves;
// rows the simulator does not have answer 12, which ends the program with
// "Native function not supported in simulator mode".
#include "simulator_plugin/java_vm/VmNativeRows.h"

#include <array>

namespace simvm {

namespace {

uint16_t NotProvided(Vm &, int32_t *, int32_t *) { return kNativeMissing; }

// 325: accepted and ignored.
uint16_t NoEffect(Vm &, int32_t *, int32_t *) { return 0; }

// 376: the interface event sources 3-7 leave the scheduler's event check;
// the poll still reports them.
uint16_t InterfaceEventsOff(Vm &vm, int32_t *, int32_t *)
{
    for (uint32_t i = kEventFirstInterface; i <= kEventLastInterface; ++i)
        vm.ctx.eventEnabled[i] = false;
    return 0;
}

// 26, 27: a float's bits as an int and back.
uint16_t BitCopy(Vm &, int32_t *param, int32_t *retval)
{
    *retval = param[0];
    return 0;
}

// 28: the text of a character array, up to a 0 byte or the array's end.
uint16_t NativeParseFloat(Vm &vm, int32_t *param, int32_t *retval)
{
    const uint8_t *data = vm.ArrayData(param[0]);
    if (data == nullptr)
        return kNativeNull;
    const uint32_t length = vm.ArrayLength(param[0]);
    std::string text;
    for (uint32_t i = 0; i < length && data[i] != 0; ++i)
        text.push_back(char(data[i]));
    float value = 0;
    if (!ParseFloat(text.c_str(), value)) {
        *retval = 0x7FC00000;
        return 0;
    }
    std::memcpy(retval, &value, 4);
    return 0;
}

// 29: a float's text into a character array.
uint16_t NativeFloatToText(Vm &vm, int32_t *param, int32_t *retval)
{
    uint8_t *data = vm.ArrayData(param[1]);
    if (data == nullptr)
        return kNativeNull;
    const uint32_t length = vm.ArrayLength(param[1]);
    if (length == 0) {
        *retval = 0;
        return 0;
    }
    float value;
    std::memcpy(&value, &param[0], 4);
    char text[16];
    const int n = FormatFloat(value, text, length > 0x7FFFFFFF ? 0x7FFFFFFF : int(length));
    const uint32_t copy = uint32_t(n) < length ? uint32_t(n) : length;
    std::memcpy(data, text, copy);
    *retval = int32_t(copy);
    return 0;
}

NativeFunction FloatNative(uint32_t row)
{
    switch (row) {
    case 26:
    case 27: return BitCopy;
    case 28: return NativeParseFloat;
    case 29: return NativeFloatToText;
    default: return nullptr;
    }
}

const std::array<NativeFunction, kNativeRows> &Table()
{
    static const std::array<NativeFunction, kNativeRows> table = [] {
        std::array<NativeFunction, kNativeRows> t{};
        for (uint32_t row = 0; row < uint32_t(kNativeRows); ++row) {
            NativeFunction f = CoreNative(row);
            if (!f)
                f = FloatNative(row);
            if (!f)
                f = EventNative(row);
            if (!f)
                f = ConsoleNative(row);
            if (!f)
                f = BridgeNative(row);
            if (!f && row == 325)
                f = NoEffect;
            if (!f && row == 376)
                f = InterfaceEventsOff;
            t[row] = f ? f : NotProvided;
        }
        return t;
    }();
    return table;
}

} // namespace

NativeFunction NativeTable(uint32_t row) { return row < uint32_t(kNativeRows) ? Table()[row] : nullptr; }

} // namespace simvm
