// Makes the generated part of the program's documentation from the command
// vocabulary and the controller model table: one help page per command
// title with each parameter's type and values, the command overview, one
// page per controller model, and the two command references as PDF
// documents, each with the commands of its controller models and the same
// parameter values.
//   VylaHelpGen <documentation folder>
#include "command_reference/vocabulary/VocabularyTables.h"
#include "documentation/gen/CommandDocuments.h"
#include "documentation/gen/ParameterHelp.h"
#include "foundation/HelpCatalogue.h"
#include "project/EEProm.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// One row of the command table: the letters are the row's code with everything outside printable
// ASCII (0x21 to 0x7E) dropped, and the title is the row's description, which several rows may
// share.
struct Command {
    QString letters;
    QString title;
    std::vector<TParameterHelp> parameters;
};

// Every title, letter string and parameter text goes through this before it is placed in HTML, so
// characters such as < and & show as text.
QString Html(const QString &text) { return text.toHtmlEscaped(); }

// Reads rows until the first one with no description; the i + 1 bound means the table's last row
// is never read.
std::vector<Command> ReadCommands()
{
    std::vector<Command> out;
    for (int i = 0; i + 1 < CommandTableRows && CommandTable[i].description; ++i) {
        Command c;
        c.title = QString::fromUtf16(CommandTable[i].description);
        const QString code = QString::fromUtf16(CommandTable[i].code);
        // A code written as "A B", for example, gives the letters "AB": spaces and control
        // characters are not part of the letters that the documents show and match.
        for (const QChar ch : code)
            if (ch.unicode() >= 0x21 && ch.unicode() <= 0x7E)
                c.letters += ch;
        c.parameters = CommandParameterHelp(code);
        out.push_back(c);
    }
    return out;
}

// Takes the first table category, in table order, whose non-empty letter is a prefix of the
// command's letters, so an earlier short prefix wins over a later longer one; commands that match
// none fall into "Other Commands".
QString CategoryOf(const Command &c)
{
    for (int i = 0; i + 1 < CategoryTableRows && CategoryTable[i].letter; ++i) {
        const QString letter = QString::fromUtf16(CategoryTable[i].letter);
        if (!letter.isEmpty() && c.letters.startsWith(letter))
            return QString::fromUtf16(CategoryTable[i].title);
    }
    return QStringLiteral("Other Commands");
}

// Template of a page in the help folder itself. The one multi-argument arg call fills %1 and %2 in
// a single pass, so a "%2" inside a title is not replaced a second time.
QString Page(const QString &title, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>"
                          "<style>body{font-family:sans-serif} td{padding:2px 8px}</style></head>\n<body>\n"
                          "<h1>%1</h1>\n%2\n<p><a href=\"CommandOverview.htm\">Command Overview</a> | "
                          "<a href=\"index.htm\">Contents</a></p>\n</body></html>\n")
        .arg(Html(title), body);
}

// Same template for pages one folder down: `up` ("../") goes before index.htm.
QString Page(const QString &title, const QString &body, const QString &up)
{
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>"
                          "<style>body{font-family:sans-serif} td{padding:2px 8px}</style></head>\n<body>\n"
                          "<h1>%1</h1>\n%2\n<p><a href=\"%3index.htm\">Contents</a></p>\n</body></html>\n")
        .arg(Html(title), body, up);
}

// Creates the parent folders first. QSaveFile replaces the target only when commit succeeds, so a
// failed write leaves the old page intact; a failed open or commit gives false.
bool Write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(data);
    return f.commit();
}

// One section per command form that shares the page's title, in table order, because main fills
// each title's list in the order of the commands.
QString CommandBody(const std::vector<const Command *> &forms)
{
    QString body;
    for (const Command *c : forms) {
        body += QStringLiteral("<h2>%1</h2>\n").arg(Html(c->letters));
        if (c->parameters.empty()) {
            body += QStringLiteral("<p>No parameters.</p>\n");
            continue;
        }
        body += QStringLiteral("<table border=\"1\" cellspacing=\"0\"><tr><th>Parameter</th><th>Type</th>"
                               "<th>Values</th></tr>\n");
        for (const TParameterHelp &p : c->parameters)
            body += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>\n")
                        .arg(Html(p.name), Html(p.type), Html(p.values));
        body += QStringLiteral("</table>\n");
    }
    return body;
}

