// The linked image of a small App, read back with the independent reader.
#include "ImageReader.h"
#include "LinkerFixture.h"

#include <algorithm>
#include <set>

using namespace linktest;
using imagetest::Image;

namespace {

// Each method exercises one feature checked below. f checks operand byte order, s1 to s4 check
// switch padding, shared and Other.text check string sharing, and accents checks UTF-8 text. copy
// checks clone rewriting, move checks a native call, and the Color switch checks enum support.
const char *const kMain = R"(
public class Main {
    static int f(int a) { return a + 300; }
    static int s1(int x) { switch (x) { case 1: return 10; case 2: return 20; case 3: return 30; default: return 0; } }
    static int s2(int x) { switch (-x) { case 1: return 10; case 2: return 20; case 3: return 30; default: return 0; } }
    static int s3(int x) { switch (x + 1) { case 1: return 10; case 2: return 20; case 3: return 30; default: return 0; } }
    static int s4(int x) { switch (-(x + 1)) { case 1: return 10; case 2: return 20; case 3: return 30; default: return 0; } }
    static String shared() { return "shared text"; }
    static String accents() { return "é€"; }
    static int[] copy(int[] a) { return a.clone(); }
    static void move(int[] a, int[] b) { System.arraycopy(a, 0, b, 0, 1); }
    public static void main(String[] args) {
        System.out.println(shared() + Other.text() + accents() + Alpha.v + new Impl().name());
        int[] c = copy(new int[3]);
        move(c, c);
        Color k = Color.GREEN;
        switch (k) { case RED: System.out.println("red"); break; default: System.out.println("other"); }
    }
}
)";
// Alpha's static initialiser reads Zeta.w, which must put Zeta ahead of Alpha in class order. Impl
// reaches Named only through Labelled.
const char *const kOthers = R"(
class Other { static String text() { return "shared text"; } }
interface Named { String name(); }
interface Labelled extends Named { }
class Impl implements Labelled { public String name() { return "impl"; } }
class Alpha { static int v = Zeta.w + 1; }
class Zeta { static int w = 5; }
enum Color { RED, GREEN }
)";

// Compiles and links the App once for the whole suite. Every test reads the same shared outcome
// and must not change it.
class LinkedApp : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        app_ = new JavaApp;
        ASSERT_TRUE(app_->Compile({{"Main.java", kMain}, {"Others.java", kOthers}})) << app_->javacOutput.toStdString();
        outcome_ = new LinkOutcome(app_->Link("Main"));
        ASSERT_EQ(outcome_->exitCode, 0) << outcome_->output;
    }
    static void TearDownTestSuite()
    {
        delete outcome_;
        delete app_;
    }
    static Image image() { return Image(outcome_->image); }
    static uint32_t At(const std::string &name)
    {
        // The map is parsed afresh on each call. A missing name fails the current test and returns
        // 0, so later comparisons fail instead of crashing.
        const auto map = imagetest::ReadMap(outcome_->map);
        auto it = map.find(name);
        EXPECT_NE(it, map.end()) << name;
        return it == map.end() ? 0 : it->second;
    }
    static JavaApp *app_;
    static LinkOutcome *outcome_;
};
JavaApp *LinkedApp::app_ = nullptr;
LinkOutcome *LinkedApp::outcome_ = nullptr;

TEST_F(LinkedApp, HeaderFieldsDescribeTheImage)
{
    const Image img = image();
    ASSERT_GE(img.b.size(), 124u);
    // The header is 20 bytes long. The word at 12 counts every byte after it, byte 16 must equal
    // the reader's RegionXor, and bytes 17 to 19 stay zero.
    EXPECT_EQ(img.U32(0), 0xCAFEBABEu);
    EXPECT_EQ(img.U32(4), 307u);
    EXPECT_EQ(img.U32(8), 20u);
    EXPECT_EQ(img.U32(12), img.b.size() - 20);
    EXPECT_EQ(img.U8(16), img.RegionXor());
    EXPECT_EQ(img.U8(17) | img.U8(18) | img.U8(19), 0u);
    // The AppID from the control file starts at offset 20. DemoDbg is seven characters, so its
    // terminating zero falls at 27.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&img.b[20]), 7), "DemoDbg");
    EXPECT_EQ(img.U8(27), 0u);
    // Offsets 76 to 92 point at core library classes, checked against their addresses in the map.
    EXPECT_EQ(img.U32(76), At("java/lang/Thread"));
    EXPECT_EQ(img.U32(80), At("java/lang/Object"));
    EXPECT_EQ(img.U32(84), At("java/lang/Cloneable"));
    EXPECT_EQ(img.U32(88), At("java/io/Serializable"));
    EXPECT_EQ(img.U32(92), At("java/lang/String"));
    EXPECT_EQ(img.MainMethod(), At("Main.main([Ljava/lang/String;)V"));
    // 0x0008 is the static flag, which main must carry.
    EXPECT_EQ(img.MethodFlags(img.MainMethod()) & 0x0008, 0x0008u);
    // String's three field entries lie in String's block and hold slots 0, 1, 2.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(img.U16(img.U32(96 + 4 * i)) & 0x0FFF, uint32_t(i));
    // The exception class table: 11 classes, each with a one-reference constructor.
    const uint32_t table = img.U32(68);
    // The table begins with its count, so class k sits at table + 4 * k; NullPointerException is
    // the fifth.
    ASSERT_EQ(img.U32(table), 11u);
    EXPECT_EQ(img.U32(table + 4 * 5), At("java/lang/NullPointerException"));
    for (int k = 1; k <= 11; ++k) {
        // Entry 1 of each class's method table is where that constructor is expected.
        const auto entries = img.MethodTable(img.U32(table + 4 * k));
        ASSERT_GE(entries.size(), 2u);
        EXPECT_NE(entries[1].method, 0u);
        EXPECT_EQ(img.ArgWords(entries[1].method), 1u);
    }
    // Frame need covers every method's locals and stack.
    EXPECT_GT(img.U16(112), 0u);
    EXPECT_LE(img.U16(112), 65511u);
    EXPECT_EQ(img.U32(64) % 4, 0u);
}

