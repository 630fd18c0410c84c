/*
 * Turns the control file's bytes into a TUpdateIndex and refuses the whole file at the first
 * broken rule. ReadSections splits the UTF-8 text into sections of keys and values.
 * TUpdateIndex::Parse then reads [Update], followed by File1, File2 and so on through ParseFile.
 * Every path is checked by IsSafeRelativePath, which the install code uses too.
 * ReadVersionFileLine reads the local side of the file-version rule. The caller's index is written
 * only after every check has passed.
 */
#include "mainwindow/update/UpdateIndex.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>
#include <QUrl>

namespace {

using TSections = QMap<QString, QMap<QString, QString>>;

// A plain INI reading of our own: QSettings would accept more than we want
// (escapes, continuation lines, case folding) and cannot report where it fails.
bool ReadSections(const QByteArray &bytes, TSections &sections, QString &error)
{
    // Stateless decoding with hasError makes any invalid byte sequence a refusal instead of a
    // silent replacement character.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        error = QStringLiteral("the control file is no UTF-8 text");
        return false;
    }
    // A leading byte order mark would otherwise become part of the first line and break a section
    // name there.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QString section;
    // Counted for every raw line, blank and comment lines included, so the error names the line as
    // an editor shows it. A CRLF file still works because trimmed drops the CR.
    int number = 0;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        ++number;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // At least one character must lie between the brackets, so "[]" and a lone "[" are
            // refused.
            if (!line.endsWith(QLatin1Char(']')) || line.size() < 3) {
                error = QStringLiteral("line %1: a broken section name").arg(number);
                return false;
            }
            section = line.mid(1, line.size() - 2).trimmed();
            // A repeated section would otherwise merge its keys into the first one without notice.
            if (sections.contains(section)) {
                error = QStringLiteral("line %1: section [%2] twice").arg(number).arg(section);
                return false;
            }
            // Creates the section even when it stays empty, so an empty [Update] still counts as
            // present and a repeat is caught.
            sections[section];
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // A line before any section, a line without '=', and a line starting with '=' (an empty
        // key) are all refused. Only the first '=' splits, so a value may contain more of them.
        if (equals <= 0 || section.isEmpty()) {
            error = QStringLiteral("line %1: no key and value").arg(number);
            return false;
        }
        const QString key = line.left(equals).trimmed();
        if (sections[section].contains(key)) {
            error = QStringLiteral("line %1: key %2 twice").arg(number).arg(key);
            return false;
        }
        sections[section][key] = line.mid(equals + 1).trimmed();
    }
    return true;
}

bool IsHttps(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 &&
           !url.host().isEmpty();
}

bool ParseFlag(const QString &text, bool &value)
{
    // A missing key reads as empty and means 0. Anything other than "", "0" or "1", such as
    // "true", is an error.
    if (text.isEmpty() || text == QLatin1String("0")) {
        value = false;
        return true;
    }
    if (text == QLatin1String("1")) {
        value = true;
        return true;
    }
    return false;
}

// "\n" in a one-line INI value stands for a line break.
QString Unescape(const QString &text)
{
    QString out = text;
    // Only backslash followed by n is replaced; no other escape is known, so "\t" stays as
    // written.
    out.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return out;
}

bool ParseFile(const QMap<QString, QString> &values, TUpdateFile &file, QString &error)
{
    file.path = values.value(QStringLiteral("Path"));
    // A missing Path reads as empty, which IsSafeRelativePath refuses.
    if (!IsSafeRelativePath(file.path)) {
        error = QStringLiteral("the path \"%1\" leaves the program folder or is no plain path").arg(file.path);
        return false;
    }
    file.url = values.value(QStringLiteral("Url"));
    if (!IsHttps(file.url)) {
        error = QStringLiteral("%1: the address is no https address").arg(file.path);
        return false;
    }
    bool ok = false;
    // toLongLong fails on empty or non-numeric text. The per-file bound also keeps the running sum
    // in Parse far from overflow.
    file.size = values.value(QStringLiteral("Size")).toLongLong(&ok);
    if (!ok || file.size < 0 || file.size > kMaxUpdateFileBytes) {
        error = QStringLiteral("%1: the size is missing or too large").arg(file.path);
        return false;
    }
    const QString digest = values.value(QStringLiteral("Sha256"));
    // Exactly 64 hex digits, so fromHex has nothing to skip and yields exactly 32 bytes.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (!hex.match(digest).hasMatch()) {
        error = QStringLiteral("%1: the SHA-256 digest is missing or broken").arg(file.path);
        return false;
    }
    file.sha256 = QByteArray::fromHex(digest.toLatin1());
    file.description = values.value(QStringLiteral("Description"));
    if (file.description.isEmpty())
        file.description = QStringLiteral("Application");
    if (!ParseFlag(values.value(QStringLiteral("Hidden")), file.hidden) ||
        !ParseFlag(values.value(QStringLiteral("Executable")), file.executable)) {
        error = QStringLiteral("%1: Hidden and Executable take 0 or 1").arg(file.path);
        return false;
    }
    file.versionFile = values.value(QStringLiteral("VersionFile"));
    file.newVersion = values.value(QStringLiteral("NewVersion"));
    if (!file.versionFile.isEmpty() && !IsSafeRelativePath(file.versionFile)) {
        error = QStringLiteral("%1: the version file leaves the program folder").arg(file.path);
        return false;
    }
    return true;
}

} // namespace

