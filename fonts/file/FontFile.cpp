// The font file: writer (version 5) and reader (versions 2 to 5).
#include "fonts/file/FontFile.h"

#include "fonts/engine/FontConvert.h"
#include "foundation/UserInteraction.h"
#include "project/EEProm.h"
#include "project/RecordBytes.h"
#include "project/char_filters/CharFilterBlock.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// Only the first ten bytes (the name and its zero) are compared on reading; the writer copies all
// twelve, so the two bytes before the version field are always zero in a written file.
const char Magic[12] = {'v', 'y', 'l', 'p', '-', 'f', 'o', 'n', 't', 0, 0, 0};
constexpr int MagicCompared = 10; // the name and its terminator
constexpr int InfoSize = int(font_file_info_t::Size);
// Old header that follows the 152-byte file header in version 2; it is translated field by field
// into the 56-byte flash header that version 3 stores as it is.
constexpr int V2HeaderSize = 42;
constexpr int V3HeaderSize = 56;

// Each message is "heading\fbody": the form feed ending every heading separates it from the body
// text.
const char *const WriteHeading = "Error on writing font file\f";
const char *const LoadHeading = "Unable to load font\f";
const char *const InvalidData = "The selected file contains invalid data.";
const char *const InvalidStructure = "Found invalid font file structure.";

// Each row is padded to whole bytes. Example: width 10, 2 bits per pixel, height 16 gives 16 *
// ((20 + 7) / 8) = 16 * 3 = 48 bytes.
int64_t CharByteCount(int64_t width, int64_t height, int64_t bpp) { return height * ((width * bpp + 7) / 8); }

// These helpers do no bounds check: every caller has already made sure the offset plus the field
// width lies inside the array.
uint32_t U32At(const QByteArray &bytes, int64_t offset)
{
    return vylabytes::GetU32(reinterpret_cast<const uint8_t *>(bytes.constData()) + offset);
}

uint16_t U16At(const QByteArray &bytes, int64_t offset)
{
    return vylabytes::GetU16(reinterpret_cast<const uint8_t *>(bytes.constData()) + offset);
}

void PutU32(QByteArray &bytes, int64_t offset, uint32_t v)
{
    vylabytes::PutU32(reinterpret_cast<uint8_t *>(bytes.data()) + offset, v);
}

void PutU16(QByteArray &bytes, int64_t offset, uint16_t v)
{
    vylabytes::PutU16(reinterpret_cast<uint8_t *>(bytes.data()) + offset, v);
}

// Replaces the file as a whole; false with the message-box text on failure.
bool WriteWholeFile(const QString &path, const QByteArray &bytes, QString &error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so every
    // failure before that leaves the old file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QString::fromLatin1(WriteHeading) + QStringLiteral("Can not open file for write.");
        return false;
    }
    const qint64 written = file.write(bytes);
    if (written != bytes.size() || !file.commit()) {
        QString reason = file.errorString();
        // Substitutes a readable reason when the device reports none, as when only part of the
        // bytes went out without an error being recorded.
        if (reason.isEmpty() || reason == QLatin1String("Unknown error"))
            reason = QStringLiteral("Not all bytes could be written.");
        file.cancelWriting();
        error = QString::fromLatin1(WriteHeading) + reason;
        return false;
    }
    return true;
}

// A name field from a file may fill its 32 bytes without a terminator.
void TerminateName(uint8_t *name32) { name32[31] = 0; }

// The path's terminating unit sits at bytes 513 and 514, the face name's at 1027 and 1028.
void TerminateInfoTexts(font_file_info_t &info)
{
    // Unit 256 of the two 257-unit texts (path at 1, face name at 515).
    for (int start : {1, 515}) {
        info.bytes[size_t(start + 512)] = 0;
        info.bytes[size_t(start + 513)] = 0;
    }
}

// Holds references to the open file, the target font and the caller's error text. Read is the
// single entry point and dispatches by version. Each failing step goes through Fail, which fills
// the text and returns false.
class TFontReader {
public:
    TFontReader(QFile &file, unifont_t &target, QString &error) : FFile(file), FTarget(target), FError(error) {}

