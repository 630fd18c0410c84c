// A project's Java App through the project file: saved and opened by the
// document with the Java App model installed, moved with or without its
// sources, and the project's modified mark following the App.
#include "document/Project.h"

#include "foundation/MyRegistry.h"
#include "java/model/JavaIDECore.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/java/JavaTestSupport.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

#include <optional>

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

// An open document of panel model 38 and its App model, installed as the
// program installs them and taken back when they go.
struct OpenDocument {
    TDevice device;
    TEEProm eeprom{device, true};
    TProject project{eeprom};
    DocumentView view{project, eeprom};
    TJavaIDECore java;
    IJavaAppProvider *previousProvider = nullptr;

    OpenDocument()
    {
        device.SetProjectModel(38);
        project.is_open = true;
        java.SetJavaAvailableQuery([] { return true; });
        java.Project().SetView(&view);
        previousProvider = SetJavaAppProvider(&java);
    }
    ~OpenDocument() { SetJavaAppProvider(previousProvider); }
    OpenDocument(const OpenDocument &) = delete;
    OpenDocument &operator=(const OpenDocument &) = delete;
};

// The boxes are answered from before the document is made until after it
// is gone.
struct AnsweredBoxes {
    vylatest::AnsweringUserInteraction user;
};

struct JavaProjectFileTest : ::testing::Test, AnsweredBoxes, OpenDocument {
    QString root = vylatest::MakeScratchDir("java-project-file");

    void SetUp() override { TJavaProject::SetBuildFolderParent(vylatest::MakeScratchDir("java-project-build")); }
    void TearDown() override { TJavaProject::SetBuildFolderParent(QString()); }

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

// The settings store on the run's configuration folder, installed for the
// program until it goes.
struct SettingsStore {
    TMyRegistry registry;
    TMyRegistry *previousRegistry = GetMyRegistry();

    SettingsStore() { SetMyRegistry(&registry); }
    ~SettingsStore() { SetMyRegistry(previousRegistry); }
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;
};

// One run of the program as far as the App goes: the settings store, then
// the document and the App model, taken back when the run ends, its build
// folder with it.
struct ProgramRun : SettingsStore, OpenDocument {
    TJavaProject &App() { return java.Project(); }
    TJavaBinary &Binary() { return java.Binaries().At(0); }

