// The images and maps the linker writes for a fixed set of Java Apps, held
// against digests kept from an earlier build: a change of the linker, or of
// the format it shares with the VM, that moves a single byte shows here.
// The Apps cover every record the linker writes and every operand shape it
// turns round (the sample App, the editor's templates, and Apps made for
// this test: interfaces with defaults, switches, wide and far jumps, wide
// constant indices, arrays of every kind, exceptions, monitors, threads).
//
// The digests hold for the class library of this tree compiled by the
// installed javac. When a change of the output is meant (or the JDK
// changed), the failure lists the new lines to keep.
#include "java/editor/text/JavaTemplates.h"
#include "tests/java/linker/LinkerFixture.h"

#include <QCryptographicHash>

using namespace linktest;

namespace {

struct KeptApp {
    const char *name;
    const char *image; // SHA-256 of the .bin, hex
    const char *map;   // SHA-256 of the .map, hex
};

const KeptApp kKept[] = {
    {"TouchBox", "7a9265aa3f585a07f226fd3e7b6725cfb5aadf4d5e9d7747c94f2a9dea2664e9",
     "4d336f19c6ce71e85d8e42140c2d634eed39bac7da817b7d80cf57950205ecc2"},
    {"Template new App (family set)", "e996daf47b64af04779bf8bd9c2abb41be1c3b899a61109bcf64af591a74bed5",
     "8a42234deb8fde40fca284754cf270e288a6bd8ed746008e08e870c5fa68c127"},
    {"Template new App (branded set)", "e996daf47b64af04779bf8bd9c2abb41be1c3b899a61109bcf64af591a74bed5",
     "8a42234deb8fde40fca284754cf270e288a6bd8ed746008e08e870c5fa68c127"},
    {"Shapes", "1abbedb5ff245973957433eb5185c4ef74bb2172a222d085b3768e7905891c55",
     "bab671d3f7d950391fcf5f9f6b33687bd7984dc5e8af3eb6c2626307f384f010"},
    {"Tables", "5652108e332e02b87c19a8dcb31b425185316f97939554c69f8510e631e8086c",
     "c41e76684b00912c44ab01c16b25c9e25711f71e074b27fa1b382813683ec00f"},
    {"Arrays", "d7f66acdd48fb9228819549438d08ddfed98c9c57642ac5a8f4112550dc8de52",
     "ef551be5117454694c408b9f33be6c18b9ee507b2b50ecd0c282bf2e3d43efb1"},
    {"Flow", "7a04dac3f512c4f0f42129cbfa3a14f94ad671d0312ff85cf2776b2335230708",
     "57f3b78cbfe3841114dc14e5e27fef5ce73949ea47ce27188919fca3eaaf87f3"},
    {"FarJumps", "f76843184f8e10f06734effc75de7ce25bf2a43282ce8a650da724364277823f",
     "3090117979674c40db528e2874d19106a8fb23a43d0e3c9a292f1e4f3c97405a"},
};

struct DigestApp {
    std::string name;
    std::map<QString, QString> sources;
    std::string mainClass;
};

QString ReadSource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QString TemplateClass(TJavaTemplateSet set, const QString &templateName, const QString &className)
{
    const TJavaTemplate *t = FindJavaTemplate(set, templateName);
    if (!t)
        return QString();
    return IndentJavaTemplate(*t, 1, 4).replace(QStringLiteral("ClassName"), className);
}

DigestApp TemplateApp(TJavaTemplateSet set, const char *name)
{
    QString main = TemplateClass(set, "MainClass", "MainClass");
    main.replace(QStringLiteral("App"), QStringLiteral("Blinker"));
    return {name,
            {{"Blinker.java", TemplateClass(set, "AppClass", "Blinker")}, {"MainClass.java", main}},
            "MainClass"};
}

const char *kShapes = R"(
interface Named { String name(); default String greet() { return "Hello " + name(); } }
interface Counted extends Named { int count(); default int twice() { return 2 * count(); } }
interface Loud extends Named { default String greet() { return "HELLO " + name(); } }
abstract class Base implements Counted {
    static int made;
    static final int[] TABLE;
    static { TABLE = new int[] {3, 1, 4, 1, 5, 9, 2, 6}; made = TABLE.length; }
    protected int n;
    Base(int n) { this.n = n; made++; }
    public int count() { return n; }
    abstract int weight();
}
class Box extends Base implements Loud {
    private final String label;
    Box(String label, int n) { super(n); this.label = label; }
    public String name() { return label; }
    int weight() { return n * 3 + label.length(); }
}
class Bag extends Base {
    Bag() { super(7); }
    public String name() { return "bag"; }
    int weight() { return 1; }
    public int twice() { return -1; }
}
public class Shapes {
    static float scale = 1.5f;
    public static void main(String[] args) {
        Base[] all = {new Box("box", 4), new Bag()};
        int sum = 0;
        for (Base b : all) {
            sum += b.weight() + b.twice();
            if (b instanceof Loud) sum += ((Loud) b).greet().length();
            Named n = b;
            sum += n.greet().length();
        }
        Object o = all[0];
        Counted c = (Counted) o;
        sum += c.count() + Base.made + Base.TABLE[5];
        float f = sum * scale / 3.25f - 0.5f;
        System.out.println("sum " + sum + " f " + (int) f + " " + (f > 2.0f));
    }
}
)";

