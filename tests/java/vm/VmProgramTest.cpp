// Programs compiled with javac and linked by our linker, run on the VM; what
// they compute comes back through Probe and the console.
#include "tests/java/vm/VmFixture.h"

#include <cmath>

using namespace vmtest;

namespace {

// Builds a program from one main source plus optional extra files and links it through the
// fixture's VmApp. The main source is stored under "<mainClass>.java" and replaces any entry of
// that name in `more`. A link error fails the test, but the image is still returned.
class VmProgram : public ::testing::Test {
protected:
    std::vector<uint8_t> Build(const QString &mainSource, const std::string &mainClass = "App",
                               const std::map<QString, QString> &more = {})
    {
        std::map<QString, QString> sources = more;
        sources[QString::fromStdString(mainClass) + ".java"] = mainSource;
        Linked l = app.Build(sources, mainClass);
        EXPECT_EQ(l.error, "");
        // The linker map is kept so tests can look up method offsets after Build.
        map = l.map;
        return l.image;
    }
    VmApp app;
    std::string map;
};

// A 64 KiB heap with 700 handles and an intern size of 101. Tests that need to run out of frames
// or heap quickly use these options.
RunOptions SmallHeap()
{
    RunOptions o;
    o.heapSize = 0x10000;
    o.handles = 700;
    o.intern = 101;
    return o;
}

// The eight hex digits of a class record's offset in the linker's map.
std::string ClassOffset(const std::string &map, const std::string &name)
{
    // A matching map line starts with "Class  0x" (9 characters) and has 8 hex digits at columns
    // 9–16, then " name (" from column 17. For "Class  0x0000ABCD App (…", the name "App" returns
    // "0000ABCD". The trailing " (" keeps "App" from matching a longer name, and an absent class
    // gives an empty string.
    std::istringstream in(map);
    std::string line;
    const std::string tail = " " + name + " (";
    while (std::getline(in, line))
        if (line.rfind("Class  0x", 0) == 0 && line.compare(17, tail.size(), tail) == 0)
            return line.substr(9, 8);
    return {};
}

// These are the two notices a run prints before main's own output; tests append the ending they
// expect.
const char *kEnded = "Notify - Initialising VM\r\nNotify - Starting Java app\r\n";

} // namespace

TEST_F(VmProgram, IntegerArithmeticMatchesTheTable)
{
    // Every operand goes through Probe.get, so javac cannot fold the expressions at compile time
    // and the VM's own instructions compute them.
    const auto image = Build(R"(
public class App {
    static int id(int v) { return Probe.get(v); }
    public static void main(String[] args) {
        int min = id(Integer.MIN_VALUE), m1 = id(-1), seven = id(7), two = id(2);
        Probe.put(min / m1);
        Probe.put(min % m1);
        Probe.put(seven / two);
        Probe.put(-seven / two);
        Probe.put(-seven % two);
        Probe.put(min - 1);
        Probe.put(-min);
        Probe.put(min * m1 * 3);
        Probe.put(id(1) << id(33));
        Probe.put(id(-16) >> id(33));
        Probe.put(id(-16) >>> id(33));
        Probe.put((byte) id(200));
        Probe.put((char) id(-1));
        Probe.put((short) id(70000));
        int i = id(5);
        i += 1000;
        Probe.put(i);
        Probe.put(id(0x0F0F) & id(0x00FF));
        Probe.put(id(0x0F00) | id(0x00F0));
        Probe.put(id(0x0FF0) ^ id(0x00FF));
        try {
            Probe.put(seven / id(0));
        } catch (ArithmeticException e) {
            Probe.put(-8);
        }
    }
}
)");
    const RunResult r = RunVm(image);
    EXPECT_EQ(r.console, std::string(kEnded) + "\r\nProgram has ended\r\n");
    // MIN/-1 wraps to MIN and MIN%-1 is 0. 7/2 is 3, -7/2 truncates to -3, and -7%2 takes the
    // dividend's sign, -1. Shift counts use only the low five bits, so 33 acts as 1: 1<<33 is 2,
    // -16>>33 is -8, and -16>>>33 is 0x7FFFFFF8 = 2147483640. The narrowing casts give (byte)200 =
    // -56, (char)-1 = 65535 and (short)70000 = 70000-65536 = 4464.
    const std::vector<int32_t> want = {INT32_MIN, 0, 3, -3, -1, INT32_MAX, INT32_MIN, INT32_MIN, 2, -8, 2147483640,
                                       -56, 65535, 4464, 1005, 0x000F, 0x0FF0, 0x0F0F, -8};
    EXPECT_EQ(r.values, want);
}

