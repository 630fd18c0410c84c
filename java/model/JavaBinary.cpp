/*
 * Builds and checks one Java App binary in its flash slot form, and converts between the day
 * counts, DOS date-times and Qt times its dates travel in. A binary gets its bytecode either from
 * the linker's file (LoadBytecodeFile) or from an image (SetFromImage). GetHeader then either
 * rebuilds the header from the binary's fields or, for an image, reads the index and debug flag
 * back from the stored copy. WriteHeader and WriteBytecode each return an 8-bit sum, so a caller
 * can set the checksum byte once both parts are written, as WriteBinary does. TJavaBinariesVector
 * keeps slot 0 as the one binary and remembers what the project file last held.
 */
#include "java/model/JavaBinary.h"

#include "foundation/Digest.h"
#include "foundation/Error.h"
#include "foundation/FileVersion.h"
#include "foundation/LittleEndian.h"
#include "platform/IniProfile.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cstring>

namespace {

// Written after the bytecode and checked there on import; also the first four bytes of every
// header.
const uint8_t kSignature[4] = {'l', 'p', 'v', 'y'};
// Empty means the default path in the program folder; only SetJavaIniPath changes it.
QString g_javaIniPath;

using vylabytes::GetU32;
using vylabytes::PutU16;
using vylabytes::PutU32;

const QDate kDayZero(1899, 12, 30);

// A "VMOptions" count: the low 16 bits of the number, 0 when it is none.
bool ReadVmOption(const TIniProfile &ini, const QString &key, uint16_t &value)
{
    bool ok = false;
    const qlonglong number = ini.ReadString(QStringLiteral("VMOptions"), key, QStringLiteral("0")).trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    // Only the low 16 bits are kept: 0x12345 gives 0x2345. A value that does not parse returns
    // false and leaves `value` unchanged.
    value = uint16_t(number & 0xFFFF);
    return true;
}

} // namespace

QString JavaIniPath()
{
    if (!g_javaIniPath.isEmpty())
        return g_javaIniPath;
    return GetProgramFolder() + QStringLiteral("/JavaLib/Lib/Java.ini");
}

void SetJavaIniPath(const QString &path) { g_javaIniPath = path; }

uint32_t DaysToDosDateTime(double days)
{
    const qint64 wholeDays = qint64(days);
    const QDate date = kDayZero.addDays(wholeDays);
    // Rounded to the second, then clamped so a fraction close to 1.0 stays in the same day instead
    // of reaching 86400 seconds.
    int seconds = int((days - double(wholeDays)) * 86400.0 + 0.5);
    seconds = std::clamp(seconds, 0, 86399);
    // The DOS year field holds 7 bits counted from 1980, so only 1980 to 2107 fit; 0 stands for
    // any other date.
    if (!date.isValid() || date.year() < 1980 || date.year() > 2107)
        return 0;
    const uint32_t dosDate = uint32_t((date.year() - 1980) << 9 | date.month() << 5 | date.day());
    // Seconds are stored halved, so 59 s packs as 29 and reads back as 58 s; a day fraction of 0.5
    // gives 43200 s and an hour field of 12.
    const uint32_t dosTime = uint32_t((seconds / 3600) << 11 | (seconds / 60 % 60) << 5 | (seconds % 60) / 2);
    return dosDate << 16 | dosTime;
}

bool DosDateTimeToDays(uint32_t dos, double &days)
{
    // A month or day field of 0 makes the QDate invalid, so a packed 0 returns false.
    const int year = 1980 + int(dos >> 25);
    const int month = int(dos >> 21) & 15;
    const int day = int(dos >> 16) & 31;
    const int hour = int(dos >> 11) & 31;
    const int minute = int(dos >> 5) & 63;
    const int second = int(dos & 31) * 2;
    const QDate date(year, month, day);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return false;
    days = double(kDayZero.daysTo(date)) + (hour * 3600 + minute * 60 + second) / 86400.0;
    return true;
}

