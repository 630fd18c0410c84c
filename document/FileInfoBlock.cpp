/*
 * Writes and reads the file-information block that follows a project's image. On saving,
 * BuildFileInfoBlock serializes every font's character filters, checks their summed size against
 * GetFontInfoSize, then fills a zeroed buffer with the header, the graphic records, each font
 * record followed by its filter block, and the Java App data. On loading, CheckFileInfoHeader and
 * DecodeFileInfoHeader take the header apart, and ParseFileInfoBlock hands the body to
 * ReadGraphicFileInfos, ReadFontInfos and the Java provider. Both directions depend on the
 * TEEProm's GraphicCount and FontCount, which decide how many records are written or expected.
 */
#include "document/FileInfoBlock.h"

#include "foundation/Error.h"
#include "foundation/FileNames.h"
#include "project/CheckedAccess.h"
#include "project/EEProm.h"
#include "project/JavaAppProvider.h"
#include "project/char_filters/CharFilterBlock.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// All eight bytes, the trailing zero included, are written and compared.
const char Magic[8] = {'v', 'y', 'l', 'p', '-', 'f', 'i', '\0'};
// Byte inside each stored font record that BuildFileInfoBlock sets to 1 when a filter block
// follows the record; ReadFontInfos reads it back through filters_follow().
constexpr size_t FiltersFollowOffset = 1114;

// Little-endian: the bytes 0x1E 0x02 0x00 0x00 give 0x021E = 542.
uint32_t GetU32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void PutU32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Zero or negative counts become 0, so a count of -1 yields no loop passes and no size, rather
// than a huge unsigned number.
uint64_t Count(int32_t value) { return value > 0 ? uint64_t(value) : 0; }

// A filter block's header as the filter module writes it: 32-byte magic,
// version, header size, total size.
constexpr uint64_t FilterBlockHeader = 48;
// Magic takes 32 bytes, the version sits at 32 and the header size at 36, so the total size is at
// 40.
constexpr size_t FilterTotalOffset = 40;

// Needs 48 bytes, the magic with its zero byte, and the current filter version; then the block's
// total size must lie between 48 and what remains. With 100 bytes left and a total of 120 it
// fails. `total` is set even in that case.
bool LooksLikeFilterBlock(const uint8_t *p, uint64_t remaining, uint64_t &total)
{
    if (remaining < FilterBlockHeader)
        return false;
    const size_t magicLength = std::strlen(charfilter::BlockMagic) + 1;
    if (std::memcmp(p, charfilter::BlockMagic, magicLength) != 0)
        return false;
    if (GetU32(p + 32) != charfilter::BlockVersion)
        return false;
    total = GetU32(p + FilterTotalOffset);
    return total >= FilterBlockHeader && total <= remaining;
}

} // namespace

// When the cut would keep only the high half of a pair, that half is dropped as well. For units
// 256 with a high surrogate at index 255, 255 units are returned.
QString CutPathUnits(const QString &path, int units)
{
    if (path.size() <= units)
        return path;
    int n = units;
    if (n > 0 && path[n - 1].isHighSurrogate())
        --n;
    return path.left(n);
}

// Version 1 counts only the fixed records. From version 2 each font with filters adds the size
// CharFiltersDataSize reports for them.
uint64_t GetFontInfoSize(const TEEProm &project, int version)
{
    const uint64_t count = Count(project.FontCount);
    uint64_t size = count * font_file_info_t::Size;
    if (version >= 2)
        for (uint64_t i = 0; i < count; ++i) {
            const unifont_t &font = At(project.fonts, int64_t(i));
            if (!font.filters.empty())
                size += CharFiltersDataSize(font.filters);
        }
    return size;
}

