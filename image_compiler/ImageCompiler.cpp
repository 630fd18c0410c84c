/*
 * Builds a controller flash image from a project into the project's flash buffer, in either the
 * file form or the device form. Compile refuses the oldest family in the device form and otherwise
 * hands over to BuildFlashImage. BuildFlashImage runs every refusal check first, then sizes and
 * allocates the buffer. It then writes the sections in a fixed order through one TImageWriter
 * whose offset advances: setup tables, graphics, fonts, macros, messages and Java. The header is
 * assembled in the writer's separate header copy and reaches the buffer only after the device
 * form's digest has been taken. The byte-sum checksum is computed last and stored in both the
 * buffer and the project's saved header.
 */
#include "image_compiler/ImageCompiler.h"

#include "image_compiler/FlashLayout.h"
#include "image_compiler/ImageSections.h"
#include "image_compiler/ImageWriter.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/JavaAppProvider.h"

#include "foundation/Digest.h"
#include "foundation/Error.h"

#include <cstring>
#include <span>

using namespace flashlayout;

namespace {

// Items whose code page equals this value count as Unicode text.
constexpr int UnicodeCodePage = 65001;
// Device-form models numbered below this one are refused when their fonts, messages or macros use
// Unicode.
constexpr int FirstUnicodeModel = 35;

// Only the macros are scanned here; fonts and messages are asked of the project directly in
// BuildFlashImage.
bool AnyUnicodeItem(const std::vector<message_qkt52xx_t> &items)
{
    for (const message_qkt52xx_t &item : items)
        if (item.code_page() == UnicodeCodePage)
            return true;
    return false;
}

// Counts and lengths that the image's 16-bit fields cannot hold are refused
// before anything is built, so the previous image stays.
bool CheckSixteenBitLimits(TEEProm &project, bool fileForm)
{
    struct List {
        const char *plural;
        uint64_t count;
        bool deviceOnly;
    } lists[] = {
        {"macros", project.macros.size(), false},
        {"messages", project.messages.size(), false},
        {"graphics", project.graphics.size(), true},
        {"fonts", project.fonts.size(), true},
    };
    // Graphics and fonts go only into the device form, so their counts are skipped for the file
    // form. Each count is compared with MaxItems16, and the first one over it ends the check with
    // a conversion error.
    for (const List &list : lists) {
        if (list.deviceOnly && fileForm)
            continue;
        if (list.count > MaxItems16)
            return project.ReportConversionError(
                QStringLiteral("Too many %1 in the project (%2). The flash image holds at most 65535.")
                    .arg(QLatin1String(list.plural))
                    .arg(list.count));
    }
    struct Items {
        const char *kind;
        const std::vector<message_qkt52xx_t> *items;
    } kinds[] = {{"macro", &project.macros}, {"message", &project.messages}};
    for (const Items &kind : kinds)
        for (const message_qkt52xx_t &item : *kind.items) {
            // The file form stores the editable text and the device form the compiled bytes, so
            // the length checked is the one the chosen form will write.
            const uint64_t length = fileForm ? uint64_t(item.text.size()) : uint64_t(item.data.size());
            if (length > MaxItems16)
                return project.ReportConversionError(
                    QStringLiteral("The %1 \"%2\" is too long for the flash image (%3; at most 65535).")
                        .arg(QLatin1String(kind.kind), QString::fromLatin1(item.name()), QString::number(length)));
        }
    return true;
}

// Writes a NUL-terminated text into a fixed field, the rest zero.
void PutField(uint8_t *field, uint32_t size, const QByteArray &text)
{
    // The field is zeroed first and at most size - 1 bytes are copied, so the last byte always
    // stays zero: a 16-byte field given a 20-character text holds 15 characters and a NUL.
    std::memset(field, 0, size);
    const uint32_t n = std::min<uint32_t>(uint32_t(text.size()), size - 1);
    std::memcpy(field, text.constData(), n);
}

// Date and time with fixed separators: the controller shows them as they
// are, whatever the user's locale would use.
void PutDateAndTime(uint8_t *panelInfo, const QDateTime &now, bool modified)
{
    uint8_t *date = panelInfo + panelinfo::DateText;
    uint8_t *time = panelInfo + panelinfo::TimeText;
    // An unmodified project keeps the date and time already in its panel information, so
    // rebuilding unchanged content keeps the same stamp; an empty field is filled regardless.
    if (modified || date[0] == 0)
        PutField(date, panelinfo::DateTextSize, now.toString(QStringLiteral("MM/dd/yy")).toLatin1());
    if (modified || time[0] == 0)
        PutField(time, panelinfo::TimeTextSize, now.toString(QStringLiteral("HH:mm:ss")).toLatin1());
}

void WriteJava(TImageWriter &w, IJavaAppProvider &java, uint64_t javaSize, bool &written)
{
    w.SetSection("Java");
    const uint64_t before = w.offset;
    // The section starts at the next padded offset but ends at before + javaSize, so the padding
    // is counted inside javaSize. If javaSize is smaller than the padding, length is zero.
    const uint64_t start = before + JavaPadding(before);
    const uint64_t end = before + javaSize;
    const uint64_t length = end > start ? end - start : 0;
    // The range is checked before the provider is given a span into the buffer.
    w.Check(start, length);
    w.SetDirectory(SlotJava, {w.Pointer(start), JavaSlotSize, java.CountJavaBinaries()});
    written = java.WriteJavaSection(std::span<uint8_t>(w.Buffer() + start, size_t(length)), w.Pointer(start));
    // The offset moves to the section's end whether or not the provider succeeded; the caller
    // decides on written.
    w.offset = end;
}

} // namespace

