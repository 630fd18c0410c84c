// A project's Java App through the project file: saved and opened by the
// document with the Java App model installed, moved with or without its
// sources, and the project's modified mark following the App.
#include "document/Project.h"

#include "java/model/JavaIDECore.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/java/JavaTestSupport.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace javatest;

namespace {

// The App's view of the open document: the project's name and its
// modified mark, as the main window gives them.
class DocumentView : public IJavaAppView {
public:
    DocumentView(TProject &project, TEEProm &content) : project_(project), content_(content) {}
    bool IsProjectOpen() const override { return project_.is_open; }
    QString ProjectFileName() const override { return project_.file_name; }
    bool IsProjectModified() const override { return content_.modified; }
    void SetProjectModified(bool modified) override { content_.SetModified(modified); }

private:
    TProject &project_;
    TEEProm &content_;
};

struct JavaProjectFileTest : ::testing::Test {
    vylatest::AnsweringUserInteraction user;
    TDevice device;
    TEEProm eeprom{device, true};
    TProject project{eeprom};
    DocumentView view{project, eeprom};
    TJavaIDECore java;
    IJavaAppProvider *previous = nullptr;
    QString root = vylatest::MakeScratchDir("java-project-file");

    void SetUp() override
    {
        TJavaProject::SetBuildFolderParent(vylatest::MakeScratchDir("java-project-build"));
        device.SetProjectModel(38);
        project.is_open = true;
        java.SetJavaAvailableQuery([] { return true; });
        java.Project().SetView(&view);
        previous = SetJavaAppProvider(&java);
    }
    void TearDown() override
    {
        SetJavaAppProvider(previous);
        TJavaProject::SetBuildFolderParent(QString());
    }

    // Sources a minute old, so that a binary built now is up to date.
    QString Source(const QString &path)
    {
        const QString full = WriteFile(path, "class X {}");
        SetModificationTime(full, QDateTime::currentDateTime().addSecs(-60));
        return full;
    }
    void BuildBinary(size_t size)
    {
        const std::vector<uint8_t> code = Bytecode(size);
        const QString bin = WriteFile(root + "/built/App.bin",
                                      QByteArray(reinterpret_cast<const char *>(code.data()), qsizetype(code.size())));
        ASSERT_TRUE(java.Binaries().At(0).LoadBytecodeFile(bin, false));
    }
    QStringList FileNames()
    {
        QStringList names;
        for (const auto &file : java.Project().Files())
            names.append(file->FFullName);
        return names;
    }
};

} // namespace

TEST_F(JavaProjectFileTest, SavedAndOpenedTheAppAndItsBinaryComeBack)
{
    TJavaProject &app = java.Project();
    const QString main = Source(root + "/proj/Main.java");
    const QString helper = Source(root + "/proj/src/Helper.java");
    const QString util = Source(root + "/lib/Util.java");
    ASSERT_TRUE(app.CreateJavaApp("Clock", true));
    app.AddFile(main, true);
    app.AddFile(helper, false);
    app.AddFile(util, true);
    app.SetMainClass(main);
    app.SetBuildWithDebugInfo(false);
    BuildBinary(500);
    const std::vector<uint8_t> code = java.Binaries().At(0).Bytecode();

    const QString file = root + "/proj/P.vylp-flash";
    ASSERT_TRUE(project.Save(file)) << user.texts.join(u'|').toStdString();
    EXPECT_TRUE(user.texts.isEmpty()) << "an up-to-date App asks nothing: " << user.texts.join(u'|').toStdString();

    // Close empties the App and its binary; opening brings both back.
    java.RemoveJavaApp();
    ASSERT_FALSE(java.HasJavaApp());
    ASSERT_TRUE(project.Open(file, TProject::KIND_FILE)) << user.texts.join(u'|').toStdString();
    EXPECT_TRUE(user.texts.isEmpty()) << user.texts.join(u'|').toStdString();
    ASSERT_TRUE(java.HasJavaApp());
    EXPECT_EQ(app.AppName(), QString("Clock"));
    EXPECT_EQ(FileNames(), (QStringList{main, helper, util}));
    EXPECT_TRUE(app.Files()[0]->FInProject);
    EXPECT_FALSE(app.Files()[1]->FInProject);
    EXPECT_TRUE(app.Files()[2]->FInProject);
    EXPECT_EQ(app.MainClassName(), QString("Main"));
    EXPECT_EQ(app.MainClassFile(), main);
    EXPECT_FALSE(app.BuildWithDebugInfo());
    ASSERT_TRUE(java.HasJavaBytecode());
    EXPECT_EQ(java.Binaries().At(0).Bytecode(), code);
    EXPECT_FALSE(app.IsBuildRequired(false)) << "the binary's date came back with it";

    // The App's changes mark the project; a name it already has does not.
    EXPECT_FALSE(eeprom.modified);
    app.SetAppName("Clock");
    EXPECT_FALSE(eeprom.modified);
    app.SetAppName("Alarm");
    EXPECT_TRUE(eeprom.modified);
    eeprom.SetModified(false);
    app.RemoveFile(util);
    EXPECT_TRUE(eeprom.modified);

    // Saved again and opened: the change is kept.
    ASSERT_TRUE(project.Save(file)) << user.texts.join(u'|').toStdString();
    java.RemoveJavaApp();
    ASSERT_TRUE(project.Open(file, TProject::KIND_FILE));
    EXPECT_EQ(app.AppName(), QString("Alarm"));
    EXPECT_EQ(FileNames(), (QStringList{main, helper}));
}

