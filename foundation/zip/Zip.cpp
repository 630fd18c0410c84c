/*
 * Opens a zip archive read-only through libzip, lists its members and returns their bytes, turning
 * every failure into a TZipException. Open must run first: it resets all state, and it refuses
 * empty archives, too many members, over-long names and names holding NUL bytes. Only then does it
 * keep the handle and, when asked, the entry list. ReadEntry reads one member by its list
 * position, bounded by a per-entry cap and by a running total since Open. libzip codes are mapped
 * to local codes whose texts GetZipError formats.
 */
#include "foundation/zip/Zip.h"

#include "foundation/FolderUtils.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <zip.h>

namespace {

// The codes GetZipError knows.
enum : int {
    kUnexpectedEnd = 2,
    kStructureInvalid = 3,
    kOutOfMemory = 4,
    kReadFailure = 11,
    kMissingOrEmpty = 13,
    kInvalidArguments = 16,
    kNotFound = 18,
};

// Indexed by code - 1, so code 2 reads the second text; codes outside 1..18 get an empty text.
const char *const kErrorTexts[18] = {
    "",
    "Unexpected end of zip file",
    "Zip file structure invalid",
    "Out of memory",
    "Internal logic error",
    "Entry too big to split",
    "Invalid comment format",
    "Zip file invalid or could not spawn unzip",
    "Interrupted",
    "Temporary file failure",
    "Input file read failure",
    "Nothing to do!",
    "Missing or empty zip file",
    "Output file write failure",
    "Could not create output file",
    "Invalid command arguments",
    "",
    "File not found or no read permission",
};

const int kMaxNameBytes = 4096;

// Each byte goes through uint8_t so a negative char is not sign-extended; bytes 0x34, 0x12 read as
// 0x1234.
uint32_t Le16(const char *p) { return uint8_t(p[0]) | uint32_t(uint8_t(p[1])) << 8; }
uint32_t Le32(const char *p) { return Le16(p) | Le16(p + 2) << 16; }
uint64_t Le64(const char *p) { return Le32(p) | uint64_t(Le32(p + 4)) << 32; }

// True when a member name in the central directory holds a NUL byte. The
// library hands names out as C strings, which would cut such a name short
// and give a name that is not in the archive. Only a NUL positively found
// counts; any layout this walk does not follow is left to the library.
bool AnyNameHoldsNul(QFile &file)
{
    const int64_t size = file.size();
    // The end record lies within this tail; smaller files are read whole, and one too small to
    // hold the record yields no verdict.
    const int64_t tailSize = std::min<int64_t>(size, 22 + 65535);
    if (tailSize < 22 || !file.seek(size - tailSize))
        return false;
    const QByteArray tail = file.read(tailSize);
    // The last match is taken, the one nearest the file's end.
    const qsizetype end = tail.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || tail.size() - end < 22)
        return false;
    uint64_t entries = Le16(tail.constData() + end + 10);
    uint64_t directorySize = Le32(tail.constData() + end + 12);
    uint64_t directoryOffset = Le32(tail.constData() + end + 16);
    // A field at its saturated value means the real numbers are in the 64-bit record.
    if (directoryOffset == 0xFFFFFFFFu || directorySize == 0xFFFFFFFFu || entries == 0xFFFF) {
        // Zip64: the locator stands just before the end record.
        const qsizetype locator = end - 20;
        if (locator < 0 || !tail.mid(locator, 4).startsWith(QByteArray("PK\x06\x07", 4)))
            return false;
        const uint64_t recordOffset = Le64(tail.constData() + locator + 8);
        if (recordOffset > uint64_t(size) - 56 || !file.seek(int64_t(recordOffset)))
            return false;
        const QByteArray record = file.read(56);
        if (record.size() < 56 || !record.startsWith(QByteArray("PK\x06\x06", 4)))
            return false;
        entries = Le64(record.constData() + 32);
        directorySize = Le64(record.constData() + 40);
        directoryOffset = Le64(record.constData() + 48);
    }
    // Compared as size - offset, so a huge stored size cannot wrap around.
    if (directoryOffset > uint64_t(size) || directorySize > uint64_t(size) - directoryOffset
        || !file.seek(int64_t(directoryOffset)))
        return false;
    const QByteArray directory = file.read(int64_t(directorySize));
    qsizetype at = 0;
    for (uint64_t i = 0; i < entries; ++i) {
        if (directory.size() - at < 46 || !directory.mid(at, 4).startsWith(QByteArray("PK\x01\x02", 4)))
            return false;
        const char *header = directory.constData() + at;
        const qsizetype nameLength = Le16(header + 28);
        // The name, extra field and comment lengths follow the fixed part; all must fit before the
        // next header is looked for.
        const qsizetype rest = nameLength + Le16(header + 30) + Le16(header + 32);
        if (directory.size() - at - 46 < rest)
            return false;
        // Only the name bytes are scanned.
        if (memchr(header + 46, 0, size_t(nameLength)))
            return true;
        at += 46 + rest;
    }
    return false;
}

