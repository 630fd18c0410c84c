// The screen-line codec against hand-worked vectors, its true worst case,
// round trips over random and adversarial lines, and hostile coded bytes.
#include "protocol/screen_line/ScreenLineCodec.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Pixels = std::vector<uint16_t>;

// Gives the encoder its worst-case bound plus 16 spare bytes, then trims the vector to the
// returned length. Callers can then compare the exact coded size against MaxCodedLineBytes.
Bytes Encode(const Pixels &line, const Pixels *previous)
{
    Bytes out(size_t(MaxCodedLineBytes(int(line.size()))) + 16);
    int length = EncodeScreenLine(out, line.data(), previous ? previous->data() : nullptr, int(line.size()));
    out.resize(size_t(length));
    return out;
}

// Fills the output with 0xDEAD so that any pixel the decoder leaves unwritten shows up as a
// mismatch. A negative n gets an empty buffer, so the decoder itself must refuse it. Any failure
// becomes nullopt.
std::optional<Pixels> Decode(const Bytes &coded, const Pixels *previous, int n)
{
    Pixels out(n > 0 ? size_t(n) : 0, 0xDEAD);
    if (!DecodeScreenLine(coded.data(), int(coded.size()), out, previous ? previous->data() : nullptr, n))
        return std::nullopt;
    return out;
}

// Consecutive values from first, so no two pixels are equal and the encoder finds no runs among
// them.
Pixels Distinct(int count, uint16_t first = 0x100)
{
    Pixels p;
    for (int k = 0; k < count; ++k)
        p.push_back(uint16_t(first + k));
    return p;
}

