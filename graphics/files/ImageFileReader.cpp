/*
 * Reads image files in two stages and rebuilds graphic records from them. ReadChecked opens only
 * regular files and reads the header. It checks the header against the file length before reading
 * the trailer and the data block, and ReadImageFile adds the user messages. DecodeImageFile then
 * rebuilds a graphic from the block through TContentsReader, which turns the file offsets stored
 * in the contents into block positions and bounds every access. LoadImageFile chains both for a
 * graphic file, and ReplaceGraphicFromSdCard decodes a block that has already been read into one
 * graphic of the project.
 */
#include "graphics/files/ImageFileReader.h"

#include "foundation/UserInteraction.h"
#include "project/CheckedAccess.h"
#include "project/EEProm.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// readFailure selects ReadFailureText and invalidData selects InvalidDataText when ReadImageFile
// reports the outcome.
enum class TReadResult { ok, readFailure, invalidData };

const QString ReadFailureText = QStringLiteral("Unable to read data\fFile name: '%1'");
const QString InvalidDataText = QStringLiteral("Found invalid data in graphic file\fFile name: '%1'");

// Opens a regular file for reading. Opening does not wait on a FIFO, and
// what was opened is checked again, in case the path changed since it was
// looked at.
bool OpenRegularFile(const QString &path, QFile &file)
{
    // O_NONBLOCK keeps open from hanging if a FIFO has been put at the path after the QFileInfo
    // checks. O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    // fstat looks at the opened descriptor itself, so a path swapped after the earlier check is
    // still refused here.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    // Blocking mode is restored for the reads that follow. If the flags cannot be read, the
    // descriptor stays non-blocking.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // With AutoCloseHandle the QFile owns fd once the open succeeds, so this code closes it only
    // when the open fails.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// QFile::read may return fewer bytes than asked, so the loop keeps going. Any zero or negative
// return, from end of file or an error, fails the whole read.
bool ReadExactly(QFile &file, void *buffer, int64_t length)
{
    char *out = static_cast<char *>(buffer);
    while (length > 0) {
        const qint64 got = file.read(out, length);
        if (got <= 0)
            return false;
        out += got;
        length -= got;
    }
    return true;
}

TReadResult ReadChecked(const QString &path, int expectedType, image_file_header_t &header, QByteArray &data)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return TReadResult::readFailure;
    // Folders, FIFOs and device nodes are refused before anything opens them.
    if (!info.isFile())
        return TReadResult::readFailure;
    // The size comes from the path's status taken before opening. The header's offset and size
    // must account for it exactly.
    const int64_t fileSize = info.size();

    QFile file;
    if (!OpenRegularFile(path, file))
        return TReadResult::readFailure;
    if (!ReadExactly(file, header.bytes.data(), image_file_header_t::Size))
        return TReadResult::readFailure;

    // A data offset below 112 would place the data inside the header, so it is refused along with
    // a wrong magic, version, header size or contents type.
    if (std::memcmp(header.bytes.data(), "vylp-vyi", 9) != 0 || header.version() != image_file_header_t::Version
        || header.header_size() != image_file_header_t::Size || header.contents_type() != uint8_t(expectedType)
        || header.data_offset() < image_file_header_t::Size)
        return TReadResult::invalidData;
    const uint64_t offset = header.data_offset();
    const uint64_t size = header.data_size();
    // The file must be exactly the header and names (data_offset), the data and the 4-byte
    // trailer. For example, offset 129 and size 1000 need a 1133-byte file. Both fields are
    // 32-bit, so the 64-bit sum cannot wrap.
    if (offset + size + 4 != uint64_t(fileSize))
        return TReadResult::invalidData;
    // Capping the size before allocating means no header can make the reader reserve more than
    // MaxImageFileDataSize.
    if (size > MaxImageFileDataSize)
        return TReadResult::invalidData;

    char trailer[4];
    // The trailer is checked before the data is read, so a file with a bad trailer is refused
    // without allocating the block.
    if (!file.seek(qint64(offset + size)) || !ReadExactly(file, trailer, 4))
        return TReadResult::readFailure;
    if (std::memcmp(trailer, ImageFileTrailer, 4) != 0)
        return TReadResult::invalidData;

    if (!file.seek(qint64(offset)))
        return TReadResult::readFailure;
    QByteArray block;
    // An allocation failure is reported as a read failure instead of propagating bad_alloc.
    try {
        block = QByteArray(qsizetype(size), Qt::Uninitialized);
    } catch (const std::bad_alloc &) {
        return TReadResult::readFailure;
    }
    if (!ReadExactly(file, block.data(), int64_t(size)))
        return TReadResult::readFailure;
    // `data` is replaced only here, on success.
    data = std::move(block);
    return TReadResult::ok;
}

