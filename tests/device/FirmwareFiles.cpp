/*
 * Builds firmware update images from a FirmwareSpec. The header carries a four-byte marker, its
 * own size, the data id and the target address. The description block's size and field offsets
 * depend on the family and on whether dataId is 1 (the boot loader). An MD5 over header, block and
 * data goes between the block and the data. Helpers also make patterned data, write files, and
 * turn the product's block map into the scripted boot loader's entries.
 */
#include "tests/device/FirmwareFiles.h"

#include "device/firmware/FlashMaps.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cstring>

namespace vylatest {

QByteArray BuildFirmwareFile(const FirmwareSpec &s)
{
    QByteArray header(s.headerSize, '\0');
    std::memcpy(header.data(), "lpvy", 4);
    header[4] = char(s.headerSize);
    header[6] = char(s.dataId);
    if (s.family == 1) {
        // Family 1 stores a 16-bit big-endian target at bytes 9–10. Other families store 32-bit
        // little-endian at bytes 8–11, so 0x10000 becomes 00 00 01 00.
        header[9] = char(s.target >> 8);
        header[10] = char(s.target & 0xFF);
    } else {
        for (int i = 0; i < 4; ++i)
            header[8 + i] = char((s.target >> (8 * i)) & 0xFF);
    }
    const bool bootLoader = s.dataId == 1;
    const int size = bootLoader ? (s.family == 1 ? 124 : 132) : (s.family == 1 ? 119 : 124);
    QByteArray block(size, '\0');
    block[0] = char(size);
    std::memcpy(block.data() + 2, s.version.constData(), size_t(s.version.size()));
    if (s.family != 1) {
        // The chip name is cut to fit the block. With the defaults, at is 91 and size is 124,
        // which leaves 33 bytes for "QKT6380".
        const int at = bootLoader ? 89 : 91;
        std::memcpy(block.data() + at, s.chip.constData(), size_t(std::min<int>(int(s.chip.size()), size - at)));
    }
    // With the defaults (family 3, dataId 2), low is 89, so bytes 89 and 90 hold 0x10 and 0x19,
    // just ahead of the chip at 91.
    const int low = bootLoader ? (s.family == 1 ? 110 : 115) : (s.family == 1 ? 84 : 89);
    block[low] = char(s.lowestRelease);
    block[low + 1] = char(s.highestRelease);
    QCryptographicHash md5(QCryptographicHash::Md5);
    md5.addData(header);
    md5.addData(block);
    md5.addData(s.data);
    return header + block + md5.result() + s.data;
}

QByteArray PatternBytes(int n, int seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7 + seed + (i >> 8)) & 0xFF);
    return b;
}

QString WriteFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    // If the file cannot be opened, nothing is written, but the path is still returned.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return path;
}

std::vector<ScriptedController::BootMapEntry> BootMap(int family, int model, uint8_t release)
{
    const TBlockMap map = ChooseBlockMap(family, model, fj_app_firmware, release);
    std::vector<ScriptedController::BootMapEntry> out;
    flash_block_t e{};
    // Reads until the map has no entry n, or until 1024 entries.
    for (uint32_t n = 0; n < 1024 && BlockMapEntry(map, n, e); ++n) {
        ScriptedController::BootMapEntry b;
        b.start = e.start;
        b.block = e.block;
        b.sub = e.sub_address;
        b.area = e.area;
        b.erase = e.erase;
        out.push_back(b);
    }
    // Each size is the distance to the next start, so the last entry gets no size here.
    for (size_t i = 0; i + 1 < out.size(); ++i)
        out[i].size = out[i + 1].start - out[i].start;
    return out;
}

} // namespace vylatest
