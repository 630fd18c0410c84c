// A Java App built end to end into the Output panel: the binary lands in the
// build folder, and an error jumps to its line.
#include "../JavaTestSupport.h"
#include "WaitUntil.h"

#include "java/build/JavaCompiler.h"
#include "java/model/JavaBinary.h"
#include "java/panels/OutputPanel.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Ends in a slash so that "JavaLib" and "VylaClassLinker" can be joined straight onto it.
QString ProgramDir() { return QDir::cleanPath(qEnvironmentVariable("VYLA_PROGRAM_DIR")) + "/"; }

// Holds the last source jump the panel asked for; count is how many jumps came, so 0 means the
// panel opened nothing.
struct Jump {
    QString file;
    int line = -1, column = -1, count = 0;
};

TEST(BuildIntoOutputPanel, BinaryOnSuccessAndAJumpToTheErrorsLine)
{
    QTemporaryDir parent, sources;
    // The build folder parent is static, so it is set to the temporary folder here and cleared at
    // the end so later tests do not inherit it.
    TJavaProject::SetBuildFolderParent(parent.path());
    javatest::RecordingView view;
    TJavaBinariesVector binaries;
    std::mutex mutex;
    TJavaProject project(binaries, binaries.Add(TJavaBinary()));
    project.SetView(&view);
    ASSERT_TRUE(project.CreateJavaApp("App", true));
    const QString source = javatest::WriteFile(sources.path() + "/Hello.java",
                                               "public class Hello {\n    public static void main(String[] args) {\n"
                                               "        System.out.println(\"Hello\");\n    }\n}\n");
    project.AddFile(source, true);
    project.SetMainClass(source);

    TOutputPanel panel;
    panel.resize(800, 400);
    panel.show();
    Jump jump;
    // Each call replaces the whole record and adds one to the count kept from the previous record.
    panel.OnShowSource = [&](const QString &file, int line, int column) { jump = {file, line, column, jump.count + 1}; };
    TJavaCompiler compiler(project, binaries, mutex, &panel, ProgramDir() + "JavaLib");
    compiler.SetLinkerProgram(ProgramDir() + "VylaClassLinker");
    project.SetBuilder(&compiler);

    int ended = 0;
    bool result = false;
    // Runs one build and waits up to 240 seconds for its completion callback; it returns false
    // only if the callback never came, while result keeps the build's own outcome.
    auto build = [&] {
        ended = 0;
        project.Build(true, true, [&](bool ok) {
            result = ok;
            ++ended;
        });
        return vylatest::WaitUntil([&] { return ended > 0; }, 240000);
    };
    ASSERT_TRUE(build());
    EXPECT_TRUE(result);
    EXPECT_TRUE(QFile::exists(project.GetTempFolder() + "Hello.bin"));
    EXPECT_TRUE(project.HasBytecode());
    QStringList shown;
    for (int i = 0; i < panel.LineCount(); ++i)
        shown << panel.LineText(i);
    EXPECT_EQ(shown.first(), "Compiling Java App:");
    EXPECT_TRUE(shown.contains("Linking Java App:"));
    // "Success" must show twice, matching the two headings, compiling and linking.
    EXPECT_EQ(shown.count("Success"), 2) << shown.join('\n').toStdString();
    EXPECT_EQ(jump.count, 0);

    // The same App with an error: the build fails and opens the error's line.
    javatest::WriteFile(source, "public class Hello {\n    public static void main(String[] args) {\n"
                                "        System.out.println(\"Hello\")\n    }\n}\n");
    ASSERT_TRUE(build());
    EXPECT_FALSE(result);
    EXPECT_FALSE(project.HasBytecode());
    EXPECT_EQ(jump.count, 1);
    EXPECT_EQ(jump.file, source);
    // The line is zero-based: the missing ";" is on the source's third line.
    EXPECT_EQ(jump.line, 2);
    EXPECT_EQ(jump.column, 35); // just after the call, where the ";" is missing
    // The failed build leaves the first error line selected in the panel.
    EXPECT_EQ(panel.LineText(panel.SelectedLine()), panel.FirstError());
    TJavaProject::SetBuildFolderParent(QString());
}

} // namespace
