#pragma once
// Firmware files (".vylp-bin"): a header, a description block naming the
// version, the chip and the hardware releases it fits, an MD5 digest and
// the image data. The reader checks the whole file and keeps the bytes it
// checked, so that whoever writes the image writes exactly those.
#include <QByteArray>
#include <QString>

#include <cstdint>

// A version as controllers and files give it: compared as major * 65536 +
// minor, so 2.5 (minor 5) is below 2.21.
struct version_t {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint32_t Value() const { return uint32_t(major) * 65536 + minor; }
    // Throws EVylaError "Found invalid version info: ..." for a text that
    // does not parse.
    static version_t Parse(const QString &text);
    static version_t FromValue(uint32_t value) { return {uint16_t(value >> 16), uint16_t(value & 0xFFFF)}; }
    // A hardware release byte: the high nibble is the major number.
    static version_t FromRelease(uint8_t release) { return {uint16_t(release >> 4), uint16_t(release & 15)}; }
    // The same byte back; each number keeps its low nibble.
    uint8_t ToRelease() const { return uint8_t((major & 15) << 4 | (minor & 15)); }
    friend bool operator==(version_t a, version_t b) { return a.Value() == b.Value(); }
    friend bool operator<(version_t a, version_t b) { return a.Value() < b.Value(); }
    friend bool operator>(version_t a, version_t b) { return a.Value() > b.Value(); }
    friend bool operator<=(version_t a, version_t b) { return a.Value() <= b.Value(); }
};

// "%d.%02d": 2.5 shows as "2.05".
QString FormatVersionText(version_t version);

enum : int {
    kFirmwareHeaderMax = 20,
    kBootLoaderBlockMax = 132,
    kApplicationBlockMax = 124,
};

// The largest firmware file the reader takes; the controllers' flash is
// far smaller.
constexpr int64_t kFirmwareFileMax = 32 * 1024 * 1024;

struct TFirmwareFile {
    uint8_t header[kFirmwareHeaderMax] = {};
    uint8_t bootLoaderBlock[kBootLoaderBlockMax] = {};
    uint8_t applicationBlock[kApplicationBlockMax] = {};
    int family = 0;
    int dataId = 0;
    uint32_t dataOffset = 0;    // file position of the first image byte
    uint32_t dataSize = 0;      // 16 x the blocks that follow the digest
    uint32_t targetAddress = 0; // where in the controller's flash the image goes
    // The image bytes the digest covered; a last block shorter than 16 bytes
    // is kept as it was (dataSize counts it as 16).
    QByteArray data;

    bool IsBootLoader() const { return dataId == 1; }
    // The description block of this file and its size.
    const uint8_t *Block() const { return IsBootLoader() ? bootLoaderBlock : applicationBlock; }
    int BlockSize() const;
    QByteArray VersionText() const;
    // Families 2 to 4 only (empty for family 1).
    QByteArray ChipName() const;
    uint8_t LowestRelease() const;
    uint8_t HighestRelease() const;
};

// Why a file was rejected: the message box's text, and whether the file is
// sound but made for another chip family.
struct TFirmwareRefusal {
    QString reason;
    bool otherChip = false;
};

// Reads and checks the file for a controller of the family (1..4). Every
// rejection is told through the message box unless quiet, and handed to
// `refusal` when given; the buffers are filled as far as the file was read
// even when the result is false.
bool ReadFirmwareFile(const QString &path, int family, bool quiet, TFirmwareFile &file,
                      TFirmwareRefusal *refusal = nullptr);

// The boot-loader area: 0x60000000 on the model QKM7550 (55), 0 on every
// other model.
bool IsBootLoaderTarget(int model, uint32_t address);

// One usable firmware file of the firmware folder.
struct TUpdateInfo {
    QString fileName; // without folder
    version_t version;
    version_t lowestRelease;
    version_t highestRelease;
    bool isBootLoader = false;
    bool isNewer = false;
};

// a's version is above b's: the lists are sorted newest first with it.
bool CompareUpdateInfo(const TUpdateInfo &a, const TUpdateInfo &b);
