// The App following a source saved under another name, and which drops it
// takes.
#include "java/model/JavaBinary.h"
#include "java/model/JavaProject.h"

#include "JavaTestSupport.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace javatest;

namespace {

// Each case builds on a fresh fixture: a project over its own empty binaries vector at index 0,
// given the recording view before any App is made.
struct AppFixture {
    TJavaBinariesVector binaries;
    TJavaProject app{binaries, 0};
    RecordingView view;
    vylatest::AnsweringUserInteraction user;
    AppFixture() { app.SetView(&view); }
};

} // namespace

TEST(JavaAppFiles, ReplaceFileFollowsASaveUnderAnotherName)
{
    const QString folder = vylatest::MakeScratchDir("java-replace");
    const QString main = WriteFile(folder + "/Main.java", "class Main {}");
    const QString motor = WriteFile(folder + "/Motor.java", "class Motor {}");
    const QString other = WriteFile(folder + "/Other.java", "class Other {}");
    // Differs from Main.java only in letter case. The case that expects it to be a separate file
    // needs both files to exist side by side on disk.
    const QString lower = WriteFile(folder + "/main.java", "class main {}");

    struct Case {
        const char *title;
        QString from, to;
        bool result;
        QStringList filesAfter;
        QString mainAfter;
    };
    // The renamed file moves to the end of the list, as the first case shows with Motor now before
    // Start. Renaming onto a name already in the App leaves one entry, not two. The main class
    // follows the file it was set to.
    const std::vector<Case> cases = {
        {"the main class moves with its file", main, folder + "/Start.java", true, {motor, folder + "/Start.java"},
         folder + "/Start.java"},
        {"a file not in the App changes nothing", other, folder + "/X.java", true, {main, motor}, main},
        {"the same name changes nothing", motor, motor, true, {main, motor}, main},
        {"another case is another file", main, lower, true, {motor, lower}, lower},
        {"a name already in the App just drops the old one", motor, main, true, {main}, main},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        // A new fixture per case, so no rename carries over into the next case's App.
        AppFixture f;
        ASSERT_TRUE(f.app.CreateJavaApp("App", true));
        ASSERT_TRUE(f.app.AddJavaSourceFile(main));
        ASSERT_TRUE(f.app.AddJavaSourceFile(motor));
        f.app.SetMainClass(main);
        // Only Start.java is created, and only after the App is set up. The other targets either
        // exist already or are reached from a file outside the App.
        if (c.to == folder + "/Start.java")
            WriteFile(c.to, "class Start {}");
        EXPECT_EQ(f.app.ReplaceFile(c.from, c.to), c.result);
        QStringList files;
        for (const auto &file : f.app.Files())
            files << file->FFullName;
        EXPECT_EQ(files, c.filesAfter);
        EXPECT_EQ(f.app.MainClassFile(), c.mainAfter);
    }
}

TEST(JavaAppFiles, DropsTakeSourcesOrOneAppOrProjectFile)
{
    const QString folder = vylatest::MakeScratchDir("java-drops");
    const QString java = WriteFile(folder + "/A.java", "class A {}");
    const QString jar = WriteFile(folder + "/lib.jar", "PK");
    const QString cls = WriteFile(folder + "/A.class", "\xCA\xFE");
    const QString jproj = WriteFile(folder + "/App.jproj", "x");
    const QString project = WriteFile(folder + "/P.vylp-flash", "x");
    struct Case {
        QStringList files;
        bool accepted;
    };
    // Sources are taken alone or with a jar, but jar and class files alone are not. One .jproj or
    // one project file is taken, both together are not. A project file may come with a source. A
    // missing file, a folder or an empty list is refused.
    const std::vector<Case> cases = {
        {{java}, true},
        {{jar, java}, true},
        {{jar}, false},
        {{jar, cls}, false},
        {{jproj}, true},
        {{project}, true},
        {{project, jproj}, false},
        {{project, java}, true},
        {{folder + "/Gone.java"}, false},
        {{folder}, false},
        {{}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TJavaProject::CanAcceptFiles(c.files), c.accepted) << c.files.join(",").toStdString();
}
