// The debug-session file of a real Java App: what comes back from it, what
// is written, and how paths holding the file's separators survive.
#include "java/debugger/Ini.h"
#include "java/debugger/SessionFile.h"
#include "platform/IniProfile.h"
#include "tests/java/JavaTestSupport.h"
#include "tests/java/debugger/BreakpointSupport.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace dbgtest;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file compares equal to empty
// expected content.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets a scratch folder holding two App sources and one file outside the App, with the
// session file expected beside the project file as Panel.ini.
class SessionFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = vylatest::MakeScratchDir("session-file");
        main = javatest::WriteFile(folder + "/src/Main.java", "class Main {}");
        motor = javatest::WriteFile(folder + "/src/Motor.java", "class Motor {}");
        outside = javatest::WriteFile(folder + "/other/Tool.java", "class Tool {}");
        // Written before the App is created, because the session file's name asserted below sits
        // next to this project file.
        app.view.projectFile = javatest::WriteFile(folder + "/Panel.vylp", "x");
        ASSERT_TRUE(app.app.CreateJavaApp("App", true));
        ASSERT_TRUE(app.app.AddJavaSourceFile(main));
        ASSERT_TRUE(app.app.AddJavaSourceFile(motor));
        app.app.SetMainClass(main);
        iniPath = folder + "/Panel.ini";
        ASSERT_EQ(app.app.GetSessionIniFileName(), iniPath);
    }
    void WriteIni(const QByteArray &text) { javatest::WriteFile(iniPath, text); }
    // Lists items in list order as file:line:passCount:thread, so each comparison checks both
    // order and values.
    QStringList Loaded() const
    {
        QStringList out;
        for (const TBreakpointData &b : list.Items())
            out << b.file + QStringLiteral(":%1:%2:%3").arg(b.line).arg(b.passCount).arg(b.thread);
        return out;
    }

    javatest::AppFixture app;
    // The declaration order matters here: list is built on session, and file is built on list and
    // app, so each is constructed after the members it refers to.
    BreakpointSession session;
    TBreakpointList list{session};
    TDebugSessionFile file{list, &app.app};
    QString folder, main, motor, outside, iniPath;
};

TEST_F(SessionFile, ParamsAndBreakpointsComeBackAndAreWrittenAsTheyWere)
{
    // Each breakpoint holds path, line, pass count and thread, split by '*', and breakpoints are
    // split by '|'. The WatchList section has to come back byte for byte after a save.
    const QByteArray golden = "[Main]\n"
                              "Params=-speed 3 \"fast mode\"\n"
                              "Breakpoints=" + main.toUtf8() + "*4*0*0|" + motor.toUtf8() + "*12*3*2|" +
                              main.toUtf8() + "*20*0*7\n"
                              "\n"
                              "[WatchList]\n"
                              "counter\xc2\xa7>0\xc2\xa7<=3:4|counter:0::0::I:-1\n";
    WriteIni(golden);
    // An empty path means the App's own session file; false means the breakpoints are loaded too.
    file.LoadSession(QString(), false);
    EXPECT_EQ(file.Params(), "-speed 3 \"fast mode\"");
    EXPECT_EQ(Loaded(), (QStringList{main + ":4:0:0", motor + ":12:3:2", main + ":20:0:7"}));

    file.SaveSession(QString());
    EXPECT_EQ(ReadAll(iniPath), golden) << "the same list writes the same file";

    // A change writes only the breakpoints; an explicit path takes that file.
    list.RemoveBreakpoint(motor, 11);
    list.AddBreakpoint(motor, 0, 1, 0);
    const QString copy = folder + "/copy.ini";
    // The copy gets no Params key, even though Params() still holds the loaded value.
    file.SaveSession(copy);
    EXPECT_EQ(ReadAll(copy), "[Main]\nBreakpoints=" + main.toUtf8() + "*4*0*0|" + main.toUtf8() + "*20*0*7|" +
                                 motor.toUtf8() + "*1*1*0\n");
    list.ClearAllBreakpoints();
    file.SaveSession(copy);
    // An empty list still writes the key, with an empty value.
    EXPECT_EQ(ReadAll(copy), "[Main]\nBreakpoints=\n");

    // Loading with breakpoints skipped reads the parameters alone.
    file.LoadSession(QString(), true);
    // The list was cleared just before, so this shows only that the load added nothing.
    EXPECT_TRUE(list.Items().empty());
    EXPECT_EQ(file.Params(), "-speed 3 \"fast mode\"");
}