    bool Read()
    {
        // Every version starts with the 152-byte file header; versions 2 and 3 continue with their
        // old header, 4 and 5 with the font block.
        QByteArray header = FFile.read(fontfile::HeaderSize);
        if (header.size() < fontfile::HeaderSize || std::memcmp(header.constData(), Magic, MagicCompared) != 0)
            return Fail(InvalidData);
        const uint32_t version = U32At(header, 12);
        // The header-size field at offset 20 must be 152 as well, so a header of any other length
        // is refused.
        if (version == 0 || version > fontfile::CurrentVersion || U32At(header, 20) != uint32_t(fontfile::HeaderSize))
            return Fail(InvalidData);
        if (version == 1)
            return Fail("Outdated font file structure is not supported.");
        if (version >= 4)
            return ReadCurrent(header);
        return ReadLegacy(version);
    }

private:
    bool Fail(const char *body)
    {
        FError = QString::fromLatin1(LoadHeading) + QString::fromLatin1(body);
        return false;
    }

    // Clamped at 0, so a position past the end never gives a negative budget.
    int64_t BytesLeft() const { return std::max<int64_t>(0, FFile.size() - FFile.pos()); }

    // Reads exactly `count` bytes, or fails without allocating more than the
    // file can give.
    bool ReadExactly(int64_t count, QByteArray &out)
    {
        if (count < 0 || count > BytesLeft())
            return false;
        out = FFile.read(count);
        return out.size() == count;
    }

    bool ReadCurrent(const QByteArray &header)
    {
        // The field at 16 gives the font block size: font header, entry table and pixels together,
        // as BuildFontFileImage lays them out.
        const int64_t blockSize = U32At(header, 16);
        QByteArray block;
        if (!ReadExactly(blockSize, block))
            return Fail(InvalidData);
        // Checked only after the read, so a block larger than the file is reported as invalid data
        // and one too small for a font header as invalid structure.
        if (blockSize < fontfile::FontHeaderSize)
            return Fail(InvalidStructure);

        std::memcpy(FTarget.header.bytes.data(), block.constData(), fontfile::FontHeaderSize);
        TerminateName(FTarget.header.bytes.data());
        FTarget.chars.clear();
        const int64_t bpp = TFontConvert::GetBitsPerPixelOf(FTarget);
        const int64_t height = FTarget.header.height();
        const int64_t count = FTarget.header.no_of_chars();
        // The entry table must fit in the block: 3 characters need 60 + 3 * 8 = 84 bytes before
        // any pixel.
        if (fontfile::FontHeaderSize + fontfile::EntrySize * count > blockSize)
            return Fail(InvalidStructure);

        FTarget.chars.reserve(size_t(count));
        const auto *bytes = reinterpret_cast<const uint8_t *>(block.constData());
        for (int64_t i = 0; i < count; ++i) {
            const int64_t entry = fontfile::FontHeaderSize + fontfile::EntrySize * i;
            unichar_data_t ch;
            ch.code = U16At(block, entry);
            ch.width = U16At(block, entry + 2);
            // Entries hold offsets from the start of the file; subtracting 152 gives the position
            // in the block. With 3 entries the first pixels lie at file offset 236, block offset
            // 84.
            const int64_t start = int64_t(U32At(block, entry + 4)) - fontfile::HeaderSize;
            const int64_t length = CharByteCount(ch.width, height, bpp);
            // Start and length are checked one at a time so that start + length is never formed
            // from unchecked values; start may equal blockSize only for a character of length 0.
            if (start < 0 || start > blockSize || length > blockSize - start)
                return Fail(InvalidStructure);
            ch.data.assign(bytes + start, bytes + start + length);
            FTarget.chars.push_back(std::move(ch));
            KeepUserInterfaceAlive();
        }
        TEEProm::ClearFont(FTarget);

        // The info and filter sections are read from where the font block ends. The offsets at 28
        // and 36 are not consulted, so the sections must follow one another as the writer places
        // them.
        const uint32_t infoSize = U32At(header, 24);
        if (infoSize == uint32_t(InfoSize)) {
            QByteArray info;
            if (!ReadExactly(InfoSize, info))
                return Fail("Unable to load font information.");
            std::memcpy(FTarget.info.bytes.data(), info.constData(), size_t(InfoSize));
            TerminateInfoTexts(FTarget.info);
        } else if (infoSize != 0) {
            return Fail("Font information has invalid size.");
        }

        const uint32_t filterSize = U32At(header, 32);
        if (filterSize != 0) {
            QByteArray filters;
            if (!ReadExactly(filterSize, filters))
                return Fail("Unable to load character filter information.");
            FTarget.filters = DeserializeCharFilters(filters, filterSize);
        }
        return true;
    }

