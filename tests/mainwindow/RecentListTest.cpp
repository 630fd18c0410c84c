// The File view's headless parts: the recent lists on a real settings file
// and the New page's choice state.
#include "foundation/MyRegistry.h"
#include "mainwindow/filepage/NewProjectChoice.h"
#include "mainwindow/filepage/RecentList.h"
#include "project/PanelsAndControllers.h"
#include "tests/mainwindow/FolderLock.h"
#include "tests/support/ScopedZone.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Each test gets its own scratch folder with a fresh registry backed by the Config.ini file inside
// it, so stored lists and choices never leak between tests.
class RecentListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = vylatest::MakeScratchDir(QStringLiteral("recent"));
        registry_ = std::make_unique<TMyRegistry>(folder_ + QStringLiteral("/Config.ini"), true);
    }
    // Returns the raw settings file as UTF-8, or an empty string while the file cannot be opened;
    // tests use it to check section headers and that a refused store left the bytes unchanged.
    QString FileText() const
    {
        QFile f(registry_->FilePath());
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }
    // Builds an entry stamped relative to the fixed moment 05-03-2024 12:00:00 rather than the
    // clock, so the order is the same on every run; minutesAgo 20, for example, gives 11:40:00,
    // and a larger value always means older.
    static std::unique_ptr<TRecentFileObject> Entry(const QString &path, bool stuck, int minutesAgo, int kind = 0)
    {
        auto entry = std::make_unique<TRecentFileObject>();
        entry->SetPath(path);
        entry->Kind = kind;
        entry->Stuck = stuck;
        entry->SetTimeStamp(QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0)).addSecs(-60 * minutesAgo));
        return entry;
    }
    // Lists the paths in the list's current index order, which after Arrange is the display and
    // storage order.
    static QStringList Paths(const TRecentList &list)
    {
        QStringList paths;
        for (int i = 0; i < list.Count(); ++i)
            paths << list.Entry(i)->Path;
        return paths;
    }
    QString folder_;
    std::unique_ptr<TMyRegistry> registry_;
};

