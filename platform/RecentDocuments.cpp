/*
 * Adds or refreshes one program's entry in the desktop's shared recently-used XBEL bookmark file.
 * AddToRecentCategory checks the file and fills a TBookmarkValues with its URL, MIME type, the
 * program identity and a timestamp. A missing store gets a fresh document from FreshStore, and an
 * existing one is rewritten by MergeStore; the result goes out through WriteFileIfChanged. The
 * Write* helpers emit the bookmark, info, metadata and application elements in the bookmark and
 * mime namespaces that are declared once on the root.
 */
#include "platform/RecentDocuments.h"

#include "platform/MimePackage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString kBookmarkNs = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString kMimeNs = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");

// UTC with milliseconds followed by three zero digits, e.g. 12:34:56.789 gives 12:34:56.789000Z.
QString Stamp(const QDateTime &time) { return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000Z")); }

// Values shared by every element written in one update; now is the single stamp used for added,
// modified and visited.
struct TBookmarkValues {
    QString href;
    QString mimeType;
    QString appName;
    QString appExec;
    QString now;
};

void WriteApplication(QXmlStreamWriter &xml, const TBookmarkValues &v, qint64 count)
{
    xml.writeEmptyElement(kBookmarkNs, QStringLiteral("application"));
    xml.writeAttribute(QStringLiteral("name"), v.appName);
    // The exec attribute holds the command wrapped in single quotes.
    xml.writeAttribute(QStringLiteral("exec"), QLatin1Char('\'') + v.appExec + QLatin1Char('\''));
    xml.writeAttribute(QStringLiteral("modified"), v.now);
    xml.writeAttribute(QStringLiteral("count"), QString::number(count));
}

// Writes metadata owned by freedesktop.org, holding an optional mime-type and an applications list
// with this program at count 1; withMime is false only where MergeStore adds it to an existing
// bookmark.
void WriteMetadata(QXmlStreamWriter &xml, const TBookmarkValues &v, bool withMime)
{
    xml.writeStartElement(QStringLiteral("metadata"));
    xml.writeAttribute(QStringLiteral("owner"), QStringLiteral("http://freedesktop.org"));
    if (withMime) {
        xml.writeEmptyElement(kMimeNs, QStringLiteral("mime-type"));
        xml.writeAttribute(QStringLiteral("type"), v.mimeType);
    }
    xml.writeStartElement(kBookmarkNs, QStringLiteral("applications"));
    WriteApplication(xml, v, 1);
    xml.writeEndElement();
    xml.writeEndElement();
}

void WriteNewBookmark(QXmlStreamWriter &xml, const TBookmarkValues &v)
{
    xml.writeStartElement(QStringLiteral("bookmark"));
    xml.writeAttribute(QStringLiteral("href"), v.href);
    xml.writeAttribute(QStringLiteral("added"), v.now);
    xml.writeAttribute(QStringLiteral("modified"), v.now);
    xml.writeAttribute(QStringLiteral("visited"), v.now);
    xml.writeStartElement(QStringLiteral("info"));
    WriteMetadata(xml, v, true);
    xml.writeEndElement();
    xml.writeEndElement();
}

// Binds the bookmark and mime prefixes on the root so the namespaced elements below use them.
void DeclareNamespaces(QXmlStreamWriter &xml)
{
    xml.writeNamespace(kBookmarkNs, QStringLiteral("bookmark"));
    xml.writeNamespace(kMimeNs, QStringLiteral("mime"));
}

// A complete store holding only this bookmark, used when no store file exists.
QByteArray FreshStore(const TBookmarkValues &v)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("xbel"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    DeclareNamespaces(xml);
    WriteNewBookmark(xml, v);
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

// Copies the store token by token; the bookmark of href is refreshed in
// place, or a new one is added at the end. False (out untouched) when the
// store is not a well-formed bookmark file.
bool MergeStore(const QByteArray &store, const TBookmarkValues &v, QByteArray &out)
{
    QXmlStreamReader in(store);
    QByteArray result;
    QXmlStreamWriter xml(&result);
    // depth counts the open elements: 1 is the xbel root, 2 its direct children.
    int depth = 0;
    int ourDepth = -1; // depth of the program's bookmark while inside it
    bool found = false;
    // appDone: this program's application entry has been written for the refreshed bookmark, so it
    // is not written twice.
    bool appDone = false;
    bool rootSeen = false;
    while (!in.atEnd()) {
        const QXmlStreamReader::TokenType token = in.readNext();
        // A parse error stops the copy, and the check after the loop then returns false.
        if (in.hasError())
            break;
        switch (token) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            if (depth == 1) {
                // A root other than an unqualified xbel makes the whole store untouched.
                if (in.name() != QLatin1String("xbel") || !in.namespaceUri().isEmpty())
                    return false;
                rootSeen = true;
                xml.writeCurrentToken(in);
                continue;
            }
            // Only the first direct-child bookmark with an equal href is refreshed; later
            // duplicates are copied as they are.
            if (depth == 2 && in.name() == QLatin1String("bookmark") && in.namespaceUri().isEmpty() &&
                in.attributes().value(QLatin1String("href")) == v.href && !found) {
                found = true;
                ourDepth = depth;
                xml.writeStartElement(QStringLiteral("bookmark"));
                // A start element written by name loses the reader's namespace declarations, so
                // they are copied over.
                for (const QXmlStreamNamespaceDeclaration &ns : in.namespaceDeclarations())
                    xml.writeNamespace(ns.namespaceUri().toString(), ns.prefix().toString());
                bool hasAdded = false;
                // modified and visited are dropped and written anew below; added keeps its old
                // value, or gets now when it is missing.
                for (const QXmlStreamAttribute &a : in.attributes()) {
                    const QStringView n = a.qualifiedName();
                    if (n == QLatin1String("modified") || n == QLatin1String("visited"))
                        continue;
                    hasAdded = hasAdded || n == QLatin1String("added");
                    xml.writeAttribute(a);
                }
                if (!hasAdded)
                    xml.writeAttribute(QStringLiteral("added"), v.now);
                xml.writeAttribute(QStringLiteral("modified"), v.now);
                xml.writeAttribute(QStringLiteral("visited"), v.now);
                continue;
            }
            // The program's own application element in the refreshed bookmark is replaced by one
            // with a count one higher, e.g. 3 becomes 4; a missing, non-numeric or negative count
            // becomes 1.
            if (ourDepth > 0 && in.namespaceUri() == kBookmarkNs && in.name() == QLatin1String("application") &&
                in.attributes().value(QLatin1String("name")) == v.appName && !appDone) {
                appDone = true;
                const qint64 count = in.attributes().value(QLatin1String("count")).toLongLong();
                WriteApplication(xml, v, qMax<qint64>(count, 0) + 1);
                // skipCurrentElement consumes the element through its end tag, which then never
                // reaches the EndElement case, so depth is lowered here.
                in.skipCurrentElement();
                --depth;
                continue;
            }
            xml.writeCurrentToken(in);
            continue;
        }
        // Additions are written before writeCurrentToken so they land inside the element being
        // closed.
        case QXmlStreamReader::EndElement:
            // An applications list that lacked this program gets it appended with count 1.
            if (ourDepth > 0 && !appDone && in.namespaceUri() == kBookmarkNs &&
                in.name() == QLatin1String("applications")) {
                appDone = true;
                WriteApplication(xml, v, 1);
            }
            if (depth == ourDepth) {
                // A refreshed bookmark with no applications list at all gets an info block with
                // metadata naming the program.
                if (!appDone) {
                    appDone = true;
                    xml.writeStartElement(QStringLiteral("info"));
                    WriteMetadata(xml, v, false);
                    xml.writeEndElement();
                }
                ourDepth = -1;
            }
            // No bookmark matched, so a new one goes at the end of the root.
            if (depth == 1 && !found) {
                found = true;
                WriteNewBookmark(xml, v);
            }
            --depth;
            xml.writeCurrentToken(in);
            continue;
        default:
            xml.writeCurrentToken(in);
            continue;
        }
    }
    // depth above 0 means the document ended early; out stays as it was on any failure.
    if (in.hasError() || !rootSeen || depth != 0)
        return false;
    out = result;
    return true;
}

} // namespace