QByteArray BuildFileInfoBlock(TEEProm &project, const QString &fileName, int32_t displayWidth,
                              int32_t displayHeight)
{
    const uint64_t graphics = Count(project.GraphicCount);
    const uint64_t fonts = Count(project.FontCount);
    // One slot per font; a slot left empty means the font gets no filter block and a mark of 0.
    std::vector<QByteArray> filterBlocks;
    filterBlocks.resize(size_t(fonts));
    uint64_t made = fonts * font_file_info_t::Size;
    for (uint64_t i = 0; i < fonts; ++i) {
        const unifont_t &font = At(project.fonts, int64_t(i));
        if (!font.filters.empty()) {
            // SerializeCharFilters reports the used length through `size`; the array is cut to it
            // so only those bytes are counted and copied.
            uint32_t size = 0;
            filterBlocks[size_t(i)] = SerializeCharFilters(font.filters, size);
            filterBlocks[size_t(i)].truncate(qsizetype(size));
            made += uint64_t(filterBlocks[size_t(i)].size());
        }
    }
    // `made` sums the sizes actually serialized, while GetFontInfoSize measures them
    // independently; a difference means the two filter routines disagree.
    const uint64_t fontPart = GetFontInfoSize(project, int(fileinfo::CurrentVersion));
    // The blocks are copied into a body of the measured size.
    if (made != fontPart)
        ThrowError(QStringLiteral("BuildFileInfoBlock()"), QStringLiteral("the font part does not match its measured size"));
    IJavaAppProvider *java = GetJavaAppProvider();
    // Without a provider no Java part is reserved or written.
    const uint64_t javaSize = java ? java->GetProjectFileDataSize() : 0;
    const uint64_t body = graphics * graphics_file_info_t::Size + fontPart + javaSize;
    // The body size goes into a 32-bit field, and header plus body must also fit 32 bits, so the
    // body may be at most 4294967295 - 542 bytes.
    if (body > std::numeric_limits<uint32_t>::max() - fileinfo::HeaderSize)
        ThrowError(QStringLiteral("BuildFileInfoBlock()"), QStringLiteral("the file information does not fit"));

    // The block starts zero-filled, so the unused path units and any space not written below stay
    // zero.
    QByteArray block(qsizetype(body + fileinfo::HeaderSize), '\0');
    uint8_t *out = reinterpret_cast<uint8_t *>(block.data());
    std::memcpy(out, Magic, sizeof Magic);
    PutU32(out + 8, fileinfo::CurrentVersion);
    PutU32(out + 12, fileinfo::HeaderSize);
    PutU32(out + 16, uint32_t(body));
    // Cut to 256 units so at least one zero unit ends the path inside the 257-unit field, which is
    // where DecodeFileInfoHeader stops.
    const QString path = CutPathUnits(NativePathToStored(fileName), int(fileinfo::PathUnits - 1));
    for (qsizetype i = 0; i < path.size(); ++i) {
        // UTF-16 little-endian from byte 20; 257 units end at byte 534, where the width begins.
        // The height at 538 ends at 542, the header size.
        out[20 + 2 * i] = uint8_t(path[i].unicode());
        out[21 + 2 * i] = uint8_t(path[i].unicode() >> 8);
    }
    // A negative width is stored as its two's-complement bit pattern; DecodeFileInfoHeader casts
    // it back to int32.
    PutU32(out + 534, uint32_t(displayWidth));
    PutU32(out + 538, uint32_t(displayHeight));

    uint64_t pos = fileinfo::HeaderSize;
    // Each record advances by the fixed record size, whatever its byte array holds.
    for (uint64_t i = 0; i < graphics; ++i) {
        const graphics_file_info_t &info = At(project.graphic_file_infos, int64_t(i));
        std::memcpy(out + pos, info.bytes.data(), info.bytes.size());
        pos += graphics_file_info_t::Size;
    }
    // Each font's filter block sits directly behind its own record, so a reader has to walk the
    // fonts in order.
    for (uint64_t i = 0; i < fonts; ++i) {
        const unifont_t &font = At(project.fonts, int64_t(i));
        std::memcpy(out + pos, font.info.bytes.data(), font.info.bytes.size());
        const QByteArray &filters = filterBlocks[size_t(i)];
        // A stored mark without a block behind it would derail the reader.
        out[pos + FiltersFollowOffset] = filters.isEmpty() ? 0 : 1;
        pos += font_file_info_t::Size;
        if (!filters.isEmpty()) {
            std::memcpy(out + pos, filters.constData(), size_t(filters.size()));
            pos += uint64_t(filters.size());
        }
    }
    // The Java data fills the last javaSize bytes; at this point `pos` equals the header size plus
    // the body minus javaSize.
    if (java && javaSize > 0)
        java->CreateProjectFileData(std::span<uint8_t>(out + pos, size_t(javaSize)), fileName);
    return block;
}

// Only the magic, versions 1 and 2 and the header size are checked. A body size of 0 is returned
// as 0, which the caller treats like a missing block.
int64_t CheckFileInfoHeader(const uint8_t *header)
{
    if (std::memcmp(header, Magic, sizeof Magic) != 0)
        return -1;
    const uint32_t version = GetU32(header + 8);
    if (version != 1 && version != 2)
        return -1;
    if (GetU32(header + 12) != fileinfo::HeaderSize)
        return -1;
    return int64_t(GetU32(header + 16));
}

bool LooksLikeFileInfoStart(const uint8_t *bytes, int64_t size)
{
    // Compares only as many magic bytes as are present: 3 bytes are checked against the first 3
    // bytes of the magic. A size of 0 gives false.
    return size > 0 && std::memcmp(bytes, Magic, size_t(std::min<int64_t>(size, sizeof Magic))) == 0;
}

// Validates nothing. The path is read up to its first zero unit, or at most 257 units, and
// converted with StoredPathToNative.
TFileInfoHeader DecodeFileInfoHeader(const uint8_t *header)
{
    TFileInfoHeader h;
    h.version = GetU32(header + 8);
    h.body_size = GetU32(header + 16);
    QString path;
    for (uint32_t i = 0; i < fileinfo::PathUnits; ++i) {
        const char16_t u = char16_t(header[20 + 2 * i] | header[21 + 2 * i] << 8);
        if (u == 0)
            break;
        path.append(QChar(u));
    }
    h.project_path = StoredPathToNative(path);
    h.display_width = int32_t(GetU32(header + 534));
    h.display_height = int32_t(GetU32(header + 538));
    return h;
}