TEST_F(VmProgram, FloatArithmeticAndConversions)
{
    // f() wraps each constant so that javac cannot fold the float expressions.
    const auto image = Build(R"(
public class App {
    static float f(float v) { return v; }
    static void bits(float v) { Probe.putF(v); }
    public static void main(String[] args) {
        bits(f(1f) / f(0f));
        bits(f(-1f) / f(0f));
        bits(f(0f) / f(0f));
        bits(f(5.5f) % f(2f));
        bits(f(7f) % f(0.4f));
        bits(f(1e30f) % f(3f));
        bits(f(1.5f) * f(-2f) + f(0.25f));
        bits(-f(2f));
        Probe.put((int) f(3.0e9f));
        Probe.put((int) f(1e30f));
        Probe.put((int) f(1f / f(0f)));
        Probe.put((int) f(-1f / f(0f)));
        Probe.put((int) f(-7.9f));
        Probe.put((int) (f(0f) * f(1f / f(0f))));
        Probe.put(f(Float.NaN) < f(1f) ? 1 : 0);
        Probe.put(f(Float.NaN) > f(1f) ? 1 : 0);
        Probe.put(f(2f) > f(1f) ? 1 : 0);
        bits((float) Probe.get(16777217));
    }
}
)");
    const RunResult r = RunVm(image);
    ASSERT_EQ(r.values.size(), 18u) << r.console;
    EXPECT_EQ(AsFloat(r.values[0]), INFINITY);
    EXPECT_EQ(AsFloat(r.values[1]), -INFINITY);
    EXPECT_EQ(AsFloat(r.values[2]), INFINITY); // the controller's 0/0
    EXPECT_EQ(AsFloat(r.values[3]), 1.0f);
    EXPECT_TRUE(std::isnan(AsFloat(r.values[4])));
    // The expected remainder is computed with fmod in double and then narrowed to float.
    EXPECT_EQ(AsFloat(r.values[5]), float(std::fmod(double(1e30f), 3.0)));
    EXPECT_EQ(AsFloat(r.values[6]), -2.75f);
    EXPECT_EQ(AsFloat(r.values[7]), -2.0f);
    // The table expects 3.0e9 to wrap to 3000000000 - 2^32 = -1294967296. 1e30 and +∞ give -1, -∞
    // gives 0, -7.9 truncates to -7, and 0·∞ gives 0.
    const std::vector<int32_t> ints(r.values.begin() + 8, r.values.begin() + 14);
    EXPECT_EQ(ints, (std::vector<int32_t>{-1294967296, -1, -1, 0, -7, 0}));
    // Comparisons with NaN are false both ways, so the first two are 0; 2 > 1 gives 1.
    EXPECT_EQ(std::vector<int32_t>(r.values.begin() + 14, r.values.begin() + 17), (std::vector<int32_t>{0, 0, 1}));
    // 16777217 is 2^24 + 1, which a float cannot hold, so the int-to-float conversion rounds it to
    // 16777216.
    EXPECT_EQ(AsFloat(r.values[17]), 16777216.0f);
}

