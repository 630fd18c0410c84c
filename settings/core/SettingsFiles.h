#pragma once
// The three small files of the settings pages: the settings file (".vylp-sett",
// 531 bytes: the whole setup record with the model, the category mask and
// the description), the key-assignment file (".vylp-keyb", 142 bytes) and
// the port-assignment file (".vylp-ports", 54 bytes). The key and port files
// share their magic and are told apart by size alone.
//
// The settings file carries the panel's TCP/IP password in clear, as the
// panel needs it: it is written for its owner only, and nothing here logs or
// shows a record's bytes.
//
// The Save/Load procedures report every failure to the user through the
// message box (file names HTML-escaped) and return false; a failed write
// leaves the old file as it was.
#include "project/Device.h"
#include "project/SetupRecord.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class TEEProm;

// ------------------------------------------------------------ layouts

constexpr int SettingsFileSize = 531;
constexpr int KeyFileSize = 142;
constexpr int PortFileSize = 54;
constexpr int SettingsFileRecordOffset = 52;
constexpr int SettingsFileDescriptionSize = 32;
constexpr int KeyTableSize = 128;
using TKeyTable = std::array<uint8_t, KeyTableSize>;

// The setup-category bit of the start-up picture, which a loaded settings
// file never replaces.
constexpr uint32_t StartupPictureCategory = 0x0008;

// The text of a magic field up to its first NUL equals `magic` exactly.
bool HasMagic(const QByteArray &bytes, const char *magic);

// ------------------------------------------------------------ settings file

struct TSettingsFileData {
    uint32_t version = 1;
    uint32_t model = 0;
    uint16_t mask = 0;
    QByteArray description; // ANSI code page, at most 31 bytes
    setup_record_t record;
};
// The description is converted to the ANSI code page (whole characters, at
// most 31 bytes).
QByteArray BuildSettingsFile(uint32_t model, uint16_t mask, const QString &description, const setup_record_t &record);
// Nothing when the size or magic is wrong, the model id is no known model or
// a pin code is unknown. The record's text fields come back terminated.
std::optional<TSettingsFileData> ParseSettingsFile(const QByteArray &bytes);

// Writes the project's settings (model, mask, description, record); the
// caller has stored its pages into the project first and asked for the path.
bool SaveSettingsFile(const QString &path, TEEProm &project);

// What a settings file load did.
struct TSettingsLoadResult {
    bool taken = false;
    // The category pages (by their tag) the caller marks modified, so that
    // unchecking one of them afterwards asks first.
    std::vector<int> modifiedPages;
};
// Reads a settings file into the project: checks it, asks before taking the
// settings of a model the project cannot be converted to (the project then
// keeps its model), keeps the project's start-up picture, switches the
// project to the file's model when it differs (the device fires its change),
// and takes record, mask and description. Afterwards the caller shows the
// project again.
TSettingsLoadResult LoadSettingsFile(const QString &path, TEEProm &project, TDevice &device);

// ------------------------------------------------------------ key file

QByteArray BuildKeyFile(const TKeyTable &keyTable);
std::optional<TKeyTable> ParseKeyFile(const QByteArray &bytes);
bool SaveKeyFile(const QString &path, const TKeyTable &keyTable);
// The key table is changed only when the file was read completely.
bool LoadKeyFile(const QString &path, TKeyTable &keyTable);

// ------------------------------------------------------------ port file

struct TPortFileData {
    TDevice::PinTable pins{};
    uint32_t highMask = 0;
    uint32_t pulseMask = 0;
};
QByteArray BuildPortFile(const TPortFileData &data);
// Why a port file was refused.
enum class TPortFileProblem { none, size, content };
// Nothing (and the problem) when the size or magic is wrong or a pin code
// is unknown; the version is not looked at.
std::optional<TPortFileData> ParsePortFile(const QByteArray &bytes, TPortFileProblem *problem = nullptr);
bool SavePortFile(const QString &path, const TPortFileData &data);
// Nothing when the file was refused (the user has been told why).
std::optional<TPortFileData> LoadPortFile(const QString &path);
