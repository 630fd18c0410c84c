/*
 * Draws graphics held in firmware memory onto the display model and runs animation slots. Graphic
 * entries and frame records are read little-endian from firmware memory and turned into a TSource.
 * DrawSource then clips, aligns and converts it row by row, handling 1-bit ink/paper, 8-bit
 * palette and 16-bit colour, and hands opaque runs to the display's row writer. Palette rows at
 * their own size take a fast path whose conversion loop is picked once per process from the
 * processor's features. Each slot keeps its own position, background kind and frame state;
 * AnimationTick redraws at most one due slot per call, and DrawSlotFrame restores uncovered
 * background, draws, then schedules and advances. The cached palette, the alignment flags armed
 * for the next aligned draw, the spanLimit set only around PatternFill, and the row buffers are
 * shared from draw to draw.
 */
#include "simulator_plugin/display/Graphics.h"

#include "simulator_plugin/display/Colour.h"
#include "simulator_plugin/display/DisplayModel.h"
#include "simulator_plugin/firmware/Firmware.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace simfw {

namespace {
[[maybe_unused]] constexpr uint32_t kEntrySize = 55;
// Frame data starts with an 8-byte header whose bytes 4-5 hold the frame count and bytes 6-7 the
// repetitions. The 27-byte frame records follow it, one per frame.
constexpr uint32_t kFrameHeaderSize = 8;
constexpr uint32_t kFrameRecordSize = 27;
// 256 colours of two little-endian bytes each.
constexpr uint32_t kPaletteBytes = 512;

// Assembled byte by byte, so the result does not depend on host byte order or pointer alignment.
uint16_t Le16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A palette as the loops below read it: whole entries for the plain and
// gathering loops, low and high bytes apart for byte permutes.
struct TPaletteTables {
    // Each entry is zero-extended to 32 bits. The AVX2 gather can then index the table with scale
    // 4, and packus cannot saturate values of at most 0xFFFF.
    uint32_t wide[256];
    // Aligned to 64 bytes because the VBMI loop loads these tables with aligned 512-bit loads.
    alignas(64) uint8_t low[256];
    alignas(64) uint8_t high[256];
    explicit TPaletteTables(const uint16_t (&palette)[256])
    {
        for (int i = 0; i < 256; ++i) {
            wide[i] = palette[i];
            low[i] = uint8_t(palette[i]);
            high[i] = uint8_t(palette[i] >> 8);
        }
    }
};

// n 8-bit pixels through the palette. Eight indices are read as one word
// and their colours written as two: a pixel at a time, the loads and
// stores would be the work.
void ThroughPalettePortable(const uint8_t *__restrict line, uint16_t *__restrict out, int32_t n,
                            const TPaletteTables &tables)
{
    const uint32_t *__restrict palette = tables.wide;
    int32_t i = 0;
    // The shifts take index k from byte k of the word only in little-endian order. On other hosts
    // every pixel goes through the tail loop.
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            uint64_t indices;
            std::memcpy(&indices, line + i, 8);
            const auto four = [&](int shift) {
                // four(0) puts pixel 0 in bits 0-15 through pixel 3 in bits 48-63, so the
                // little-endian store lands them in out[i]..out[i+3]. four(32) does the same for
                // pixels 4-7.
                return uint64_t(palette[indices >> shift & 0xFF]) | uint64_t(palette[indices >> (shift + 8) & 0xFF]) << 16
                       | uint64_t(palette[indices >> (shift + 16) & 0xFF]) << 32
                       | uint64_t(palette[indices >> (shift + 24) & 0xFF]) << 48;
            };
            const uint64_t low = four(0), high = four(32);
            std::memcpy(out + i, &low, 8);
            std::memcpy(out + i + 4, &high, 8);
        }
    }
    // Handles the last n%8 pixels, or every pixel on a big-endian host.
    for (; i < n; ++i)
        out[i] = uint16_t(palette[line[i]]);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen pixels at a time by two gathers of eight palette entries.
[[gnu::target("avx2")]] void ThroughPaletteAvx2(const uint8_t *__restrict line, uint16_t *__restrict out, int32_t n,
                                                const TPaletteTables &tables)
{
    int32_t i = 0;
    const int *table = reinterpret_cast<const int *>(tables.wide);
    for (; i + 16 <= n; i += 16) {
        // Sixteen indices are loaded at once. cvtepu8 widens the lower eight to 32-bit lanes, and
        // the 8-byte shift brings the upper eight down for the second gather.
        const __m128i indices = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + i));
        const __m256i low = _mm256_i32gather_epi32(table, _mm256_cvtepu8_epi32(indices), 4);
        const __m256i high = _mm256_i32gather_epi32(table, _mm256_cvtepu8_epi32(_mm_srli_si128(indices, 8)), 4);
        // The pack works within 128-bit halves: the quarter-words go back
        // in order afterwards.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), packed);
    }
    // The fewer than sixteen pixels left go through the portable loop.
    ThroughPalettePortable(line + i, out + i, n - i, tables);
}

// Sixty-four pixels at a time: each byte of the colours is picked from
// its 256-byte table held in four registers, by two permutes over 128
// bytes and the index's top bit; the low and high bytes are then
// interleaved into pixels.
[[gnu::target("avx2,avx512f,avx512bw,avx512vbmi")]] void ThroughPaletteVbmi(const uint8_t *__restrict line,
                                                                          uint16_t *__restrict out, int32_t n,
                                                                          const TPaletteTables &tables)
{
    int32_t i = 0;
    if (n >= 64) {
        // Four 64-byte registers hold all 256 low bytes, and the next four hold the high bytes.
        const __m512i low0 = _mm512_load_si512(tables.low), low1 = _mm512_load_si512(tables.low + 64),
                      low2 = _mm512_load_si512(tables.low + 128), low3 = _mm512_load_si512(tables.low + 192);
        const __m512i high0 = _mm512_load_si512(tables.high), high1 = _mm512_load_si512(tables.high + 64),
                      high2 = _mm512_load_si512(tables.high + 128), high3 = _mm512_load_si512(tables.high + 192);
        // Qword indices 0-7 pick from a and 8-15 from b. firstHalf takes lane 0 of a (pixels 0-7),
        // lane 0 of b (8-15), then lane 1 of each (16-31), so one store covers 32 pixels.
        // secondHalf does lanes 2 and 3.
        const __m512i firstHalf = _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0);
        const __m512i secondHalf = _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4);
        for (; i + 64 <= n; i += 64) {
            const __m512i indices = _mm512_loadu_si512(reinterpret_cast<const void *>(line + i));
            // Sets a mask bit for each index of 128 or more.
            const __mmask64 upper = _mm512_movepi8_mask(indices);
            // Each two-register permute uses an index's low seven bits to pick from 128 bytes, and
            // the blend takes the upper pair where the mask bit is set. Example: index 200 picks
            // byte 72 of low2:low3, which is byte 8 of low3, the table's entry 200.
            const __m512i low = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(low0, indices, low1),
                                                       _mm512_permutex2var_epi8(low2, indices, low3));
            const __m512i high = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(high0, indices, high1),
                                                        _mm512_permutex2var_epi8(high2, indices, high3));
            // Within each 128-bit lane: pixels 0-7 of the lane, then 8-15.
            const __m512i a = _mm512_unpacklo_epi8(low, high), b = _mm512_unpackhi_epi8(low, high);
            _mm512_storeu_si512(reinterpret_cast<void *>(out + i), _mm512_permutex2var_epi64(a, firstHalf, b));
            _mm512_storeu_si512(reinterpret_cast<void *>(out + i + 32), _mm512_permutex2var_epi64(a, secondHalf, b));
        }
    }
    // The fewer than 64 pixels left go to the AVX2 loop, which passes its own remainder on to the
    // portable loop.
    ThroughPaletteAvx2(line + i, out + i, n - i, tables);
}
#endif