TEST_F(VmProgram, ArraysStringsSwitchesAndTypes)
{
    const auto image = Build(R"(
interface Shape { int area(); }
class Square implements Shape { int s; Square(int s) { this.s = s; } public int area() { return s * s; } }
class Cube extends Square { Cube(int s) { super(s); } public int area() { return 6 * s * s; } }
public class App {
    static int sw(int v) {
        switch (v) { case 1: return 10; case 2: return 20; case 3: return 30; case 4: return 40; default: return -1; }
    }
    static int lk(int v) {
        switch (v) { case -100: return 1; case 7: return 2; case 100000: return 3; default: return 0; }
    }
    static int counter;
    static synchronized void bump() { counter++; }
    synchronized int twice(int v) { return v * 2; }
    public static void main(String[] args) {
        char[] c = new char[3];
        c[0] = (char) Probe.get(200);
        c[1] = (char) Probe.get(0x1234);
        Probe.put(c[0]);
        Probe.put(c[1]);
        Probe.put(c.length);
        byte[] b = { (byte) 0x80, 1 };
        Probe.put(b[0]);
        short[] s = { (short) 0x8001 };
        Probe.put(s[0]);
        int[][][] cube = new int[2][3][4];
        cube[1][2][3] = 42;
        Probe.put(cube.length * 100 + cube[1].length * 10 + cube[1][2].length);
        Probe.put(cube[1][2][3]);
        Probe.put(sw(Probe.get(3)) + sw(Probe.get(9)));
        Probe.put(lk(Probe.get(100000)) * 10 + lk(Probe.get(-100)));
        String x = "same", y = "same";
        Probe.put(x == y ? 1 : 0);
        Object sq = new Cube(2);
        Probe.put(((Shape) sq).area());
        Probe.put(sq instanceof Shape ? 1 : 0);
        Probe.put(sq instanceof Square ? 1 : 0);
        Object arr = new Square[1];
        Probe.put(arr instanceof Object[] ? 1 : 0);
        Probe.put(arr instanceof Shape[] ? 1 : 0);
        Probe.put(arr instanceof Cube[] ? 1 : 0);
        Probe.put(arr instanceof Cloneable ? 1 : 0);
        Object ints = new int[1];
        Probe.put(ints instanceof int[] ? 1 : 0);
        Probe.put(ints instanceof Object[] ? 1 : 0);
        try {
            Shape bad = (Shape) (Object) "text";
            Probe.put(bad.area());
        } catch (ClassCastException e) {
            Probe.put(-9);
        }
        bump();
        bump();
        Probe.put(counter);
        Probe.put(new App().twice(21));
        try {
            int[] neg = new int[Probe.get(-1)];
            Probe.put(neg.length);
        } catch (NegativeArraySizeException e) {
            Probe.put(-10);
        }
        try {
            c[3] = 'x';
        } catch (ArrayIndexOutOfBoundsException e) {
            Probe.put(-6);
        }
    }
}
)");
    const RunResult r = RunVm(image);
    // Some of the expected values, traced: (byte)0x80 is -128, (short)0x8001 is -32767, and the
    // cube's dimensions give 2·100+3·10+4 = 234. sw(3)+sw(9) = 30-1 = 29, and
    // lk(100000)·10+lk(-100) = 31. Cube(2).area() is 6·2·2 = 24. A Square[] counts as Object[],
    // Shape[] and Cloneable but not Cube[], and an int[] is not an Object[]. The bad cast,
    // negative size and index 3 give -9, -10 and -6.
    const std::vector<int32_t> want = {200, 0x34, 3, -128, -32767, 234, 42, 29, 31, 1, 24, 1, 1, 1, 1, 0, 1,
                                       1, 0, -9, 2, 42, -10, -6};
    EXPECT_EQ(r.values, want) << r.console;
    EXPECT_EQ(r.end, simvm::kNormalEnd);
}

TEST_F(VmProgram, ExceptionsCaughtAndUncaught)
{
    // Each body is pasted into main in place of %1. The case then expects what is recorded and the
    // console line that follows the two start notices.
    struct Case {
        const char *name;
        const char *body;
        std::vector<int32_t> values;
        const char *endLine;
    };
    const Case cases[] = {
        {"caught null", "Object o = null; try { o.hashCode(); } catch (NullPointerException e) { Probe.put(5); } Probe.put(6);",
         {5, 6}, "\r\nProgram has ended\r\n"},
        {"uncaught null", "int[] a = null; Probe.put(1); Probe.put(a.length);", {1},
         "Exception: 0x05: 0x00 - Null pointer\r\nStack trace:\r\n"},
        {"own throw", "Probe.put(1); throw new IllegalStateException();", {1},
         "Exception: 0x01: 0x36 - Unhandled excep. (class 0x%C)\r\nStack trace:\r\n"},
        {"finally runs", "try { try { throw new RuntimeException(); } finally { Probe.put(7); } } catch (RuntimeException e) { Probe.put(8); }",
         {7, 8}, "\r\nProgram has ended\r\n"},
        {"missing native", "Probe.put(1); Probe.absent(); Probe.put(2);", {1},
         "Exception: 0x0C: 0x00 - Native function not supported in simulator mode\r\n"},
    };
    for (const Case &c : cases) {
        // Each case builds with its own VmApp rather than the fixture's one.
        VmApp local;
        const QString source = QStringLiteral("public class App { public static void main(String[] args) { %1 } }")
                                   .arg(QString::fromUtf8(c.body));
        Linked l = local.Build({{QStringLiteral("App.java"), source}}, "App");
        ASSERT_EQ(l.error, "") << c.name;
        const RunResult r = RunVm(l.image);
        EXPECT_EQ(r.values, c.values) << c.name;
        std::string endLine = c.endLine;
        // The uncaught-throw report names the class record by its offset, so %C is filled in from
        // this build's map.
        if (const size_t at = endLine.find("%C"); at != std::string::npos)
            endLine.replace(at, 2, ClassOffset(l.map, "java/lang/IllegalStateException"));
        // The end line is searched for rather than compared, since a stack trace may follow it.
        EXPECT_NE(r.console.find(std::string(kEnded) + endLine), std::string::npos) << c.name << "\n" << r.console;
    }
}

