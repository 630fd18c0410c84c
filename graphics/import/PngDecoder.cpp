#include "graphics/import/PngDecoder.h"

#include "foundation/Error.h"
#include "graphics/files/ImportLimits.h"
#include "graphics/import/PictureChecks.h"
#include "graphics/import/PictureWork.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <sys/mman.h>
#include <algorithm>
#include <cstring>
#include <new>

namespace {

struct TPngSource {
    const QByteArray *bytes;
    size_t pos;
};

void ReadPng(png_structp png, png_bytep out, png_size_t length)
{
    auto *src = static_cast<TPngSource *>(png_get_io_ptr(png));
    if (length > size_t(src->bytes->size()) - src->pos)
        png_error(png, "The file is truncated.");
    std::memcpy(out, src->bytes->constData() + src->pos, length);
    src->pos += length;
}

void PngError(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }

void PngWarning(png_structp, png_const_charp) {}

[[noreturn]] void TooLarge(uint32_t w, uint32_t h)
{
    throw EVylaError(QStringLiteral("The picture is too large (%1 x %2 pixel, at most 16384 x 16384 and 64 megapixels).")
                         .arg(w)
                         .arg(h));
}

[[noreturn]] void Damaged() { throw EVylaError(QStringLiteral("The file holds damaged PNG data.")); }

// Bytes that are no beginning of a PNG file: a file that stops within the
// signature is cut short; any other start is some other kind of file.
bool NoPngStart(const QByteArray &bytes)
{
    static const QByteArray signature = QByteArray::fromRawData("\x89PNG\r\n\x1a\n", 8);
    return bytes.size() >= signature.size() ? !bytes.startsWith(signature) : !signature.startsWith(bytes);
}

// libpng's structures over the bytes, freed on every way out. The steps
// that may jump back from libpng keep everything with a destructor outside
// themselves.
class TPngReader {
public:
    explicit TPngReader(const QByteArray &bytes) : source_{&bytes, 0}
    {
        if (NoPngStart(bytes))
            throw EVylaError(QStringLiteral("The file is not a PNG picture."));
        // libpng allocates a chunk's claimed length before it reads the chunk.
        if (!PngChunksComplete(bytes))
            throw EVylaError(QStringLiteral("The file is truncated."));
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
        if (png_ != nullptr)
            info_ = png_create_info_struct(png_);
        if (png_ == nullptr || info_ == nullptr) {
            png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
            throw std::bad_alloc();
        }
    }
    ~TPngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
    TPngReader(const TPngReader &) = delete;
    TPngReader &operator=(const TPngReader &) = delete;

    struct THeader {
        png_uint_32 width = 0, height = 0;
        int depth = 0, colourType = 0;
        bool transparencyChunk = false;
    };

    bool ReadHeader(THeader &header)
    {
        if (setjmp(png_jmpbuf(png_)))
            return false;
        png_set_read_fn(png_, &source_, ReadPng);
        png_set_chunk_malloc_max(png_, importlimits::MaxPngChunkBytes);
        png_read_info(png_, info_);
        png_get_IHDR(png_, info_, &header.width, &header.height, &header.depth, &header.colourType, nullptr, nullptr,
                     nullptr);
        header.transparencyChunk = png_get_valid(png_, info_, PNG_INFO_tRNS) != 0;
        return true;
    }

    bool PaletteOf(png_colorp &palette, int &count)
    {
        if (setjmp(png_jmpbuf(png_)))
            return false;
        count = 0;
        palette = nullptr;
        png_get_PLTE(png_, info_, &palette, &count);
        return true;
    }

    // Colour pictures: 16-bit samples scaled to 8, a transparency chunk
    // made an alpha channel, alpha pictures in the byte order of ARGB32.
    bool PrepareColour(bool alpha, int &passes)
    {
        if (setjmp(png_jmpbuf(png_)))
            return false;
        png_set_scale_16(png_);
        if (png_get_valid(png_, info_, PNG_INFO_tRNS) != 0)
            png_set_tRNS_to_alpha(png_);
        if (alpha) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            png_set_bgr(png_);
#else
            png_set_swap_alpha(png_);
#endif
        }
        passes = png_set_interlace_handling(png_);
        png_read_update_info(png_, info_);
        return true;
    }

    bool PreparePacked(int &passes)
    {
        if (setjmp(png_jmpbuf(png_)))
            return false;
        png_set_packing(png_); // 1, 2 and 4 bits: one byte a pixel
        passes = png_set_interlace_handling(png_);
        png_read_update_info(png_, info_);
        return true;
    }