TEST_F(RecentListTest, ArrangesStuckFirstNewestFirstWithSeparatorOnlyBetweenShownGroups)
{
    // Inserted out of order on purpose. Only Arrange puts the stuck entries first and then sorts
    // each group newest first.
    TRecentList list(TRecentList::Projects);
    list.Insert(Entry("/w/D", false, 20));
    list.Insert(Entry("/w/B", true, 30));
    list.Insert(Entry("/w/C", false, 1));
    list.Insert(Entry("/w/A", true, 5));
    list.Insert(Entry("/w/E", false, 40));
    // A (stuck, 5 minutes ago) comes before B (stuck, 30), then C (1), D (20), E (40). A maximum
    // of 3 shows A, B and C, so both groups are shown and the separator sits at index 2.
    list.Arrange(3);
    EXPECT_EQ(Paths(list), (QStringList{"/w/A", "/w/B", "/w/C", "/w/D", "/w/E"}));
    EXPECT_EQ(list.ShownCount(), 3);
    EXPECT_EQ(list.SeparatorPosition(), 2); // A, B, separator, C

    // Stored in that order, hidden entries too.
    ASSERT_TRUE(list.Store(*registry_));
    // Keys run 0 to 4 in the arranged order, and each value starts with the path followed by '|'.
    const auto stored = registry_->ReadSectionValues(list.Section());
    ASSERT_EQ(stored.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(stored[i].first, QString::number(i));
    EXPECT_TRUE(stored[0].second.startsWith("/w/A|"));
    EXPECT_TRUE(stored[4].second.startsWith("/w/E|"));

    // Each case gives the stuck flag of each entry in insertion order, the maximum shown, and the
    // expected separator position, where -1 means none.
    struct Case {
        std::vector<bool> stuck;
        int maximum;
        int separator;
    } cases[] = {
        {{true, true, true}, 3, -1},         // only stuck
        {{false, false, false, false}, 3, -1}, // only unstuck
        {{true, true, true, false}, 3, -1},  // the unstuck one is hidden
        {{true, false}, 20, 1},
    };
    for (const Case &c : cases) {
        TRecentList l(TRecentList::Places);
        for (size_t i = 0; i < c.stuck.size(); ++i)
            l.Insert(Entry(QStringLiteral("/p/%1").arg(i), c.stuck[i], int(i)));
        l.Arrange(c.maximum);
        EXPECT_EQ(l.SeparatorPosition(), c.separator) << c.stuck.size();
        // The shown count is the maximum, capped by the number of entries.
        EXPECT_EQ(l.ShownCount(), std::min<int>(c.maximum, int(c.stuck.size())));
    }
}

// Time stamps keep whole seconds: two places used within one second still
// come in the order of use, also when the earlier one is used again.
TEST_F(RecentListTest, PlacesUsedWithinOneSecondComeInTheOrderOfUse)
{
    TRecentList list(TRecentList::Places);
    // The stamp of this entry is the fixed base moment, which never equals the current second, so
    // it cannot tie with the entries added below.
    list.Insert(Entry("/w/old", false, 0, TRecentList::KindGraphics)); // loaded, same stamp as none of ours
    // Each retry adds the same two paths again. Add refreshes an existing path instead of
    // duplicating it, so rounds that miss do not pile up entries.
    for (int round = 0; round < 20; ++round) { // retried until both fall in one second
        const QDateTime second = TRecentList::Now();
        list.Add(TRecentList::KindGraphics, "/w/first");
        // The trailing slash is dropped from the stored path, as the check on "/w/second" below
        // relies on.
        list.Add(TRecentList::KindGraphics, "/w/second/");
        if (TRecentList::Now() != second)
            continue;
        // Both stamps fall in the same second, so only the order of use can decide that the second
        // path is newest.
        EXPECT_EQ(list.Newest(TRecentList::KindGraphics)->Path, "/w/second");
        list.Add(TRecentList::KindGraphics, "/w/first");
        EXPECT_EQ(list.Newest(TRecentList::KindGraphics)->Path, "/w/first");
        list.Arrange(20);
        // Touching "/w/first" again moved it ahead of "/w/second" despite the equal stamps, and
        // the loaded entry, being the oldest, comes last.
        EXPECT_EQ(Paths(list), (QStringList{"/w/first", "/w/second", "/w/old"}));
        // A removed entry leaves no trace behind for a later one.
        ASSERT_TRUE(list.Remove(list.Entry(0)));
        EXPECT_EQ(list.Newest(TRecentList::KindGraphics)->Path, "/w/second");
        return;
    }
    FAIL() << "never two uses within one second";
}

TEST_F(RecentListTest, StoredTextRoundTripsAndSectionNamesAreFlattened)
{
    // The field after '?' sets Stuck, as the check on Entry(0) shows. The whole text must come
    // back unchanged after Store.
    const QString text = QStringLiteral("/w/Clock.vylp-flash|05-03-2024 14:07:09>0?1");
    registry_->WriteString("0", text, "FilePath\\Projects");
    // The backslash in the section name becomes '_' in the file's section header.
    EXPECT_TRUE(FileText().contains("[FilePath_Projects]"));
    TRecentList list(TRecentList::Projects);
    list.Load(*registry_);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.Entry(0)->Stuck);
    ASSERT_TRUE(list.Store(*registry_));
    EXPECT_EQ(registry_->ReadString("0", QString(), "FilePath\\Projects"), text);

    TRecentList places(TRecentList::Places);
    // The places list stores under a section of its own, flattened the same way.
    places.Add(TRecentList::KindGraphics, "/w/pictures/");
    ASSERT_TRUE(places.Store(*registry_));
    EXPECT_TRUE(FileText().contains("[FilePath_Places]"));
}

