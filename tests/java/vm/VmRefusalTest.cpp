// Images the VM must refuse or survive: hand-patched linked images, each
// ending with its code on the console, and a fixed-seed mutation run.
#include "tests/java/vm/VmFixture.h"

#include <random>

using namespace vmtest;

namespace {

const char *kSource = R"(
public class App {
    static int counter;
    static int work(int a) {
        int s = 0;
        for (int i = 0; i < a; i++) { s += i; counter++; }
        switch (a) { case 1: s += 1; break; case 2: s += 4; break; case 3: s += 9; break; default: s -= 1; }
        return s + 123456789;
    }
    static Object pass(int v, Object o) { return o; }
    public static void main(String[] args) {
        Probe.put(work(Probe.get(5)));
        try {
            Probe.put(pass(Probe.get(0x40001238), null).hashCode());
        } catch (NullPointerException e) {
            Probe.put(-5);
        }
        Probe.put(counter);
    }
}
)";

class VmRefusal : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        app = new VmApp;
        Linked l = app->Build({{QStringLiteral("App.java"), QString::fromUtf8(kSource)}}, "App");
        ASSERT_EQ(l.error, "");
        image = new std::vector<uint8_t>(l.image);
        map = new std::string(l.map);
    }
    static void TearDownTestSuite()
    {
        delete app;
        delete image;
        delete map;
    }
    static uint32_t Code(const char *method) { return MethodOffset(*map, method) + 16; }
    static uint32_t Find(const std::vector<uint8_t> &bytes, uint32_t from, std::initializer_list<uint8_t> pattern)
    {
        const auto it = std::search(bytes.begin() + from, bytes.end(), pattern.begin(), pattern.end());
        return it == bytes.end() ? 0 : uint32_t(it - bytes.begin());
    }
    static void Put32(std::vector<uint8_t> &b, uint32_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
    static void Put16(std::vector<uint8_t> &b, uint32_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
    static uint32_t Get32(const uint8_t *p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
    static uint16_t Get16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }

    static VmApp *app;
    static std::vector<uint8_t> *image;
    static std::string *map;
};
VmApp *VmRefusal::app = nullptr;
std::vector<uint8_t> *VmRefusal::image = nullptr;
std::string *VmRefusal::map = nullptr;

const char *kVerifyFail = "Notify:04 - Application verify fail\r\n";

} // namespace

TEST_F(VmRefusal, UnpatchedImageRunsAndAForgedReferenceIsANullPointer)
{
    const RunResult r = RunVm(*image);
    EXPECT_EQ(r.values, (std::vector<int32_t>{10 - 1 + 123456789, -5, 5})) << r.console;
    EXPECT_EQ(r.end, simvm::kNormalEnd);
}

