/*
 * Loads a picture file for the import preview. GIF files go through LoadGifFrames and show their
 * first frame on a white canvas, ".vyi" files through the project's image reader, and other kinds
 * are decoded by the PNG helpers or Qt inside a cancellable picture step. Decoding checks file
 * size, header size and completeness before pixels are allocated, then normalises the result to
 * Indexed8, RGB888 or ARGB32. LoadImageFile clears the selection and display image first and sets
 * the preview picture, its size, file name and display image only on success; a failure shows its
 * reason unless quiet.
 */
#include "graphics/import/GraphicFileReader.h"

#include "foundation/Error.h"
#include "foundation/UserInteraction.h"
#include "graphics/draw/AColors.h"
#include "graphics/draw/Draw.h"
#include "graphics/files/ImageFileReader.h"
#include "graphics/files/ImportLimits.h"
#include "graphics/import/GifFrames.h"
#include "graphics/import/PictureChecks.h"
#include "graphics/import/PictureWork.h"
#include "graphics/import/PngDecoder.h"
#include "graphics/import/TempFileNames.h"
#include "graphics/import/Transparency.h"
#include "project/EEProm.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <new>
#include <optional>

namespace {

void SetAllocationLimitOnce()
{
    // The static initialiser runs once, even with several threads, so the process-wide reader
    // limit is set a single time.
    static const bool done = [] {
        QImageReader::setAllocationLimit(importlimits::ReaderAllocationLimitMB);
        return true;
    }();
    (void)done;
}

[[noreturn]] void Truncated() { throw EVylaError(QStringLiteral("The file is truncated.")); }

// Hands the bytes to a decoder piece by piece as it asks for them, so that
// the step shows how far the decoder got and stops it once cancelled.
class TWatchedBuffer final : public QBuffer {
public:
    explicit TWatchedBuffer(TPictureWork *work) : work_(work) {}

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Returning -1 makes the reader's read fail, which stops the decoder once the step is
        // cancelled.
        if (work_ != nullptr && work_->Cancelled())
            return -1;
        const qint64 n = QBuffer::readData(data, maxSize);
        // Progress is the position after this read against the whole buffer.
        if (work_ != nullptr && n > 0)
            work_->Progress(pos() + n, size());
        return n;
    }

private:
    TPictureWork *work_;
};

QByteArray ReadWhole(const QString &path, TPictureWork *work = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EVylaError(QStringLiteral("The file cannot be opened (%1).").arg(file.errorString()));
    // A picture file beyond what any allowed picture needs is refused
    // before it is read into memory.
    const qint64 size = file.size();
    // The 1 GiB cap is checked before the buffer is allocated.
    if (size > qint64(1) << 30)
        throw EVylaError(QStringLiteral("The file is too large."));
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 done = 0;
    // Reading in 4 MiB pieces lets progress and cancellation be checked between pieces.
    constexpr qint64 piece = qint64(4) << 20;
    while (done < size) {
        // Cancelled, an empty array is returned; the caller tests Cancelled rather than the bytes.
        if (work != nullptr && work->Cancelled())
            return {};
        const qint64 n = file.read(bytes.data() + done, std::min(piece, size - done));
        // A read of 0 before the end means the file shrank or failed while being read.
        if (n <= 0)
            throw EVylaError(QStringLiteral("The file cannot be read (%1).").arg(file.errorString()));
        done += n;
        if (work != nullptr)
            work->Progress(done, size);
    }
    return bytes;
}

