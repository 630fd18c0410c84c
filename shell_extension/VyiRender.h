#pragma once
// What the desktop shows of an image file (".vyi"): the size, name and bit
// depth of its graphic and a picture of the first frame scaled into a box.
//
// File managers run this on every image file they come across, trusted or
// not: every value read from the file is checked before it is used, and a
// file that does not hold up is refused as a whole.
#include <QSize>
#include <QString>
#include <cstdint>
#include <vector>

struct TVyiInfo {
    // Of the first frame.
    uint32_t Width = 0;
    uint32_t Height = 0;
    // The graphic's name as stored (code page 1252): the thumbnailer runs
    // without the program's settings, so the user's page is not known.
    QString Title;
    // 1, 8, 16 or 24 by the graphic's colour mode.
    uint32_t BitDepth = 0;
};

// A drawn picture: rows top to bottom, each pixel 0xFFRRGGBB. Plain memory,
// so that the thumbnail program needs no graphics library of Qt's.
struct TVyiPicture {
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels;
    uint32_t At(int x, int y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)]; }
};

// The largest box a thumbnail may be asked for.
inline constexpr int MaxVyiBox = 4096;

// The size a w x h picture takes in a box with its aspect ratio kept: the
// smaller of the two ratios, sides truncated, but never below one pixel.
QSize FitVyiPicture(QSize picture, QSize box);

// Reads the image file at `path`. Without `picture` only `info` is wanted;
// with it, the first frame is drawn and scaled into `box` (both sides 1 to
// MaxVyiBox; each output pixel the average of the source pixels it covers
// when shrinking). False when the file is unreadable or, when a picture was
// asked for, cannot be drawn (24-bit colour, too large a picture); `info`
// may then be filled already, `picture` is left alone.
bool RenderVyiImage(const QString &path, TVyiInfo &info, TVyiPicture *picture = nullptr, QSize box = QSize());
