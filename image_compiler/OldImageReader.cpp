// The oldest family's image layout: banked 3-byte pointers, big-endian
// numbers and small fixed records, in the file form of old project files
// and the device form of the family's controllers. The reading fills the
// old records, which the upgrade turns into current ones.
#include "image_compiler/OldImageReader.h"

#include "image_compiler/ImageReader.h"
#include "image_compiler/ImageView.h"
#include "project/Device.h"
#include "project/EEProm.h"

#include "foundation/Characters.h"

#include <cstring>

using namespace flashlayout;

namespace {

// Sizes and offsets, in bytes, of the old layout's header, records and flash.
constexpr uint32_t OldDeviceHeaderSize = 183;
constexpr uint32_t OldFileHeaderSize = 223;
constexpr uint32_t OldTrailerPointer = 11;
constexpr uint32_t OldPanelInfoOffset = 17;
constexpr uint32_t OldPanelInfoSize = 110;
constexpr uint32_t OldDirectoryOffset = 127;
constexpr uint32_t OldSetupSize = 382;
constexpr uint32_t OldFlashSize = 0x30000;
constexpr uint32_t OldGraphicEntrySize = 8;
constexpr uint32_t OldAnimationHeaderSize = 7;
constexpr uint32_t OldFrameSize = 14;
constexpr uint32_t OldFontEntrySize = 42;
constexpr uint32_t OldItemSize = 39;
// The size given to a device-form graphic that has no data.
constexpr uint16_t PlaceholderWidth = 122;
constexpr uint16_t PlaceholderHeight = 32;
constexpr int OldFamily = 1;
constexpr int OldModel = 5;

uint16_t GetBE16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }
void PutBE16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
// A three-byte pointer, low byte first, in banked form; Linear turns it into a buffer offset.
uint32_t Packed(const uint8_t *p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16); }
uint32_t Linear(const uint8_t *p) { return PagedToLinear(Packed(p)); }
bool AllZero(const uint8_t *p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }

// One directory slot; raw points into the project's copy of the header, where the device form's
// banked pointer is read later.
struct TOldEntry {
    const uint8_t *raw;
    uint32_t pointer; // file form: the offset; device form: not converted
    uint32_t entry_size;
    uint32_t count;
};

// Slots count from 1. File form: 12-byte slots of pointer, entry size and count. Device form:
// 7-byte slots of a banked pointer and big-endian size and count, so slot 3 starts at byte 127 +
// 14 = 141.
TOldEntry OldDirectoryEntry(const uint8_t *header, bool fileForm, int slot)
{
    TOldEntry e{};
    if (fileForm) {
        e.raw = header + OldDirectoryOffset + 12 * uint32_t(slot - 1);
        e.pointer = GetU32(e.raw);
        e.entry_size = GetU32(e.raw + 4);
        e.count = GetU32(e.raw + 8);
    } else {
        e.raw = header + OldDirectoryOffset + 7 * uint32_t(slot - 1);
        e.entry_size = GetBE16(e.raw + 3);
        e.count = GetBE16(e.raw + 5);
    }
    return e;
}

// The section's offset: the file form's pointer, the device form's banked
// pointer converted.
uint64_t SectionOffset(const TOldEntry &e, bool fileForm)
{
    return fileForm ? e.pointer : TEEProm::PagedPointerToOffset(Packed(e.raw));
}