// Every class is initialised when the program starts, before main, in the
// class table's order: a static initialiser that throws ends the program
// before main prints anything, though main never uses that class (the Java
// help says so; a desktop Java would throw at the class's first use).
TEST_F(VmProgram, AStaticInitialiserThatThrowsEndsTheProgramBeforeMain)
{
    // main refers to Late only under args.length > 5, which never holds here because no arguments
    // are passed. Late's initialiser still runs, records 7 and throws.
    const auto image = Build(R"(
public class App {
    public static void main(String[] args) {
        Probe.put(1);
        if (args.length > 5)
            Probe.put(Late.value);
        Probe.put(2);
    }
}
)",
                             "App",
                             {{QStringLiteral("Late.java"), QStringLiteral("class Late {\n"
                                                                           "    static int value = compute();\n"
                                                                           "    static int compute() {\n"
                                                                           "        Probe.put(7);\n"
                                                                           "        throw new IllegalStateException(\"init\");\n"
                                                                           "    }\n"
                                                                           "}\n")}});
    const RunResult r = RunVm(image);
    EXPECT_EQ(r.values, std::vector<int32_t>{7}) << r.console;
    EXPECT_EQ(r.end, jimage::EndCode(jimage::Error::Unhandled)) << r.console;
    // The missing "Starting Java app" notice shows that the initialiser ended the run before main
    // was entered.
    EXPECT_EQ(r.console.find("Starting Java app"), std::string::npos) << r.console;
    EXPECT_NE(r.console.find("Unhandled excep."), std::string::npos) << r.console;
}

// Two answers the device gives on purpose where a desktop Java differs, as
// the Java help lists them: an array copy of nothing succeeds whatever its
// arguments, and a String folds the case of a-z alone while Character
// knows the Latin-1 letters.
TEST_F(VmProgram, TheHelpsDeviceDifferencesInArrayCopyAndStringCase)
{
    // Every copy has length 0, so each call must record 1: with null arrays, out-of-range
    // positions, a String as source and mismatched element types alike.
    const auto image = Build(R"(
public class App {
    static void copies(Object src, int srcPos, Object dst, int dstPos) {
        try { System.arraycopy(src, srcPos, dst, dstPos, 0); Probe.put(1); } catch (RuntimeException e) { Probe.put(0); }
    }
    public static void main(String[] args) {
        copies(null, 0, null, 0);
        copies(new int[1], 5, new int[1], -1);
        copies("no array", 0, new byte[2], 0);
        copies(new int[2], 0, new float[2], 0);
        String e = "\u00e9t\u00e9";
        Probe.put(e.toUpperCase().equals("\u00c9T\u00c9") ? 2 : e.toUpperCase().equals("\u00e9T\u00e9") ? 1 : 0);
        Probe.put(e.equalsIgnoreCase("\u00c9t\u00c9") ? 1 : 0);
        Probe.put(e.regionMatches(true, 0, "\u00c9T", 0, "\u00c9T".length()) ? 1 : 0);
        Probe.put("Tee".equalsIgnoreCase("tEE") ? 1 : 0);
        Probe.put(Character.toUpperCase('\u00e9'));
        Probe.put(Character.toLowerCase('\u00c9'));
        Probe.put(Character.isLetter('\u00e9') ? 1 : 0);
    }
}
)");
    const RunResult r = RunVm(image);
    // The é-string upper-cases to "éTé", giving 1. The case-blind comparisons involving É fail (0,
    // 0) while the ASCII one passes (1). Character maps é to 0xC9 and É to 0xE9 and counts é as a
    // letter.
    EXPECT_EQ(r.values, (std::vector<int32_t>{1, 1, 1, 1, 1, 0, 0, 1, 0xC9, 0xE9, 1})) << r.console;
    EXPECT_EQ(r.end, simvm::kNormalEnd) << r.console;
}

