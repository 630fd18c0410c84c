/*
 * Checks how TJavaProject stores a Java App in a project-file block and reads it back. The block
 * is a 10000-byte header followed by one 10000-byte record per file, with UTF-16 name and path
 * fields, flags in each record, and paths stored relative to the project file with backslashes.
 * Further tests cover how stored paths are resolved, which damaged blocks are refused and with
 * which message, over-long names and paths, and export and import of the same data as a separate
 * .jproj file. Each AppFixture bundles a project, a view whose open tabs are tracked, and a user
 * object that collects the texts of the message boxes it is shown.
 */
#include "java/model/JavaBinary.h"
#include "java/model/JavaProject.h"

#include "JavaTestSupport.h"
#include "foundation/Error.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cstring>

using namespace javatest;

namespace {


// Sizes the block as the project asks, then fills it. EXPECT rather than ASSERT returns the block
// even if filling fails, so the caller's checks still run.
std::vector<uint8_t> BlockOf(TJavaProject &app, const QString &savedPath)
{
    std::vector<uint8_t> block(app.GetProjectFileDataSize());
    EXPECT_TRUE(app.CreateProjectFileData(block, savedPath));
    return block;
}

// Little-endian write, used to damage header fields in place.
void PutU32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

} // namespace

TEST(JavaAppBlock, TwoFilesMakeAHeaderAndTwoRecords)
{
    AppFixture f;
    const QString folder = vylatest::MakeScratchDir("java-block");
    const QString main = WriteFile(folder + "/Main.java", "class Main {}");
    const QString helper = WriteFile(folder + "/src/Helper.java", "class Helper {}");
    ASSERT_TRUE(f.app.CreateJavaApp("Clock", false));
    ASSERT_TRUE(f.app.AddFile(main, true));
    ASSERT_TRUE(f.app.AddFile(helper, false));
    f.app.SetMainClass(main);
    f.view.openTabs.insert(helper);

    const std::vector<uint8_t> block = BlockOf(f.app, folder + "/Project.vylp-flash");
    // A 10000-byte header plus two 10000-byte records.
    ASSERT_EQ(block.size(), 30000u);
    EXPECT_EQ(Utf16Field(block.data(), 256), QString("Clock"));
    // The saved project path is stored at byte 512 with backslashes.
    EXPECT_EQ(Utf16Field(block.data() + 512, 256), QString(folder + "/Project.vylp-flash").replace('/', '\\'));
    EXPECT_EQ(U32(block.data() + 1024), 0xDADAu);
    EXPECT_EQ(U32(block.data() + 1028), 1u);
    EXPECT_EQ(U32(block.data() + 1032), 10000u);
    // The record count, 2, is at 1036.
    EXPECT_EQ(U32(block.data() + 1036), 2u);
    EXPECT_EQ(U32(block.data() + 1040), 0u);
    EXPECT_EQ(block[1044], 1);
    struct Record { size_t at; const char *path; int main, open, inProject; };
    // Record paths are relative to the project folder. Flag bytes 1040 to 1043 mark the main
    // class, a file open in a tab, a file in the project, and a valid record.
    for (const Record &r : {Record{10000, "Main.java", 1, 0, 1}, Record{20000, "src\\Helper.java", 0, 1, 0}}) {
        EXPECT_EQ(Utf16Field(block.data() + r.at, 260), QString(r.path));
        EXPECT_EQ(block[r.at + 1040], r.main);
        EXPECT_EQ(block[r.at + 1041], r.open);
        EXPECT_EQ(block[r.at + 1042], r.inProject);
        EXPECT_EQ(block[r.at + 1043], 1);
    }

    // Read back in a fresh App: same files, order, flags and main class.
    AppFixture g;
    // Loading into a fresh fixture must restore the order, flags, main class and open tab without
    // showing any message.
    ASSERT_TRUE(g.app.LoadProjectFileData(block, folder + "/Project.vylp-flash", true));
    ASSERT_EQ(g.app.Files().size(), 2u);
    EXPECT_EQ(g.app.AppName(), QString("Clock"));
    EXPECT_EQ(g.app.Files()[0]->FFullName, main);
    EXPECT_EQ(g.app.Files()[1]->FFullName, helper);
    EXPECT_TRUE(g.app.Files()[0]->FInProject);
    EXPECT_FALSE(g.app.Files()[1]->FInProject);
    EXPECT_EQ(g.app.MainClassName(), QString("Main"));
    EXPECT_TRUE(g.view.openTabs.contains(helper));
    EXPECT_TRUE(g.user.texts.isEmpty()) << g.user.texts.join("|").toStdString();
}