// Bad fields are dropped one by one without a message, and the good fields around them still load.
// Parts after the fourth are ignored.
TEST_F(SessionFile, OnlyWellFormedBreakpointsOfTheAppsFilesComeBack)
{
    struct Case {
        const char *title;
        QString value;
        QStringList loaded;
    };
    const std::vector<Case> cases = {
        {"a file outside the App", outside + "*3*0*0|" + main + "*5*0*0", {main + ":5:0:0"}},
        {"a file that is gone", folder + "/src/Gone.java*3*0*0", {}},
        {"too few parts", main + "*3*0|" + motor + "*2*0*0", {motor + ":2:0:0"}},
        {"more parts than four", main + "*3*1*2*9", {main + ":3:1:2"}},
        {"empty fields", "||" + main + "*8*0*0||", {main + ":8:0:0"}},
        {"nothing", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        // Cleared first so that Loaded shows only this case's load.
        list.ClearAllBreakpoints();
        WriteIni("[Main]\nBreakpoints=" + c.value.toUtf8() + "\n");
        file.LoadSession(iniPath, false);
        EXPECT_EQ(Loaded(), c.loaded);
    }
    EXPECT_TRUE(app.user.texts.isEmpty());

    // A number field that is no number stops the load with the conversion
    // error; what came before it stays.
    list.ClearAllBreakpoints();
    // The middle entry's line field is not a number. The first entry loads and the third is never
    // reached.
    WriteIni("[Main]\nBreakpoints=" + main.toUtf8() + "*3*0*0|" + motor.toUtf8() + "*4x*0*0|" + main.toUtf8() +
             "*9*0*0\n");
    try {
        file.LoadSession(iniPath, false);
        ADD_FAILURE() << "no error";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Text(), "\"4x\" is not a valid integer value.");
    }
    EXPECT_EQ(Loaded(), QStringList{main + ":3:0:0"});
    // Each value is rejected: one too large for an int, a lone sign, a leading space, a hex prefix
    // and a full-width digit.
    for (const char *number : {"99999999999", "+", " 5", "0x10", "５"}) {
        list.ClearAllBreakpoints();
        WriteIni("[Main]\nBreakpoints=" + main.toUtf8() + "*3*" + number + "*0\n");
        EXPECT_THROW(file.LoadSession(iniPath, false), EConvertError) << number;
    }
}

// Twenty entries are loaded against a limit of 16. The first 16 are kept, so the last kept line is
// 16, and the message comes once with its key rather than once per extra entry.
TEST_F(SessionFile, LoadingMoreThanTheLimitKeepsTheFirstAndSaysSoOnce)
{
    QStringList fields;
    // Odd lines go to main and even lines to motor.
    for (int line = 1; line <= 20; ++line)
        fields << QStringLiteral("%1*%2*0*0").arg(line % 2 ? main : motor).arg(line);
    WriteIni("[Main]\nBreakpoints=" + fields.join('|').toUtf8() + "\n");
    file.LoadSession(QString(), false);
    ASSERT_EQ(list.Items().size(), 16u);
    EXPECT_EQ(list.Items().back().line, 16);
    EXPECT_EQ(app.user.texts, QStringList{"Maximum number of breakpoints has been reached\f"
                                          "The maximum allowed number of breakpoints is: 16.\n"});
    EXPECT_EQ(app.user.keys, QStringList{"ShowMaxBreakpointMessage"});
}

TEST_F(SessionFile, PathsHoldingTheSeparatorsComeBackWhole)
{
    struct Case {
        QString path, coded;
    };
    // '%' is escaped as well, so in "/100%/x%2A.java" the literal "%2A" becomes "%252A" and
    // decodes back to "%2A" rather than to '*'.
    const Case cases[] = {
        {"/a|b*c.java", "/a%7Cb%2Ac.java"},
        {"/100%/x%2A.java", "/100%25/x%252A.java"},
        {"/plain/Main.java", "/plain/Main.java"},
        {"/%7c/%41", "/%257c/%2541"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TDebugSessionFile::EncodePath(c.path), c.coded);
        EXPECT_EQ(TDebugSessionFile::DecodePath(c.coded), c.path);
    }
    // Files of older versions hold paths unescaped; only the three sequences change.
    EXPECT_EQ(TDebugSessionFile::DecodePath("/a%41%7c%2A%7C%25"), "/a%41%7c*|%");

    // The name holds both separators and a literal "%2A", which is saved as "a%7Cb%2Ac%252A.java".
    const QString odd = javatest::WriteFile(folder + "/src/a|b*c%2A.java", "class A {}");
    ASSERT_TRUE(app.app.AddJavaSourceFile(odd));
    list.AddBreakpoint(odd, 4, 2, 1);
    list.AddBreakpoint(main, 1);
    // A line break would end the value in the file and lose what follows.
    list.AddBreakpoint(folder + "/src/new\nline.java", 1);
    // The path with the line break is not an App file, so it does not come back in the load below.
    file.SaveSession(QString());
    EXPECT_TRUE(ReadAll(iniPath).contains("a%7Cb%2Ac%252A.java*5*2*1|")) << ReadAll(iniPath).toStdString();
    list.ClearAllBreakpoints();
    file.LoadSession(QString(), false);
    EXPECT_EQ(Loaded(), (QStringList{odd + ":5:2:1", main + ":2:0:0"}));
}

