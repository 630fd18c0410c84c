/*
 * Builds, parses, saves and loads three fixed-size files. Each one starts with a NUL-terminated
 * magic text and a little-endian version at offset 10, and its body starts at offset 14. The Build
 * functions fill a zeroed template. The Parse functions check size, magic and content before
 * copying fields out. The Save and Load functions wrap them in WriteReporting and ReadReporting,
 * which turn each failure into a message box that names the file. LoadSettingsFile also settles
 * the controller model with the user and keeps the project's start-up picture fields, and only
 * after that does it write record, mask and description into the project.
 */
#include "settings/core/SettingsFiles.h"

#include "settings/core/PortAssignment.h"
#include "settings/core/SetupFields.h"

#include "project/EEProm.h"

#include "foundation/Characters.h"
#include "foundation/FileNames.h"
#include "foundation/LittleEndian.h"
#include "foundation/UserInteraction.h"

#include <QFile>
#include <QSaveFile>

#include <cstring>

namespace {

const char *const SettingsMagic = "Vyla-SETT";
// The port file writes and checks this same magic, so only the sizes 142 and 54 tell a key file
// from a port file.
const char *const KeyMagic = "Vyla-KEYB";
// The nine magic characters fill bytes 0 to 8 and byte 9 stays zero, so the four-byte version runs
// from 10 to 13 and the body begins at BodyOffset.
constexpr int VersionOffset = 10;
constexpr int BodyOffset = 14;

// The template every writer starts from: zero but for magic and version 1.
QByteArray Template(const char *magic, int size)
{
    // Zero-filling makes every field a writer skips, and the padding after the description, read
    // back as NUL.
    QByteArray bytes(size, '\0');
    // strlen leaves out the terminator, so the zero after the magic comes from the fill above;
    // HasMagic stops its comparison there.
    std::memcpy(bytes.data(), magic, std::strlen(magic));
    // Every file is written as version 1; the parsers never refuse a file for its version.
    vylabytes::PutU32(reinterpret_cast<uint8_t *>(bytes.data()) + VersionOffset, 1);
    return bytes;
}

const uint8_t *Bytes(const QByteArray &bytes) { return reinterpret_cast<const uint8_t *>(bytes.constData()); }
uint8_t *Bytes(QByteArray &bytes) { return reinterpret_cast<uint8_t *>(bytes.data()); }

// Every "%s" in the format is replaced by the escaped path.
void FileError(const char *format, const QString &path)
{
    // The box renders HTML: a crafted file name must not add links or mark-up.
    ShowMsgBox(QString::fromLatin1(format).replace(QLatin1String("%s"), path.toHtmlEscaped()), MB_OK | MB_ICONHAND);
}

enum class TWrite { ok, open_failed, write_failed };

// Through a temporary file in the same folder renamed over the old one, so
// that a failed write leaves the old file as it was.
TWrite WriteWhole(const QString &path, const QByteArray &bytes, bool ownerOnly)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return TWrite::open_failed;
    // The permissions are set on the temporary file before any byte is written. If they cannot be
    // set, the temporary file is dropped and this counts as an open failure.
    if (ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return TWrite::open_failed;
    }
    // A write the file-size limit cuts short can still report success: the
    // size on disk is what counts.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.size() != bytes.size()) {
        file.cancelWriting();
        return TWrite::write_failed;
    }
    // A failed rename at commit is reported as a write failure, and the old file stays in place.
    return file.commit() ? TWrite::ok : TWrite::write_failed;
}

enum class TRead { ok, bad_size, open_failed, short_read };

TRead ReadWhole(const QString &path, int expected, QByteArray &bytes)
{
    // The size is checked before the file is opened, so a file of any other length is refused
    // without being read.
    if (GetSizeOfFile(path) != expected)
        return TRead::bad_size;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return TRead::open_failed;
    // At most `expected` bytes are read, even if the file grew after the size check.
    bytes = file.read(expected);
    return bytes.size() == expected ? TRead::ok : TRead::short_read;
}