// A missing error object counts as internal, which ErrorCodeOf maps to an invalid structure.
int LibzipCode(zip_error_t *error) { return error ? zip_error_code_zip(error) : ZIP_ER_INTERNAL; }

} // namespace

QString TZipEntry::GetFileName() const
{
    // With no slash, lastIndexOf gives -1 and the whole name is used; a name ending in a slash
    // gives an empty file name.
    const QByteArray part = m_name.mid(m_name.lastIndexOf('/') + 1);
    QString text = QString::fromUtf8(part);
    // Raw names that are not valid UTF-8 decode with replacement characters, so they are read as
    // Latin-1 instead.
    if (text.contains(QChar::ReplacementCharacter))
        text = QString::fromLatin1(part);
    return text;
}

TZip::TZip(const QString &archivePath, TZipLimits limits) : m_path(archivePath), m_limits(limits) {}

TZip::~TZip() { CloseArchive(); }

void TZip::CloseArchive()
{
    if (m_archive) {
        zip_discard(m_archive);
        m_archive = nullptr;
    }
}

int TZip::ErrorCodeOf(int libzipError)
{
    switch (libzipError) {
    case ZIP_ER_EOF:
        return kUnexpectedEnd;
    case ZIP_ER_MEMORY:
        return kOutOfMemory;
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        return kReadFailure;
    case ZIP_ER_OPEN:
        return kNotFound;
    case ZIP_ER_INVAL:
        return kInvalidArguments;
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_COMPRESSED_DATA:
    // Every unlisted code, ZIP_ER_INTERNAL included, becomes an invalid structure.
    default:
        return kStructureInvalid;
    }
}

QString TZip::GetIndexMsg(int index) { return QStringLiteral("Invalid ZipEntry index: %1").arg(index); }

QString TZip::GetZipError(int code)
{
    // Example: GetZipError(3) gives (3) Zip file structure invalid.
    const char *text = (code >= 1 && code <= 18) ? kErrorTexts[code - 1] : "";
    return QStringLiteral("(%1) %2").arg(code).arg(QLatin1String(text));
}

void TZip::RaiseUnzipError(int code) { throw TZipException("Unzipping error: " + GetZipError(code)); }

