/*
 * Reads and changes INI-style profile files while keeping their encoding, line ends, comments and
 * layout. Each public call opens the file again: readers load it whole under a shared lock and
 * parse it, either into TIniDocument or, for ReadAll, by scanning it in place. Writers go through
 * Modify, which holds the exclusive lock across reading, the caller's change to the line list and
 * ReplaceFile. ReplaceFile writes a temporary file beside the target and renames it over the
 * target. TIniDocument keeps each line as text, so lines that are not touched are written back as
 * they were.
 */
#include "platform/IniProfile.h"

#include "platform/FileLock.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A settings file larger than this is not a settings file; reading it would
// only tie up memory.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

// Recorded by Decode when the file is read and used again by Serialize, so a file is written back
// in the form it came in.
enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be };

// "/x/a.ini" is locked through "/x/a.ini.lock".
QString LockPathOf(const QString &path) { return path + QStringLiteral(".lock"); }

// Reads the whole file. Returns false when it cannot be read; a missing file
// reads as empty with missing set.
bool ReadAll(const QString &path, QByteArray &data, bool &missing)
{
    missing = false;
    data.clear();
    const QByteArray name = path.toLocal8Bit();
    int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file or path folder counts as a successful read of empty data; every other
        // open error makes the read fail.
        missing = errno == ENOENT || errno == ENOTDIR;
        return missing;
    }
    struct stat st {};
    // Only regular files within the size cap are read; a device or a directory is refused before
    // any byte is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) {
        ::close(fd);
        return false;
    }
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        // The cap is checked again while reading, because the file can grow after fstat.
        if (data.size() + n > kMaxFileSize) {
            ::close(fd);
            return false;
        }
        data.append(buffer, n);
    }
    ::close(fd);
    return true;
}

// The file as lines, with what is needed to write it back in its own form.
class TIniDocument {
public:
    explicit TIniDocument(const QByteArray &data) { Parse(data); }

    // The lines are stored without their line ends and without a trailing carriage return.
    QStringList lines;
    Encoding encoding = Encoding::Utf8;
    // Decided in Parse from the first line break; stays LF for an empty or new file.
    QString lineEnd = QStringLiteral("\n");

    // The first section of that name: index of its header line and the
    // index after its last line. False when there is none.
    bool FindSection(const QString &section, qsizetype &header, qsizetype &end) const
    {
        // Linear scan: the first header whose trimmed name matches, ignoring case, wins. For the
        // lines "[A]", "x=1", "", "[B]", section A gives header 0 and end 3.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QString name;
            if (SectionOf(lines[i], name) && name.compare(section, Qt::CaseInsensitive) == 0) {
                header = i;
                end = i + 1;
                QString dummy;
                while (end < lines.size() && !SectionOf(lines[end], dummy))
                    ++end;
                return true;
            }
        }
        return false;
    }

    // The line of the first matching key within [from, to), or -1.
    qsizetype FindKey(qsizetype from, qsizetype to, const QString &key, QString *value) const
    {
        // Only key lines are matched, so blank lines, ';' comments and headers inside the range
        // are passed over.
        for (qsizetype i = from; i < to; ++i) {
            QString k, v;
            if (KeyOf(lines[i], k, v) && k.compare(key, Qt::CaseInsensitive) == 0) {
                if (value)
                    *value = v;
                return i;
            }
        }
        return -1;
    }

    QByteArray Serialize() const
    {
        QString text;
        // Every line, the last one included, is followed by lineEnd, so the written file always
        // ends with a line end.
        for (const QString &line : lines) {
            text += line;
            text += lineEnd;
        }
        switch (encoding) {
        case Encoding::Utf8:
            return text.toUtf8();
        case Encoding::Utf8Bom:
            return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        case Encoding::Utf16Le: {
            // WriteBom puts the byte-order mark back in front, matching the mark Decode removed.
            QStringEncoder enc(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
            return enc.encode(text);
        }
        case Encoding::Utf16Be: {
            QStringEncoder enc(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom);
            return enc.encode(text);
        }
        }
        return text.toUtf8();
    }

    static bool SectionOf(const QString &line, QString &name)
    {
        QStringView found;
        if (!SectionOf(QStringView(line), found))
            return false;
        name = found.toString();
        return true;
    }

    static bool KeyOf(const QString &line, QString &key, QString &value)
    {
        QStringView foundKey, foundValue;
        if (!KeyOf(QStringView(line), foundKey, foundValue))
            return false;
        key = foundKey.toString();
        value = foundValue.toString();
        return true;
    }

    // A line's section name or key and value, seen in place: reading a
    // whole file then makes no string per line and per step.
    static bool SectionOf(QStringView line, QStringView &name)
    {
        const QStringView t = line.trimmed();
        // A line counts as a header whenever it starts with '[' after trimming; without ']' the
        // name is the rest of the line, so "[ Main " gives "Main".
        if (!t.startsWith(u'['))
            return false;
        const qsizetype close = t.indexOf(u']');
        // Text after ']' is ignored: "[ Ports ] ;x" gives "Ports".
        name = (close < 0 ? t.sliced(1) : t.sliced(1, close - 1)).trimmed();
        return true;
    }

    static bool KeyOf(QStringView line, QStringView &key, QStringView &value)
    {
        const QStringView t = line.trimmed();
        // Blank lines, lines starting with ';' and header lines are never keys; neither is a line
        // without '='.
        if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'['))
            return false;
        // The split is at the first '=', so "a=b=c" gives key "a" and value "b=c".
        const qsizetype eq = t.indexOf(u'=');
        if (eq < 0)
            return false;
        key = t.first(eq).trimmed();
        value = t.sliced(eq + 1).trimmed();
        // Quotes are dropped only as a matching pair around the whole trimmed value: "\"x y\""
        // gives x y, while a value that opens with ' and closes with " is kept as it is.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = value.sliced(1, value.size() - 2);
        return true;
    }

    // The file's text without its byte-order mark, and the encoding it
    // came in.
    static QString Decode(const QByteArray &data, Encoding &encoding)
    {
        if (data.startsWith("\xFF\xFE")) {
            encoding = Encoding::Utf16Le;
            QStringDecoder dec(QStringDecoder::Utf16LE);
            // Masking with ~1 rounds the length after the mark down to whole 16-bit units, so with
            // 7 bytes in the file 4 are decoded.
            return dec.decode(data.mid(2, (data.size() - 2) & ~qsizetype(1)));
        }
        if (data.startsWith("\xFE\xFF")) {
            encoding = Encoding::Utf16Be;
            QStringDecoder dec(QStringDecoder::Utf16BE);
            return dec.decode(data.mid(2, (data.size() - 2) & ~qsizetype(1)));
        }
        if (data.startsWith("\xEF\xBB\xBF")) {
            encoding = Encoding::Utf8Bom;
            return QString::fromUtf8(data.mid(3));
        }
        // Data without a mark is read as UTF-8 and later written back without one.
        encoding = Encoding::Utf8;
        return QString::fromUtf8(data);
    }

