/*
 * Tests TKnownFolders against a temporary home whose user-dirs.dirs names an existing folder, the
 * home itself and a missing folder, then checks how absolute paths are shown relative to the known
 * folders.
 */
#include "foundation/KnownFolders.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {
// A temporary home with its own user-dirs.dirs while it lives.
class TemporaryHome {
public:
    TemporaryHome()
    {
        // Saved so the destructor can restore both variables.
        oldHome = qgetenv("HOME");
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        home = vylatest::MakeScratchDir("home");
        const QString config = home + "/.config";
        QDir().mkpath(config);
        QDir().mkpath(home + "/Docs/Projects");
        QFile dirs(config + "/user-dirs.dirs");
        dirs.open(QIODevice::WriteOnly);
        // Documents exists, Desktop points at home itself and Music does not exist.
        dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                   "XDG_DESKTOP_DIR=\"$HOME/\"\n"
                   "XDG_MUSIC_DIR=\"$HOME/Missing\"\n");
        dirs.close();
        // Set after the file is written so a TKnownFolders built later reads this home.
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    }
    ~TemporaryHome()
    {
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
    QString home;

private:
    QByteArray oldHome, oldConfig;
};
} // namespace

TEST(KnownFolders, HomeAndExistingUserFoldersLongestFirst)
{
    TemporaryHome temporary;
    const QString home = temporary.home;
    TKnownFolders folders;
    // The missing Music folder and the Desktop entry equal to home add nothing.
    ASSERT_EQ(folders.size(), 2u);
    // The longer path comes first so the most specific prefix is tried before home.
    EXPECT_EQ(folders[0].Path, home + "/Docs");
    EXPECT_EQ(folders[0].DisplayName, QString("Documents"));
    EXPECT_EQ(folders[1].Path, home);
    EXPECT_EQ(folders[1].DisplayName, QString("Home"));

    struct Case { QString path; QString shown; };
    // A prefix must end at a path separator, matching is case-sensitive and paths outside every
    // known folder stay unchanged.
    const Case cases[] = {
        {home + "/Docs/Projects", "Documents/Projects"},
        {home + "/Docs", "Documents"},
        {home + "/Docs2/x", "Home/Docs2/x"},        // no delimiter, no match
        {home + "2/x", home + "2/x"},
        {"/elsewhere/x", "/elsewhere/x"},
        {home.toUpper() + "/Docs", home.toUpper() + "/Docs"}, // case-sensitive
    };
    for (const Case &c : cases)
        EXPECT_EQ(folders.GetDisplayPath(c.path), c.shown) << c.path.toStdString();

    folders.clear();
    // With the list cleared, paths are returned as given.
    EXPECT_EQ(folders.GetDisplayPath(home + "/Docs/x"), home + "/Docs/x");
}
