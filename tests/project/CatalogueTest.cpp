// The panel and controller catalogue, the new-project gallery and the
// recent-file entries, on small INI files the tests write.
#include "project/PanelsAndControllers.h"
#include "project/ProjectGallery.h"
#include "project/RecentFileObject.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Joins folder and name with a slash and truncates any file already there, so a name reused within
// one test, such as n.vylp-cinfo in the numbered loop, holds only the newest text. A failed open
// is only a non-fatal expectation, so the path is returned anyway. The QFile closes when it goes
// out of scope, which flushes the text before the caller reads it.
QString WriteFile(const QString &folder, const QString &name, const QByteArray &text)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    return path;
}

} // namespace

// Both prefixes are given, so sections are chosen by prefix and PanelItemCount=99 is ignored. The
// match is case-sensitive: [pan_x] does not start with Pan_, which leaves three panels (A, b, c)
// and one controller.
TEST(CatalogueTest, PrefixModeIsCaseSensitiveAndSortedWithoutCase)
{
    const QString dir = vylatest::MakeScratchDir(QStringLiteral("cat-prefix"));
    const QString file = WriteFile(dir, QStringLiteral("c.vylp-cinfo"),
                                   "[General]\nPanelSectionPrefix=Pan_\nControllerSectionPrefix=Ctl_\n"
                                   "PanelItemCount=99\nHTMLFileMissing=pages\\missing.html\nImageNameMissing=\n"
                                   "[Pan_b]\nID=1002\nName=Bee (T)\nSize=43\nHTMLFile=b.html\n"
                                   "[pan_x]\nID=1099\n"
                                   "[Pan_A]\nID=1001\nSizeDescription=own\nSize=70\nSimFeatures=3\n"
                                   "[Pan_c]\nID=1002\nName=second\n"
                                   "[Ctl_1]\nID=2001\n");
    TPanelsAndControllers cat(file);
    ASSERT_EQ(cat.PanelCount, 3);
    ASSERT_EQ(cat.ControllerCount, 1);
    EXPECT_EQ(cat.Panels[0].ID, 1001);
    // Pan_A's own SizeDescription is kept even though it also has Size=70.
    EXPECT_EQ(cat.Panels[0].SizeDescription, QStringLiteral("own"));
    EXPECT_EQ(cat.Panels[0].SimFeatures, 3);
    EXPECT_EQ(cat.Panels[1].ID, 1002);
    // Pan_b has no SizeDescription, so one is built from Size=43 through SizeText.
    EXPECT_EQ(cat.Panels[1].SizeDescription, QStringLiteral("4.3 inch (10.9 cm)"));
    // A relative HTMLFile is resolved against the absolute folder of the catalogue file.
    EXPECT_EQ(cat.Panels[1].HTMLFile, QFileInfo(dir).absoluteFilePath() + QStringLiteral("/b.html"));
    EXPECT_EQ(cat.Panels[2].Name, QStringLiteral("second"));
    // Pan_c has no SimFeatures key, which gives -1.
    EXPECT_EQ(cat.Panels[2].SimFeatures, -1);
    // The backslash in pages\missing.html becomes a slash before the path is resolved against the
    // folder.
    EXPECT_EQ(cat.HTMLFileMissing, QFileInfo(dir).absoluteFilePath() + QStringLiteral("/pages/missing.html"));
    // An empty value stays empty rather than turning into the folder path.
    EXPECT_TRUE(cat.ImageNameMissing.isEmpty());
    // The first of two entries with one id wins; controllers are not panels.
    EXPECT_EQ(cat.FindPanel(1002), &cat.Panels[1]);
    EXPECT_EQ(cat.FindPanel(2001), nullptr);
    EXPECT_EQ(cat.FindController(1001), nullptr);
    ASSERT_NE(cat.FindController(2001), nullptr);
}