// Stamps around the clock changes of zones with summer time (an hour, half
// an hour, changes at midnight, a skipped day), the years at either end,
// and keys stored out of order or twice: the order after loading and
// arranging and the stored texts are pinned in each zone.
TEST_F(RecentListTest, OrderAndTextsAroundClockChangesArePinned)
{
    // The last four lie in a gap of one zone each (its clock skips them): a
    // zone's list ends before its first one, as a damaged entry ends it.
    const char *const stamps[] = {
        "05-03-2024 14:07:09", "31-03-2024 01:59:59", "31-03-2024 03:00:00", "31-03-2024 03:15:00",
        "27-10-2024 01:59:59", "27-10-2024 02:30:00", "27-10-2024 02:59:59", "27-10-2024 03:00:00",
        "27-10-2024 02:10:00", "07-04-2024 01:45:00", "07-04-2024 01:50:00", "07-04-2024 02:00:00",
        "06-10-2024 02:30:00", "29-12-2011 23:59:59", "31-12-2011 00:00:01", "17-02-2018 23:30:00",
        "18-02-2018",          "05-03-2024",          "01-01-0001",          "31-12-9999 23:59:59",
        "01-07-1985 12:00:00", "01-01-2040 00:00:01", "05-03-2024 14:07:09", "5-3-2024 7:5:3",
        "06-10-2024 02:15:00", "04-11-2018 00:30:00", "30-12-2011 12:00:00", "31-03-2024 02:30:00",
    };
    // There are 28 stamps, so keys 0 to 27. Every fifth entry (0, 5, 10, 15, 20, 25) is stored as
    // stuck, which is why those six lead every expected order.
    const int count = int(std::size(stamps));
    // Stored newest key first, one key twice (the later line counts).
    QList<QPair<QString, QString>> values;
    // Counting down writes the keys newest first, so the loader cannot rely on the lines' order in
    // the file.
    for (int i = count - 1; i >= 0; --i)
        values.append({QString::number(i), QStringLiteral("/p/%1|%2>0?%3").arg(i).arg(stamps[i]).arg(i % 5 == 0)});
    // This replaces entry 3 with /p/3b, which is why "3b" stands where 3 would be in every order.
    values.append({QStringLiteral("3"), QStringLiteral("/p/3b|06-10-2024 02:45:00>0?0")});
    // The key "03" is not taken as key 3: /p/x appears in no expected order, while /p/3b does.
    values.append({QStringLiteral("03"), QStringLiteral("/p/x|06-10-2024 02:45:00>0?0")});
    struct Case {
        const char *zone;
        const char *order; // the paths' names after arranging
        const char *texts; // the stamps as stored again, in that order
    };
    // Each zone's list stops at its first gap stamp. UTC keeps all 28 entries, Europe/Berlin 27,
    // Pacific/Apia 26, America/Sao_Paulo 25 and Australia/Lord_Howe 24. Stored texts come back
    // normalised, so "5-3-2024 7:5:3" becomes "05-03-2024 07:05:03", while dates stored without a
    // time stay date-only.
    const Case cases[] = {
        {"UTC",
         "5 10 0 25 15 20 19 21 7 6 8 4 3b 12 24 11 9 2 27 1 22 23 17 16 14 26 13 18",
         "27-10-2024 02:30:00,07-04-2024 01:50:00,05-03-2024 14:07:09,04-11-2018 00:30:00,"
         "17-02-2018 23:30:00,01-07-1985 12:00:00,31-12-9999 23:59:59,01-01-2040 00:00:01,"
         "27-10-2024 03:00:00,27-10-2024 02:59:59,27-10-2024 02:10:00,27-10-2024 01:59:59,"
         "06-10-2024 02:45:00,06-10-2024 02:30:00,06-10-2024 02:15:00,07-04-2024 02:00:00,"
         "07-04-2024 01:45:00,31-03-2024 03:00:00,31-03-2024 02:30:00,31-03-2024 01:59:59,"
         "05-03-2024 14:07:09,05-03-2024 07:05:03,05-03-2024,18-02-2018,31-12-2011 00:00:01,"
         "30-12-2011 12:00:00,29-12-2011 23:59:59,01-01-0001"},
        {"Europe/Berlin",
         "5 10 0 25 15 20 19 21 7 6 8 4 3b 12 24 11 9 2 1 22 23 17 16 14 26 13 18",
         "27-10-2024 02:30:00,07-04-2024 01:50:00,05-03-2024 14:07:09,04-11-2018 00:30:00,"
         "17-02-2018 23:30:00,01-07-1985 12:00:00,31-12-9999 23:59:59,01-01-2040 00:00:01,"
         "27-10-2024 03:00:00,27-10-2024 02:59:59,27-10-2024 02:10:00,27-10-2024 01:59:59,"
         "06-10-2024 02:45:00,06-10-2024 02:30:00,06-10-2024 02:15:00,07-04-2024 02:00:00,"
         "07-04-2024 01:45:00,31-03-2024 03:00:00,31-03-2024 01:59:59,05-03-2024 14:07:09,"
         "05-03-2024 07:05:03,05-03-2024,18-02-2018,31-12-2011 00:00:01,30-12-2011 12:00:00,"
         "29-12-2011 23:59:59,01-01-0001"},
        {"Australia/Lord_Howe",
         "5 10 0 15 20 19 21 7 6 8 4 3b 12 11 9 2 1 22 23 17 16 14 13 18",
         "27-10-2024 02:30:00,07-04-2024 01:50:00,05-03-2024 14:07:09,17-02-2018 23:30:00,"
         "01-07-1985 12:00:00,31-12-9999 23:59:59,01-01-2040 00:00:01,27-10-2024 03:00:00,"
         "27-10-2024 02:59:59,27-10-2024 02:10:00,27-10-2024 01:59:59,06-10-2024 02:45:00,"
         "06-10-2024 02:30:00,07-04-2024 02:00:00,07-04-2024 01:45:00,31-03-2024 03:00:00,"
         "31-03-2024 01:59:59,05-03-2024 14:07:09,05-03-2024 07:05:03,05-03-2024,18-02-2018,"
         "31-12-2011 00:00:01,29-12-2011 23:59:59,01-01-0001"},
        {"Pacific/Apia",
         "5 10 0 25 15 20 19 21 7 6 8 4 3b 12 24 11 9 2 1 22 23 17 16 14 13 18",
         "27-10-2024 02:30:00,07-04-2024 01:50:00,05-03-2024 14:07:09,04-11-2018 00:30:00,"
         "17-02-2018 23:30:00,01-07-1985 12:00:00,31-12-9999 23:59:59,01-01-2040 00:00:01,"
         "27-10-2024 03:00:00,27-10-2024 02:59:59,27-10-2024 02:10:00,27-10-2024 01:59:59,"
         "06-10-2024 02:45:00,06-10-2024 02:30:00,06-10-2024 02:15:00,07-04-2024 02:00:00,"
         "07-04-2024 01:45:00,31-03-2024 03:00:00,31-03-2024 01:59:59,05-03-2024 14:07:09,"
         "05-03-2024 07:05:03,05-03-2024,18-02-2018,31-12-2011 00:00:01,29-12-2011 23:59:59,"
         "01-01-0001"},
        {"America/Sao_Paulo",
         "5 10 0 15 20 19 21 7 6 8 4 3b 12 24 11 9 2 1 22 23 17 16 14 13 18",
         "27-10-2024 02:30:00,07-04-2024 01:50:00,05-03-2024 14:07:09,17-02-2018 23:30:00,"
         "01-07-1985 12:00:00,31-12-9999 23:59:59,01-01-2040 00:00:01,27-10-2024 03:00:00,"
         "27-10-2024 02:59:59,27-10-2024 02:10:00,27-10-2024 01:59:59,06-10-2024 02:45:00,"
         "06-10-2024 02:30:00,06-10-2024 02:15:00,07-04-2024 02:00:00,07-04-2024 01:45:00,"
         "31-03-2024 03:00:00,31-03-2024 01:59:59,05-03-2024 14:07:09,05-03-2024 07:05:03,05-03-2024,"
         "18-02-2018,31-12-2011 00:00:01,29-12-2011 23:59:59,01-01-0001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone);
        // The zone lasts only for this loop pass.
        vylatest::ScopedZone zone(c.zone);
        // The section is rewritten each pass because the previous pass's Store left only that
        // zone's shortened list.
        registry_->ReplaceSection(QStringLiteral("FilePath\\Projects"), values);
        TRecentList list(TRecentList::Projects);
        list.Load(*registry_);
        list.Arrange(200);
        QStringList order;
        for (int i = 0; i < list.Count(); ++i)
            order << list.Entry(i)->FileName;
        ASSERT_TRUE(list.Store(*registry_));
        QStringList texts;
        for (const auto &[key, text] : registry_->ReadSectionValues(list.Section()))
            texts << text.section(u'|', 1).section(u'>', 0, 0);
        EXPECT_EQ(order.join(u' '), QString::fromLatin1(c.order));
        EXPECT_EQ(texts.join(u','), QString::fromLatin1(c.texts));
    }
}

TEST_F(RecentListTest, DamagedFirstKeyLoadsNothingAndTheNextStoreErasesTheSection)
{
    // The 2 after '>' makes key 0 damaged. Loading stops there, so the valid key 1 is not read
    // either.
    registry_->WriteString("0", "/w/a.vylp-flash|05-03-2024 14:07:09>2?0", "FilePath\\Projects");
    registry_->WriteString("1", "/w/b.vylp-flash|05-03-2024 14:07:09>0?0", "FilePath\\Projects");
    TRecentList list(TRecentList::Projects);
    list.Load(*registry_);
    EXPECT_TRUE(list.IsEmpty());
    ASSERT_TRUE(list.Store(*registry_));
    // Storing the empty list removes every key, including the unread key 1.
    EXPECT_TRUE(registry_->ReadSectionValues("FilePath\\Projects").isEmpty());
}

TEST_F(RecentListTest, FindIsExactAndAddTouches)
{
    TRecentList list(TRecentList::Projects);
    // These two paths differ only in case, yet they stay separate entries.
    TRecentFileObject *lower = list.Add(0, "/w/a.vylp-flash");
    TRecentFileObject *upper = list.Add(0, "/w/A.vylp-flash");
    EXPECT_NE(lower, upper);
    EXPECT_EQ(list.Count(), 2);
    // A trailing slash on the searched path still finds the entry.
    EXPECT_EQ(list.Find(0, "/w/a.vylp-flash/", false), lower);
    lower->SetTimeStamp(QDateTime(QDate(2020, 1, 1), QTime(1, 2, 3)));
    // Adding a path that is already in the list returns the existing object and refreshes its
    // stamp instead of adding a second entry.
    EXPECT_EQ(list.Add(0, "/w/a.vylp-flash"), lower);
    EXPECT_GT(lower->TimeStamp(), QDateTime(QDate(2020, 1, 1), QTime(1, 2, 3)));
    EXPECT_EQ(list.Count(), 2);
    // The projects list holds projects only.
    EXPECT_EQ(list.Add(1, "/w/pictures"), nullptr);
    EXPECT_THROW(TRecentList(2), std::exception);
}

// A path may hold the separators, and a path no settings line can hold
// lives only until the end: neither costs the entries behind it.
TEST_F(RecentListTest, HostilePathsKeepEveryLaterEntryThroughStoreAndLoad)
{
    TRecentList list(TRecentList::Projects);
    list.Insert(Entry("/w/first.vylp-flash", false, 1));
    // '|', '>' and '?' inside a path survive the round trip, even though the stored text uses them
    // as field separators.
    list.Insert(Entry("/w/odd|name>2?x.vylp-flash", false, 2));
    // This path cannot be stored because of its line break, so Store skips it and only three keys
    // are written.
    list.Insert(Entry(QStringLiteral("/w/line\nbreak.vylp-flash"), false, 3));
    list.Insert(Entry("/w/last.vylp-flash", false, 4));
    list.Arrange(20);
    ASSERT_TRUE(list.Store(*registry_));
    const auto stored = registry_->ReadSectionValues(list.Section());
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[2].first, "2"); // no gap where the line break was

    TRecentList again(TRecentList::Projects);
    again.Load(*registry_);
    // After loading, the line-break entry is gone, and the entries on either side of it keep their
    // order.
    EXPECT_EQ(Paths(again), (QStringList{"/w/first.vylp-flash", "/w/odd|name>2?x.vylp-flash", "/w/last.vylp-flash"}));
}

