#pragma once
// PNG pictures decoded with libpng from a file's bytes in memory, for the
// two kinds the import reads itself: palette pictures as their indices (the
// transparency rules need them) and colour pictures straight into the
// formats the import converts from. Every chunk's length is checked against
// the bytes that are there before libpng sees the file, and libpng
// allocates no chunk beyond the import's limit.
#include <QByteArray>
#include <QImage>
#include <QList>

#include <cstdint>
#include <vector>

class TPictureWork;

struct TPngIndices {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> indices; // one byte a pixel, rows without padding
    QList<QRgb> colours;
};

// The indices and the palette of a palette PNG; false when the PNG is of
// another colour type. A damaged file raises EVylaError.
bool DecodePngIndices(const QByteArray &bytes, TPngIndices &out);

// An RGB PNG (8 or 16 bits a sample, any interlace) as Format_RGB888, or as
// Format_ARGB32 when it has an alpha channel or a transparency chunk; false
// when the PNG is of another colour type (Qt's reader takes it). A damaged
// file raises EVylaError. Rows are decoded one at a time, reporting to
// `work` and stopping (with an empty image) once it is cancelled.
bool DecodeColourPng(const QByteArray &bytes, QImage &out, TPictureWork *work);

// A picture of the size and format, its pixels in large memory pages when
// it is big enough for that to matter.
QImage AllocateLargeImage(int width, int height, QImage::Format format);