// Without both prefixes, the numbered scheme reads PanelItem_N and ControllerItem_N for N from 1
// to the count. Negative counts give 0 and 100000 is cut to 1000. The lower-case [general] group
// must still supply the counts, and [Pan_Z] is never read in this mode.
TEST(CatalogueTest, NumberedModeOnePrefixAndCounts)
{
    const QString dir = vylatest::MakeScratchDir(QStringLiteral("cat-numbered"));
    struct Case {
        const char *general;
        int panels;
        int controllers;
    } cases[] = {
        {"PanelItemCount=3\nControllerItemCount=1\n", 3, 1},
        // One prefix alone: the numbered scheme with its counts.
        {"PanelSectionPrefix=Pan_\nPanelItemCount=3\nControllerItemCount=1\n", 3, 1},
        {"ControllerSectionPrefix=Ctl_\nPanelItemCount=3\nControllerItemCount=1\n", 3, 1},
        {"PanelItemCount=-5\nControllerItemCount=-1\n", 0, 0},
        {"PanelItemCount=100000\nControllerItemCount=0\n", 1000, 0},
    };
    for (const Case &c : cases) {
        // Only the general group changes between cases. PanelItem_2 is left out on purpose, to
        // check what a missing numbered section gives.
        const QByteArray text = QByteArray("[general]\n") + c.general +
                                "[PanelItem_1]\nID=1143\nWidth=480\nHeight=272\n"
                                "[PanelItem_3]\nID=1006\n[ControllerItem_1]\nID=2055\nChipID=55\n"
                                "[Pan_Z]\nID=1777\n";
        TPanelsAndControllers cat(WriteFile(dir, QStringLiteral("n.vylp-cinfo"), text));
        // Labels any failure below with the general text of the current case.
        SCOPED_TRACE(c.general);
        ASSERT_EQ(cat.PanelCount, c.panels);
        ASSERT_EQ(cat.ControllerCount, c.controllers);
        // A missing section still takes a slot, so the list length equals PanelCount: 3 entries,
        // with PanelItem_2 as an empty entry in the middle.
        ASSERT_EQ(int(cat.Panels.size()), c.panels);
        if (c.panels == 3) {
            EXPECT_EQ(cat.Panels[0].ID, 1143);
            EXPECT_EQ(cat.Panels[0].Width, 480);
            // A missing section: ID 0, no simulator, empty texts.
            EXPECT_EQ(cat.Panels[1].ID, 0);
            EXPECT_EQ(cat.Panels[1].SimFeatures, -1);
            EXPECT_TRUE(cat.Panels[1].Name.isEmpty());
            EXPECT_EQ(cat.Panels[2].ID, 1006);
            // ChipID=55 in [ControllerItem_1] must reach the only controller.
            EXPECT_EQ(cat.Controllers[0].ChipID, 55);
        }
    }
}

// A file that does not exist must give empty lists rather than an error.
TEST(CatalogueTest, MissingFileGivesEmptyLists)
{
    TPanelsAndControllers cat(vylatest::MakeScratchDir(QStringLiteral("cat-none")) + QStringLiteral("/x.vylp-cinfo"));
    EXPECT_EQ(cat.PanelCount, 0);
    EXPECT_EQ(cat.ControllerCount, 0);
}

TEST(CatalogueTest, SizeTextIdsAndTouchNames)
{
    // Size is in tenths of an inch, and centimetres are inches times 2.54 rounded to one place:
    // 4.3 × 2.54 = 10.922 gives 10.9, and 7.0 × 2.54 = 17.78 gives 17.8. A size of 0 gives a null
    // string.
    EXPECT_EQ(TPanelsAndControllers::SizeText(43), QStringLiteral("4.3 inch (10.9 cm)"));
    EXPECT_EQ(TPanelsAndControllers::SizeText(70), QStringLiteral("7.0 inch (17.8 cm)"));
    EXPECT_EQ(TPanelsAndControllers::SizeText(0), QString());

    struct {
        int id;
        bool panel;
    } ids[] = {{1000, false}, {1001, true}, {1999, true}, {2000, false}};
    for (auto c : ids) {
        TPanelsAndControllersInfo e;
        e.ID = c.id;
        EXPECT_EQ(TPanelsAndControllers::IsPanelId(&e), c.panel) << c.id;
    }
    // A null entry counts as not a panel and must not be dereferenced.
    EXPECT_FALSE(TPanelsAndControllers::IsPanelId(nullptr));

    const QString name = QStringLiteral("VP 4.3(T) (T)");
    // Mode 0 removes every "(T)": "VP 4.3(T) (T)" loses both markers and keeps the space between
    // them, giving "VP 4.3 ".
    EXPECT_EQ(TPanelsAndControllers::PanelNameForTouch(name, 0), QStringLiteral("VP 4.3 "));
    // Mode 1 keeps the T and drops only its brackets.
    EXPECT_EQ(TPanelsAndControllers::PanelNameForTouch(name, 1), QStringLiteral("VP 4.3T T"));
    EXPECT_EQ(TPanelsAndControllers::PanelNameForTouch(name, 2), name);
    // The match is case-sensitive, so "(t)" is left alone in mode 0.
    EXPECT_EQ(TPanelsAndControllers::PanelNameForTouch(QStringLiteral("VP (t)"), 0), QStringLiteral("VP (t)"));
}

