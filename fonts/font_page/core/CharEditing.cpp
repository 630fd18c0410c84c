/*
 * Holds the helpers for the character editor. They give the pixels of a straight line between two
 * points, and turn a picture into grey levels on a white canvas of the character's size. They also
 * read a character picture only as a size-limited BMP, and write a 32-bit BMP. Each file routine
 * returns false and fills `error` with a heading and a reason.
 */
#include "fonts/font_page/core/CharEditing.h"

#include "graphics/draw/Draw.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <cstdlib>

// Bresenham line including both ends, with max(dx, dy)+1 points. Example (0,0)→(3,1): error starts
// at -1, giving (0,0), (1,0), (2,1), (3,1).
std::vector<QPoint> LinePoints(QPoint a, QPoint b)
{
    std::vector<QPoint> points;
    int x = a.x(), y = a.y();
    const int dx = std::abs(b.x() - x), dy = std::abs(b.y() - y);
    const int sx = b.x() >= x ? 1 : -1, sy = b.y() >= y ? 1 : -1;
    points.reserve(size_t(std::max(dx, dy)) + 1);
    if (dx >= dy) {
        int error = 2 * dy - dx;
        for (int i = 0; i <= dx; ++i) {
            points.emplace_back(x, y);
            if (error >= 0 && i < dx) {
                y += sy;
                error -= 2 * dx;
            }
            error += 2 * dy;
            x += sx;
        }
    } else {
        int error = 2 * dx - dy;
        for (int i = 0; i <= dy; ++i) {
            points.emplace_back(x, y);
            if (error >= 0 && i < dy) {
                x += sx;
                error -= 2 * dy;
            }
            error += 2 * dx;
            y += sy;
        }
    }
    return points;
}

QImage PrepareCharImage(const QImage &picture, int bpp, int width, int height)
{
    QImage grey = picture;
    TDraw::ConvertToGrayLevels(grey, bpp);
    // Negative sizes give an empty image. Pixels outside the picture stay white.
    QImage result(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    result.fill(0xFFFFFFFF);
    // Copies only the top-left overlap of the picture and the character size.
    const int w = std::min(width, grey.width()), h = std::min(height, grey.height());
    for (int y = 0; y < h; ++y)
        std::copy_n(reinterpret_cast<const uint32_t *>(grey.constScanLine(y)), size_t(std::max(w, 0)),
                    reinterpret_cast<uint32_t *>(result.scanLine(y)));
    return result;
}

bool ReadCharBitmapFile(const QString &path, QImage &image, QString &error)
{
    // The form feed separates the heading from the reason.
    const QString heading = QStringLiteral("Unable to load character image\f");
    const QFileInfo info(path);
    if (!info.exists()) {
        error = heading + QStringLiteral("The file does not exist.");
        return false;
    }
    if (!info.isFile()) {
        error = heading + QStringLiteral("The file is not a regular file.");
        return false;
    }
    // Character pictures are Windows bitmaps. Read as nothing else: another
    // decoder found by the file's content (a PNG sizes its buffers by the
    // chunk lengths a file claims) never sees it.
    QImageReader reader(path, "bmp");
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    // The size comes from the header, so an oversized picture is refused before its pixels are
    // decoded.
    const QSize size = reader.canRead() ? reader.size() : QSize();
    if (!size.isValid()) {
        error = heading + QStringLiteral("The file holds no readable picture.");
        return false;
    }
    if (size.width() > MAX_CHAR_BITMAP_SIDE || size.height() > MAX_CHAR_BITMAP_SIDE) {
        error = heading + QStringLiteral("The picture is larger than %1 x %1 pixels.").arg(MAX_CHAR_BITMAP_SIDE);
        return false;
    }
    QImage read;
    if (!reader.read(&read) || read.isNull()) {
        error = heading + QStringLiteral("The picture cannot be read: %1.").arg(reader.errorString());
        return false;
    }
    // `image` changes only on success.
    image = read;
    return true;
}

namespace {

// Little-endian: 0x1234 is stored as bytes 0x34, 0x12.
void PutU16(QByteArray &b, int at, uint16_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void PutU32(QByteArray &b, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

} // namespace

// Writes a 14-byte file header, a 40-byte info header and uncompressed 32-bit pixels. The zero
// fill leaves the compression field at 0. With 4 bytes per pixel, rows need no padding. Example:
// 2x3 pixels give 54 + 24 = 78 bytes.
QByteArray EncodeBitmap32(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    const int headers = 14 + 40;
    const qsizetype pixels = qsizetype(w) * h * 4;
    QByteArray b(headers + pixels, '\0');
    b[0] = 'B';
    b[1] = 'M';
    PutU32(b, 2, uint32_t(headers + pixels));
    PutU32(b, 10, uint32_t(headers));
    PutU32(b, 14, 40);
    PutU32(b, 18, uint32_t(w));
    PutU32(b, 22, uint32_t(h)); // bottom-up rows
    PutU16(b, 26, 1);
    PutU16(b, 28, 32);
    PutU32(b, 34, uint32_t(pixels));
    PutU32(b, 38, 3780); // 96 dots per inch
    PutU32(b, 42, 3780);
    char *out = b.data() + headers;
    // Rows run bottom-up to match the positive height.
    for (int y = h - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const uint32_t v = line[x] & 0x00FFFFFF; // blue, green, red, 0
            for (int i = 0; i < 4; ++i)
                *out++ = char((v >> (8 * i)) & 0xFF);
        }
    }
    return b;
}

bool WriteCharBitmapFile(const QString &path, const QImage &image, QString &error)
{
    const QString heading = QStringLiteral("Unable to save character image\f");
    // QSaveFile writes to a temporary file and replaces `path` only on commit, so a failed write
    // leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = heading + file.errorString();
        return false;
    }
    const QByteArray bytes = EncodeBitmap32(image);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        error = heading + file.errorString();
        return false;
    }
    if (!file.commit()) {
        error = heading + file.errorString();
        return false;
    }
    return true;
}