// Each pixel becomes two bytes, low byte first, which is the literal pixel layout the decoder
// reads.
Bytes LiteralBytes(const Pixels &p)
{
    Bytes b;
    for (uint16_t v : p) {
        b.push_back(uint8_t(v & 0xFF));
        b.push_back(uint8_t(v >> 8));
    }
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A head byte's top two bits pick the command and its low six bits hold the count minus one. 0x83
// is a run of 4 copies of the pixel that follows, 0x43 copies 4 pixels from previous, 0x02 is a
// literal of 3 pixels, and 0xC0 put before 0x00 makes a 65-pixel literal. A copy reaching past n
// is clipped to n. A run or literal past n fails, and so does a coding that ends before n pixels.
TEST(ScreenLineCodec, DecodesTheWorkedCases)
{
    Pixels prev4 = {0x1111, 0x2222, 0x3333, 0x4444};
    Pixels lit65 = Distinct(65);
    struct Case {
        const char *name;
        Bytes coded;
        const Pixels *previous;
        int n;
        std::optional<Pixels> expected;
    };
    // Here 0xC5 is overridden by 0xC0, so 0x80 means 64 + 0 + 1 = 65, and only the last extension
    // byte counts. The cases with n of 1025, -1 and 0 fail whatever the bytes are.
    Case cases[] = {
        {"run of 4", {0x83, 0x34, 0x12}, nullptr, 4, Pixels(4, 0x1234)},
        {"run longer than n", {0x83, 0x34, 0x12}, nullptr, 3, std::nullopt},
        {"copy 4", {0x43}, &prev4, 4, prev4},
        {"copy clipped to n", {0x43}, &prev4, 3, Pixels{0x1111, 0x2222, 0x3333}},
        {"copy without previous", {0x40}, nullptr, 1, std::nullopt},
        {"extended literal", Cat({{0xC0, 0x00}, LiteralBytes(lit65)}), nullptr, 65, lit65},
        {"too few pixels", {0x81, 0x34, 0x12}, nullptr, 3, std::nullopt},
        {"literal past n", {0x02, 1, 0, 2, 0, 3, 0}, nullptr, 2, std::nullopt},
        {"second extension replaces the first", {0xC5, 0xC0, 0x80, 0x01, 0x00}, nullptr, 65, Pixels(65, 1)},
        {"n above 1024", {0x80, 0x01, 0x00}, nullptr, 1025, std::nullopt},
        {"negative n", {0x80, 0x01, 0x00}, nullptr, -1, std::nullopt},
        {"no bytes", {}, nullptr, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto result = Decode(c.coded, c.previous, c.n);
        ASSERT_EQ(result.has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(*result, *c.expected);
        }
    }
}

TEST(ScreenLineCodec, EncodesTheWorkedCases)
{
    Pixels same1024(1024, 0x4321);
    Pixels p65 = Distinct(65);
    Pixels p66 = Distinct(66);
    // Encoding costs: a 66-pixel literal costs 2 + 132 = 134 bytes, less than a 65-pixel literal
    // plus a one-pixel run (132 + 3). So one repeat joins the literal. With two repeats, a
    // 65-pixel literal plus a run of 2 (132 + 3 = 135) beats a 67-pixel literal (2 + 134 = 136).
    Pixels oneRepeat = p65;
    oneRepeat.push_back(p65.back());
    Pixels twoRepeats = oneRepeat;
    twoRepeats.push_back(p65.back());
    // Only the last three pixels of line68 equal previous. The expected coding still puts the
    // first of them into a 66-pixel literal and copies the other two with 0x41.
    Pixels prev68(68, 0x7777);
    for (int k = 0; k < 65; ++k)
        prev68[size_t(k)] = 0;
    Pixels line68 = p65;
    line68.insert(line68.end(), {0x7777, 0x7777, 0x7777});
    // Against against2, 5 and 7 match previous while 9 and the final 7 do not. The coding
    // therefore alternates one-pixel copies and literals, and the last 7 becomes a literal even
    // though it equals the copied pixel before it.
    Pixels against = {0x1234, 0x1234, 0x1234};
    Pixels against2 = {5, 6, 7, 8};
    struct Case {
        const char *name;
        Pixels line;
        const Pixels *previous;
        Bytes expected;
    };
    // Extension arithmetic: 70 equal pixels give 0xC0 (adds 64), then 0x85 (5 + 1), so 64 + 6 =
    // 70. The 1024 unchanged pixels give 0xCE, adding 15 × 64 = 960, then 0x7F, copying 64.
    Case cases[] = {
        {"70 equal pixels", Pixels(70, 0x1234), nullptr, {0xC0, 0x85, 0x34, 0x12}},
        {"1024 unchanged", same1024, &same1024, {0xCE, 0x7F}},
        {"66 different", p66, nullptr, Cat({{0xC0, 0x01}, LiteralBytes(p66)})},
        {"three equal", {0x1234, 0x1234, 0x1234}, nullptr, {0x82, 0x34, 0x12}},
        {"one changed pixel", {0x1234, 0x5678, 0x1234}, &against, {0x40, 0x00, 0x78, 0x56, 0x40}},
        {"pixel after copy opens a literal", {5, 9, 7, 7}, &against2, {0x40, 0x00, 0x09, 0x00, 0x40, 0x00, 0x07, 0x00}},
        {"65 then a repeat joins the literal", oneRepeat, nullptr, Cat({{0xC0, 0x01}, LiteralBytes(oneRepeat)})},
        {"65 then two repeats", twoRepeats, nullptr,
         Cat({{0xC0, 0x00}, LiteralBytes(p65), {0x81}, LiteralBytes({p65.back()})})},
        {"65 then three unchanged", line68, &prev68,
         Cat({{0xC0, 0x01}, LiteralBytes(Pixels(line68.begin(), line68.begin() + 66)), {0x41}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes coded = Encode(c.line, c.previous);
        EXPECT_EQ(coded, c.expected);
        auto back = Decode(coded, c.previous, int(c.line.size()));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.line);
    }
}

// FindUnchangedRun returns the length of the first stretch, at or after start, where line equals
// previous, and moves start to that stretch. It returns -1 and leaves start alone when there is no
// previous line or no match. A start of -5 scans from 0 and finds indices 2–3 (length 2). A start
// of 4 skips 5≠9 and finds the single 6 at index 5.
TEST(ScreenLineCodec, FindUnchangedRunRules)
{
    Pixels line = {1, 2, 3, 4, 5, 6};
    Pixels prev = {9, 9, 3, 4, 9, 6};
    int start = 0;
    EXPECT_EQ(FindUnchangedRun(line.data(), nullptr, start, 6), -1);
    EXPECT_EQ(start, 0);
    start = -5;
    EXPECT_EQ(FindUnchangedRun(line.data(), prev.data(), start, 6), 2);
    EXPECT_EQ(start, 2);
    start = 4;
    EXPECT_EQ(FindUnchangedRun(line.data(), prev.data(), start, 6), 1);
    EXPECT_EQ(start, 5);
    Pixels none = {0, 0, 0, 0, 0, 0};
    start = 1;
    EXPECT_EQ(FindUnchangedRun(line.data(), none.data(), start, 6), -1);
    EXPECT_EQ(start, 1);
}

// Cycles of 65 different pixels and two repeats of the 65th; the rest all
// different (the last 67 when the length is a multiple of 67).
Pixels WorstWithoutPrevious(int n)
{
    Pixels line;
    uint16_t next = 1;
    // Each 67-pixel cycle codes as 0xC0 0x00, 130 literal bytes and a 3-byte run of 2, for 135
    // bytes in all. When n is a multiple of 67, the last cycle is left as 67 different pixels,
    // whose single literal costs 136 bytes, one more than the cycle.
    int cycles = n / 67;
    if (n % 67 == 0 && cycles > 0)
        --cycles;
    for (int c = 0; c < cycles; ++c) {
        for (int k = 0; k < 65; ++k)
            line.push_back(next++);
        line.push_back(line.back());
        line.push_back(line.back());
    }
    while (int(line.size()) < n)
        line.push_back(next++);
    return line;
}

TEST(ScreenLineCodec, WorstCaseIsExactAndDecodesBack)
{
    // 65 pixels need 0xC0 0x00 plus 130 bytes, which is 132. 1024 pixels are 15 cycles (15 × 135 =
    // 2025) plus a 19-pixel literal (1 + 38), which is 2064.
    EXPECT_EQ(MaxCodedLineBytes(65), 132);
    EXPECT_EQ(MaxCodedLineBytes(1024), 2064);
    EXPECT_EQ(MaxCodedLineBytes(0), 0);
    for (int n = 1; n <= 1024; ++n) {
        SCOPED_TRACE(n);
        Pixels line = WorstWithoutPrevious(n);
        Bytes coded = Encode(line, nullptr);
        ASSERT_EQ(int(coded.size()), MaxCodedLineBytes(n));
        auto back = Decode(coded, nullptr, n);
        ASSERT_TRUE(back && *back == line);

        // The encoder never writes past its buffer: one byte short fails.
        Bytes tight(coded.size() - 1);
        // A buffer one byte short of the needed length makes the encoder return 0 rather than a
        // partial coding.
        EXPECT_EQ(EncodeScreenLine(tight, line.data(), nullptr, n), 0);
        Bytes exact(coded.size());
        EXPECT_EQ(EncodeScreenLine(exact, line.data(), nullptr, n), n ? int(coded.size()) : 0);
    }
    // With a previous line: 67 changed pixels, then one unchanged.
    Pixels line(1024), prev(1024, 0);
    // Period of 68: 67 values i+1, which are never 0, then a 0 that matches previous. Each period
    // costs a 67-pixel literal (136 bytes) plus a one-byte copy, 137 in all. 15 periods cover 1020
    // pixels in 2055 bytes, and the last 4 pixels add a 9-byte literal, giving 2064 again.
    for (int i = 0; i < 1024; ++i)
        line[size_t(i)] = i % 68 == 67 ? 0 : uint16_t(i + 1);
    Bytes coded = Encode(line, &prev);
    EXPECT_EQ(int(coded.size()), 2064);
    auto back = Decode(coded, &prev, 1024);
    ASSERT_TRUE(back && *back == line);
}

// Lines built from the shapes that cost most: long literals, short runs and
// one-pixel unchanged stretches, mixed at random.
Pixels Adversarial(std::mt19937 &rng, int n, Pixels &previous)
{
    // Previous starts all zero. Case 0 adds 60–69 rising values, around the 64/65 literal limits.
    // Case 1 adds a run of 1–3 repeating the last pixel. Case 2 adds 0x5A5A and sets previous at
    // the same index to match. The default adds a value from 0 to 2.
    Pixels line;
    previous.assign(size_t(n), 0);
    uint16_t next = uint16_t(rng());
    while (int(line.size()) < n) {
        switch (rng() % 4) {
        case 0: {
            int len = 60 + int(rng() % 10);
            for (int k = 0; k < len; ++k)
                line.push_back(++next);
            break;
        }
        case 1: {
            int len = 1 + int(rng() % 3);
            uint16_t v = line.empty() ? ++next : line.back();
            for (int k = 0; k < len; ++k)
                line.push_back(v);
            break;
        }
        case 2:
            line.push_back(0x5A5A); // equal to previous
            previous[std::min(line.size(), size_t(n)) - 1] = 0x5A5A;
            break;
        default:
            line.push_back(uint16_t(rng() % 3));
            break;
        }
    }
    line.resize(size_t(n));
    // After trimming to n, every previous entry not marked 0x5A5A gets a value from 0 to 2, so it
    // can match the default-case pixels by chance.
    for (int i = 0; i < n; ++i)
        if (previous[size_t(i)] != 0x5A5A)
            previous[size_t(i)] = uint16_t(rng() % 3);
    return line;
}

TEST(ScreenLineCodec, RandomAndAdversarialLinesRoundTripWithinTheBound)
{
    // A fixed seed keeps every failing n repeatable.
    std::mt19937 rng(20261214);
    for (int n = 1; n <= 1024; ++n) {
        for (int round = 0; round < 3; ++round) {
            Pixels prev;
            Pixels line = Adversarial(rng, n, prev);
            // The third round rewrites both lines with values from 0 to 3, which packs in short
            // runs and chance matches with previous.
            if (round == 2) {
                for (auto &v : line)
                    v = uint16_t(rng() % 4);
                for (auto &v : prev)
                    v = uint16_t(rng() % 4);
            }
            // Each line is coded once without and once with previous. Both codings must be
            // non-empty, stay within the bound and decode back exactly.
            for (const Pixels *p : {static_cast<const Pixels *>(nullptr), static_cast<const Pixels *>(&prev)}) {
                Bytes coded = Encode(line, p);
                ASSERT_GT(coded.size(), 0u) << n;
                ASSERT_LE(int(coded.size()), MaxCodedLineBytes(n)) << n;
                auto back = Decode(coded, p, n);
                ASSERT_TRUE(back && *back == line) << n;
            }
        }
    }
}

// Feeding the coding one byte at a time must return ok for every byte, end Complete with n pixels
// counted, and fill the same output as the one-shot decode.
TEST(ScreenLineCodec, StreamingDecoderMatchesTheOneShotForm)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        int n = 1 + int(rng() % 1024);
        Pixels prev;
        Pixels line = Adversarial(rng, n, prev);
        Bytes coded = Encode(line, &prev);
        Pixels out(static_cast<size_t>(n));
        TScreenLineDecoder decoder(n, out, prev.data());
        for (uint8_t b : coded)
            ASSERT_EQ(decoder.Feed(b), TScreenLineDecoder::Result::ok);
        EXPECT_TRUE(decoder.Complete());
        EXPECT_EQ(decoder.Pixels(), n);
        EXPECT_EQ(out, line);
    }
    // The stream mode tells a coding error from too many pixels.
    Pixels out(3);
    // 0x40 copies with no previous line and fails. 0x80, a valid run head, is then refused too, so
    // the decoder stays malformed after its first error.
    TScreenLineDecoder noPrevious(3, out, nullptr);
    EXPECT_EQ(noPrevious.Feed(0x40), TScreenLineDecoder::Result::malformed);
    EXPECT_EQ(noPrevious.Feed(0x80), TScreenLineDecoder::Result::malformed);
    // 0x01 opens a 2-pixel literal. After bytes 1 and 0 one pixel is counted, and 2 alone is not
    // yet a pixel. 0x81 with value 3 would make 4 pixels where n is 3. This is reported only once
    // its value's high byte arrives, and the count then stands at n.
    TScreenLineDecoder tooMany(3, out, nullptr);
    EXPECT_EQ(tooMany.Feed(0x01), TScreenLineDecoder::Result::ok);
    for (uint8_t b : {1, 0, 2})
        EXPECT_EQ(tooMany.Feed(b), TScreenLineDecoder::Result::ok);
    EXPECT_EQ(tooMany.Pixels(), 1);
    EXPECT_EQ(tooMany.Feed(0), TScreenLineDecoder::Result::ok);
    EXPECT_EQ(tooMany.Feed(0x81), TScreenLineDecoder::Result::ok);
    EXPECT_EQ(tooMany.Feed(3), TScreenLineDecoder::Result::ok);
    EXPECT_EQ(tooMany.Feed(0), TScreenLineDecoder::Result::too_many_pixels);
    EXPECT_EQ(tooMany.Pixels(), 3);
}

TEST(ScreenLineCodec, RandomBytesStayInsideTheirSpans)
{
    std::mt19937 rng(99);
    // 20000 rounds of 1–80 random bytes with n from 0 to 39, using previous on odd rounds.
    // Whatever decodes must re-encode within the bound for its n.
    for (int round = 0; round < 20000; ++round) {
        int n = int(rng() % 40);
        Bytes coded(1 + rng() % 80);
        for (auto &b : coded)
            b = uint8_t(rng());
        // Exactly sized buffers, so the sanitizer sees any stray access.
        std::vector<uint16_t> prev(size_t(n), 0x1111);
        std::vector<uint16_t> out(static_cast<size_t>(n));
        bool ok = DecodeScreenLine(coded.data(), int(coded.size()), out, round % 2 ? prev.data() : nullptr, n);
        if (ok) {
            Bytes again = Encode(out, round % 2 ? &prev : nullptr);
            EXPECT_LE(int(again.size()), MaxCodedLineBytes(n));
        }
    }
    // An output span smaller than n is refused rather than overrun.
    Pixels small(2);
    // A run of 4 with n of 4 cannot fit a 2-pixel span, so the call must return false.
    Bytes run = {0x83, 0x34, 0x12};
    EXPECT_FALSE(DecodeScreenLine(run.data(), 3, small, nullptr, 4));
}

} // namespace