// The cases build on one another: each arrangement stays in effect for the cases after it. Every
// load and save must leave Params empty, the list unchanged and the file's bytes as they were.
TEST_F(SessionFile, WithoutTheAppsSessionFileNothingIsReadOrWritten)
{
    WriteIni("[Main]\nParams=x\nBreakpoints=" + main.toUtf8() + "*3*0*0\n");
    const QByteArray before = ReadAll(iniPath);
    list.AddBreakpoint(motor, 1);
    struct Case {
        const char *title;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"the project file is gone", [&] { QFile::remove(app.view.projectFile); }},
        {"no project file yet", [&] { app.view.projectFile.clear(); }},
        {"no App", [&] { file.SetApp(nullptr); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        c.arrange();
        file.LoadSession(QString(), false);
        file.SaveSession(QString());
        EXPECT_TRUE(file.Params().isEmpty());
        EXPECT_EQ(list.Items().size(), 1u);
        EXPECT_EQ(ReadAll(iniPath), before);
    }
    QStringList listing = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    listing.sort();
    // Panel.vylp is missing because the first case removed it; no new file appears.
    EXPECT_EQ(listing, (QStringList{"Panel.ini", "other", "src"}));

    // A missing file or section gives the defaults.
    file.SetApp(&app.app);
    file.LoadSession(folder + "/none.ini", false);
    // A load that finds no file does not clear the list that is already there.
    EXPECT_EQ(list.Items().size(), 1u);
    EXPECT_FALSE(QFile::exists(folder + "/none.ini"));
}

TEST_F(SessionFile, SavingReplacesTheFileInOneStepAndNeverRaises)
{
    WriteIni("[Main]\nParams=p\nBreakpoints=\n");
    // A second name of the old file: a write in place would change it too.
    const QString oldName = folder + "/old.ini";
    // A hard link to the same file, which shows whether the save replaced the file or wrote into
    // it.
    ASSERT_EQ(::link(QFile::encodeName(iniPath).constData(), QFile::encodeName(oldName).constData()), 0);
    list.AddBreakpoint(main, 6);
    file.SaveSession(QString());
    EXPECT_EQ(ReadAll(oldName), "[Main]\nParams=p\nBreakpoints=\n");
    EXPECT_EQ(ReadAll(iniPath), "[Main]\nParams=p\nBreakpoints=" + main.toUtf8() + "*7*0*0\n");
    // No temporary file is left behind (the lock file stays for the next writer).
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    left.removeAll("Panel.ini.lock");
    left.sort();
    EXPECT_EQ(left, (QStringList{"Panel.ini", "Panel.vylp", "old.ini"}));

    // A folder that does not exist: nothing written, nothing raised.
    EXPECT_NO_THROW(file.SaveSession(folder + "/missing/x.ini"));
    // The save does not create the missing folder.
    EXPECT_FALSE(QFileInfo::exists(folder + "/missing"));
}

// The watch hooks run only while the session is debugging; outside a session the WatchList section
// is left exactly as read.
TEST_F(SessionFile, TheWatchSectionsAreLeftToTheirOwnersDuringASession)
{
    const QByteArray text = "[Main]\nBreakpoints=" + main.toUtf8() + "*3*0*0\n\n[WatchList]\nx\xc2\xa7>0\xc2\xa7<=3:4|x:0::0:::-1\n";
    WriteIni(text);
    QStringList calls;
    file.loadWatches = [&](TIniProfile &ini) {
        calls << "load " + ini.ReadKeys("WatchList").join(',') + QStringLiteral(" after %1").arg(list.Items().size());
    };
    file.saveWatches = [&](TIniProfile &ini) {
        calls << "save";
        ini.ReplaceSection("WatchList", {{"y", "3:4|y:0::0:::-1"}});
    };
    file.LoadSession(QString(), false);
    file.SaveSession(QString());
    EXPECT_TRUE(calls.isEmpty()) << "outside a session";
    EXPECT_EQ(ReadAll(iniPath), text);

    // The fake session now reports debugging, so the hooks run from here on.
    session.debugging = true;
    list.ClearAllBreakpoints();
    file.LoadSession(QString(), false);
    file.SaveSession(QString());
    // The load hook runs after the breakpoints are in, as "after 1" shows. The key ends at the
    // first '=', so the watch's "<=" splits it there.
    EXPECT_EQ(calls, (QStringList{QString::fromUtf8("load x\xc2\xa7>0\xc2\xa7< after 1"), "save"}));
    EXPECT_TRUE(ReadAll(iniPath).endsWith("[WatchList]\ny=3:4|y:0::0:::-1\n"));
}

} // namespace