using TPaletteRun = void (*)(const uint8_t *, uint16_t *, int32_t, const TPaletteTables &);

TPaletteRun ThroughPalette()
{
    // A function-local static, so the choice is made once, on the first call. A later change to
    // the environment variable has no effect.
    static const TPaletteRun best = [] {
#if defined(__x86_64__) && defined(__GNUC__)
        // Readies the feature data that __builtin_cpu_supports reads.
        __builtin_cpu_init();
        // VYLA_SIMD=avx2 or =portable holds the choice down, so that the
        // tests run the other loops on a processor that has the widest.
        const char *limit = std::getenv("VYLA_SIMD");
        // If the variable is unset or holds any other value, nothing is held down and the widest
        // supported loop is taken.
        const bool portable = limit && std::strcmp(limit, "portable") == 0;
        const bool avx2Only = limit && std::strcmp(limit, "avx2") == 0;
        if (!portable && !avx2Only && __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw"))
            return &ThroughPaletteVbmi;
        if (!portable && __builtin_cpu_supports("avx2"))
            return &ThroughPaletteAvx2;
#endif
        return &ThroughPalettePortable;
    }();
    return best;
}

// The right and bottom ends are computed in 64 bits, so x+w past the int32 range cannot overflow.
// With no overlap the result has zero width or height. Example: {0,0,10,10} and {5,8,10,10} give
// {5,8,5,2}.
TRect Intersect(const TRect &a, const TRect &b)
{
    const int32_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int32_t x1 = int32_t(std::min<int64_t>(int64_t(a.x) + a.w, int64_t(b.x) + b.w));
    const int32_t y1 = int32_t(std::min<int64_t>(int64_t(a.y) + a.h, int64_t(b.y) + b.h));
    return TRect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}
} // namespace

// Splits the part of a not covered by b into at most four pieces that do not overlap: a full-width
// band above the overlap, strips left and right at its rows, and a full-width band below. The
// return value is the count, and out must hold four. An empty a gives 0; an empty b, or one that
// does not overlap, gives a itself. Example: a={0,0,10,10}, b={3,3,4,4} gives {0,0,10,3},
// {0,3,3,4}, {7,3,3,4}, {0,7,10,3}.
int RectangleDifference(const TRect &a, const TRect &b, TRect out[4])
{
    if (a.Empty())
        return 0;
    const TRect i = Intersect(a, b);
    if (b.Empty() || i.Empty()) {
        out[0] = a;
        return 1;
    }
    int n = 0;
    if (i.y > a.y)
        out[n++] = TRect{a.x, a.y, a.w, i.y - a.y};
    if (i.x > a.x)
        out[n++] = TRect{a.x, i.y, i.x - a.x, i.h};
    if (i.x + i.w < a.x + a.w)
        out[n++] = TRect{i.x + i.w, i.y, a.x + a.w - (i.x + i.w), i.h};
    if (i.y + i.h < a.y + a.h)
        out[n++] = TRect{a.x, i.y + i.h, a.w, a.y + a.h - (i.y + i.h)};
    return n;
}

TGraphics::TGraphics(TFirmware &firmware) : fw(firmware), d(firmware.Display()) {}

// ------------------------------------------------------------ reading

uint16_t TGraphics::ReadGraphicEntry(uint16_t index, TGraphicEntry &entry) const
{
    // A null pointer means the index has no entry. The error is returned and entry is left as it
    // was.
    const uint8_t *raw = fw.Image().GraphicEntry(fw.Memory(), index);
    if (raw == nullptr)
        return 1011;
    // The entry is cleared first so that no fields are left over from a previous use. Layout as
    // read: name at 0 (31 bytes), number at 32, data address at 34, palette at 38, transparent
    // value at 46, flags at 50, width at 51, height at 53.
    entry = TGraphicEntry{};
    entry.index = index;
    std::memcpy(entry.name, raw, 31);
    // The name is terminated here whatever the stored bytes hold.
    entry.name[31] = 0;
    entry.number = Le16(raw + 32);
    entry.data = Le32(raw + 34);
    entry.palette = Le32(raw + 38);
    entry.transparent = Le16(raw + 46);
    entry.flags = raw[50];
    entry.width = Le16(raw + 51);
    entry.height = Le16(raw + 53);
    return 0;
}

uint16_t TGraphics::ReadFrameHeader(const TGraphicEntry &entry, uint16_t &count, uint16_t &repetitions) const
{
    const uint8_t *header = fw.Memory().Read(entry.data, kFrameHeaderSize);
    if (header == nullptr)
        return 1011;
    count = Le16(header + 4);
    repetitions = Le16(header + 6);
    return 0;
}

uint16_t TGraphics::ReadFrame(const TGraphicEntry &entry, uint16_t frame, TFrameRecord &out) const
{
    uint16_t count = 0, repetitions = 0;
    if (uint16_t error = ReadFrameHeader(entry, count, repetitions))
        return error;
    // Frames are numbered from zero, so a count of 0 refuses every frame.
    if (frame >= count)
        return 1013;
    // The record address is computed in 64 bits and truncated to 32 for the read. The end of the
    // record is then checked against the 32-bit address space as well.
    const uint8_t *r =
        fw.Memory().Read(uint32_t(uint64_t(entry.data) + kFrameHeaderSize + uint64_t(frame) * kFrameRecordSize),
                         kFrameRecordSize);
    if (r == nullptr || uint64_t(entry.data) + kFrameHeaderSize + uint64_t(frame + 1) * kFrameRecordSize > 0xFFFFFFFFull)
        return 1011;
    // Record layout as read: bitmap at 0, palette at 4, transparent value at 12, flags at 16,
    // width at 17, height at 19, left at 21, top at 23, delay at 25.
    out.bitmap = Le32(r);
    out.palette = Le32(r + 4);
    out.transparent = Le16(r + 12);
    out.flags = r[16];
    out.width = Le16(r + 17);
    out.height = Le16(r + 19);
    out.left = Le16(r + 21);
    out.top = Le16(r + 23);
    out.delay = Le16(r + 25);
    return 0;
}