QString TJumpList::StorePath() { return UserDataHome() + QStringLiteral("/recently-used.xbel"); }

bool TJumpList::AddToRecentCategory(const QString &itemPath)
{
    return AddToRecentCategory(itemPath, QDateTime::currentDateTimeUtc());
}

bool TJumpList::AddToRecentCategory(const QString &itemPath, const QDateTime &nowUtc)
{
    auto skip = [this](const QString &why) {
        if (Log)
            Log(why);
        return false;
    };
    QString path = itemPath;
    // Trailing slashes are dropped but a lone slash stays, e.g. /a/b.txt// becomes /a/b.txt.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QFileInfo info(path);
    // Folders, missing paths and files without an extension are refused without a log entry.
    if (path.isEmpty() || !info.isFile() || info.suffix().isEmpty())
        return false;
    TBookmarkValues v;
    // An absolute file URL, fully encoded, e.g. a space in the name becomes %20; MergeStore
    // compares hrefs as plain strings, so the same file must encode the same way each time.
    v.href = QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded);
    v.mimeType = QMimeDatabase().mimeTypeForFile(info).name();
    v.appName = ApplicationName;
    v.appExec = ApplicationExec;
    v.now = Stamp(nowUtc);

    const QString storePath = StorePath();
    QByteArray data;
    QFile store(storePath);
    if (store.exists()) {
        // An oversized store is skipped before it is read.
        if (store.size() > kMaxStoreSize)
            return skip(QStringLiteral("The recent-files store %1 is too large to update").arg(storePath));
        if (!store.open(QIODevice::ReadOnly))
            return skip(QStringLiteral("Cannot read the recent-files store %1: %2").arg(storePath, store.errorString()));
        const QByteArray current = store.readAll();
        store.close();
        // A store that does not parse is never overwritten.
        if (!MergeStore(current, v, data))
            return skip(QStringLiteral("The recent-files store %1 does not parse; it is left alone").arg(storePath));
    } else {
        data = FreshStore(v);
    }
    QString error;
    // Unchanged counts as success, just like Written.
    if (WriteFileIfChanged(storePath, data, &error) == TFileWriteResult::Failed)
        return skip(error);
    return true;
}