private:
    void Parse(const QByteArray &data)
    {
        const QString text = Decode(data, encoding);
        // Only the first break decides: a file whose first line ends in CRLF is written back with
        // CRLF on every line.
        qsizetype firstBreak = text.indexOf(u'\n');
        if (firstBreak > 0 && text[firstBreak - 1] == u'\r')
            lineEnd = QStringLiteral("\r\n");
        lines = text.split(u'\n');
        // The text after the last line end is a line only when not empty.
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        for (QString &line : lines)
            if (line.endsWith(u'\r'))
                line.chop(1);
    }
};

// One line of a name or value: a line break would let the text make lines
// of its own in the file.
QString SingleLine(const QString &text)
{
    // Everything from the first CR or LF on is cut, so "x\ny" gives "x".
    qsizetype cut = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    return cut < 0 ? text : text.left(cut);
}

QString WriteErrorText(const QString &path) { return QStringLiteral("Unable to write to %1").arg(path); }

// Writes data to a temporary file beside path and renames it over path.
bool ReplaceFile(const QString &path, const QByteArray &data)
{
    QFileInfo info(path);
    // The temporary file sits in the same folder as a hidden name, for example "/d/.a.ini.XXXXXX",
    // so the rename stays within one file system and replaces the target in one step.
    QByteArray templ = (info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX")).toLocal8Bit();
    int fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // The existing file's permission bits carry over; a new file gets 0600.
    mode_t mode = 0600;
    struct stat st {};
    if (::stat(path.toLocal8Bit().constData(), &st) == 0)
        mode = st.st_mode & 07777;
    bool ok = ::fchmod(fd, mode) == 0;
    qsizetype done = 0;
    // Partial writes continue from where they stopped and EINTR retries; a zero-byte write counts
    // as failure, so the loop cannot spin.
    while (ok && done < data.size()) {
        ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += n;
    }
    // The data is flushed to disk before the rename makes it visible under the real name.
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(templ.constData(), path.toLocal8Bit().constData()) != 0)
        ok = false;
    // On any failure the temporary file is removed and the original file stays as it was.
    if (!ok)
        ::unlink(templ.constData());
    return ok;
}