TEST_F(RecentListTest, RefusedStoreKeepsTheStoredListAndReportsFalse)
{
    TRecentList list(TRecentList::Projects);
    list.Insert(Entry("/w/kept.vylp-flash", false, 1));
    ASSERT_TRUE(list.Store(*registry_));
    const QString before = FileText();
    list.Clear();
    list.Insert(Entry("/w/new.vylp-flash", false, 1));
    // SetFolderLocked reports whether the folder could be made unwritable; where it cannot, the
    // test is skipped rather than failed.
    if (!SetFolderLocked(folder_, true))
        GTEST_SKIP() << "the settings folder cannot be locked here";
    const bool stored = list.Store(*registry_);
    // The folder is unlocked before any check, so it is writable again whatever the outcome.
    SetFolderLocked(folder_, false);
    EXPECT_FALSE(stored);
    // The file is unchanged byte for byte, so the refused Store wrote no part of the new list.
    EXPECT_EQ(FileText(), before);
}

TEST_F(RecentListTest, MaximumComesFromTheOptionsWithinBounds)
{
    struct Case {
        const char *value;
        int expected;
    } cases[] = {{nullptr, 20}, {"2", 3}, {"3", 3}, {"150", 150}, {"201", 200}, {"x", 20}};
    for (const Case &c : cases) {
        // The key is deleted in every pass so that the previous case's value cannot leak into the
        // case with no value.
        registry_->DeleteKey("RecentPlaces", "ProgramOptions");
        if (c.value)
            registry_->WriteString("RecentPlaces", c.value, "ProgramOptions");
        EXPECT_EQ(TRecentList::Maximum(registry_.get(), TRecentList::Places), c.expected) << (c.value ? c.value : "-");
    }
}