// Header, setup table, panel block and byte sum (both forms).
bool ReadOldHeader(TEEProm &project, TDevice &device, const TImageView &view)
{
    const bool fileForm = view.FileForm();
    const uint32_t headerSize = fileForm ? OldFileHeaderSize : OldDeviceHeaderSize;
    if (!view.Contains(0, headerSize))
        return project.ReportInvalidData(QStringLiteral("Image header exceeds image size."));
    uint8_t *header = fileForm ? project.old_file_header.data() : project.old_device_header.data();
    // The header is copied into the project, and later steps read the directory from that copy.
    std::memcpy(header, view.At(0), headerSize);

    const TOldEntry setup = OldDirectoryEntry(header, fileForm, 1);
    const uint64_t at = SectionOffset(setup, fileForm);
    // A zero setup pointer is refused on its own.
    if (at == 0)
        return project.ReportInvalidData(QStringLiteral("Setup pointer is zero."));
    // The file form is bounded by the loaded bytes, the device form by the family's flash size;
    // Contains below still checks against the loaded bytes.
    if (at > (fileForm ? uint64_t(project.buffer_size) : uint64_t(OldFlashSize)))
        return project.ReportInvalidData(QStringLiteral("Setup pointer exceeds memory space."));
    if (setup.entry_size != OldSetupSize)
        return project.ReportInvalidData(QStringLiteral("Invalid size of setup data."));
    if (setup.count != 1)
        return project.ReportInvalidData(QStringLiteral("Invalid setup table count."));
    if (!view.Contains(at, OldSetupSize))
        return project.ReportInvalidData(QStringLiteral("Setup data exceeds image size."));

    // File form: defaults are loaded and spread over both target tables first, so bytes past the
    // image's 382 keep what the defaults put there; the device form only overwrites the first
    // table's start.
    if (fileForm) {
        device.LoadDefaultSettings(project.setup, 0xFFFF);
        device.LoadDefaultTail(project.setup);
        TEEProm::SetupToTarget(project.target_setup[0], project.setup, 1);
        TEEProm::SetupToTarget(project.target_setup[0], project.setup, 2);
        TEEProm::SecondSetupToTarget(project.target_setup[1], project.setup);
    }
    std::memcpy(project.target_setup[0].data(), view.At(at), OldSetupSize);

    // The byte sum runs from the image's start through the signature after the trailer and must
    // come to 0.
    const uint64_t trailer = Linear(header + OldTrailerPointer);
    // Taken before the trailer checks, so a refused image still leaves the panel block in
    // old_panel_info.
    std::memcpy(project.old_panel_info.data(), header + OldPanelInfoOffset, OldPanelInfoSize);
    if (!view.Contains(trailer, SignatureSize))
        return project.ReportInvalidData(QStringLiteral("Trailer pointer exceeds image size."));
    if (ByteSum(view.At(0), size_t(trailer + SignatureSize)) != 0)
        return project.ReportInvalidData(QStringLiteral("Checksum error."));
    return true;
}

bool BadGraphic(TEEProm &project, uint64_t index)
{
    return project.ReportInvalidData(QStringLiteral("Invalid data of graphic %1.").arg(index));
}

bool BadFont(TEEProm &project, uint64_t index)
{
    return project.ReportInvalidData(QStringLiteral("Invalid data of font %1.").arg(index));
}

// Eight rows per byte, rounded up, per column: 122 by 32 gives 4 * 122 = 488 bytes.
uint64_t OldBitmapSize(uint64_t width, uint64_t height) { return (height + 7) / 8 * width; }