TEST_F(LinkedApp, ClassOrderPutsSupertypesAndInitialiserUsesFirst)
{
    const Image img = image();
    // Classes are reached by index; their records must be word-aligned, and each record must store
    // its own index, so ClassAt and Number agree.
    const uint32_t n = img.ClassCount();
    ASSERT_GT(n, 10u);
    std::map<uint32_t, uint32_t> number;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t cls = img.ClassAt(i);
        EXPECT_EQ(cls % 4, 0u);
        EXPECT_EQ(img.Number(cls), i);
        number[cls] = i;
    }
    EXPECT_EQ(img.ClassAt(0), At("java/lang/Object"));
    for (uint32_t i = 1; i < n; ++i) {
        const uint32_t cls = img.ClassAt(i);
        // 0x0200 marks an interface, and interfaces are exempt from the superclass check.
        if (!(img.Flags(cls) & 0x0200)) {
            EXPECT_LT(number.at(img.Super(cls)), i) << "superclass after class " << i;
        }
        // Every listed interface must be flagged as one and numbered earlier, so all supertypes
        // precede the classes that use them.
        for (uint32_t itf : img.Interfaces(cls)) {
            EXPECT_TRUE(img.Flags(itf) & 0x0200);
            EXPECT_LT(number.at(itf), i);
        }
    }
    // Zeta sorts after Alpha by name, but Alpha's initialiser reads it.
    EXPECT_LT(number.at(At("Zeta")), number.at(At("Alpha")));
    EXPECT_NE(img.Clinit(At("Alpha")), 0u);
    // The App's own classes may be stepped into; the library's may not.
    EXPECT_TRUE(img.Flags(At("Main")) & 0x2000);
    EXPECT_FALSE(img.Flags(At("java/lang/String")) & 0x2000);
    // Thread declares its own run(); Main does not.
    EXPECT_EQ(img.RunMethod(At("java/lang/Thread")), At("java/lang/Thread.run()V"));
    // RunMethod reads 0 for a class that does not declare run() itself.
    EXPECT_EQ(img.RunMethod(At("Main")), 0u);
}

TEST_F(LinkedApp, CodeOperandsAreLittleEndian)
{
    const Image img = image();
    const uint32_t f = At("Main.f(I)I");
    const uint8_t *code = img.Code(f);
    // f computes a + 300. Since 300 is 0x012C, the operand must appear as 0x2C then 0x01, low byte
    // first.
    EXPECT_EQ(std::vector<uint8_t>(code, code + 6), (std::vector<uint8_t>{0x1A, 0x11, 0x2C, 0x01, 0x60, 0xAC}));
    // Exactly these two flag bits must be set, with the static bit 0x0008 among them.
    EXPECT_EQ(img.MethodFlags(f), 0x0008u | 0x4000u);
    EXPECT_EQ(img.ArgWords(f), 1u);
    EXPECT_EQ(img.NativeOrTable(f), 8u); // 6 code bytes rounded up
    // Code starts 16 bytes into the record, and the exception table follows the 8 padded code
    // bytes, beginning with its count.
    EXPECT_EQ(img.U32(f + 16 + 8), 0u);  // an empty exception table
}

