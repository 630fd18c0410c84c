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

// One kept result per App. The name must equal that of the App built at the same index by Apps(),
// and the digests are in the lowercase hex that Sha256 produces.
struct KeptApp {
    const char *name;
    const char *image; // SHA-256 of the .bin, hex
    const char *map;   // SHA-256 of the .map, hex
};

// Entries follow the order of Apps() and the test matches them by position, so a new App needs its
// entry at the same place.
const KeptApp kKept[] = {
    {"TouchBox", "8417f8a1e11b1ecd8c0e2a8188a55804224191c4af2197bc29d797589da7e3f0",
     "50e03fd67dbb26108933ff956e45ff9ed9cda552772c1abf57a156baddf14b23"},
    {"Template new App (family set)", "7b21203d1252ba824886879700f19ce8a02bdd8fca5981ebc7aa42ede3d7b6c1",
     "787ae738041de5b81b63b407b18a0013fb4bb5cbfdfd231d4db2d0a0fbc2218b"},
    {"Template new App (branded set)", "7b21203d1252ba824886879700f19ce8a02bdd8fca5981ebc7aa42ede3d7b6c1",
     "787ae738041de5b81b63b407b18a0013fb4bb5cbfdfd231d4db2d0a0fbc2218b"},
    {"Shapes", "2182672e1ab1ca45e4c5c866b253a5db583e8d94166577c9411403426481fc9a",
     "ff6577909e9bebd554ea77f06b69729f7fa4a9ef4402287e572677c4717b7683"},
    {"Tables", "0d8bb91affb9ec9911892dc71a69987f4650883cc0f56bd9f6e2dbf77a2359e3",
     "dfcdbae03aca643f6b5d77fb424d552acd7378a91652174155d2603a4adc5551"},
    {"Arrays", "c37c77d873a46484ae1fcbf0088ef217a6db0ee62a296f09fd5e3974fd296a3b",
     "faf4abc8af1ca0a7964aadff66c3a6edf75ceab09e7680a868b0a2d73a50e1b5"},
    {"Flow", "0fbb05b3e4e7ecf9dfc9f05be0895c9eb6fe547af4f44f4128f058e428fcb5a9",
     "ec91e550af50f423daa4c2cb34a7f8246353cbefbd4d6c590ee1b0f8d512ed1a"},
    {"FarJumps", "402147aa1b793e27233deb6a72db4aa13df714d39ec645a1fbec5f746040870f",
     "da66269676a3af776b522f4db8d8330fe27081f8aae4e77b8052e4e7822a59ce"},
};

// One App to compile and link: sources maps each file name to its text, and mainClass is the class
// handed to the linker as the program's start.
struct DigestApp {
    std::string name;
    std::map<QString, QString> sources;
    std::string mainClass;
};

QString ReadSource(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty text, which the test reports as an empty source
    // instead of compiling nothing.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QString TemplateClass(TJavaTemplateSet set, const QString &templateName, const QString &className)
{
    const TJavaTemplate *t = FindJavaTemplate(set, templateName);
    // An unknown template name gives an empty class, which the same empty-source check catches.
    if (!t)
        return QString();
    // Every "ClassName" in the indented template text becomes the requested name.
    return IndentJavaTemplate(*t, 1, 4).replace(QStringLiteral("ClassName"), className);
}

DigestApp TemplateApp(TJavaTemplateSet set, const char *name)
{
    QString main = TemplateClass(set, "MainClass", "MainClass");
    // Every occurrence of "App" in the main class becomes "Blinker", matching the name given to
    // the App class below.
    main.replace(QStringLiteral("App"), QStringLiteral("Blinker"));
    // The App class goes into Blinker.java and the main class, still named MainClass, into
    // MainClass.java; linking starts at MainClass.
    return {name,
            {{"Blinker.java", TemplateClass(set, "AppClass", "Blinker")}, {"MainClass.java", main}},
            "MainClass"};
}

// Box inherits greet from both Named and Loud and takes Loud's, the more specific default, while
// Bag overrides the default twice with its own. Base has a static initializer and an abstract
// method, and main uses interface casts, instanceof and float arithmetic.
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

// dense covers 0 to 4 and 6 with a single gap, which suits a table switch, while sparse spreads
// from -100000 to 65536, which suits a lookup switch. words and colours switch on strings and on
// an enum. In wide, 1000 and -30000 lie outside a signed byte, so those local increments need the
// wide form.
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

// Covers each primitive array type, multi-dimensional arrays created whole and partly, clones of
// int, char and String arrays, System.arraycopy, and instanceof tests against array types.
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

// Brings in synchronized methods and blocks, try/catch/finally with a nested finally, an inner
// class reading its outer instance, anonymous Thread and Runnable subclasses, a string with
// non-ASCII characters, StringBuffer and boxing.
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
    // 300 int constants run from 100003 in steps of 7 to 102096, all above the 16-bit range a
    // short push takes, so each one needs a pool entry. The 40 float constants that follow run
    // from 1000.25 to 1039.25.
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
    // 5000 statements in one loop body, with i % 100 keeping each added constant between 0 and 99.
    for (int i = 0; i < 5000; ++i)
        s += QStringLiteral("            s = s * 31 + %1;\n").arg(i % 100);
    s += QStringLiteral("        }\n        System.out.println(\"far \" + s);\n    }\n}\n");
    return s;
}