TEST_F(JavaProjectFileTest, MovedWithItsSourcesOrAlone)
{
    TJavaProject &app = java.Project();
    const QString a = root + "/a";
    ASSERT_TRUE(app.CreateJavaApp("Clock", true));
    app.AddFile(Source(a + "/Main.java"), true);
    app.AddFile(Source(a + "/src/Helper.java"), true);
    // No binary: the save asks, and No saves the App without one.
    user.answers = {IDNO};
    ASSERT_TRUE(project.Save(a + "/P.vylp-flash")) << user.texts.join(u'|').toStdString();
    EXPECT_TRUE(user.texts.first().startsWith("Java Binary not up to date\f"));

    // Moved with its sources: found in the new place.
    const QString b = root + "/b";
    QDir().mkpath(b + "/src");
    for (const char *name : {"/P.vylp-flash", "/Main.java", "/src/Helper.java"})
        ASSERT_TRUE(QFile::copy(a + name, b + name));
    java.RemoveJavaApp();
    user.texts.clear();
    ASSERT_TRUE(project.Open(b + "/P.vylp-flash", TProject::KIND_FILE));
    EXPECT_EQ(FileNames(), (QStringList{b + "/Main.java", b + "/src/Helper.java"}));

    // Moved alone: found where it was saved.
    const QString c = root + "/c";
    QDir().mkpath(c);
    ASSERT_TRUE(QFile::copy(a + "/P.vylp-flash", c + "/P.vylp-flash"));
    java.RemoveJavaApp();
    ASSERT_TRUE(project.Open(c + "/P.vylp-flash", TProject::KIND_FILE));
    EXPECT_EQ(FileNames(), (QStringList{a + "/Main.java", a + "/src/Helper.java"}));
    EXPECT_TRUE(user.texts.isEmpty()) << user.texts.join(u'|').toStdString();

    // A source that is in neither place is named once; the rest loads.
    QFile::remove(a + "/src/Helper.java");
    java.RemoveJavaApp();
    ASSERT_TRUE(project.Open(c + "/P.vylp-flash", TProject::KIND_FILE));
    EXPECT_EQ(FileNames(), (QStringList{a + "/Main.java"}));
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_TRUE(user.texts[0].startsWith("Problem loading Java App data\f")) << user.texts[0].toStdString();
    EXPECT_TRUE(user.texts[0].contains("Helper.java - file not found")) << user.texts[0].toStdString();
}

// The project file keeps the binary's date in 2-second steps, up to 1.5 s
// before the build. A binary built a moment after its source's last save,
// saved with the project and opened again, is up to date wherever in its
// step the save and the build fell: the save asks nothing and neither a
// run nor a run with the debugger builds again. An edit after the build
// is still seen.
TEST_F(JavaProjectFileTest, AReopenedBinaryBuiltAfterTheLastSaveIsUpToDate)
{
    TJavaProject &app = java.Project();
    const QString main = Source(root + "/proj/Main.java");
    ASSERT_TRUE(app.CreateJavaApp("Clock", true));
    app.AddFile(main, true);
    app.SetMainClass(main);
    const QString file = root + "/proj/P.vylp-flash";
    // An even second a minute ago, where one of the file's steps begins.
    QDateTime step = QDateTime::currentDateTime().addSecs(-60);
    step.setTime(QTime(step.time().hour(), step.time().minute(), step.time().second() & ~1));

    struct Case {
        int savedMs, builtAfterMs; // the save within the step, the build after it
    };
    const Case cases[] = {{0, 100}, {200, 500}, {600, 500}, {1000, 400}, {1100, 500},
                          {1500, 300}, {1900, 900}, {300, 1200}, {1700, 1900}};
    for (const Case &c : cases) {
        const std::string name = std::to_string(c.savedMs) + "+" + std::to_string(c.builtAfterMs);
        const QDateTime saved = step.addMSecs(c.savedMs), built = saved.addMSecs(c.builtAfterMs);
        SetModificationTime(main, saved);
        // The build folder's files, as the build leaves them.
        const std::vector<uint8_t> code = Bytecode(300);
        const QString bin = WriteFile(app.GetBinaryFileName(),
                                      QByteArray(reinterpret_cast<const char *>(code.data()), qsizetype(code.size())));
        const QString debug = WriteFile(app.GetDebugFileName(), "debug");
        SetModificationTime(bin, built);
        SetModificationTime(debug, built);
        ASSERT_TRUE(java.Binaries().At(0).LoadBytecodeFile(bin, true)) << name;
        ASSERT_FALSE(app.IsBuildRequired(true)) << name;

        user.texts.clear();
        ASSERT_TRUE(project.Save(file)) << name;
        java.RemoveJavaApp();
        ASSERT_TRUE(project.Open(file, TProject::KIND_FILE)) << name;
        ASSERT_TRUE(java.HasJavaBytecode()) << name;
        EXPECT_FALSE(app.IsBuildRequired(false)) << name << ": Deploy and the save's question";
        EXPECT_FALSE(app.IsBuildRequired(true)) << name << ": a run with the debugger";
        ASSERT_TRUE(project.Save(file)) << name;
        EXPECT_TRUE(user.texts.isEmpty()) << name << ": " << user.texts.join(u'|').toStdString();

        // Three seconds after the build is always a later step: the stored
        // date rounds to the nearest second before it drops to its step.
        SetModificationTime(main, built.addSecs(3));
        EXPECT_TRUE(app.IsBuildRequired(false)) << name << ": an edit after the build";
    }
}