// The VM raises its own exceptions as one object per kind, as the Java
// help says: a raise hands out the same object again, without the cause
// and the suppressed exceptions of the last raise, also to a handler still
// holding it; the object ignores being added to its own suppressed ones, so
// a try-with-resources whose body and close raise one kind passes the
// body's exception on. A throwable made with new refuses itself.
TEST_F(VmProgram, TheHelpsDeviceDifferenceInTheVmsOwnExceptions)
{
    const auto image = Build(R"(
public class App {
    static Object none;
    static void npe() { none.hashCode(); }
    static class Shut implements AutoCloseable {
        public void close() { npe(); }
    }
    public static void main(String[] args) {
        RuntimeException first = new RuntimeException("first"), second = new RuntimeException("second");
        NullPointerException a = null, b = null;
        try { npe(); } catch (NullPointerException e) { a = e; }
        try { npe(); } catch (NullPointerException e) { b = e; }
        Probe.put(a == b ? 1 : 0);
        try (Shut s = new Shut()) {
            npe();
            Probe.put(-1);
        } catch (RuntimeException e) {
            Probe.put(e == a ? 1 : 0);
            Probe.put(e.getSuppressed().length);
        }
        try { a.addSuppressed(a); Probe.put(a.getSuppressed().length); } catch (IllegalArgumentException e) { Probe.put(-2); }
        try { npe(); } catch (NullPointerException e) {
            e.initCause(first);
            e.addSuppressed(second);
            try { npe(); } catch (NullPointerException again) { Probe.put(again == e ? 1 : 0); }
            Probe.put(e.getCause() == null ? 1 : 0);
            Probe.put(e.getSuppressed().length);
            e.initCause(second);
            Probe.put(e.getCause() == second ? 1 : 0);
        }
        NullPointerException made = new NullPointerException("made");
        try { made.addSuppressed(made); Probe.put(-3); } catch (IllegalArgumentException e) { Probe.put(3); }
        Probe.put(9);
    }
}
)");
    const RunResult r = RunVm(image);
    // Traced in order: both caught NullPointerExceptions are one object (1). The
    // try-with-resources passes on that same object (1) with no suppressed ones (0). Adding it to
    // its own suppressed list is ignored (0). A second raise hands back the same object (1) with
    // its cause cleared (1) and no suppressed ones (0), after which initCause is accepted again
    // (1). A NullPointerException made with new throws on self-suppression (3), and main ends (9).
    EXPECT_EQ(r.values, (std::vector<int32_t>{1, 1, 0, 0, 1, 1, 0, 1, 3, 9})) << r.console;
    EXPECT_EQ(r.end, simvm::kNormalEnd) << r.console;
}

// An exception the program (or the library) throws and no handler takes
// names its class record and its message on the report's first line; the
// VM's own exceptions keep their line, which their kind names already.
TEST_F(VmProgram, AnUncaughtThrownExceptionNamesItsClassAndMessage)
{
    const std::string longText(300, 'x');
    struct Case {
        const char *name;
        const char *body;
        const char *firstLine; // %C: the class record of `thrownClass`
        const char *thrownClass;
    };
    // CR, LF and tab in a message become spaces, so "one\r\ntwo\tend" shows as "one  two end". The
    // 300-character message is cut to 200 characters plus "...". After a caught null pointer, the
    // later uncaught throw keeps the null-pointer kind but adds its class and message. The VM's
    // own exception, even when rethrown, has no class part.
    const Case cases[] = {
        {"with a message", "throw new IllegalStateException(\"bad state\");",
         "Exception: 0x01: 0x36 - Unhandled excep. (class 0x%C: bad state)", "java/lang/IllegalStateException"},
        {"without a message", "throw new IllegalStateException();",
         "Exception: 0x01: 0x36 - Unhandled excep. (class 0x%C)", "java/lang/IllegalStateException"},
        {"an empty message", "throw new RuntimeException(\"\");",
         "Exception: 0x01: 0x36 - Unhandled excep. (class 0x%C: )", "java/lang/RuntimeException"},
        {"the program's own class", "throw new Oops(\"one\\r\\ntwo\\tend\");",
         "Exception: 0x01: 0x36 - Unhandled excep. (class 0x%C: one  two end)", "Oops"},
        {"the library's throw", "new String(new char[2], 1, 5);",
         "Exception: 0x01: 0x36 - Unhandled excep. (class 0x%C: String index out of range)",
         "java/lang/StringIndexOutOfBoundsException"},
        {"a long message", "throw new Oops(Oops.text(300));",
         "Exception: 0x01: 0x36 - Unhandled excep. (class 0x%C: LONG...)", "Oops"},
        {"after a caught null", "try { Object o = null; o.hashCode(); } catch (NullPointerException e) { } throw new Oops(\"late\");",
         "Exception: 0x05: 0x00 - Null pointer (class 0x%C: late)", "Oops"},
        {"the VM's own", "int[] a = null; Probe.put(a.length);", "Exception: 0x05: 0x00 - Null pointer", nullptr},
        {"the VM's own thrown again", "try { int[] a = null; Probe.put(a.length); } catch (NullPointerException e) { throw e; }",
         "Exception: 0x05: 0x00 - Null pointer", nullptr},
    };
    const QString oops = QStringLiteral(
        "class Oops extends RuntimeException {\n"
        "    Oops(String m) { super(m); }\n"
        "    static String text(int n) { char[] c = new char[n]; for (int i = 0; i < n; ++i) c[i] = 'x'; return new String(c); }\n"
        "}\n");
    for (const Case &c : cases) {
        VmApp local;
        const QString source = QStringLiteral("public class App { public static void main(String[] args) { %1 } }")
                                   .arg(QString::fromUtf8(c.body));
        // Every case also links the Oops class, whether or not its body uses it.
        Linked l = local.Build({{QStringLiteral("App.java"), source}, {QStringLiteral("Oops.java"), oops}}, "App");
        ASSERT_EQ(l.error, "") << c.name;
        const RunResult r = RunVm(l.image);
        std::string line = c.firstLine;
        if (c.thrownClass) {
            const std::string offset = ClassOffset(l.map, c.thrownClass);
            ASSERT_FALSE(offset.empty()) << c.name;
            line.replace(line.find("%C"), 2, offset);
        }
        // LONG stands for the 200 characters of the cut message.
        if (const size_t at = line.find("LONG"); at != std::string::npos)
            line.replace(at, 4, std::string(200, 'x'));
        // The first line must be followed at once by the stack-trace heading and the start of a
        // method line.
        EXPECT_NE(r.console.find(std::string(kEnded) + line + "\r\nStack trace:\r\nMethod: 0x"), std::string::npos)
            << c.name << "\n" << r.console;
    }
}

