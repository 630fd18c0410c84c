/*
 * Builds one random command byte stream for a row of the command table: the 0xAA lead byte, the
 * row's printable name, then a value for each parameter key, shaped by the low byte of that
 * parameter's type. Scalars go out big-endian, and texts end in a zero byte that is not doubled. A
 * scalar just before a kind 12 or 17 parameter gives that parameter's element count.
 */
#pragma once
// Commands of the vocabulary with random parameter values for round-trip
// tests: every kind and form, awkward bytes included.
#include "command_reference/vocabulary/ParamLookup.h"

#include <random>
#include <vector>

namespace cmdtest {

using Bytes = std::vector<uint8_t>;


// A command of the table with random values of every kind, awkward bytes
// included; a data byte 0xAA goes out doubled.
inline Bytes RandomCommand(std::mt19937 &random, int row)
{
    const auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    const uint8_t awkward[] = {'\\', '{', '}', ' ', '\t', 0xAA, 0x81, '0', '7', 'a', 'F', 'z', 1, 7, 9, 10, 13,
                               27, 0x7F, 0x80, 0x9F, 0xA5, 0xE9, 0xFF, 'x', 'D', '-'};
    const auto awkwardByte = [&] { return awkward[pick(int(sizeof awkward))]; };
    const QString code = QString::fromUtf16(CommandTable[row].code);
    Bytes out{0xAA};
    const auto data = [&](uint8_t b) {
        out.push_back(b);
        if (b == 0xAA)
            out.push_back(0xAA);
    };
    qsizetype n = 0;
    // The name is the leading run of printable ASCII (0x21 to 0x7E); the first character outside
    // that range starts the parameter keys.
    while (n < code.size() && code[n].unicode() >= 0x21 && code[n].unicode() <= 0x7E)
        out.push_back(uint8_t(code[n++].unicode()));
    int32_t last = 0;
    for (qsizetype k = n; k < code.size(); ++k) {
        const char16_t key = code[k].unicode();
        // Keys 0x80 to 0x8F put the raw byte key - 0x80 into the stream, not doubled, e.g. 0x83
        // gives 03.
        if (key >= 0x80 && key <= 0x8F) {
            out.push_back(uint8_t(key - 0x80));
            continue;
        }
        const int r = TParamLookup::FindParamRow(key, 0);
        const int kind = int(ParamTable[r].type & 0xFF);
        // A count before counted data stays small.
        bool counts = false;
        // Looks one key ahead: if the next parameter's kind is 12 or 17, this scalar becomes its
        // element count.
        if (k + 1 < code.size()) {
            const int nr = TParamLookup::FindParamRow(code[k + 1].unicode(), 0);
            const int nk = nr >= 0 ? int(ParamTable[nr].type & 0xFF) : -1;
            counts = nk == 12 || nk == 17;
        }
        const auto scalar = [&](int bytes) {
            uint32_t v = counts ? uint32_t(pick(4)) : uint32_t(random());
            if (bytes < 4)
                v &= (1u << (8 * bytes)) - 1;
            // One scalar in three, counts excepted, becomes an awkward byte; a 2-byte 0xAA then
            // goes out as 00 AA AA.
            if (pick(3) == 0 && !counts)
                v = awkwardByte();
            for (int i = bytes - 1; i >= 0; --i)
                data(uint8_t(v >> (8 * i)));
            last = int32_t(v);
        };
        const auto text = [&] {
            for (int i = pick(6); i > 0; --i)
                data(awkwardByte());
            // The terminating zero bypasses data, so it is never doubled.
            out.push_back(0);
        };
        if (kind == 5 || kind == 6 || kind == 20) {
            const int form = pick(kind == 5 ? 3 : 2);
            if (form == 0) {
                uint16_t v = uint16_t(random());
                // 0xFFFE and 0xFFFF would begin like the FF FE and FF FF forms, so they become
                // 0x1234.
                if (v >= 0xFFFE)
                    v = 0x1234;
                data(uint8_t(v >> 8));
                data(uint8_t(v));
            } else {
                out.push_back(0xFF);
                out.push_back(form == 1 ? 0xFE : 0xFF);
                text();
            }
            break;
        }
        switch (kind) {
        case 0: case 1: case 2: case 10: case 11: case 14: case 18: scalar(1); break;
        case 3: case 4: case 19: scalar(2); break;
        case 7: scalar(3); break;
        case 8: scalar(4); break;
        case 9: case 15: case 16: text(); break;
        case 21:
            for (int i = pick(4); i > 0; --i) {
                const uint16_t u = pick(2) ? uint16_t(awkwardByte()) : uint16_t(random());
                data(uint8_t(u >> 8));
                // A zero unit goes out as 00 01, so it is not read as the 00 00 terminator pushed
                // after the loop.
                data(uint8_t(u ? u : 1));
            }
            out.push_back(0), out.push_back(0);
            break;
        case 12:
            for (int32_t e = 0; e < last; ++e)
                data(awkwardByte()), data(awkwardByte());
            break;
        case 17:
            for (int32_t e = 0; e < last; ++e)
                data(awkwardByte());
            break;
        default:
            break;
        }
    }
    return out;
}


} // namespace cmdtest
