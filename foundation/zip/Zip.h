#pragma once
// Reading zip archives into memory: the members are listed in the order of
// the archive's central directory and read as bytes. Nothing is extracted
// to disk, so reading an archive writes and deletes no file anywhere.
//
// Every count and size that comes from the archive is checked against the
// bytes that really arrive: a member stops at the entry cap however small
// its stated size, and one archive object reads at most the total cap.
// A TZip is used by one thread at a time; separate objects share nothing.
#include "foundation/Error.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

struct zip;

class TZipException : public EVylaError {
public:
    explicit TZipException(const QString &text) : EVylaError(text) {}
};

class TZipEntry {
public:
    TZipEntry(const QByteArray &name, int64_t size) : m_name(name), m_size(size) {}

    // The member's path inside the archive, as stored ("/" separates
    // folders; a backslash is a character of the name).
    const QByteArray &GetName() const { return m_name; }
    // The uncompressed size the archive states.
    int64_t GetSize() const { return m_size; }

    // Test window: the tests look inside through these; the program does not call them.
    // The part after the last "/", decoded as UTF-8 (or Latin-1 when the
    // bytes are not UTF-8).
    QString GetFileName() const;

private:
    QByteArray m_name;
    int64_t m_size;
};

struct TZipLimits {
    int64_t maxEntryBytes = 16 * 1024 * 1024;
    int64_t maxEntries = 65535;
    int64_t maxTotalBytes = 256 * 1024 * 1024;
};

class TZip {
public:
    explicit TZip(const QString &archivePath, TZipLimits limits = {});
    ~TZip();
    TZip(const TZip &) = delete;
    TZip &operator=(const TZip &) = delete;

    // Lists the archive. With copyEntries the members become the entries;
    // without, the archive is only checked. A missing or damaged archive
    // raises TZipException and leaves no entries.
    void Open(bool copyEntries);

    int EntriesCount() const { return int(m_entries.size()); }
    // Null for an index outside 0 to EntriesCount() - 1.
    const TZipEntry *GetZipEntry(int index) const;

    // The member's bytes. Raises TZipException (and gives no bytes) for an
    // index outside the entries, damaged data, a CRC mismatch, a short read
    // or a member above the caps.
    QByteArray ReadEntry(int index);

    static QString GetIndexMsg(int index);
    // "(code) text" with the texts of codes 1 to 18; any other code has an
    // empty text.
    static QString GetZipError(int code);
    // The code of GetZipError that stands for a libzip error code.
    static int ErrorCodeOf(int libzipError);

private:
    void CloseArchive();
    [[noreturn]] void RaiseUnzipError(int code);

    QString m_path;
    TZipLimits m_limits;
    zip *m_archive = nullptr;
    std::vector<TZipEntry> m_entries;
    std::vector<uint64_t> m_indexes; // archive index of each entry
    int64_t m_totalRead = 0;
};