// Decodes with Qt after the size in the header passed the limits and the
// file passed `complete` (a picture cut short decodes without an error).
QImage Decode(const QByteArray &bytes, const QByteArray &format, bool (*complete)(const QByteArray &) = nullptr,
             TPictureWork *work = nullptr)
{
    SetAllocationLimitOnce();
    // The reader finds a PNG by its content whatever the file's name, and
    // its allocation limit covers pixels only: a chunk that claims more
    // bytes than follow is refused before the decoder sizes a buffer by it.
    if (IsPngData(bytes) && !PngChunksComplete(bytes))
        Truncated();
    TWatchedBuffer buffer(work);
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Orientation tags are not applied, so pixels stay as stored and the header size matches the
    // result.
    reader.setAutoTransform(false);
    if (!reader.canRead())
        throw EVylaError(QStringLiteral("The file is not a picture of a known kind, or it is damaged."));
    const QSize size = reader.size();
    // A header without a size passes here; the decoded size is checked below.
    if (size.isValid() && !importlimits::PictureSizeAllowed(size.width(), size.height()))
        throw EVylaError(
            QStringLiteral("The picture is too large (%1 x %2 pixel, at most 16384 x 16384 and 64 megapixels).")
                .arg(size.width())
                .arg(size.height()));
    if (complete != nullptr && !complete(bytes))
        Truncated();
    QImage image = reader.read();
    if (image.isNull())
        throw EVylaError(QStringLiteral("The picture is damaged or cannot be decoded."));
    // Checked again because some headers give no size before decoding.
    if (!importlimits::PictureSizeAllowed(image.width(), image.height()))
        throw EVylaError(QStringLiteral("The picture is too large (%1 x %2 pixel, at most 16384 x 16384 and 64 megapixels).")
                             .arg(image.width())
                             .arg(image.height()));
    return image;
}

// Composites any alpha over white into RGB888; a null input gives a null result without throwing.
QImage OnWhite(const QImage &image)
{
    QImage out(image.size(), QImage::Format_RGB888);
    if (out.isNull() && !image.isNull())
        throw std::bad_alloc();
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, image);
    painter.end();
    return out;
}

// A 24-bit or 32-bit picture as the import takes it: 32 bits when it
// has alpha, 24 bits otherwise; palette pictures stay as they are.
// 32-bit pixels without alpha to 24 bits, one row at a time (Qt's own
// conversion of this pair takes seconds on a large photo).
QImage Rgb32To888(const QImage &image)
{
    QImage out = AllocateLargeImage(image.width(), image.height(), QImage::Format_RGB888);
    if (out.isNull())
        throw std::bad_alloc();
    // Copies red, green and blue bytes directly, dropping the unused fourth byte.
    for (int y = 0; y < image.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        uchar *o = out.scanLine(y);
        for (int x = 0; x < image.width(); ++x, o += 3) {
            o[0] = uchar(qRed(in[x]));
            o[1] = uchar(qGreen(in[x]));
            o[2] = uchar(qBlue(in[x]));
        }
    }
    return out;
}

// Converted in place where Qt can: a large photo is not held twice.
QImage Normalised(QImage image)
{
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_RGB888)
        return image;
    if (image.format() == QImage::Format_RGB32)
        return Rgb32To888(image);
    // Palette depths of 8 bits or less become Indexed8, alpha becomes ARGB32 and the rest RGB888:
    // a 1-bit image becomes Indexed8, a 16-bit one RGB888.
    const QImage::Format format = image.depth() <= 8      ? QImage::Format_Indexed8
                                  : image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                            : QImage::Format_RGB888;
    image.convertTo(format);
    // A conversion that yields a null image or another format is treated as failed allocation.
    if (image.isNull() || image.format() != format)
        throw std::bad_alloc();
    return image;
}

