/*
 * Reads a GIF frame by frame through TGifDecoder and turns it into a graphic record in the chosen
 * colour mode. LoadGifFrames fits the selection to the target size, fills a TGifLoad with the crop
 * edges and scale, and hands each frame to AddFrame, which places the frame, converts its pixels
 * and appends one frame record and one bitmap. After the loop it sets the entry fields, and in
 * 8-bit mode it keeps a single shared palette when every frame's palette matched. All work happens
 * on a copy of the caller's record, which is moved back only on success; any exception becomes a
 * message box and a false return.
 */
#include "graphics/import/GifFrames.h"

#include "foundation/Error.h"
#include "foundation/UserInteraction.h"
#include "graphics/convert/ErrorDiffusion.h"
#include "graphics/convert/Rgb565Conversion.h"
#include "graphics/draw/Draw.h"
#include "graphics/files/ImportLimits.h"
#include "graphics/import/GifDecoder.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Rounds halves upward by adding 0.5 and truncating: 2.5 gives 3, 2.4 gives 2, -2.5 gives -2.
int64_t Round(double v) { return int64_t(std::trunc(v + 0.5)); }

// A null image for a non-empty size means the pixels could not be allocated; that is thrown as
// bad_alloc so the caller's catch reports it, while a zero size simply returns a null image.
QImage Allocated(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    if (width > 0 && height > 0 && image.isNull())
        throw std::bad_alloc();
    return image;
}

// The frame's pixels as an Indexed8 picture with its colour table.
QImage IndexedFrame(const TGifFrame &frame)
{
    // Copied row by row because Indexed8 scan lines are padded to a multiple of 4 bytes while the
    // indices are packed: a width of 5 uses 5 bytes per row in `indices` but 8 per scan line.
    QImage image = Allocated(frame.width, frame.height, QImage::Format_Indexed8);
    for (int y = 0; y < frame.height; ++y)
        std::copy_n(frame.indices.data() + size_t(y) * size_t(frame.width), frame.width, image.scanLine(y));
    image.setColorTable(frame.colours);
    return image;
}

// State shared by all frames: the target size tw x th, the selection edges L, T (inclusive) and R,
// B (exclusive) in GIF screen pixels, s as GIF pixels per target pixel, the running byte total and
// whether every 16-bit palette equalled the first.
struct TGifLoad {
    graphic_qkt52xx_t graphic;
    int32_t tw = 0, th = 0;
    int64_t L = 0, T = 0, R = 0, B = 0;
    double s = 1.0;
    bool scaleDown = false;
    int mode = 0;
    int dither = 0;
    uint64_t total = 0;
    bool palettesEqual = true;