bool ReadOldGraphics(TEEProm &project, TImageView &view, const uint8_t *header)
{
    const bool fileForm = view.FileForm();
    const TOldEntry entry = OldDirectoryEntry(header, fileForm, 2);
    const uint64_t count = entry.count;
    // Set from the directory before reading; InterpretOldImage's guard brings it back in line with
    // the lists on return.
    project.GraphicCount = int32_t(entry.count);
    project.old_graphics.clear();
    if (count == 0) {
        project.ResizeGraphicFileInfos(0);
        return true;
    }
    const uint64_t table = SectionOffset(entry, fileForm);
    if (!view.ContainsTable(table, count, OldGraphicEntrySize, OldGraphicEntrySize))
        return project.ReportInvalidData(QStringLiteral("Graphics table exceeds image size."));
    project.old_graphics.reserve(size_t(count));

    for (uint64_t i = 0; i < count; ++i) {
        graphic_t g;
        const uint8_t *e = view.At(table + OldGraphicEntrySize * i);
        std::copy_n(e, OldGraphicEntrySize, g.bytes.begin());
        // Device form: an all-zero pointer means no data and is not converted.
        const uint64_t dataAt = (!fileForm && AllZero(e)) ? 0 : Linear(e);
        // Such a device-form graphic is marked disabled and given the placeholder size.
        if (!fileForm && dataAt == 0) {
            g.set_flags(GRAPHIC_DISABLED);
            PutBE16(g.bytes.data() + 3, PlaceholderWidth);
            PutBE16(g.bytes.data() + 5, PlaceholderHeight);
        }

        // No data: one frame taking the entry's width and height bytes, and a zero bitmap charged
        // to the blank budget rather than the copy budget.
        if (dataAt == 0) {
            g.set_frame_count(1);
            g.set_repetitions(0);
            frame_t frame;
            std::copy_n(g.bytes.begin() + 3, 4, frame.bytes.begin() + 4);
            g.frames.assign(1, frame);
            const uint64_t size = OldBitmapSize(g.width(), g.height());
            if (!view.SpendBlank(size))
                return BadGraphic(project, i);
            g.bitmaps.assign(1, byte_v_t(size_t(size), 0));
            project.old_graphics.push_back(std::move(g));
            continue;
        }

        if (g.flags() & GRAPHIC_ANIMATED) {
            if (!view.Contains(dataAt, OldAnimationHeaderSize))
                return BadGraphic(project, i);
            const uint8_t *a = view.At(dataAt);
            // The 7-byte animation header is kept right after the 8-byte entry; the device form's
            // big-endian count and repetitions are set again through the setters.
            std::copy_n(a, OldAnimationHeaderSize, g.bytes.begin() + 8);
            if (!fileForm) {
                g.set_frame_count(GetBE16(a + 3));
                g.set_repetitions(GetBE16(a + 5));
            }
            const uint64_t frames = g.frame_count();
            // Every size and the compiler start from the first frame.
            if (frames == 0)
                return BadGraphic(project, i);
            const uint64_t framesAt = dataAt + OldAnimationHeaderSize;
            // All frame records must lie inside before any is copied.
            if (!view.ContainsTable(framesAt, frames, OldFrameSize, OldFrameSize))
                return BadGraphic(project, i);
            g.frames.resize(size_t(frames));
            for (uint64_t k = 0; k < frames; ++k) {
                frame_t &frame = g.frames[k];
                std::copy_n(view.At(framesAt + OldFrameSize * k), OldFrameSize, frame.bytes.begin());
                if (!fileForm)
                    frame.set_delay(GetBE16(frame.bytes.data() + 12));
            }
        } else {
            // A still graphic gets one frame whose bitmap pointer is the data pointer in banked
            // form again, so the loop below reads every frame alike.
            g.set_frame_count(1);
            g.set_repetitions(0);
            frame_t frame;
            const std::array<uint8_t, 3> paged = LinearToPaged(uint32_t(dataAt));
            std::copy(paged.begin(), paged.end(), frame.bytes.begin());
            frame.set_flags(g.flags());
            std::copy_n(g.bytes.begin() + 3, 4, frame.bytes.begin() + 4);
            g.frames.assign(1, frame);
        }

        g.bitmaps.reserve(g.frames.size());
        for (const frame_t &frame : g.frames) {
            // In full width: a bitmap above 64 KiB is not cut short.
            const uint64_t size = OldBitmapSize(frame.width(), frame.height());
            const uint64_t at = Linear(frame.bytes.data());
            // Each bitmap must lie inside and fit the copy budget, so the copies never total more
            // than the image.
            if (!view.Contains(at, size) || !view.Spend(size))
                return BadGraphic(project, i);
            g.bitmaps.push_back(view.Copy(at, size));
        }
        project.old_graphics.push_back(std::move(g));
    }
    // One file info per graphic read.
    project.ResizeGraphicFileInfos(size_t(count));
    return true;
}

