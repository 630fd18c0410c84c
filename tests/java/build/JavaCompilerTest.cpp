// Builds of a Java App end to end: the real javac, the real class linker,
// a temporary copy of the build's JavaLib; failures as a table.
#include "../JavaTestSupport.h"
#include "WaitUntil.h"

#include "foundation/Error.h"
#include "java/build/BuildOutput.h"
#include "java/build/JavaCompiler.h"
#include "java/model/JavaBinary.h"
#include "platform/IniProfile.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// With the variable unset, cleanPath of an empty string is empty, so the result is just "/".
QString ProgramDir() { return QDir::cleanPath(qEnvironmentVariable("VYLA_PROGRAM_DIR")) + "/"; }

void CopyTree(const QString &from, const QString &to)
{
    // Visits every file at any depth below `from`; folders show up only as parts of file paths.
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // Keeps the part after `from`: copying "/p/JavaLib" to "/t", the file
        // "/p/JavaLib/Lib/java.jar" goes to "/t/Lib/java.jar".
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        // QFile::copy does not overwrite, so a file already at the target is left as it was.
        QFile::copy(file, target);
    }
}

// Keeps the order of output calls as strings like "heading …" or "javac 1", and the tool lines as
// the panel would show them.
class RecordingOutput : public IBuildOutput {
public:
    void ClearOutput() override { calls << "clear"; }
    void AddHeading(const QString &text) override { calls << "heading " + text; }
    void AddError(const QString &text) override { calls << "error " + text; }
    // A partial line gives way to the line that follows it, as on the panel.
    void AddToolLine(const QString &text, bool partial) override
    {
        // Example: "[parsing started" sent as partial, then "done" sent whole, leaves only "done".
        if (lastPartial)
            lines.removeLast();
        lines << text;
        lastPartial = partial;
    }
    // Whether the last line added was partial, and so is replaced by the next one.
    bool lastPartial = false;
    void ShowJavacResult(const QString &output, bool ok) override
    {
        // The bool is formatted as 1 or 0, which gives the "javac 1" and "javac 0" strings the
        // tests look for.
        calls << QString("javac %1").arg(ok);
        javacOutput = output;
    }
    void ShowLinkerResult(const QString &output, bool) override
    {
        calls << "linker";
        linkerOutput = output;
    }
    void ShowFirstError() override { calls << "first error"; }
    QStringList calls, lines;
    QString javacOutput, linkerOutput;
};

const char *const kHello = "public class Hello {\n"
                           "    public static void main(String[] args) {\n"
                           "        System.out.println(\"Hello\");\n"
                           "    }\n"
                           "}\n";

