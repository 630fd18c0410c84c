// What the linker refuses: one construct per App, each with its one
// "Error:" line, exit code 1 and no binary; control-file faults; damaged
// class files.
#include "LinkerFixture.h"

#include "java/linker/ClassFile.h"

using namespace linktest;

namespace {

// One App per entry: main names the class and its file, source gives its text, and the linker's
// last line must begin with error.
struct Refusal {
    const char *main;
    const char *source;
    const char *error; // the start of the error line
};

// Each source holds one construct the linker refuses. The error names the place: the method and
// source line for a bytecode, the field or method for a data type. Assert fails in <clinit>
// because javac compiles assert into a static initialiser that loads a class literal.
const Refusal kRefusals[] = {
    {"LongLocal", "public class LongLocal { public static void main(String[] a) { long x = 5; x++; System.out.println(\"\" + (int) x); } }",
     "Error: Unsupported bytecode: ldc2_w in LongLocal.main([Ljava/lang/String;)V at LongLocal.java:1"},
    {"DoubleField", "public class DoubleField { static double d; public static void main(String[] a) { } }",
     "Error: Unsupported data type: double in DoubleField.d"},
    {"Lambda", "public class Lambda { public static void main(String[] a) { Runnable r = () -> { }; r.run(); } }",
     "Error: Unsupported bytecode: invokedynamic in Lambda.main([Ljava/lang/String;)V at Lambda.java:1"},
    {"ClassLiteral", "public class ClassLiteral { public static void main(String[] a) { Object o = ClassLiteral.class; } }",
     "Error: Unsupported bytecode: ldc of a class in ClassLiteral.main"},
    {"Assert", "public class Assert { public static void main(String[] a) { assert a != null; } }",
     "Error: Unsupported bytecode: ldc of a class in Assert.<clinit>()V"},
    {"NoRow", "public class NoRow { static native void poke(); public static void main(String[] a) { poke(); } }",
     "Error: Native method without a row: NoRow.poke()V"},
    {"NoMain", "public class NoMain { public static void start(String[] a) { } }",
     "Error: NoMain has no method public static void main(String[] args)"},
    {"EnumValueOf",
     "enum Shade { RED, BLUE }\n"
     "public class EnumValueOf {\n public static void main(String[] a) {\n  Shade s = Shade.valueOf(\"RED\");\n }\n}",
     "Error: Enum valueOf(String) is not supported: Shade.valueOf called in EnumValueOf.main([Ljava/lang/String;)V at EnumValueOf.java:4"},
    {"LongCall", "public class LongCall { static int f(long v) { return 0; } public static void main(String[] a) { } }",
     "Error: Unsupported data type: long in LongCall.f(J)I"},
};

class Refusals : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        app_ = new JavaApp;
        std::map<QString, QString> sources;
        // All Apps share one folder and a single javac run; each case then links only its own main
        // class.
        for (const Refusal &r : kRefusals)
            sources[QString(r.main) + ".java"] = r.source;
        // A 16384-byte string literal.
        sources["LongText.java"] = "public class LongText { public static void main(String[] a) { System.out.println(\""
                                   + QString(16384, 'x') + "\"); } }";
        ASSERT_TRUE(app_->Compile(sources)) << app_->javacOutput.toStdString();
    }
    static void TearDownTestSuite() { delete app_; }
    static JavaApp *app_;
};
JavaApp *Refusals::app_ = nullptr;

TEST_F(Refusals, EachConstructGivesItsErrorLineAndNoBinary)
{
    // LongText is added only here, with a null source, because its text is built in
    // SetUpTestSuite. Its 16384 bytes are one over the 16383 limit.
    std::vector<Refusal> cases(std::begin(kRefusals), std::end(kRefusals));
    cases.push_back({"LongText", nullptr, "Error: String constant of 16384 bytes is over 16383 in LongText"});
    for (const Refusal &r : cases) {
        SCOPED_TRACE(r.main);
        // An old binary from an earlier build goes as well.
        app_->WriteText(std::string(r.main) + ".bin", "old");
        const LinkOutcome out = app_->Link(r.main);
        EXPECT_EQ(out.exitCode, 1);
        // Matching only a prefix lets an expected text leave out the rest, such as ClassLiteral's
        // method descriptor.
        EXPECT_EQ(LastLine(out.output).rfind(r.error, 0), 0u) << out.output;
        int errors = 0;
        // Counts every "Error:" in the output, so a refusal must report exactly one error and not
        // a chain of them.
        for (size_t p = out.output.find("Error:"); p != std::string::npos; p = out.output.find("Error:", p + 1))
            ++errors;
        EXPECT_EQ(errors, 1);
        // The stale .bin written above must be deleted, not merely left as it was.
        EXPECT_FALSE(app_->Exists(std::string(r.main) + ".bin"));
    }
}