TGraphics::TSource TGraphics::FromEntry(const TGraphicEntry &e)
{
    TSource s;
    s.bitmap = e.data;
    s.palette = e.palette;
    // Flag bits 3-4 give the pixel format as DrawSource reads it: 0 is one bit per pixel, 1 is an
    // 8-bit palette index, 2 is 16-bit colour, and 3 is refused. Bit 5 turns transparency on.
    s.mode = (e.flags >> 3) & 3;
    s.transparentOn = e.flags & 0x20;
    s.transparent = e.transparent;
    s.width = e.width;
    s.height = e.height;
    return s;
}

TGraphics::TSource TGraphics::FromFrame(const TFrameRecord &f)
{
    TSource s;
    s.bitmap = f.bitmap;
    s.palette = f.palette;
    s.mode = (f.flags >> 3) & 3;
    s.transparentOn = f.flags & 0x20;
    s.transparent = f.transparent;
    s.width = f.width;
    s.height = f.height;
    return s;
}

uint16_t TGraphics::LoadPalette(uint32_t address)
{
    // The palette is read again only when the address changes. A rewrite of memory at the same
    // address is not picked up while the cache is valid.
    if (paletteLoaded && address == paletteAddress)
        return 0;
    const uint8_t *p = fw.Memory().Read(address, kPaletteBytes);
    // On a failed read the previous palette and its address stay valid.
    if (p == nullptr)
        return 1011;
    for (int i = 0; i < 256; ++i)
        palette[i] = Le16(p + 2 * i);
    paletteAddress = address;
    paletteLoaded = true;
    return 0;
}

// ------------------------------------------------------------ drawing

uint16_t TGraphics::SetAlignmentBox(uint8_t flags, uint32_t width, uint32_t height)
{
    // Width and height are scaled to display pixels first. A box that does not fit clears
    // alignFlags, so the next draw is not aligned with stale settings.
    const uint64_t w = d.ScaleX(width), h = d.ScaleY(height);
    if (w > d.AreaWidth()) {
        alignFlags = 0;
        return 1007;
    }
    if (h > d.AreaHeight()) {
        alignFlags = 0;
        return 1008;
    }
    alignFlags = flags;
    alignWidth = uint32_t(w);
    alignHeight = uint32_t(h);
    return 0;
}

// width and height are the drawn size in display pixels. A box dimension of 0 means the room from
// the origin to the area edge. The crop pointers are optional, and alignFlags is cleared at the
// end, so one armed alignment applies to one draw only.
void TGraphics::ApplyAlignment(int64_t width, int64_t height, int32_t &ox, int32_t &oy, int32_t zoom, int32_t *cropX,
                               int32_t *cropY, int32_t *cropW, int32_t *cropH)
{
    const int64_t boxW = alignWidth != 0 ? alignWidth : std::max<int64_t>(0, int64_t(d.AreaWidth()) - ox);
    const int64_t boxH = alignHeight != 0 ? alignHeight : std::max<int64_t>(0, int64_t(d.AreaHeight()) - oy);
    zoom = std::max(zoom, 1);
    // Cropped: the excess in source pixels moves the start (half of it
    // centred, all of it right or bottom) and the box bounds the size.
    if (cropX != nullptr && width > boxW) {
        // Example: boxW 100 and zoom 2 keep 50 source pixels. With cropW 80 the excess is 30, so
        // the right flag adds 30 to cropX and centring adds 15.
        const int32_t keep = int32_t(boxW / zoom);
        const int32_t excess = std::max(0, *cropW - keep);
        if (alignFlags & 0x04)
            *cropX += excess;
        else if (alignFlags & 0x01)
            *cropX += excess / 2;
        *cropW = std::min(*cropW, keep);
    }
    if (cropY != nullptr && height > boxH) {
        const int32_t keep = int32_t(boxH / zoom);
        const int32_t excess = std::max(0, *cropH - keep);
        if (alignFlags & 0x08)
            *cropY += excess;
        else if (alignFlags & 0x02)
            *cropY += excess / 2;
        *cropH = std::min(*cropH, keep);
    }
    // Example: a box 100 wide and a drawing 40 wide move ox by 60 with the right flag, or by 30
    // when centred.
    if (width < boxW) {
        if (alignFlags & 0x04)
            ox = int32_t(ox + (boxW - width));
        else if (alignFlags & 0x01)
            ox = int32_t(ox + (boxW - width) / 2);
    }
    if (height < boxH) {
        if (alignFlags & 0x08)
            oy = int32_t(oy + (boxH - height));
        else if (alignFlags & 0x02)
            oy = int32_t(oy + (boxH - height) / 2);
    }
    alignFlags = 0;
}

