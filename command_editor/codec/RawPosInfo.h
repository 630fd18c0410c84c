#pragma once
// Position records of compiled command bytes: one record per byte, in byte
// order, tying each byte to the text it came from.
#include <QByteArray>
#include <cstdint>
#include <vector>

struct TRawPosInfo {
    // First text character (UTF-16 index) that produced the byte: the
    // backslash of an escape, the character itself, or the opening brace of
    // a comment that directly precedes it.
    int32_t TextStart = 0;
    // Last text character that produced the byte.
    int32_t TextEnd = -1;
    // The backslash of the "\i" that opened the byte's command; -1 before the
    // first introducer.
    int32_t CommandStart = -1;
    // Part of a string argument of a command of the string-command table.
    bool InString = false;
    // InString, and the argument is free text rather than a name or a path.
    bool InText = false;
    // Stands for a character the code page cannot represent (sent as "?").
    bool Replaced = false;
    // One of the two bytes of a 16-bit unit.
    bool Wide = false;

    bool operator==(const TRawPosInfo &) const = default;
};

using TVRawPosInfo = std::vector<TRawPosInfo>;

// What one parse gives: the bytes and one record per byte.
struct TParseResult {
    QByteArray Bytes;
    TVRawPosInfo PosInfo;
};