// Joins the controller names as "A, B and C". Two names give "A and B", one name stands alone, and
// none gives an empty string.
QString ModelNames(const std::vector<int> &models)
{
    QStringList names;
    for (int model : models)
        names << QString::fromLatin1(TEEProm::GetControllerName(TEEProm::GetFamily(model), model));
    if (names.size() < 2)
        return names.join(QString());
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

bool WritePdf(const QString &path, const TCommandDocument &document, const std::vector<Command> &vocabulary)
{
    // The document's own commands, grouped by category as the overview is;
    // the table's order within each.
    std::vector<Command> commands;
    std::copy_if(vocabulary.begin(), vocabulary.end(), std::back_inserter(commands),
                 [&](const Command &c) { return DocumentHoldsCommand(document, c.letters); });
    const QString &title = document.title;
    // Sort key: the index of the command's category among the table categories. "Other Commands"
    // matches no table title and gets CategoryTableRows, so it sorts last; stable_sort keeps the
    // table order within each category.
    auto rank = [](const Command &c) {
        const QString category = CategoryOf(c);
        for (int i = 0; i + 1 < CategoryTableRows && CategoryTable[i].letter; ++i)
            if (category == QString::fromUtf16(CategoryTable[i].title))
                return i;
        return CategoryTableRows;
    };
    std::stable_sort(commands.begin(), commands.end(),
                     [&](const Command &a, const Command &b) { return rank(a) < rank(b); });
    QString html = QStringLiteral("<h1>%1</h1><p>The commands of the %2 controllers.</p>")
                       .arg(Html(title), Html(ModelNames(document.models)));
    // Starts empty, so the first command opens a heading, and each later change of category opens
    // the next one.
    QString category;
    for (const Command &c : commands) {
        if (CategoryOf(c) != category) {
            category = CategoryOf(c);
            html += QStringLiteral("<h2>%1</h2>").arg(Html(category));
        }
        html += QStringLiteral("<p><b>%1</b> &nbsp; %2").arg(Html(c.letters), Html(c.title));
        for (const TParameterHelp &p : c.parameters) {
            html += QStringLiteral("<br>&nbsp;&nbsp;<i>%1</i> (%2)").arg(Html(p.name), Html(p.type));
            if (!p.values.isEmpty())
                html += QStringLiteral(": ") + Html(p.values);
        }
        html += QStringLiteral("</p>");
    }
    // The PDF is written to a ".part" file. The inner block destroys the writer, which finishes
    // the file, before the rename; the old file is removed first because QFile::rename does not
    // overwrite an existing file. The result is that of the rename alone.
    const QString temp = path + QStringLiteral(".part");
    {
        QPdfWriter writer(temp);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Panelsmith"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        QTextDocument doc;
        doc.setHtml(html);
        doc.print(&writer);
    }
    QFile::remove(path);
    return QFile::rename(temp, path);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: VylaHelpGen <documentation folder>\n");
        return 2;
    }
    // Must be set before the application object exists. The offscreen platform lets
    // QGuiApplication, which the PDF writer and text layout need, start without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString root = QDir::cleanPath(QString::fromLocal8Bit(argv[1]));
    const QString help = root + QStringLiteral("/Help/");
    const std::vector<Command> commands = ReadCommands();

    // One page per distinct title: the command editor asks by title.
    std::map<QString, std::vector<const Command *>> byTitle;
    for (const Command &c : commands)
        byTitle[c.title].push_back(&c);
    bool ok = true;
    QMap<QString, QString> overview; // category -> rows
    QStringList categories;
    for (const auto &[title, forms] : byTitle) {
        const QString page = HelpPagePath(HelpKindPlain, title, QString());
        // The write comes before `&& ok`, so every page is still tried after an earlier failure.
        ok = Write(help + page, Page(title, CommandBody(forms)).toUtf8()) && ok;
    }
    // The categories in the table's order, the commands of none last.
    for (int i = 0; i + 1 < CategoryTableRows && CategoryTable[i].letter; ++i)
        categories.append(QString::fromUtf16(CategoryTable[i].title));
    categories.append(QStringLiteral("Other Commands"));
    // Rows are added per category in table order, and each row links to the page of its command's
    // title.
    for (const Command &c : commands) {
        const QString category = CategoryOf(c);
        overview[category] += QStringLiteral("<tr><td><code>%1</code></td><td><a href=\"%2\">%3</a></td></tr>\n")
                                  .arg(Html(c.letters), HelpPagePath(HelpKindPlain, c.title, QString()), Html(c.title));
    }
    QString body;
    // Categories print in table order with "Other Commands" last; any category without commands is
    // skipped.
    for (const QString &category : categories)
        if (overview.contains(category))
            body += QStringLiteral("<h2>%1</h2>\n<table>\n%2</table>\n").arg(Html(category), overview.value(category));
    ok = Write(help + QStringLiteral("CommandOverview.htm"), Page(QStringLiteral("Command Overview"), body).toUtf8()) && ok;

    // The controller models: ids are small numbers below 64.
    for (int model = 1; model < 64; ++model) {
        const int family = TEEProm::GetFamily(model);
        const QString name = QString::fromLatin1(TEEProm::GetControllerName(family, model));
        if (family == 0 || name.isEmpty())
            continue;
        // The family name is the controller name of model 0 in the family. When that is empty, a
        // model named "QKT6390" gives "QKT63xx".
        QString familyName = QString::fromLatin1(TEEProm::GetControllerName(family, 0));
        if (familyName.isEmpty())
            familyName = name.left(5) + QStringLiteral("xx");
        const QString text =
            QStringLiteral("<p>The %1 controller belongs to the %2 family. Choose it on the File view's New page, or "
                           "let Auto-Set read it from a connected panel.</p>\n"
                           "<p>See <a href=\"../DeviceConnection.htm\">Connecting a panel</a>.</p>")
                .arg(Html(name), Html(familyName));
        // Model pages lie under Help/Hardware/, hence the "../" prefix on their links.
        ok = Write(help + HelpPagePath(HelpKindPlain, name, QStringLiteral("Hardware/")),
                   Page(name, text, QStringLiteral("../")).toUtf8()) &&
             ok;
    }

    // The PDFs go in the documentation folder itself, not under Help.
    for (const TCommandDocument &document : CommandDocuments())
        ok = WritePdf(root + QLatin1Char('/') + document.fileName, document, commands) && ok;
    // Exit code 1 means at least one file failed to write; 2 means the usage was wrong.
    if (!ok) {
        std::fprintf(stderr, "VylaHelpGen: cannot write below %s\n", argv[1]);
        return 1;
    }
    return 0;
}