class Build : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Works on a copy of the shipped JavaLib so tests can edit its Java.ini without changing
        // the original.
        CopyTree(ProgramDir() + "JavaLib", lib.path() + "/JavaLib");
        ASSERT_TRUE(QFile::exists(lib.path() + "/JavaLib/Lib/java.jar"));
        // Build folders go under a temporary folder; TearDown clears this setting again.
        TJavaProject::SetBuildFolderParent(parent.path());
        project = std::make_unique<TJavaProject>(binaries, binaries.Add(TJavaBinary()));
        project->SetView(&view);
        ASSERT_TRUE(project->CreateJavaApp("App", true));
    }
    void TearDown() override
    {
        // The compiler was made with `*project`, so it is destroyed before that project.
        compiler.reset();
        project.reset();
        TJavaProject::SetBuildFolderParent(QString());
    }
    QString AddSource(const QString &name, const QString &text, bool main = false)
    {
        // Every source goes under "src" in `sources`, the folder the source-path file is expected
        // to name.
        const QString path = javatest::WriteFile(sources.path() + "/src/" + name, text.toUtf8());
        project->AddFile(path, true);
        if (main)
            project->SetMainClass(path);
        return path;
    }
    void MakeCompiler()
    {
        // The output is shared with every compiler made in a test, and the library path points at
        // the temporary copy.
        compiler = std::make_unique<TJavaCompiler>(*project, binaries, mutex, &output, lib.path() + "/JavaLib");
        compiler->SetLinkerProgram(ProgramDir() + "VylaClassLinker");
        // Records the compiler's own notice, separate from the callback that Build receives, so
        // tests can check both.
        compiler->OnBuildFinished = [this](bool ok) { notified.append(ok); };
        project->SetBuilder(compiler.get());
    }
    // Starts a build and waits for its end; the result is what `finished` got.
    int RunBuild()
    {
        // Stays -1 if the callback never runs; otherwise the bool becomes 1 or 0.
        int result = -1;
        int calls = 0;
        project->Build(true, true, [&](bool ok) {
            result = ok;
            ++calls;
        });
        // Polls until the callback has run, with 240000 as WaitUntil's limit, since the real javac
        // and linker run.
        EXPECT_TRUE(vylatest::WaitUntil([&] { return calls > 0; }, 240000));
        // A second call would mean the build reported its end twice.
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(compiler->IsBuilding());
        return result;
    }
    // GetTempFolder ends in a separator, so "Hello.bin" is appended as it is.
    QString BuildFile(const QString &name) { return project->GetTempFolder() + name; }
    QByteArray Read(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        // An unopened file reads as empty, so a file that is missing compares as an empty array.
        return f.readAll();
    }

    QTemporaryDir lib, parent, sources;
    javatest::RecordingView view;
    TJavaBinariesVector binaries;
    std::mutex mutex;
    std::unique_ptr<TJavaProject> project;
    RecordingOutput output;
    std::unique_ptr<TJavaCompiler> compiler;
    QList<bool> notified;
};

TEST_F(Build, AnAppBuildsIntoItsBinaryWithLogControlAndSourcePathFiles)
{
    AddSource("Hello.java", kHello, true);
    MakeCompiler();
    // On failure, prints both tool outputs so the cause shows in the log.
    ASSERT_EQ(RunBuild(), 1) << output.javacOutput.toStdString() << output.linkerOutput.toStdString();
    EXPECT_TRUE(compiler->LastBuildSucceeded());
    EXPECT_EQ(notified, QList<bool>{true});
    // The binary is loaded and is the linked image.
    ASSERT_TRUE(project->HasBytecode());
    const std::vector<uint8_t> &code = project->GetJavaBytecode();
    // The bytes in memory must equal the linked file on disk, byte for byte.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(code.data()), int(code.size())), Read(BuildFile("Hello.bin")));
    EXPECT_EQ(javatest::U32(code.data()), 0xCAFEBABEu);
    EXPECT_GT(project->Files().front()->FBuildTime, 0);
    EXPECT_TRUE(view.modified);
    // Progress and summaries reached the output.
    EXPECT_EQ(output.calls.first(), "clear");
    EXPECT_TRUE(output.calls.contains("heading Compiling Java App:"));
    EXPECT_TRUE(output.calls.contains("heading Linking Java App:"));
    EXPECT_TRUE(output.calls.contains("javac 1"));
    EXPECT_FALSE(output.calls.contains("first error"));
    // The progress line appears once, because partial lines were replaced and not kept.
    EXPECT_TRUE(output.lines.filter("[parsing started").size() == 1);
    EXPECT_TRUE(output.lines.last().startsWith("Link complete in "));

    // Compile.log: four entries with their heads.
    const QString log = QString::fromUtf8(Read(BuildFile("Compile.log")));
    // Each section head is 40 dashes, a space, the title, a space and 47 dashes on a line of its
    // own, and each must appear exactly once.
    for (const char *title : {"javac Call", "javac message", "ClassLinker Call", "ClassLinker message"})
        EXPECT_EQ(log.count("\n" + QString(40, '-') + " " + title + " " + QString(47, '-') + "\n"), 1) << title;
    EXPECT_TRUE(log.contains(" -proc:none ")) << "annotation processors never run";
    EXPECT_TRUE(log.contains("VylaClassLinker -d -f Hello"));

    // The control file, byte for byte.
    const QString folder = project->GetTempFolder();
    const QString libFolder = lib.path() + "/JavaLib/Lib/";
    const QString src = sources.path() + "/src/Hello.java";
    // Class path order: the build folder, vyla.jar, the Lib folder, the build's "bin/", then
    // java.jar. Lines end in CRLF and the last one has no line break.
    const QByteArray expected = ("LinkClassPath=" + folder + ";" + libFolder + "vyla.jar;" + libFolder + ";" + folder + "bin/;" +
                                 libFolder + "java.jar;\r\n"
                                 "DebugFile=N\r\nMapFile=Y\r\nMapFileHtml=Y\r\nListFile=" + src + "\r\nListFileHtml=Y\r\n"
                                 "QuietMode=N\r\nNativeLookupFile=\r\nMemoryModel=LINEAR_16M\r\nAppID=DemoDbg\r\nAppDesc=Hello\r\n"
                                 "OutputFormat=Intel,hex\r\nBaseAddr=JAVA_BASE\r\nByteOrdering=LSB").toUtf8();
    EXPECT_EQ(Read(BuildFile("Hello.control")), expected);
    // The source-path file names the App's folder and the library's sources.
    EXPECT_EQ(TIniProfile(BuildFile("Hello.ini")).ReadString("Main", "SourcePath", ""),
              sources.path() + "/src;" + lib.path() + "/JavaLib/Sources");
    EXPECT_TRUE(QFile::exists(BuildFile("Hello.debug")));
}

