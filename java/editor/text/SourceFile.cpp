/*
 * Moves Java sources between disk and the editor. Reads refuse files above MaxJavaSourceBytes,
 * drop a UTF-8 byte-order mark and normalize line ends with ToCrLf; writes normalize again, end
 * the text with CR LF and go through QSaveFile. File stamps taken with stat let the editor tell
 * whether a file changed on disk since it was recorded, and two helpers shape paths.
 */
#include "java/editor/text/SourceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <sys/stat.h>

QString ToCrLf(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    const QChar *data = text.constData();
    const qsizetype n = text.size();
    qsizetype runStart = 0;
    // Runs between line ends are copied whole: sources are read per file
    // in searches over whole folders.
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        out.append(data + runStart, i - runStart);
        out += QLatin1String("\r\n");
        // A CR directly followed by LF is one line end; a lone CR or LF each becomes CR LF, so
        // "a\nb\r\nc\r" gives "a\r\nb\r\nc\r\n".
        if (c == u'\r' && i + 1 < n && data[i + 1] == QLatin1Char('\n'))
            ++i;
        runStart = i + 1;
    }
    out.append(data + runStart, n - runStart);
    return out;
}

TSourceRead ReadJavaSource(const QString &path, QString &text, QString &error)
{
    // Cleared first so that every Failed return leaves the text empty.
    text.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return TSourceRead::Failed;
    }
    const qint64 size = file.size();
    if (size > MaxJavaSourceBytes) {
        error = QStringLiteral("the file is larger than %1 MiB").arg(MaxJavaSourceBytes >> 20);
        return TSourceRead::Failed;
    }
    QByteArray bytes = file.read(size);
    if (bytes.size() != size || file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return TSourceRead::Failed;
    }
    // Dropped before decoding so the mark does not reach the text as U+FEFF.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    text = ToCrLf(decoded);
    // A decoding error still leaves the text with replacements in place; only the result tells
    // NotUtf8.
    return decoder.hasError() ? TSourceRead::NotUtf8 : TSourceRead::Ok;
}

bool WriteJavaSource(const QString &path, const QString &text, QString &error)
{
    QString body = ToCrLf(text);
    // An empty text stays empty and gives a zero-byte file.
    if (!body.isEmpty() && !body.endsWith(QLatin1String("\r\n")))
        body += QLatin1String("\r\n");
    QSaveFile file(path);
    // Unbuffered: a short write (a full disk) shows in write's count, which
    // a buffered flush inside commit would let pass.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        error = file.errorString();
        return false;
    }
    const QByteArray bytes = body.toUtf8();
    if (file.write(bytes) != bytes.size() || file.size() != bytes.size() || !file.commit()) {
        error = file.error() == QFileDevice::NoError ? QStringLiteral("not all of the text could be written")
                                                     : file.errorString();
        // cancelWriting discards the temporary file, so the target keeps its old contents.
        file.cancelWriting();
        return false;
    }
    return true;
}

TFileStamp ReadFileStamp(const QString &path)
{
    TFileStamp stamp;
    struct stat info {};
    // A missing path or anything but a regular file gives an invalid stamp.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return stamp;
    stamp.time = int64_t(info.st_mtim.tv_sec) * 1000000000ll + int64_t(info.st_mtim.tv_nsec);
    stamp.size = int64_t(info.st_size);
    stamp.valid = true;
    return stamp;
}

bool IsNewerStamp(const TFileStamp &recorded, const TFileStamp &current)
{
    if (!current.valid)
        return false;
    // A current file with no recorded stamp counts as newer, a vanished file never does; the same
    // time with size 100 then 120 is newer too.
    if (!recorded.valid)
        return true;
    return current.time > recorded.time || (current.time == recorded.time && current.size != recorded.size);
}

QString WithJavaExtension(const QString &path)
{
    return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".java") : path;
}

QString FullSourcePath(const QString &path)
{
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
