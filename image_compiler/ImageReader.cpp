// The image reader of the newer families: header, setup tables and byte
// sum, then graphics, fonts, macros, messages and the Java section.
#include "image_compiler/ImageReader.h"

#include "image_compiler/FlashLayout.h"
#include "image_compiler/ImageView.h"
#include "image_compiler/OldImageReader.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/JavaAppProvider.h"

#include "foundation/Characters.h"
#include "foundation/UserInteraction.h"

#include <cstring>
#include <span>

using namespace flashlayout;

namespace {

// File-form versions up to this one use the old font layout and one byte per item character; later
// versions use two-byte item characters.
constexpr int LastOldFontVersion = 32;
// The upper 16 bits of font properties hold the code page.
constexpr uint32_t CodePageMask = 0xFFFF0000u;

TDevice &DeviceOf(TEEProm &project, const TInterpretContext &context)
{
    // The context's device is used when given; null falls back to the project's own.
    return context.device != nullptr ? *context.device : project.Device();
}

// A font whose properties carry no code page gets the system ANSI code page in the upper half,
// with the lower 16 bits kept. For example, properties 0x0003 with ANSI code page 0x04E2 become
// 0x04E20003. A nonzero upper half is left as it is.
uint32_t WithAnsiCodePage(uint32_t properties)
{
    if ((properties & CodePageMask) != 0)
        return properties;
    return (properties & 0xFFFF) | ((uint32_t(GetAnsiCodePage()) & 0xFFFF) << 16);
}

// The header and the setup tables of either form, up to the byte sum, with
// the checks in the order each form has them. `changeModel`: the target
// model follows the image (not for the read-back's quick check).
bool ReadHeaderAndSetup(TEEProm &project, TDevice &device, const TImageView &view, bool changeModel)
{
    const bool fileForm = view.FileForm();
    const uint32_t headerSize = HeaderSize(view.Form());
    if (!view.Contains(0, headerSize))
        return project.ReportInvalidData(QStringLiteral("Image header exceeds image size."));
    uint8_t *header = fileForm ? project.file_header.data() : project.device_header.data();
    // The header is copied into the form's own header array, and the later font, item and Java
    // readers take their directory entries from that copy.
    std::memcpy(header, view.At(0), headerSize);

    const TDirectoryEntry setup = GetDirectoryEntry(header, view.Form(), SlotSetup);
    if (setup.pointer == 0)
        return project.ReportInvalidData(QStringLiteral("Setup pointer is zero."));
    // The file form bounds the setup pointer by the buffer size. The device form bounds it by
    // flash_base + flash_size, since its pointers are flash addresses.
    const uint64_t limit = fileForm ? uint64_t(project.buffer_size) : uint64_t(project.flash_base) + project.flash_size;
    if (setup.pointer > limit)
        return project.ReportInvalidData(QStringLiteral("Setup pointer exceeds memory space."));
    const bool countFine = setup.count == 1 || setup.count == 2;
    // Both forms run the same two checks, but the file form checks the entry size first and the
    // device form the count first. A header wrong in both ways therefore reports a different
    // message per form.
    if (fileForm) {
        if (setup.entry_size != SetupTableSize)
            return project.ReportInvalidData(QStringLiteral("Invalid size of setup data."));
        if (!countFine)
            return project.ReportInvalidData(QStringLiteral("Invalid setup table count."));
    } else {
        if (!countFine)
            return project.ReportInvalidData(QStringLiteral("Invalid setup table count."));
        if (setup.entry_size != SetupTableSize)
            return project.ReportInvalidData(QStringLiteral("Invalid size of setup data."));
    }
    // The whole count of tables must lie inside the image: two tables need twice SetupTableSize
    // bytes.
    std::optional<uint64_t> tables = view.Range(setup.pointer, uint64_t(SetupTableSize) * setup.count);
    if (!tables)
        return project.ReportInvalidData(QStringLiteral("Setup data exceeds image size."));

    if (fileForm) {
        // A file with one table keeps a second one made from the defaults.
        TEEProm::SetupToTarget(project.target_setup[0], project.setup, 1);
        TEEProm::SetupToTarget(project.target_setup[0], project.setup, 2);
        TEEProm::SecondSetupToTarget(project.target_setup[1], project.setup);
    }
    // The first table is always copied. The second is copied only for a count of 2; otherwise
    // target_setup[1] keeps its earlier contents, which in the file form are those made from the
    // defaults.
    std::memcpy(project.target_setup[0].data(), view.At(*tables), SetupTableSize);
    project.setup_count = int32_t(setup.count);
    if (setup.count == 2)
        std::memcpy(project.target_setup[1].data(), view.At(*tables + SetupTableSize), SetupTableSize);

    // The trailer offset is taken now but checked only after the model change, so the target model
    // follows the image even when the trailer check then fails.
    std::optional<uint64_t> trailer = view.Offset(GetTrailerPointer(header));
    std::memcpy(project.panel_info.data(), header + PanelInfoOffset, PanelInfoSize);

    if (changeModel) {
        if (fileForm) {
            const uint8_t *name = project.panel_info.data() + panelinfo::ControllerName;
            // The stored name is read up to its first NUL or the end of the field.
            const size_t length = size_t(std::find(name, name + panelinfo::ControllerNameSize, 0) - name);
            int model = 0;
            const int family = TEEProm::GetFamilyFromName(
                QByteArray(reinterpret_cast<const char *>(name), qsizetype(length)), model);
            device.SetFamily(family);
            // When the name carries no model, family 2 gets model 10 and family 1 gets model 5;
            // other families keep 0.
            if (model == 0) {
                if (device.target_family == 2)
                    model = 10;
                else if (device.target_family == 1)
                    model = 5;
            }
            device.SetProjectModel(model);
        } else {
            // The device form takes its model from the connected controller rather than from the
            // image.
            device.SetFamily(device.connected_family);
            device.SetProjectModel(device.connected_model);
        }
    }

    if (!trailer || !view.Contains(*trailer, SignatureSize))
        return project.ReportInvalidData(QStringLiteral("Trailer pointer exceeds image size."));
    // Bytes from 0 to the signature's end, checksum byte included, must sum to zero.
    if (ByteSum(view.At(0), size_t(*trailer + SignatureSize)) != 0)
        return project.ReportInvalidData(QStringLiteral("Checksum error."));
    return true;
}

void ConvertSetup(TEEProm &project)
{
    project.SetupFromTarget(project.setup, project.target_setup[0], 2);
    // Only two-table images convert target_setup[1] back into project.setup.
    if (project.setup_count == 2)
        TEEProm::SecondSetupFromTarget(project.setup, project.target_setup[1].data(), SetupTableSize);
}

void LoadDefaults(TEEProm &project, TDevice &device)
{
    // project.setup is reset to the device's default settings and tail before an image's tables
    // are converted into it.
    device.LoadDefaultSettings(project.setup, 0xFFFF);
    device.LoadDefaultTail(project.setup);
}

bool BadFont(TEEProm &project, uint64_t index)
{
    return project.ReportInvalidData(QStringLiteral("Invalid data of font %1.").arg(index));
}

// Clears both font lists, checks the entry size and the table's bounds, and then handles one font
// per entry. Each font's short header is copied and fixed up, and its pointer is validated. The
// font is then either converted from the old flash layout or built directly as a unifont_t. The
// first bad font ends the read with an error.
bool ReadFonts(TEEProm &project, TImageView &view, int version)
{
    const uint8_t *header = view.FileForm() ? project.file_header.data() : project.device_header.data();
    const TDirectoryEntry entry = GetDirectoryEntry(header, view.Form(), SlotFonts);
    project.fonts.clear();
    project.flash_fonts.clear();
    // Whatever ends the reading, the count is the list's length.
    struct TKeepCountAgreed {
        TEEProm &project;
        ~TKeepCountAgreed() { project.FontCount = int32_t(project.fonts.size()); }
    } agreed{project};

    // The old layout applies only to the file form; the device form is treated as version 3
    // further down.
    const bool oldLayout = view.FileForm() && version <= LastOldFontVersion;
    const bool sizeFine = oldLayout ? entry.entry_size == ShortFontEntrySize
                                    : (entry.entry_size == ShortFontEntrySize || entry.entry_size == FontEntrySize);
    if (!sizeFine)
        return project.ReportInvalidData(QStringLiteral("Found invalid font table size."));

    const uint64_t count = entry.count;
    uint64_t table = 0;
    // A zero count skips the table check, so the pointer is then not looked at.
    if (count > 0) {
        std::optional<uint64_t> at = view.Offset(entry.pointer);
        if (!at || !view.ContainsTable(*at, count, entry.entry_size, entry.entry_size))
            return project.ReportInvalidData(QStringLiteral("Font table exceeds image size."));
        table = *at;
    }

    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t *raw = view.At(table + uint64_t(entry.entry_size) * i);
        font_table_t head;
        std::copy_n(raw, ShortFontEntrySize, head.bytes.begin());
        head.bytes[31] = 0;
        head.set_properties(WithAnsiCodePage(head.properties()));

        const uint32_t characterTable = head.character_table();
        std::optional<uint64_t> dataAt = view.Offset(characterTable);
        // A pointer that resolves to offset 0 is reported separately from one outside the image.
        if (dataAt && *dataAt == 0)
            return project.ReportInvalidData(QStringLiteral("Found invalid font pointer."));
        if (!dataAt)
            return BadFont(project, i);

        const uint32_t properties = head.properties();
        uint64_t n = head.no_of_chars();
        const int64_t span = int64_t(head.last_char()) - int64_t(head.first_char()) + 1;
        const int effectiveVersion = view.FileForm() ? version : 3;
        // Old contiguous fonts whose character count falls short of their range take the range
        // instead. With first 32, last 126 and count 90, span is 95, and 95 is written back into
        // the header.
        if (effectiveVersion <= LastOldFontVersion && (properties & (FONT_NONCONTIGUOUS | FONT_UNICODE_FILTERS)) == 0
            && span > int64_t(n)) {
            n = uint64_t(span);
            head.set_no_of_chars(uint16_t(n));
        }
        const int bpp = head.BitsPerPixel();
        const uint64_t height = head.height();
        // Each column takes one byte per eight pixel rows, rounded up: height 12 gives 2 bytes.
        const uint64_t columnBytes = (height + 7) >> 3;
        // Proportional, noncontiguous or Unicode-filtered fonts store CharacterEntrySize bytes per
        // character in front of the pixels. Other fonts start their pixels at the pointer itself.
        const bool withEntries = (properties & (FONT_PROPORTIONAL | FONT_NONCONTIGUOUS | FONT_UNICODE_FILTERS)) != 0;

        uint64_t pixelsAt = *dataAt;
        if (withEntries) {
            if (!view.Contains(*dataAt, CharacterEntrySize * n))
                return BadFont(project, i);
            pixelsAt += CharacterEntrySize * n;
        }

        if (oldLayout) {
            font_qkt52xx_t flash;
            std::copy_n(head.bytes.begin(), ShortFontEntrySize, flash.header.bytes.begin());
            uint64_t area = 0;
            if (withEntries) {
                flash.chars.resize(size_t(n));
                for (uint64_t k = 0; k < n; ++k)
                    std::copy_n(view.At(*dataAt + CharacterEntrySize * k), CharacterEntrySize,
                                flash.chars[k].bytes.begin());
                // With entries, the pixel area ends where the last character's pixels end: its
                // offset plus its width times columnBytes.
                if (n > 0)
                    area = uint64_t(flash.chars.back().offset()) + uint64_t(flash.chars.back().width()) * columnBytes;
            } else {
                // Fixed fonts use width times count times column bytes: width 8, 95 characters and
                // 2 column bytes give 1520 bytes.
                area = uint64_t(head.width()) * n * columnBytes;
            }
            // Both the range and view.Spend must accept the area before any byte is copied.
            if (!view.Contains(pixelsAt, area) || !view.Spend(area))
                return BadFont(project, i);
            flash.bitmap = view.Copy(pixelsAt, area);
            // A count that does not match the first and last character
            // leaves the table short of what the conversion walks.
            unifont_t converted;
            try {
                TEEProm::FlashFontToUnifont(converted, flash);
            } catch (const std::out_of_range &) {
                return BadFont(project, i);
            }
            project.fonts.push_back(std::move(converted));
            continue;
        }

        unifont_t font;
        font.header = head;
        // Extras are cleared in the stored header.
        font.header.set_extras(0);
        // Sizes first: nothing is allocated before the pixel bytes passed.
        std::vector<uint16_t> codes, widths;
        uint64_t total = 0;
        if (withEntries) {
            for (uint64_t k = 0; k < n; ++k) {
                const uint8_t *e = view.At(*dataAt + CharacterEntrySize * k);
                // Bytes 2 and 3 of each character entry hold its width, and GetImageBytes turns
                // width, bits per pixel and height into that character's byte count.
                total += TEEProm::GetImageBytes(GetU16(e + 2), bpp, int64_t(height));
            }
        } else {
            total = uint64_t(TEEProm::GetImageBytes(head.width(), bpp, int64_t(height))) * n;
        }
        // The total is checked before font.chars is resized, so a damaged count cannot cause a
        // large allocation.
        if (!view.Contains(pixelsAt, total) || !view.Spend(total))
            return BadFont(project, i);
        font.chars.resize(size_t(n));
        uint64_t at = pixelsAt;
        for (uint64_t k = 0; k < n; ++k) {
            unichar_data_t &c = font.chars[k];
            if (withEntries) {
                const uint8_t *e = view.At(*dataAt + CharacterEntrySize * k);
                c.code = GetU16(e);
                c.width = GetU16(e + 2);
            } else {
                // Contiguous fonts number their characters from first_char upward.
                c.code = uint16_t(head.first_char() + k);
                c.width = head.width();
            }
            const uint64_t size = TEEProm::GetImageBytes(c.width, bpp, int64_t(height));
            c.data = view.Copy(at, size);
            // Each character's pixel block follows directly after the previous one.
            at += size;
        }
        project.fonts.push_back(std::move(font));
    }