TEST_F(Build, ControlFileFollowsTheSettingsAndPackageClassFolders)
{
    // Declaring a package makes javac put the class under bin/app/main, which the class path must
    // then list.
    AddSource("Hello.java", "package app.main;\n" + QString(kHello), true);
    TIniProfile ini(lib.path() + "/JavaLib/Lib/Java.ini");
    // A lowercase "y", which the check on the control file below shows is not enough to set
    // ListFile.
    ini.WriteString("ClassLinker", "CreateListFiles", "y");
    ini.WriteString("ClassLinker", "AppID", "Panel7");
    MakeCompiler();
    ASSERT_EQ(RunBuild(), 1) << output.linkerOutput.toStdString();
    const QString control = QString::fromUtf8(Read(BuildFile("Hello.control")));
    EXPECT_TRUE(control.contains("\r\nListFile=\r\n")) << "only \"Y\" fills the list";
    EXPECT_TRUE(control.contains("\r\nAppID=Panel7\r\n"));
    const QString bin = project->GetTempFolder() + "bin/";
    EXPECT_TRUE(control.section("\r\n", 0, 0).endsWith("java.jar;" + bin + "app/;" + bin + "app/main/")) << control.toStdString();
}

struct Failure {
    const char *name;
    // nullptr means no main class is set, though kHello is still written and added.
    const char *source;     // the main class's source
    const char *javaIni;    // "section/key=value" to change, or empty
    // "<missing>" points the compiler at a linker path that does not exist.
    const char *linker;     // a linker script's body, or empty for the real one
    const char *expectCall; // a call the output must have seen
};