TEST_F(LinkedApp, TableSwitchKeepsPaddingAtEveryResidue)
{
    const Image img = image();
    std::set<uint32_t> residues;
    // Each method puts a different amount of arithmetic before the switch: none, a negation, a +
    // 1, or both. The tableswitch opcode therefore lands at a different offset in each, and
    // together they cover all four residues mod 4.
    for (const char *name : {"Main.s1(I)I", "Main.s2(I)I", "Main.s3(I)I", "Main.s4(I)I"}) {
        const uint32_t m = At(name);
        // Code begins 16 bytes into the method record and must be word-aligned, so alignment
        // within the code equals alignment in the image.
        ASSERT_EQ((m + 16) % 4, 0u);
        const uint8_t *code = img.Code(m);
        uint32_t pc = 0;
        while (code[pc] != 0xAA)
            ++pc;
        ASSERT_LT(pc, 8u);
        residues.insert(pc % 4);
        // Padding runs from the opcode to the next multiple of 4. At pc 1, base is 4 and bytes 2
        // and 3 are padding; at pc 3, base is 4 with no padding; at pc 4, base is 8 with three
        // padding bytes.
        const uint32_t base = (pc + 4) & ~3u;
        for (uint32_t p = pc + 1; p < base; ++p)
            EXPECT_EQ(code[p], 0) << name;
        // The words from base hold the default offset, then low, then high, then one offset per
        // case starting at base + 12.
        const uint32_t word = m + 16 + base;
        const int32_t low = int32_t(img.U32(word + 4)), high = int32_t(img.U32(word + 8));
        EXPECT_EQ(low, 1) << name;
        EXPECT_EQ(high, 3) << name;
        // Every target is an offset from the opcode inside the method.
        for (int32_t k = 0; k < 4; ++k) {
            // k 0 reads the default offset at word + 0, and k 1 to 3 read the case offsets at word
            // + 12, 16 and 20.
            const int32_t target = int32_t(pc) + int32_t(img.U32(word + (k == 0 ? 0 : 8 + 4 * k)));
            EXPECT_GT(target, int32_t(pc)) << name;
            // These methods are short, so a target at 64 or beyond would lie outside the method.
            EXPECT_LT(target, 64) << name;
        }
    }
    EXPECT_EQ(residues, (std::set<uint32_t>{0, 1, 2, 3}));
}

TEST_F(LinkedApp, StringsAreSharedWithKeysBesideTheReservedOnes)
{
    const Image img = image();
    const std::set<uint32_t> reserved = {6534, 36802, 61470, 20961, 38697, 8855, 8220, 35481, 59492, 1891, 30315};
    // Every string entry the pools name, by text.
    std::map<std::string, std::set<uint32_t>> entries;
    std::map<uint32_t, std::string> keys;
    const uint32_t n = img.ClassCount();
    // Pool words below the first class record cannot be string entries, which gives the filter its
    // lower bound.
    const uint32_t firstClass = img.ClassAt(0);
    std::set<uint32_t> classes;
    for (uint32_t i = 0; i < n; ++i)
        classes.insert(img.ClassAt(i));
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t cls = img.ClassAt(i);
        const uint32_t poolEnd = img.U32(cls + 28); // the method table follows the pool
        // Pool entries start 36 bytes into the class record, one 32-bit word each.
        for (uint32_t at = cls + 36; at < poolEnd; at += 4) {
            const uint32_t e = img.U32(at);
            // A method record starts with its class's offset; a string entry with its tag.
            if (e < firstClass || e + 6 > img.b.size() || (img.ConstTag(e) & 0xC000) != 0xC000 || classes.count(img.U32(e)))
                continue;
            const std::string text = img.StringText(e);
            entries[text].insert(e);
            // emplace keeps the first text seen for a key, so a later, different text with the
            // same key fails the check.
            auto [it, fresh] = keys.emplace(img.StringKey(e), text);
            EXPECT_EQ(it->second, text) << "one key, two texts";
        }
    }
    ASSERT_TRUE(entries.count("shared text"));
    // Main.shared and Other.text both return "shared text" from separate class pools, yet only one
    // entry may exist across the image.
    EXPECT_EQ(entries["shared text"].size(), 1u);
    EXPECT_EQ(entries["é€"].size(), 1u);
    // The stored bytes must be the standard UTF-8 encoding of é and €.
    EXPECT_EQ(img.StringText(*entries["é€"].begin()), "\xC3\xA9\xE2\x82\xAC");
    for (auto &[key, text] : keys) {
        EXPECT_FALSE(reserved.count(key)) << key;
        // Every key must lie between 1 and 0xFDFF inclusive.
        EXPECT_GE(key, 1u);
        EXPECT_LT(key, 0xFE00u);
    }
    EXPECT_EQ(img.U8(16), img.RegionXor());
}

