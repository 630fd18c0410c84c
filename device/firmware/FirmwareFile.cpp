/*
 * Reads and checks a firmware binary for one chip family. ReadFirmwareFile first checks the
 * signature and header size. It then picks the boot-loader or application description block by
 * data ID, checks that block's size byte and, where the combination has one, a 5-byte chip prefix.
 * Finally it compares an MD5 over header, block and data with the 16 digest bytes stored between
 * block and data. Failures fill the optional refusal and, unless quiet, show a message box. On
 * success the data, its rounded size and the target address are set, and the TFirmwareFile
 * accessors read fixed offsets of whichever block was loaded.
 */
#include "device/firmware/FirmwareFile.h"

#include "device/firmware/FirmwareVersion.h"
#include "foundation/UserInteraction.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <cstring>

version_t version_t::Parse(const QString &text)
{
    int major = 0, minor = 0;
    ParseVersionText(text, major, minor);
    return {uint16_t(major), uint16_t(minor)};
}

QString FormatVersionText(version_t version)
{
    // The minor part is zero-padded to two digits, so 1 and 5 print as 1.05.
    return QString::asprintf("%d.%02d", int(version.major), int(version.minor));
}

bool IsBootLoaderTarget(int model, uint32_t address)
{
    // For model 55 a target of 0x60000000 is the boot loader; for any other model it is address 0.
    return address == (model == 55 ? 0x60000000u : 0u);
}

bool CompareUpdateInfo(const TUpdateInfo &a, const TUpdateInfo &b)
{
    // Orders updates newest first.
    return a.version > b.version;
}

namespace {

int BlockSizeFor(int family, int dataId)
{
    // Data ID 1 selects the boot-loader block of 124 bytes for family 1, else 132. Other IDs use
    // 119 or 124.
    if (dataId == 1)
        return family == 1 ? 124 : 132;
    return family == 1 ? 119 : 124;
}

QByteArray TextAt(const uint8_t *block, int from, int size)
{
    // Reads a zero-terminated text inside the block. Without a zero it runs to the block's end,
    // and a start past the end yields an empty text.
    if (from >= size)
        return QByteArray();
    const auto *begin = reinterpret_cast<const char *>(block + from);
    const auto *end = static_cast<const char *>(std::memchr(begin, 0, size_t(size - from)));
    return QByteArray(begin, end ? int(end - begin) : size - from);
}

// The chip check's prefix, or null where the file is not chip-checked.
const char *ChipPrefix(int family, int dataId)
{
    if (dataId == 1 && family == 2)
        return "QKT52";
    if (dataId == 1 && family == 3)
        return "QKT63";
    if (dataId == 2 && family == 2)
        return "QKT52";
    if (dataId == 2 && family == 3)
        return "QKT63";
    if (dataId == 2 && family == 4)
        return "QKM75";
    return nullptr;
}

} // namespace

int TFirmwareFile::BlockSize() const { return BlockSizeFor(family, dataId); }

QByteArray TFirmwareFile::VersionText() const { return TextAt(Block(), 2, BlockSize()); }

QByteArray TFirmwareFile::ChipName() const
{
    if (family == 1)
        return QByteArray();
    // Family 1 blocks carry no chip name. In other families the name sits at 89 or 91, the same
    // offsets the chip prefix check reads.
    return TextAt(Block(), IsBootLoader() ? 89 : 91, BlockSize());
}

uint8_t TFirmwareFile::LowestRelease() const
{
    if (IsBootLoader())
        return bootLoaderBlock[family == 1 ? 110 : 115];
    return applicationBlock[family == 1 ? 84 : 89];
}

uint8_t TFirmwareFile::HighestRelease() const
{
    if (IsBootLoader())
        return bootLoaderBlock[family == 1 ? 111 : 116];
    return applicationBlock[family == 1 ? 85 : 90];
}