// A data block read through the pointers inside it. A pointer p addresses
// position p - d; every range is checked against the block first.
class TContentsReader {
public:
    // The reader holds a reference, so the QByteArray must outlive it.
    TContentsReader(const QByteArray &data, uint64_t dataOffset) : data_(data), offset_(dataOffset) {}

    bool Covers(uint64_t pointer, uint64_t length) const
    {
        // A pointer below the data offset would point into the header or names and is refused.
        if (pointer < offset_)
            return false;
        const uint64_t position = pointer - offset_;
        const uint64_t size = uint64_t(data_.size());
        // The test is written as length <= size - position so that it cannot overflow. For
        // example, size 100 at position 90 allows at most 10 bytes.
        return position <= size && length <= size - position;
    }
    // Copies `length` bytes at `pointer`; false when they are not all there.
    bool Read(uint64_t pointer, void *out, uint64_t length) const
    {
        if (!Covers(pointer, length))
            return false;
        // A zero length at the very end of the block is accepted and copies nothing.
        if (length)
            std::memcpy(out, data_.constData() + (pointer - offset_), size_t(length));
        return true;
    }
    bool ReadBytes(uint64_t pointer, uint64_t length, byte_v_t &out) const
    {
        if (!Covers(pointer, length))
            return false;
        const uint8_t *begin = reinterpret_cast<const uint8_t *>(data_.constData()) + (pointer - offset_);
        // `out` is replaced, not appended to.
        out.assign(begin, begin + length);
        return true;
    }

private:
    const QByteArray &data_;
    uint64_t offset_;
};

// Gives the bytes a bitmap takes in the file. Monochrome uses TEEProm::BytesForBits(width) per
// row, 8-bit one byte a pixel, and every other mode two bytes a pixel. For example, 10x4 gives 40
// bytes in 8-bit and 80 in the default case.
uint64_t StoredBitmapSize(int colourMode, uint64_t width, uint64_t height)
{
    switch (colourMode) {
    case COLOUR_MODE_MONO:
        return uint64_t(TEEProm::BytesForBits(int64_t(width))) * height;
    case COLOUR_MODE_8BIT:
        return width * height;
    default:
        return width * height * 2;
    }
}

// Memory a bitmap takes once decoded (the page form of monochrome bitmaps
// can be larger than the rows it came from).
uint64_t HeldBitmapSize(int colourMode, uint64_t width, uint64_t height)
{
    const uint64_t stored = StoredBitmapSize(colourMode, width, height);
    // The page form takes (height + 7) / 8 bytes per column, so a 122x32 bitmap holds 4 * 122 =
    // 488 bytes. The larger of that and the stored size is counted.
    return colourMode == COLOUR_MODE_MONO ? std::max(stored, (height + 7) / 8 * width) : stored;
}

