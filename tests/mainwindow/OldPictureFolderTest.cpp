// The picture dialogs' last folder as older builds kept it, under a key of
// its own, on the first start of a build whose File view keeps the graphics
// places: it becomes one of those places once, and the key goes.
#include "foundation/MyRegistry.h"
#include "mainwindow/filepage/RecentPage.h"
#include "mainwindow/filepage/RecentList.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

class OldPictureFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = vylatest::MakeScratchDir(QStringLiteral("oldpicturefolder"));
        registry_ = std::make_unique<TMyRegistry>(dir_ + QStringLiteral("/Config.ini"), true);
        SetMyRegistry(registry_.get());
    }
    void TearDown() override { SetMyRegistry(nullptr); }
    QString Folder(const QString &name)
    {
        const QString path = dir_ + QLatin1Char('/') + name;
        QDir().mkpath(path);
        return path;
    }
    // The graphics places as a fresh page loads them, newest first.
    QStringList GraphicsPlaces(TRecentPage &page)
    {
        page.ArrangeLists();
        QStringList paths;
        TRecentList &places = page.List(TRecentList::Places);
        for (int i = 0; i < places.Count(); ++i)
            if (places.Entry(i)->Kind == TRecentList::KindGraphics)
                paths << places.Entry(i)->Path;
        return paths;
    }

    QString dir_;
    std::unique_ptr<TMyRegistry> registry_;
};

TEST_F(OldPictureFolderTest, TheOldFolderBecomesAGraphicsPlaceOnceAndItsKeyGoes)
{
    const QString old = Folder("pictures");
    const QString newer = Folder("newer");
    const QString key = QStringLiteral("GraphicsImport"), section = QStringLiteral("FilePath");
    struct Case {
        const char *name;
        QString stored;          // the old key's text (as older builds wrote it)
        QStringList placesBefore; // graphics places made by this build, oldest first
        QStringList expected;     // graphics places after the first start, newest first
    };
    const Case cases[] = {
        // The usual first start: the dialogs open where they did before.
        {"only the old folder", old + "/", {}, {old}},
        // Places made since are newer: the old folder goes in behind them.
        {"behind newer places", old + "/", {newer}, {newer, old}},
        // A folder that is a place already is not doubled.
        {"already a place", old + "/", {old}, {old}},
        // An empty key leaves nothing behind, not even itself.
        {"empty key", QString(), {newer}, {newer}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        registry_->EraseSection("FilePath\\Places");
        {
            TRecentPage before;
            before.Load();
            for (const QString &place : c.placesBefore)
                before.AddRecentGraphicsFolder(place);
            before.Store();
        }
        ASSERT_TRUE(registry_->WriteFilePath(key, c.stored));

        {
            TRecentPage page;
            page.Load();
            EXPECT_EQ(GraphicsPlaces(page), c.expected);
            EXPECT_EQ(page.GetRecentFolder(TRecentList::KindGraphics), c.expected.first() + "/");
            // Read once: the key is gone, and the places holding the folder
            // are stored at once (nothing is lost if the program never
            // closes properly).
            EXPECT_FALSE(registry_->ValueExists(key, section));
        }
        {
            // The user removes the adopted place: it does not come back.
            TRecentPage page;
            page.Load();
            EXPECT_EQ(GraphicsPlaces(page), c.expected);
            TRecentList &places = page.List(TRecentList::Places);
            if (TRecentFileObject *adopted = places.Find(TRecentList::KindGraphics, old, false))
                page.RemoveEntry(TRecentList::Places, adopted);
            page.Store();
        }
        TRecentPage after;
        after.Load();
        EXPECT_FALSE(GraphicsPlaces(after).contains(old));
    }
}

} // namespace