    return true;
}

// Reads the macro or message table named by slot into its list, converting each entry's text
// through the device, and stops at the first entry that does not fit the image.
bool ReadItems(TEEProm &project, TDevice &device, TImageView &view, int version, int slot)
{
    const bool macros = slot == SlotMacros;
    std::vector<message_qkt52xx_t> &list = macros ? project.macros : project.messages;
    const QString kind = macros ? QStringLiteral("macro") : QStringLiteral("message");
    const uint8_t *header = view.FileForm() ? project.file_header.data() : project.device_header.data();
    const TDirectoryEntry entry = GetDirectoryEntry(header, view.Form(), slot);

    list.clear();
    // A table at pointer 0 holds nothing, whatever its count says.
    const uint64_t count = entry.pointer == 0 ? 0 : (entry.count & 0xFFFF);
    if (count == 0)
        return true;
    std::optional<uint64_t> table = view.Offset(entry.pointer);
    if (!table || !view.ContainsTable(*table, count, entry.entry_size, ItemEntrySize))
        return project.ReportInvalidData(macros ? QStringLiteral("Macro table exceeds image size.")
                                                : QStringLiteral("Message table exceeds image size."));
    // Mode 0 marks macros and 1 marks messages for the device's command-string conversion.
    const int mode = macros ? 0 : 1;
    const bool wide = version > LastOldFontVersion;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t *e = view.At(*table + uint64_t(entry.entry_size) * i);
        message_qkt52xx_t item;
        // As read here, an entry holds its name from byte 0, the item number at 32, the text
        // pointer at 34, the length at 38 and the code page at 40. A code page of 0 becomes the
        // ANSI code page.
        uint16_t codePage = GetU16(e + 40);
        if (codePage == 0)
            codePage = uint16_t(GetAnsiCodePage());
        CopyAnsiText(reinterpret_cast<char *>(item.bytes.data()), reinterpret_cast<const char *>(e), int(ItemNameSize));
        item.set_item_number(GetU16(e + 32));
        item.set_code_page(codePage);
        const uint64_t length = GetU16(e + 38);
        // Wide file-form texts take two bytes per character: a length of 10 needs 20 bytes.
        const uint64_t bytes = view.FileForm() && wide ? 2 * length : length;
        std::optional<uint64_t> text = view.Range(GetU32(e + 34), bytes);
        if (!text || !view.Spend(bytes))
            return project.ReportInvalidData(QStringLiteral("Invalid data of %1 %2.").arg(kind).arg(i));
        TakeItemContent(device, item, view.At(*text), length, view.FileForm(), wide, mode);
        list.push_back(std::move(item));
    }
    return true;
}

