/*
 * Checks the documentation shipped beside the program against the code that points into it. Every
 * help catalogue item, ribbon topic and command title must resolve to an existing page, and every
 * relative link in the help pages must land inside the help folder. The two generated command
 * reference PDFs must list exactly the commands their models run, and the Java page's help must
 * carry specific wording. Paths come from Docs() and Help(), which derive from the test
 * environment's program folder, and file contents come through ReadFile. The PDF text test needs
 * the external pdftotext tool and skips its text checks without it.
 */
#include "command_reference/vocabulary/VocabularyTables.h"
#include "documentation/gen/CommandDocuments.h"
#include "foundation/HelpCatalogue.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "platform/IniProfile.h"
#include "project/EEProm.h"
#include "tests/support/TestEnvironment.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// The documentation folder is recomputed from the program folder on each call. Both helpers rely
// on Docs() ending in a separator, since file and folder names are appended to it directly.
QString Docs() { return DocumentationFolder(vylatest::ProgramDir()); }
QString Help() { return Docs() + QStringLiteral("Help/"); }

// Returns an empty array when the file cannot be opened, so a missing page shows up as failed
// content checks rather than as an error.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The letters of a command table row: the printable characters its code
// begins with.
QString CommandLetters(int row)
{
    QString letters;
    // Reading stops at the first character outside 0x21..0x7E, that is a blank, a control or a
    // non-ASCII character. A code beginning "?TM" followed by a blank yields "?TM", and a code
    // beginning with a blank yields an empty string.
    for (const QChar ch : QString::fromUtf16(CommandTable[row].code)) {
        if (ch.unicode() < 0x21 || ch.unicode() > 0x7E)
            break;
        letters += ch;
    }
    return letters;
}

// Both section lists are walked and separators are skipped. Document items must name a file that
// ResolveDocumentFile finds under the documentation folder, and every other item must map through
// HelpPagePath and ResolveHelpPage to an existing file.
TEST(ShippedDocumentation, EveryCatalogueItemResolves)
{
    const QString catalogue = Docs() + "Documentation.vylp-cinfo";
    const THelpSetup setup(catalogue);
    // The asserts stop the test if either list is empty, since the loops below would otherwise
    // pass without checking anything.
    ASSERT_GT(setup.SoftwareItemCount(), 0) << catalogue.toStdString();
    ASSERT_GT(setup.HardwareItemCount(), 0);
    int documents = 0;
    for (const QStringList &sections : {setup.SoftwareSections(), setup.HardwareSections()}) {
        for (const QString &section : sections) {
            SCOPED_TRACE(section.toStdString());
            const THelpObject item = setup.Item(section);
            if (item.Type == HelpItemSeparator)
                continue;
            EXPECT_FALSE(item.Caption.isEmpty());
            EXPECT_FALSE(item.Caption.contains('$')) << "placeholders are replaced";
            if (item.Type == HelpItemDocument) {
                ++documents;
                EXPECT_FALSE(ResolveDocumentFile(Docs(), item.Data).isEmpty()) << item.Data.toStdString();
                continue;
            }
            const QString page = ResolveHelpPage(Help(), HelpPagePath(item.Type, item.Data, item.Path));
            EXPECT_TRUE(QFileInfo(page).isFile()) << item.Data.toStdString() << " -> " << page.toStdString();
        }
    }
    // Exactly two document items across both lists: a third one, or one lost, fails here even if
    // every file resolves.
    EXPECT_EQ(documents, 2);
}

TEST(ShippedDocumentation, EveryRibbonTopicAndCommandTitleHasAPage)
{
    // The call with -1 and true gives one topic besides the per-page ones. Empty topics are
    // skipped, so a page without a topic is not checked.
    QStringList topics{RibbonHelpTopic(-1, true)};
    for (int page = 0; page < RibbonPage::kCount; ++page)
        topics << RibbonHelpTopic(page, false);
    for (const QString &topic : topics) {
        if (topic.isEmpty())
            continue;
        EXPECT_TRUE(QFileInfo(Help() + HelpPagePath(HelpKindRibbon, topic, QString())).isFile()) << topic.toStdString();
    }
    QStringList titles{"Command Overview"};
    // The loop stops at the first row with a null description and never reaches the table's last
    // row. "Command Overview" is added by hand.
    for (int i = 0; i + 1 < CommandTableRows && CommandTable[i].description; ++i)
        titles << QString::fromUtf16(CommandTable[i].description);
    // The count guard catches a loop that stopped early, which would otherwise leave most titles
    // unchecked.
    ASSERT_GT(titles.size(), 100);
    for (const QString &title : titles) {
        const QString page = Help() + HelpPagePath(HelpKindPlain, title, QString());
        EXPECT_TRUE(QFileInfo(page).isFile()) << title.toStdString();
    }
}