// Marks the graphic disabled and gives it one 122x32 frame with an all-zero bitmap and a single
// non-repeating animation entry.
void MakePlaceholder(graphic_qkt52xx_t &g)
{
    g.entry.set_flags(GRAPHIC_DISABLED);
    g.entry.set_width(122);
    g.entry.set_height(32);
    g.animation.set_frame_count(1);
    g.animation.set_repetitions(0);
    frame_qkt52xx_t frame;
    frame.set_width(122);
    frame.set_height(32);
    g.frames.push_back(frame);
    g.bitmaps.push_back(byte_v_t(size_t(TEEProm::BytesForBits(122)) * 32, 0));
}

bool DecodeContents(const TContentsReader &in, graphic_qkt52xx_t &g)
{
    graphic_table_t &entry = g.entry;
    // A zero data pointer means the file carries no image, and the placeholder counts as success.
    if (entry.data_pointer() == 0) {
        MakePlaceholder(g);
        return true;
    }
    const int mode = entry.colour_mode();
    // 24-bit graphics are refused.
    if (mode == COLOUR_MODE_24BIT)
        return false;

    uint64_t palettePointer = 0;
    // An 8-bit graphic's first palette is read from the file, and the entry's file pointer is
    // replaced by palette number 1.
    if (mode == COLOUR_MODE_8BIT) {
        palettePointer = entry.palette_pointer();
        palette_16bit_t palette;
        if (!in.Read(palettePointer, palette.bytes.data(), palette_16bit_t::Size))
            return false;
        g.palettes.push_back(palette);
        entry.set_palette_pointer(1);
    }

    // g starts as a copy of the caller's record. Frames it already held are left out of the size
    // checks and bitmap reads below.
    const size_t firstFrame = g.frames.size();
    if (entry.animated()) {
        const uint64_t a = entry.data_pointer();
        if (!in.Read(a, g.animation.bytes.data(), animation_header_t::Size))
            return false;
        const uint64_t n = g.animation.frame_count();
        // A frame count of zero is refused. The whole frame table is checked once here, so the
        // unchecked Reads in the loop cannot fail. For example, n = 3 needs 3 frame records right
        // after the animation header.
        if (n == 0 || !in.Covers(a + animation_header_t::Size, uint64_t(frame_qkt52xx_t::Size) * n))
            return false;
        g.frames.reserve(size_t(n));
        for (uint64_t j = 0; j < n; ++j) {
            frame_qkt52xx_t frame;
            in.Read(a + animation_header_t::Size + uint64_t(frame_qkt52xx_t::Size) * j, frame.bytes.data(),
                    frame_qkt52xx_t::Size);
            const uint64_t q = frame.palette_pointer();
            uint32_t number = 0;
            // Without an 8-bit palette the number is 0. The first frame, or a frame reusing the
            // entry's palette, gets 1. Any other frame reads a new palette and gets its 1-based
            // place in g.palettes, so pointers P, Q, Q give 1, 2, 3.
            if (palettePointer == 0) {
                number = 0;
            } else if (j == 0 || q == palettePointer) {
                number = 1;
            } else {
                palette_16bit_t palette;
                if (!in.Read(q, palette.bytes.data(), palette_16bit_t::Size))
                    return false;
                g.palettes.push_back(palette);
                number = uint32_t(g.palettes.size());
            }
            frame.set_palette_pointer(number);
            g.frames.push_back(frame);
        }
    } else {
        // A still graphic gets one frame built from the entry's own fields, with its bitmap at the
        // entry's data pointer.
        g.animation.set_frame_count(1);
        g.animation.set_repetitions(0);
        frame_qkt52xx_t frame;
        frame.set_bitmap_pointer(entry.data_pointer());
        frame.set_palette_pointer(palettePointer ? 1 : 0);
        frame.set_transparent_color(entry.transparent_color());
        frame.set_flags(entry.flags());
        frame.set_width(entry.width());
        frame.set_height(entry.height());
        g.frames.push_back(frame);
    }

    // Sizes first, so that nothing from the file sizes an allocation the
    // block cannot back (frames may share one bitmap, hence the total cap).
    uint64_t held = 0;
    for (size_t j = firstFrame; j < g.frames.size(); ++j) {
        const frame_qkt52xx_t &frame = g.frames[j];
        // Every bitmap must lie entirely inside the block at the size its frame's width, height
        // and mode give.
        if (!in.Covers(frame.bitmap_pointer(), StoredBitmapSize(mode, frame.width(), frame.height())))
            return false;
        held += HeldBitmapSize(mode, frame.width(), frame.height());
        if (held > MaxImageFileDataSize)
            return false;
    }
    for (size_t j = firstFrame; j < g.frames.size(); ++j) {
        const frame_qkt52xx_t &frame = g.frames[j];
        byte_v_t bitmap;
        // These ranges were all checked above, so ReadBytes cannot fail here.
        in.ReadBytes(frame.bitmap_pointer(), StoredBitmapSize(mode, frame.width(), frame.height()), bitmap);
        g.bitmaps.push_back(std::move(bitmap));
    }
    return true;
}

} // namespace