double DateTimeToDays(const QDateTime &moment)
{
    const QDateTime local = moment.toLocalTime();
    // The time of day becomes the fraction: 06:00 local time adds 0.25 to the whole days.
    return double(kDayZero.daysTo(local.date())) + local.time().msecsSinceStartOfDay() / 86400000.0;
}

double MSecsToDays(int64_t msecsSinceEpoch) { return DateTimeToDays(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch)); }

TJavaBinary::TJavaBinary(int index) : index_(index) { Clear(); }

void TJavaBinary::Clear()
{
    valid_ = false;
    debug_info_ = false;
    build_msecs_ = 0;
    bytecode_.clear();
    header_.fill(0);
}

bool TJavaBinary::LoadBytecodeFile(const QString &path, bool debugInfo)
{
    // A missing path throws, while a file that exists but cannot be read returns false with the
    // binary emptied.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw EVylaError(QStringLiteral("TJavaBinary::LoadBytecodeFile() - Bytecode File doesn't exist"));
    QFile file(path);
    bool read = false;
    if (file.open(QIODevice::ReadOnly)) {
        const qint64 size = file.size();
        // The class linker's output for a controller's flash: far below this.
        if (size >= 0 && size <= 64 * 1024 * 1024) {
            bytecode_.resize(size_t(size));
            // An empty file counts as read, but HasBytecode stays false because bytecode_ is
            // empty.
            read = size == 0 || file.read(reinterpret_cast<char *>(bytecode_.data()), size) == size;
        }
    }
    if (!read) {
        bytecode_.clear();
        file_date_ = 0;
        build_msecs_ = 0;
        dos_date_ = false;
        valid_ = false;
        debug_info_ = false;
        return false;
    }
    // Full resolution: the up-to-date checks compare it with source times.
    const QDateTime modified = QFileInfo(path).lastModified();
    file_date_ = DateTimeToDays(modified);
    build_msecs_ = modified.toMSecsSinceEpoch();
    dos_date_ = false;
    valid_ = true;
    debug_info_ = debugInfo;
    return true;
}

bool TJavaBinary::SetFromImage(std::span<const uint8_t> header, std::span<const uint8_t> bytecode)
{
    // The header must be at least HeaderSize bytes long, start with the signature, and name this
    // header size and version; header_ is not touched on this refusal.
    if (header.size() < size_t(javabin::HeaderSize) || std::memcmp(header.data(), kSignature, 4) != 0
        || GetU32(header.data() + javabin::HeaderSizeOffset) != uint32_t(javabin::HeaderSize)
        || GetU32(header.data() + javabin::VersionOffset) != uint32_t(javabin::Version)) {
        valid_ = false;
        return false;
    }
    // From here on, header_ holds the image's header even when a later check fails, and valid_
    // stays false until every check passes.
    std::memcpy(header_.data(), header.data(), size_t(javabin::HeaderSize));
    from_image_ = true;
    valid_ = false;
    // 0 stands for a date the builder could not express; any other value
    // must be a real date.
    const uint32_t dos = GetU32(header_.data() + javabin::FileDateOffset);
    double days = 0;
    if (dos != 0 && !DosDateTimeToDays(dos, days))
        return false;
    file_date_ = days;
    dos_date_ = true;
    build_msecs_ = 0;
    // Widened to 64 bits so that size + 4 cannot wrap for a size near 2^32.
    const uint64_t size = GetU32(header_.data() + javabin::BytecodeSizeOffset);
    if (size == 0 || size + 4 > bytecode.size())
        return false;
    const uint8_t *code = bytecode.data();
    if (std::memcmp(code + size, kSignature, 4) != 0)
        return false;
    // The header's own checksum byte is included, so a slot written as in WriteBinary sums to
    // 0xFF. The MD5 covers the bytecode alone, without the signature.
    const uint8_t sum = uint8_t(ByteSum(header_.data(), size_t(javabin::HeaderSize)) + ByteSum(code, size_t(size) + 4));
    uint8_t digest[16];
    CalcMD5(code, int64_t(size), digest);
    if (sum != 0xFF || std::memcmp(digest, header_.data() + javabin::DigestOffset, 16) != 0)
        return false;
    bytecode_.assign(code, code + size);
    valid_ = true;
    return true;
}