TEST_F(VmProgram, StackTraceLinesNameTheThrowingMethod)
{
    const auto image = Build(R"(
public class App {
    static void deeper(int n) { if (n == 0) { Object o = null; o.hashCode(); } deeper(n - 1); }
    public static void main(String[] args) { deeper(20); }
}
)");
    const RunResult r = RunVm(image);
    // The offset is formatted as eight uppercase hex digits, the way a stack-trace line shows the
    // method.
    const uint32_t deeper = MethodOffset(map, "App.deeper(I)V");
    ASSERT_NE(deeper, 0u);
    char line[64];
    std::snprintf(line, sizeof line, "Method: 0x%08X   PC: 0x", deeper);
    size_t count = 0;
    // Each occurrence of the method's line is one frame of deeper. The recursion has 21 such
    // frames, but only 8 are expected in the report.
    for (size_t at = r.console.find(line); at != std::string::npos; at = r.console.find(line, at + 1))
        ++count;
    EXPECT_EQ(count, 8u) << r.console; // the 8 innermost frames of the recursion
    EXPECT_EQ(r.end, 0x0500);
}

TEST_F(VmProgram, RecursionWithoutFramesEndsWithNoFrames)
{
    const auto image = Build(R"(
public class App {
    static int down(int n) { return n == 0 ? 0 : 1 + down(n - 1); }
    public static void main(String[] args) { Probe.put(down(50)); Probe.put(down(100000)); }
}
)");
    // With SmallHeap, down(50) completes and records 50. down(100000) runs out of frames before it
    // can record anything.
    const RunResult r = RunVm(image, SmallHeap());
    EXPECT_EQ(r.values, (std::vector<int32_t>{50}));
    EXPECT_NE(r.console.find("Exception: 0x02: 0x53 - No frames\r\n"), std::string::npos) << r.console;
}

TEST_F(VmProgram, CollectorKeepsLinkedStructuresThroughCompaction)
{
    // Each of the 200 nodes adds value i and pad[0] = i, so the sum is 2·(0+…+199) = 39800. The
    // arrays of varying size, along with the garbage between nodes, make the collector move
    // objects. The list is summed after the build, after 300 more garbage arrays, and after the
    // huge request fails with a caught OutOfMemoryError (-81).
    const auto image = Build(R"(
public class App {
    static class Node { int value; Node next; int[] pad; }
    static int sum(Node n) { int s = 0; while (n != null) { s += n.value + n.pad[0]; n = n.next; } return s; }
    public static void main(String[] args) {
        Node head = null;
        for (int i = 0; i < 200; i++) {
            Node n = new Node();
            n.value = i;
            n.pad = new int[1 + i % 7];
            n.pad[0] = i;
            n.next = head;
            head = n;
            int[] garbage = new int[50 + i % 13];
            garbage[0] = i;
        }
        Probe.put(sum(head));
        for (int round = 0; round < 300; round++) {
            int[] garbage = new int[100 + round % 17];
            garbage[1] = round;
        }
        Probe.put(sum(head));
        try {
            int[] huge = new int[Probe.get(1000000)];
            Probe.put(huge.length);
        } catch (OutOfMemoryError e) {
            Probe.put(-81);
        }
        Probe.put(sum(head));
    }
}
)");
    const RunResult r = RunVm(image, SmallHeap());
    const int32_t expected = 2 * (199 * 200 / 2);
    EXPECT_EQ(r.values, (std::vector<int32_t>{expected, expected, -81, expected})) << r.console;
    // More than two collections must have happened, so the unchanged sums show the list survived
    // being moved.
    EXPECT_GT(r.collections, 2u);
    EXPECT_EQ(r.end, simvm::kNormalEnd) << r.console;
}