TEST_F(LinkedApp, InterfacesAreFlattenedAndNativesNumbered)
{
    const Image img = image();
    // Impl declares only Labelled, so finding Named in its list shows that inherited interfaces
    // are included.
    const auto list = img.Interfaces(At("Impl"));
    EXPECT_NE(std::find(list.begin(), list.end(), At("Labelled")), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), At("Named")), list.end());
    const uint32_t arraycopy = At("java/lang/System.arraycopy(Ljava/lang/Object;ILjava/lang/Object;II)V");
    // For this native method NativeOrTable gives 0xF000, where for f it gave the padded code
    // length.
    EXPECT_EQ(img.NativeOrTable(arraycopy), 0xF000u);
    // 0x0108 is static together with native.
    EXPECT_EQ(img.MethodFlags(arraycopy) & 0x0108, 0x0108u);
    // Five argument words, one per parameter: two references and three ints.
    EXPECT_EQ(img.ArgWords(arraycopy), 5u);
    // The call in Main.move reaches that record through Main's pool.
    const uint8_t *code = img.Code(At("Main.move([I[I)V"));
    uint32_t pc = 0;
    // 0xB8 is invokestatic; move contains only this one call.
    while (code[pc] != 0xB8)
        ++pc;
    // The two operand bytes form the pool index low byte first, the same order the f test checks.
    EXPECT_EQ(img.PoolEntry(At("Main"), code[pc + 1] | code[pc + 2] << 8), arraycopy);
}

TEST_F(LinkedApp, ArrayCloneBecomesTheLibraryCopyHelper)
{
    const Image img = image();
    const uint8_t *code = img.Code(At("Main.copy([I)[I"));
    // aload_0, invokestatic #n (was invokevirtual), checkcast, areturn.
    EXPECT_EQ(code[0], 0x2A);
    EXPECT_EQ(code[1], 0xB8);
    // The pool index is read from bytes 2 and 3, low byte first.
    const uint32_t helper = img.PoolEntry(At("Main"), code[2] | code[3] << 8);
    EXPECT_EQ(helper, At("java/lang/Object.cloneArray(Ljava/lang/Object;)Ljava/lang/Object;"));
    EXPECT_EQ(img.MethodFlags(helper) & 0x0008, 0x0008u);
    EXPECT_EQ(img.ArgWords(helper), 1u);
    // 0xC0 is checkcast, which stays in place because the helper returns Object.
    EXPECT_EQ(code[4], 0xC0);
    // The checkcast names an int array descriptor of one level.
    const uint32_t desc = img.PoolEntry(At("Main"), code[5] | code[6] << 8);
    EXPECT_EQ(img.U16(desc), 0x8001u);
    // 10 is the JVM's array type code for int.
    EXPECT_EQ(img.U16(desc + 2), 10u);
}

TEST_F(LinkedApp, VirtualCallsFindTheirSelectorInTheMethodTable)
{
    const Image img = image();
    const uint32_t name = At("Impl.name()Ljava/lang/String;");
    // Entries 0 and 1 are not searched for name(), so the loop below starts at 2.
    const auto table = img.MethodTable(At("Impl"));
    ASSERT_GE(table.size(), 3u);
    EXPECT_NE(table[0].method, 0u); // the no-argument constructor
    bool found = false;
    for (size_t i = 2; i < table.size(); ++i)
        found = found || (table[i].method == name && table[i].selector == img.Selector(name));
    EXPECT_TRUE(found);
    // The interface's abstract method carries the same selector.
    EXPECT_EQ(img.Selector(At("Named.name()Ljava/lang/String;")), img.Selector(name));
    // 0x0400 marks the interface method abstract.
    EXPECT_EQ(img.MethodFlags(At("Named.name()Ljava/lang/String;")) & 0x0400, 0x0400u);
}

TEST_F(LinkedApp, MapAndFilesBesideTheBinary)
{
    const Image img = image();
    EXPECT_EQ(At("Main.main([Ljava/lang/String;)V"), img.MainMethod());
    EXPECT_NE(outcome_->map.find("String "), std::string::npos);
    // Main.debug exists because Link passes -d by default, even though the control file says
    // DebugFile=N.
    EXPECT_TRUE(app_->Exists("Main.debug"));
    // rfind from position 0 only tests whether the last line starts with that text.
    EXPECT_EQ(LastLine(outcome_->output).rfind("Link complete in ", 0), 0u);
    // Nothing half-written stays behind.
    const QStringList left = QDir(app_->Folder()).entryList({"*.tmp*"}, QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    // The enum's valueOf(String) is left out, its values() is kept.
    EXPECT_EQ(outcome_->map.find("Color.valueOf("), std::string::npos);
    EXPECT_NE(outcome_->map.find("Color.values()"), std::string::npos);
}

} // namespace