void TZip::Open(bool copyEntries)
{
    // Reset before anything can throw, so a failed Open leaves no archive and no entries, and the
    // read total restarts at zero.
    CloseArchive();
    m_entries.clear();
    m_indexes.clear();
    m_totalRead = 0;

    if (!FileOrFolderExists(m_path))
        throw TZipException(QStringLiteral("Zip archive doesn't exist: \"%1\"").arg(m_path));

    int error = 0;
    const QByteArray path = QFile::encodeName(m_path);
    zip *archive = zip_open(path.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        RaiseUnzipError(ErrorCodeOf(error));
    struct Closer {
        // Refers to the local pointer, so clearing it after success keeps the archive; every throw
        // before that discards it.
        zip *&archive;
        ~Closer()
        {
            if (archive)
                zip_discard(archive);
        }
    } closer{archive};

    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0)
        RaiseUnzipError(ErrorCodeOf(LibzipCode(zip_get_error(archive))));
    if (count == 0)
        RaiseUnzipError(kMissingOrEmpty);
    if (count > m_limits.maxEntries)
        throw TZipException(QStringLiteral("Too many entries in zip archive: %1").arg(count));
    {
        QFile file(m_path);
        // A second handle reads the raw directory; if it cannot open, the check is skipped and
        // libzip's view stands.
        if (file.open(QIODevice::ReadOnly) && AnyNameHoldsNul(file))
            RaiseUnzipError(kStructureInvalid);
    }

    // Filled in locals and moved only after every entry passes, so the object never holds a
    // partial list.
    std::vector<TZipEntry> entries;
    std::vector<uint64_t> indexes;
    entries.reserve(size_t(count));
    indexes.reserve(size_t(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // ZIP_FL_ENC_RAW keeps names as the archive's bytes, unconverted.
        if (zip_stat_index(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW, &stat) != 0)
            RaiseUnzipError(ErrorCodeOf(LibzipCode(zip_get_error(archive))));
        if (!(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE) || !stat.name)
            RaiseUnzipError(kStructureInvalid);
        const QByteArray name(stat.name);
        if (name.size() > kMaxNameBytes)
            RaiseUnzipError(kStructureInvalid);
        entries.emplace_back(name, int64_t(stat.size));
        indexes.push_back(zip_uint64_t(i));
    }

    m_archive = archive;
    archive = nullptr;
    // With copyEntries false the archive stays open but the entry lists stay empty.
    if (copyEntries) {
        m_entries = std::move(entries);
        m_indexes = std::move(indexes);
    }
}

const TZipEntry *TZip::GetZipEntry(int index) const
{
    if (index < 0 || index >= EntriesCount())
        return nullptr;
    return &m_entries[size_t(index)];
}

QByteArray TZip::ReadEntry(int index)
{
    // Needs a successful Open; an out-of-range index or a missing archive is reported as an
    // invalid index.
    if (index < 0 || index >= EntriesCount() || !m_archive)
        throw TZipException(GetIndexMsg(index));
    const TZipEntry &entry = m_entries[size_t(index)];
    const QString name = QString::fromUtf8(entry.GetName());

    // Uses the libzip index recorded by Open for this position.
    zip_file_t *file = zip_fopen_index(m_archive, m_indexes[size_t(index)], 0);
    if (!file)
        RaiseUnzipError(ErrorCodeOf(LibzipCode(zip_get_error(m_archive))));
    struct FileCloser {
        zip_file_t *file;
        ~FileCloser() { zip_fclose(file); }
    } closer{file};

    // The stated size only sizes the first buffer, within the cap; the
    // bytes that really come decide.
    const int64_t allowed = std::min(m_limits.maxEntryBytes, m_limits.maxTotalBytes - m_totalRead);
    QByteArray bytes;
    // Example: maxEntryBytes 50, maxTotalBytes 100 and 90 already read give allowed 10; a negative
    // allowed reserves nothing.
    bytes.reserve(qsizetype(std::clamp<int64_t>(entry.GetSize(), 0, std::max<int64_t>(allowed, 0))));
    char chunk[64 * 1024];
    for (;;) {
        const zip_int64_t got = zip_fread(file, chunk, sizeof chunk);
        if (got < 0)
            RaiseUnzipError(ErrorCodeOf(LibzipCode(zip_file_get_error(file))));
        if (got == 0)
            break;
        // Checked before appending, so the buffer never passes the cap; bytes already read still
        // count toward the total.
        if (int64_t(bytes.size()) + got > allowed) {
            m_totalRead += bytes.size();
            throw TZipException(QStringLiteral("Zip entry too large: %1").arg(name));
        }
        bytes.append(chunk, qsizetype(got));
    }
    // More or fewer bytes than the stated size is reported as an unexpected end.
    if (int64_t(bytes.size()) != entry.GetSize())
        RaiseUnzipError(kUnexpectedEnd);
    // The total persists across calls until the next Open.
    m_totalRead += bytes.size();
    return bytes;
}