uint16_t TGraphics::DrawSource(const TSource &src, int32_t ox, int32_t oy, const TPart *part, bool tile,
                               int32_t zoom, bool align)
{
    if (src.mode == 3)
        return 1053;
    int32_t sx = 0, sy = 0, w = src.width, h = src.height;
    if (part != nullptr) {
        // A part that starts past the bitmap is an error. A start exactly at the edge passes and,
        // when not tiled, leaves nothing to draw.
        if (part->x > src.width)
            return 1002;
        if (part->y > src.height)
            return 1003;
        sx = std::max(0, part->x);
        sy = std::max(0, part->y);
        // A tiled part keeps its own size and is not limited to the source; the source wraps
        // inside it.
        if (tile) {
            w = part->w;
            h = part->h;
        } else {
            w = std::min(part->w, src.width - sx);
            h = std::min(part->h, src.height - sy);
        }
    }
    // A zero-sized bitmap returns before the alignment step, so any armed alignment stays for the
    // next draw.
    if (src.width <= 0 || src.height <= 0)
        return 0;
    // The whole bitmap must lie inside one window before a pixel is written.
    const uint64_t rowBytes = src.mode == 0 ? (uint64_t(src.width) + 7) / 8
                              : src.mode == 1 ? uint64_t(src.width)
                                              : uint64_t(src.width) * 2;
    const uint8_t *bits = fw.Memory().Read(src.bitmap, rowBytes * uint64_t(src.height));
    if (bits == nullptr)
        return 1011;
    // Only 8-bit sources need the palette; 1-bit sources use ink and paper.
    if (src.mode == 1)
        if (uint16_t error = LoadPalette(src.palette))
            return error;
    // Alignment is applied only when flag 0x80 arms it. Either way the flags are cleared, so an
    // aligned draw always consumes them. Only an untiled part lets alignment crop the source.
    if (align) {
        if (alignFlags & 0x80) {
            if (part != nullptr && !tile)
                ApplyAlignment(int64_t(w) * zoom, int64_t(h) * zoom, ox, oy, zoom, &sx, &sy, &w, &h);
            else
                ApplyAlignment(int64_t(w) * zoom, int64_t(h) * zoom, ox, oy);
        }
        alignFlags = 0;
    }
    if (w <= 0 || h <= 0)
        return 0;
    const int64_t areaW = d.AreaWidth(), areaH = d.AreaHeight();
    // A start at or past the right or bottom edge draws nothing.
    if (ox >= areaW || oy >= areaH)
        return 0;
    // A tiled part is measured in output pixels: the rectangle it fills.
    const int64_t fullW = tile ? int64_t(w) : int64_t(w) * zoom, fullH = tile ? int64_t(h) : int64_t(h) * zoom;
    // Only what the area shows is copied: output pixels and their sources.
    // A zoomed source pixel that the right edge would cut is left out
    // whole; a tiled fill covers its rectangle up to the edge.
    int64_t outW = std::min<int64_t>(areaW - ox, fullW);
    // Example: 25 pixels of room with zoom 4 become 24 pixels, six source pixels.
    if (!tile)
        outW -= outW % zoom;
    const int64_t lastRow = std::min<int64_t>(areaH, int64_t(oy) + fullH);
    // The count of source columns needed, rounded up, since a tiled width need not be a multiple
    // of zoom. Example: outW 10 and zoom 4 need 3.
    const int32_t visible = int32_t((outW + zoom - 1) / zoom);
    if (outW <= 0)
        return 0;
    sourceRow.resize(size_t(visible));
    outRow.resize(size_t(outW));
    outMask.resize(size_t(outW));

    // Colour effects skip 1-bit sources and sources marked plain, which are screen pictures.
    const uint8_t effects = src.mode != 0 && !src.plain ? d.GraphicEffectFlags() : 0;
    const TEffectValues &values = d.Effects();
    if (src.mode == 2 && zoom == 1 && !tile && !src.transparentOn && effects == 0) {
        // Opaque RGB565 at its own size: whole rows as they are stored.
        for (int64_t y = oy; y < lastRow; ++y) {
            // At zoom 1, visible equals outW, so exactly the visible part of each row is copied.
            std::memcpy(sourceRow.data(), bits + rowBytes * uint64_t(sy + (y - oy)) + 2 * uint64_t(sx),
                        size_t(visible) * 2);
            d.WriteRow(ox, int32_t(y), sourceRow.data(), uint32_t(outW));
            // When ServeTimeSlice returns true the draw stops; the rows below stay undrawn and the
            // result is still 0.
            if (d.ServeTimeSlice())
                break;
        }
        return 0;
    }
    if (src.mode == 1 && zoom == 1 && !tile && effects == 0) {
        // 8-bit at its own size: the row through the palette in one pass,
        // then the runs between transparent indices.
        const bool clear = src.transparentOn;
        const uint8_t skip = uint8_t(src.transparent);
        const int32_t n = int32_t(outW);
        uint16_t *out = sourceRow.data();
        // The lookup tables are rebuilt on each draw from the palette now loaded.
        const TPaletteTables wide(palette);
        const TPaletteRun throughPalette = ThroughPalette();
        // Opaque writing along the buffer's rows goes straight into it.
        const bool direct = d.PixelStep() == 1 && d.Attributes().blendWeight == 255 && ox >= 0 && n > 0;
        for (int64_t y = oy; y < lastRow; ++y) {
            const uint8_t *line = bits + rowBytes * uint64_t(sy + (y - oy)) + uint64_t(sx);
            uint16_t *target = direct ? d.PixelAddress(ox, int32_t(y)) : nullptr;
            // Both the first and the last pixel of the row must have an address; otherwise the row
            // goes through WriteRow.
            if (target != nullptr && d.PixelAddress(ox + n - 1, int32_t(y)) != nullptr) {
                if (!clear) {
                    throughPalette(line, target, n, wide);
                } else {
                    // The runs between transparent indices straight in.
                    for (int32_t i = 0; i < n;) {
                        // Each run ends at the next transparent index, and i then skips that
                        // pixel. Example: indices 5,0,0,7 with skip 0 convert [0,1), an empty run,
                        // then [3,4).
                        const void *hit = std::memchr(line + i, skip, size_t(n - i));
                        const int32_t j = hit ? int32_t(static_cast<const uint8_t *>(hit) - line) : n;
                        throughPalette(line + i, target + i, j - i, wide);
                        i = j + 1;
                    }
                }
                // Direct writes bypass WriteRow, so the display is told that something was drawn.
                d.MarkDrawn();
                if (d.ServeTimeSlice())
                    break;
                continue;
            }
            // The whole row is converted once; transparent runs only choose which parts are
            // written.
            throughPalette(line, out, n, wide);
            if (!clear) {
                d.WriteRow(ox, int32_t(y), out, uint32_t(n));
            } else {
                for (int32_t i = 0; i < n;) {
                    const void *hit = std::memchr(line + i, skip, size_t(n - i));
                    const int32_t j = hit ? int32_t(static_cast<const uint8_t *>(hit) - line) : n;
                    if (j > i)
                        d.WriteRow(int32_t(ox + i), int32_t(y), out + i, uint32_t(j - i));
                    i = j + 1;
                }
            }
            if (d.ServeTimeSlice())
                break;
        }
        return 0;
    }
    const uint16_t ink = d.InkColour(), paper = d.PaperColour();
    opaque.assign(size_t(visible), 0);
    // Rows repeated by zoom reuse the expanded row; with zoom 3 each source row is built once and
    // written three times.
    int64_t loadedRow = -1;
    for (int64_t y = oy; y < lastRow; ++y) {
        const int64_t step = (y - oy) / zoom;
        int64_t row = sy + step;
        // A tiled fill wraps rows. An untiled one ends once it passes the last source row.
        if (tile)
            row %= src.height;
        if (row >= src.height)
            break;
        if (row != loadedRow) {
            const uint8_t *line = bits + rowBytes * uint64_t(row);
            for (int32_t c = 0; c < visible; ++c) {
                // Tiled columns wrap. Untiled columns past the bitmap become transparent.
                int64_t col = int64_t(sx) + c;
                if (tile)
                    col %= src.width;
                uint16_t pixel;
                bool on = true;
                if (col >= src.width) {
                    on = false;
                    pixel = 0;
                } else if (src.mode == 0) {
                    // Bits are taken from the top of each byte down; column 10 reads byte 1 at bit
                    // 5.
                    const bool set = (line[col >> 3] >> (7 - (col & 7))) & 1;
                    pixel = set ? ink : paper;
                    on = set || !src.transparentOn;
                } else if (src.mode == 1) {
                    const uint8_t index = line[col];
                    pixel = palette[index];
                    // Only the low byte of the transparent value is compared with an index.
                    on = !(src.transparentOn && index == (src.transparent & 0xFF));
                } else {
                    pixel = Le16(line + 2 * col);
                    on = !(src.transparentOn && pixel == src.transparent);
                }
                // Effects change only pixels that will be written.
                if (on && effects != 0)
                    pixel = ApplyColourEffects(pixel, effects, values);
                sourceRow[size_t(c)] = pixel;
                opaque[size_t(c)] = on;
            }
            // Output pixel i shows source column i/zoom; with zoom 2, output pixels 4 and 5 both
            // show column 2.
            for (int64_t i = 0; i < outW; ++i) {
                outRow[size_t(i)] = sourceRow[size_t(i / zoom)];
                outMask[size_t(i)] = opaque[size_t(i / zoom)];
            }
            loadedRow = row;
        }
        // Opaque runs go out through the row writer (blend, orientation),
        // inside a shape only within its span.
        int64_t from = 0, to = outW;
        // The span callback gives an inclusive x0..x1 in area coordinates for the row, or false
        // for none. These are shifted to output indices and intersected with 0..outW.
        if (spanLimit != nullptr) {
            int32_t x0 = 0, x1 = -1;
            if (!(*spanLimit)(int32_t(y), x0, x1))
                to = 0;
            from = std::max<int64_t>(0, int64_t(x0) - ox);
            to = std::min<int64_t>(to, int64_t(x1) - ox + 1);
        }
        // Transparent pixels are stepped over; each maximal opaque run goes out as one WriteRow.
        for (int64_t i = from; i < to;) {
            if (!outMask[size_t(i)]) {
                ++i;
                continue;
            }
            int64_t j = i;
            while (j < to && outMask[size_t(j)])
                ++j;
            d.WriteRow(int32_t(ox + i), int32_t(y), outRow.data() + i, uint32_t(j - i));
            i = j;
        }
        if (d.ServeTimeSlice())
            break;
    }
    return 0;
}

