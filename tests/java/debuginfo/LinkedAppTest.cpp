// The debug information of an App compiled with javac and linked by the
// class linker: two classes in one source file.
#include "DebugArchiveFixture.h"

#include "foundation/zip/Zip.h"
#include "java/debugger/DebugLookups.h"
#include "tests/java/DebugInfoText.h"
#include "tests/java/JavaTestSupport.h"
#include "tests/java/linker/LinkerFixture.h"

#include <gtest/gtest.h>

namespace {

const char *const kMainSource = "public class Main {\n"                            // 1
                                "    static int total;\n"                          // 2
                                "    public static void main(String[] args) {\n"   // 3
                                "        Helper helper = new Helper();\n"          // 4
                                "        for (int i = 0; i < 3; i++) {\n"          // 5
                                "            total += helper.twice(i);\n"          // 6
                                "        }\n"                                      // 7
                                "    }\n"                                          // 8
                                "}\n"                                              // 9
                                "class Helper {\n"                                 // 10
                                "    int factor = 2;\n"                            // 11
                                "    int twice(int x) {\n"                         // 12
                                "        int result = x * factor;\n"               // 13
                                "        return result;\n"                         // 14
                                "    }\n"                                          // 15
                                "}\n";                                             // 16

// Compiling and linking run once for the whole suite into static members, while each test builds a
// fresh project and a fresh TDebugInfo on the same Main.debug archive.
class LinkedApp : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        app = new linktest::JavaApp;
        ASSERT_TRUE(app->Compile({{"Main.java", kMainSource}})) << app->javacOutput.toStdString();
        const linktest::LinkOutcome outcome = app->Link("Main");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        ASSERT_TRUE(app->Exists("Main.debug"));
        // Each archive entry's text is kept under its entry name; the tests look texts up by class
        // name and expect the class list to have as many entries as the archive.
        TZip zip(app->Folder() + "Main.debug");
        zip.Open(true);
        for (int i = 0; i < zip.EntriesCount(); ++i)
            texts[QString::fromUtf8(zip.GetZipEntry(i)->GetName())] = zip.ReadEntry(i).toStdString();
    }
    static void TearDownTestSuite()
    {
        delete app;
        app = nullptr;
        texts.clear();
    }

    void SetUp() override
    {
        // The project holds the linked app's own Main.java, and it is set on info before the
        // archive is opened.
        ASSERT_TRUE(fixture.app.CreateJavaApp("App", true));
        ASSERT_TRUE(fixture.app.AddFile(app->Folder() + "Main.java", true));
        info.SetProject(&fixture.app);
        info.OpenDebugArchive(app->Folder() + "Main.debug");
    }

    static linktest::JavaApp *app;
    static std::map<QString, std::string> texts;
    javatest::AppFixture fixture;
    TDebugInfo info;
};

linktest::JavaApp *LinkedApp::app = nullptr;
std::map<QString, std::string> LinkedApp::texts;

TEST_F(LinkedApp, ListsBothClassesOfTheSourceFileWithTheAppsPath)
{
    // cleanPath normalises the joined folder and file name, so a doubled or dotted separator from
    // Folder() cannot make the path comparisons differ.
    const QString source = QDir::cleanPath(app->Folder() + "Main.java");
    ASSERT_TRUE(info.MainClassEntry());
    EXPECT_EQ(info.MainClassEntry()->ClassName, "Main");
    const TClassListData *main = FindClassEntry(info.ClassList(), "Main");
    const TClassListData *helper = FindClassEntry(info.ClassList(), "Helper");
    ASSERT_TRUE(main && helper);
    // Both classes come from one source file, so both report the same SourcePath.
    EXPECT_EQ(CountClassesOfSource(info.ClassList(), "Main.java"), 2);
    EXPECT_EQ(main->SourcePath, source);
    EXPECT_EQ(helper->SourcePath, source);
    EXPECT_TRUE(main->HasDebugInfo);
    EXPECT_TRUE(main->LsbFirst);
    EXPECT_NE(main->ModDate, 0);
    EXPECT_EQ(helper->SuperClassName, "java/lang/Object");
    EXPECT_EQ(info.ClassList().size(), texts.size());
    // The offset lookup must cover the class's whole span, from its first byte at StartOffs to its
    // last byte at StartOffs + ClassLen - 1.
    EXPECT_EQ(FindClassEntryByOffset(info.ClassList(), helper->StartOffs), helper);
    EXPECT_EQ(FindClassEntryByOffset(info.ClassList(), helper->StartOffs + helper->ClassLen - 1), helper);
}