TEST(CatalogueTest, ShippedCatalogueIsComplete)
{
    // Reads the catalogue shipped with the program, and checks that known panels and controllers
    // exist. Controller ids are 2000 plus the model number.
    TPanelsAndControllers cat(vylatest::ProgramDir() + QStringLiteral("/Data/Projects/Info/PanelsAndControllers.vylp-cinfo"));
    ASSERT_GT(cat.PanelCount, 0);
    ASSERT_GT(cat.ControllerCount, 0);
    EXPECT_NE(cat.FindPanel(1143), nullptr);
    for (int model : {1, 5, 8, 10, 32, 35, 38, 39, 55})
        EXPECT_NE(cat.FindController(2000 + model), nullptr) << model;
    for (int id : {1006, 1139, 1142, 1153, 1159})
        EXPECT_NE(cat.FindPanel(id), nullptr) << id;
    // Every named page and picture exists with exactly that case.
    auto exists = [](const QString &path) {
        const QFileInfo info(path);
        // isFile alone can succeed on a case-insensitive file system when the case differs.
        // Looking the name up in the directory listing makes the case count as well.
        return info.isFile() && QDir(info.absolutePath()).entryList(QDir::Files).contains(info.fileName());
    };
    EXPECT_TRUE(exists(cat.HTMLFileMissing)) << cat.HTMLFileMissing.toStdString();
    EXPECT_TRUE(exists(cat.ImageNameMissing)) << cat.ImageNameMissing.toStdString();
    // Covers the pages and pictures of every panel and controller; empty paths mean none is named
    // and are skipped.
    for (const auto *list : {&cat.Panels, &cat.Controllers})
        for (const auto &e : *list)
            for (const QString &p : {e.HTMLFile, e.ImageName, e.SimBgImage}) {
                if (!p.isEmpty()) {
                    EXPECT_TRUE(exists(p)) << p.toStdString();
                }
            }
}

TEST(GalleryTest, OverridesAndEmptyProjectFile)
{
    const QString dir = vylatest::MakeScratchDir(QStringLiteral("gallery-entry"));
    const QString file = WriteFile(dir, QStringLiteral("a.vylp-pinfo"),
                                   "[General]\nCategory=5\nOrder=7\nCaption=Clock\nHTMLDescriptionFileName=pages\\a.html\n"
                                   "[Attributes]\nProjectType=2\nPanelId=1143\nMaxChipId=39\n");
    // A non-zero type, category 20010 and order 12 replace the file's values. The file has no
    // ProjectFileName, so that field stays empty.
    TProjectObject overridden(file, 4, 20010, 12);
    EXPECT_EQ(overridden.Attributes.ProjectType, 4);
    EXPECT_EQ(overridden.Category, 20010);
    EXPECT_EQ(overridden.Order, 12);
    EXPECT_TRUE(overridden.ProjectFileName.isEmpty());
    EXPECT_EQ(overridden.HTMLDescriptionFileName, QFileInfo(dir).absoluteFilePath() + QStringLiteral("/pages/a.html"));
    // Zero type and order, and a negative category, keep the values read from the file.
    TProjectObject kept(file, 0, -3, 0);
    EXPECT_EQ(kept.Attributes.ProjectType, 2);
    EXPECT_EQ(kept.Category, 5);
    EXPECT_EQ(kept.Order, 7);
    EXPECT_EQ(kept.Attributes.PanelId, 1143);
    EXPECT_EQ(kept.Attributes.MaxChipId, 39);
    // A missing file gives an empty caption, PanelId 1000 and Order 0, even though 4 was passed
    // for the order.
    TProjectObject missing(dir + QStringLiteral("/none.vylp-pinfo"), 4, 4, 4);
    EXPECT_TRUE(missing.Caption.isEmpty());
    EXPECT_EQ(missing.Attributes.PanelId, 1000);
    EXPECT_EQ(missing.Order, 0);
}