void ReadGraphicFileInfos(TEEProm &project, const uint8_t *data)
{
    // Cleared and resized, so the list ends up with exactly `count` records. `data` must hold
    // count × 1083 bytes.
    const uint64_t count = Count(project.GraphicCount);
    project.graphic_file_infos.clear();
    project.graphic_file_infos.resize(size_t(count));
    for (uint64_t i = 0; i < count; ++i)
        std::memcpy(project.graphic_file_infos[size_t(i)].bytes.data(), data + i * graphics_file_info_t::Size,
                    graphics_file_info_t::Size);
}

// `pos` never goes past `size`, so `size - pos` cannot wrap. In a version-1 record that is valid,
// has source kind 0 and has no face name, the face name is taken from the source path and 514
// bytes after the first byte are cleared.
uint64_t ReadFontInfos(TEEProm &project, const uint8_t *data, uint64_t size, uint32_t version, bool &complete)
{
    complete = false;
    const uint64_t count = Count(project.FontCount);
    uint64_t pos = 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (size - pos < font_file_info_t::Size)
            return pos;
        unifont_t &font = At(project.fonts, int64_t(i));
        std::memcpy(font.info.bytes.data(), data + pos, font_file_info_t::Size);
        pos += font_file_info_t::Size;
        font_file_info_t &info = font.info;
        if (version == 1 && info.valid() != 0 && info.source_kind() == 0 && info.face_name().isEmpty()) {
            info.set_face_name(info.source_path());
            std::memset(info.bytes.data() + 1, 0, 514);
        }
        // The mark is read and then cleared in the kept copy; BuildFileInfoBlock sets it again
        // from the font's filters.
        const bool marked = info.filters_follow() == 1;
        info.set_filters_follow(0);
        if (version < 2 || !marked)
            continue;
        uint64_t total = 0;
        if (!LooksLikeFilterBlock(data + pos, size - pos, total))
            return pos; // nothing behind this point can be placed
        // The filters are replaced only when validation accepts exactly `total` bytes. Otherwise
        // font.filters keeps what it held, and reading still goes on past the block.
        const uint32_t checked = ValidateCharFiltersData(data + pos, size_t(total));
        if (checked != 0 && checked == total)
            font.filters = DeserializeCharFilters(data + pos, size_t(total), checked);
        pos += total;
    }
    // Reached only when every font and every announced filter block was placed.
    complete = true;
    return pos;
}

// `g` is the graphic part and `e` adds the font records without filters. With 2 graphics and 1
// font, g = 2166 and e = 3291. A version-2 body of 3291 bytes or more reads both parts; a
// version-1 body reads both only at exactly 3291. A body of exactly 2166 reads the graphics alone.
bool ParseFileInfoBlock(TEEProm &project, const uint8_t *body, uint64_t bodySize, uint32_t version,
                        const QString &fileName, IJavaAppProvider *java)
{
    const uint64_t g = Count(project.GraphicCount) * graphics_file_info_t::Size;
    const uint64_t e = g + Count(project.FontCount) * font_file_info_t::Size;
    bool result = false;
    if (g > 0 && (bodySize == g || (bodySize == e && version == 1) || (bodySize >= e && version == 2))) {
        ReadGraphicFileInfos(project, body);
        result = true;
    }
    if ((bodySize == e && version == 1) || (bodySize >= e && version == 2)) {
        bool complete = false;
        const uint64_t used = ReadFontInfos(project, body + g, bodySize - g, version, complete);
        result = true;
        const uint64_t javaOffset = g + used;
        // Java data counts only in version 2, after every font was read, and when at least
        // JavaRecordSize bytes remain. The result then becomes the loader's answer, and false when
        // no provider is given.
        if (version == 2 && complete && bodySize - javaOffset >= fileinfo::JavaRecordSize) {
            result = java && java->LoadProjectFileData(
                                 std::span<const uint8_t>(body + javaOffset, size_t(bodySize - javaOffset)), fileName);
        }
    }
    return result;
}

// Clears the source-file flag of every graphic record up to GraphicCount.
void ResetGraphicFileInfos(TEEProm &project)
{
    for (uint64_t i = 0; i < Count(project.GraphicCount); ++i)
        At(project.graphic_file_infos, int64_t(i)).set_has_source_file(0);
}

// Marks the information of every font up to FontCount as not valid.
void ResetFontInfos(TEEProm &project)
{
    for (uint64_t i = 0; i < Count(project.FontCount); ++i)
        At(project.fonts, int64_t(i)).info.set_valid(0);
}

void ResetFileInfos(TEEProm &project)
{
    ResetFontInfos(project);
    ResetGraphicFileInfos(project);
}
