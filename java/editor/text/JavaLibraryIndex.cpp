/*
 * Builds a library's class list and help pages from its sources. Each .java file is scanned, its
 * public declarations become class-list lines with references, and every non-field line gets a
 * page of its declaration and doc text. A package gets one line, taken from the first file in path
 * order that names it, and one page listing its types; that list fills in as files are read, and
 * the page is made after all of them. WriteJavaLibraryIndex then saves the list and the pages,
 * stopping at the first file it cannot write.
 */
#include "java/editor/text/JavaLibraryIndex.h"

#include "foundation/Characters.h"
#include "foundation/HtmlEscape.h"
#include "java/editor/text/JavaCompletion.h"
#include "java/editor/text/JavaDeclScanner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <map>

namespace {

// 8 MiB; a larger file is skipped by its size before any of it is read.
constexpr qint64 kMaxSourceBytes = 8 * 1024 * 1024;

// Every text is HTML-escaped; the declaration, the doc and the member list are left out when
// empty.
QString Page(const QString &title, const QString &kind, const QString &declaration, const QString &doc,
             const QStringList &members)
{
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"><title>") + EscapeHtml(title) +
                   QStringLiteral("</title></head><body>\n<h1>") + EscapeHtml(title) + QStringLiteral("</h1>\n<p><i>") +
                   EscapeHtml(kind) + QStringLiteral("</i></p>\n");
    if (!declaration.isEmpty())
        html += QStringLiteral("<pre>") + EscapeHtml(declaration) + QStringLiteral("</pre>\n");
    if (!doc.isEmpty())
        html += QStringLiteral("<p>") + EscapeHtml(doc) + QStringLiteral("</p>\n");
    if (!members.isEmpty()) {
        html += QStringLiteral("<ul>\n");
        for (const QString &m : members)
            html += QStringLiteral("<li>") + EscapeHtml(m) + QStringLiteral("</li>\n");
        html += QStringLiteral("</ul>\n");
    }
    return html + QStringLiteral("</body></html>\n");
}

// Modifiers, then the kind word or the member's type, then the name and the parameters: a public
// static method max of type int with "int a" and "int b" gives "public static int max(int a, int
// b)".
QString Declaration(const TJavaDecl &d)
{
    QString text = d.modifiers.join(u' ');
    auto add = [&](const QString &part) {
        if (part.isEmpty())
            return;
        if (!text.isEmpty())
            text += u' ';
        text += part;
    };
    switch (d.kind) {
    case TJavaDecl::Class: add(QStringLiteral("class")); break;
    case TJavaDecl::Interface: add(QStringLiteral("interface")); break;
    case TJavaDecl::Enum: add(QStringLiteral("enum")); break;
    default: add(d.type); break;
    }
    add(d.name);
    // A constructor's type is empty and is skipped, and every method or constructor gets
    // parentheses, "Foo()" when it has no parameters.
    if (d.kind == TJavaDecl::Method || d.kind == TJavaDecl::Constructor)
        text += u'(' + d.params.join(QStringLiteral(", ")) + u')';
    return text;
}

} // namespace

TJavaLibraryIndex BuildJavaLibraryIndex(const QString &sourceFolder)
{
    TJavaLibraryIndex index;
    QStringList files;
    QDirIterator it(sourceFolder, {QStringLiteral("*.java")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Sorting fixes which file first names a package, and so whose package line is kept.
    files.sort();
    QSet<QString> packages;
    std::map<QString, QStringList> packageMembers;
    std::map<QString, std::pair<QString, QString>> packageDocs;
    for (const QString &path : files) {
        QFile file(path);
        if (file.size() > kMaxSourceBytes || !file.open(QIODevice::ReadOnly))
            continue;
        const std::vector<TJavaDecl> decls = ScanJavaDecls(QString::fromUtf8(file.readAll()));
        std::vector<const TJavaDecl *> shown;
        // The pointers in shown point into decls, which lives until this file's pass of the loop
        // ends.
        QStringList lines = JavaDeclsToClassList(decls, true, true, &shown);
        QString package;
        for (const TJavaDecl &d : decls)
            if (d.kind == TJavaDecl::Package) {
                package = d.name;
                break;
            }
        // A package is listed once, with the first file that names it.
        if (!package.isEmpty() && !lines.isEmpty()) {
            // The package's own line comes first; taking it off leaves lines[i] and shown[i] on
            // the same declaration. A later file of the same package drops its copy.
            const QString own = lines.takeFirst();
            if (!packages.contains(package)) {
                packages.insert(package);
                index.lines << own;
            }
        }
        for (int i = 0; i < lines.size() && i < int(shown.size()); ++i) {
            const QString &line = lines[i];
            const TJavaDecl &d = *shown[size_t(i)];
            index.lines << line;
            const QString kind = ClassListField(line, 1);
            if (d.IsType() && !package.isEmpty())
                packageMembers[package] << ClassListField(line, 0);
            // A field keeps its class-list line but gets no page.
            if (kind == QLatin1String("field"))
                continue;
            const QString page = JavaDocumentationPath(ClassListField(line, 2), kind) + QStringLiteral(".htm");
            index.pages.emplace_back(page, Page(ClassListField(line, 0), kind, Declaration(d), d.doc, {}));
        }
    }
    // Runs in the set's order, which is unsorted; operator[] gives a package without types an
    // empty member list.
    for (const QString &package : packages) {
        const QString page = JavaDocumentationPath(package, QStringLiteral("package")) + QStringLiteral(".htm");
        index.pages.emplace_back(page, Page(package, QStringLiteral("package"), QString(), QString(),
                                            packageMembers[package]));
    }
    return index;
}

bool WriteJavaLibraryIndex(const TJavaLibraryIndex &index, const QString &classListFile, const QString &helpFolder,
                           QString &error)
{
    auto write = [&](const QString &path, const QByteArray &bytes) {
        // Parent folders are created first; QSaveFile writes beside the target and replaces it
        // only on commit, so a failed write leaves the old file.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
            return false;
        }
        return true;
    };
    // The list is read back through the ANSI code page, as the program's
    // other text files are, so it is written in that page too.
    QByteArray list;
    for (const QString &line : index.lines)
        list += UnicodeToCodePage(line, 0) + "\r\n";
    // The list goes first, so a page that fails afterwards leaves a new list with only the earlier
    // pages.
    if (!write(classListFile, list))
        return false;
    for (const auto &[path, html] : index.pages)
        if (!write(helpFolder + u'/' + path, html.toUtf8()))
            return false;
    return true;
}