TEST(GalleryTest, IdConversions)
{
    // Only 2001 to 2055 map to a model number; 2000, 2056 and a panel id all give 0.
    for (auto [id, model] : {std::pair{2000, 0}, {2001, 1}, {2055, 55}, {2056, 0}, {1143, 0}})
        EXPECT_EQ(ControllerIdFromCatalogueId(id), model) << id;
    // The panel codes follow a table, not a fixed offset: 6 and 7 both give 1006, 130 gives 1142,
    // 137 gives 1139, and 255 gives 1000.
    for (auto [code, id] : {std::pair{255, 1000}, {7, 1006}, {6, 1006}, {143, 1143}, {130, 1142}, {137, 1139},
                            {151, 1153}, {166, 1159}})
        EXPECT_EQ(CataloguePanelId(code), id) << code;
    EXPECT_EQ(CatalogueControllerId(38), 2038);
}

TEST(GalleryTest, MatchingTable)
{
    // Default attributes set no bounds and match every selection.
    project_attributes_t any;
    project_attributes_t narrow;
    narrow.PanelId = 1143;
    narrow.MinChipId = 35;
    narrow.MaxChipId = 39;
    narrow.MinDisplayWidth = 320;
    narrow.MaxDisplayWidth = 480;
    narrow.MinDisplayHeight = 200;
    project_attributes_t fromModel;
    fromModel.MinChipId = 32;
    struct Case {
        const project_attributes_t *a;
        TGallerySelection s;
        bool match;
    } cases[] = {
        {&any, {1143, 38, 480, 272}, true},
        {&any, {1000, 0, -1, -1}, true},
        {&narrow, {1143, 38, 480, 272}, true},
        {&narrow, {1144, 38, 480, 272}, false},
        {&narrow, {1000, 38, -1, -1}, true}, // a controller: panel id 1000, no size
        {&narrow, {1143, 55, 480, 272}, false},
        {&narrow, {1143, 32, 480, 272}, false},
        {&narrow, {1143, 38, 800, 272}, false},
        {&narrow, {1143, 38, 240, 272}, false},
        {&narrow, {1143, 38, 480, 100}, false},
        {&narrow, {1143, 0, 480, 800}, true}, // no upper height bound
        {&fromModel, {1000, 55, -1, -1}, true},
        {&fromModel, {1000, 10, -1, -1}, false},
    };
    int i = 0;
    for (const Case &c : cases)
        EXPECT_EQ(GalleryEntryMatches(*c.a, c.s), c.match) << "case " << i++;
}

TEST(GalleryTest, CatalogueSectionsAndFallback)
{
    // Two information files whose names sort opposite to their Order values.
    const QString dir = vylatest::MakeScratchDir(QStringLiteral("gallery-list"));
    WriteFile(dir, QStringLiteral("z.vylp-pinfo"), "[General]\nCaption=Zed\nOrder=2\n");
    WriteFile(dir, QStringLiteral("y.vylp-pinfo"), "[General]\nCaption=Why\nOrder=1\n");
    // Without the catalogue: every information file, by Order.
    auto files = ReadProjectGallery(dir);
    // With no DemosAndSamples catalogue present, every .vylp-pinfo file is listed and sorted by
    // Order, so y (1) comes before z (2).
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0]->Caption, QStringLiteral("Why"));
    EXPECT_EQ(files[1]->Caption, QStringLiteral("Zed"));

    // Once the catalogue exists, only its sections are listed and the two .vylp-pinfo files drop
    // out. The order comes from the digits after the prefix: Demo20 gives 20, Demo3x gives 3,
    // SampleX gives 0, and the overflowing digits give INT_MAX.
    WriteFile(dir, QStringLiteral("DemosAndSamples.vylp-cinfo"),
              "[General]\nDemoSectionPrefix=Demo\nSampleSectionPrefix=Sample\n"
              "[Demo20]\nCaption=D20\nProjectFileName=d.vylp-flash\nProjectType=1\n"
              "[Demo3x]\nCaption=D3\n"
              "[Sample99999999999]\nCaption=Big\n"
              "[SampleX]\nCaption=S0\n");
    auto list = ReadProjectGallery(dir);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0]->Caption, QStringLiteral("S0"));
    EXPECT_EQ(list[0]->Order, 0);
    EXPECT_EQ(list[0]->Category, int(GALLERY_CATEGORY_SAMPLE));
    // Sample sections get type 3 and demo sections get type 4, overriding Demo20's own
    // ProjectType=1.
    EXPECT_EQ(list[0]->Attributes.ProjectType, 3);
    EXPECT_EQ(list[1]->Caption, QStringLiteral("D3"));
    EXPECT_EQ(list[1]->Order, 3);
    EXPECT_EQ(list[2]->Caption, QStringLiteral("D20"));
    EXPECT_EQ(list[2]->Attributes.ProjectType, 4);
    EXPECT_EQ(list[2]->Category, int(GALLERY_CATEGORY_DEMO));
    // The project file name is resolved against the gallery folder.
    EXPECT_EQ(list[2]->ProjectFileName, QFileInfo(dir).absoluteFilePath() + QStringLiteral("/d.vylp-flash"));
    EXPECT_EQ(list[3]->Caption, QStringLiteral("Big"));
    EXPECT_EQ(list[3]->Order, INT_MAX);
}

