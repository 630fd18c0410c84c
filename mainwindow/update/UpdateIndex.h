#pragma once
// The update control file "VylaStudio.inf": an INI text in UTF-8 that names
// the new version and the files that make it. Every value is checked here,
// before any other code sees it: a file that breaks a rule is refused whole.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

constexpr qint64 kMaxUpdateIndexBytes = 256 * 1024;
constexpr int kMaxUpdateFiles = 1000;
constexpr qint64 kMaxUpdateFileBytes = qint64(512) * 1024 * 1024;
constexpr qint64 kMaxUpdateTotalBytes = qint64(2) * 1024 * 1024 * 1024;

// A four-part version "a.b.c.d"; ordered part by part.
struct TUpdateVersion {
    std::array<unsigned, 4> parts{};
    // False for anything but one to four decimal parts separated by dots.
    static bool Parse(const QString &text, TUpdateVersion &version);
    QString Text() const;
    auto operator<=>(const TUpdateVersion &) const = default;
};

struct TUpdateFile {
    QString path;        // relative to the program folder, "/" separators
    QString url;         // https only
    qint64 size = 0;
    QByteArray sha256;   // 32 bytes
    QString description; // "Application" when the file leaves it empty
    bool hidden = false;
    bool executable = false;
    QString versionFile; // optional: a file whose first line tells the local version
    QString newVersion;
};

struct TUpdateIndex {
    TUpdateVersion version;
    QString versionText;
    QDateTime date; // UTC
    bool dateHasTime = false;
    QString description;
    QString whatsNew; // Markdown
    QList<TUpdateFile> files;
    qint64 totalBytes = 0;

    // Parses the control file's bytes; false with the reason otherwise.
    static bool Parse(const QByteArray &bytes, TUpdateIndex &index, QString &error);
};

// A path relative to the program folder that names a plain place inside
// it: not empty, not absolute, no "." or ".." part, no backslash, no
// control character. Wildcards are allowed only in the last part when
// allowWildcard is set.
bool IsSafeRelativePath(const QString &path, bool allowWildcard = false);

// The first line of a version file as the file-version rule reads it: the
// first 100 bytes as 8-bit text, cut at the first CR, then at the first LF.
// False when the file cannot be read.
bool ReadVersionFileLine(const QString &path, QString &line);