// Thousands of live objects among many short-lived ones of mixed sizes,
// with most of the heap given to handles: every collection finds little
// room, and the live objects come through each one whole.
TEST_F(VmProgram, ChurnNearAFullHeapKeepsTheLiveObjects)
{
    const auto image = Build(R"(
public class App {
    static class Node { int value; Node next; }
    public static void main(String[] args) {
        Object[] keep = new Object[9000];
        for (int i = 0; i < keep.length; i++) {
            if (i % 3 == 0) { int[] a = new int[4]; a[3] = i; keep[i] = a; }
            else { Node n = new Node(); n.value = i; n.next = i % 3 == 2 ? (Node) keep[i - 1] : null; keep[i] = n; }
        }
        StringBuilder text = new StringBuilder();
        for (int i = 0; i < 60000; i++) {
            if ((i & 1) == 0) { int[] x = new int[1 + (i & 7)]; x[0] = i; }
            else { Node n = new Node(); n.value = i; }
            if (i % 1000 == 0) text.append('x');
        }
        int sum = 0;
        for (int i = 0; i < keep.length; i++)
            sum += keep[i] instanceof int[] ? ((int[]) keep[i])[3] : ((Node) keep[i]).value + (((Node) keep[i]).next == null ? 0 : ((Node) keep[i]).next.value);
        Probe.put(sum);
        Probe.put(text.length());
    }
}
)");
    // This heap of 0xC8000 bytes with 60000 handles leaves little room for objects, so collections
    // come often.
    RunOptions o;
    o.heapSize = 0xC8000;
    o.handles = 60000;
    const RunResult r = RunVm(image, o);
    // This mirrors the Java sum. Indices divisible by 3 hold an array with a[3] = i, and those ≡1
    // hold a node with value i and no next. Those ≡2 hold value i plus the previous node's i-1.
    // Appending once per 1000 of 60000 iterations gives a length of 60.
    int32_t want = 0;
    for (int32_t i = 0; i < 9000; ++i)
        want += i % 3 == 0 ? i : i % 3 == 1 ? i : i + (i - 1);
    EXPECT_EQ(r.values, (std::vector<int32_t>{want, 60})) << r.console;
    EXPECT_GT(r.collections, 10u);
    EXPECT_EQ(r.end, simvm::kNormalEnd) << r.console;
}

// A block freed by a native (a buffer that grows lets its old array go) or
// by the collector is taken by the next request of its size, also after
// requests that found no free block made the heap remember a smaller size:
// the free memory stays as it was.
TEST_F(VmProgram, AFreedBlockIsTakenByTheNextRequestOfItsSize)
{
    // The 41st append makes the buffer give up its 40-char array. A new char[40] then takes that
    // block, so free memory does not change (0). The same holds for an int[30] freed by
    // System.gc() and requested again (0). The last value is 41 + 40 + 30 = 111.
    const auto image = Build(R"(
public class App {
    public static void main(String[] args) {
        StringBuffer text = new StringBuffer(40);
        for (int i = 0; i < 41; i++)
            text.append('a');
        int free = System.freeMemory();
        char[] same = new char[40];
        Probe.put(free - System.freeMemory());

        int[] garbage = new int[30];
        garbage[0] = 1;
        garbage = null;
        System.gc();
        free = System.freeMemory();
        int[] again = new int[30];
        Probe.put(free - System.freeMemory());
        Probe.put(text.length() + same.length + again.length);
    }
}
)");
    const RunResult r = RunVm(image);
    EXPECT_EQ(r.values, (std::vector<int32_t>{0, 0, 111})) << r.console;
    EXPECT_EQ(r.end, simvm::kNormalEnd) << r.console;
}

TEST_F(VmProgram, AllocationThatNeverFitsEndsWithNoHeap)
{
    const auto image = Build(R"(
public class App {
    public static void main(String[] args) { int[] a = new int[Probe.get(300000)]; Probe.put(a.length); }
}
)");
    // 300000 ints cannot fit the 64 KiB heap, so the program ends before recording anything.
    const RunResult r = RunVm(image, SmallHeap());
    EXPECT_TRUE(r.values.empty());
    EXPECT_EQ(r.end, 0x0251);
    EXPECT_NE(r.console.find("Exception: 0x02: 0x51 - No heap\r\n"), std::string::npos) << r.console;
}