// ------------------------------------------------------------ the choice

TEST_F(RecentListTest, StoredChoiceIsReadWithinBounds)
{
    // A stored controller n is chosen as 2000+n: 38 gives 2038. Controllers 1 and 55 are kept,
    // while 0, 56 and -3 fall back to 2038. Panels 1001, 1143 and 1999 are kept, while 0, 1000 and
    // 2000 fall back to 1139 and leave MostRecentPanel at 0.
    struct Case {
        int controller;
        int panel;
        int chosenController;
        int chosenPanel;
        int mostRecent;
    } cases[] = {
        {38, 0, 2038, 1139, 0},   {55, 1143, 2055, 1143, 1143}, {0, 1000, 2038, 1139, 0},
        {56, 2000, 2038, 1139, 0}, {1, 1999, 2001, 1999, 1999},  {-3, 1001, 2038, 1001, 1001},
    };
    for (const Case &c : cases) {
        registry_->WriteInteger("MostRecentController", c.controller, "NewProject");
        registry_->WriteInteger("MostRecentPanel", c.panel, "NewProject");
        TNewProjectChoice choice;
        choice.ReadStored(registry_.get());
        EXPECT_EQ(choice.ChosenController, c.chosenController) << c.controller;
        EXPECT_EQ(choice.ChosenPanel, c.chosenPanel) << c.panel;
        EXPECT_EQ(choice.MostRecentPanel, c.mostRecent) << c.panel;
    }
}