TEST(RecentFileTest, TextsRoundTrip)
{
    // The stored form is path|stamp>kind?stuck, and it must come back unchanged. The third text
    // shows that a path may itself hold '|', '>' and '?'.
    for (const char *text : {"/w/Clock.vylp-flash|05-03-2024 14:07:09>0?0", "/art|06-03-2024>1?1",
                             "/a|b>c?d/x.vylp-flash|07-03-2024 00:00:01>0?1"}) {
        const auto e = TRecentFileObject::FromText(QString::fromUtf8(text));
        ASSERT_TRUE(e->IsValid()) << text;
        EXPECT_EQ(e->ToText(), QString::fromUtf8(text));
    }
    // The path ends at the last '|', and the folder and file name split at the last '/'. Kind 1
    // and stuck 0 come from ">1?0".
    const auto odd = TRecentFileObject::FromText(QStringLiteral("/a|b>c?d/x.vylp-flash|07-03-2024>1?0"));
    EXPECT_EQ(odd->Path, QStringLiteral("/a|b>c?d/x.vylp-flash"));
    EXPECT_EQ(odd->FileName, QStringLiteral("x.vylp-flash"));
    EXPECT_EQ(odd->Folder, QStringLiteral("/a|b>c?d"));
    EXPECT_EQ(odd->Kind, 1);
    EXPECT_FALSE(odd->Stuck);
}

TEST(RecentFileTest, DamagedTextsAreRefused)
{
    // Kind and stuck must each be exactly 0 or 1. The text must hold '|', '>' and '?' with digits
    // after each, and a real date and time. A date of 30-12-1899 on its own is refused.
    for (const char *text : {"", "/p|05-03-2024>10?0", "/p|05-03-2024>2?0", "/p|05-03-2024>0?2", "/p|05-03-2024>0?",
                             "/p|30-12-1899>0?0", "/p|32-03-2024>0?0", "/p|05-03-2024 25:00:00>0?0",
                             "/p05-03-2024>0?0", "/p|05-03-2024>0", "/p|05-03-2024>x?0"}) {
        TRecentFileObject e;
        // A known path set beforehand shows that a refused text leaves the object as it was.
        e.SetPath(QStringLiteral("/keep/me"));
        EXPECT_FALSE(e.ParseText(QString::fromUtf8(text))) << text;
        EXPECT_EQ(e.Path, QStringLiteral("/keep/me"));
        // FromText returns an object even for a refused text; only IsValid reports the failure.
        EXPECT_FALSE(TRecentFileObject::FromText(QString::fromUtf8(text))->IsValid()) << text;
    }
    // Accepted, but an entry without a path is no entry.
    EXPECT_FALSE(TRecentFileObject::FromText(QStringLiteral("|05-03-2024>0?0"))->IsValid());
}