TEST_F(Build, FailuresEndTheBuildAndNotifyNobody)
{
    const Failure cases[] = {
        {"compile error", "public class Hello {\n\tpublic static void main(String[] a) {\n\t\tint x = ;\n\t}\n}\n", "", "", "javac 0"},
        {"no main class", nullptr, "", "", "javac 0"},
        {"linker refusal", "public class Hello { public static void main(String[] a) { long x = 5; } }\n", "", "", "linker"},
        {"linker Error: with exit code 0", kHello, "", "echo 'Error: broken'\necho 'Link complete in 0.01 seconds.'\nexit 0\n", "linker"},
        {"linker exit code not 0", kHello, "", "echo 'Link complete in 0.01 seconds.'\nexit 3\n", "linker"},
        {"missing JDK", kHello, "JDKOptions/JDKRoot=/nonexistent/jdk", "", "javac 0"},
        {"missing linker", kHello, "", "<missing>", "linker"},
    };
    for (const Failure &f : cases) {
        SCOPED_TRACE(f.name);
        // Each case starts from a torn-down fixture and a fresh build folder, so nothing carries
        // over from the case before.
        TearDown();
        output = RecordingOutput();
        notified.clear();
        QTemporaryDir fresh;
        TJavaProject::SetBuildFolderParent(fresh.path());
        // Index 0 is the entry that SetUp added to `binaries`.
        project = std::make_unique<TJavaProject>(binaries, 0);
        project->SetView(&view);
        ASSERT_TRUE(project->CreateJavaApp("App", true));
        const QString path = javatest::WriteFile(fresh.path() + "/src/Hello.java", f.source ? f.source : kHello);
        project->AddFile(path, true);
        if (f.source)
            project->SetMainClass(path);
        TIniProfile ini(lib.path() + "/JavaLib/Lib/Java.ini");
        // Written in every case, so the JDK path that the "missing JDK" case changes does not
        // carry into later cases.
        ini.WriteString("JDKOptions", "JDKRoot", "0");
        if (*f.javaIni) {
            const QString change = f.javaIni;
            // "JDKOptions/JDKRoot=/nonexistent/jdk" splits into section "JDKOptions", key
            // "JDKRoot" and value "/nonexistent/jdk"; everything after the first '=' is the value.
            ini.WriteString(change.section('/', 0, 0), change.section('/', 1).section('=', 0, 0), change.section('=', 1));
        }
        MakeCompiler();
        QTemporaryDir scripts;
        if (QString(f.linker) == "<missing>") {
            compiler->SetLinkerProgram("/nonexistent/VylaClassLinker");
        } else if (*f.linker) {
            const QString script = javatest::WriteFile(scripts.path() + "/linker.sh", QByteArray("#!/bin/sh\n") + f.linker);
            // The script needs its owner-execute bit to be run as the linker program.
            QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            compiler->SetLinkerProgram(script);
        }
        EXPECT_EQ(RunBuild(), 0);
        EXPECT_FALSE(compiler->LastBuildSucceeded());
        EXPECT_TRUE(notified.isEmpty());
        EXPECT_FALSE(project->HasBytecode());
        EXPECT_TRUE(output.calls.contains(f.expectCall)) << output.calls.join(" | ").toStdString();
        // Every failure ends by pointing the user at the first error.
        EXPECT_EQ(output.calls.last(), "first error");
        if (QString(f.name) == "no main class") {
            EXPECT_TRUE(output.javacOutput.endsWith("Error: No Main Class set!"));
        }
        if (QString(f.name).startsWith("missing")) {
            EXPECT_TRUE((output.javacOutput + output.linkerOutput).contains(" doesn't exist.\n"));
        }
        if (QString(f.name) == "linker refusal") {
            EXPECT_TRUE(output.linkerOutput.contains("Error: Unsupported bytecode: ldc2_w"));
        }
        TearDown();
    }
}

TEST_F(Build, WarningsAndOtherAppFilesDoNotStopTheBuild)
{
    // A deprecation warning only, and a text file the App admits.
    AddSource("Old.java", "class Old { @Deprecated static void go() { } }\n");
    AddSource("Hello.java", "public class Hello { public static void main(String[] a) { Old.go(); } }\n", true);
    // A non-Java file the App holds, which must not go to javac.
    project->AddFile(javatest::WriteFile(sources.path() + "/src/notes.txt", "not Java"), true);
    MakeCompiler();
    ASSERT_EQ(RunBuild(), 1) << output.javacOutput.toStdString();
    EXPECT_EQ(notified, QList<bool>{true});
    // Only .java files reach javac's command line in the log.
    EXPECT_FALSE(Read(BuildFile("Compile.log")).contains("notes.txt -")) << "only .java files go to javac";
}

TEST_F(Build, WithoutDebugInformationNothingStarts)
{
    AddSource("Hello.java", kHello, true);
    MakeCompiler();
    bool called = false;
    try {
        // A build without debug information throws before anything starts, so the callback must
        // never run.
        project->Build(false, true, [&](bool) { called = true; });
        FAIL() << "no error";
    } catch (const EVylaError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "TJavaCompiler::BuildProject() - Build failed");
    }
    EXPECT_FALSE(compiler->IsBuilding());
    EXPECT_FALSE(called);
    // The build folder is not written to, nor is the output touched.
    EXPECT_FALSE(QFile::exists(BuildFile("Compile.log")));
    EXPECT_TRUE(output.calls.isEmpty());
}

