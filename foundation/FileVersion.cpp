#include "foundation/FileVersion.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstring>

namespace {

// Limits that no executable of ours comes near; they keep a damaged or
// hostile file from sizing allocations.
constexpr uint64_t kMaxSections = 1u << 20;
// The caps also bound the section header table and the name table to 64 MiB.
constexpr uint64_t kMaxTableBytes = 64u << 20;
// A longer section is cut to this size rather than rejected.
constexpr uint64_t kMaxRecordBytes = 4096;
const char kSectionName[] = ".vyla_version";
const char kMagic[8] = {'V', 'Y', 'L', 'A', 'V', 'E', 'R', '1'};

class TElfReader {
public:
    explicit TElfReader(const QString &path) : file_(path) {}

    // The content of the named section (at most kMaxRecordBytes); false
    // when the file has no such section or is damaged.
    bool ReadSection(const char *wanted, QByteArray &content)
    {
        if (!file_.open(QIODevice::ReadOnly))
            return false;
        // The size is taken once, and every ReadAt checks against it.
        size_ = uint64_t(file_.size());
        QByteArray header;
        // A 32-bit file shorter than 64 bytes can still pass with its 52-byte header.
        if (!ReadAt(0, 64, header) && !ReadAt(0, 52, header))
            return false;
        if (header.size() < 52 || std::memcmp(header.constData(), "\x7f" "ELF", 4) != 0)
            return false;
        // Byte 4 of the identification holds the class (1 = 32-bit, 2 = 64-bit) and byte 5 the
        // data encoding (1 = little-endian, 2 = big-endian).
        const uint8_t elfClass = uint8_t(header[4]);
        const uint8_t data = uint8_t(header[5]);
        if ((elfClass != 1 && elfClass != 2) || (data != 1 && data != 2))
            return false;
        wide_ = elfClass == 2;
        bigEndian_ = data == 2;
        if (wide_ && header.size() < 64)
            return false;

        // The standard offsets of e_shoff, e_shentsize, e_shnum and e_shstrndx in the 64-bit and
        // 32-bit headers.
        const uint64_t shoff = wide_ ? U64(header, 0x28) : U32(header, 0x20);
        const uint64_t entsize = U16(header, wide_ ? 0x3A : 0x2E);
        uint64_t shnum = U16(header, wide_ ? 0x3C : 0x30);
        uint64_t shstrndx = U16(header, wide_ ? 0x3E : 0x32);
        // A section header holds at least 64 (64-bit) or 40 (32-bit) bytes; a larger entry size is
        // accepted, and only the leading fields are read.
        const uint64_t minEntry = wide_ ? 0x40 : 0x28;
        if (shoff == 0 || entsize < minEntry)
            return false;

        QByteArray first;
        if (!ReadAt(shoff, entsize, first))
            return false;
        // Extended numbering: the real counts live in section 0.
        if (shnum == 0)
            shnum = SectionSize(first);
        // 0xFFFF means the index of the name table is held in section 0's sh_link field.
        if (shstrndx == 0xFFFF)
            shstrndx = U32(first, wide_ ? 0x28 : 0x18);
        if (shnum == 0 || shnum > kMaxSections || shstrndx >= shnum)
            return false;
        // shnum is at most 2^20 and entsize at most 0xFFFF, so the product cannot overflow;
        // example: 30 entries of 64 bytes read as 1920 bytes at once.
        const uint64_t tableBytes = shnum * entsize;
        if (tableBytes > kMaxTableBytes)
            return false;
        QByteArray table;
        if (!ReadAt(shoff, tableBytes, table))
            return false;

        // shstrndx < shnum was checked, so this slice lies inside the table.
        const QByteArray strHeader = table.mid(qsizetype(shstrndx * entsize), qsizetype(entsize));
        QByteArray names;
        const uint64_t namesSize = SectionSize(strHeader);
        if (namesSize > kMaxTableBytes || !ReadAt(SectionOffset(strHeader), namesSize, names))
            return false;

        const size_t wantedLength = std::strlen(wanted);
        for (uint64_t i = 0; i < shnum; ++i) {
            const QByteArray sh = table.mid(qsizetype(i * entsize), qsizetype(entsize));
            const uint64_t nameOffset = U32(sh, 0);
            // The name must leave room for the wanted text and its NUL; comparing that NUL too
            // demands an exact match, so ".vyla_version2" is skipped.
            if (nameOffset >= uint64_t(names.size()) || uint64_t(names.size()) - nameOffset < wantedLength + 1)
                continue;
            if (std::memcmp(names.constData() + nameOffset, wanted, wantedLength + 1) != 0)
                continue;
            // Only the first section with the wanted name decides; a later one is never tried.
            const uint32_t type = uint32_t(U32(sh, 4));
            if (type == 8) // no bits in the file
                return false;
            const uint64_t offset = SectionOffset(sh);
            uint64_t size = SectionSize(sh);
            // Written as a subtraction, so offset + size cannot overflow.
            if (offset > size_ || size > size_ - offset)
                return false;
            if (size > kMaxRecordBytes)
                size = kMaxRecordBytes;
            return ReadAt(offset, size, content);
        }
        return false;
    }

private:
    // Reads exactly count bytes at offset; false when they are not all there.
    bool ReadAt(uint64_t offset, uint64_t count, QByteArray &out)
    {
        out.clear();
        if (offset > size_ || count > size_ - offset)
            return false;
        if (!file_.seek(qint64(offset)))
            return false;
        out = file_.read(qint64(count));
        // A short read counts as failure.
        return uint64_t(out.size()) == count;
    }

