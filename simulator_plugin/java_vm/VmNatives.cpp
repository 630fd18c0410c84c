// The built-in native table. Rows this build does not provide answer 12,
// which ends the program with "Native function not supported in simulator
// mode"; the table keeps every row's place.
#include "simulator_plugin/java_vm/VmContext.h"

#include <cstring>

namespace simvm {

namespace {

constexpr uint16_t kNull = 5, kIndex = 6, kMissing = 12;

uint16_t NotProvided(Vm &, int32_t *, int32_t *) { return kMissing; }

// 19: the stack trace of the caller, for Throwable.
uint16_t CaptureTrace(Vm &vm, int32_t *, int32_t *) { return vm.CaptureTrace(); }

// 20: the captured frames as {method, pc} pairs into an int array.
uint16_t CopyTrace(Vm &vm, int32_t *param, int32_t *)
{
    if (param[1] == 0 || vm.ArrayData(param[1]) == nullptr)
        return kNull;
    const uint32_t count = vm.TraceCount() > 8 ? 8 : vm.TraceCount();
    if (vm.ArrayLength(param[1]) < 2 * count)
        return kIndex;
    uint8_t *out = vm.ArrayData(param[1]);
    for (uint32_t i = 0; i < 2 * count; ++i) {
        const uint32_t w = vm.TraceWord(i);
        std::memcpy(out + 4 * i, &w, 4);
    }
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
        return kNull;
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
        return kNull;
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

// 75: a String to the console.
uint16_t NativeConsoleWrite(Vm &vm, int32_t *param, int32_t *)
{
    const uint32_t n = vm.StringLength(param[0]);
    if (n)
        vm.ConsoleWrite(vm.StringChars(param[0]), n);
    return 0;
}

// 78: one byte to the console.
uint16_t NativeConsoleWriteChar(Vm &vm, int32_t *param, int32_t *)
{
    const uint8_t b = uint8_t(param[0]);
    vm.ConsoleWrite(&b, 1);
    return 0;
}

} // namespace

NativeFunction NativeTable(uint32_t row)
{
    switch (row) {
    case 19: return CaptureTrace;
    case 20: return CopyTrace;
    case 26:
    case 27: return BitCopy;
    case 28: return NativeParseFloat;
    case 29: return NativeFloatToText;
    case 75: return NativeConsoleWrite;
    case 78: return NativeConsoleWriteChar;
    default: return row < uint32_t(kNativeRows) ? NotProvided : nullptr;
    }
}

} // namespace simvm