TEST(JavaAppBlock, StoredPathsResolveNextToTheFileThenWhereTheyWere)
{
    AppFixture f;
    const QString root = vylatest::MakeScratchDir("java-paths");
    const QString main = WriteFile(root + "/proj/Main.java", "x");
    WriteFile(root + "/Up.java", "x");
    struct Case { const char *stored; const char *found; };
    const Case cases[] = {
        {"Main.java", "/proj/Main.java"},
        {"..\\Up.java", "/Up.java"},
        {"C:\\x\\Main.java", "/proj/Main.java"},
        {"\\x\\Main.java", "/proj/Main.java"},
        {"Missing.java", nullptr},
    };
    // A stored path is tried relative to the project file's folder. An absolute one, with or
    // without a drive, falls back to its file name in that folder, and a file found nowhere gives
    // an empty string.
    for (const Case &c : cases)
        EXPECT_EQ(f.app.ResolveStoredPath(c.stored, root + "/proj/P.vylp-flash", QString()),
                  c.found ? QDir::cleanPath(root + c.found) : QString())
            << c.stored;
    // Moved alone, the project finds its sources where they were saved.
    EXPECT_EQ(f.app.ResolveStoredPath("Main.java", root + "/moved/P.vylp-flash", "\\" + QString(root + "/proj/P.vylp-flash").mid(1).replace('/', '\\')),
              main);
}