uint16_t TGraphics::DrawGraphic(const TGraphicEntry &entry, uint16_t frame, const TPart *part, bool tile,
                                bool animation)
{
    // An entry with no data address, or one marked disabled, is refused.
    if (entry.data == 0 || entry.Disabled())
        return 1011;
    const int32_t zoom = std::max<int32_t>(1, d.Zoom());
    int32_t ox = d.CursorX(), oy = d.CursorY();
    TSource src;
    if (entry.Animated()) {
        TFrameRecord f;
        if (uint16_t error = ReadFrame(entry, frame, f))
            return error;
        // The frame offset is in source pixels, so it is scaled by zoom. A frame past the area
        // returns before DrawSource, so any armed alignment stays set.
        const int64_t fx = int64_t(ox) + int64_t(f.left) * zoom, fy = int64_t(oy) + int64_t(f.top) * zoom;
        if (fx >= d.AreaWidth() || fy >= d.AreaHeight())
            return 0; // a frame beyond the area is skipped
        ox = int32_t(fx);
        oy = int32_t(fy);
        src = FromFrame(f);
        // A frame of an animated entry is drawn without alignment.
        animation = true;
    } else {
        src = FromEntry(entry);
    }
    return DrawSource(src, ox, oy, part, tile, zoom, !animation);
}

uint16_t TGraphics::DrawGraphicAtCursor(uint16_t index, uint16_t frame, bool rotated, const TPart *part)
{
    TGraphicEntry entry;
    if (uint16_t error = ReadGraphicEntry(index, entry))
        return error;
    // The cursor is saved before the viewport switch, and the cursor inside the terminal viewport
    // is saved after it. Each is put back at its own level, undoing any cursor change the draw
    // makes.
    d.BeginDraw();
    const uint16_t cx = d.CursorX(), cy = d.CursorY();
    if (rotated)
        d.EnterTerminalViewport();
    const uint16_t tx = d.CursorX(), ty = d.CursorY();
    const uint16_t result = DrawGraphic(entry, frame, part, false);
    d.Attributes().cursorX = tx;
    d.Attributes().cursorY = ty;
    if (rotated)
        d.LeaveTerminalViewport();
    d.Attributes().cursorX = cx;
    d.Attributes().cursorY = cy;
    d.EndDraw();
    return result;
}

// Fills 41 bytes with big-endian pairs: width at 0, height at 2, flags at 4 with bits 0x46
// cleared, frame count at 5 (0 for a still graphic), number at 7, then the name at 9-39 and a zero
// at 40.
uint16_t TGraphics::GraphicInformation(uint16_t index, uint8_t out[41]) const
{
    TGraphicEntry entry;
    if (uint16_t error = ReadGraphicEntry(index, entry))
        return error;
    uint16_t frames = 0, repetitions = 0;
    if (entry.Animated() && entry.data != 0)
        if (uint16_t error = ReadFrameHeader(entry, frames, repetitions))
            return error;
    out[0] = uint8_t(entry.width >> 8);
    out[1] = uint8_t(entry.width);
    out[2] = uint8_t(entry.height >> 8);
    out[3] = uint8_t(entry.height);
    out[4] = uint8_t(entry.flags & ~0x46);
    out[5] = uint8_t(frames >> 8);
    out[6] = uint8_t(frames);
    out[7] = uint8_t(entry.number >> 8);
    out[8] = uint8_t(entry.number);
    // The name's area is zeroed first, so a short name leaves no stale bytes.
    std::memset(out + 9, 0, 32);
    std::memcpy(out + 9, entry.name, 31);
    out[40] = 0;
    return 0;
}

// description follows the graphic entry layout, but only the bitmap, format and size are taken: no
// palette and no transparency. The source is plain, so no effects apply. It is drawn at zoom 1
// without alignment, with sx,sy,w,h as an untiled crop.
uint16_t TGraphics::DrawScreenPicture(const uint8_t *description, int32_t x, int32_t y, int32_t sx, int32_t sy,
                                      int32_t w, int32_t h)
{
    TSource src;
    src.bitmap = Le32(description + 34);
    src.mode = (description[50] >> 3) & 3;
    src.width = Le16(description + 51);
    src.height = Le16(description + 53);
    src.plain = true;
    const TPart part{sx, sy, w, h};
    return DrawSource(src, x, y, &part, false, 1, false);
}