void TJavaBinary::SetFileDate(double days, bool dosDate)
{
    file_date_ = days;
    dos_date_ = dosDate;
}

bool TJavaBinary::IsOlderThan(double days) const
{
    // A known build time is compared to the millisecond; otherwise the file date decides, in
    // 2-second DOS steps when it came from an image.
    if (build_msecs_ != 0)
        return days > MSecsToDays(build_msecs_);
    // For a DOS date, a build stored at 10 s and a save at 11 s both pack to 5 two-second steps,
    // so the binary does not count as older.
    if (!dos_date_)
        return days > file_date_;
    // The packed DOS form orders like the time it stands for; a date the
    // form cannot hold (0) is older than any file that has a time.
    return DaysToDosDateTime(days) > DaysToDosDateTime(file_date_) || (file_date_ == 0 && days > 0);
}

uint32_t TJavaBinary::GetImageSize() const
{
    // 0 without bytecode; otherwise the bytecode plus the overhead, e.g. 1000 bytes take 1263.
    return HasBytecode() ? uint32_t(bytecode_.size()) + uint32_t(javabin::ImageOverhead) : 0;
}

std::array<uint8_t, 16> TJavaBinary::BytecodeDigest() const
{
    // Stays all zero when there is no bytecode.
    std::array<uint8_t, 16> digest{};
    if (HasBytecode())
        CalcMD5(bytecode_.data(), int64_t(bytecode_.size()), digest.data());
    return digest;
}

java_binary_header_t TJavaBinary::GetHeader()
{
    if (!HasBytecode())
        throw EVylaError(QStringLiteral("No Bytecode found."));
    uint16_t references = 0;
    uint16_t literals = 0;
    {
        const TIniProfile ini(JavaIniPath());
        // The string-literal count is read only when the reference count parsed; otherwise both
        // stay 0.
        if (ReadVmOption(ini, QStringLiteral("NrOfReferences"), references))
            ReadVmOption(ini, QStringLiteral("NrOfStringLiterals"), literals);
    }
    uint8_t *h = header_.data();
    // An image's header is returned as stored; only its index and debug flag are taken into the
    // binary.
    if (from_image_) {
        index_ = int32_t(GetU32(h + javabin::IndexOffset));
        debug_info_ = h[javabin::DebugInfoOffset] != 0;
    } else {
        std::memcpy(h, kSignature, 4);
        PutU32(h + javabin::HeaderSizeOffset, uint32_t(javabin::HeaderSize));
        PutU32(h + javabin::VersionOffset, uint32_t(javabin::Version));
        PutU32(h + javabin::BytecodeSizeOffset, uint32_t(bytecode_.size()));
        std::memset(h + 16, 0, 18);
        PutU16(h + javabin::ReferencesOffset, references);
        PutU16(h + javabin::StringLiteralsOffset, literals);
        std::memset(h + 38, 0, 4);
        // The checksum is left at 0 here; WriteBinary, or the caller of WriteHeader, fills it in
        // from the sums.
        h[javabin::ChecksumOffset] = 0;
        h[75] = 0;
        // A file date outside 1980 to 2107 is written as 0.
        PutU32(h + javabin::FileDateOffset, DaysToDosDateTime(file_date_));
        const std::array<uint8_t, 16> digest = BytecodeDigest();
        std::memcpy(h + javabin::DigestOffset, digest.data(), 16);
        PutU32(h + javabin::IndexOffset, uint32_t(index_));
        h[javabin::DebugInfoOffset] = debug_info_ ? 1 : 0;
    }
    // This check runs after the header is built, so a negative index still leaves header_
    // rewritten.
    if (index_ < 0)
        throw EVylaError(QStringLiteral("Java Binary index not set correctly."));
    return header_;
}

