#include "graphics/import/GraphicFileReader.h"

#include "foundation/Error.h"
#include "foundation/UserInteraction.h"
#include "graphics/draw/Draw.h"
#include "graphics/files/ImageFileReader.h"
#include "graphics/import/GifFrames.h"
#include "graphics/import/ImportLimits.h"
#include "graphics/import/PictureChecks.h"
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
    static const bool done = [] {
        QImageReader::setAllocationLimit(importlimits::ReaderAllocationLimitMB);
        return true;
    }();
    (void)done;
}

[[noreturn]] void Truncated() { throw EVylaError(QStringLiteral("The file is truncated.")); }

QByteArray ReadWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EVylaError(QStringLiteral("The file cannot be opened (%1).").arg(file.errorString()));
    // A picture file beyond what any allowed picture needs is refused
    // before it is read into memory.
    if (file.size() > qint64(1) << 30)
        throw EVylaError(QStringLiteral("The file is too large."));
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        throw EVylaError(QStringLiteral("The file cannot be read (%1).").arg(file.errorString()));
    return bytes;
}

// Decodes with Qt after the size in the header passed the limits and the
// file passed `complete` (a picture cut short decodes without an error).
QImage Decode(const QByteArray &bytes, const QByteArray &format, bool (*complete)(const QByteArray &) = nullptr)
{
    SetAllocationLimitOnce();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    if (!reader.canRead())
        throw EVylaError(QStringLiteral("The file is not a picture of a known kind, or it is damaged."));
    const QSize size = reader.size();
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
    if (!importlimits::PictureSizeAllowed(image.width(), image.height()))
        throw EVylaError(QStringLiteral("The picture is too large (%1 x %2 pixel, at most 16384 x 16384 and 64 megapixels).")
                             .arg(image.width())
                             .arg(image.height()));
    return image;
}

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
QImage Normalised(const QImage &image)
{
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_RGB888)
        return image;
    if (image.depth() <= 8)
        return image.convertToFormat(QImage::Format_Indexed8);
    return image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32)
                                   : image.convertToFormat(QImage::Format_RGB888);
}

} // namespace

TGraphicFileReader::TGraphicFileReader(TEEProm &project)
    : Project(project)
{
}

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
    ResetSelection();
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
    std::optional<TWaitCursor> cursor;
    if (!quiet)
        cursor.emplace();

    QString error;
    try {
        TSourcePicture picture;
        if (ext == QLatin1String("gif")) {
            graphic_qkt52xx_t record;
            TSelectionRect selection;
            bool scaleDown = false;
            int32_t w = 0, h = 0;
            if (!LoadGifFrames(path, record, selection, scaleDown, COLOUR_MODE_8BIT, 0, w, h, 65536, 65536, 0, 0))
                return false;
            QImage canvas(w, h, QImage::Format_RGB888);
            if (canvas.isNull() && w > 0 && h > 0)
                throw std::bad_alloc();
            canvas.fill(Qt::white);
            const frame_qkt52xx_t &f = record.frames.at(0);
            if (f.width() > 0 && f.height() > 0) {
                const TFrameBitmap frame = TDraw::WriteBitmap(record, 0, f.width(), f.height());
                const QImage rgb = frame.bitmap.convertToFormat(QImage::Format_RGB32);
                const bool skip = frame.transparent && (f.transparent() || record.entry.transparent());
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
            if (!::LoadImageFile(Project, path, record))
                return false;
            if (record.frames.empty()) {
                if (!quiet)
                    ShowMsgBox(QStringLiteral("Found invalid data in graphic file"), MB_OK | MB_ICONHAND);
                return false;
            }
            const frame_qkt52xx_t &f = record.frames[0];
            picture.image = TDraw::WriteBitmap(record, 0, f.width(), f.height()).bitmap;
            CropAllowed = false;
        } else if (ext == QLatin1String("png")) {
            const QByteArray bytes = ReadWhole(path);
            if (PngToBitmap(bytes, forDisplay, picture)) {
                // the indexed picture with its transparent colour
            } else {
                const QImage image = Decode(bytes, "png");
                picture.image = forDisplay && image.hasAlphaChannel() ? OnWhite(image) : Normalised(image);
            }
        } else if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) {
            const QByteArray bytes = ReadWhole(path);
            picture.image = Normalised(Decode(bytes, "jpeg", JpegIsComplete));
        } else {
            const QByteArray bytes = ReadWhole(path);
            int64_t w = 0, h = 0;
            if (BmpHeaderSize(bytes, w, h) && !importlimits::PictureSizeAllowed(w, h))
                throw EVylaError(QStringLiteral("The picture is too large (%1 x %2 pixel, at most 16384 x 16384 "
                                                "and 64 megapixels).")
                                     .arg(w)
                                     .arg(h));
            const QImage image = Decode(bytes, ext.toLatin1(), BmpIsComplete);
            // Small palette bitmaps arrive as 8-bit palette pictures; a
            // temporary file keeps what it holds.
            if (IsTempFileName(path))
                picture.image = image.format() == QImage::Format_Indexed8 ? image : Normalised(image);
            else
                picture.image = Normalised(image);
        }
        PreviewImage = std::move(picture);
        ImageWidth = PreviewImage.image.width();
        ImageHeight = PreviewImage.image.height();
        ImageFileName = path;
        return true;
    } catch (...) {
        error = importlimits::FailureReason(std::current_exception(), QStringLiteral("The file is damaged."));
    }
    cursor.reset();
    return fail(QStringLiteral("Error in loading image file.\fFile '%1'\n%2").arg(path.toHtmlEscaped(), error.toHtmlEscaped()));
}