    // A build that links `code` at `built`: its files in the build folder,
    // loaded as the build loads them. Answers whether it changes the project.
    bool Build(const std::vector<uint8_t> &code, const QDateTime &built)
    {
        const QString bin = WriteFile(App().GetBinaryFileName(),
                                      QByteArray(reinterpret_cast<const char *>(code.data()), qsizetype(code.size())));
        const QString debug = WriteFile(App().GetDebugFileName(), "debug");
        SetModificationTime(bin, built);
        SetModificationTime(debug, built);
        EXPECT_TRUE(Binary().LoadBytecodeFile(bin, true));
        return App().TakeBuiltBinary(Binary());
    }
};

// The tenths of a second from -3 s to +3 s around `built` at which an edit
// of `source` is judged wrongly: the binary must count as up to date
// exactly while no source changed after its build. With `runs` also as a
// run with the debugger judges it, whose build files must be there.
std::string WronglyJudgedEdits(TJavaProject &app, const QString &source, const QDateTime &built, bool runs)
{
    QStringList wrong;
    for (int tenths = -30; tenths <= 30; ++tenths) {
        SetModificationTime(source, built.addMSecs(100 * tenths));
        const bool edited = tenths > 0;
        if (app.IsBuildRequired(false) != edited)
            wrong << QString::number(tenths / 10.0) + " s";
        if (runs && app.IsBuildRequired(true) != edited)
            wrong << QString::number(tenths / 10.0) + " s (run)";
    }
    return wrong.join(", ").toStdString();
}

// An even second a minute ago: where one of the project file's 2-second
// steps of dates begins.
QDateTime StepStart()
{
    QDateTime step = QDateTime::currentDateTime().addSecs(-60);
    step.setTime(QTime(step.time().hour(), step.time().minute(), step.time().second() & ~1));
    return step;
}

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

// The project file keeps its binary's date in 2-second steps; the build's
// own time, kept in the settings store, lets an opened project tell an edit
// made a tenth of a second after the build from one made before it, where
// in its step the build fell, in the run that built it and after the
// program started again (the build folder gone with the first run).
TEST_F(JavaProjectFileTest, AfterAReopenAndARestartEveryEditAfterTheBuildIsSeen)
{
    const QString file = root + "/proj/P.vylp-flash";
    const QString main = Source(root + "/proj/Main.java");
    const std::vector<uint8_t> code = Bytecode(300);
    const QDateTime step = StepStart();
    for (const int builtMs : {0, 400, 1000, 1450, 1550, 1950}) {
        const std::string name = "built " + std::to_string(builtMs) + " ms into the step";
        const QDateTime built = step.addMSecs(builtMs);
        {
            ProgramRun run;
            ASSERT_TRUE(run.App().CreateJavaApp("Clock", true));
            run.App().AddFile(main, true);
            run.App().SetMainClass(main);
            SetModificationTime(main, built.addSecs(-5));
            run.Build(code, built);
            ASSERT_TRUE(run.project.Save(file)) << name;
            run.java.RemoveJavaApp();
            ASSERT_TRUE(run.project.Open(file, TProject::KIND_FILE)) << name;
            ASSERT_TRUE(run.java.HasJavaBytecode()) << name;
            EXPECT_EQ(WronglyJudgedEdits(run.App(), main, built, true), "") << name << ", reopened";
        }
        ProgramRun run;
        ASSERT_TRUE(run.project.Open(file, TProject::KIND_FILE)) << name;
        ASSERT_TRUE(run.java.HasJavaBytecode()) << name;
        EXPECT_EQ(WronglyJudgedEdits(run.App(), main, built, false), "") << name << ", restarted";
        EXPECT_TRUE(user.texts.isEmpty()) << name << ": " << user.texts.join(u'|').toStdString();
    }
}

// After a restart a build of the unchanged App gives the bytes the project
// file holds: the project stays unmodified and its binary keeps the date
// the file gives it, and an edit made between the two builds no longer
// counts, in this run and the next. Other bytes change the project.
TEST_F(JavaProjectFileTest, ARebuildOfTheBinaryTheProjectHoldsChangesNothing)
{
    const QString file = root + "/proj/P.vylp-flash";
    const QString main = Source(root + "/proj/Main.java");
    const std::vector<uint8_t> code = Bytecode(300);
    const QDateTime first = StepStart().addMSecs(300), second = first.addSecs(20);
    {
        ProgramRun run;
        ASSERT_TRUE(run.App().CreateJavaApp("Clock", true));
        run.App().AddFile(main, true);
        run.App().SetMainClass(main);
        SetModificationTime(main, first.addSecs(-5));
        run.Build(code, first);
        ASSERT_TRUE(run.project.Save(file));
    }
    {
        ProgramRun run;
        ASSERT_TRUE(run.project.Open(file, TProject::KIND_FILE));
        ASSERT_FALSE(run.eeprom.modified);
        const double stored = run.Binary().FileDate();
        // A comment saved a second after the first build: the binary is
        // older than its source until the build says otherwise.
        SetModificationTime(main, first.addSecs(1));
        EXPECT_TRUE(run.App().IsBuildRequired(false));
        EXPECT_FALSE(run.Build(code, second)) << "the same bytes change nothing";
        EXPECT_FALSE(run.eeprom.modified);
        EXPECT_EQ(run.Binary().FileDate(), stored) << "the header keeps the file's date";
        EXPECT_FALSE(run.App().IsBuildRequired(false));
        EXPECT_FALSE(run.App().IsBuildRequired(true));
    }
    {
        ProgramRun run;
        ASSERT_TRUE(run.project.Open(file, TProject::KIND_FILE));
        EXPECT_EQ(WronglyJudgedEdits(run.App(), main, second, false), "") << "after the second restart";
        SetModificationTime(main, first.addSecs(1));
        std::vector<uint8_t> other = code;
        other[10] ^= 0x5A;
        EXPECT_TRUE(run.Build(other, second.addSecs(5))) << "other bytes change the project";
        EXPECT_FALSE(run.Build(code, second.addSecs(6))) << "the file's bytes again";
    }
    EXPECT_TRUE(user.texts.isEmpty()) << user.texts.join(u'|').toStdString();
}