// Reads the file under the shared lock. False when it cannot be read.
bool LoadShared(const QString &path, QByteArray &data)
{
    if (!QFileInfo::exists(path))
        return false;
    // With create false, a missing lock file leaves the lock unheld, yet the read below still goes
    // ahead.
    TFileLock lock(LockPathOf(path), TFileLock::Mode::Shared, false);
    bool missing = false;
    // A file removed between the exists check and the read counts as unreadable, so callers fall
    // back to their defaults.
    return ReadAll(path, data, missing) && !missing;
}

// One locked read-modify-write. change returns false when it changed nothing.
void Modify(const QString &path, const std::function<bool(TIniDocument &)> &change, bool createWhenMissing)
{
    // Deleting calls pass false, so an absent settings file gets neither a file nor a lock file.
    if (!createWhenMissing && !QFileInfo::exists(path))
        return;
    // The exclusive lock waits for readers and other writers, and it is held until the rename is
    // done.
    TFileLock lock(LockPathOf(path), TFileLock::Mode::Exclusive, true);
    if (!lock.Held())
        throw EIniFileError(WriteErrorText(path));
    QByteArray data;
    bool missing = false;
    if (!ReadAll(path, data, missing))
        throw EIniFileError(WriteErrorText(path));
    // The file vanished after the exists check; with creation off there is nothing to change.
    if (missing && !createWhenMissing)
        return;
    TIniDocument doc(data);
    // A change that alters nothing leaves the file unwritten and untouched.
    if (!change(doc))
        return;
    // A file the user made read-only stays as it is, although the folder
    // would let the rename replace it.
    if (!missing && ::access(path.toLocal8Bit().constData(), W_OK) != 0)
        throw EIniFileError(WriteErrorText(path));
    if (!ReplaceFile(path, doc.Serialize()))
        throw EIniFileError(WriteErrorText(path));
}

} // namespace

TIniProfile::TIniProfile(const QString &filePath) : path_(filePath) {}

// The whole file is read and parsed on every call; nothing is cached between calls.
QString TIniProfile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    QByteArray data;
    if (!LoadShared(path_, data))
        return defaultValue;
    TIniDocument doc(data);
    qsizetype header = 0, end = 0;
    QString value;
    // The key is looked up only inside the first section of that name, so a later section of the
    // same name is never searched.
    if (!doc.FindSection(section, header, end) || doc.FindKey(header + 1, end, key, &value) < 0)
        return defaultValue;
    return value;
}

bool TIniProfile::ValueExists(const QString &section, const QString &key) const
{
    QByteArray data;
    if (!LoadShared(path_, data))
        return false;
    TIniDocument doc(data);
    qsizetype header = 0, end = 0;
    return doc.FindSection(section, header, end) && doc.FindKey(header + 1, end, key, nullptr) >= 0;
}

QStringList TIniProfile::ReadSections() const
{
    QStringList result;
    QByteArray data;
    if (!LoadShared(path_, data))
        return result;
    TIniDocument doc(data);
    // Every header counts, so two "[A]" sections give "A" twice.
    for (const QString &line : doc.lines) {
        QString name;
        if (TIniDocument::SectionOf(line, name))
            result.append(name);
    }
    return result;
}

QStringList TIniProfile::ReadKeys(const QString &section) const
{
    QStringList result;
    // Built on ReadSectionValues, so a key that appears twice in the section is listed twice.
    for (const auto &pair : ReadSectionValues(section))
        result.append(pair.first);
    return result;
}

QList<TIniSection> TIniProfile::ReadAll() const
{
    QList<TIniSection> result;
    QByteArray data;
    if (!LoadShared(path_, data))
        return result;
    Encoding encoding = Encoding::Utf8;
    // Decoded directly, with no TIniDocument, so no list of line strings is built.
    const QString text = TIniDocument::Decode(data, encoding);
    // Line by line in place: a catalogue of some thousand lines is read
    // with one string per name and value, none per line.
    QStringView rest(text);
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf(u'\n');
        const QStringView line = end < 0 ? rest : rest.first(end);
        // Lines are split at LF only; a CR left at the end is removed by the trimming inside
        // SectionOf and KeyOf.
        rest = end < 0 ? QStringView() : rest.sliced(end + 1);
        QStringView name, key, value;
        // Key lines before the first header are dropped, and sections that repeat a name come out
        // as separate entries.
        if (TIniDocument::SectionOf(line, name))
            result.append(TIniSection{name.toString(), {}});
        else if (!result.isEmpty() && TIniDocument::KeyOf(line, key, value))
            result.last().values.append({key.toString(), value.toString()});
    }
    return result;
}