void TJavaBinary::WriteHeader(std::span<uint8_t> slot, uint32_t sectionAddress, uint8_t &sum)
{
    if (!HasBytecode())
        throw EVylaError(QStringLiteral("No Bytecode found."));
    if (slot.size() < size_t(javabin::HeaderSize))
        throw EVylaError(QStringLiteral("TJavaBinary::WriteHeader() - no room for the header"));
    // Forces GetHeader to rebuild the header from the binary's fields, even for a binary taken
    // from an image.
    from_image_ = false;
    const java_binary_header_t header = GetHeader();
    std::memcpy(slot.data(), header.data(), header.size());
    // Patched in after the copy, and included in the returned sum: the bytecode starts one slot
    // after the section's address.
    PutU32(slot.data() + javabin::BytecodeAddressOffset, sectionAddress + uint32_t(javabin::SlotSize));
    sum = ByteSum(slot.data(), size_t(javabin::HeaderSize));
}

void TJavaBinary::WriteBytecode(std::span<uint8_t> destination, uint8_t &sum)
{
    if (!HasBytecode())
        throw EVylaError(QStringLiteral("No Bytecode found."));
    if (destination.size() < bytecode_.size() + 4)
        throw EVylaError(QStringLiteral("TJavaBinary::WriteBytecode() - no room for the bytecode"));
    std::memcpy(destination.data(), bytecode_.data(), bytecode_.size());
    std::memcpy(destination.data() + bytecode_.size(), kSignature, 4);
    sum = ByteSum(destination.data(), bytecode_.size() + 4);
}

bool TJavaBinary::WriteBinary(std::span<uint8_t> buffer)
{
    if (!HasBytecode() || buffer.size() < size_t(javabin::SlotSize) + bytecode_.size() + 4)
        return false;
    uint8_t a = 0, b = 0;
    // The bytecode goes one slot in; the header fills only the slot's start, so the two writes do
    // not overlap.
    WriteBytecode(buffer.subspan(size_t(javabin::SlotSize)), b);
    WriteHeader(buffer, 0, a);
    // Both sums were taken with the checksum byte at 0, so its complement brings the total to
    // 0xFF: sums 0x30 and 0x07 give 0xC8, and 0x37 + 0xC8 = 0xFF.
    buffer[size_t(javabin::ChecksumOffset)] = uint8_t(~uint8_t(a + b));
    return true;
}

uint8_t TJavaBinary::ByteSum(const uint8_t *data, size_t count)
{
    uint32_t sum = 0;
    // Summed in 32 bits and then truncated, so the result is the sum modulo 256.
    for (size_t i = 0; i < count; ++i)
        sum += data[i];
    return uint8_t(sum);
}

void TJavaBinariesVector::Reset()
{
    binaries_.clear();
    // The one binary starts with index 0.
    binaries_.emplace_back(0);
    stored_.reset();
}

void TJavaBinariesVector::NoteStored()
{
    stored_.reset();
    // Nothing is recorded when slot 0 is missing or holds no bytecode, so Stored() then reports
    // none.
    if (binaries_.empty() || !binaries_[0].HasBytecode())
        return;
    const TJavaBinary &main = binaries_[0];
    stored_ = TStoredBinary{main.BytecodeDigest(), main.DebugInfo(), main.FileDate(), main.HasDosDate()};
}

int TJavaBinariesVector::Add(TJavaBinary binary)
{
    if (binaries_.empty())
        throw EVylaError(QStringLiteral("No Java Binary present."));
    // Any index the binary had is replaced, the binary takes the place of the one in slot 0, and
    // the result is always 0.
    binary.SetIndex(0);
    binaries_[0] = std::move(binary);
    return 0;
}