// Fills a rectangle by tiling a graphic, using frame 0 of an animated one, and optionally limits
// each row to a shape's span.
uint16_t TGraphics::PatternFill(uint16_t index, int32_t x, int32_t y, int32_t w, int32_t h, bool zoomed,
                                const TShapeSpans *spans)
{
    TGraphicEntry entry;
    if (uint16_t error = ReadGraphicEntry(index, entry))
        return error;
    if (entry.data == 0 || entry.Disabled())
        return 1011;
    TSource src = FromEntry(entry);
    if (entry.Animated()) {
        TFrameRecord f;
        if (uint16_t error = ReadFrame(entry, 0, f))
            return error;
        src = FromFrame(f);
    }
    const int32_t zoom = zoomed ? std::max<int32_t>(1, d.Zoom()) : 1;
    // A start left of or above the area: the tiles keep their places, so
    // the source starts where the clipped start falls within a tile.
    TPart part{0, 0, w, h};
    if (src.width > 0 && src.height > 0) {
        if (x < 0) {
            // Example: x=-10, zoom 2 and a source 8 wide give a source start of (10/2)%8=5, the
            // width shrinks by 10, and x becomes 0.
            part.x = int32_t((int64_t(-x) / zoom) % src.width);
            part.w = int32_t(std::max<int64_t>(0, int64_t(w) + x));
            x = 0;
        }
        if (y < 0) {
            part.y = int32_t((int64_t(-y) / zoom) % src.height);
            part.h = int32_t(std::max<int64_t>(0, int64_t(h) + y));
            y = 0;
        }
    }
    d.BeginDraw();
    // The span limit is set only for this draw and cleared afterwards, so other draws are not
    // clipped by it.
    spanLimit = spans;
    const uint16_t result = DrawSource(src, x, y, &part, true, zoom, false);
    spanLimit = nullptr;
    d.EndDraw();
    return result;
}

// ---------------------------------------------------------- animation

void TGraphics::ClearAllSlots()
{
    // Every slot is reset and the round-robin scan starts from slot 0 again.
    for (TSlot &s : slotTable)
        s = TSlot{};
    nextSlot = 0;
}

void TGraphics::StopScreenSlots(uint8_t viewport)
{
    // Only viewport 0 or viewports 10-17 stop anything. Slots on the drawing screen are stopped
    // but stay loaded.
    if (viewport != 0 && (viewport < 10 || viewport > 17))
        return;
    const uint8_t screen = d.DrawingScreen();
    for (TSlot &s : slotTable)
        if (s.loaded && s.screen == screen)
            s.state = 0;
}

// The entry must be animated, enabled and have data. An armed alignment is checked against the
// whole graphic first: if it is too big the flags are cleared and an error returned, otherwise the
// position is aligned. The slot's viewport must be captured before the slot is filled in.
uint16_t TGraphics::LoadSlot(uint32_t n, uint16_t index)
{
    if (n >= kSlotCount)
        return 1014;
    TGraphicEntry entry;
    if (uint16_t error = ReadGraphicEntry(index, entry))
        return error;
    if (entry.data == 0)
        return 1011;
    if (!entry.Animated() || entry.Disabled())
        return 1012;
    uint16_t count = 0, repetitions = 0;
    if (uint16_t error = ReadFrameHeader(entry, count, repetitions))
        return error;
    const int32_t zoom = std::max<int32_t>(1, d.Zoom());
    int32_t x = d.CursorX(), y = d.CursorY();
    if (alignFlags & 0x80) {
        // These box defaults are not clamped at zero, unlike those in ApplyAlignment.
        const int64_t boxW = alignWidth != 0 ? alignWidth : int64_t(d.AreaWidth()) - x;
        const int64_t boxH = alignHeight != 0 ? alignHeight : int64_t(d.AreaHeight()) - y;
        if (int64_t(entry.width) * zoom > boxW || int64_t(entry.height) * zoom > boxH) {
            alignFlags = 0;
            return 1212;
        }
        ApplyAlignment(int64_t(entry.width) * zoom, int64_t(entry.height) * zoom, x, y);
    }
    if (uint16_t error = d.CaptureViewport(uint8_t(n)))
        return error;
    TSlot &s = slotTable[n];
    // A fresh slot is idle (state 0) with the paper colour as its background, and it records the
    // drawing screen so the scheduler runs it only there.
    s = TSlot{};
    s.loaded = true;
    s.entry = entry;
    s.frameCount = count;
    s.repetitions = repetitions;
    s.screen = d.DrawingScreen();
    s.x = uint16_t(x);
    s.y = uint16_t(y);
    s.background = 'N';
    s.backgroundValue = d.PaperColour();
    s.inverse = d.Attributes().inverse;
    return 0;
}

uint16_t TGraphics::SlotBackgroundGraphic(uint32_t n, uint32_t x, uint32_t y, uint16_t index)
{
    if (n >= kSlotCount)
        return 1014;
    TSlot &s = slotTable[n];
    if (!s.loaded)
        return 1015;
    TGraphicEntry entry;
    if (uint16_t error = ReadGraphicEntry(index, entry))
        return error;
    if (entry.data == 0 || entry.Disabled())
        return 1011;
    // An offset equal to the graphic's width or height is accepted; RestorePiece then finds
    // nothing to draw from it.
    if (x >= d.AreaWidth() || x > entry.width)
        return 1002;
    if (y >= d.AreaHeight() || y > entry.height)
        return 1003;
    s.background = 'G';
    s.backgroundEntry = entry;
    s.backgroundValue = index;
    s.backgroundX = uint16_t(x);
    s.backgroundY = uint16_t(y);
    return 0;
}

uint16_t TGraphics::SlotCommand(char op, uint32_t n, const uint32_t *v, const char *)
{
    // 'B' with the slot number 'A' stops every slot on the current screen instead of a single
    // slot.
    if (op == 'B' && n == 'A') {
        StopScreenSlots(d.CurrentViewport());
        return 0;
    }
    if (n >= kSlotCount)
        return 1014;
    TSlot &s = slotTable[n];
    if (!s.loaded)
        return 1015;
    return SlotOp(op, s, uint8_t(n), v);
}