bool ReadFirmwareFile(const QString &path, int family, bool quiet, TFirmwareFile &file, TFirmwareRefusal *refusal)
{
    // The outputs are reset first, so a rejected file leaves no data or size from an earlier read.
    file.family = family;
    file.dataId = 0;
    file.dataSize = 0;
    file.dataOffset = 0;
    file.targetAddress = 0;
    file.data.clear();
    // File names reach the message box, which reads HTML.
    const QString shownName = path.toHtmlEscaped();
    // Each refusal records its text when refusal is given, shows it unless quiet, and returns
    // false.
    auto reject = [&](const QString &text) {
        if (refusal)
            refusal->reason = text;
        if (!quiet)
            ShowMsgBox(QStringLiteral("Error in firmware binary file\f") + text, MB_ICONHAND);
        return false;
    };
    auto invalid = [&](const char *what) {
        return reject(QStringLiteral("File %1 contains invalid data (%2).").arg(shownName, QLatin1String(what)));
    };

    try {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return reject(QStringLiteral("Unable to open file.\nFile name: %1").arg(shownName));

        // The checks up to the digest need at most this much; the rest is
        // read only once the file's size has been accepted.
        const QByteArray head = f.read(kFirmwareHeaderMax + kBootLoaderBlockMax + 16);
        const auto *b = reinterpret_cast<const uint8_t *>(head.constData());
        const int have = int(head.size());

        if (have < 5 || std::memcmp(b, "lpvy", 4) != 0) {
            // Even a bad signature leaves up to 4 of the bytes read in the header.
            std::memcpy(file.header, b, size_t(std::min(have, 4)));
            return invalid("invalid signature");
        }
        const int headerSize = b[4];
        // Only the bytes that were read and that fit are copied, so a short file cannot overrun
        // the header.
        std::memcpy(file.header, b, size_t(std::min({have, headerSize, int(kFirmwareHeaderMax)})));
        if ((headerSize != 17 && headerSize != 20) || have < headerSize)
            return invalid("invalid header size");
        QCryptographicHash md5(QCryptographicHash::Md5);
        // The digest covers the header, then the block, then the data, in file order.
        md5.addData(QByteArrayView(head.constData(), headerSize));

        if (family < 1 || family > 4)
            return reject(QStringLiteral("Unknown chip family found: %1 - Can't proceed").arg(family));
        const int dataId = b[6];
        if (dataId < 1 || dataId > 3)
            return invalid("invalid data ID");
        file.dataId = dataId;
        const int blockSize = BlockSizeFor(family, dataId);
        uint8_t *block = dataId == 1 ? file.bootLoaderBlock : file.applicationBlock;
        // blockHave is how much of the block the file really holds, clamped to 0..blockSize.
        const int blockHave = std::clamp(have - headerSize, 0, blockSize);
        std::memcpy(block, b + headerSize, size_t(blockHave));
        // The block's first byte must repeat its own size; for example, family 2 with data ID 1
        // expects 132 there.
        if (blockHave < blockSize || block[0] != blockSize) {
            // A block of another family's size: a sound file for other chips.
            if (refusal && blockHave >= 1 && block[0] != blockSize &&
                (block[0] == BlockSizeFor(1, dataId) || block[0] == BlockSizeFor(2, dataId)))
                refusal->otherChip = true;
            return invalid("description block size");
        }
        md5.addData(QByteArrayView(head.constData() + headerSize, blockSize));

        // Families 2 and 3 with data ID 1 or 2, and family 4 with data ID 2, are checked. Family 1
        // and data ID 3 skip this check.
        if (const char *prefix = ChipPrefix(family, dataId)) {
            const int at = dataId == 1 ? 89 : 91;
            if (std::memcmp(block + at, prefix, 5) != 0) {
                if (refusal)
                    refusal->otherChip = true;
                return reject(QStringLiteral("File %1 is not destined to be used by the current chip.").arg(shownName));
            }
        }

        // For example, a 20-byte header with a 124-byte block puts the digest at 144 and the data
        // at 160.
        const int digestAt = headerSize + blockSize;
        const int64_t dataOffset = digestAt + 16;
        // The size is checked before anything past the head is read.
        if (f.size() - dataOffset > kFirmwareFileMax)
            return invalid("data size");
        // A file that ends inside its digest fails the comparison.
        const QByteArray stored = head.mid(digestAt, 16);
        // A failed seek is refused only when the file reaches the data offset. A shorter file goes
        // on with empty data and then fails the digest comparison.
        if (!f.seek(dataOffset) && f.size() >= dataOffset)
            return invalid("checksum error");
        // readAll continues from the data offset; a file that ends exactly there yields no data.
        QByteArray data = f.size() > dataOffset ? f.readAll() : QByteArray();
        if (f.error() != QFileDevice::NoError)
            return reject(QStringLiteral("Unable to open file.\nFile name: %1").arg(shownName));
        // Only the bytes present enter the digest; a short last block still
        // counts as one of 16 bytes.
        md5.addData(data);
        // The recorded size rounds up to whole 16-byte blocks: 100 data bytes give 112.
        const uint64_t dataSize = (uint64_t(data.size()) + 15) / 16 * 16;
        // Offset and size are set before the digest check, so a file refused there still has them
        // filled.
        file.dataOffset = uint32_t(dataOffset);
        file.dataSize = uint32_t(dataSize);
        if (stored.size() != 16 || md5.result() != stored)
            return invalid("checksum error");
        file.data = std::move(data);
        // Family 1 takes a 16-bit target from header bytes 9 (high) and 10 (low). The other
        // families take a 32-bit little-endian target from bytes 8 to 11.
        if (family == 1)
            file.targetAddress = uint32_t(file.header[9]) * 256 + file.header[10];
        else
            file.targetAddress = uint32_t(file.header[8]) | (uint32_t(file.header[9]) << 8) |
                                 (uint32_t(file.header[10]) << 16) | (uint32_t(file.header[11]) << 24);
        return true;
    } catch (const std::exception &e) {
        const QString text = QStringLiteral("File name: %1:\nError: %2")
                                 .arg(shownName, QString::fromUtf8(e.what()).toHtmlEscaped());
        if (refusal)
            refusal->reason = text;
        if (!quiet)
            ShowMsgBox(QStringLiteral("Error in processing firmware binary file\f") + text, MB_ICONHAND);
        return false;
    }
}
