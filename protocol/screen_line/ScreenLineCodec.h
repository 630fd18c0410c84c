#pragma once
// The screen-line codec: one display line of RGB565 pixels coded against the
// line above it. A coded line is a sequence of groups, each an optional
// count-extension byte, a control byte and the group's data:
//   00cccccc  literal: count pixels follow, 2 bytes each, low byte first
//   01cccccc  copy: count pixels equal to the previous line's at the same place
//   10cccccc  run: one pixel follows, repeated count times
//   11kkkkkk  extension for the next control byte
// count = c + 1, or c + (k + 1) * 64 + 1 behind an extension byte.
// The host and the firmware plug-ins share this code, so it uses the C++
// standard library only.
#include <cstddef>
#include <cstdint>
#include <span>

// The largest count one group can carry (extension 63, control 63).
inline constexpr int kScreenLineMaxGroupCount = 64 * 64 + 64;

// The one-shot decoder refuses lines longer than this.
inline constexpr int kScreenLineMaxPixels = 1024;

// The first index j >= start (a negative start counts as 0) with
// line[j] == previous[j]; start is set to j and the length of the stretch of
// equal pixels from there is returned. -1 when previous is null or no pixel
// from start on is equal; start then stays as it was.
int FindUnchangedRun(const uint16_t *line, const uint16_t *previous, int &start, int n);

// The true worst-case size of a coded line of n pixels: a literal group of
// 65 or more pixels followed by a one-pixel copy or a two-pixel run costs
// one byte more than the raw pixels, at most once per 67 pixels, and the
// last literal adds its control byte (and an extension from 65 pixels on).
// 0 for n <= 0.
int MaxCodedLineBytes(int n);

// Codes n pixels of line against previous (null: no previous line, so no
// copy groups) into out. Returns the number of bytes written, or 0 when the
// coded line does not fit into out (out is then partly written, never past
// its end). A buffer of MaxCodedLineBytes(n) bytes always suffices.
int EncodeScreenLine(std::span<uint8_t> out, const uint16_t *line, const uint16_t *previous, int n);

// Decodes a coded line a byte at a time, as the firmware's stream mode
// receives it. The output must hold n pixels, previous (when not null) too.
class TScreenLineDecoder {
public:
    enum class Result {
        ok,
        malformed,    // a copy group without a previous line, or a bad set-up
        too_many_pixels, // the groups so far count more pixels than n
    };

    TScreenLineDecoder(int n, std::span<uint16_t> out, const uint16_t *previous);

    // Takes the next coded byte. Once an error was reported, every further
    // byte reports it again and changes nothing.
    Result Feed(uint8_t byte);

    // Pixels written into the output so far.
    int Pixels() const { return written_; }
    // True when the groups so far count exactly n pixels and no error came.
    bool Complete() const { return error_ == Result::ok && counted_ == n_; }
    Result Error() const { return error_; }

private:
    enum class State { control, literal_low, literal_high, run_low, run_high };
    Result Fail(Result error);
    void Put(uint16_t pixel);

    int n_;
    std::span<uint16_t> out_;
    const uint16_t *previous_;
    State state_ = State::control;
    int extension_ = 0; // k + 1 of a pending extension byte, 0 when none
    int groupLeft_ = 0; // literal pixels still to come, or the run's count
    uint8_t low_ = 0;
    int written_ = 0;
    int counted_ = 0;
    Result error_ = Result::ok;
};

// Decodes a whole coded line of length bytes into n pixels of out. Fails for
// n above kScreenLineMaxPixels or negative, a length below 1, an out smaller
// than n, a copy group without previous, and groups that count other than n
// pixels.
bool DecodeScreenLine(const uint8_t *coded, int length, std::span<uint16_t> out, const uint16_t *previous,
                      int n);