TCompileContext TCompileContext::For(TEEProm &project)
{
    // The clock stays empty, so a build with this context stamps the local time now.
    TCompileContext context;
    context.device = &project.Device();
    context.java = GetJavaAppProvider();
    context.own_project = project.IsProjectInstance();
    return context;
}

bool Compile(TEEProm &project, const TCompileContext &context, bool file_form, bool sd_card_graphics, bool two_setups,
             bool use_simulator_base)
{
    TDevice &device = context.device != nullptr ? *context.device : project.Device();
    // Family 1 is refused only for the device form; a file-form image for it still builds.
    if (device.target_family == 1 && !file_form)
        return project.ReportConversionError(QStringLiteral("QKT41xx Vyla controller are not supported anymore."));
    return BuildFlashImage(project, context, file_form, sd_card_graphics, two_setups, use_simulator_base);
}

bool BuildFlashImage(TEEProm &project, const TCompileContext &context, bool file_form, bool sd_card_graphics,
                     bool two_setups, bool use_simulator_base)
{
    TDevice &device = context.device != nullptr ? *context.device : project.Device();
    const TImageForm form = file_form ? TImageForm::File : TImageForm::Device;
    // Graphics on the SD card exist only for the device form.
    const bool sdCard = sd_card_graphics && !file_form;

    const bool unicodeFonts = project.FontsUseUnicode();
    const bool unicodeMessages = project.MessagesUseUnicode();

    const int family = device.target_family;
    const int model = device.project_model;
    uint32_t base = 0;
    // GetFlashLayout returns the flash size and sets base through its out parameter. In the device
    // form with use_simulator_base, a nonzero simulator base replaces it.
    project.flash_size = GetFlashLayout(family, model, base);
    if (!file_form && use_simulator_base && device.SimulatorFlashBase() != 0)
        base = device.SimulatorFlashBase();
    project.flash_base = base;

    // Two setup tables are written only for family 3 and later when asked; every other case writes
    // one.
    project.setup_count = (family >= 3 && two_setups) ? 2 : 1;

    if (!file_form && model < FirstUnicodeModel
        && (unicodeFonts || unicodeMessages || AnyUnicodeItem(project.macros)))
        return project.ReportConversionError(
            QStringLiteral("The target Vyla controller does not support Unicode fonts and messages."));
    if (!CheckSixteenBitLimits(project, file_form))
        return false;

    // The size accounting counts the installed Java source; this build
    // takes its Java section from the context's.
    IJavaAppProvider *java = context.java;
    const uint64_t javaSize = java != nullptr ? java->GetJavaBinariesSize() : 0;
    // The project's size accounting includes the global GetJavaBinariesSize, which is swapped here
    // for the context provider's size. SD-card graphics then add one GraphicEntrySize per graphic,
    // so 10 graphics add ten entries.
    uint64_t imageSize = uint64_t(project.GetImageSize(file_form, sdCard)) - GetJavaBinariesSize() + javaSize;
    if (sdCard)
        imageSize += uint64_t(GraphicEntrySize) * project.graphics.size();
    // Oversize throws rather than reporting, because the image's offsets are 32-bit.
    if (imageSize > 0xFFFFFFFFu)
        ThrowError(QStringLiteral("BuildFlashImage()"), QStringLiteral("the image exceeds 4 GiB"));
    // From here on the previous image is gone, even if allocating fails.
    project.ImagePresent = false;
    project.AllocateBuffer(uint32_t(imageSize));

    // The project's own panel information carries the size, the target's
    // name and the setup categories of its last build.
    uint8_t *info = project.panel_info.data();
    // project.panel_info is updated before it is copied into the header, so the project itself
    // keeps the size, name and categories of this build.
    info[panelinfo::SizeField] = uint8_t(PanelInfoSize);
    const QByteArray name = (file_form && family == 1) ? TEEProm::GetControllerName(1, 0)
                                                       : TEEProm::GetControllerName(family, model);
    PutField(info + panelinfo::ControllerName, panelinfo::ControllerNameSize, name);
    PutU16(info + panelinfo::SetupCategories, uint16_t(project.setup_categories));

    TImageWriter w(project.flash_buffer.get(), imageSize, form, base);
    PutPrefix(w.header.data());
    std::memcpy(w.header.data() + PanelInfoOffset, info, PanelInfoSize);
    // Sections are written from just after the header space; the header itself goes to offset 0
    // near the end.
    w.offset = HeaderSize(form);

    w.SetSection("setup");
    w.SetDirectory(SlotSetup, {w.Pointer(w.offset), SetupTableSize, uint32_t(project.setup_count)});
    // Both target tables are refreshed from project.setup, but only setup_count of them, each
    // SetupTableSize bytes, are written.
    TEEProm::SetupToTarget(project.target_setup[0], project.setup, 2);
    TEEProm::SecondSetupToTarget(project.target_setup[1], project.setup);
    for (int table = 0; table < project.setup_count; ++table) {
        w.Put(w.offset, project.target_setup[size_t(table)].data(), SetupTableSize);
        w.offset += SetupTableSize;
    }

    WriteGraphicsSection(w, project.graphics, sdCard);

    project.FontCount = int32_t(project.fonts.size());
    // Full font entries are used for the file form or Unicode fonts; otherwise short entries are
    // used, and the reader accepts both sizes.
    const uint32_t fontEntrySize = (file_form || unicodeFonts) ? FontEntrySize : ShortFontEntrySize;
    WriteFontSection(w, project.fonts, fontEntrySize);

    WriteItemSection(w, project.macros, SlotMacros);
    WriteItemSection(w, project.messages, SlotMessages);

    if (java != nullptr && java->IsJavaEnabled() && java->HasJavaBytecode()) {
        bool written = false;
        WriteJava(w, *java, javaSize, written);
        // A failed Java write returns with ImagePresent still false and no checksum written.
        if (!written)
            return false;
    } else {
        // Without Java the slot gets an empty entry, as do the two reserved slots.
        w.SetDirectory(SlotJava, {});
    }
    w.SetDirectory(SlotReserved7, {});
    w.SetDirectory(SlotReserved8, {});

    uint8_t *headerInfo = w.header.data() + PanelInfoOffset;
    // A caller can fix the stamp through context.clock; an empty clock means the current local
    // time.
    PutDateAndTime(headerInfo, context.clock ? context.clock() : QDateTime::currentDateTime(), project.modified);

    if (!file_form) {
        // The header area of the buffer is still zero here.
        const uint64_t covered = DigestLength(imageSize, javaSize, form);
        // The digest goes into the header copy's panel information, so it becomes part of the
        // header written below.
        CalcMD5(project.flash_buffer.get(), int64_t(covered), headerInfo + panelinfo::Digest);
    }

    w.SetSection("trailing signature");
    // The signature must fit after the last section. Its address becomes the trailer pointer,
    // which the reader uses to find where the byte sum ends.
    w.Check(w.offset, SignatureSize);
    PutTrailerPointer(w.header.data(), w.Pointer(w.offset));
    const uint32_t headerSize = HeaderSize(form);
    w.Put(0, w.header.data(), headerSize);
    w.Put(w.offset, Signature, SignatureSize);
    const uint64_t length = w.offset + SignatureSize;

    // The checksum byte comes from the byte sum of everything from offset 0 to the signature's
    // end. The reader refuses an image whose bytes in that range do not sum to zero. The byte is
    // stored in both copies so the saved header matches the buffer.
    const uint8_t checksum = ChecksumFor(ByteSum(project.flash_buffer.get(), size_t(length)));
    w.header[ChecksumOffset] = checksum;
    project.flash_buffer[ChecksumOffset] = checksum;
    if (file_form)
        std::memcpy(project.file_header.data(), w.header.data(), FileHeaderSize);
    else
        std::memcpy(project.device_header.data(), w.header.data(), DeviceHeaderSize);

    // Both sizes are the end of the signature, not the allocated imageSize.
    project.compiled_size = uint32_t(length);
    project.UsedFlashSize = uint32_t(length);
    project.ImagePresent = true;
    // Only the device form clears rebuild_needed.
    if (!file_form)
        project.rebuild_needed = false;

    if (context.own_project)
        project.UpdateMemoryUsage(sdCard, false);
    return true;
}