// Writes the file and tells the user what went wrong.
bool WriteReporting(const QString &path, const QByteArray &bytes, bool ownerOnly, const char *openFailed,
                    const char *writeFailed)
{
    switch (WriteWhole(path, bytes, ownerOnly)) {
    case TWrite::ok: return true;
    case TWrite::open_failed: FileError(openFailed, path); return false;
    case TWrite::write_failed: FileError(writeFailed, path); return false;
    }
    // Reached only for a value outside the enumerators.
    return false;
}

// Reads a file of the expected size and tells the user when the size is
// wrong or it cannot be opened; a short read gives fewer bytes, which the
// parser refuses.
bool ReadReporting(const QString &path, int expected, QByteArray &bytes, const char *badSize, const char *openFailed)
{
    switch (ReadWhole(path, expected, bytes)) {
    case TRead::ok:
    // The caller's parser checks the exact size, so a short buffer still ends as "invalid data".
    case TRead::short_read: return true;
    case TRead::bad_size: FileError(badSize, path); return false;
    case TRead::open_failed: FileError(openFailed, path); return false;
    }
    return false;
}

// The caller must supply 32 readable bytes. Each code is checked against its own pin index, and
// the first unknown code ends the loop with false.
bool PinCodesKnown(const uint8_t *pins)
{
    for (int pin = 0; pin < 32; ++pin)
        if (!IsKnownPinCode(pins[pin], pin))
            return false;
    return true;
}

} // namespace

bool HasMagic(const QByteArray &bytes, const char *magic)
{
    // Only the text before the first NUL counts. "Vyla-SETT" followed by a zero matches;
    // "Vyla-SETTX" does not. With no NUL at all the whole array is compared and cannot match.
    const qsizetype end = bytes.indexOf('\0');
    const QByteArray text = end < 0 ? bytes : bytes.left(end);
    return text == QByteArray(magic);
}

// ------------------------------------------------------------ settings file

QByteArray BuildSettingsFile(uint32_t model, uint16_t mask, const QString &description, const setup_record_t &record)
{
    // Layout: model at 14 to 17, mask at 18 and 19, description at 20 to 51, record from
    // SettingsFileRecordOffset (52) on.
    QByteArray bytes = Template(SettingsMagic, SettingsFileSize);
    uint8_t *p = Bytes(bytes);
    vylabytes::PutU32(p + BodyOffset, model);
    vylabytes::PutU16(p + 18, mask);
    const QByteArray text = TEEProm::DescriptionBytes(description, 0);
    // At most 31 bytes are copied, so byte 51 stays zero from the template and the description is
    // always terminated.
    std::memcpy(p + 20, text.constData(), size_t(qMin<qsizetype>(text.size(), SettingsFileDescriptionSize - 1)));
    std::memcpy(p + SettingsFileRecordOffset, record.bytes.data(), setup_record_t::Size);
    return bytes;
}

std::optional<TSettingsFileData> ParseSettingsFile(const QByteArray &bytes)
{
    if (bytes.size() != SettingsFileSize || !HasMagic(bytes, SettingsMagic))
        return std::nullopt;
    const uint8_t *p = Bytes(bytes);
    TSettingsFileData data;
    data.version = vylabytes::GetU32(p + VersionOffset);
    data.model = vylabytes::GetU32(p + BodyOffset);
    data.mask = vylabytes::GetU16(p + 18);
    // Ids above 0xFFFF are refused before the int cast. A family of 0 marks an id that names no
    // known model.
    if (data.model > 0xFFFF || TEEProm::GetFamily(int(data.model)) == 0)
        return std::nullopt;
    // If the 31 bytes hold no NUL, all of them are kept.
    const QByteArray description = bytes.mid(20, SettingsFileDescriptionSize - 1);
    const qsizetype end = description.indexOf('\0');
    data.description = end < 0 ? description : description.left(end);
    std::memcpy(data.record.bytes.data(), p + SettingsFileRecordOffset, setup_record_t::Size);
    if (!PinCodesKnown(data.record.bytes.data() + setup_record_t::PinTableOffset))
        return std::nullopt;
    // Called after the pin check, so only a record that will be returned gets changed.
    TerminateTextFields(data.record);
    return data;
}