    // Always appends one record and one bitmap, even for a frame outside the selection, which then
    // gets an empty rectangle and no data.
    void AddFrame(const TGifFrame &gf)
    {
        frame_qkt52xx_t record;
        record.set_colour_mode(mode);
        record.set_transparent(gf.transparent && mode != COLOUR_MODE_MONO);
        // Where the frame lands in the graphic.
        const int64_t left = std::max<int64_t>(L, gf.left), top = std::max<int64_t>(T, gf.top);
        // The frame is clipped to the selection: with L=10, R=110 and a frame at left 0 of width
        // 50, left becomes 10 and right 50.
        const int64_t right = std::min<int64_t>(int64_t(gf.left) + gf.width, R);
        const int64_t bottom = std::min<int64_t>(int64_t(gf.top) + gf.height, B);
        // Offsets and size move into target pixels; with s=2 and left-L=30, x becomes 15. Width
        // and height are capped at the target because rounding can overshoot it.
        int64_t x = Round(double(left - L) / s), y = Round(double(top - T) / s);
        int64_t w = std::min<int64_t>(tw, Round(double(right - left) / s));
        int64_t h = std::min<int64_t>(th, Round(double(bottom - top) / s));
        // A frame that lies past the target, or right of or below the selection (giving w or h
        // below 1), is kept as a zero rectangle so frame numbering still follows the file.
        const bool drawn = !(x >= tw || y >= th || w < 1 || h < 1);
        if (!drawn)
            x = y = w = h = 0;
        record.set_left(uint16_t(x));
        record.set_top(uint16_t(y));
        record.set_width(uint16_t(w));
        record.set_height(uint16_t(h));
        // Without a graphic control extension the delay is 0 whatever the decoder left in `delay`.
        record.set_delay(gf.hasControl ? uint16_t(gf.delay) : 0);
        record.set_restore_background(gf.disposal == 2 /* restore to background */);

        // Mono packs 8 rows into each byte, so 10 x 12 pixels need 10 * 2 = 20 bytes; 8-bit uses
        // one byte per pixel and the other modes two.
        const uint64_t bytes = mode == COLOUR_MODE_MONO ? uint64_t(w) * uint64_t((h + 7) / 8)
                                                        : uint64_t(w) * uint64_t(h) * (mode == COLOUR_MODE_8BIT ? 1 : 2);
        // The total runs across all frames and is checked before any pixels are converted, so an
        // oversized animation fails early.
        total += bytes;
        if (total > importlimits::MaxGraphicData)
            throw EVylaError(QStringLiteral("The animation needs more than 128 MB of graphic data."));

        // The source rectangle in the frame's own pixels.
        const QRect source(int(left - gf.left), int(top - gf.top), int(right - left), int(bottom - top));
        byte_v_t data;
        data.reserve(size_t(bytes));
        QImage picture; // w x h: Indexed8 (the frame's colours) or RGB
        if (drawn) {
            const QImage indexed = IndexedFrame(gf);
            // Unscaled, s is 1 and the frame's own indices are cropped directly, keeping its
            // palette.
            if (!scaleDown) {
                picture = indexed.copy(source.x(), source.y(), int(w), int(h));
            } else {
                // Scaled, the area average produces RGB; colour modes map it back to the frame's
                // colours with MapToPalette, while mono keeps RGB for the black-and-white
                // reduction.
                const QImage averaged =
                    AreaAverageScale(indexed, source, QSize(int(w), int(h))).convertToFormat(QImage::Format_RGB888);
                picture = mode == COLOUR_MODE_MONO ? averaged : MapToPalette(averaged, gf.colours, 0);
            }
            if (picture.isNull())
                throw std::bad_alloc();
        }

        // The black-and-white image is stored page by page: each page of 8 rows becomes w bytes
        // from CreatePageData, appended in page order.
        if (mode == COLOUR_MODE_MONO) {
            if (drawn) {
                const QImage bw = ReduceToBlackAndWhite(picture.convertToFormat(QImage::Format_RGB888), dither);
                const QImage bw32 = bw.convertToFormat(QImage::Format_RGB32);
                std::vector<uint8_t> buffer(static_cast<size_t>(w));
                for (int p = 0; p < int((h + 7) / 8); ++p) {
                    TDraw::CreatePageData(&bw32, 0x000000, p, buffer.data(), int(w));
                    data.insert(data.end(), buffer.begin(), buffer.end());
                }
            }
        } else {
            // A 1 x 1 image only carries the frame's colour table so Create16bitPalette can read
            // it.
            QImage tableHolder = Allocated(1, 1, QImage::Format_Indexed8);
            tableHolder.setColorTable(gf.colours);
            palette_16bit_t palette;
            Create16bitPalette(tableHolder, palette, 0, false);
            uint32_t transparentColor = 0;
            // The transparent entry's 16-bit value is moved in steps of 8 until no other entry
            // shares it, so that value stands for that index alone; it moves down from values
            // above 0x7FFF and up otherwise. The index is masked to 0..255.
            if (record.transparent()) {
                const int t = gf.transparentIndex & 0xFF;
                const int step = palette.colour(t) > 0x7FFF ? -8 : 8;
                while (!IsUniquePaletteColor(palette, t))
                    palette.set_colour(t, uint16_t(palette.colour(t) + step));
                // 8-bit mode stores the transparent index, the 16-bit mode its colour value.
                transparentColor = mode == COLOUR_MODE_8BIT ? uint32_t(t) : palette.colour(t);
            }
            record.set_transparent_color(transparentColor);
            // The first frame's palette, after the transparency adjustment, is the reference; any
            // later difference disables palette sharing.
            if (graphic.frames.empty())
                First = palette;
            else if (!(palette == First))
                palettesEqual = false;
            // 16-bit pixels are written low byte first.
            for (int row = 0; drawn && row < h; ++row) {
                const uchar *line = picture.constScanLine(row);
                for (int col = 0; col < w; ++col) {
                    if (mode == COLOUR_MODE_8BIT) {
                        data.push_back(line[col]);
                    } else {
                        const uint16_t v = palette.colour(line[col]);
                        data.push_back(uint8_t(v));
                        data.push_back(uint8_t(v >> 8));
                    }
                }
            }
            // In 8-bit mode palettes grow in step with frames, so frame n (from 0) points to
            // palette n + 1.
            if (mode == COLOUR_MODE_8BIT) {
                graphic.palettes.push_back(palette);
                record.set_palette_pointer(uint32_t(graphic.frames.size() + 1));
            }
        }
        // Record and bitmap are pushed together, keeping frames[i] and bitmaps[i] paired.
        graphic.frames.push_back(record);
        graphic.bitmaps.push_back(std::move(data));
    }

    palette_16bit_t First;
};

} // namespace

// Scans all 256 entries, skipping only the slot of the index masked to 0..255.
bool IsUniquePaletteColor(const palette_16bit_t &palette, int index)
{
    const uint16_t value = palette.colour(index);
    for (int j = 0; j < 256; ++j)
        if (j != (index & 0xFF) && palette.colour(j) == value)
            return false;
    return true;
}

