/*
 * Checks the help catalogue functions. It covers how a topic kind, title and folder become a
 * relative help page path, and which page and document names resolve to a path under their folder.
 * It also covers how THelpSetup reads an ini-style catalogue file into software and hardware
 * section lists and into items with placeholders replaced. Each test writes its inputs into a
 * scratch directory from vylatest::MakeScratchDir and compares results against a table of cases,
 * so a new case is one more row.
 */
#include "foundation/HelpCatalogue.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Parent folders are created first so nested paths such as Help/Manual/Page.htm can be written.
// The ASSERT in this void helper returns only from the helper, so the calling test goes on after a
// failed open. Extra permission bits are ORed onto those the new file received, which is how
// run.sh becomes executable by its owner.
void WriteFile(const QString &path, const QByteArray &bytes, QFile::Permissions extra = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    f.close();
    if (extra)
        f.setPermissions(f.permissions() | extra);
}

// Each row gives kind, title, folder and the expected page. The rows show blanks and symbols
// dropping out of the title ("Set Pixel/Line + Box #2" gives SetPixelLineBox2, "A && b" gives AB)
// and kinds 1 and 2 adding Hlp and Int in front. A backslash folder comes out with slashes. Kinds
// 3 and -1, and an empty title, give an empty path.
TEST(HelpPages, TitlesBecomePageAddresses)
{
    const struct {
        int kind;
        const char *title;
        const char *folder;
        const char *page;
    } cases[] = {
        {0, "Fonts & Graphics", "Manual/", "Manual/FontsGraphics.htm"},
        {1, "text output", "", "HlpTextOutput.htm"},
        {1, "Graphics", "", "HlpGraphics.htm"},
        {2, "debug (raw)", "", "IntDebugRaw.htm"},
        {0, "package-summary", "JavaDocumentation/java/lang/", "JavaDocumentation/java/lang/package-summary.htm"},
        {0, "class-summary", "", "class-summary.htm"},
        {0, "Set Pixel/Line + Box #2", "", "SetPixelLineBox2.htm"},
        {0, "A && b", "Java\\Lang\\", "Java/Lang/AB.htm"},
        {0, "Command Overview", "", "CommandOverview.htm"},
        {3, "Graphics", "", ""},
        {-1, "Graphics", "", ""},
        {0, "", "Manual/", ""},
    };
    // The streamed kind and title name the failing row, since this loop has no SCOPED_TRACE.
    for (const auto &c : cases)
        EXPECT_EQ(HelpPagePath(c.kind, c.title, c.folder), QString(c.page)) << c.kind << " " << c.title;
    // The relative page path is joined by plain string concatenation, so DocumentationFolder must
    // end with a slash: /opt/p gives /opt/p/Documentation/, then Manual/FontsGraphics.htm follows.
    EXPECT_EQ(DocumentationFolder("/opt/p") + HelpPagePath(0, "Fonts & Graphics", "Manual/"),
              "/opt/p/Documentation/Manual/FontsGraphics.htm");
}

TEST(HelpPages, PagesAndDocumentsStayInsideTheirFolders)
{
    const QString root = vylatest::MakeScratchDir("docs");
    const QString help = root + "/Help";
    WriteFile(help + "/index.htm", "<html></html>");
    WriteFile(help + "/Manual/Page.htm", "<html></html>");
    WriteFile(root + "/Guide.pdf", "%PDF-1.4");
    WriteFile(root + "/run.sh", "#!/bin/sh\n", QFile::ExeOwner);
    // Real files beside the scratch root, outside it, so refusing ../secret.pdf cannot be
    // explained by a missing file alone.
    WriteFile(root + "/../VylaStudio", "program");
    WriteFile(root + "/../secret.pdf", "%PDF-1.4");
    // Linked.pdf sits inside the root but points outside it. Help/Up is a folder link to the
    // root's parent, so Up/secret.pdf looks inside Help by its text yet leads out of it.
    QFile::link(root + "/../secret.pdf", root + "/Linked.pdf");
    QFile::link(root + "/..", help + "/Up");
    // A directory whose name ends in .pdf, to check that a folder is not taken for a document.
    QDir().mkpath(root + "/Folder.pdf");

    const struct {
        const char *page;
        bool inside;
    } pages[] = {
        {"index.htm", true}, {"Manual/Page.htm", true}, {"Manual/Missing.htm", true},
        {"../x", false},     {"Manual/../../x.htm", false}, {"/etc/passwd", false},
        {"Up/secret.pdf", false},
    };
    // A page counts as inside when the result is non-empty. Manual/Missing.htm resolves although
    // no such file exists, while Manual/../../x.htm starts inside Help and must still give an
    // empty string.
    for (const auto &p : pages)
        EXPECT_EQ(!ResolveHelpPage(help, p.page).isEmpty(), p.inside) << p.page;

    const struct {
        const char *name;
        bool opens;
    } documents[] = {
        {"Guide.pdf", true},    {"../../VylaStudio", false}, {"../secret.pdf", false}, {"Linked.pdf", false},
        {"run.sh", false},      {"Folder.pdf", false},       {"Missing.pdf", false},   {"", false},
        {"/etc/hosts", false},  {"Help/../Guide.pdf", false},
    };
    // Only Guide.pdf opens. Names with a folder part (even Help/../Guide.pdf, which comes back to
    // the root), the link, the directory, a missing file, an empty name, an absolute path and
    // run.sh all give an empty result.
    for (const auto &d : documents)
        EXPECT_EQ(!ResolveDocumentFile(root, d.name).isEmpty(), d.opens) << d.name;
}