void ReadJava(TEEProm &project, const TInterpretContext &context, const TImageView &view)
{
    const uint8_t *header = view.FileForm() ? project.file_header.data() : project.device_header.data();
    const TDirectoryEntry entry = GetDirectoryEntry(header, view.Form(), SlotJava);
    bool read = false;
    std::optional<uint64_t> at = view.Offset(entry.pointer);
    // The provider gets every byte from the Java pointer to the end of the image, along with the
    // entry's count and entry size.
    if (context.java != nullptr && at && view.Contains(*at, 0))
        read = context.java->ReadJavaBinariesFromImage(
            std::span<const uint8_t>(view.At(*at), size_t(view.Size() - *at)), entry.count, entry.entry_size);
    else if (context.java != nullptr && entry.count != 0)
        // Binaries that point outside the image are refused like damaged
        // ones: the Java IDE keeps none of its former binaries either.
        read = context.java->ReadJavaBinariesFromImage({}, entry.count, entry.entry_size);
    // Nothing is shown when the read succeeded or the image holds no binaries.
    if (read || entry.count == 0)
        return;
    const QString text = QStringLiteral("Java Binary could not be loaded\fBinary data cannot be read.");
    // The context's user interaction is used when given; otherwise the global message box is used.
    if (context.ui != nullptr)
        context.ui->MsgBox(text, MB_OK | MB_ICONHAND, QString(), QString(), QString(), QString(), QString());
    else
        ShowMsgBox(text, MB_OK | MB_ICONHAND);
}