// The time stamp each stored form stands for (or none): the written form,
// the short forms a hand-edited file may hold, and dates and times the
// calendar or the clock does not have.
TEST(RecentFileTest, TimeStampsOfStoredForms)
{
    struct Case {
        const char *stamp;
        const char *expected; // ISO date and time; empty: the text is refused
    };
    // Single-digit day, month and time fields are accepted. The year must be exactly four ASCII
    // digits from 0001 to 9999, with no sign. The separators must be '-' and one single space, all
    // three time fields are required, and no trailing space is allowed.
    const Case cases[] = {
        {"05-03-2024 14:07:09", "2024-03-05T14:07:09"},
        {"05-03-2024", "2024-03-05T00:00:00"},
        {"5-3-2024", "2024-03-05T00:00:00"},
        {"05-3-2024 7:5:3", "2024-03-05T07:05:03"},
        {"29-02-2024 23:59:59", "2024-02-29T23:59:59"},
        {"31-12-9999 00:00:00", "9999-12-31T00:00:00"},
        {"01-01-0001", "0001-01-01T00:00:00"},
        {"01-01-0999 01:02:03", "0999-01-01T01:02:03"},
        {"29-02-2023", ""},
        {"31-04-2024", ""},
        {"00-01-2024", ""},
        {"01-00-2024", ""},
        {"01-13-2024", ""},
        {"01-01-0000", ""},
        {"05-03-20245", ""},
        {"05-03-+024", ""},
        {"+5-03-2024", ""},
        {"05/03/2024", ""},
        {"05-03-2024 24:00:00", ""},
        {"05-03-2024 23:60:00", ""},
        {"05-03-2024 23:59:60", ""},
        {"05-03-2024 12:00", ""},
        {"05-03-2024  12:00:00", ""},
        {"05-03-2024 12:00:00 ", ""},
        {"05-03-2024 ", ""},
        {"\u0665-03-2024", ""}, // an Arabic-Indic digit
        {"30-12-1899", ""},
        {"30-12-1899 00:00:01", "1899-12-30T00:00:01"},
    };
    for (const Case &c : cases) {
        const QString text = QStringLiteral("/p/a.vylp-flash|%1>0?0").arg(QString::fromUtf8(c.stamp));
        TRecentFileObject e;
        const bool parsed = e.ParseText(text);
        // An empty expected string means the text must be refused.
        EXPECT_EQ(parsed, *c.expected != 0) << c.stamp;
        if (parsed) {
            EXPECT_EQ(e.TimeStamp().toString(Qt::ISODate), QString::fromUtf8(c.expected)) << c.stamp;
            // The stamp is read as local time, not UTC.
            EXPECT_EQ(e.TimeStamp().timeSpec(), Qt::LocalTime) << c.stamp;
        }
    }
}

TEST(RecentFileTest, WritingAndPaths)
{
    TRecentFileObject e;
    // The trailing slash is dropped before the path is split into file name and folder.
    e.SetPath(QStringLiteral("/w/Work/"));
    EXPECT_EQ(e.Path, QStringLiteral("/w/Work"));
    EXPECT_EQ(e.FileName, QStringLiteral("Work"));
    EXPECT_EQ(e.Folder, QStringLiteral("/w"));
    // Without a time stamp the entry cannot be written, so ToText is empty.
    EXPECT_TRUE(e.ToText().isEmpty()); // no time stamp
    e.SetTimeStamp(QDateTime(QDate(2024, 3, 6), QTime(0, 0, 0)));
    // A midnight time is written as the date alone, while 00:00:01 in the round-trip test keeps
    // its time.
    EXPECT_EQ(e.ToText(), QStringLiteral("/w/Work|06-03-2024>0?0"));
    const auto back = TRecentFileObject::FromText(e.ToText());
    EXPECT_EQ(back->TimeStamp(), e.TimeStamp());

    e.SetPath(QStringLiteral("/a.vylp-flash"));
    // A file at the root keeps "/" as its folder rather than an empty string.
    EXPECT_EQ(e.Folder, QStringLiteral("/"));
    EXPECT_EQ(e.FileName, QStringLiteral("a.vylp-flash"));

    // A path with a line break, like an empty path, produces no text.
    e.SetPath(QStringLiteral("/bad\nname"));
    EXPECT_TRUE(e.ToText().isEmpty());
    e.SetPath(QString());
    EXPECT_TRUE(e.ToText().isEmpty());
}