// Reads and decodes a PNG, JPEG, BMP or other file Qt reads; the part of
// the import that may take seconds, and so runs as a picture step.
TSourcePicture DecodeFile(const QString &path, const QString &ext, bool forDisplay, TPictureWork *work)
{
    TSourcePicture picture;
    if (work != nullptr)
        work->SetPart(0, 150);
    const QByteArray bytes = ReadWhole(path, work);
    if (work != nullptr) {
        if (work->Cancelled())
            return picture;
        work->SetPart(150, 950);
    }
    if (ext == QLatin1String("png")) {
        // PngToBitmap handles the PNGs it can; when it declines, the colour decoder is tried and
        // then Qt.
        if (!PngToBitmap(bytes, forDisplay, picture)) {
            // Colour pictures, photos mostly, decode straight into the
            // import's formats; the other kinds through Qt.
            QImage image;
            // DecodeColourPng returns true with a null image when cancelled.
            if (!DecodeColourPng(bytes, image, work))
                image = Decode(bytes, "png", nullptr, work);
            else if (image.isNull())
                return picture; // cancelled
            // For display, pictures with alpha are flattened onto white; otherwise they are
            // normalised.
            picture.image = forDisplay && image.hasAlphaChannel() ? OnWhite(image) : Normalised(std::move(image));
        }
    } else if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) {
        picture.image = Normalised(Decode(bytes, "jpeg", JpegIsComplete, work));
    } else {
        int64_t w = 0, h = 0;
        // A BMP header's size is checked before Qt decodes it.
        if (BmpHeaderSize(bytes, w, h) && !importlimits::PictureSizeAllowed(w, h))
            throw EVylaError(QStringLiteral("The picture is too large (%1 x %2 pixel, at most 16384 x 16384 "
                                            "and 64 megapixels).")
                                 .arg(w)
                                 .arg(h));
        QImage image = Decode(bytes, ext.toLatin1(), BmpIsComplete, work);
        // Small palette bitmaps arrive as 8-bit palette pictures; a
        // temporary file keeps what it holds.
        if (IsTempFileName(path) && image.format() == QImage::Format_Indexed8)
            picture.image = std::move(image);
        else
            picture.image = Normalised(std::move(image));
    }
    // Marks this part as finished.
    if (work != nullptr)
        work->Progress(1, 1);
    return picture;
}

} // namespace

// Palette entries equal to the transparent colour, red and blue swapped and full alpha, turn
// white; then the image is fitted into side x side keeping aspect, so 800 x 400 with side 200
// becomes 200 x 100, and returned as RGB32.
QImage TGraphicFileReader::MakeDisplayImage(const TSourcePicture &source, int side)
{
    QImage image = source.image;
    if (image.isNull())
        return image;
    if (source.transparent && image.format() == QImage::Format_Indexed8) {
        const QRgb transparent = 0xFF000000u | TAColors::SwapRedBlue(source.transparentColor);
        QList<QRgb> table = image.colorTable();
        for (QRgb &entry : table)
            if (entry == transparent)
                entry = qRgb(255, 255, 255);
        image.setColorTable(table);
    }
    if (side > 0 && (image.width() > side || image.height() > side))
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (image.hasAlphaChannel())
        return OnWhite(image).convertToFormat(QImage::Format_RGB32);
    return image.convertToFormat(QImage::Format_RGB32);
}

TGraphicFileReader::TGraphicFileReader(TEEProm &project)
    : Project(project)
{
}

// Clears the file name too, so a failed load leaves no stale name beside the reset selection.
void TGraphicFileReader::ResetSelection()
{
    SelectionX = 0;
    SelectionY = 0;
    SelectionWidth = -1;
    SelectionHeight = -1;
    PreviewScale = 1.0;
    ImageFileName.clear();
    CropAllowed = true;
}