uint16_t TGraphics::SlotOp(char op, TSlot &s, uint8_t n, const uint32_t *v)
{
    // Each case edits one slot. Only 'E', 'e', 'f' and 'M' draw at once; the others change what
    // later draws or ticks do.
    switch (op) {
    case 'B':
        s.state = 0;
        return 0;
    case 'N':
        s.background = 'N';
        s.backgroundValue = d.PaperColour();
        return 0;
    case 'C':
        s.background = 'C';
        s.backgroundValue = ConvertColour(uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]));
        return 0;
    case 'F':
        if (v[0] >= s.frameCount)
            return 1013;
        // The frame used as background should not be drawn over itself, so the slot moves off it
        // if it is current; DrawSlotFrame also skips it when advancing.
        if (v[0] == s.current)
            AdvanceFrame(s);
        s.background = 'F';
        s.backgroundValue = uint16_t(v[0]);
        return 0;
    case 'S': {
        // Screen backgrounds are refused from viewports 1-8, when the slot's viewport is rotated,
        // and when the screen is out of range or not complete. The offsets are scaled and clamped
        // to 16 bits.
        const uint8_t current = d.CurrentViewport();
        if (current >= 1 && current <= 8)
            return 1058;
        if (d.Viewport(uint8_t(18 + n)).orientation != 0)
            return 1211;
        if (v[2] >= d.ScreenCount())
            return 1040;
        if (d.ScreenState(uint8_t(v[2])) != TDisplayModel::kScreenComplete)
            return 1057;
        s.background = 'S';
        s.backgroundValue = uint16_t(v[2]);
        s.backgroundX = uint16_t(std::min<uint64_t>(d.ScaleX(v[0]), 0xFFFF));
        s.backgroundY = uint16_t(std::min<uint64_t>(d.ScaleY(v[1]), 0xFFFF));
        return 0;
    }
    case 'E':
    case 'e': {
        const uint8_t previousViewport = d.CurrentViewport();
        d.BeginDraw();
        d.SelectViewport(uint8_t(18 + n), TDisplayModel::kSelectInternal | TDisplayModel::kSelectSaveAttributes);
        // 'E' restores the graphic's whole area. 'e' restores only the last frame's rectangle, or
        // the whole area if nothing has been drawn yet. The empty exclude rectangle leaves the
        // area whole.
        RestoreSlotBackground(s, op == 'E' || s.previous == 0xFFFF, TRect{});
        d.SelectViewport(previousViewport, TDisplayModel::kSelectInternal);
        d.ForceRefresh();
        d.EndDraw();
        return 0;
    }
    case 'f':
        if (v[0] >= s.frameCount)
            return 1013;
        // The slot stops and shows frame v[0] once. With state 0, DrawSlotFrame draws without
        // scheduling or advancing.
        s.state = 0;
        s.current = uint16_t(v[0]);
        return DrawSlotFrame(n);
    case 'K': {
        // The scaled position is clamped to the area's last pixel; an area of 0 clamps to 0.
        const uint64_t x = std::min<uint64_t>(d.ScaleX(v[0]), d.AreaWidth() ? d.AreaWidth() - 1u : 0u);
        const uint64_t y = std::min<uint64_t>(d.ScaleY(v[1]), d.AreaHeight() ? d.AreaHeight() - 1u : 0u);
        s.x = uint16_t(x);
        s.y = uint16_t(y);
        return 0;
    }
    case 'k':
        s.x = d.CursorX();
        s.y = d.CursorY();
        return 0;
    case 'M': {
        const uint32_t target = v[0], mode = v[1];
        // 0xFFFF means no stop frame. Mode 1 runs backwards. Mode 2 runs backwards only toward a
        // target below the current frame; otherwise it runs forwards. Example: current 5, target
        // 2, mode 2 runs backwards.
        if (target != 0xFFFF && target >= s.frameCount)
            return 1013;
        s.stopFrame = uint16_t(target);
        if (mode > 2)
            return 1005;
        // Backwards from a slot that never drew: the last frame comes first.
        const bool fromLast = mode == 1 && !s.drawn;
        if (fromLast)
            s.current = uint16_t(s.frameCount ? s.frameCount - 1 : 0);
        // Already at the target: nothing moves or draws.
        if (target == s.current)
            return 0;
        uint8_t state = 1;
        if (mode == 1 || (mode == 2 && target != 0xFFFF && target < s.current))
            state = 2;
        s.state = state;
        s.inverse = d.Attributes().inverse;
        // The slot moves one frame before drawing, except when starting from the last frame, which
        // is drawn first.
        if (!fromLast)
            AdvanceFrame(s);
        return DrawSlotFrame(n);
    }
    case 'R':
        s.repetitions = uint16_t(v[0]);
        return 0;
    case 'T':
        s.runsDone = 0;
        s.state = 1;
        s.inverse = d.Attributes().inverse;
        // Due at once, so the next tick draws the current frame.
        s.due = ticks;
        return 0;
    default:
        return 1001;
    }
}

// The slot stops on its stop frame without moving. Backwards it steps down and wraps to the last
// frame, counting a run. Forwards it wraps to 0 and counts a run, except in an idle slot, which
// wraps silently. A repetitions value of 0 runs without limit. Example: 4 frames and 2 repetitions
// stop on the second wrap to 0.
void TGraphics::AdvanceFrame(TSlot &s)
{
    if (s.stopFrame != 0xFFFF && s.stopFrame == s.current) {
        s.state = 0;
        return;
    }
    bool completed = false;
    if (s.state == 2) {
        if (s.current > 0) {
            --s.current;
        } else {
            s.current = uint16_t(s.frameCount ? s.frameCount - 1 : 0);
            completed = true;
        }
    } else if (s.current + 1 < s.frameCount) {
        ++s.current;
    } else {
        s.current = 0;
        if (s.state == 0)
            return;
        completed = true;
    }
    if (completed && s.repetitions != 0 && ++s.runsDone >= s.repetitions)
        s.state = 0;
}

