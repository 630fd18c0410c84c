/*
 * Encodes graphic records into image-file contents and writes image and data files.
 * EncodeImageFile checks the record, prepares the header and sizes the buffer with CalcGraphSize.
 * It then lays out the entry, palettes, animation header, frame table and bitmaps through a
 * bounds-checked TContentsWriter, with every pointer stored as a file offset. ComputeDigest sets
 * the MD5 of the data. WriteImageFile emits header, names, data and trailer through QSaveFile, and
 * ExportGraphic and ExportRawData chain these steps for graphics and raw data blocks.
 */
#include "graphics/files/ImageFileWriter.h"

#include "foundation/Characters.h"
#include "foundation/Digest.h"
#include "foundation/Error.h"
#include "foundation/UserInteraction.h"
#include "project/CheckedAccess.h"
#include "project/EEProm.h"

#include <QSaveFile>
#include <cstring>

namespace {

const QString EncodeOrigin = QStringLiteral("EncodeImageFile()");

// Every layout failure raises EVylaError with this origin, so encoding has no false return.
[[noreturn]] void ThrowEncode(const QString &reason) { throw EVylaError(EncodeOrigin, reason); }

// The contents buffer, written only through range-checked stores.
class TContentsWriter {
public:
    explicit TContentsWriter(QByteArray &buffer) : buffer_(buffer) {}

    void Put(uint64_t position, const void *bytes, uint64_t length)
    {
        // The check is written so that position + length cannot overflow, and a store outside the
        // buffer throws instead of writing.
        if (position > uint64_t(buffer_.size()) || length > uint64_t(buffer_.size()) - position)
            ThrowEncode(QStringLiteral("the graphic does not fit its computed size"));
        if (length)
            std::memcpy(buffer_.data() + position, bytes, size_t(length));
    }

private:
    QByteArray &buffer_;
};

// Pointers in the contents are file offsets. For example, data offset 125 and buffer position 112
// give pointer 237, and anything past 32 bits throws.
uint32_t FileOffset(uint64_t dataOffset, uint64_t position)
{
    const uint64_t offset = dataOffset + position;
    if (offset > UINT32_MAX)
        ThrowEncode(QStringLiteral("the graphic is too large for an image file"));
    return uint32_t(offset);
}

// The project model keeps these for every graphic; a record that breaks
// them cannot be laid out in its computed size.
void CheckGraphic(const graphic_qkt52xx_t &g)
{
    const bool animated = g.entry.animated();
    // A still graphic counts as one frame, whatever its animation header holds.
    const uint64_t frames = animated ? g.animation.frame_count() : 1;
    if (animated && frames == 0)
        ThrowEncode(QStringLiteral("the animated graphic has no frames"));
    if (animated && g.frames.size() < frames)
        ThrowEncode(QStringLiteral("the graphic has fewer frame records than frames"));
    if (g.bitmaps.size() < frames)
        ThrowEncode(QStringLiteral("the graphic has fewer bitmaps than frames"));
    if (g.entry.colour_mode() == COLOUR_MODE_8BIT) {
        if (g.palettes.empty())
            ThrowEncode(QStringLiteral("the 8-bit graphic has no palette"));
        // Several 8-bit palettes must give one palette per frame, while exactly one palette is
        // shared by every frame.
        if (animated && g.palettes.size() > 1 && g.palettes.size() < frames)
            ThrowEncode(QStringLiteral("the graphic has fewer palettes than frames"));
    }
    if (g.entry.colour_mode() == COLOUR_MODE_MONO) {
        for (uint64_t i = 0; i < frames; ++i) {
            const uint64_t width = animated ? g.frames[i].width() : g.entry.width();
            const uint64_t height = animated ? g.frames[i].height() : g.entry.height();
            // The page form needs (height + 7) / 8 bytes per column, so a 122x32 frame needs at
            // least 488 bytes.
            if (g.bitmaps[i].size() < (height + 7) / 8 * width)
                ThrowEncode(QStringLiteral("a monochrome bitmap is shorter than its frame"));
        }
    }
}

void ShowWriteError(const QString &path)
{
    ShowMsgBox(QStringLiteral("Unable to write data\fFile name: '%1'").arg(path), MB_OK | MB_ICONHAND);
}

} // namespace