// A main class without a method main as Java starts it is named as its
// source names it, package and all, with the method it lacks.
TEST(LinkerMessages, AMainClassWithoutMainIsNamedInJavaWords)
{
    JavaApp app;
    // Motor's main is not static, and Plain's takes a String rather than String[]. Both compile,
    // but neither is an entry point Java would start.
    ASSERT_TRUE(app.Compile({{"Motor.java", "package demo;\npublic class Motor { public void main(String[] a) { } }"},
                             {"Plain.java", "public class Plain { public static void main(String a) { } }"}}))
        << app.javacOutput.toStdString();
    const struct {
        const char *main;
        const char *error;
    } cases[] = {
        {"demo.Motor", "Error: demo.Motor has no method public static void main(String[] args)"},
        {"Plain", "Error: Plain has no method public static void main(String[] args)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.main);
        const LinkOutcome out = app.Link(c.main);
        EXPECT_EQ(out.exitCode, 1);
        // Compared in full, not by prefix, so the class must be named with its package and nothing
        // may follow the message.
        EXPECT_EQ(LastLine(out.output), c.error) << out.output;
    }
}

TEST(LinkerControl, FaultsGiveExitCodeTwo)
{
    JavaApp app;
    ASSERT_TRUE(app.Compile({{"Hello.java", "public class Hello { public static void main(String[] a) { } }"}}));
    // Each case breaks exactly one thing in the arguments or the control file of an App that
    // otherwise links.
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::map<std::string, std::string> changes;
    } cases[] = {
        {"no -f", {"-d"}, {}},
        {"unknown argument", {"-x", "-f"}, {}},
        {"AppDesc differs", {"-f"}, {{"AppDesc", "Other"}}},
        {"no class path", {"-f"}, {{"LinkClassPath", "<drop>"}}},
        {"memory model", {"-f"}, {{"MemoryModel", "BANKED"}}},
        {"byte order", {"-f"}, {{"ByteOrdering", "MSB"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const LinkOutcome out = app.Link("Hello", c.args, c.changes);
        // Control faults exit with 2, while refused code exits with 1.
        EXPECT_EQ(out.exitCode, 2);
        // The output must begin with the error, so nothing is printed before the fault is
        // reported.
        EXPECT_EQ(out.output.rfind("Error: ", 0), 0u) << out.output;
        EXPECT_TRUE(out.image.empty());
    }
    // A main class name that is no class name never reaches the file system.
    std::ostringstream text;
    // ../x is not a valid class name and Missing names no class; neither has a control file
    // written for it.
    EXPECT_EQ(vylalink::RunLinker({"-f", "../x"}, app.dir.path().toStdString(), text), 2);
    EXPECT_EQ(vylalink::RunLinker({"-f", "Missing"}, app.dir.path().toStdString(), text), 2);
    // The same App links with a good control file; quiet mode leaves only the last line.
    const LinkOutcome good = app.Link("Hello", {"-f"}, {{"QuietMode", "Y"}});
    EXPECT_EQ(good.exitCode, 0) << good.output;
    // The only newline is the last character, so quiet output is a single line.
    EXPECT_EQ(good.output.find('\n'), good.output.size() - 1) << good.output;
    EXPECT_FALSE(app.Exists("Hello.debug")); // DebugFile=N without -d
}

TEST(LinkerControl, EnumSwitchWithoutValueOfLinks)
{
    JavaApp app;
    ASSERT_TRUE(app.Compile({{"Sw.java", "enum Tone { LOW, HIGH }\n"
                                         "public class Sw { public static void main(String[] a) {\n"
                                         "  Tone t = Tone.values()[1];\n"
                                         "  switch (t) { case LOW: System.out.println(\"low\"); break; case HIGH: System.out.println(\"high\"); }\n"
                                         "} }"}}));
    // An enum switch together with values() must link, unlike the valueOf(String) call refused
    // above.
    const LinkOutcome out = app.Link("Sw");
    EXPECT_EQ(out.exitCode, 0) << out.output;
    EXPECT_FALSE(out.image.empty());
}

// Every truncation of a real class file is refused as a bad class file,
// by the parser and by a whole link, without a crash.
TEST(LinkerBadInput, TruncatedClassFilesAreRefused)
{
    JavaApp app;
    ASSERT_TRUE(app.Compile({{"Cut.java", "public class Cut { static int n = 3; int[] a = {1, 2};\n"
                                          " public static void main(String[] x) { for (int i = 0; i < n; i++) System.out.println(\"c\" + i); } }"}}));
    // The compiled class is read back whole and serves as the source of every cut below.
    const std::vector<uint8_t> whole = app.ReadBytes("bin/Cut.class");
    ASSERT_GT(whole.size(), 100u);
    EXPECT_NO_THROW(vylalink::ParseClassFile(whole.data(), whole.size(), "Cut"));
    // Every prefix, from 0 bytes to one byte short of the whole, must throw EBadClassFile rather
    // than crash or read past the end.
    for (size_t n = 0; n < whole.size(); ++n)
        EXPECT_THROW(vylalink::ParseClassFile(whole.data(), n, "Cut"), vylalink::EBadClassFile) << n;
    // A damaged pool index and a damaged code length as well.
    for (size_t at : {size_t(9), size_t(whole.size() / 2), whole.size() - 3}) {
        std::vector<uint8_t> bad = whole;
        // Flips all bits of one byte; offset 9 falls inside the constant pool count of the class
        // file format.
        bad[at] ^= 0xFF;
        // Either a successful parse or EBadClassFile passes; any other exception escapes and fails
        // the test.
        try {
            vylalink::ParseClassFile(bad.data(), bad.size(), "Cut");
        } catch (const vylalink::EBadClassFile &) {
        }
    }
    for (size_t n : {size_t(0), size_t(10), whole.size() / 3, whole.size() - 1}) {
        SCOPED_TRACE(n);
        // Overwrites the compiled class in bin, the folder that the control file's class path
        // reaches.
        app.WriteText("bin/Cut.class", std::string(whole.begin(), whole.begin() + long(n)));
        const LinkOutcome out = app.Link("Cut");
        EXPECT_EQ(out.exitCode, 1);
        // Compared in full: the bad file is named by its class, with the same text for every cut
        // length, including zero.
        EXPECT_EQ(LastLine(out.output), "Error: Bad class file Cut");
        EXPECT_FALSE(app.Exists("Cut.bin"));
    }
}

} // namespace