bool ReadOldFonts(TEEProm &project, TImageView &view, const uint8_t *header)
{
    const bool fileForm = view.FileForm();
    const TOldEntry entry = OldDirectoryEntry(header, fileForm, 3);
    project.old_fonts.clear();
    project.FontCount = int32_t(entry.count);
    // The entry size is checked even when the table is empty.
    if (entry.entry_size != OldFontEntrySize)
        return project.ReportInvalidData(QStringLiteral("Invalid font table size."));
    const uint64_t count = entry.count;
    if (count == 0)
        return true;
    const uint64_t table = SectionOffset(entry, fileForm);
    if (!view.ContainsTable(table, count, OldFontEntrySize, OldFontEntrySize))
        return project.ReportInvalidData(QStringLiteral("Font table exceeds image size."));

    for (uint64_t i = 0; i < count; ++i) {
        font_t font;
        std::copy_n(view.At(table + OldFontEntrySize * i), OldFontEntrySize, font.bytes.begin());
        const uint64_t dataAt = Linear(font.bytes.data());
        // Counted in 16 bits: first 32 and last 126 give 95.
        const uint64_t n = uint16_t(font.last_char() - font.first_char() + 1);
        const uint64_t column = (uint64_t(font.height()) + 7) >> 3;
        uint64_t bitmapAt = dataAt;
        uint64_t size = 0;
        if (font.properties() & FONT_PROPORTIONAL) {
            // Widths are byte counts divided by the column size.
            if (column == 0)
                return BadFont(project, i);
            // n + 1 offsets: 4 bytes each in the file form, 3-byte banked pointers in the device
            // form. The budget is charged 4 bytes each, their size as uint32 values: for 95
            // characters the device form reads 288 bytes and charges 384.
            const uint64_t slot = fileForm ? 4 : 3;
            const uint64_t tableSize = slot * (n + 1);
            if (!view.Contains(dataAt, tableSize) || !view.Spend(4 * (n + 1)))
                return BadFont(project, i);
            bitmapAt = dataAt + tableSize;
            font.offsets.resize(size_t(n + 1));
            for (uint64_t k = 0; k <= n; ++k) {
                const uint8_t *p = view.At(dataAt + slot * k);
                if (fileForm) {
                    font.offsets[k] = GetU32(p);
                } else {
                    // Device offsets are absolute; they become offsets from the bitmap start, and
                    // one pointing before it is refused.
                    const uint64_t linear = Linear(p);
                    if (linear < bitmapAt)
                        return BadFont(project, i);
                    font.offsets[k] = uint32_t(linear - bitmapAt);
                }
            }
            // The last offset is the total bitmap length.
            size = font.offsets.back();
        } else {
            // Monospaced: 95 characters 6 wide and 8 high give 95 * 6 * 1 = 570 bytes.
            size = n * font.width() * column;
        }
        if (!view.Contains(bitmapAt, size) || !view.Spend(size))
            return BadFont(project, i);
        font.bitmap = view.Copy(bitmapAt, size);
        project.old_fonts.push_back(std::move(font));
    }
    return true;
}

bool ReadOldItems(TEEProm &project, TDevice &device, TImageView &view, const uint8_t *header, int slot)
{
    const bool fileForm = view.FileForm();
    const bool macros = slot == 4;
    std::vector<message_qkt52xx_t> &list = macros ? project.macros : project.messages;
    const TOldEntry entry = OldDirectoryEntry(header, fileForm, slot);
    list.clear();
    // The file form's count uses only its low 16 bits.
    const uint64_t count = fileForm ? (entry.count & 0xFFFF) : entry.count;
    if (count == 0)
        return true;
    const uint64_t table = SectionOffset(entry, fileForm);
    const uint64_t step = entry.entry_size;
    // Entries lie step bytes apart, and each needs 39 readable bytes; checking the last covers
    // all.
    if (!view.ContainsTable(table, count, step, OldItemSize))
        return project.ReportInvalidData(macros ? QStringLiteral("Macro table exceeds image size.")
                                                : QStringLiteral("Message table exceeds image size."));
    const int mode = macros ? 0 : 1;
    const QString kind = macros ? QStringLiteral("macro") : QStringLiteral("message");
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t *e = view.At(table + step * i);
        // Each entry: banked text pointer at 0, big-endian length at 3, 32 name bytes from 7.
        const uint64_t at = Linear(e);
        const uint64_t length = GetBE16(e + 3);
        message_qkt52xx_t item;
        CopyAnsiText(reinterpret_cast<char *>(item.bytes.data()), reinterpret_cast<const char *>(e + 7), 32);
        item.set_item_number(uint16_t(i));
        item.set_code_page(uint16_t(GetAnsiCodePage()));
        // The text must lie inside and fit the copy budget before TakeItemContent reads it.
        if (!view.Contains(at, length) || !view.Spend(length))
            return project.ReportInvalidData(QStringLiteral("Invalid data of %1 %2.").arg(kind).arg(i));
        TakeItemContent(device, item, view.At(at), length, fileForm, false, mode);
        list.push_back(std::move(item));
    }
    return true;
}

} // namespace