QList<QPair<QString, QString>> TIniProfile::ReadSectionValues(const QString &section) const
{
    QList<QPair<QString, QString>> result;
    QByteArray data;
    if (!LoadShared(path_, data))
        return result;
    TIniDocument doc(data);
    qsizetype header = 0, end = 0;
    if (!doc.FindSection(section, header, end))
        return result;
    // Every key line of the section is listed, duplicates included, unlike FindKey, which stops at
    // the first.
    for (qsizetype i = header + 1; i < end; ++i) {
        QString k, v;
        if (TIniDocument::KeyOf(doc.lines[i], k, v))
            result.append({k, v});
    }
    return result;
}

void TIniProfile::WriteString(const QString &section, const QString &key, const QString &value)
{
    // All three texts are cut to one line before the lock is taken.
    const QString sec = SingleLine(section);
    const QString k = SingleLine(key);
    const QString v = SingleLine(value);
    Modify(
        path_,
        [&](TIniDocument &doc) {
            qsizetype header = 0, end = 0;
            // A missing section is appended at the file's end together with its one key.
            if (!doc.FindSection(sec, header, end)) {
                doc.lines.append(QLatin1Char('[') + sec + QLatin1Char(']'));
                doc.lines.append(k + QLatin1Char('=') + v);
                return true;
            }
            QString old;
            qsizetype line = doc.FindKey(header + 1, end, k, &old);
            // The stored key's spelling is kept: with "Port=1" stored, writing "port" with 2 gives
            // "Port=2". Spaces and quotes around the old value are dropped; a line that would stay
            // identical causes no write.
            if (line >= 0) {
                QString storedKey, storedValue;
                TIniDocument::KeyOf(doc.lines[line], storedKey, storedValue);
                QString newLine = storedKey + QLatin1Char('=') + v;
                if (doc.lines[line] == newLine)
                    return false;
                doc.lines[line] = newLine;
                return true;
            }
            // After the section's last non-blank line, so that a blank line
            // that separates it from the next section stays where it is.
            qsizetype at = end;
            // For the lines "[A]", "x=1", "", "[B]", end is 3 and at moves back to 2, giving
            // "[A]", "x=1", "y=2", "", "[B]".
            while (at > header + 1 && doc.lines[at - 1].trimmed().isEmpty())
                --at;
            doc.lines.insert(at, k + QLatin1Char('=') + v);
            return true;
        },
        true);
}

void TIniProfile::DeleteKey(const QString &section, const QString &key)
{
    Modify(
        path_,
        [&](TIniDocument &doc) {
            qsizetype header = 0, end = 0;
            if (!doc.FindSection(section, header, end))
                return false;
            qsizetype line = doc.FindKey(header + 1, end, key, nullptr);
            if (line < 0)
                return false;
            // Only the first matching line goes; later duplicates of the key remain.
            doc.lines.removeAt(line);
            return true;
        },
        false);
}

void TIniProfile::EraseSection(const QString &section)
{
    Modify(
        path_,
        [&](TIniDocument &doc) {
            qsizetype header = 0, end = 0;
            if (!doc.FindSection(section, header, end))
                return false;
            // The header and every line up to the next header go, the blank lines before that
            // header included.
            doc.lines.remove(header, end - header);
            return true;
        },
        false);
}

void TIniProfile::ReplaceSection(const QString &section, const QList<QPair<QString, QString>> &values)
{
    const QString sec = SingleLine(section);
    QStringList body;
    body.reserve(values.size());
    for (const auto &pair : values)
        body.append(SingleLine(pair.first) + QLatin1Char('=') + SingleLine(pair.second));
    Modify(
        path_,
        [&](TIniDocument &doc) {
            qsizetype header = 0, end = 0;
            if (!doc.FindSection(sec, header, end)) {
                doc.lines.append(QLatin1Char('[') + sec + QLatin1Char(']'));
                doc.lines.append(body);
                return true;
            }
            // Blank lines that part the section from the next one stay.
            qsizetype last = end;
            // The section body ends at its last non-blank line, so the blank lines before the next
            // header are neither compared nor replaced.
            while (last > header + 1 && doc.lines[last - 1].trimmed().isEmpty())
                --last;
            QStringList old = doc.lines.mid(header + 1, last - header - 1);
            // The comparison is of exact line text, so "a = 1" in the file against "a=1" in the
            // new body still rewrites the section.
            if (old == body)
                return false;
            doc.lines.remove(header + 1, last - header - 1);
            // The new lines go in one after another right behind the header, so they keep the
            // given order.
            for (qsizetype i = 0; i < body.size(); ++i)
                doc.lines.insert(header + 1 + i, body[i]);
            return true;
        },
        true);
}