    uint64_t Bytes(const QByteArray &b, qsizetype at, int n) const
    {
        // A field outside the buffer reads as 0; a header that yields 0 for shoff is then
        // rejected.
        if (at < 0 || at + n > b.size())
            return 0;
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) {
            // Big-endian takes the bytes in order, little-endian from last to first: bytes 34 12
            // give 0x1234 in a little-endian file.
            const uint8_t byte = uint8_t(b[at + (bigEndian_ ? i : n - 1 - i)]);
            v = (v << 8) | byte;
        }
        return v;
    }
    uint64_t U16(const QByteArray &b, qsizetype at) const { return Bytes(b, at, 2); }
    uint64_t U32(const QByteArray &b, qsizetype at) const { return Bytes(b, at, 4); }
    uint64_t U64(const QByteArray &b, qsizetype at) const { return Bytes(b, at, 8); }
    uint64_t SectionOffset(const QByteArray &sh) const { return wide_ ? U64(sh, 0x18) : U32(sh, 0x10); }
    uint64_t SectionSize(const QByteArray &sh) const { return wide_ ? U64(sh, 0x20) : U32(sh, 0x14); }

    QFile file_;
    uint64_t size_ = 0;
    bool wide_ = true;
    bool bigEndian_ = false;
};

// Record fields are little-endian whatever the file's byte order; callers check the record's size
// first.
unsigned LittleU16(const QByteArray &b, qsizetype at)
{
    return unsigned(uint8_t(b[at])) | (unsigned(uint8_t(b[at + 1])) << 8);
}

} // namespace

bool ReadFileVersion(const QString &filePath, unsigned &major, unsigned &minor, unsigned &release,
                     unsigned &build, QString &copyright)
{
    copyright.clear();
    QByteArray record;
    TElfReader reader(filePath);
    if (!reader.ReadSection(kSectionName, record))
        return false;
    if (record.size() < 8 || std::memcmp(record.constData(), kMagic, 8) != 0)
        return false;
    // A record of 8 to 15 bytes holds the magic but no numbers.
    if (record.size() < 16) {
        major = minor = release = build = 0;
        return true;
    }
    major = LittleU16(record, 8);
    minor = LittleU16(record, 10);
    release = LittleU16(record, 12);
    build = LittleU16(record, 14);
    if (record.size() >= 18) {
        // The length at offset 16 is clipped to what follows: a 30-byte record claiming 100 bytes
        // yields the 12 bytes there.
        const qsizetype length = qsizetype(LittleU16(record, 16));
        copyright = QString::fromUtf8(record.mid(18, qMin(length, record.size() - 18)));
    }
    return true;
}

QString GetFileVersionText(const QString &filePath, QString &copyright, bool, bool shortForm)
{
    copyright.clear();
    unsigned major = 0, minor = 0, release = 0, build = 0;
    // Folders and missing files end here, before any parsing.
    if (!QFileInfo(filePath).isFile() || !ReadFileVersion(filePath, major, minor, release, build, copyright))
        return QString();
    if (shortForm && release == 0 && build == 0)
        return QStringLiteral("%1.%2").arg(major).arg(minor);
    if (shortForm && build == 0)
        return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(release);
    return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
}

QString GetMainProgramVersion(QString &copyright, bool quiet, bool shortForm, const QString &programFolder)
{
    const QString folder = programFolder.isEmpty() ? GetProgramFolder() : programFolder;
    return GetFileVersionText(folder + QStringLiteral("/VylaStudio"), copyright, quiet, shortForm);
}

QString GetProgramFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object, the folder comes from the target of the /proc/self/exe link.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}