bool LoadGifFrames(const QString &fileName, graphic_qkt52xx_t &graphic, TSelectionRect &selection, bool &scaleDown,
                   int colourMode, int dither, int32_t &gifWidth, int32_t &gifHeight, int32_t targetWidth,
                   int32_t targetHeight, int32_t displayWidth, int32_t displayHeight)
{
    QString error;
    try {
        // The colour mode is checked before the file is opened, since every later step branches on
        // it.
        if (colourMode < COLOUR_MODE_MONO || colourMode > COLOUR_MODE_RGB565)
            throw EVylaError(QStringLiteral("Invalid colour mode %1.").arg(colourMode));
        TGifDecoder decoder;
        decoder.Open(fileName);
        gifWidth = decoder.ScreenWidth();
        gifHeight = decoder.ScreenHeight();

        TGifLoad load;
        load.mode = colourMode;
        load.dither = dither;
        // A target side of 0 takes the display's side.
        load.tw = targetWidth == 0 ? displayWidth : targetWidth;
        load.th = targetHeight == 0 ? displayHeight : targetHeight;
        // The selection is fitted on a copy and written back only on success.
        TSelectionRect sel = selection;
        int32_t sw = 0, sh = 0;
        bool scale = false;
        FitSelection(sel, gifWidth, gifHeight, sw, sh, scale, targetWidth, targetHeight, displayWidth, displayHeight);
        int64_t gw, gh;
        if (scale) {
            // The side that limits the fit decides the scale: for a 400 x 100 selection and a 128
            // x 64 target, 4 > 2, so s = 400/128 = 3.125, giving 128 x 32.
            load.s = double(sw) / double(sh) > double(load.tw) / double(load.th) ? double(sw) / load.tw
                                                                                  : double(sh) / load.th;
            // A sliver of a selection still gives a pixel.
            gw = std::clamp<int64_t>(Round(sw / load.s), sw > 0 ? 1 : 0, load.tw);
            gh = std::clamp<int64_t>(Round(sh / load.s), sh > 0 ? 1 : 0, load.th);
        } else {
            // Without scaling the graphic is the selection cropped to the target.
            gw = std::min<int64_t>(load.tw, sw);
            gh = std::min<int64_t>(load.th, sh);
        }
        load.scaleDown = scale;
        load.L = sel.left;
        load.T = sel.top;
        load.R = int64_t(sel.left) + sw;
        load.B = int64_t(sel.top) + sh;

        // The lists are rebuilt from the file while every other field of the caller's record is
        // kept.
        load.graphic = graphic;
        graphic_qkt52xx_t &g = load.graphic;
        g.frames.clear();
        g.bitmaps.clear();
        g.palettes.clear();
        // Repetitions stay 0 unless a frame brings a loop count.
        g.animation.set_repetitions(0);

        int total = 0;
        bool stopped = false;
        TGifFrame frame;
        // After a zero-size frame, later frames are still read without decoding, so the frame
        // total and a later loop count are still found.
        while (decoder.Next(frame, !stopped)) {
            ++total;
            if (frame.hasLoopCount)
                g.animation.set_repetitions(uint16_t(frame.loopCount));
            if (stopped)
                continue;
            if (frame.width == 0 || frame.height == 0) {
                stopped = true; // this frame and every later one are dropped
                continue;
            }
            load.AddFrame(frame);
        }
        // A file whose first frame has zero size also ends here, because it stops all frames.
        if (g.frames.empty())
            throw EVylaError(QStringLiteral("The file contains no image."));
        // All 8-bit frames matched, so one palette remains and every frame points to it.
        if (colourMode == COLOUR_MODE_8BIT && load.palettesEqual) {
            g.palettes.resize(1);
            for (frame_qkt52xx_t &f : g.frames)
                f.set_palette_pointer(1);
        }
        // Three flag bits, the transparent and disabled ones among them, are cleared before the
        // import's own fields are set.
        uint8_t flags = uint8_t(g.entry.flags() & ~(0x02 | GRAPHIC_TRANSPARENT | GRAPHIC_DISABLED));
        g.entry.set_flags(flags);
        // Animated counts every frame in the file, including those dropped after a zero-size
        // frame.
        g.entry.set_animated(total >= 2);
        g.entry.set_colour_mode(colourMode);
        g.entry.set_width(uint16_t(gw));
        g.entry.set_height(uint16_t(gh));
        g.entry.set_palette_pointer(colourMode == COLOUR_MODE_8BIT ? 1 : 0);
        g.animation.set_frame_count(uint16_t(g.frames.size()));
        // The entry's transparency follows the first frame.
        g.entry.set_transparent(g.frames[0].transparent());
        g.entry.set_transparent_color(g.frames[0].transparent_color());

        graphic = std::move(g);
        selection = sel;
        scaleDown = scale;
        return true;
    } catch (...) {
        // The text comes from the caught exception, with the damaged-data text passed for
        // FailureReason to use.
        error = importlimits::FailureReason(std::current_exception(), QStringLiteral("The file holds damaged GIF data."));
    }
    ShowMsgBox(QStringLiteral("Error in loading GIF file\fFile name: '%1':\n\nError: %2")
                   .arg(fileName.toHtmlEscaped(), error.toHtmlEscaped()),
               MB_OK | MB_ICONHAND);
    return false;
}
