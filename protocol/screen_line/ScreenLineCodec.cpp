/*
 * Codes one line of 16-bit pixels against the line above it. EncodeScreenLine splits the line into
 * literal groups, runs of one repeated pixel, and copies of unchanged stretches found by
 * FindUnchangedRun. Each group opens with a control byte whose top two bits give its kind and
 * whose low six bits, with an optional extension byte before it, give its count; pixels go out low
 * byte first. TScreenLineDecoder undoes this one byte at a time through a small state machine, and
 * DecodeScreenLine feeds it a whole coded line.
 */
#include "protocol/screen_line/ScreenLineCodec.h"

namespace {

// The group kind sits in a control byte's top two bits; the low six bits hold (count - 1) % 64.
constexpr uint8_t kLiteral = 0x00;
constexpr uint8_t kCopy = 0x40;
constexpr uint8_t kRun = 0x80;
// An extension byte adds 64 times (its low six bits + 1) to the next control byte's count.
constexpr uint8_t kExtension = 0xC0;

// Writes into the caller's span and notes when something did not fit, so
// the encoder can go on without a check at every byte and report 0 at the
// end.
class TBoundedWriter {
public:
    explicit TBoundedWriter(std::span<uint8_t> out) : out_(out) {}
    void Put(uint8_t byte)
    {
        // Past the end of the span, bytes are dropped and the overflow flag stays set.
        if (length_ < out_.size())
            out_[length_++] = byte;
        else
            overflow_ = true;
    }
    void PutPixel(uint16_t pixel)
    {
        Put(uint8_t(pixel & 0xFF));
        Put(uint8_t(pixel >> 8));
    }
    // E.g. count 100 writes the extension byte 0xC0, since (99 / 64) - 1 = 0, and then kind | 35;
    // the decoder reads these back as 35 + 1 * 64 + 1 = 100.
    void PutCount(uint8_t kind, int count)
    {
        if (count > 64)
            Put(uint8_t(kExtension | ((count - 1) / 64 - 1)));
        Put(uint8_t(kind | ((count - 1) % 64)));
    }
    size_t Length() const { return length_; }
    bool Overflow() const { return overflow_; }

private:
    std::span<uint8_t> out_;
    size_t length_ = 0;
    bool overflow_ = false;
};

enum class TGroup { none, literal, run };

// A literal whose count is 65, 129, ... has just been given its extension
// byte; the next pixel joins it rather than opening a group of its own.
bool LiteralJustExtended(int count)
{
    return count > 64 && (count - 1) % 64 == 0;
}

} // namespace

// Skips pixels that differ from the previous line, moves start to the first equal pixel and
// returns how many equal pixels follow. Returns -1 when either line is null or no equal pixel
// remains.
int FindUnchangedRun(const uint16_t *line, const uint16_t *previous, int &start, int n)
{
    if (previous == nullptr || line == nullptr)
        return -1;
    // A negative start is treated as 0.
    int j = start < 0 ? 0 : start;
    while (j < n && line[j] != previous[j])
        ++j;
    if (j >= n)
        return -1;
    start = j;
    int end = j;
    while (end < n && line[end] == previous[end])
        ++end;
    return end - j;
}

// Two bytes per pixel plus control bytes: one per 67 pixels and one or two for the remainder; e.g.
// n = 100 gives 200 + 1 + 1 = 202.
int MaxCodedLineBytes(int n)
{
    if (n <= 0)
        return 0;
    return 2 * n + n / 67 + (n % 67 >= 65 ? 2 : 1);
}

// Returns the number of coded bytes, or 0 for an empty or null line or when out was too small.
int EncodeScreenLine(std::span<uint8_t> out, const uint16_t *line, const uint16_t *previous, int n)
{
    if (n <= 0 || line == nullptr)
        return 0;
    TBoundedWriter writer(out);
    TGroup open = TGroup::none;
    int groupStart = 0;
    int groupCount = 0;
    auto closeGroup = [&] {
        if (open == TGroup::literal) {
            writer.PutCount(kLiteral, groupCount);
            for (int k = 0; k < groupCount; ++k)
                writer.PutPixel(line[groupStart + k]);
        } else if (open == TGroup::run) {
            writer.PutCount(kRun, groupCount);
            writer.PutPixel(line[groupStart]);
        }
        open = TGroup::none;
    };
    auto putCopy = [&](int count) {
        while (count > 0) {
            int part = count < kScreenLineMaxGroupCount ? count : kScreenLineMaxGroupCount;
            writer.PutCount(kCopy, part);
            count -= part;
        }
    };

    // Once a search found no unchanged pixel, none follows: searching again
    // at every position would make long lines quadratic.
    bool stretchesLeft = previous != nullptr;
    // -1 means no unchanged stretch is pending; otherwise the pending stretch starts at or after
    // i.
    int stretchStart = -1;
    int stretchLength = 0;
    bool afterCopy = false;
    int i = 0;
    while (i < n) {
        if (stretchesLeft && stretchStart < 0) {
            int start = i;
            int length = FindUnchangedRun(line, previous, start, n);
            if (length < 0) {
                stretchesLeft = false;
            } else {
                stretchStart = start;
                stretchLength = length;
            }
        }
        if (stretchStart == i) {
            int copyLength = stretchLength;
            stretchStart = -1;
            // The stretch's first pixel goes into the just-extended literal instead, and only the
            // rest is copied.
            if (open == TGroup::literal && LiteralJustExtended(groupCount)) {
                ++groupCount;
                ++i;
                if (--copyLength == 0)
                    continue;
            }
            // Flushes the open group so its bytes come before the copy's control byte.
            closeGroup();
            putCopy(copyLength);
            i += copyLength;
            afterCopy = true;
            continue;
        }

        // The first pixel, or a pixel right after a copy, starts a literal, because the pixel
        // before it belongs to no open group.
        if (afterCopy || open == TGroup::none) {
            closeGroup();
            open = TGroup::literal;
            groupStart = i;
            groupCount = 1;
            afterCopy = false;
        } else if (line[i] == line[i - 1]) {
            if (open == TGroup::literal) {
                if (LiteralJustExtended(groupCount)) {
                    ++groupCount;
                } else if (groupCount >= 2) {
                    // E.g. for a literal A B C followed by C, A B are written as a literal and C C
                    // become a run starting at i - 1.
                    --groupCount;
                    closeGroup();
                    open = TGroup::run;
                    groupStart = i - 1;
                    groupCount = 2;
                } else {
                    // A one-pixel literal turns into a run in place and keeps its groupStart.
                    open = TGroup::run;
                    groupCount = 2;
                }
            } else {
                ++groupCount;
            }
        } else if (open == TGroup::run) {
            closeGroup();
            open = TGroup::literal;
            groupStart = i;
            groupCount = 1;
        } else {
            ++groupCount;
        }
        ++i;
        // Lines beyond what one group can count (never a display line in
        // practice) start a fresh group.
        if (groupCount >= kScreenLineMaxGroupCount)
            closeGroup();
    }
    closeGroup();
    // Returning 0 keeps a truncated line from being taken for a coded one.
    if (writer.Overflow())
        return 0;
    return int(writer.Length());
}

