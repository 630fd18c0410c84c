// The command bridges: a Java method runs one controller command exactly as
// if its arguments had come from the host, and gets the command's status as
// its result; a query's reply goes into a byte array instead of to the host.
// Nothing a bridge runs sends anything to an interface.
#include "simulator_plugin/java_vm/VmNativeRows.h"

#include <array>
#include <utility>
#include <vector>

namespace simvm {

namespace {

// What a bridge does besides running its command (or instead of one).
enum BridgeWork : uint8_t {
    kPlain,
    kScan,          // the scan-line transfer between the data array and the display
    kFeedUtf8,      // the String as the text the command measures
    kFeedUnicode,   // the same, each character as two bytes
    kFeedByte,      // the int's low byte as the command's data byte
    kTextUtf8,      // display text, no command
    kTextBytes,     // display text, a byte a character
    kTouchPresent,  // the touch-presence byte reply
    kTouchDefaults, // the touch set-up's defaults
    kLastTouch,     // the last touch event as the reply
    kOldestTouch,   // the oldest Java touch queue entry as the reply
};

struct BridgeRow {
    uint16_t row;
    const char *letters; // empty: no command (the work alone, or the answer 1300)
    uint8_t selector;
    const char *shape;
    BridgeWork work = kPlain;
};

constexpr BridgeRow kBridgeRows[] = {
#include "simulator_plugin/java_vm/VmBridgeRows.inc"
};

constexpr uint16_t kNotBuilt = 1001, kNotProvided = 1300;

// A String's UTF-8 as the big-endian 16-bit codes a Unicode text takes;
// a byte that starts no valid sequence stands for itself, a character
// beyond 16 bits is the replacement character.
std::vector<uint8_t> UnicodePairs(const uint8_t *text, uint32_t length)
{
    std::vector<uint8_t> out;
    out.reserve(size_t(length) * 2);
    for (uint32_t i = 0; i < length;) {
        uint32_t code = text[i];
        const uint32_t extra = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
        bool valid = extra > 0 && uint64_t(i) + extra < length;
        for (uint32_t k = 1; valid && k <= extra; ++k)
            valid = (text[i + k] & 0xC0) == 0x80;
        if (valid) {
            code &= 0xFFu >> (extra + 2);
            for (uint32_t k = 1; k <= extra; ++k)
                code = code << 6 | (text[i + k] & 0x3F);
            if (code > 0xFFFF)
                code = 0xFFFD;
            i += extra + 1;
        } else {
            ++i;
        }
        out.push_back(uint8_t(code >> 8));
        out.push_back(uint8_t(code));
    }
    return out;
}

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
        if ((kind == 'r' || kind == 'd') && vm.ArrayData(p[i]) == nullptr)
            return kNativeNull;
    }
    uint32_t slots[8] = {};
    uint32_t count = 0;
    const uint8_t *text = nullptr;
    uint32_t textLength = 0, stringLength = 0;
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
            stringLength = vm.StringLength(v);
            textLength = std::min<uint32_t>(stringLength, 255);
            put(shape[i] == 'n' ? 0xFFFE : shape[i] == 'f' ? 0xFFFF : 0);
            break;
        case 'r':
        case 'd':
            reply = v;
            put(vm.ArrayLength(v));
            break;
        default:
            put(uint32_t(v));
            break;
        }
    }
    VmPort &port = vm.Port();
    // The array's room is its real size in bytes, whatever its elements.
    uint32_t room = 0;
    if (reply) {
        const uint32_t block = vm.Inside().ArrayOf(uint32_t(reply));
        room = block ? vm.ArrayLength(reply) * Vm::Core::ElementSize(vm.Inside().R16(block + kArrayType)) : 0;
    }
    uint16_t status = 0;
    switch (b.work) {
    case kTextUtf8:
    case kTextBytes:
        port.OutputText(text, stringLength, b.work == kTextUtf8);
        break;
    case kTouchPresent:
        port.TouchPresent();
        break;
    case kTouchDefaults:
        port.TouchSetupDefaults();
        break;
    case kLastTouch:
    case kOldestTouch:
        port.ReadEventReply(b.work == kLastTouch ? 0 : 1, room);
        break;
    default:
        if (b.letters[0] == 0) {
            status = kNotProvided;
            break;
        }
        int &row = vm.Inside().commandRows[b.row];
        if (row == -2)
            row = port.CommandRow(b.letters, b.selector);
        if (row < 0) {
            *retval = kNotBuilt;
            return 0;
        }
        status = port.RunCommand(row, slots, std::min<uint32_t>(count, 8), text, textLength);
        if (b.work == kScan) {
            // Only a command that accepted its arguments has a transfer.
            if (status == 0)
                status = port.ScanTransfer(vm.ArrayData(reply), room);
            reply = 0;
        } else if (status == 0 && b.work == kFeedUtf8) {
            port.StreamBytes(text, stringLength);
        } else if (status == 0 && b.work == kFeedUnicode) {
            const std::vector<uint8_t> pairs = UnicodePairs(text, stringLength);
            port.StreamBytes(pairs.data(), uint32_t(pairs.size()));
        } else if (status == 0 && b.work == kFeedByte) {
            const uint8_t value = uint8_t(p[1]);
            port.StreamBytes(&value, 1);
        }
        break;
    }
    uint8_t none = 0;
    if (reply)
        port.CaptureReply(vm.ArrayData(reply), room);
    else
        port.CaptureReply(&none, 0);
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