    bool ReadLegacy(uint32_t version)
    {
        // Both old versions first rebuild the flash record, which TEEProm::FlashFontToUnifont then
        // converts into the editable font.
        font_qkt52xx_t flash;
        font_header56_t &h = flash.header;
        if (version == 2) {
            QByteArray old;
            if (!ReadExactly(V2HeaderSize, old))
                return Fail(InvalidData);
            const auto *b = reinterpret_cast<const uint8_t *>(old.constData());
            uint8_t name[32];
            // Version 2 layout as read here: first and last code at bytes 3 and 4, height, width,
            // properties and the two spacings at 5 to 9, the 32-byte name from byte 10.
            std::memcpy(name, b + 10, sizeof name);
            TerminateName(name);
            std::memcpy(h.bytes.data(), name, sizeof name);
            h.set_font_number(0);
            h.set_character_table(1);
            h.set_first_char(b[3]);
            h.set_last_char(b[4]);
            h.set_height(b[5]);
            h.set_width(b[6]);
            h.set_properties(b[7]);
            h.set_horz_spacing(b[8]);
            h.set_vert_spacing(b[9]);
            // A last code below the first is refused after this branch, before this count is used.
            h.set_no_of_chars(uint16_t(int(b[4]) - int(b[3]) + 1));
        } else {
            QByteArray old;
            if (!ReadExactly(V3HeaderSize, old))
                return Fail(InvalidData);
            std::memcpy(h.bytes.data(), old.constData(), size_t(V3HeaderSize));
            TerminateName(h.bytes.data());
        }

        const int64_t first = h.first_char();
        const int64_t last = h.last_char();
        const int64_t height = h.height();
        // A height of 0 is refused even though its pixel count (0) would be
        // consistent: such a font draws nothing and the font page cannot
        // edit it, and nothing this program writes has one, so no stored
        // file relies on reading it.
        if (height == 0 || last < first)
            return Fail(InvalidStructure);
        const int64_t count = last - first + 1;
        // Pixels are stored in pages of 8 rows, so a height of 12 gives 2 pages.
        const int64_t pages = (height + 7) / 8;

        int64_t pixelCount = 0;
        if (h.properties() & FONT_PROPORTIONAL) {
            if (!ReadProportionalTable(version, first, count, pages, flash.chars))
                return false;
            // The table holds count (at least 1) entries, and its offsets never decrease, so the
            // last entry ends the bitmap. Offset 300, width 6 and 2 pages give 312 bytes.
            const character_data_qkt52xx_t &lastEntry = flash.chars.back();
            pixelCount = int64_t(lastEntry.width()) * pages + int64_t(lastEntry.offset());
        } else {
            // For example, 96 characters of width 8 in 2 pages give 1536 bytes.
            pixelCount = count * int64_t(h.width()) * pages;
        }
        // Checked here so that a bitmap larger than the file is reported as invalid structure
        // rather than as a failed read.
        if (pixelCount > BytesLeft())
            return Fail(InvalidStructure);
        QByteArray pixels;
        if (!ReadExactly(pixelCount, pixels))
            return Fail(InvalidData);
        flash.bitmap.assign(reinterpret_cast<const uint8_t *>(pixels.constData()),
                            reinterpret_cast<const uint8_t *>(pixels.constData()) + pixels.size());
        // An out_of_range thrown by the conversion is reported as invalid structure; any other
        // exception passes on to the caller.
        try {
            TEEProm::FlashFontToUnifont(FTarget, flash);
        } catch (const std::out_of_range &) {
            return Fail(InvalidStructure);
        }
        KeepUserInterfaceAlive();
        return true;
    }

