#pragma once
// The flash-block request as the link puts it on the wire, for benchmark
// peers that send the same bytes without the link: 0xAA "|W", offset, count,
// the data and the complement of the byte sum, every 0xAA after the first
// byte doubled.
#include <cstdint>
#include <vector>

namespace vyla_bench {

inline std::vector<char> FlashBlockFrame(uint16_t offset, const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> body(4 + data.size());
    body[0] = uint8_t(offset >> 8);
    body[1] = uint8_t(offset);
    body[2] = uint8_t(data.size() >> 8);
    body[3] = uint8_t(data.size());
    std::copy(data.begin(), data.end(), body.begin() + 4);
    uint8_t sum = 0;
    for (uint8_t b : body)
        sum = uint8_t(sum + b);
    body.push_back(uint8_t(~sum));
    std::vector<char> frame = {char(0xAA), '|', 'W'};
    for (uint8_t b : body) {
        frame.push_back(char(b));
        if (b == 0xAA)
            frame.push_back(char(b));
    }
    return frame;
}

} // namespace vyla_bench
