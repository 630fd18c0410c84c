// VyiPreview: the thumbnails and details of image files (".vyi") for the
// desktop's file manager, which runs it once per file:
//   VyiPreview -s <size> <input> <output>   the thumbnail as a PNG
//   VyiPreview --info <input>               title, dimensions, bit depth
//   VyiPreview --register | --unregister    the user's type and thumbnailer entries
// Exit 0 on success, 1 when the file cannot be read or drawn (or the
// registration failed), 2 for a usage error.
//
// It may run on any file of any folder the user browses, inside the
// desktop's thumbnail sandbox: it reads its input, writes its output and
// nothing else (no settings, no log, no display, no network).
#include "platform/vyi_registration/VyiRegistration.h"
#include "shell_extension/VyiRender.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QStringList>
#include <cstdio>
#include <png.h>
#include <vector>

namespace {

enum ExitCode { Success = 0, Refused = 1, UsageError = 2 };

void Complain(const QString &text)
{
    std::fprintf(stderr, "VyiPreview: %s\n", text.toLocal8Bit().constData());
}

int Usage()
{
    std::fputs("Usage: VyiPreview -s <size> <input> <output>\n"
               "       VyiPreview --info <input>\n"
               "       VyiPreview --register | --unregister\n",
               stderr);
    return UsageError;
}

void PngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto *out = static_cast<QSaveFile *>(png_get_io_ptr(png));
    if (out->write(reinterpret_cast<const char *>(data), qint64(length)) != qint64(length))
        png_error(png, "write error");
}

void PngFlush(png_structp) {}

// An 8-bit RGB PNG, encoded with libpng directly: the desktop runs this
// program once per file, and Qt's image classes would cost more to load
// than the whole picture costs to draw.
bool EncodePng(const TVyiPicture &picture, QSaveFile &out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Made before the jump point: an error jumps back past nothing to destroy.
    std::vector<png_byte> row(size_t(picture.Width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, png_uint_32(picture.Width), png_uint_32(picture.Height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.Height; ++y) {
        const uint32_t *line = picture.Pixels.data() + size_t(y) * size_t(picture.Width);
        for (int x = 0; x < picture.Width; ++x) {
            row[size_t(x) * 3] = png_byte(line[x] >> 16);
            row[size_t(x) * 3 + 1] = png_byte(line[x] >> 8);
            row[size_t(x) * 3 + 2] = png_byte(line[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The PNG replaces the output in one step: a reader never sees half a file,
// and a failed write leaves nothing behind.
bool WritePng(const TVyiPicture &picture, const QString &path)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (!EncodePng(picture, out)) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

int Thumbnail(const QString &sizeText, const QString &input, const QString &output)
{
    bool isNumber = false;
    const int size = sizeText.toInt(&isNumber);
    if (!isNumber || size < 1 || size > MaxVyiBox || input.isEmpty() || output.isEmpty())
        return Usage();
    TVyiInfo info;
    TVyiPicture picture;
    if (!RenderVyiImage(input, info, &picture, QSize(size, size))) {
        Complain(QStringLiteral("no thumbnail of '%1'").arg(input));
        return Refused;
    }
    if (!WritePng(picture, output)) {
        Complain(QStringLiteral("cannot write '%1'").arg(output));
        return Refused;
    }
    return Success;
}

int Info(const QString &input)
{
    TVyiInfo info;
    if (input.isEmpty())
        return Usage();
    if (!RenderVyiImage(input, info)) {
        Complain(QStringLiteral("cannot read '%1'").arg(input));
        return Refused;
    }
    // One pass over the pattern: a "%2" in the title stays as it is.
    const QByteArray text = QStringLiteral("Title: %1\nDimensions: %2 x %3\nBitDepth: %4\n")
                                .arg(info.Title, QString::number(info.Width), QString::number(info.Height),
                                     QString::number(info.BitDepth))
                                .toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return std::fflush(stdout) == 0 ? Success : Refused;
}

int Register(bool on)
{
    const bool done = on ? RegisterVyiPreview(QCoreApplication::applicationFilePath())
                         : UnregisterVyiPreview();
    if (!done)
        Complain(on ? QStringLiteral("registration failed") : QStringLiteral("unregistration failed"));
    return done ? Success : Refused;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // No plug-in is loaded, neither for speed nor from a folder named by
    // the environment.
    QCoreApplication::setLibraryPaths({});
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 4 && args[0] == QLatin1String("-s"))
        return Thumbnail(args[1], args[2], args[3]);
    if (args.size() == 2 && args[0] == QLatin1String("--info"))
        return Info(args[1]);
    if (args.size() == 1 && args[0] == QLatin1String("--register"))
        return Register(true);
    if (args.size() == 1 && args[0] == QLatin1String("--unregister"))
        return Register(false);
    return Usage();
}