    // Fills `entries` with count elements or fails. Version 2 stores count + 1 offsets, each
    // character running from one offset to the next; version 3 stores ready-made 8-byte entries.
    bool ReadProportionalTable(uint32_t version, int64_t first, int64_t count, int64_t pages,
                               std::vector<character_data_qkt52xx_t> &entries)
    {
        entries.reserve(size_t(count));
        if (version == 2) {
            QByteArray table;
            if (!ReadExactly((count + 1) * 4, table))
                return Fail(InvalidData);
            KeepUserInterfaceAlive();
            for (int64_t j = 0; j < count; ++j) {
                const int64_t from = U32At(table, 4 * j);
                const int64_t to = U32At(table, 4 * (j + 1));
                // Width is the byte span divided by the pages: from 100 to 116 with 2 pages gives
                // width 8. A width that does not fit 16 bits is refused.
                if (to < from || (to - from) / pages > 0xFFFF)
                    return Fail(InvalidStructure);
                character_data_qkt52xx_t e;
                // Version 2 entries carry no code, so characters are numbered one by one from the
                // first code.
                e.set_code(uint16_t(first + j));
                e.set_width(uint16_t((to - from) / pages));
                e.set_offset(uint32_t(from));
                entries.push_back(e);
            }
        } else {
            QByteArray table;
            if (!ReadExactly(count * fontfile::EntrySize, table))
                return Fail(InvalidData);
            KeepUserInterfaceAlive();
            for (int64_t j = 0; j < count; ++j) {
                character_data_qkt52xx_t e;
                std::memcpy(e.bytes.data(), table.constData() + fontfile::EntrySize * j, fontfile::EntrySize);
                // The offsets must not decrease, which lets ReadLegacy take the bitmap size from
                // the last entry.
                if (!entries.empty() && e.offset() < entries.back().offset())
                    return Fail(InvalidStructure);
                entries.push_back(e);
            }
        }
        return true;
    }

    QFile &FFile;
    unifont_t &FTarget;
    QString &FError;
};

} // namespace