const char *kTables = R"(
enum Colour { RED, GREEN, BLUE, CYAN }
public class Tables {
    static int dense(int v) {
        switch (v) { case 0: return 10; case 1: return 11; case 2: return 12; case 3: return 13; case 4: return 14;
                     case 6: return 16; default: return -1; }
    }
    static int sparse(int v) {
        switch (v) { case -100000: return 1; case 7: return 2; case 1000: return 3; case 65536: return 4; default: return 0; }
    }
    static int words(String s) {
        switch (s) { case "alpha": return 1; case "beta": return 2; case "gamma": return 3; default: return 0; }
    }
    static int colours(Colour c) {
        switch (c) { case RED: return 1; case BLUE: return 3; default: return c.ordinal() * 10; }
    }
    static int wide() {
        int a = 5;
        a += 1000;
        a -= 30000;
        char ch = 'x';
        ch += 200;
        return a + ch;
    }
    public static void main(String[] args) {
        int s = 0;
        for (int i = -2; i < 9; i++) s += dense(i) + sparse(i * 1000) ;
        s += words("beta") + words("delta") + colours(Colour.BLUE) + colours(Colour.CYAN) + wide();
        s += Constants.sum() + (int) Constants.fsum();
        System.out.println("tables " + s + " " + Colour.values().length);
    }
}
)";

const char *kArrays = R"(
public class Arrays {
    static int[][][] cube = new int[2][3][4];
    static String[][] names = new String[3][];
    public static void main(String[] args) {
        boolean[] z = new boolean[3]; z[1] = true;
        char[] c = {'a', 'b', 'c'};
        byte[] b = new byte[4]; b[2] = (byte) 200;
        short[] s = new short[5]; s[4] = (short) 40000;
        float[] f = {0.5f, 1.25f};
        int[] i = {1, 2, 3, 100000};
        Object[] o = new Object[2]; o[0] = i; o[1] = "text";
        int[] copy = i.clone();
        char[] more = c.clone();
        String[] words = {"x", "y"};
        String[] wordCopy = words.clone();
        names[1] = wordCopy;
        int[][] grid = new int[3][];
        grid[0] = new int[] {7};
        float[][] plane = new float[2][2];
        plane[1][1] = f[1];
        cube[1][2][3] = 9;
        char[][][] chars = new char[2][2][];
        System.arraycopy(i, 0, copy, 1, 2);
        Object asObject = grid;
        int total = (z[1] ? 1 : 0) + more[2] + b[2] + s[4] + copy[3] + grid[0][0] + cube[1][2][3] + names[1].length
                    + chars.length + (asObject instanceof int[][] ? 1 : 0) + (o[0] instanceof int[] ? 1 : 0)
                    + (int) plane[1][1];
        System.out.println("arrays " + total);
    }
}
)";

const char *kFlow = R"(
public class Flow {
    static final Object lock = new Object();
    static int shared;
    static synchronized void bump() { shared++; }
    synchronized int held() { return shared; }
    static int divide(int a, int b) {
        try {
            return a / b;
        } catch (ArithmeticException e) {
            return -1;
        } finally {
            shared += 2;
        }
    }
    static String nested(Object o) {
        try {
            try {
                return o.toString();
            } finally {
                bump();
            }
        } catch (NullPointerException e) {
            return "null\r\n";
        } catch (RuntimeException e) {
            return "other";
        }
    }
    class Inner { int peek() { return shared + outerValue; } }
    private int outerValue = 3;
    public static void main(String[] args) throws InterruptedException {
        Thread t = new Thread() {
            public void run() { synchronized (lock) { shared += 10; } }
        };
        t.start();
        Runnable r = new Runnable() { public void run() { bump(); } };
        r.run();
        t.join();
        Flow flow = new Flow();
        Flow.Inner in = flow.new Inner();
        String text = "line one\nline two \u00e9\u00fc caf\u00e9 " + divide(7, 0) + nested(null) + nested("x");
        StringBuffer sb = new StringBuffer();
        sb.append(text).append(in.peek()).append(flow.held()).append('!');
        Integer boxed = Integer.valueOf(sb.length());
        System.out.println(sb.toString() + boxed.intValue());
    }
}
)";