TEST_F(LinkedApp, MapsSourceLinesToTheLinkedCodeAndBack)
{
    TClassData *main = info.LoadClass("Main", false, true);
    TClassData *helper = info.LoadClass("Helper", false, true);
    ASSERT_TRUE(main && helper);
    // Loading Main and Helper is expected to bring their superclass java/lang/Object into the
    // loaded classes too.
    ASSERT_TRUE(FindLoadedClass(info.LoadedClasses(), "java/lang/Object"));

    struct Case {
        TClassData *cls;
        const char *className;
        int line;
    };
    const Case cases[] = {{main, "Main", 4}, {main, "Main", 5}, {main, "Main", 6}, {helper, "Helper", 13}, {helper, "Helper", 14}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // A round trip: the pc must be nonzero, since 0 means no code, and equal the offset the
        // archive text gives for the line. It must map back to the same line and be attributed to
        // the same class both in the class list and among the loaded classes.
        const int32_t pc = ClassLineToPC(*c.cls, c.line);
        EXPECT_NE(pc, 0);
        EXPECT_EQ(uint32_t(pc), javatest::LineOffset(texts[c.className], c.line));
        EXPECT_EQ(ClassPCToLine(*c.cls, pc), c.line);
        EXPECT_EQ(ClassNameByPC(info.ClassList(), pc), c.className);
        EXPECT_EQ(FindLoadedClassByPC(info.LoadedClasses(), pc), c.cls);
    }
    // A line of the second class resolves only through it.
    EXPECT_EQ(ClassLineToPC(*main, 13), 0);

    const int32_t start = FindMethodStartPC(*main, "main", "([Ljava/lang/String;)V");
    EXPECT_EQ(start, ClassLineToPC(*main, 4));
    EXPECT_EQ(ClassNextLinePC(*main, start), ClassLineToPC(*main, 5));
    const TMethodsData *mainMethod = FindMethodByAddress(*main, start);
    ASSERT_TRUE(mainMethod);
    EXPECT_EQ(mainMethod->Name, "main");
    // The end pc lies one past the method's last code byte.
    EXPECT_EQ(ClassMethodEndPC(*main, start), mainMethod->CodeStart + mainMethod->CodeLength);
    EXPECT_EQ(MethodParamsText(*mainMethod), "(String[])");
    EXPECT_EQ(MethodReturnTypeText(*mainMethod), "void");
}

TEST_F(LinkedApp, FindsLocalsAndFieldsOfBothClasses)
{
    TClassData *main = info.LoadClass("Main", false, true);
    TClassData *helper = info.LoadClass("Helper", false, true);
    ASSERT_TRUE(main && helper);
    // Methods are keyed as name, a dot, then the JVM descriptor.
    const std::string mainKey = "main.([Ljava/lang/String;)V";
    const int32_t inLoop = ClassLineToPC(*main, 6);
    for (const char *name : {"helper", "i", "args"}) {
        const TLocalVarData *var = FindLocalVar(*main, name, inLoop);
        ASSERT_TRUE(var) << name;
        // The slot must match the one the archive text records for that method and name.
        EXPECT_EQ(var->Slot, javatest::LocalSlot(texts["Main"], mainKey, name)) << name;
    }
    EXPECT_EQ(VarTypeText(*FindLocalVar(*main, "helper", inLoop)), "Helper");
    // "i" lives in the loop only; "helper" from the line after its declaration.
    EXPECT_EQ(FindLocalVar(*main, "i", ClassLineToPC(*main, 4)), nullptr);
    EXPECT_EQ(FindLocalVar(*main, "helper", ClassLineToPC(*main, 4)), nullptr);
    // With the same pc as both ends of the range, the check is whether i is live at that single
    // point.
    EXPECT_TRUE(IsLocalVarInScope(*main, "i", inLoop, inLoop));

    const int32_t inTwice = ClassLineToPC(*helper, 14);
    const TLocalVarData *result = FindLocalVar(*helper, "result", inTwice);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Slot, javatest::LocalSlot(texts["Helper"], "twice.(I)I", "result"));
    // Local lookup is bound to the class passed in, so Helper's pc finds nothing of main's.
    EXPECT_EQ(FindLocalVar(*main, "result", inTwice), nullptr);

    // factor is found by searching from Helper up its hierarchy, and it is an instance field.
    const TFieldData *factor = FindFieldInHierarchy(info.LoadedClasses(), *helper, "factor");
    ASSERT_TRUE(factor);
    EXPECT_FALSE(factor->AccessFlags & kAccStatic);
    const TFieldData *total = FindFieldBySignature(*main, "total", "I");
    ASSERT_TRUE(total);
    EXPECT_TRUE(total->AccessFlags & kAccStatic);
    // A static field's owning class is found from the field's Index alone.
    EXPECT_EQ(FindClassOfStaticField(info.LoadedClasses(), total->Index), main);
    EXPECT_EQ(FindFieldInHierarchy(info.LoadedClasses(), *helper, "nothing"), nullptr);
}

} // namespace