TEST_F(VmRefusal, PatchedImagesAreRefusedAtLoad)
{
    struct Case {
        const char *name;
        std::function<void(std::vector<uint8_t> &)> patch;
        uint16_t end;
    };
    const uint32_t work = Code("App.work(I)I");
    const uint32_t workRecord = work - 16;
    const uint32_t mainCode = Code("App.main([Ljava/lang/String;)V");
    const std::vector<Case> cases = {
        {"lload", [&](auto &b) { b[work] = 22; }, 0x0483},
        {"dadd", [&](auto &b) { b[work] = 99; }, 0x0483},
        {"ldc2_w", [&](auto &b) { b[work] = 20; }, 0x0483},
        {"breakpoint", [&](auto &b) { b[work] = 202; }, 0x0483},
        {"opcode 203", [&](auto &b) { b[work] = 203; }, 0x0483},
        {"opcode 255", [&](auto &b) { b[work] = 255; }, 0x0483},
        {"constant tag 00",
         [&](auto &b) {
             const uint32_t at = Find(b, 120, {0x00, 0x40, 0x00, 0x00, 0x15, 0xCD, 0x5B, 0x07});
             ASSERT_NE(at, 0u);
             Put16(b, at, 0);
         },
         0x0483},
        {"main method past the end", [&](auto &b) { Put32(b, 72, uint32_t(b.size()) - 8); }, 0x0483},
        {"class table past the end", [&](auto &b) { Put32(b, 108, 0x10000000); }, 0x0483},
        {"superclass cycle",
         [&](auto &b) {
             const uint32_t cls = Get32(&b[workRecord]);
             Put32(b, cls + 12, cls);
         },
         0x0483},
        {"code off the image", [&](auto &b) { Put16(b, workRecord + 12, 0xFFFC); }, 0x0483},
        {"branch into an instruction",
         [&](auto &b) {
             const uint32_t at = Find(b, work, {0xA7}); // the loop's goto
             ASSERT_NE(at, 0u);
             Put16(b, at + 1, uint16_t(Get16(&b[at + 1]) + 1));
         },
         0x0483},
        {"constant-pool index to garbage",
         [&](auto &b) {
             const uint32_t at = Find(b, mainCode, {0xB8}); // the first invokestatic
             Put16(b, at + 1, 0x3FFF);
         },
         0x0483},
        {"stack beyond the frame", [&](auto &b) { Put16(b, 112, Get16(&b[workRecord + 6])); }, 0x0483},
        {"local past the locals", [&](auto &b) { Put16(b, workRecord + 6, 4); }, 0x0483},
        {"handler outside the code",
         [&](auto &b) {
             const uint32_t m = Code("App.main([Ljava/lang/String;)V") - 16;
             const uint32_t table = m + 16 + Get16(&b[m + 12]);
             ASSERT_GT(Get32(&b[table]), 0u);
             Put16(b, table + 8, 0x7FF0);
         },
         0x0483},
        {"tableswitch of 40000 entries",
         [&](auto &b) {
             const uint32_t at = Find(b, work, {0xAA});
             ASSERT_NE(at, 0u);
             const uint32_t a = (at + 1 + 3) & ~3u; // the image base is 4-aligned
             Put32(b, a + 8, Get32(&b[a + 4]) + 40000);
         },
         0x0483},
        {"16 MiB of statics", [&](auto &b) { Put32(b, 64, 16u << 20); }, 132},
        {"exception class table of 10", [&](auto &b) { Put32(b, Get32(&b[68]), 10); }, 0x0131},
        {"bad magic", [&](auto &b) { b[0] = 0xCB; }, 0},
        {"bad XOR", [&](auto &b) { b[16] ^= 1; }, 0x0383},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes = *image;
        c.patch(bytes);
        if (std::string(c.name) != "bad XOR")
            Reseal(bytes);
        const RunResult r = RunVm(bytes);
        if (c.end == 0) {
            EXPECT_EQ(r.console, "") << c.name; // no linked image at all
            continue;
        }
        EXPECT_EQ(r.end, c.end) << c.name << "\n" << r.console;
        EXPECT_TRUE(r.values.empty() || c.end == 0x0131 || c.end == 132) << c.name;
        const char *line = c.end == 0x0483   ? kVerifyFail
                           : c.end == 0x0383 ? "Notify:03 - Application verify fail\r\n"
                           : c.end == 132    ? "Notify - Insuf. heap\r\n"
                                             : "Exception: 0x01: 0x31 - Invalid run-time excep. count\r\n";
        EXPECT_NE(r.console.find(line), std::string::npos) << c.name << "\n" << r.console;
    }
}

TEST_F(VmRefusal, TableSizesFromTheHeaderAreMadeSafe)
{
    struct Case {
        uint16_t handles, intern;
        uint16_t end;
    };
    // Below 3 the default table; 4 becomes 5 slots, too few for the
    // library's strings.
    for (const Case c : {Case{65535, 0, simvm::kNormalEnd}, Case{0, 2, simvm::kNormalEnd}, Case{0, 1, simvm::kNormalEnd},
                         Case{100, 4, 0x0254}}) {
        RunOptions o;
        o.handles = c.handles;
        o.intern = c.intern;
        o.heapSize = 0xF0000;
        const RunResult r = RunVm(*image, o);
        EXPECT_EQ(r.end, c.end) << c.handles << " " << c.intern << "\n" << r.console;
    }
    EXPECT_EQ(simvm::InternTableSize(2), 3011);
    EXPECT_EQ(simvm::InternTableSize(0), 3011);
    EXPECT_EQ(simvm::InternTableSize(4), 5);
    EXPECT_EQ(simvm::InternTableSize(3011), 3011);
    EXPECT_EQ(simvm::InternTableSize(3012), 3019);
}