// Enough int and float constants that the later ones need a two-byte index.
QString ConstantsSource()
{
    QString s = QStringLiteral("public class Constants {\n    static int sum() {\n        int s = 0;\n");
    for (int i = 0; i < 300; ++i)
        s += QStringLiteral("        s += %1;\n").arg(100003 + 7 * i);
    s += QStringLiteral("        return s;\n    }\n    static float fsum() {\n        float f = 0;\n");
    for (int i = 0; i < 40; ++i)
        s += QStringLiteral("        f += %1.25f;\n").arg(1000 + i);
    s += QStringLiteral("        return f;\n    }\n}\n");
    return s;
}

// A loop body longer than a 16-bit jump reaches: javac writes goto_w.
QString FarJumpsSource()
{
    QString s = QStringLiteral("public class FarJumps {\n    public static void main(String[] args) {\n        int s = 1;\n"
                               "        for (int i = 0; i < 3; i++) {\n");
    for (int i = 0; i < 5000; ++i)
        s += QStringLiteral("            s = s * 31 + %1;\n").arg(i % 100);
    s += QStringLiteral("        }\n        System.out.println(\"far \" + s);\n    }\n}\n");
    return s;
}

std::vector<DigestApp> Apps()
{
    std::vector<DigestApp> apps;
    apps.push_back({"TouchBox", {{"TouchBox.java", ReadSource(QStringLiteral(VYLA_SOURCE_DIR "/tests/java/apps/TouchBox.java"))}},
                    "TouchBox"});
    apps.push_back(TemplateApp(TJavaTemplateSet::Family, "Template new App (family set)"));
    apps.push_back(TemplateApp(TJavaTemplateSet::Branded, "Template new App (branded set)"));
    apps.push_back({"Shapes", {{"Shapes.java", QString::fromUtf8(kShapes)}}, "Shapes"});
    apps.push_back({"Tables", {{"Tables.java", QString::fromUtf8(kTables)}, {"Constants.java", ConstantsSource()}}, "Tables"});
    apps.push_back({"Arrays", {{"Arrays.java", QString::fromUtf8(kArrays)}}, "Arrays"});
    apps.push_back({"Flow", {{"Flow.java", QString::fromUtf8(kFlow)}}, "Flow"});
    apps.push_back({"FarJumps", {{"FarJumps.java", FarJumpsSource()}}, "FarJumps"});
    return apps;
}

std::string Sha256(const std::vector<uint8_t> &bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

std::vector<uint8_t> Bytes(const std::string &text) { return {text.begin(), text.end()}; }

} // namespace

TEST(LinkedImageDigests, EveryKeptAppLinksToTheImageAndMapKeptForIt)
{
    const std::vector<DigestApp> apps = Apps();
    ASSERT_EQ(apps.size(), std::size(kKept));
    std::string fresh;
    bool same = true;
    for (size_t i = 0; i < apps.size(); ++i) {
        const DigestApp &a = apps[i];
        SCOPED_TRACE(a.name);
        ASSERT_EQ(a.name, kKept[i].name);
        for (const auto &[file, text] : a.sources)
            ASSERT_FALSE(text.isEmpty()) << file.toStdString();
        JavaApp app;
        ASSERT_TRUE(app.Compile(a.sources)) << app.javacOutput.toStdString();
        // The class path as the Java build orders it: the build folder, the
        // library folder (its native list), the App's classes, the device
        // API, the boot classes.
        const std::string folder = app.Folder().toStdString(), lib = LibFolder().toStdString();
        const LinkOutcome link = app.Link(
            a.mainClass, {"-d", "-f"},
            {{"LinkClassPath", folder + ";" + lib + ";" + folder + "bin/;" + lib + "vyla.jar;" + lib + "java.jar;"}});
        ASSERT_EQ(link.exitCode, 0) << link.output;
        ASSERT_FALSE(link.image.empty());
        const std::string image = Sha256(link.image), map = Sha256(Bytes(link.map));
        fresh += "    {\"" + a.name + "\", \"" + image + "\",\n     \"" + map + "\"},\n";
        EXPECT_EQ(image, kKept[i].image) << "image";
        EXPECT_EQ(map, kKept[i].map) << "map";
        same = same && image == kKept[i].image && map == kKept[i].map;
    }
    if (!same)
        ADD_FAILURE() << "The linker's output changed. If that is meant, keep these digests:\n" << fresh;
}
