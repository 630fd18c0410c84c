#pragma once
// Reads a HID report descriptor far enough to size the reports: the largest
// input and output report in bytes and whether the reports carry ids.
#include <cstdint>
#include <optional>

struct THidReportSizes {
    int inputLength = 0;  // bytes, + 1 for the id byte (0 when there is no input report)
    int outputLength = 0; // likewise
    bool numbered = false; // some Report ID item occurs
};

// The largest descriptor we accept.
constexpr int kMaxReportDescriptorSize = 4096;

// nullopt when the descriptor is truncated, larger than 4096 bytes, or
// declares a report no device could send (size x count overflowing).
std::optional<THidReportSizes> ParseReportDescriptor(const uint8_t *data, int n);