bool SaveSettingsFile(const QString &path, TEEProm &project)
{
    // Only the low 16 bits of the categories fit the file's mask field.
    const QByteArray bytes = BuildSettingsFile(uint32_t(project.Device().project_model),
                                               uint16_t(project.setup_categories & 0xFFFF), project.GetDescription(),
                                               project.setup);
    return WriteReporting(path, bytes, true,
                          "Unable to write settings data\fFile name: '%s'\n\nUnable to open file for writing.",
                          "Unable to write settings data\fFile name: '%s'\n\nWrite error encountered.");
}

TSettingsLoadResult LoadSettingsFile(const QString &path, TEEProm &project, TDevice &device)
{
    // Each early return hands back this default: not taken, and no pages to mark.
    TSettingsLoadResult result;
    // Used both for a wrong size and for content the parser refuses.
    const char *const invalid = "Unable to read settings data\fFile name: '%s'\n\nFile contains invalid data.";
    QByteArray bytes;
    if (!ReadReporting(path, SettingsFileSize, bytes, invalid,
                       "Unable to read settings data\fFile name: '%s'\n\nUnable to open file for reading."))
        return result;
    std::optional<TSettingsFileData> data = ParseSettingsFile(bytes);
    if (!data) {
        FileError(invalid, path);
        return result;
    }

    int model = int(data->model);
    if (model != device.project_model) {
        const QString caption = QStringLiteral("Unable to use Vyla controller %1")
                                    .arg(QString::fromLatin1(TEEProm::GetControllerName(TEEProm::GetFamily(model), model)));
        QString report;
        // If the project can take the file's model, the model is switched further down without
        // asking. Only an unsupported model leads to the question.
        if (!project.CheckControllerSupport(model, false, caption, &report)) {
            report += QStringLiteral("\n\nThe chosen setting data can be used only when the\ncurrently selected Vyla "
                                     "controller is kept instead.\n\nDo you want to load this setting data anyway?");
            if (ShowMsgBox(report, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
                return result;
            // Keeping the project's model here stops the device switch below. The user's "No" (the
            // default button) returns untaken before anything is changed.
            model = device.project_model;
        }
    }

    // The start-up picture belongs to the project's graphics, not to the file.
    setup_record_t &record = data->record;
    const setup_record_t &current = project.setup;
    // The picture fields are copied into the loaded record before it replaces project.setup. A
    // loaded file therefore never changes the picture settings.
    record.set_startup_picture(current.startup_picture());
    record.set_startup_picture_mode(current.startup_picture_mode());
    record.set_startup_picture_repeat(current.startup_picture_repeat());
    record.set_startup_picture_x(current.startup_picture_x());
    record.set_startup_picture_y(current.startup_picture_y());
    // The picture bit is always forced on, for example file mask 0x0021 becomes 0x0029.
    const uint32_t mask = uint32_t(data->mask) | StartupPictureCategory;

    // Startup, Display, Hardware, I/O, TCP/IP, Keyboard, PC Control, Messages.
    result.modifiedPages = {1, 2, 0, 5, 9, 7, 6, 4};

    // Reached only after every check and answer, so a refused load leaves device and project as
    // they were.
    if (model != device.project_model) {
        device.SetFamily(TEEProm::GetFamily(model));
        device.SetProjectModel(model);
    }
    project.setup = record;
    project.setup_categories = mask;
    // The description is converted from the ANSI code page that BuildSettingsFile wrote it in.
    project.SetDescription(CodePageToUnicode(data->description, 0));
    result.taken = true;
    return result;
}

// ------------------------------------------------------------ key file

QByteArray BuildKeyFile(const TKeyTable &keyTable)
{
    QByteArray bytes = Template(KeyMagic, KeyFileSize);
    // The 128-byte table fills bytes 14 to 141, which ends exactly at KeyFileSize.
    std::memcpy(Bytes(bytes) + BodyOffset, keyTable.data(), keyTable.size());
    return bytes;
}

std::optional<TKeyTable> ParseKeyFile(const QByteArray &bytes)
{
    if (bytes.size() != KeyFileSize || !HasMagic(bytes, KeyMagic))
        return std::nullopt;
    TKeyTable table;
    // Only size and magic are checked; the key codes and the version are taken as they are.
    std::memcpy(table.data(), Bytes(bytes) + BodyOffset, table.size());
    return table;
}

bool SaveKeyFile(const QString &path, const TKeyTable &keyTable)
{
    return WriteReporting(
        path, BuildKeyFile(keyTable), false,
        "Unable to write keyboard assignment data\fFile name: '%s'\n\nUnable to open file for writing.",
        "Unable to write keyboard assignment data\fFile name: '%s'\n\nWrite error encountered.");
}

bool LoadKeyFile(const QString &path, TKeyTable &keyTable)
{
    const char *const invalid = "Unable to read keyboard assignment data\fFile name: '%s'\n\nFile contains invalid data.";
    QByteArray bytes;
    if (!ReadReporting(path, KeyFileSize, bytes, invalid,
                       "Unable to read keyboard assignment data\fFile name: '%s'\n\nUnable to open file for reading."))
        return false;
    const std::optional<TKeyTable> table = ParseKeyFile(bytes);
    if (!table) {
        FileError(invalid, path);
        return false;
    }
    // Assigned only after a successful parse, so every failure leaves the caller's table
    // unchanged.
    keyTable = *table;
    return true;
}

// ------------------------------------------------------------ port file

QByteArray BuildPortFile(const TPortFileData &data)
{
    QByteArray bytes = Template(KeyMagic, PortFileSize);
    uint8_t *p = Bytes(bytes);
    std::memcpy(p + BodyOffset, data.pins.data(), data.pins.size());
    // The pins fill 14 to 45 (the 32 codes PinCodesKnown checks), highMask 46 to 49 and pulseMask
    // 50 to 53, ending at PortFileSize.
    vylabytes::PutU32(p + 46, data.highMask);
    vylabytes::PutU32(p + 50, data.pulseMask);
    return bytes;
}

std::optional<TPortFileData> ParsePortFile(const QByteArray &bytes, TPortFileProblem *problem)
{
    TPortFileProblem dummy;
    // `dummy` lets callers pass nullptr. The reason is set before each check, so each early return
    // leaves the reason that stopped it: size first, then content, and none only on success.
    TPortFileProblem &why = problem ? *problem : dummy;
    why = TPortFileProblem::size;
    if (bytes.size() != PortFileSize)
        return std::nullopt;
    why = TPortFileProblem::content;
    const uint8_t *p = Bytes(bytes);
    if (!HasMagic(bytes, KeyMagic) || !PinCodesKnown(p + BodyOffset))
        return std::nullopt;
    TPortFileData data;
    std::memcpy(data.pins.data(), p + BodyOffset, data.pins.size());
    data.highMask = vylabytes::GetU32(p + 46);
    data.pulseMask = vylabytes::GetU32(p + 50);
    why = TPortFileProblem::none;
    return data;
}

bool SavePortFile(const QString &path, const TPortFileData &data)
{
    return WriteReporting(path, BuildPortFile(data), false, "Unable to open port assignment file for writing\fFile: %s",
                          "Unable to write port assignments to file\fFile: %s");
}

std::optional<TPortFileData> LoadPortFile(const QString &path)
{
    QByteArray bytes;
    if (!ReadReporting(path, PortFileSize, bytes, "Can't read file data\fFile: %s\n\nFile contains invalid data.",
                       "Unable to open port assignments file for read\fFile: %s"))
        return std::nullopt;
    // The size was already checked while reading, so a refusal here reports invalid content.
    std::optional<TPortFileData> data = ParsePortFile(bytes);
    if (!data)
        FileError("Unable to read port assignments from file\fFile: %s\n\nFile contains invalid data.", path);
    return data;
}