TEST_F(VmRefusal, MutantsEndWithAReport)
{
    std::mt19937 random(4711);
    for (int i = 0; i < 300; ++i) {
        std::vector<uint8_t> bytes = *image;
        const int changes = 1 + int(random() % 3);
        for (int k = 0; k < changes; ++k) {
            const uint32_t at = 20 + uint32_t(random() % (bytes.size() - 24));
            switch (random() % 4) {
            case 0: Put32(bytes, at & ~3u, 0); break;
            case 1: Put32(bytes, at & ~3u, 0xFFFFFFFF); break;
            case 2: Put32(bytes, at & ~3u, uint32_t(bytes.size()) - uint32_t(random() % 16)); break;
            default: bytes[at] = uint8_t(random()); break;
            }
        }
        Reseal(bytes);
        RunOptions o;
        o.heapSize = 0x20000;
        o.stepCap = 200000;
        const RunResult r = RunVm(bytes, o);
        EXPECT_NE(r.end, 0) << "mutant " << i << "\n" << r.console;
        const bool reported = r.console.find("Notify:") != std::string::npos ||
                              r.console.find("Exception: 0x") != std::string::npos ||
                              r.console.find("Program has ended") != std::string::npos ||
                              r.console.find("Program aborted by host") != std::string::npos ||
                              r.console.find("Insuf. heap") != std::string::npos;
        EXPECT_TRUE(reported) << "mutant " << i << "\n" << r.console;
    }
}

namespace {

// Offset of "Class  0x........ name (" in a map.
uint32_t ClassOffset(const std::string &map, const std::string &name)
{
    std::istringstream in(map);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Class  0x", 0) == 0 && line.compare(18, name.size() + 2, name + " (") == 0)
            return uint32_t(std::stoul(line.substr(7, 10), nullptr, 16));
    return 0;
}

} // namespace

// Every offset the load-time check follows, bent to point past the end,
// between records or at a record of another kind: the check refuses the
// image before anything reads through the bent offset.
TEST_F(VmRefusal, BentOffsetsAreRefusedBeforeTheyAreFollowed)
{
    const std::vector<uint8_t> &img = *image;
    const uint32_t n = uint32_t(img.size());
    const uint32_t app = ClassOffset(*map, "App"), npe = ClassOffset(*map, "java/lang/NullPointerException"),
                   thread = ClassOffset(*map, "java/lang/Thread"), string = ClassOffset(*map, "java/lang/String"),
                   integer = ClassOffset(*map, "java/lang/Integer");
    ASSERT_TRUE(app && npe && thread && string && integer);
    const uint32_t work = Code("App.work(I)I") - 16;
    const uint32_t mainCode = Code("App.main([Ljava/lang/String;)V");
    // Where each offset field lies: the header's, the class records' (and
    // the class table's entry of App), the method tables' method words and
    // a method record's class word.
    std::vector<std::pair<std::string, uint32_t>> fields;
    for (uint32_t at : {68u, 72u, 76u, 80u, 84u, 88u, 92u, 96u, 100u, 104u})
        fields.push_back({"header +" + std::to_string(at), at});
    fields.push_back({"class table entry of App", 120 + 4 * Get16(&img[app + 2])});
    for (const auto &[name, c] : {std::pair<std::string, uint32_t>{"App", app}, {"NullPointerException", npe},
                                  {"Thread", thread}, {"String", string}, {"Integer", integer}}) {
        for (uint32_t at : {8u, 12u, 16u, 20u, 28u})
            if (at != 8 || Get32(&img[c + at]))
                fields.push_back({name + " +" + std::to_string(at), c + at});
        const uint32_t table = Get32(&img[c + 28]);
        for (uint32_t i = 0; i < Get16(&img[c + 24]); ++i)
            if (Get32(&img[table + 8 * i + 4]))
                fields.push_back({name + " method table entry " + std::to_string(i), table + 8 * i + 4});
    }
    fields.push_back({"App.work's class word", work});
    for (const auto &[name, at] : fields) {
        const uint32_t was = Get32(&img[at]);
        const std::pair<const char *, uint32_t> values[] = {
            {"past the end", n},
            {"straddling the end", n - 4},
            {"far past the end", 0xFFFFFFFCu},
            {"unaligned", (was ? was : mainCode) + 2},
            {"inside another record", was == mainCode ? app + 8 : mainCode},
        };
        for (const auto &[how, value] : values) {
            // A count other than 11 at the exception table is its own end.
            if (at == 68 && std::string(how) == "inside another record")
                continue;
            std::vector<uint8_t> bytes = img;
            Put32(bytes, at, value);
            Reseal(bytes);
            const RunResult r = RunVm(bytes);
            EXPECT_EQ(r.end, 0x0483) << name << " " << how << "\n" << r.console;
            EXPECT_NE(r.console.find(kVerifyFail), std::string::npos) << name << " " << how << "\n" << r.console;
        }
    }
}