// GetFlashLayout sets the flash size and base. A nonzero simulator base replaces that base only
// when useSimulatorBase is true.
void SetLayout(TEEProm &project, TDevice &device, int family, int model, bool useSimulatorBase)
{
    uint32_t base = 0;
    project.flash_size = GetFlashLayout(family, model, base);
    if (useSimulatorBase && device.SimulatorFlashBase() != 0)
        base = device.SimulatorFlashBase();
    project.flash_base = base;
}

} // namespace

TInterpretContext TInterpretContext::For(TEEProm &project)
{
    TInterpretContext context;
    context.device = &project.Device();
    context.java = GetJavaAppProvider();
    // use_simulator_base keeps its default here.
    context.ui = GetUserInteraction();
    context.own_project = project.IsProjectInstance();
    return context;
}

void TakeItemContent(TDevice &device, message_qkt52xx_t &item, const uint8_t *p, uint64_t length, bool fileForm,
                     bool wide, int mode)
{
    // The file form rebuilds editable text and lets the device compile it into bytes. The device
    // form copies the bytes and lets the device format the text from them.
    if (fileForm) {
        item.text.resize(qsizetype(length));
        for (uint64_t k = 0; k < length; ++k)
            item.text[qsizetype(k)] = wide ? QChar(char16_t((p[2 * k] << 8) | p[2 * k + 1])) : QChar(char16_t(p[k]));
        device.CompileCommandString(item, mode);
    } else {
        item.data.assign(p, p + length);
        device.FormatCommandString(item, mode);
    }
}

