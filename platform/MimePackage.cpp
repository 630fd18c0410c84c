/*
 * Builds shared-mime-info package XML from type declarations and writes it, or any other file,
 * only when the bytes on disk differ. MimePackageXml turns the declarations into a document, and
 * MimePackagePath places it under the data folder's mime/packages. WriteMimePackage hands both to
 * WriteFileIfChanged, which compares, creates folders and replaces the file through QSaveFile.
 * UserDataHome gives the per-user data folder that callers usually pass in.
 */
#include "platform/MimePackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <cerrno>
#include <cstring>

namespace {
const char *const kMimeNamespace = "http://www.freedesktop.org/standards/shared-mime-info";
}

QString UserDataHome()
{
    // An unset variable decodes to an empty string and falls to the default below, e.g. home
    // /home/u gives /home/u/.local/share.
    QString dataHome = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    // The base-directory rules ignore relative paths.
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return dataHome;
}

QString MimePackagePath(const QString &dataDir, const QString &name)
{
    return dataDir + QStringLiteral("/mime/packages/") + name + QStringLiteral(".xml");
}

QByteArray MimePackageXml(const std::vector<TMimeTypeDecl> &types)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    // Declaring the namespace as default lets every element below be written without a prefix
    // while still belonging to it.
    xml.writeDefaultNamespace(QLatin1String(kMimeNamespace));
    xml.writeStartElement(QLatin1String(kMimeNamespace), QStringLiteral("mime-info"));
    for (const TMimeTypeDecl &t : types) {
        xml.writeStartElement(QStringLiteral("mime-type"));
        xml.writeAttribute(QStringLiteral("type"), t.type);
        // The comment element is written even when empty; icon, globs and magic are left out when
        // they have nothing.
        xml.writeTextElement(QStringLiteral("comment"), t.comment);
        if (!t.icon.isEmpty()) {
            xml.writeEmptyElement(QStringLiteral("icon"));
            xml.writeAttribute(QStringLiteral("name"), t.icon);
        }
        for (const QString &glob : t.globs) {
            xml.writeEmptyElement(QStringLiteral("glob"));
            xml.writeAttribute(QStringLiteral("pattern"), glob);
        }
        // Magic is a single string match at byte 0 with priority 50, its value taken as given.
        if (!t.magic.isEmpty()) {
            xml.writeStartElement(QStringLiteral("magic"));
            xml.writeAttribute(QStringLiteral("priority"), QStringLiteral("50"));
            xml.writeEmptyElement(QStringLiteral("match"));
            xml.writeAttribute(QStringLiteral("type"), QStringLiteral("string"));
            xml.writeAttribute(QStringLiteral("offset"), QStringLiteral("0"));
            xml.writeAttribute(QStringLiteral("value"), t.magic);
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

TFileWriteResult WriteFileIfChanged(const QString &path, const QByteArray &data, QString *error, int *errnoValue)
{
    // Every failure goes through here; an error number of 0 is reported as EIO, so a failure never
    // reads as success.
    auto fail = [&](const QString &text, int e) {
        if (error)
            *error = text;
        if (errnoValue)
            *errnoValue = e ? e : EIO;
        return TFileWriteResult::Failed;
    };
    if (errnoValue)
        *errnoValue = 0;
    {
        // A missing file has size 0, so empty data passes the size test but fails the open and is
        // still written.
        QFile current(path);
        // Only a file of exactly this size can be equal: a huge or foreign
        // file is never read whole.
        if (current.size() == data.size() && current.open(QIODevice::ReadOnly) && current.readAll() == data)
            return TFileWriteResult::Unchanged;
    }
    const QString folder = QFileInfo(path).absolutePath();
    // errno is cleared before each call so an older value is not blamed; when the call leaves it
    // at 0, EACCES or EIO is reported instead.
    errno = 0;
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("Cannot create the folder %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno ? errno : EACCES))),
                    errno ? errno : EACCES);
    // QSaveFile writes to a temporary file and renames it over path only on commit, so readers see
    // the old or the new content, never a part.
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()), errno ? errno : EACCES);
    file.write(data);
    errno = 0;
    // A failed write is reported here, since commit refuses to replace the file after one.
    if (!file.commit())
        return fail(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()), errno ? errno : EIO);
    return TFileWriteResult::Written;
}

TFileWriteResult WriteMimePackage(const QString &dataDir, const QString &name, const std::vector<TMimeTypeDecl> &types,
                                  QString *error, int *errnoValue)
{
    return WriteFileIfChanged(MimePackagePath(dataDir, name), MimePackageXml(types), error, errnoValue);
}