// Sums every section first, then fills a zeroed buffer in this order: the 152-byte header, the
// font block (60-byte font header, 8-byte entries, pixels), the info block and the filter block.
QByteArray BuildFontFileImage(const unifont_t &font)
{
    const int64_t bpp = TFontConvert::GetBitsPerPixelOf(font);
    const int64_t height = font.header.height();
    const int64_t n = int64_t(font.chars.size());
    int64_t pixelBytes = 0;
    for (const unichar_data_t &ch : font.chars)
        pixelBytes += CharByteCount(ch.width, height, bpp);
    const int64_t fontBlock = fontfile::FontHeaderSize + fontfile::EntrySize * n + pixelBytes;

    uint32_t filterSize = 0;
    QByteArray filters;
    // SerializeCharFilters sets filterSize; with no filters it stays 0 and no filter section is
    // written.
    if (!font.filters.empty())
        filters = SerializeCharFilters(font.filters, filterSize);
    const int64_t total = fontfile::HeaderSize + fontBlock + InfoSize + int64_t(filterSize);
    // All offsets are stored in 32 bits, so a larger image cannot be described. SaveFontFile turns
    // the length_error into a message.
    if (total > int64_t(std::numeric_limits<uint32_t>::max()))
        throw std::length_error("The font is too large for a font file.");

    // Zero-filled, so row padding, the missing rows of short characters and the header bytes not
    // set below all read as 0.
    QByteArray out(qsizetype(total), '\0');
    std::memcpy(out.data(), Magic, sizeof Magic);
    // Header fields: version at 12, block size at 16, header size at 20, info size and offset at
    // 24 and 28, filter size and offset at 32 and 36; offsets count from the start of the file.
    PutU32(out, 12, fontfile::CurrentVersion);
    PutU32(out, 16, uint32_t(fontBlock));
    PutU32(out, 20, fontfile::HeaderSize);
    PutU32(out, 24, uint32_t(InfoSize));
    PutU32(out, 28, uint32_t(fontfile::HeaderSize + fontBlock));
    PutU32(out, 32, filterSize);
    PutU32(out, 36, uint32_t(fontfile::HeaderSize + fontBlock + InfoSize));

    std::memcpy(out.data() + fontfile::HeaderSize, font.header.bytes.data(), fontfile::FontHeaderSize);
    PutU32(out, fontfile::HeaderSize + 34, fontfile::FontHeaderSize);
    // The reader sizes the character table by this count: it is always the
    // number of entries written, whatever the header carried in.
    PutU16(out, fontfile::HeaderSize + 38, uint16_t(n));

    // Pixel offsets count from the start of the file, as the reader expects: with 2 characters the
    // first pixels start at 152 + 60 + 16 = 228.
    int64_t pixelOffset = fontfile::HeaderSize + fontfile::FontHeaderSize + fontfile::EntrySize * n;
    int64_t entry = fontfile::HeaderSize + fontfile::FontHeaderSize;
    for (const unichar_data_t &ch : font.chars) {
        PutU16(out, entry, ch.code);
        PutU16(out, entry + 2, ch.width);
        PutU32(out, entry + 4, uint32_t(pixelOffset));
        entry += fontfile::EntrySize;
        const int64_t length = CharByteCount(ch.width, height, bpp);
        // A character short of its rows gets blank ones; the file is always
        // consistent with its own table.
        const int64_t copied = std::min<int64_t>(length, int64_t(ch.data.size()));
        if (copied > 0)
            std::memcpy(out.data() + pixelOffset, ch.data.data(), size_t(copied));
        // Advances by the computed length even when fewer bytes were copied, so each stored offset
        // matches what the reader derives from width and height.
        pixelOffset += length;
    }
    std::memcpy(out.data() + fontfile::HeaderSize + fontBlock, font.info.bytes.data(), size_t(InfoSize));
    if (filterSize > 0)
        std::memcpy(out.data() + fontfile::HeaderSize + fontBlock + InfoSize, filters.constData(), filterSize);
    return out;
}

bool SaveFontFile(TFontConvert &store, int32_t n, const QString &path, bool cSource, QString &error)
{
    error.clear();
    // Returns with the error text still empty, which tells the caller that n was no font, not that
    // a write failed.
    const unifont_t *font = store.GetFont(n);
    if (font == nullptr)
        return false;
    // Runs before building, so the font becomes the current one even when the write then fails.
    store.SelectFont(n);
    try {
        QByteArray bytes;
        if (cSource) {
            bytes = BuildFontCSource(*font);
            if (bytes.isEmpty()) {
                error = QString::fromLatin1(WriteHeading) + QStringLiteral("The font has no characters.");
                return false;
            }
        } else {
            bytes = BuildFontFileImage(*font);
        }
        return WriteWholeFile(path, bytes, error);
    } catch (const std::exception &e) {
        error = QString::fromLatin1(WriteHeading) + QString::fromUtf8(e.what());
        return false;
    }
}

bool LoadFontFile(const QString &path, unifont_t &target, QString &error)
{
    error.clear();
    // Cleared before opening, so a file that cannot be opened leaves an empty font rather than the
    // previous contents.
    TEEProm::ClearFont(target);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QString::fromLatin1(LoadHeading) + QStringLiteral("Unable to open selected file.");
        return false;
    }
    TFontReader reader(file, target, error);
    return reader.Read();
}