TEST(JavaAppBlock, RefusedBlocksSayWhyAndLeaveNoApp)
{
    const QString folder = vylatest::MakeScratchDir("java-refused");
    const QString main = WriteFile(folder + "/Main.java", "x");
    std::vector<uint8_t> good;
    {
        AppFixture f;
        f.app.CreateJavaApp("", true);
        EXPECT_EQ(f.app.AppName(), QString("New Java App"));
        f.app.AddFile(main, true);
        good = BlockOf(f.app, folder + "/P.vylp-flash");
    }
    const QString prefix = "Java App file data could not be loaded\f";
    struct Case {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> change;
        QString text; // empty: no box
        bool loads;
    };
    // Damage to the header (version, magic, count or length) refuses the load with a message, and
    // zero files refuses it with no message. A record that is not valid, a missing file or an
    // empty path still loads.
    const Case cases[] = {
        {"version 2", [](std::vector<uint8_t> &b) { PutU32(b, 1028, 2); },
         prefix + "Java App information version wrong.\nVersion in Panelsmith: 1\nVersion found in project file: 2", false},
        {"magic 0xDADB", [](std::vector<uint8_t> &b) { PutU32(b, 1024, 0xDADB); }, prefix + "Java App information cannot be read.", false},
        {"more records than bytes", [](std::vector<uint8_t> &b) { PutU32(b, 1036, 7); }, prefix + "Java App information cannot be read.", false},
        {"short header", [](std::vector<uint8_t> &b) { b.resize(5000); }, prefix + "Java App information cannot be read.", false},
        {"no files", [](std::vector<uint8_t> &b) { PutU32(b, 1036, 0); }, QString(), false},
        {"record not valid", [](std::vector<uint8_t> &b) { b[10000 + 1043] = 0; }, QString(), true},
        {"missing file",
         [](std::vector<uint8_t> &b) { b[10000] = 'Q'; },
         "Problem loading Java App data\fThere was a problem loading the following files:     \n- Qain.java - file not found\n", true},
        {"empty path",
         [](std::vector<uint8_t> &b) { std::memset(b.data() + 10000, 0, 520); },
         "Problem loading Java App data\fThere was a problem loading the following files:     \n- Entry   0: No correct file name found in the project file\n",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AppFixture f;
        std::vector<uint8_t> block = good;
        c.change(block);
        EXPECT_EQ(f.app.LoadProjectFileData(block, folder + "/P.vylp-flash", true), c.loads);
        EXPECT_EQ(f.app.HasJavaApp(), c.loads);
        // Every case ends with no files, including those that load, because their only record is
        // skipped.
        EXPECT_TRUE(f.app.Files().empty());
        EXPECT_EQ(f.user.texts.join("|"), c.text);
    }
}

TEST(JavaAppBlock, ANameFillingItsFieldIsReadWholeAndALongPathIsRefused)
{
    const QString folder = vylatest::MakeScratchDir("java-long");
    AppFixture f;
    // 256 characters fill the name field with no terminator, yet the name reads back whole.
    f.app.CreateJavaApp(QString(256, 'N'), true);
    f.app.AddFile(WriteFile(folder + "/Main.java", "x"), true);
    const std::vector<uint8_t> block = BlockOf(f.app, folder + "/P.vylp-flash");
    AppFixture g;
    ASSERT_TRUE(g.app.LoadProjectFileData(block, folder + "/P.vylp-flash", true));
    EXPECT_EQ(g.app.AppName(), QString(256, 'N'));

    // Two 120-character folders make the path, taken relative to /elsewhere, too long for a
    // record.
    const QString deep = folder + "/" + QString(120, 'a') + "/" + QString(120, 'b') + "/Deep.java";
    f.app.AddFile(WriteFile(deep, "x"), true);
    // Filled with 0x5A, so an unchanged first byte shows that the refusal comes before anything is
    // written.
    std::vector<uint8_t> room(f.app.GetProjectFileDataSize(), 0x5A);
    try {
        f.app.CreateProjectFileData(room, "/elsewhere/P.vylp-flash");
        FAIL() << "no exception";
    } catch (const EVylaError &e) {
        EXPECT_TRUE(e.Text().startsWith("TJavaProject::CreateProjectFileData() - Path too long: "));
    }
    EXPECT_EQ(room[0], 0x5A) << "nothing half written";
}

TEST(JavaAppFile, ExportImportAndRefusals)
{
    const QString folder = vylatest::MakeScratchDir("java-jproj");
    AppFixture f;
    f.app.CreateJavaApp("Clock", true);
    f.app.AddFile(WriteFile(folder + "/a/Main.java", "class Main {}"), true);
    ASSERT_TRUE(f.app.WriteJavaAppFile(folder + "/a/Clock.jproj"));
    // One file gives 10000 header bytes plus one 10000-byte record.
    EXPECT_EQ(QFileInfo(folder + "/a/Clock.jproj").size(), 20000);

    // Copied together elsewhere, the file is found there.
    QDir().mkpath(folder + "/b");
    QFile::copy(folder + "/a/Clock.jproj", folder + "/b/Clock.jproj");
    const QString copied = WriteFile(folder + "/b/Main.java", "class Main {}");
    AppFixture g;
    ASSERT_TRUE(g.app.ImportJavaApp(folder + "/b/Clock.jproj"));
    ASSERT_EQ(g.app.Files().size(), 1u);
    EXPECT_EQ(g.app.Files()[0]->FFullName, copied);

    // A short file is refused and the App stays.
    WriteFile(folder + "/short.jproj", QByteArray(9999, 'x'));
    EXPECT_FALSE(g.app.ImportJavaApp(folder + "/short.jproj"));
    EXPECT_EQ(g.user.texts.last(), QString("Java App file data could not be loaded\fJava App information cannot be read."));
    EXPECT_EQ(g.app.Files().size(), 1u);

    // A failed export says so; the file it would replace stays as it was.
    WriteFile(folder + "/plain", "not a folder");
    // The target folder lies under a regular file, so writing fails and returns false.
    EXPECT_FALSE(f.app.WriteJavaAppFile(folder + "/plain/Clock.jproj"));
    // The newest stand-in for the user (g's) gets every box from here on.
    ASSERT_FALSE(g.user.texts.isEmpty());
    EXPECT_TRUE(g.user.texts.last().startsWith("Java App file could not be written\f")) << g.user.texts.last().toStdString();
    // Keeps the earlier export so it can be compared after the failed write.
    const QByteArray before = [&] { QFile in(folder + "/a/Clock.jproj"); in.open(QIODevice::ReadOnly); return in.readAll(); }();
    f.app.AddFile(WriteFile(folder + "/" + QString(130, 'a') + "/" + QString(130, 'b') + "/Deep.java", "x"), true);
    // A record path over the limit throws, and the existing export keeps its bytes.
    EXPECT_THROW(f.app.WriteJavaAppFile(folder + "/a/Clock.jproj"), EVylaError);
    QFile after(folder + "/a/Clock.jproj");
    after.open(QIODevice::ReadOnly);
    EXPECT_EQ(after.readAll(), before);
}