TEST_F(RecentListTest, AutoSetIdentificationFindsPanelThenController)
{
    // This is the set of existing item ids. The has predicate below answers from it, so the
    // matches depend on this set.
    const std::set<int> items{1139, 1143, 2001, 2038, 2055};
    auto has = [&](int id) { return items.count(id) != 0; };
    struct Case {
        TNewProjectChoice::TIdentity identity;
        int matched;
        int autoPanel;
        int autoController;
        int orientation;
    } cases[] = {
        {{38, 143, 480, 272, 1}, 1143, 1143, 2038, 1},
        {{38, 137, 320, 240, 7}, 1139, 1139, 2038, 0}, // byte outside 0..3
        {{55, 255, 800, 480, 3}, 2055, 0, 2055, 3},
        {{5, 99, 128, 64, 2}, 2001, 0, 2001, 0},       // family 1: any model is 2001, no orientation
        {{10, 99, 240, 128, 0}, 0, 0, 0, 0},           // nothing fits
    };
    for (const Case &c : cases) {
        TNewProjectChoice choice;
        EXPECT_EQ(choice.ApplyAutoSet(c.identity, has), c.matched) << c.identity.panelCode;
        EXPECT_EQ(choice.AutoSetPanel, c.autoPanel);
        EXPECT_EQ(choice.AutoSetController, c.autoController);
        EXPECT_EQ(choice.AutoSetOrientation, c.orientation);
    }
}