bool InterpretOldImage(TEEProm &project, const TInterpretContext &context, TDevice &device, bool fileForm)
{
    // Family and model are set first, before any check can refuse the image.
    project.setup_count = 1;
    device.SetFamily(OldFamily);
    device.SetProjectModel(OldModel);
    // The old records become the project's lists only when the whole image
    // was read; whatever ends the reading, the counts describe the lists
    // the project holds, so that the sizes can walk them.
    struct TKeepCountsAgreed {
        TEEProm &project;
        ~TKeepCountsAgreed()
        {
            project.GraphicCount = int32_t(project.graphics.size());
            project.FontCount = int32_t(project.fonts.size());
            if (project.graphic_file_infos.size() != project.graphics.size())
                project.ResizeGraphicFileInfos(project.graphics.size());
        }
    } agreed{project};

    TImageView view(project, fileForm);
    // Blanks are made up, not read: never more than the family's flash.
    uint32_t base = 0;
    // GetFlashLayout's result for the oldest family caps the blank budget; base is only filled in,
    // not used.
    view.LimitBlanks(GetFlashLayout(OldFamily, OldModel, base));
    // Sections are read in this order: header, graphics, fonts, macros, messages; the first
    // refusal ends the reading.
    if (!ReadOldHeader(project, device, view))
        return false;
    const uint8_t *header = fileForm ? project.old_file_header.data() : project.old_device_header.data();
    if (!ReadOldGraphics(project, view, header))
        return false;
    if (!ReadOldFonts(project, view, header))
        return false;
    if (!ReadOldItems(project, device, view, header, 4))
        return false;
    if (!ReadOldItems(project, device, view, header, 5))
        return false;

    // Only now are the old records upgraded into graphics and flash_fonts.
    UpgradeOldData(project);
    for (size_t i = 0; i < project.graphics.size(); ++i)
        if (!IsRepresentableGraphic(project.graphics[i])) {
            // Both upgraded lists are dropped, so the guard sets the graphic count to 0.
            project.graphics.clear();
            project.flash_fonts.clear();
            return BadGraphic(project, i);
        }
    // A font whose offsets do not cover its characters is refused here,
    // with its number, instead of failing later in the sizes.
    std::vector<unifont_t> fonts;
    // A non-negative result names the font to refuse; a negative one lets all fonts through.
    const int badFont = TEEProm::ConvertFlashFonts(fonts, project.flash_fonts);
    if (badFont >= 0) {
        project.flash_fonts.clear();
        return BadFont(project, uint64_t(badFont));
    }
    // The converted fonts become the project's; flash_fonts is emptied either way.
    project.fonts = std::move(fonts);
    project.flash_fonts.clear();

    project.AnalyseFeatures();
    // Marked present only after every section was read and converted.
    project.ImagePresent = true;
    if (context.own_project)
        project.UpdateMemoryUsage(false, false);
    return true;
}

bool CheckOldReadBackHeader(TEEProm &project, const TInterpretContext &context, TDevice &device)
{
    (void)context;
    project.setup_count = 1;
    // The layout follows the connected controller's family and model, read as the device form.
    SetReaderFlashLayout(project, device, device.connected_family, device.connected_model, false);
    TImageView view(project, false);
    // Only the header, setup table and byte sum are checked; no section is read.
    if (!ReadOldHeader(project, device, view))
        return false;
    // The read-back setup and panel block become the project's current ones.
    project.SetupFromTarget(project.setup, project.target_setup[0], 1);
    ConvertOldPanelInfo(project, project.panel_info, project.old_panel_info);
    return true;
}