TEST(JavaCompilerSetUp, LibraryPathsAndJdkFromTheSettings)
{
    QTemporaryDir lib, parent;
    CopyTree(ProgramDir() + "JavaLib", lib.path() + "/JavaLib");
    TJavaProject::SetBuildFolderParent(parent.path());
    TJavaBinariesVector binaries;
    std::mutex mutex;
    TJavaProject project(binaries, 0);
    // Without the library folder the compiler cannot be made.
    try {
        // The constructor checks the library folder and throws if it is missing.
        TJavaCompiler none(project, binaries, mutex, nullptr, lib.path() + "/Missing");
        FAIL();
    } catch (const EVylaError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "TJavaCompiler::SetJavaLibraryPaths() - JavaLibRoot - folder doesn't exist");
    }
    TJavaCompiler compiler(project, binaries, mutex, nullptr, lib.path() + "/JavaLib");
    const QString libFolder = lib.path() + "/JavaLib/Lib/";
    // The shipped "Packages=vyla.jar;": the device API, then the lib folder itself.
    EXPECT_EQ(compiler.ClassPath(), (QStringList{libFolder + "vyla.jar", libFolder}));
    EXPECT_TRUE(compiler.JavacPath().endsWith("javac"));
    TIniProfile ini(libFolder + "Java.ini");
    ini.EraseSection("Compiler");
    ini.WriteString("JDKOptions", "JDKRoot", "/opt/jdk");
    // Reads Java.ini again, so the erased Compiler section and the new JDK root take effect.
    compiler.SetJavaLibraryPaths(lib.path() + "/JavaLib");
    EXPECT_EQ(compiler.ClassPath(),
              (QStringList{libFolder + "javax.jar", libFolder + "comm.jar", libFolder + "hw.jar", libFolder + "vyla.jar", libFolder}));
    // The javac path is the JDK root followed by "/bin/javac".
    EXPECT_EQ(compiler.JavacPath(), "/opt/jdk/bin/javac");
    // The source path keeps "/src" beside "/home/a/src" (whole entries compared).
    ASSERT_TRUE(project.CreateJavaApp("App", true));
    QTemporaryDir root;
    QDir().mkpath(root.path() + "/src");
    QDir().mkpath(root.path() + "/home/a/src");
    project.AddFile(javatest::WriteFile(root.path() + "/home/a/src/A.java", "class A {}"), true);
    project.AddFile(javatest::WriteFile(root.path() + "/src/B.java", "class B {}"), true);
    // C shares A's folder, so the source path lists "/home/a/src" once, then "/src" in the order
    // they were first seen.
    project.AddFile(javatest::WriteFile(root.path() + "/home/a/src/C.java", "class C {}"), true);
    // The build folder has to exist before the source-path file is written into it.
    ASSERT_TRUE(compiler.SetUpTempFolder());
    ASSERT_TRUE(compiler.WriteSourcePathFile("A"));
    EXPECT_EQ(TIniProfile(project.GetTempFolder() + "A.ini").ReadString("Main", "SourcePath", ""),
              root.path() + "/home/a/src;" + root.path() + "/src;" + lib.path() + "/JavaLib/Sources");
    // The linker's verdict needs its last line and no error line.
    EXPECT_TRUE(TJavaCompiler::IsLinkSuccessful("Linking X\nLink complete in 0.02 seconds.\n"));
    EXPECT_FALSE(TJavaCompiler::IsLinkSuccessful("Error: x\nLink complete in 0.02 seconds.\n"));
    EXPECT_FALSE(TJavaCompiler::IsLinkSuccessful("Linking X\n"));
    EXPECT_FALSE(TJavaCompiler::IsLinkSuccessful(""));
    // Clears the build folder parent so later tests do not build into this test's temporary
    // folder.
    TJavaProject::SetBuildFolderParent(QString());
}

} // namespace