// Only the first data_size bytes are hashed, so data_size must be set before this call. A longer
// buffer is accepted; a shorter one, or a null pointer with a nonzero size, throws.
void ComputeDigest(TEEProm &, image_file_header_t &header, const uint8_t *data, uint64_t length)
{
    const uint32_t size = header.data_size();
    if (uint64_t(size) > length || (size && !data))
        throw EVylaError(QStringLiteral("ComputeDigest()"), QStringLiteral("the data is shorter than its size"));
    std::array<uint8_t, 16> digest{};
    CalcMD5(data, size, digest.data());
    header.set_digest(digest);
}

bool WriteImageFile(TEEProm &, const QString &path, const QByteArray &name2, const image_file_header_t &header,
                    const uint8_t *data, uint64_t length)
{
    // name 1 is derived from the path again and must match the one the header was prepared with.
    // The data offset is what checks that.
    const QByteArray name1 = ImageFileName8(path);
    const uint64_t expectedOffset =
        image_file_header_t::Size + uint64_t(name1.size()) + 1 + (name2.isEmpty() ? 0 : uint64_t(name2.size()) + 1);
    const uint32_t size = header.data_size();
    if (header.data_offset() != expectedOffset)
        throw EVylaError(QStringLiteral("WriteImageFile()"), QStringLiteral("the header was prepared for other names"));
    if (uint64_t(size) > length || (size && !data))
        throw EVylaError(QStringLiteral("WriteImageFile()"), QStringLiteral("the data is shorter than its size"));

    // The names and header are small; the data goes out in place.
    QByteArray front;
    front.reserve(int(expectedOffset));
    front.append(reinterpret_cast<const char *>(header.bytes.data()), int(header.bytes.size()));
    front.append(name1).append('\0');
    if (!name2.isEmpty())
        front.append(name2).append('\0');

    // QSaveFile writes to a temporary file and replaces `path` only on commit. On any failure the
    // write is cancelled, the error is shown and false is returned.
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    ok = ok && file.write(front) == front.size();
    // Only data_size bytes of the data are written, even when `length` is larger.
    ok = ok && (size == 0 || file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    ok = ok && file.write(ImageFileTrailer, 4) == 4;
    ok = ok && file.commit();
    if (!ok) {
        file.cancelWriting();
        ShowWriteError(path);
        return false;
    }
    return true;
}

QByteArray EncodeImageFile(TEEProm &eeprom, int32_t index, const QByteArray &name8, image_file_header_t &header)
{
    // At raises for an index outside the graphics list. CheckGraphic then throws for records whose
    // counts do not cover their frames.
    const graphic_qkt52xx_t &graphic = At(eeprom.graphics, index);
    CheckGraphic(graphic);

    image_file_header_t h;
    // Graphic files carry no name 2, so the data offset is 112 plus the length of name8 plus 1.
    Prepare_VYI_Header(name8, QByteArray(), h, IMAGE_FILE_CONTENTS_GRAPHIC);
    const uint64_t d = h.data_offset();
    // Every Put below must land inside this computed size, or TContentsWriter throws.
    const int32_t size = eeprom.CalcGraphSize(index, TEEProm::FORM_IMAGE_FILE, false, 3);
    if (size < int32_t(graphic_table_t::Size))
        ThrowEncode(QStringLiteral("the graphic's size is too small"));
    h.set_data_size(uint32_t(size));
    std::array<uint8_t, 32> name;
    // The header's graphic name is the first 32 bytes of the entry.
    std::memcpy(name.data(), graphic.entry.bytes.data(), name.size());
    h.set_graphic_name(name);

    QByteArray buffer(size, '\0');
    TContentsWriter out(buffer);

    // Monochrome bitmaps are held in pages and stored in rows; colour
    // bitmaps go out as they are.
    const bool mono = graphic.entry.colour_mode() == COLOUR_MODE_MONO;
    graphic_qkt52xx_t rowForm;
    if (mono) {
        if (graphic.entry.animated()) {
            rowForm = TEEProm::EncodeGraphic(graphic);
        } else {
            // A still graphic has one bitmap whatever its frame count says.
            graphic_qkt52xx_t still;
            still.entry = graphic.entry;
            still.animation = graphic.animation;
            still.animation.set_frame_count(1);
            still.bitmaps.push_back(graphic.bitmaps[0]);
            rowForm = TEEProm::EncodeGraphic(still);
            // The animation header is restored after encoding, so the file keeps the graphic's own
            // frame count and repetitions.
            rowForm.animation = graphic.animation;
        }
    }
    const graphic_qkt52xx_t &w = mono ? rowForm : graphic;

    graphic_table_t entry = w.entry;
    // The entry is written to the file with its disabled flag cleared.
    entry.set_disabled(false);
    uint64_t cursor = graphic_table_t::Size;
    uint64_t palettePosition = 0;
    // An 8-bit graphic's first palette goes right after the entry, and the entry points at it.
    if (entry.colour_mode() == COLOUR_MODE_8BIT) {
        palettePosition = cursor;
        entry.set_palette_pointer(FileOffset(d, palettePosition));
        out.Put(cursor, w.palettes[0].bytes.data(), palette_16bit_t::Size);
        cursor += palette_16bit_t::Size;
    }
    // The data pointer starts just past the entry and any palette. For a still graphic, that is
    // where its bitmap goes.
    entry.set_data_pointer(FileOffset(d, cursor));
    uint64_t p = cursor;

    const bool animated = entry.animated();
    const uint32_t frames = animated ? w.animation.frame_count() : 1;
    if (animated) {
        const bool severalPalettes = entry.colour_mode() == COLOUR_MODE_8BIT && w.palettes.size() > 1;
        // Palettes 1 to frames - 1 follow the first, so palette i sits at palettePosition + i *
        // palette size. The data pointer then moves past them to the animation header.
        if (severalPalettes) {
            for (uint32_t i = 1; i < frames; ++i) {
                out.Put(p, w.palettes[i].bytes.data(), palette_16bit_t::Size);
                p += palette_16bit_t::Size;
            }
            entry.set_data_pointer(FileOffset(d, p));
        }
        animation_header_t animation = w.animation;
        // Bitmaps start after the animation header and the whole frame table. With 3 frames, for
        // example, they start at p + header size + 3 * frame size.
        animation.set_first_bitmap_pointer(FileOffset(d, p + animation_header_t::Size + uint64_t(frame_qkt52xx_t::Size) * frames));
        out.Put(p, animation.bytes.data(), animation_header_t::Size);
        p += animation_header_t::Size;

        uint64_t b = p + uint64_t(frame_qkt52xx_t::Size) * frames;
        for (uint32_t i = 0; i < frames; ++i) {
            frame_qkt52xx_t frame = w.frames[i];
            // Each frame's bitmap follows the previous one by that bitmap's byte count, matching
            // the copy loop below.
            frame.set_bitmap_pointer(FileOffset(d, b));
            if (severalPalettes)
                frame.set_palette_pointer(FileOffset(d, palettePosition + uint64_t(palette_16bit_t::Size) * i));
            else
                frame.set_palette_pointer(palettePosition ? FileOffset(d, palettePosition) : 0);
            b += w.bitmaps[i].size();
            out.Put(p, frame.bytes.data(), frame_qkt52xx_t::Size);
            p += frame_qkt52xx_t::Size;
        }
    }
    // The entry is stored only now because its data pointer may have moved past the extra
    // palettes.
    out.Put(0, entry.bytes.data(), graphic_table_t::Size);

    // Bitmaps go out in frame order from p, which now stands at the first bitmap pointer.
    for (uint32_t i = 0; i < frames; ++i) {
        const byte_v_t &bitmap = w.bitmaps[i];
        out.Put(p, bitmap.data(), bitmap.size());
        p += bitmap.size();
    }

    // The digest covers data_size bytes, which equals the buffer size here.
    ComputeDigest(eeprom, h, reinterpret_cast<const uint8_t *>(buffer.constData()), uint64_t(buffer.size()));
    header = h;
    return buffer;
}

bool ExportGraphic(TEEProm &eeprom, int32_t index, const QString &path, image_file_header_t &header)
{
    // `header` is filled by the encoding even when the write that follows fails.
    const QByteArray contents = EncodeImageFile(eeprom, index, ImageFileName8(path), header);
    return WriteImageFile(eeprom, path, QByteArray(), header,
                          reinterpret_cast<const uint8_t *>(contents.constData()), uint64_t(contents.size()));
}

bool ExportRawData(TEEProm &eeprom, const QString &path, const QString &name2, const uint8_t *data, uint32_t size)
{
    // name 2 becomes ANSI code-page bytes. The same bytes size the data offset and are written, so
    // WriteImageFile's offset check holds.
    const QByteArray name2Bytes = UnicodeToCodePage(name2, GetAnsiCodePage());
    image_file_header_t header;
    Prepare_VYI_Header(ImageFileName8(path), name2Bytes, header, IMAGE_FILE_CONTENTS_IMAGE);
    header.set_data_size(size);
    ComputeDigest(eeprom, header, data, size);
    return WriteImageFile(eeprom, path, name2Bytes, header, data, size);
}