TEST_F(VmProgram, ArgumentsArriveAsStrings)
{
    const auto image = Build(R"(
public class App {
    public static void main(String[] args) {
        Probe.put(args.length);
        for (int i = 0; i < args.length; i++) { System.out.print(args[i]); System.out.print("|"); }
    }
}
)");
    RunOptions three;
    three.args = {"a", "bb", "c"};
    // The arguments come from RunOptions; the second run passes none and must see an empty array.
    RunResult r = RunVm(image, three);
    EXPECT_EQ(r.values, (std::vector<int32_t>{3}));
    EXPECT_EQ(r.console, std::string(kEnded) + "a|bb|c|\r\nProgram has ended\r\n");
    r = RunVm(image);
    EXPECT_EQ(r.values, (std::vector<int32_t>{0}));
}

TEST_F(VmProgram, ConsoleOutputGoesOutInSmallPieces)
{
    const auto image = Build(R"(
public class App {
    public static void main(String[] args) {
        System.out.println("Hello from the controller, with a line that is longer than sixty-four bytes.");
    }
}
)");
    // The VM runs directly on a TestPort, not through RunVm, so the port's piece sizes and running
    // flags can be checked. The image is placed 256 bytes into the Java window, and the heap
    // starts 4 bytes past its end.
    TestPort port;
    simvm::Vm vm(port);
    simvm::BinaryInfo info;
    info.heapStart = simvm::kJavaWindow + 256 + uint32_t(image.size()) + 4;
    info.heapSize = 0x20000;
    ASSERT_TRUE(vm.RunImage(image.data(), uint32_t(image.size()), simvm::kJavaWindow + 256, info));
    EXPECT_EQ(port.console, std::string(kEnded) +
                                "Hello from the controller, with a line that is longer than sixty-four bytes.\r\n"
                                "\r\nProgram has ended\r\n");
    // The line is longer than 64 bytes, so it must have reached the port in several pieces.
    EXPECT_LE(port.largestPiece, 64u);
    EXPECT_TRUE(port.sawRunning);
    EXPECT_FALSE(port.javaRunning);
}

TEST_F(VmProgram, BenchmarkLoopFinishesAndStopsOnRequest)
{
    const auto image = Build(R"(
public class App {
    static int run(int n) { int s = 0; for (int i = 0; i < n; i++) s += i ^ (i >> 3); return s; }
    public static void main(String[] args) { Probe.put(run(Probe.get(1000000))); while (true) { run(10); } }
}
)");
    // The expected sum uses unsigned addition, so it wraps the way Java's int does without signed
    // overflow in C++.
    int32_t expected = 0;
    for (int32_t i = 0; i < 1000000; ++i)
        expected = int32_t(uint32_t(expected) + uint32_t(i ^ (i >> 3)));
    RunOptions capped;
    // main loops forever after recording the sum, so the run only ends when the 30,000,000-step
    // cap stops it.
    capped.stepCap = 30000000;
    const RunResult r = RunVm(image, capped);
    EXPECT_EQ(r.values, (std::vector<int32_t>{expected}));
    EXPECT_EQ(r.end, 135);
}

TEST_F(VmProgram, TableswitchWithoutPaddingBytes)
{
    // Code starts 4-aligned; two one-byte instructions put the switch at an
    // address ending in binary 11, so its operands follow at once.
    const auto image = Build(R"(
public class App {
    static int pick(int v) {
        int x = v;
        switch (x) { case 1: return 11; case 2: return 22; case 3: return 33; default: return -1; }
    }
    public static void main(String[] args) {
        for (int v = 0; v <= 4; v++) Probe.put(pick(Probe.get(v)));
    }
}
)");
    // Method code starts 16 bytes past the method's record. The switch opcode must sit 3 bytes in,
    // at a window address with low bits 3, so its operands start right after it.
    const uint32_t code = MethodOffset(map, "App.pick(I)I") + 16;
    ASSERT_EQ(image.at(code + 3), 0xAA); // tableswitch
    EXPECT_EQ((simvm::kJavaWindow + 256 + code + 3) & 3, 3u);
    const RunResult r = RunVm(image);
    // For v = 0..4, the values outside 1..3 take the default -1.
    EXPECT_EQ(r.values, (std::vector<int32_t>{-1, 11, 22, 33, -1})) << r.console;
}
