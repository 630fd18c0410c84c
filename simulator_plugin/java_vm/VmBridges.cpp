// The command bridges: a Java method runs one controller command exactly as
// if its arguments had come from the host, and gets the command's status as
// its result; a query's reply goes into a byte array instead of to the host.
// Nothing a bridge runs sends anything to an interface.
#include "simulator_plugin/java_vm/VmNativeRows.h"

#include <array>
#include <utility>

namespace simvm {

namespace {

struct BridgeRow {
    uint16_t row;
    const char *letters; // empty: no command, the answer is 1300
    uint8_t selector;
    const char *shape;
};

constexpr BridgeRow kBridgeRows[] = {
#include "simulator_plugin/java_vm/VmBridgeRows.inc"
};

constexpr uint16_t kNotBuilt = 1001, kNotProvided = 1300;

const BridgeRow *Find(uint32_t row)
{
    static const std::array<const BridgeRow *, kNativeRows> index = [] {
        std::array<const BridgeRow *, kNativeRows> t{};
        for (const BridgeRow &b : kBridgeRows)
            t[b.row] = &b;
        return t;
    }();
    return row < uint32_t(kNativeRows) ? index[row] : nullptr;
}

uint16_t RunBridge(Vm &vm, const BridgeRow &b, const int32_t *p, int32_t *retval)
{
    // Every String and array is checked before anything runs.
    const char *shape = b.shape;
    for (size_t i = 0; shape[i]; ++i) {
        const char kind = shape[i];
        if ((kind == 'n' || kind == 'f' || kind == 't') && vm.StringChars(p[i]) == nullptr)
            return kNativeNull;
        if (kind == 'r' && vm.ArrayData(p[i]) == nullptr)
            return kNativeNull;
    }
    uint32_t slots[8] = {};
    uint32_t count = 0;
    const uint8_t *text = nullptr;
    uint32_t textLength = 0;
    int32_t reply = 0;
    auto put = [&](uint32_t v) {
        if (count < 8)
            slots[count] = v;
        ++count;
    };
    for (size_t i = 0; shape[i]; ++i) {
        const int32_t v = p[i];
        switch (shape[i]) {
        case 'c':
            // Signed divisions, as the controller's own code makes them.
            put(uint32_t((v / 65536) & 255));
            put(uint32_t((v / 256) & 255));
            put(uint32_t(v & 255));
            break;
        case 'n':
        case 'f':
        case 't':
            text = vm.StringChars(v);
            textLength = std::min<uint32_t>(vm.StringLength(v), 255);
            put(shape[i] == 'n' ? 0xFFFE : shape[i] == 'f' ? 0xFFFF : 0);
            break;
        case 'r':
            reply = v;
            put(vm.ArrayLength(v));
            break;
        default:
            put(uint32_t(v));
            break;
        }
    }
    VmPort &port = vm.Port();
    uint16_t status = kNotProvided;
    if (b.letters[0] != 0) {
        int &row = vm.Inside().commandRows[b.row];
        if (row == -2)
            row = port.CommandRow(b.letters, b.selector);
        if (row < 0) {
            *retval = kNotBuilt;
            return 0;
        }
        status = port.RunCommand(row, slots, std::min<uint32_t>(count, 8), text, textLength);
    }
    uint8_t none = 0;
    if (reply) {
        // The room is the array's real size in bytes.
        const uint32_t b2 = vm.Inside().ArrayOf(uint32_t(reply));
        const uint32_t room = b2 ? vm.ArrayLength(reply) * Vm::Core::ElementSize(vm.Inside().R16(b2 + 16)) : 0;
        port.CaptureReply(vm.ArrayData(reply), room);
    } else {
        port.CaptureReply(&none, 0);
    }
    *retval = status;
    return 0;
}

template <uint32_t Row> uint16_t Bridge(Vm &vm, int32_t *param, int32_t *retval)
{
    return RunBridge(vm, *Find(Row), param, retval);
}

template <size_t... Rows> constexpr std::array<NativeFunction, sizeof...(Rows)> BridgeFunctions(std::index_sequence<Rows...>)
{
    return {&Bridge<uint32_t(Rows)>...};
}

} // namespace

NativeFunction BridgeNative(uint32_t row)
{
    static constexpr auto functions = BridgeFunctions(std::make_index_sequence<kNativeRows>{});
    return Find(row) ? functions[row] : nullptr;
}

} // namespace simvm