void SetReaderFlashLayout(TEEProm &project, TDevice &device, int family, int model, bool useSimulatorBase)
{
    SetLayout(project, device, family, model, useSimulatorBase);
}

bool InterpretFlashImage(TEEProm &project, const TInterpretContext &context, bool fileForm, int version,
                         bool sdGraphics)
{
    TDevice &device = DeviceOf(project, context);
    // Both flags are cleared first, so any refusal leaves no image marked present.
    project.ImagePresent = false;
    project.target_tcpip_valid = false;
    if (!fileForm)
        version = device.target_family == 1 ? 2 : 3;
    if (version < 2)
        return project.ReportInvalidData(QStringLiteral("Old file data version is not supported anymore."));
    if (version == 2)
        return InterpretOldImage(project, context, device, fileForm);
    // The file form lays out for the target model without the simulator base. The device form uses
    // the connected model and the context's choice of base.
    if (fileForm)
        SetLayout(project, device, device.target_family, device.project_model, false);
    else
        SetLayout(project, device, device.connected_family, device.connected_model, context.use_simulator_base);
    return InterpretImageBody(project, context, fileForm, version, sdGraphics);
}

bool InterpretImageBody(TEEProm &project, const TInterpretContext &context, bool fileForm, int version,
                        bool sdGraphics)
{
    TDevice &device = DeviceOf(project, context);
    // The order matters: defaults first, then the header and setup, and then graphics, fonts,
    // macros and messages, each of which can fail the read.
    LoadDefaults(project, device);
    TImageView view(project, fileForm);
    if (!ReadHeaderAndSetup(project, device, view, true))
        return false;
    ConvertSetup(project);
    project.setup_categories = GetU16(project.panel_info.data() + panelinfo::SetupCategories);

    if (!ReadGraphicsTable(project, fileForm))
        return false;
    if (!ReadFonts(project, view, version))
        return false;
    if (!ReadItems(project, device, view, version, SlotMacros))
        return false;
    if (!ReadItems(project, device, view, version, SlotMessages))
        return false;
    // A Java read failure only shows a message and does not fail the read.
    ReadJava(project, context, view);

    project.AnalyseFeatures();
    // ImagePresent is set only after every section was read and features were analysed.
    project.ImagePresent = true;
    if (context.own_project)
        project.UpdateMemoryUsage(false, sdGraphics);
    return true;
}

// A quick check of a read-back: only the header, setup tables and byte sum are read, the target
// model is left unchanged, and ImagePresent stays false even on success.
bool CheckReadBackHeader(TEEProm &project, const TInterpretContext &context)
{
    TDevice &device = DeviceOf(project, context);
    project.ImagePresent = false;
    project.target_tcpip_valid = false;
    SetLayout(project, device, device.connected_family, device.connected_model, true);
    // Connected family 1 goes to the old image check instead.
    if (device.connected_family == 1)
        return CheckOldReadBackHeader(project, context, device);
    LoadDefaults(project, device);
    TImageView view(project, false);
    if (!ReadHeaderAndSetup(project, device, view, false))
        return false;
    ConvertSetup(project);
    return true;
}
