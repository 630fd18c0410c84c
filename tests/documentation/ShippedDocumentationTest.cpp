#include "command_reference/vocabulary/VocabularyTables.h"
#include "foundation/HelpCatalogue.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "platform/IniProfile.h"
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

QString Docs() { return DocumentationFolder(vylatest::ProgramDir()); }
QString Help() { return HelpFolder(vylatest::ProgramDir()); }

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ShippedDocumentation, EveryCatalogueItemResolves)
{
    const QString catalogue = Docs() + "Documentation.vylp-cinfo";
    const THelpSetup setup(catalogue);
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
    EXPECT_EQ(documents, 2);
}

TEST(ShippedDocumentation, EveryRibbonTopicAndCommandTitleHasAPage)
{
    QStringList topics{RibbonHelpTopic(-1, true)};
    for (int page = 0; page < RibbonPage::kCount; ++page)
        topics << RibbonHelpTopic(page, false);
    for (const QString &topic : topics) {
        if (topic.isEmpty())
            continue;
        EXPECT_TRUE(QFileInfo(Help() + HelpPagePath(HelpKindRibbon, topic, QString())).isFile()) << topic.toStdString();
    }
    QStringList titles{"Command Overview"};
    for (int i = 0; i + 1 < CommandTableRows && CommandTable[i].description; ++i)
        titles << QString::fromUtf16(CommandTable[i].description);
    ASSERT_GT(titles.size(), 100);
    for (const QString &title : titles) {
        const QString page = Help() + HelpPagePath(HelpKindPlain, title, QString());
        EXPECT_TRUE(QFileInfo(page).isFile()) << title.toStdString();
    }
}

TEST(ShippedDocumentation, EveryRelativeLinkResolvesInsideTheHelp)
{
    const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"]*)\""));
    const QString root = QFileInfo(Help()).canonicalFilePath() + '/';
    int pages = 0;
    for (QDirIterator it(Help(), {"*.htm"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString page = it.next();
        ++pages;
        const QString text = QString::fromUtf8(ReadFile(page));
        EXPECT_TRUE(text.contains("<title>")) << page.toStdString();
        for (auto m = link.globalMatch(text); m.hasNext();) {
            const QUrl url(m.next().captured(1));
            if (url.scheme() == "https")
                continue;
            ASSERT_TRUE(url.isRelative()) << page.toStdString() << ": " << url.toString().toStdString();
            const QString target = QFileInfo(QFileInfo(page).absoluteDir().filePath(url.path())).canonicalFilePath();
            EXPECT_TRUE(!target.isEmpty() && target.startsWith(root))
                << page.toStdString() << ": " << url.toString().toStdString();
        }
    }
    EXPECT_GT(pages, 100);
}

TEST(ShippedDocumentation, TheCommandReferencesArePdfDocumentsOfTheCommands)
{
    for (const char *name : {"Color Vyla Commands.pdf", "Vyla Commands.pdf"}) {
        SCOPED_TRACE(name);
        const QString file = Docs() + name;
        EXPECT_TRUE(ReadFile(file).startsWith("%PDF-"));
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            continue;
        QProcess p;
        p.start("pdftotext", {file, "-"});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
        for (int i = 0; i + 1 < CommandTableRows && CommandTable[i].description; ++i) {
            const QString title = QString::fromUtf16(CommandTable[i].description).simplified();
            EXPECT_TRUE(text.contains(title)) << title.toStdString();
        }
    }
}

// The Java page's help walks a newcomer's road with the keys the page has.
TEST(ShippedDocumentation, TheJavaHelpWalksTheRoadWithThePagesKeys)
{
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
    const QString page = QString::fromUtf8(ReadFile(Help() + "HlpJavaIDE.htm")).simplified();
    EXPECT_TRUE(page.contains("last built binary")) << page.toStdString();
    EXPECT_TRUE(page.contains("builds nothing"));
    EXPECT_TRUE(page.contains("\"The Java sources changed since the last build: Build (Ctrl+F7) to include the changes.\""));
    EXPECT_FALSE(page.contains("restarts the panel"));
}

} // namespace
