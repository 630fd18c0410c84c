#pragma once
// Error diffusion for the black-and-white and palette reductions. The
// arithmetic is fixed so that a picture always gives the same bytes: rows
// top to bottom, each row left to right, integer errors per channel, a
// value plus its diffused error clamped before the look-up and the error
// taken from the clamped value.
#include <QImage>
#include <QList>

#include <array>
#include <cstdint>
#include <vector>

// One position of a kernel: dy rows below the current one (0 = the current
// row), dx columns to the right (negative: to the left).
struct TKernelTap {
    int dy;
    int dx;
    int weight;
};

struct TDiffusionKernel {
    const char *name;
    int divisor;
    std::vector<TKernelTap> taps;
};

// Kernels by dither value: 0 none, 1 Floyd-Steinberg, 2 Stucki, 3 Sierra
// (three rows), 4 Jarvis, Judice and Ninke, 5 Stevenson and Arce, 6 Burkes.
inline constexpr int DitherValueCount = 7;
bool IsValidDitherValue(int dither);
// Null for 0 and for values without a kernel.
const TDiffusionKernel *DiffusionKernel(int dither);

// The pending errors of the rows a kernel reaches. Errors are kept as sums
// of error x weight and divided (rounded) only when a pixel reads them, so
// that no part of an error is lost to truncation.
class TErrorRows {
public:
    static constexpr int MaxRows = 4;   // the current row and three below
    static constexpr int MaxChannels = 3;

    TErrorRows(const TDiffusionKernel *kernel, int width, int channels);

    // The error to add to pixel x of the current row, per channel.
    int Correction(int x, int channel) const;
    // Spreads the errors of pixel x of the current row over the kernel's
    // positions; positions outside the row are dropped.
    void Diffuse(int x, const int *errors);
    // Moves on to the next row.
    void NextRow();

    // Test window: lets the tests look inside; the program does not call these.
    // The stored sum (error x weight) at row dy below the current one.
    int64_t Stored(int dy, int x, int channel) const;

private:
    int32_t *Row(int dy);
    const int32_t *Row(int dy) const;

    const TDiffusionKernel *Kernel;
    int Width;
    int Channels;
    int Stride;
    int First = 0; // the ring slot of the current row
    std::vector<int32_t> Buffer;
};

// Black and white: g = 77 R + 150 G + 29 B; without dithering a pixel is
// white when g > 32512, with dithering g's error is diffused against that
// threshold. `source` is Format_RGB888; the result is Indexed8 with the
// colour table black, white.
QImage ReduceToBlackAndWhite(const QImage &source, int dither);

// Maps a Format_RGB888 picture onto the given colours (at most 256): every
// pixel takes the colour at the least squared RGB distance from its value
// plus the diffused error, ties going to the lowest index. The result is
// Indexed8 with `colours` as its colour table.
QImage MapToPalette(const QImage &source, const QList<QRgb> &colours, int dither);