TEST_F(RecentListTest, MarksAndRecordsFollowTheChoice)
{
    TNewProjectChoice choice;
    // Without a registry, the defaults apply: panel 1139 and controller 2038.
    choice.ReadStored(nullptr);
    EXPECT_EQ(choice.Mark(1139), TNewProjectChoice::MarkNone); // preselected is not "recently used"
    EXPECT_EQ(choice.Mark(2038), TNewProjectChoice::MarkRecent);
    choice.AutoSetController = 2038;
    // An Auto-Set mark outranks the recently-used mark on the same item.
    EXPECT_EQ(choice.Mark(2038), TNewProjectChoice::MarkAutoSet);
    // The first argument picks the kind of mark, and the flag picks the controller wording over
    // the panel wording.
    EXPECT_EQ(TNewProjectChoice::MarkHint(1, true), "This Vyla controller has been used most recently");
    EXPECT_EQ(TNewProjectChoice::MarkHint(2, false), "This Vyla panel has been selected by using Auto-Set");
    EXPECT_EQ(TNewProjectChoice::MarkImage(0), "Blank");

    TPanelsAndControllersInfo panel;
    panel.ID = 1143;
    panel.ChipID = 38;
    panel.Width = 480;
    panel.Height = 272;
    ClearProjectAttributes(choice.Record);
    // PreparePanel copies the panel's ChipID into ModelId and its Width into DisplayWidth.
    // PanelSetting stays 0 for this panel.
    ASSERT_TRUE(choice.PreparePanel(&panel));
    EXPECT_EQ(choice.Record.ModelId, 38);
    EXPECT_EQ(choice.Record.DisplayWidth, 480);
    EXPECT_EQ(choice.Record.PanelSetting, 0);

    choice.StorePanel(registry_.get(), 1143, 38);
    EXPECT_EQ(registry_->ReadInteger("MostRecentPanel", 0, "NewProject"), 1143);
    // Storing a controller on its own removes any stored panel, so an old panel cannot be paired
    // with the new controller.
    choice.StoreController(registry_.get(), 55);
    EXPECT_FALSE(registry_->ValueExists("MostRecentPanel", "NewProject"));
    EXPECT_EQ(registry_->ReadInteger("MostRecentController", 0, "NewProject"), 55);
}

} // namespace
