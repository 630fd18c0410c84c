/*
 * Walks a HID report descriptor item by item and keeps the global Report Size, Report Count and
 * Report ID, with Push and Pop. At each Input or Output main item it adds size times count bits to
 * the total for the current id in that direction. The largest total in each direction becomes a
 * byte length, plus one for the id byte. A truncated item, a reserved item type, an unbalanced
 * Pop, a Push deeper than 64 or an oversized report makes the whole result nullopt.
 */
#include "device/usb/ReportDescriptor.h"

#include <map>
#include <vector>

namespace {

// Report sizes are counted in bits per report id; anything larger than
// this cannot travel over USB and is taken for a broken descriptor.
constexpr uint64_t kMaxReportBits = uint64_t(1) << 24;

struct Globals {
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint32_t reportId = 0;
};

// Item data is little-endian: the bytes 0x34 0x12 give 0x1234, and a size of 0 gives 0.
uint32_t ItemValue(const uint8_t *p, int size)
{
    uint32_t v = 0;
    for (int i = 0; i < size; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

int BytesOf(const std::map<uint32_t, uint64_t> &bits)
{
    uint64_t largest = 0;
    for (const auto &[id, b] : bits)
        largest = std::max(largest, b);
    if (bits.empty())
        return 0;
    // Rounds up to whole bytes and adds the id byte. For example, size 8 times count 64 is 512
    // bits, so the length is 64 + 1 = 65.
    return int((largest + 7) / 8) + 1;
}

} // namespace

std::optional<THidReportSizes> ParseReportDescriptor(const uint8_t *data, int n)
{
    if (!data || n <= 0 || n > kMaxReportDescriptorSize)
        return std::nullopt;
    Globals g;
    std::vector<Globals> stack;
    std::map<uint32_t, uint64_t> inputBits;
    std::map<uint32_t, uint64_t> outputBits;
    bool numbered = false;

    int i = 0;
    while (i < n) {
        const uint8_t prefix = data[i];
        if (prefix == 0xFE) {
            // Long item: data size, tag, data. No long items are defined;
            // they are skipped.
            if (i + 3 > n)
                return std::nullopt;
            const int size = data[i + 1];
            if (int64_t(i) + 3 + size > n)
                return std::nullopt;
            i += 3 + size;
            continue;
        }
        static const int kSizes[4] = {0, 1, 2, 4};
        // The low two bits code the data size, with 3 meaning 4 bytes. For example, prefix 0x75 is
        // a 1-byte global item with tag 7 (Report Size).
        const int size = kSizes[prefix & 3];
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        if (int64_t(i) + 1 + size > n)
            return std::nullopt;
        const uint32_t value = ItemValue(data + i + 1, size);
        i += 1 + size;

        if (type == 0) { // main
            if (tag == 8 || tag == 9) {
                // Both factors are widened to 64 bits, so even two 32-bit maximums multiply
                // without wrapping before the limit check.
                const uint64_t add = uint64_t(g.reportSize) * uint64_t(g.reportCount);
                auto &bits = tag == 8 ? inputBits : outputBits;
                uint64_t &total = bits[g.reportId];
                total += add;
                // The check runs at every item, so the running total stays far below 64-bit
                // overflow.
                if (add > kMaxReportBits || total > kMaxReportBits)
                    return std::nullopt;
            }
        } else if (type == 1) { // global
            switch (tag) {
            case 7: g.reportSize = value; break;
            case 8:
                g.reportId = value;
                // Set by any Report ID item, even one whose value is 0.
                numbered = true;
                break;
            case 9: g.reportCount = value; break;
            case 10:
                if (stack.size() >= 64)
                    return std::nullopt;
                stack.push_back(g);
                break;
            case 11:
                if (stack.empty())
                    return std::nullopt;
                g = stack.back();
                stack.pop_back();
                break;
            default: break;
            }
        } else if (type == 3) {
            return std::nullopt; // reserved item type
        }
    }

    THidReportSizes r;
    r.inputLength = BytesOf(inputBits);
    r.outputLength = BytesOf(outputBits);
    r.numbered = numbered;
    return r;
}