bool ReadImageFile(const QString &path, int expectedType, image_file_header_t &header, QByteArray &data, bool quiet)
{
    // `data` is cleared up front, so a failed read leaves nothing from the caller's buffer.
    data.clear();
    image_file_header_t read;
    const TReadResult result = ReadChecked(path, expectedType, read, data);
    header = read;
    if (result == TReadResult::ok)
        return true;
    data.clear();
    if (!quiet)
        ShowMsgBox((result == TReadResult::readFailure ? ReadFailureText : InvalidDataText).arg(path),
                   MB_OK | MB_ICONHAND);
    return false;
}

bool DecodeImageFile(const QByteArray &data, const image_file_header_t &header, graphic_qkt52xx_t &record)
{
    // The block must at least hold the graphic table entry that is copied from its start.
    if (uint64_t(data.size()) < graphic_table_t::Size)
        return false;
    // Decoding into a copy and moving it in at the end is what leaves `record` as it was when any
    // check fails.
    graphic_qkt52xx_t g = record;
    // Only the entry is overwritten. Frames, palettes and bitmaps decoded from the block are
    // appended to those the copy already holds.
    std::memcpy(g.entry.bytes.data(), data.constData(), graphic_table_t::Size);
    const TContentsReader in(data, header.data_offset());
    if (!DecodeContents(in, g))
        return false;
    // TEEProm::DecodeGraphic converts monochrome bitmaps from the stored rows into the in-memory
    // page form.
    if (g.entry.colour_mode() == COLOUR_MODE_MONO)
        g = TEEProm::DecodeGraphic(g);
    record = std::move(g);
    return true;
}

bool LoadImageFile(TEEProm &, const QString &path, graphic_qkt52xx_t &record)
{
    image_file_header_t header;
    QByteArray data;
    if (!ReadImageFile(path, IMAGE_FILE_CONTENTS_GRAPHIC, header, data, false))
        return false;
    // A file that reads but does not decode gets the invalid-data message here, because
    // DecodeImageFile shows nothing itself.
    if (DecodeImageFile(data, header, record))
        return true;
    ShowMsgBox(InvalidDataText.arg(path), MB_OK | MB_ICONHAND);
    return false;
}

bool ReplaceGraphicFromSdCard(TEEProm &eeprom, uint32_t index, const QByteArray &data,
                              const image_file_header_t &header)
{
    // decoded starts with no frames, bitmaps or palettes and a default animation header, so the
    // decoded graphic is not appended to leftover content.
    graphic_qkt52xx_t decoded;
    decoded.frames.clear();
    decoded.bitmaps.clear();
    decoded.palettes.clear();
    decoded.animation = animation_header_t();
    const bool ok = DecodeImageFile(data, header, decoded);
    // The lookup comes before the ok test, so an index out of range raises At's error even when
    // the contents did not decode.
    graphic_qkt52xx_t &target = At(eeprom.graphics, int64_t(index));
    if (!ok)
        return false;
    target = std::move(decoded);
    return true;
}