// piece is in source pixels relative to the graphic, so it is scaled by zoom from the slot's
// position. A failed read or draw stops the slot.
void TGraphics::RestorePiece(TSlot &s, const TRect &piece)
{
    if (piece.Empty())
        return;
    const int32_t zoom = std::max<int32_t>(1, d.Zoom());
    const int32_t dx = int32_t(s.x + int64_t(piece.x) * zoom), dy = int32_t(s.y + int64_t(piece.y) * zoom);
    switch (s.background) {
    case 'N':
    case 'C':
        d.FillRect(dx, dy, int64_t(piece.w) * zoom, int64_t(piece.h) * zoom, s.backgroundValue);
        return;
    case 'S': {
        const int64_t w = int64_t(piece.w) * zoom, h = int64_t(piece.h) * zoom;
        // The draw's one row buffer: it keeps its room from row to row and
        // from piece to piece.
        backgroundRow.resize(size_t(std::max<int64_t>(0, std::min<int64_t>(w, d.AreaWidth()))));
        const uint32_t n = uint32_t(backgroundRow.size());
        // Rows stop at the area's bottom edge; a zero-width buffer copies nothing.
        for (int64_t r = 0; n != 0 && r < h && dy + r < d.AreaHeight(); ++r) {
            d.ReadScreenRow(uint8_t(s.backgroundValue), int32_t(s.backgroundX + int64_t(piece.x) * zoom),
                            int32_t(s.backgroundY + int64_t(piece.y) * zoom + r), n, backgroundRow.data());
            d.WriteRow(dx, int32_t(dy + r), backgroundRow.data(), n);
        }
        return;
    }
    case 'F': {
        TFrameRecord f;
        if (ReadFrame(s.entry, s.backgroundValue, f) != 0) {
            s.state = 0;
            return;
        }
        // Only the part of the piece inside the background frame's rectangle is drawn, measured
        // from that frame's own origin.
        const TRect i = Intersect(piece, f.Rect());
        if (i.Empty())
            return;
        const TPart part{i.x - f.left, i.y - f.top, i.w, i.h};
        if (DrawSource(FromFrame(f), int32_t(s.x + int64_t(i.x) * zoom), int32_t(s.y + int64_t(i.y) * zoom), &part,
                       false, zoom, false) != 0)
            s.state = 0;
        return;
    }
    case 'G': {
        TSource src = FromEntry(s.backgroundEntry);
        if (s.backgroundEntry.Animated()) {
            TFrameRecord f;
            if (ReadFrame(s.backgroundEntry, 0, f) != 0) {
                s.state = 0;
                return;
            }
            src = FromFrame(f);
        }
        // The piece is offset into the background graphic; a piece that starts outside it draws
        // nothing.
        const TPart part{s.backgroundX + piece.x, s.backgroundY + piece.y, piece.w, piece.h};
        if (part.x >= src.width || part.y >= src.height)
            return;
        if (DrawSource(src, dx, dy, &part, false, zoom, false) != 0)
            s.state = 0;
        return;
    }
    default:
        return;
    }
}

void TGraphics::RestoreSlotBackground(TSlot &s, bool whole, const TRect &exclude)
{
    // The whole graphic area is used when asked for or when no frame has been drawn; otherwise the
    // last frame's rectangle. The exclude rectangle is then cut out of it.
    const TRect area = whole || s.previous == 0xFFFF ? TRect{0, 0, s.entry.width, s.entry.height} : s.previousRect;
    TRect pieces[4];
    const int n = RectangleDifference(area, exclude, pieces);
    for (int i = 0; i < n; ++i)
        RestorePiece(s, pieces[i]);
}

// Order: read the frame, switch to the slot's viewport, restore the background the new frame
// leaves uncovered, draw, switch back, then schedule and advance. Any failure sets the slot idle.
uint16_t TGraphics::DrawSlotFrame(uint8_t n)
{
    TSlot &s = slotTable[n];
    TFrameRecord frame;
    if (uint16_t error = ReadFrame(s.entry, s.current, frame)) {
        s.state = 0;
        return error;
    }
    const uint8_t previousViewport = d.CurrentViewport();
    // The slot draws only in the viewport it captured at its load.
    if (d.SelectViewport(uint8_t(18 + n), TDisplayModel::kSelectInternal | TDisplayModel::kSelectSaveAttributes) != 0
        || d.CurrentViewport() != 18 + n) {
        s.state = 0;
        return 1051;
    }
    d.BeginDraw();
    d.Attributes().cursorX = s.x;
    d.Attributes().cursorY = s.y;
    d.Attributes().inverse = s.inverse;
    const TRect current = frame.Rect();
    // Any non-plain background is restored outside the new frame. A plain background is filled
    // only where the previous frame covered and the new one does not, and only if that frame asks
    // for its background to be restored.
    if (s.background != 'N') {
        RestoreSlotBackground(s, false, current);
    } else if (s.previous != 0xFFFF) {
        TFrameRecord before;
        if (ReadFrame(s.entry, s.previous, before) == 0 && before.RestoresBackground()) {
            TRect pieces[4];
            const int count = RectangleDifference(s.previousRect, current, pieces);
            const int32_t zoom = std::max<int32_t>(1, d.Zoom());
            for (int i = 0; i < count; ++i)
                d.FillRect(int32_t(s.x + int64_t(pieces[i].x) * zoom), int32_t(s.y + int64_t(pieces[i].y) * zoom),
                           int64_t(pieces[i].w) * zoom, int64_t(pieces[i].h) * zoom, s.backgroundValue);
        }
    }
    // DrawGraphic takes its origin from the cursor, so the cursor is set again after the restoring
    // step.
    d.Attributes().cursorX = s.x;
    d.Attributes().cursorY = s.y;
    const uint16_t result = DrawGraphic(s.entry, s.current, nullptr, false, true);
    if (result != 0)
        s.state = 0;
    d.SelectViewport(previousViewport, TDisplayModel::kSelectInternal);
    s.previous = s.current;
    s.previousRect = current;
    s.drawn = true;
    ++s.framesDrawn;
    d.ForceRefresh();
    d.EndDraw();
    // A frame with no delay sitting on the stop frame ends the run. Otherwise the next draw is due
    // after the frame's delay and the slot advances, moving once more to skip a frame used as the
    // background.
    if (s.state != 0) {
        if (frame.delay == 0 && s.current == s.stopFrame) {
            s.state = 0;
        } else {
            s.due = ticks + frame.delay;
            AdvanceFrame(s);
            if (s.background == 'F' && s.current == s.backgroundValue && s.state != 0)
                AdvanceFrame(s);
        }
    }
    return result;
}

void TGraphics::AnimationTick()
{
    if (!schedulerEnabled)
        return;
    for (int k = 0; k < kSlotCount; ++k) {
        // The scan starts after the last slot drawn, so due slots take turns; each call draws at
        // most one.
        const uint8_t i = uint8_t((nextSlot + k) % kSlotCount);
        TSlot &s = slotTable[i];
        // Only running slots on the visible screen are considered.
        if (!s.loaded || s.state == 0 || s.screen != d.VisibleScreen())
            continue;
        // The signed difference keeps the comparison right across counter wrap. Example: ticks 5
        // and due 0xFFFFFFFE give 7, which is due.
        if (int32_t(ticks - s.due) < 0)
            continue;
        nextSlot = uint8_t((i + 1) % kSlotCount);
        DrawSlotFrame(i);
        return;
    }
}

} // namespace simfw