// A negative n, or an out span shorter than n, sets a sticky malformed error that every Feed
// returns.
TScreenLineDecoder::TScreenLineDecoder(int n, std::span<uint16_t> out, const uint16_t *previous)
    : n_(n), out_(out), previous_(previous)
{
    if (n < 0 || out.size() < size_t(n))
        error_ = Result::malformed;
}

TScreenLineDecoder::Result TScreenLineDecoder::Fail(Result error)
{
    error_ = error;
    return error;
}

// Pixels past n are dropped; counted_ is what detects the excess.
void TScreenLineDecoder::Put(uint16_t pixel)
{
    if (written_ < n_)
        out_[size_t(written_++)] = pixel;
}

TScreenLineDecoder::Result TScreenLineDecoder::Feed(uint8_t byte)
{
    if (error_ != Result::ok)
        return error_;
    switch (state_) {
    case State::control: {
        if ((byte & 0xC0) == kExtension) {
            // A later extension byte replaces this value instead of adding to it.
            extension_ = (byte & 0x3F) + 1;
            return Result::ok;
        }
        // E.g. the extension byte 0xC0 followed by 0x83 gives count = 3 + 1 * 64 + 1 = 68, a run.
        int count = (byte & 0x3F) + extension_ * 64 + 1;
        extension_ = 0;
        switch (byte & 0xC0) {
        case kCopy: {
            if (previous_ == nullptr)
                return Fail(Result::malformed);
            int copy = count < n_ - written_ ? count : n_ - written_;
            for (int k = 0; k < copy; ++k)
                Put(previous_[written_]);
            // Only the clamped count is added, so an overlong copy is not flagged as too many
            // pixels.
            counted_ += copy;
            return Result::ok;
        }
        case kRun:
            groupLeft_ = count;
            state_ = State::run_low;
            return Result::ok;
        // Only a literal's kind, 0x00, reaches here, because 0xC0 returned earlier.
        default:
            groupLeft_ = count;
            state_ = State::literal_low;
            return Result::ok;
        }
    }
    case State::literal_low:
        low_ = byte;
        state_ = State::literal_high;
        return Result::ok;
    case State::literal_high:
        Put(uint16_t(low_ | (byte << 8)));
        if (++counted_ > n_)
            return Fail(Result::too_many_pixels);
        state_ = --groupLeft_ > 0 ? State::literal_low : State::control;
        return Result::ok;
    case State::run_low:
        low_ = byte;
        state_ = State::run_high;
        return Result::ok;
    case State::run_high: {
        uint16_t pixel = uint16_t(low_ | (byte << 8));
        int count = groupLeft_;
        int remaining = n_ - written_;
        // Writing stops at n, but counted_ takes the whole run, so an overlong run fails below.
        for (int k = 0; k < count && k < remaining; ++k)
            Put(pixel);
        state_ = State::control;
        counted_ += count;
        if (counted_ > n_)
            return Fail(Result::too_many_pixels);
        return Result::ok;
    }
    }
    return Result::ok;
}

// Returns false for n out of range, for an empty or null input, or for any byte the decoder
// rejects; otherwise it returns the decoder's Complete verdict.
bool DecodeScreenLine(const uint8_t *coded, int length, std::span<uint16_t> out, const uint16_t *previous, int n)
{
    if (n < 0 || n > kScreenLineMaxPixels || length < 1 || coded == nullptr)
        return false;
    TScreenLineDecoder decoder(n, out, previous);
    for (int k = 0; k < length; ++k) {
        if (decoder.Feed(coded[k]) != TScreenLineDecoder::Result::ok)
            return false;
    }
    return decoder.Complete();
}