TEST(ShippedDocumentation, EveryRelativeLinkResolvesInsideTheHelp)
{
    // Captures the double-quoted value of every href and src attribute in any tag. Values in
    // single quotes or without quotes are not matched.
    const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"]*)\""));
    // The canonical path plus a trailing '/' keeps a sibling folder whose name merely starts with
    // the same text from counting as inside.
    const QString root = QFileInfo(Help()).canonicalFilePath() + '/';
    int pages = 0;
    for (QDirIterator it(Help(), {"*.htm"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString page = it.next();
        ++pages;
        const QString text = QString::fromUtf8(ReadFile(page));
        EXPECT_TRUE(text.contains("<title>")) << page.toStdString();
        for (auto m = link.globalMatch(text); m.hasNext();) {
            const QUrl url(m.next().captured(1));
            // https links are left alone. Any other scheme, such as http or mailto, fails the
            // ASSERT below and ends the whole test at the first such link.
            if (url.scheme() == "https")
                continue;
            ASSERT_TRUE(url.isRelative()) << page.toStdString() << ": " << url.toString().toStdString();
            // url.path() drops any query and fragment, so "page.htm#part" checks page.htm.
            // canonicalFilePath is empty when the target does not exist, so a dangling link and
            // one that climbs out of the help folder through ".." both fail the next check.
            const QString target = QFileInfo(QFileInfo(page).absoluteDir().filePath(url.path())).canonicalFilePath();
            EXPECT_TRUE(!target.isEmpty() && target.startsWith(root))
                << page.toStdString() << ": " << url.toString().toStdString();
        }
    }
    // Guards against an empty or wrong Help() folder, where the loop would check nothing.
    EXPECT_GT(pages, 100);
}

// The colour document covers the models from the QKT6350 on, the other the
// older ones; a command a model lacks is left out of a document none of
// whose models runs it.
TEST(CommandDocuments, EachDocumentHoldsTheCommandsItsModelsRun)
{
    // The order is fixed: index 0 is the colour document and index 1 the older one, as the file
    // names below confirm.
    const std::vector<TCommandDocument> documents = CommandDocuments();
    ASSERT_EQ(documents.size(), 2u);
    const TCommandDocument &colour = documents[0];
    const TCommandDocument &older = documents[1];
    EXPECT_EQ(colour.fileName, "Color Vyla Commands.pdf");
    EXPECT_EQ(older.fileName, "Vyla Commands.pdf");
    EXPECT_EQ(colour.models, (std::vector<int>{35, 38, 39, 55}));
    EXPECT_EQ(older.models, (std::vector<int>{1, 5, 8, 10, 32}));

    // Each row gives a command's letters and whether each document must hold it. Rows marked true
    // for both are commands that models in both documents run.
    const struct {
        const char *letters;
        bool inColour, inOlder;
    } cases[] = {
        {"OVS", true, false}, // Java: QKT6390 and QKM7550
        {"DU", true, false},  // Unicode fonts from the QKT6350 on
        {"SO", true, false},  // the SD card
        {"?N", true, false},  // Ethernet
        {"?TM", true, false}, // the QKT6390's own row
        {"?TP", true, false}, // a PCAP touch controller
        {"DNW", true, true},  // colour scan lines: the QKT6320 is a colour model
        {"DE", true, true},   {"DP", true, true}, {"ACF", true, true}, {"G", true, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DocumentHoldsCommand(colour, c.letters), c.inColour) << c.letters;
        EXPECT_EQ(DocumentHoldsCommand(older, c.letters), c.inOlder) << c.letters;
    }
    // ModelRunsCommand is checked per model number, both ways, so a command wrongly granted to or
    // withheld from one model fails here.
    const struct {
        int model;
        const char *letters;
        bool runs;
    } models[] = {
        {1, "DNW", false}, {32, "DNW", true}, {38, "OVS", false}, {39, "OVS", true}, {55, "?TM", false},
        {39, "?TM", true}, {55, "?TP", true}, {35, "SO", false}, {38, "SO", true},   {1, "DE", true},
    };
    for (const auto &m : models)
        EXPECT_EQ(ModelRunsCommand(m.model, m.letters), m.runs) << m.model << " " << m.letters;

    // Every command is in one of them.
    for (int i = 0; i + 1 < CommandTableRows && CommandTable[i].description; ++i) {
        const QString letters = CommandLetters(i);
        EXPECT_TRUE(DocumentHoldsCommand(colour, letters) || DocumentHoldsCommand(older, letters))
            << letters.toStdString();
    }
}

// The generated documents hold exactly their commands, each as its letters
// and its name, under the document's title and the names of its models.
TEST(ShippedDocumentation, EachCommandReferenceHoldsItsControllersCommands)
{
    // Each document must start with the PDF signature. Its text as pdftotext prints it must then
    // contain the title and every model's controller name. For each command, it must contain the
    // entry "letters name" exactly when DocumentHoldsCommand says the document holds it.
    for (const TCommandDocument &document : CommandDocuments()) {
        SCOPED_TRACE(document.fileName.toStdString());
        const QString file = Docs() + document.fileName;
        // This check runs before the skip, so a missing or non-PDF file fails even where pdftotext
        // is absent.
        ASSERT_TRUE(ReadFile(file).startsWith("%PDF-"));
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            GTEST_SKIP() << "pdftotext is not installed: the documents' text is not read";
        QProcess p;
        // The "-" argument sends the text to standard output, which is read after the process
        // finishes. The 60-second wait fails the test on a hang.
        p.start("pdftotext", {file, "-"});
        ASSERT_TRUE(p.waitForFinished(60000));
        // One blank between words, an entry never broken in two, and the
        // font's ligatures ("fi", "ff") as their letters.
        const QString text = QString::fromUtf8(p.readAllStandardOutput())
                                 .normalized(QString::NormalizationForm_KC)
                                 .simplified();
        EXPECT_TRUE(text.contains(document.title));
        for (int model : document.models)
            EXPECT_TRUE(text.contains(QString::fromLatin1(TEEProm::GetControllerName(TEEProm::GetFamily(model), model))))
                << model;
        int held = 0;
        for (int i = 0; i + 1 < CommandTableRows && CommandTable[i].description; ++i) {
            const QString letters = CommandLetters(i);
            // The description is simplified the same way as the text, so a name with doubled or
            // line-broken blanks still matches. The entry for a command with letters "DE" is "DE",
            // one blank, then its name.
            const QString entry = letters + ' ' + QString::fromUtf16(CommandTable[i].description).simplified();
            const bool expected = DocumentHoldsCommand(document, letters);
            held += expected;
            // Equality checks both ways: a command the document should leave out must not appear
            // as an entry either.
            EXPECT_EQ(text.contains(entry), expected) << entry.toStdString();
        }
        // A document holding 100 commands or fewer fails, which catches an almost empty command
        // table or an over-strict filter.
        EXPECT_GT(held, 100);
    }
}

// The Java page's help walks a newcomer's road with the keys the page has.
TEST(ShippedDocumentation, TheJavaHelpWalksTheRoadWithThePagesKeys)
{
    // The needles are matched as bytes. The needle written with a doubled backslash in source is a
    // single backslash followed by iOVS.
    const QByteArray page = ReadFile(Help() + "HlpJavaIDE.htm");
    for (const char *needle : {"Device page", "Ctrl+W", "Deploy (Ctrl+D)", "Start (Ctrl+F5)", "Run (F5)", "F6", "F7",
                               "F8", "Shift+F5", "Ctrl+F7", "Console", "Inspect", "Add Watch", "Watch List",
                               "\\iOVS"})
        EXPECT_TRUE(page.contains(needle)) << needle;
}

// What the help says of Deploy is what it does: it writes the last built
// binary and builds and restarts nothing; the status line's words after a
// Deploy of an older binary are the help's.
TEST(ShippedDocumentation, TheJavaHelpSaysWhatDeployDoes)
{
    // simplified() joins the page's lines with single blanks, so phrases wrapped across source
    // lines still match.
    const QString page = QString::fromUtf8(ReadFile(Help() + "HlpJavaIDE.htm")).simplified();
    EXPECT_TRUE(page.contains("last built binary")) << page.toStdString();
    EXPECT_TRUE(page.contains("builds nothing"));
    EXPECT_TRUE(page.contains("\"The Java sources changed since the last build: Build (Ctrl+F7) to include the changes.\""));
    EXPECT_FALSE(page.contains("restarts the panel"));
}

// The File view's Help page leads to the Java page's help, Get Started walks
// to a running App, and the help tells the device's Java apart from a
// desktop's in one line each.
TEST(ShippedDocumentation, TheJavaHelpIsReachedFromTheHelpPageAndGetStarted)
{
    // Only the software sections are searched for the Java page, and only by file name, so its
    // folder within the help does not matter.
    const THelpSetup setup(Docs() + "Documentation.vylp-cinfo");
    QStringList pages;
    for (const QString &section : setup.SoftwareSections()) {
        const THelpObject item = setup.Item(section);
        if (item.Type != HelpItemSeparator && item.Type != HelpItemDocument)
            pages << QFileInfo(ResolveHelpPage(Help(), HelpPagePath(item.Type, item.Data, item.Path))).fileName();
    }
    EXPECT_TRUE(pages.contains("HlpJavaIDE.htm")) << pages.join(' ').toStdString();

    const QString started = QString::fromUtf8(ReadFile(Help() + "GetStarted.htm"));
    // The link must be written exactly in this form, double quotes included.
    EXPECT_TRUE(started.contains("<a href=\"HlpJavaIDE.htm\">"));
    for (const char *needle : {"New Java App", "Ctrl+F7", "Ctrl+F5", "(F5)"})
        EXPECT_TRUE(started.contains(needle)) << needle;

    const QString java = QString::fromUtf8(ReadFile(Help() + "HlpJavaIDE.htm"));
    // Splitting on '\n' means each group of phrases below must sit on one source line of the page,
    // not merely somewhere in it.
    const QStringList lines = java.split('\n');
    // Returns the first line containing the needle, or an empty string when none does, which makes
    // every check on it fail.
    const auto lineWith = [&](const QString &needle) {
        for (const QString &line : lines)
            if (line.contains(needle))
                return line;
        return QString();
    };
    const QString names = lineWith("<code>Throwable.toString()</code>");
    EXPECT_TRUE(names.contains("<code>Throwable(Throwable cause)</code>") && names.contains("\"Exception\""))
        << names.toStdString();
    const QString interrupt = lineWith("<code>Thread.interrupt()</code>");
    EXPECT_TRUE(interrupt.contains("without an <code>InterruptedException</code>")) << interrupt.toStdString();
    const QString uncaught = lineWith("no handler catches");
    EXPECT_TRUE(uncaught.contains("ends the whole program") && uncaught.contains("whichever thread"))
        << uncaught.toStdString();
    const QString initialiser = lineWith("static initialiser");
    EXPECT_TRUE(initialiser.contains("before <code>main</code>") &&
                initialiser.contains("<code>ExceptionInInitializerError</code>"))
        << initialiser.toStdString();
    const QString copy = lineWith("<code>System.arraycopy</code>");
    EXPECT_TRUE(copy.contains("length of 0") && copy.contains("whatever its arrays and positions")) << copy.toStdString();
    const QString folding = lineWith("<code>equalsIgnoreCase</code>");
    for (const char *needle : {"a to z", "<code>toUpperCase()</code>", "<code>toLowerCase()</code>",
                               "<code>regionMatches(true, ...)</code>", "<code>Character.toUpperCase</code>", "Latin-1"})
        EXPECT_TRUE(folding.contains(needle)) << needle << "\n" << folding.toStdString();
    const QString raised = lineWith("one object per kind");
    for (const char *needle : {"<code>NullPointerException</code>", "without the cause and the suppressed exceptions",
                               "while a handler still holds it", "try-with-resources", "nothing suppressed"})
        EXPECT_TRUE(raised.contains(needle)) << needle << "\n" << raised.toStdString();
    EXPECT_TRUE(java.contains("in seven points:"));
}

} // namespace