    size_t RowBytes() { return png_get_rowbytes(png_, info_); }

    // Rows `from` to `to` - 1 of one pass.
    bool ReadRows(png_bytep const *rows, png_uint_32 from, png_uint_32 to)
    {
        if (setjmp(png_jmpbuf(png_)))
            return false;
        for (png_uint_32 y = from; y < to; ++y)
            png_read_row(png_, rows[y], nullptr);
        return true;
    }

private:
    TPngSource source_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

} // namespace

QImage AllocateLargeImage(int width, int height, QImage::Format format)
{
    const int bits = QImage::toPixelFormat(format).bitsPerPixel();
    const qsizetype bytesPerLine = ((qsizetype(width) * bits + 31) / 32) * 4;
    const size_t bytes = size_t(bytesPerLine) * size_t(std::max(height, 0));
    // Small pictures, and a system without large pages, as Qt makes them.
    constexpr size_t LargePage = size_t(2) << 20;
    if (width <= 0 || height <= 0 || bytes < 8 * LargePage)
        return QImage(width, height, format);
    const size_t rounded = (bytes + LargePage - 1) / LargePage * LargePage;
    void *memory = nullptr;
    if (posix_memalign(&memory, LargePage, rounded) != 0)
        return QImage(width, height, format);
    // Touching a few hundred megabytes page by page costs more than
    // decoding them on a virtual machine; large pages take that to a few
    // hundred faults. Only a hint: without them the picture is the same.
    madvise(memory, rounded, MADV_HUGEPAGE);
    return QImage(static_cast<uchar *>(memory), width, height, bytesPerLine, format, [](void *p) { std::free(p); },
                  memory);
}

bool DecodePngIndices(const QByteArray &bytes, TPngIndices &out)
{
    TPngReader reader(bytes);
    TPngReader::THeader header;
    if (!reader.ReadHeader(header))
        Damaged();
    if (header.colourType != PNG_COLOR_TYPE_PALETTE)
        return false;
    if (!importlimits::PictureSizeAllowed(header.width, header.height))
        TooLarge(header.width, header.height);
    png_colorp palette = nullptr;
    int count = 0;
    int passes = 1;
    if (!reader.PaletteOf(palette, count) || !reader.PreparePacked(passes))
        Damaged();
    for (int i = 0; i < count && i < 256; ++i)
        out.colours.push_back(qRgb(palette[i].red, palette[i].green, palette[i].blue));
    out.width = header.width;
    out.height = header.height;
    out.indices.resize(size_t(header.width) * header.height);
    std::vector<png_bytep> rows(header.height);
    for (png_uint_32 r = 0; r < header.height; ++r)
        rows[r] = out.indices.data() + size_t(r) * header.width;
    for (int pass = 0; pass < passes; ++pass)
        if (!reader.ReadRows(rows.data(), 0, header.height))
            Damaged();
    return true;
}

bool DecodeColourPng(const QByteArray &bytes, QImage &out, TPictureWork *work)
{
    TPngReader reader(bytes);
    TPngReader::THeader header;
    if (!reader.ReadHeader(header))
        Damaged();
    if (header.colourType != PNG_COLOR_TYPE_RGB && header.colourType != PNG_COLOR_TYPE_RGB_ALPHA)
        return false;
    if (!importlimits::PictureSizeAllowed(header.width, header.height))
        TooLarge(header.width, header.height);
    const bool alpha = header.colourType == PNG_COLOR_TYPE_RGB_ALPHA || header.transparencyChunk;
    int passes = 1;
    if (!reader.PrepareColour(alpha, passes))
        Damaged();
    QImage image = AllocateLargeImage(int(header.width), int(header.height),
                                      alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    if (image.isNull())
        throw std::bad_alloc();
    if (reader.RowBytes() > size_t(image.bytesPerLine()))
        Damaged();
    std::vector<png_bytep> rows(header.height);
    for (png_uint_32 r = 0; r < header.height; ++r)
        rows[r] = image.scanLine(int(r));
    // A band of rows at a time: the step shows its progress and stops soon
    // after it is cancelled.
    const png_uint_32 band = 64;
    const int64_t total = int64_t(passes) * header.height;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < header.height; y += band) {
            if (work != nullptr && work->Cancelled()) {
                out = QImage();
                return true;
            }
            if (!reader.ReadRows(rows.data(), y, std::min(header.height, y + band)))
                Damaged();
            if (work != nullptr)
                work->Progress(int64_t(pass) * header.height + y + band, total);
        }
    out = std::move(image);
    return true;
}