// Each case gets its own numbered file (c1, c2, ...) so no THelpSetup reads an earlier case. With
// both prefixes set, the prefixed sections come back sorted and the [General] counts are ignored.
// With either prefix missing, the counts pick the numbered names SoftwareItem_1..n and
// HardwareItem_1..n, and Sw_A is not listed. Counts that are no number or negative give nothing,
// and the huge count ends up as a two-name list.
TEST(HelpCatalogue, PrefixedSectionsAreSortedAndNumberedOnesCounted)
{
    const QString dir = vylatest::MakeScratchDir("catalogue");
    const struct {
        const char *what;
        QByteArray ini;
        QStringList software;
        QStringList hardware;
    } cases[] = {
        {"both prefixes: sorted sections, the counts ignored",
         "[General]\nSoftwareSectionPrefix=Sw_\nHardwareSectionPrefix=Hw_\nSoftwareItemCount=7\n"
         "[Sw_B]\nCaption=b\n[Sw_A]\nCaption=a\n[Hw_1]\nCaption=h\n",
         {"Sw_A", "Sw_B"},
         {"Hw_1"}},
        {"one prefix only: the counts and numbered names",
         "[General]\nSoftwareSectionPrefix=Sw_\nSoftwareItemCount=2\nHardwareItemCount=1\n"
         "[SoftwareItem_1]\n[SoftwareItem_2]\n[HardwareItem_1]\n[Sw_A]\n",
         {"SoftwareItem_1", "SoftwareItem_2"},
         {"HardwareItem_1"}},
        {"counts that are no numbers", "[General]\nSoftwareItemCount=many\nHardwareItemCount=-3\n", {}, {}},
        {"a count far beyond the file's sections",
         "[General]\nSoftwareItemCount=2000000000\n[SoftwareItem_1]\n", {"SoftwareItem_1", "SoftwareItem_2"}, {}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir + QString("/c%1.vylp-cinfo").arg(++n);
        WriteFile(file, c.ini);
        const THelpSetup setup(file);
        EXPECT_EQ(setup.SoftwareSections(), c.software);
        EXPECT_EQ(setup.HardwareSections(), c.hardware);
        // SoftwareItemCount equals the length of the list actually built, so the raw 7 and
        // 2000000000 from [General] never show through.
        EXPECT_EQ(setup.SoftwareItemCount(), c.software.size());
    }
    // A catalogue file that does not exist gives zero items, and Item on it returns an empty
    // caption instead of failing.
    const THelpSetup missing(dir + "/none.vylp-cinfo");
    EXPECT_EQ(missing.SoftwareItemCount() + missing.HardwareItemCount(), 0);
    EXPECT_EQ(missing.Item("Sw_A").Caption, QString());
}

// Sw_1 checks that every $IDE_NAME$ and $DEVICE$ is replaced in each text key, repeated ones
// included. Type is read as a number: $10 becomes 16, and text that is no number becomes 0. Markup
// in a caption is neither interpreted nor escaped.
TEST(HelpCatalogue, ItemsCarryTheirKeysWithPlaceholdersApplied)
{
    const QString file = vylatest::MakeScratchDir("items") + "/Documentation.vylp-cinfo";
    WriteFile(file, "[General]\nSoftwareSectionPrefix=Sw_\nHardwareSectionPrefix=Hw_\n"
                    "[Sw_1]\nType=101\nCaption=$IDE_NAME$ for $DEVICE$ by $IDE_NAME$\nDescription=About $DEVICE$\n"
                    "Data=Color $DEVICE$ Commands.pdf\nIconName=Pdf\nPath=Manual/\n"
                    "[Sw_2]\nType=$10\nCaption=<b>bold?</b>\n"
                    "[Sw_3]\nType=text\n");
    const THelpSetup setup(file);
    const THelpObject first = setup.Item("Sw_1");
    EXPECT_EQ(first.Type, 101);
    EXPECT_EQ(first.Caption, "Panelsmith for Vyla by Panelsmith");
    EXPECT_EQ(first.Description, "About Vyla");
    EXPECT_EQ(first.Data, "Color Vyla Commands.pdf");
    EXPECT_EQ(first.IconName, "Pdf");
    EXPECT_EQ(first.Path, "Manual/");
    EXPECT_EQ(setup.Item("Sw_2").Type, 16) << "hexadecimal as the settings store reads it";
    EXPECT_EQ(setup.Item("Sw_2").Caption, "<b>bold?</b>") << "kept as text";
    EXPECT_EQ(setup.Item("Sw_3").Type, 0);
    // Placeholders match by exact case and may sit directly next to each other, so $device$ in
    // lower case stays as written.
    EXPECT_EQ(ApplyHelpPlaceholders("$DEVICE$$IDE_NAME$ $device$"), "VylaPanelsmith $device$");
}

} // namespace