bool TUpdateVersion::Parse(const QString &text, TUpdateVersion &version)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.isEmpty() || parts.size() > 4)
        return false;
    TUpdateVersion parsed;
    for (int i = 0; i < parts.size(); ++i) {
        // At most nine digits keep every part below 10^9, inside unsigned. A sign, a space or an
        // empty part as in "1..2" fails.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
        if (!digits.match(parts.at(i)).hasMatch())
            return false;
        parsed.parts[size_t(i)] = parts.at(i).toUInt();
    }
    version = parsed;
    return true;
}

QString TUpdateVersion::Text() const
{
    // Always prints four parts, including any that were left out when parsing.
    return QStringLiteral("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3]);
}

bool TUpdateIndex::Parse(const QByteArray &bytes, TUpdateIndex &index, QString &error)
{
    // The size is checked before any decoding, so an oversized file costs no parsing.
    if (bytes.size() > kMaxUpdateIndexBytes) {
        error = QStringLiteral("the control file is larger than %1 bytes").arg(kMaxUpdateIndexBytes);
        return false;
    }
    TSections sections;
    if (!ReadSections(bytes, sections, error))
        return false;
    if (!sections.contains(QStringLiteral("Update"))) {
        error = QStringLiteral("the control file has no [Update] section");
        return false;
    }
    // Built in a local copy, so the caller's index stays untouched on any refusal.
    TUpdateIndex parsed;
    const QMap<QString, QString> &update = sections[QStringLiteral("Update")];
    parsed.versionText = update.value(QStringLiteral("Version"));
    if (!TUpdateVersion::Parse(parsed.versionText, parsed.version)) {
        error = QStringLiteral("the version \"%1\" is no version a.b.c.d").arg(parsed.versionText);
        return false;
    }
    const QString date = update.value(QStringLiteral("Date"));
    if (!date.isEmpty()) {
        // The format is chosen by length: 10 characters is the date alone, and anything longer
        // must carry " HH:mm".
        parsed.dateHasTime = date.size() > 10;
        const QDateTime read = QDateTime::fromString(date, parsed.dateHasTime ? QStringLiteral("yyyy-MM-dd HH:mm")
                                                                             : QStringLiteral("yyyy-MM-dd"));
        // The date and time read are taken as UTC regardless of the local zone. Unreadable text
        // gives an invalid date, which stays invalid here and is refused.
        parsed.date = QDateTime(read.date(), read.time(), QTimeZone::utc());
        if (!parsed.date.isValid()) {
            error = QStringLiteral("the date \"%1\" is no date yyyy-MM-dd[ HH:mm]").arg(date);
            return false;
        }
    }
    parsed.description = Unescape(update.value(QStringLiteral("Description")));
    parsed.whatsNew = Unescape(update.value(QStringLiteral("WhatsNew")));

    // Files are numbered from 1 without gaps; a section beyond the limit
    // refuses the whole file rather than quietly dropping a part of it.
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        // Checked over all sections first, so a "File1001" refuses the file even when the numbered
        // reading below would never reach it.
        static const QRegularExpression fileSection(QStringLiteral("^File([0-9]+)$"));
        const auto match = fileSection.match(it.key());
        if (match.hasMatch() && match.captured(1).toLongLong() > kMaxUpdateFiles) {
            error = QStringLiteral("the control file lists more than %1 files").arg(kMaxUpdateFiles);
            return false;
        }
    }
    QStringList seen;
    // Reading stops at the first missing number. With File1, File2 and File4, only the first two
    // are read.
    for (int n = 1; n <= kMaxUpdateFiles; ++n) {
        const QString name = QStringLiteral("File%1").arg(n);
        if (!sections.contains(name))
            break;
        TUpdateFile file;
        if (!ParseFile(sections[name], file, error))
            return false;
        // Two sections naming the same path are refused; the comparison is case-sensitive.
        if (seen.contains(file.path)) {
            error = QStringLiteral("%1 is listed twice").arg(file.path);
            return false;
        }
        seen << file.path;
        // The running sum is checked after each file. For example, four files of 512 MiB reach
        // exactly 2 GiB and pass, and a fifth pushes the sum over the limit.
        parsed.totalBytes += file.size;
        if (parsed.totalBytes > kMaxUpdateTotalBytes) {
            error = QStringLiteral("the files together are larger than %1 bytes").arg(kMaxUpdateTotalBytes);
            return false;
        }
        parsed.files << file;
    }
    index = parsed;
    return true;
}

bool IsSafeRelativePath(const QString &path, bool allowWildcard)
{
    // A backslash is refused outright, so no separator other than '/' can hide a part from the
    // checks below.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        // Empty parts catch "a//b" and a trailing "/". "." and ".." are refused in any position.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
        for (const QChar c : part)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                return false;
        const bool wild = part.contains(QLatin1Char('*')) || part.contains(QLatin1Char('?')) ||
                          part.contains(QLatin1Char('['));
        if (wild && (!allowWildcard || i != parts.size() - 1))
            return false;
    }
    return true;
}

bool ReadVersionFileLine(const QString &path, QString &line)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Reads at most 100 bytes. An empty file gives an empty line and true. For a file starting
    // "1.2.3\r\n", the line is "1.2.3".
    QByteArray head = file.read(100);
    const qsizetype cr = head.indexOf('\r');
    if (cr >= 0)
        head.truncate(cr);
    const qsizetype lf = head.indexOf('\n');
    if (lf >= 0)
        head.truncate(lf);
    // Latin-1 maps each byte to one character, so this conversion cannot fail.
    line = QString::fromLatin1(head);
    return true;
}
