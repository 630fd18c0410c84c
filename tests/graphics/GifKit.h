/*
 * Builds GIF files for the tests from plain specs through giflib's encoder. TGifSpec gives the
 * logical screen and an optional global table, and each TFrameSpec gives one image. Before an
 * image, an optional NETSCAPE loop extension is written, then an optional graphic control
 * extension, then the image descriptor with its optional local table. WriteGif stops writing
 * frames after the first refused call but still closes the file, and reports any refusal as a test
 * failure.
 */
#pragma once
// GIF files made by the tests with giflib's encoder: screen, global or
// local colour tables, graphic control and NETSCAPE extensions, interlaced
// frames and empty ones.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGui/qrgb.h>

#include <gif_lib.h>

#include <gtest/gtest.h>

#include <vector>

namespace giftest {

struct TFrameSpec {
    // The default frame is 1 x 1 at the origin, with no table, extensions or interlace.
    TFrameSpec() = default;
    TFrameSpec(int l, int t, int w, int h, std::vector<uint8_t> pixels = {})
        : left(l), top(t), width(w), height(h), indices(std::move(pixels))
    {
    }
    int left = 0, top = 0, width = 1, height = 1;
    std::vector<uint8_t> indices;   // width x height; empty: all 0
    std::vector<QRgb> localColours; // empty: the global table
    int transparentIndex = -1;
    int delay = 0;
    int disposal = 0;
    bool interlace = false;
    // The count is written low byte first, so 3 becomes {1, 3, 0}; only 0 to 65535 fit.
    int loopCount = -1; // a NETSCAPE extension before this frame
};

struct TGifSpec {
    int width = 1, height = 1;
    std::vector<QRgb> globalColours; // empty: none
    std::vector<TFrameSpec> frames;
};

// The table size starts at 2 and doubles until it holds every colour (3 colours give 4, 17 give
// 32), and the padding entries are black. The caller frees the returned map.
inline ColorMapObject *MakeMap(const std::vector<QRgb> &colours)
{
    int n = 2;
    while (n < int(colours.size()))
        n *= 2;
    std::vector<GifColorType> c(size_t(n), GifColorType{0, 0, 0});
    for (size_t i = 0; i < colours.size(); ++i)
        c[i] = GifColorType{GifByteType(qRed(colours[i])), GifByteType(qGreen(colours[i])), GifByteType(qBlue(colours[i]))};
    return GifMakeMapObject(n, c.data());
}

// Writes the GIF; false (with a test failure) when giflib refuses.
inline bool WriteGif(const QString &path, const TGifSpec &spec)
{
    int error = 0;
    GifFileType *gif = EGifOpenFileName(path.toLocal8Bit().constData(), false, &error);
    if (gif == nullptr) {
        ADD_FAILURE() << "EGifOpenFileName " << error;
        return false;
    }
    EGifSetGifVersion(gif, true);
    ColorMapObject *global = spec.globalColours.empty() ? nullptr : MakeMap(spec.globalColours);
    // The screen is given colour resolution 8 and background index 0, and the global map is freed
    // right after it is written.
    bool ok = EGifPutScreenDesc(gif, spec.width, spec.height, 8, 0, global) == GIF_OK;
    GifFreeMapObject(global);
    // ok is chained with &&, so after a failure the loop stops and no further giflib calls are
    // made.
    for (const TFrameSpec &f : spec.frames) {
        if (!ok)
            break;
        if (f.loopCount >= 0) {
            const GifByteType loop[3] = {1, GifByteType(f.loopCount & 0xFF), GifByteType(f.loopCount >> 8)};
            ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
                 EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
                 EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
        }
        // A graphic control extension is written only when transparency, delay or disposal is set.
        if (f.transparentIndex >= 0 || f.delay != 0 || f.disposal != 0) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = f.disposal;
            gcb.UserInputFlag = false;
            gcb.DelayTime = f.delay;
            gcb.TransparentColor = f.transparentIndex >= 0 ? f.transparentIndex : NO_TRANSPARENT_COLOR;
            GifByteType ext[4];
            const size_t n = EGifGCBToExtension(&gcb, ext);
            ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext) == GIF_OK;
        }
        ColorMapObject *local = f.localColours.empty() ? nullptr : MakeMap(f.localColours);
        ok = ok && EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local) == GIF_OK;
        GifFreeMapObject(local);
        std::vector<uint8_t> pixels = f.indices;
        // Padding to width x height plus one reads missing indices as 0 and keeps data() valid for
        // a 0 x 0 frame.
        pixels.resize(size_t(f.width) * size_t(f.height) + 1, 0);
        if (f.width == 0 || f.height == 0) {
            ok = ok && EGifPutLine(gif, pixels.data(), 0) == GIF_OK;
            continue;
        }
        auto row = [&](int y) {
            ok = ok && EGifPutLine(gif, pixels.data() + size_t(y) * size_t(f.width), f.width) == GIF_OK;
        };
        if (f.interlace) {
            // Rows follow the GIF interlace passes; for height 12 the order is 0, 8, 4, 2, 6, 10,
            // 1, 3, 5, 7, 9, 11.
            const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = starts[pass]; y < f.height; y += steps[pass])
                    row(y);
        } else {
            for (int y = 0; y < f.height; ++y)
                row(y);
        }
    }
    // The file is always closed, and a failed close also counts as a refusal.
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = false;
    EXPECT_TRUE(ok) << "giflib refused the test GIF";
    return ok;
}

} // namespace giftest