std::vector<DigestApp> Apps()
{
    std::vector<DigestApp> apps;
    // The sample App is read from the source tree; a missing file gives an empty text and fails
    // the empty-source check.
    apps.push_back({"TouchBox", {{"TouchBox.java", ReadSource(QStringLiteral(VYLA_SOURCE_DIR "/tests/java/apps/TouchBox.java"))}},
                    "TouchBox"});
    apps.push_back(TemplateApp(TJavaTemplateSet::Family, "Template new App (family set)"));
    apps.push_back(TemplateApp(TJavaTemplateSet::Branded, "Template new App (branded set)"));
    // Each App's name must match the kKept entry at its index.
    apps.push_back({"Shapes", {{"Shapes.java", QString::fromUtf8(kShapes)}}, "Shapes"});
    apps.push_back({"Tables", {{"Tables.java", QString::fromUtf8(kTables)}, {"Constants.java", ConstantsSource()}}, "Tables"});
    apps.push_back({"Arrays", {{"Arrays.java", QString::fromUtf8(kArrays)}}, "Arrays"});
    apps.push_back({"Flow", {{"Flow.java", QString::fromUtf8(kFlow)}}, "Flow"});
    apps.push_back({"FarJumps", {{"FarJumps.java", FarJumpsSource()}}, "FarJumps"});
    return apps;
}

std::string Sha256(const std::vector<uint8_t> &bytes)
{
    // toHex gives lowercase hex, the form stored in kKept.
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// Copies each char of the map text as one byte, so the map is hashed exactly as the linker wrote
// it.
std::vector<uint8_t> Bytes(const std::string &text) { return {text.begin(), text.end()}; }

} // namespace

// Builds every App in turn, hashes the linker's image and map, and compares both with the pair
// kept for that App.
TEST(LinkedImageDigests, EveryKeptAppLinksToTheImageAndMapKeptForIt)
{
    const std::vector<DigestApp> apps = Apps();
    // Each App needs its kept entry; a count mismatch stops the test before anything is built.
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
        // The class path entries are joined with ';', with a trailing one after the boot classes.
        const LinkOutcome link = app.Link(
            a.mainClass, {"-d", "-f"},
            {{"LinkClassPath", folder + ";" + lib + ";" + folder + "bin/;" + lib + "vyla.jar;" + lib + "java.jar;"}});
        ASSERT_EQ(link.exitCode, 0) << link.output;
        ASSERT_FALSE(link.image.empty());
        const std::string image = Sha256(link.image), map = Sha256(Bytes(link.map));
        // Each App adds a line in kKept's own source form, ready to paste over the old entry.
        fresh += "    {\"" + a.name + "\", \"" + image + "\",\n     \"" + map + "\"},\n";
        EXPECT_EQ(image, kKept[i].image) << "image";
        EXPECT_EQ(map, kKept[i].map) << "map";
        // same stays true only while every image and map match. An ASSERT failure in the loop
        // returns early, so the new digests are listed only when every App compiles and links.
        same = same && image == kKept[i].image && map == kKept[i].map;
    }
    // A single failure carries the lines for all Apps, including those that still match, so the
    // whole table can be replaced at once.
    if (!same)
        ADD_FAILURE() << "The linker's output changed. If that is meant, keep these digests:\n" << fresh;
}
