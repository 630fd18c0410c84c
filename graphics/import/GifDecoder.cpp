/*
 * Reads GIF files with giflib, which pulls its bytes from a QFile through a callback; both live in
 * TState, and its destructor closes the giflib handle. Open must succeed first: it checks the
 * logical screen's size against the import limits. Each Next call then reads records up to the
 * next image, gathering the graphics-control and NETSCAPE looping data that come before it, and
 * returns that image's geometry, colour table and optionally its decoded indices; Count counts the
 * images across calls. Every giflib failure and every limit breach is thrown as EVylaError in the
 * program's own words.
 */
#include "graphics/import/GifDecoder.h"

#include "foundation/Error.h"
#include "graphics/files/ImportLimits.h"

#include <QFile>

#include <gif_lib.h>

#include <cstring>

struct TGifDecoder::TState {
    QFile file;
    GifFileType *gif = nullptr;
    // The body closes the giflib handle before the file member is destroyed.
    ~TState()
    {
        if (gif != nullptr) {
            int error = 0;
            DGifCloseFile(gif, &error);
        }
    }
};

namespace {

int ReadFromFile(GifFileType *gif, GifByteType *buffer, int length)
{
    auto *file = static_cast<QFile *>(gif->UserData);
    // A read error counts as zero bytes read.
    if (length <= 0)
        return 0;
    const qint64 n = file->read(reinterpret_cast<char *>(buffer), length);
    return n < 0 ? 0 : int(n);
}

// Our own words for giflib's failures.
[[noreturn]] void Fail(int error)
{
    switch (error) {
    // A failed read and an early end of file both mean the file is cut short.
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_ERR_EOF_TOO_SOON:
        throw EVylaError(QStringLiteral("The file is truncated."));
    case D_GIF_ERR_NOT_GIF_FILE:
        throw EVylaError(QStringLiteral("The file is not a GIF file."));
    case D_GIF_ERR_NOT_ENOUGH_MEM:
        throw EVylaError(QStringLiteral("Out of memory"));
    default:
        throw EVylaError(QStringLiteral("The file holds damaged GIF data."));
    }
}

QList<QRgb> Colours(const ColorMapObject *map)
{
    // Always 256 entries, black where the map has none: a 16-colour map fills 0 to 15 and leaves
    // 240 black, so any byte index finds a colour.
    QList<QRgb> colours(256, qRgb(0, 0, 0));
    if (map == nullptr || map->Colors == nullptr)
        return colours;
    const int n = std::min(map->ColorCount, 256);
    for (int i = 0; i < n; ++i)
        colours[i] = qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
    return colours;
}

} // namespace

TGifDecoder::TGifDecoder() = default;
TGifDecoder::~TGifDecoder() = default;

void TGifDecoder::Open(const QString &fileName)
{
    // Replacing the state closes any file opened by an earlier Open.
    State = std::make_unique<TState>();
    State->file.setFileName(fileName);
    if (!State->file.open(QIODevice::ReadOnly))
        throw EVylaError(QStringLiteral("The file cannot be opened (%1).").arg(State->file.errorString()));
    int error = 0;
    State->gif = DGifOpen(&State->file, ReadFromFile, &error);
    if (State->gif == nullptr)
        Fail(error);
    Width = State->gif->SWidth;
    Height = State->gif->SHeight;
    // The screen size is checked before any frame is read.
    if (!importlimits::PictureSizeAllowed(Width, Height))
        throw EVylaError(
            QStringLiteral("The picture is too large (%1 x %2 pixel, at most 16384 x 16384 and 64 megapixels).")
                .arg(Width)
                .arg(Height));
}

bool TGifDecoder::Next(TGifFrame &frame, bool decode)
{
    GifFileType *gif = State->gif;
    // Cleared so control and loop data of an earlier frame never carry over; what this call
    // gathers belongs to the image that ends it.
    frame = TGifFrame();
    // Only the first application extension met in this call is checked for NETSCAPE.
    bool firstApplication = true;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            Fail(gif->Error);
        if (type == TERMINATE_RECORD_TYPE)
            return false;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                Fail(gif->Error);
            bool netscape = false;
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
                GraphicsControlBlock gcb;
                // block[0] is the block's length and the data follows it.
                if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
                    frame.hasControl = true;
                    frame.delay = gcb.DelayTime;
                    frame.disposal = gcb.DisposalMode;
                    frame.transparentIndex = gcb.TransparentColor;
                    frame.transparent = gcb.TransparentColor != NO_TRANSPARENT_COLOR;
                }
            } else if (code == APPLICATION_EXT_FUNC_CODE && block != nullptr) {
                // Needs at least 11 identifier bytes starting with "NETSCAPE".
                netscape = firstApplication && block[0] >= 11 && std::memcmp(block + 1, "NETSCAPE", 8) == 0;
                firstApplication = false;
            }
            // Every sub-block is read, so the next record starts at the right place.
            for (;;) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    Fail(gif->Error);
                if (block == nullptr)
                    break;
                // The looping sub-block: length 3, id 1, the count.
                if (netscape && block[0] >= 3 && block[1] == 1) {
                    frame.hasLoopCount = true;
                    // The count is stored low byte first: bytes 0x2C, 0x01 give 300.
                    frame.loopCount = block[2] | (block[3] << 8);
                    netscape = false;
                }
            }
            continue;
        }
        // Other record types are passed over.
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        // Checked before the descriptor is read, so at most 65535 frames are returned.
        if (Count >= importlimits::MaxFrames)
            throw EVylaError(QStringLiteral("The animation has more than 65535 frames."));
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            Fail(gif->Error);
        const GifImageDesc &desc = gif->Image;
        frame.index = Count++;
        frame.left = desc.Left;
        frame.top = desc.Top;
        frame.width = desc.Width;
        frame.height = desc.Height;
        if (!importlimits::PictureSizeAllowed(frame.width, frame.height))
            throw EVylaError(
                QStringLiteral("The picture is too large (%1 x %2 pixel, at most 16384 x 16384 and 64 megapixels).")
                    .arg(frame.width)
                    .arg(frame.height));
        // The image's own colour table, otherwise the screen's; Colours handles a missing one.
        frame.colours = Colours(desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap);
        // giflib keeps a copy of every descriptor it has read, in one array
        // it grows by a frame at a time: with many frames that costs memory
        // and a copy of the whole array per frame. We need none of it.
        if (gif->SavedImages != nullptr) {
            GifFreeSavedImages(gif);
            gif->ImageCount = 0;
        }
        // Empty images, and any image when decode is false, have their compressed data skipped
        // block by block; frame.indices stays empty.
        if (frame.width == 0 || frame.height == 0 || !decode) {
            int codeSize = 0;
            GifByteType *block = nullptr;
            if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
                Fail(gif->Error);
            while (block != nullptr)
                if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
                    Fail(gif->Error);
            return true;
        }
        // The size checks keep this at 64 Mi bytes or fewer.
        frame.indices.assign(size_t(frame.width) * size_t(frame.height), 0);
        auto readRow = [&](int y) {
            if (DGifGetLine(gif, frame.indices.data() + size_t(y) * size_t(frame.width), frame.width) == GIF_ERROR)
                Fail(gif->Error);
        };
        // Interlaced rows arrive in four passes, every 8th from 0, every 8th from 4, every 4th
        // from 2, every 2nd from 1: a 5-row image is read as rows 0, 4, 2, 1, 3.
        if (desc.Interlace) {
            static const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = starts[pass]; y < frame.height; y += steps[pass])
                    readRow(y);
        } else {
            for (int y = 0; y < frame.height; ++y)
                readRow(y);
        }
        return true;
    }
}