bool TGraphicFileReader::LoadImageFile(const QString &path, bool quiet, bool forDisplay)
{
    // Reset first, so any failure leaves no old selection, name or display image behind.
    ResetSelection();
    DisplayImage = QImage();
    // Every failure returns false; the box is skipped only when quiet.
    auto fail = [&](const QString &text) {
        if (!quiet)
            ShowMsgBox(text, MB_OK | MB_ICONHAND);
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("No graphics file specified."));
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("Graphics file does not exist.\fSelected file: '%1'").arg(path.toHtmlEscaped()));
    const QString ext = info.suffix().toLower();
    // The wait cursor is shown only for interactive loads and is reset before an error box.
    std::optional<TWaitCursor> cursor;
    if (!quiet)
        cursor.emplace();

    QString error;
    try {
        TSourcePicture picture;
        QImage displayImage;
        if (ext == QLatin1String("gif")) {
            graphic_qkt52xx_t record;
            TSelectionRect selection;
            bool scaleDown = false;
            int32_t w = 0, h = 0;
            // 8-bit mode without dither; targets of 65536 exceed any 16-bit GIF side, so they do
            // not limit the frame. LoadGifFrames shows its own error box, also when quiet.
            if (!LoadGifFrames(path, record, selection, scaleDown, COLOUR_MODE_8BIT, 0, w, h, 65536, 65536, 0, 0))
                return false;
            // The canvas has the GIF's screen size and starts white.
            QImage canvas(w, h, QImage::Format_RGB888);
            if (canvas.isNull() && w > 0 && h > 0)
                throw std::bad_alloc();
            canvas.fill(Qt::white);
            const frame_qkt52xx_t &f = record.frames.at(0);
            if (f.width() > 0 && f.height() > 0) {
                const TFrameBitmap frame = TDraw::WriteBitmap(record, 0, f.width(), f.height());
                const QImage rgb = frame.bitmap.convertToFormat(QImage::Format_RGB32);
                // Pixels of the transparent colour are left white, only when the bitmap and the
                // frame or entry are marked transparent.
                const bool skip = frame.transparent && (f.transparent() || record.entry.transparent());
                // Bounds stop frame pixels beyond the screen size from being written.
                for (int y = 0; y < rgb.height() && f.top() + y < h; ++y)
                    for (int x = 0; x < rgb.width() && f.left() + x < w; ++x) {
                        const QRgb p = rgb.pixel(x, y);
                        if (!(skip && (p & 0xFFFFFF) == (frame.transparentColor & 0xFFFFFF)))
                            canvas.setPixel(f.left() + x, f.top() + y, p);
                    }
            }
            picture.image = canvas;
        } else if (ext == QLatin1String("vyi")) {
            graphic_qkt52xx_t record;
            // The global reader, not this member, loads the record.
            if (!::LoadImageFile(Project, path, record))
                return false;
            if (record.frames.empty()) {
                if (!quiet)
                    ShowMsgBox(QStringLiteral("Found invalid data in graphic file"), MB_OK | MB_ICONHAND);
                return false;
            }
            const frame_qkt52xx_t &f = record.frames[0];
            picture.image = TDraw::WriteBitmap(record, 0, f.width(), f.height()).bitmap;
            // Cropping is disabled for ".vyi" pictures.
            CropAllowed = false;
        } else {
            auto work = std::make_shared<TPictureWork>();
            // Shared pointers keep the work state and results alive for the step's copy of the
            // lambda.
            auto decoded = std::make_shared<std::pair<TSourcePicture, QImage>>();
            const bool display = forDisplay;
            const int side = DisplaySide;
            if (!RunPictureWork(QStringLiteral("Reading picture"), work, [work, decoded, path, ext, display, side] {
                    decoded->first = DecodeFile(path, ext, display, work.get());
                    if (side > 0 && !work->Cancelled())
                        decoded->second = MakeDisplayImage(decoded->first, side);
                }))
                return false; // cancelled: nothing to say, nothing changed
            picture = std::move(decoded->first);
            displayImage = std::move(decoded->second);
        }
        // GIF and ".vyi" pictures, and steps without a side, get their display image here.
        if (DisplaySide > 0 && displayImage.isNull())
            displayImage = MakeDisplayImage(picture, DisplaySide);
        DisplayImage = std::move(displayImage);
        ReadForDisplay = forDisplay;
        PreviewImage = std::move(picture);
        ImageWidth = PreviewImage.image.width();
        ImageHeight = PreviewImage.image.height();
        ImageFileName = path;
        return true;
    } catch (...) {
        error = importlimits::FailureReason(std::current_exception(), QStringLiteral("The file is damaged."));
    }
    // The cursor goes before the message so the box does not show it.
    cursor.reset();
    return fail(QStringLiteral("Error in loading image file.\fFile '%1'\n%2").arg(path.toHtmlEscaped(), error.toHtmlEscaped()));
}
