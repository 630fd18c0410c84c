// Images the VM must refuse or survive: hand-patched linked images, each
// ending with its code on the console, and a fixed-seed mutation run.
#include "tests/java/vm/VmFixture.h"

#include <random>

using namespace vmtest;

namespace {

// The program uses a counted loop, a tableswitch, a call that returns a null reference, a static
// counter and a second thread. This gives the patch cases code of each kind to bend. Unpatched,
// work(5) gives 0+1+2+3+4 = 10, then -1 from the default and +123456789; the counter ends at 5 and
// the worker records 7.
const char *kSource = R"(
public class App {
    static int counter;
    static class Worker extends Thread {
        int seen;
        public void run() { seen = Probe.get(7); }
    }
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
        Worker w = new Worker();
        w.start();
        try { w.join(); } catch (InterruptedException e) { Probe.put(-1); }
        Probe.put(w.seen);
    }
}
)";

class VmRefusal : public ::testing::Test {
protected:
    // The source is linked once for the whole suite, and the image and map are kept on the heap.
    // Each test copies the image before patching it, so the shared copy stays unpatched.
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
    // Method code starts 16 bytes past the method's record in the map.
    static uint32_t Code(const char *method) { return MethodOffset(*map, method) + 16; }
    // Searches from `from` to the end and returns 0 when the pattern is absent. Callers treat 0 as
    // not found, since every search starts past offset 0.
    static uint32_t Find(const std::vector<uint8_t> &bytes, uint32_t from, std::initializer_list<uint8_t> pattern)
    {
        const auto it = std::search(bytes.begin() + from, bytes.end(), pattern.begin(), pattern.end());
        return it == bytes.end() ? 0 : uint32_t(it - bytes.begin());
    }
    // The 32-bit helpers and Put16 copy bytes in host order, while Get16 assembles a little-endian
    // value.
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

// Whether a run ended with one of the VM's reports on the console.
bool Reported(const RunResult &r)
{
    return r.console.find("Notify:") != std::string::npos || r.console.find("Exception: 0x") != std::string::npos ||
           r.console.find("Program has ended") != std::string::npos ||
           r.console.find("Program aborted by host") != std::string::npos ||
           r.console.find("Insuf. heap") != std::string::npos;
}

} // namespace

TEST_F(VmRefusal, UnpatchedImageRunsAndAForgedReferenceIsANullPointer)
{
    const RunResult r = RunVm(*image);
    // The values are 10 - 1 + 123456789 from work(5), -5 from the caught null pointer, the counter
    // 5, and the worker's 7.
    EXPECT_EQ(r.values, (std::vector<int32_t>{10 - 1 + 123456789, -5, 5, 7})) << r.console;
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
    // The first six cases overwrite work's first opcode with one that must be refused at load.
    const std::vector<Case> cases = {
        {"lload", [&](auto &b) { b[work] = 22; }, 0x0483},
        {"dadd", [&](auto &b) { b[work] = 99; }, 0x0483},
        {"ldc2_w", [&](auto &b) { b[work] = 20; }, 0x0483},
        {"breakpoint", [&](auto &b) { b[work] = 202; }, 0x0483},
        {"opcode 203", [&](auto &b) { b[work] = 203; }, 0x0483},
        {"opcode 255", [&](auto &b) { b[work] = 255; }, 0x0483},
        {"constant tag 00",
         [&](auto &b) {
             // The constant is found by its byte pattern searched from offset 120, and its first
             // two bytes are zeroed.
             const uint32_t at = Find(b, 120, {0x00, 0x40, 0x00, 0x00, 0x15, 0xCD, 0x5B, 0x07});
             ASSERT_NE(at, 0u);
             Put16(b, at, 0);
         },
         0x0483},
        {"main method past the end", [&](auto &b) { Put32(b, 72, uint32_t(b.size()) - 8); }, 0x0483},
        {"class table past the end", [&](auto &b) { Put32(b, 108, 0x10000000); }, 0x0483},
        {"superclass cycle",
         [&](auto &b) {
             // The method record's first word gives its class record. Writing that class's own
             // offset at +12 makes it its own superclass.
             const uint32_t cls = Get32(&b[workRecord]);
             Put32(b, cls + 12, cls);
         },
         0x0483},
        {"code off the image", [&](auto &b) { Put16(b, workRecord + 12, 0xFFFC); }, 0x0483},
        {"branch into an instruction",
         [&](auto &b) {
             const uint32_t at = Find(b, work, {0xA7}); // the loop's goto
             ASSERT_NE(at, 0u);
             // The goto's 16-bit offset is raised by one, so it lands one byte inside its target
             // instruction.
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
             // A tableswitch's operands start at the next 4-aligned offset after the opcode, with
             // default, low and high in turn. Setting high to low + 40000 claims a table far
             // longer than the code holds.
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
        // All cases but "bad XOR" are resealed, so the patched part is what gets refused. "bad
        // XOR" flips byte 16 without resealing, so the seal no longer matches.
        if (std::string(c.name) != "bad XOR")
            Reseal(bytes);
        const RunResult r = RunVm(bytes);
        // An end code of 0 stands for an image that is not recognised at all, which leaves the
        // console empty.
        if (c.end == 0) {
            EXPECT_EQ(r.console, "") << c.name; // no linked image at all
            continue;
        }
        EXPECT_EQ(r.end, c.end) << c.name << "\n" << r.console;
        // Only the statics and exception-count cases may have recorded values before ending.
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
    // Sizes below 3 give 3011, while larger sizes are kept or raised: 4 becomes 5, 3011 stays, and
    // 3012 becomes 3019.
    EXPECT_EQ(simvm::InternTableSize(2), 3011);
    EXPECT_EQ(simvm::InternTableSize(0), 3011);
    EXPECT_EQ(simvm::InternTableSize(4), 5);
    EXPECT_EQ(simvm::InternTableSize(3011), 3011);
    EXPECT_EQ(simvm::InternTableSize(3012), 3019);
}

TEST_F(VmRefusal, MutantsEndWithAReport)
{
    // The fixed seed makes the 300 mutants the same on every run.
    std::mt19937 random(4711);
    for (int i = 0; i < 300; ++i) {
        std::vector<uint8_t> bytes = *image;
        const int changes = 1 + int(random() % 3);
        for (int k = 0; k < changes; ++k) {
            // Offsets run from 20 to size-5, and aligning down keeps each 32-bit write inside the
            // image: at&~3 is at least 20 and its four bytes end at or before at+3 ≤ size-2. The
            // first 20 bytes are never changed.
            const uint32_t at = 20 + uint32_t(random() % (bytes.size() - 24));
            switch (random() % 4) {
            case 0: Put32(bytes, at & ~3u, 0); break;
            case 1: Put32(bytes, at & ~3u, 0xFFFFFFFF); break;
            case 2: Put32(bytes, at & ~3u, uint32_t(bytes.size()) - uint32_t(random() % 16)); break;
            default: bytes[at] = uint8_t(random()); break;
            }
        }
        // Resealing makes the mutant pass the seal check, so the later load checks or the run
        // itself must deal with the damage.
        Reseal(bytes);
        RunOptions o;
        o.heapSize = 0x20000;
        // The step cap keeps a mutant that loops forever from running on.
        o.stepCap = 200000;
        const RunResult r = RunVm(bytes, o);
        EXPECT_NE(r.end, 0) << "mutant " << i << "\n" << r.console;
        EXPECT_TRUE(Reported(r)) << "mutant " << i << "\n" << r.console;
    }
}

namespace {

// Offset of "Class  0x........ name (" in a map.
uint32_t ClassOffset(const std::string &map, const std::string &name)
{
    std::istringstream in(map);
    std::string line;
    // Here the name is matched from column 18 without the leading space. Columns 7–16 hold "0x"
    // plus 8 digits, which stoul reads as hex. An absent class gives 0.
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
    // These are the header words that hold offsets, at 68 through 104.
    for (uint32_t at : {68u, 72u, 76u, 80u, 84u, 88u, 92u, 96u, 100u, 104u})
        fields.push_back({"header +" + std::to_string(at), at});
    // App's class-table slot is found from the 16-bit index at +2 of its class record, with 4-byte
    // slots starting at 120.
    fields.push_back({"class table entry of App", 120 + 4 * Get16(&img[app + 2])});
    for (const auto &[name, c] : {std::pair<std::string, uint32_t>{"App", app}, {"NullPointerException", npe},
                                  {"Thread", thread}, {"String", string}, {"Integer", integer}}) {
        // The class record words at 8, 12, 16, 20 and 28 are bent; the word at 8 is skipped when
        // it is 0.
        for (uint32_t at : {8u, 12u, 16u, 20u, 28u})
            if (at != 8 || Get32(&img[c + at]))
                fields.push_back({name + " +" + std::to_string(at), c + at});
        // The method table's offset is at +28 and its 16-bit entry count at +24. Entries are 8
        // bytes, and the second word of each nonzero entry is bent.
        const uint32_t table = Get32(&img[c + 28]);
        for (uint32_t i = 0; i < Get16(&img[c + 24]); ++i)
            if (Get32(&img[table + 8 * i + 4]))
                fields.push_back({name + " method table entry " + std::to_string(i), table + 8 * i + 4});
    }
    // A method record's first word is its class word.
    fields.push_back({"App.work's class word", work});
    for (const auto &[name, at] : fields) {
        const uint32_t was = Get32(&img[at]);
        // For a zero word, "unaligned" uses main's code plus 2. "Inside another record" points at
        // main's code, or into App's class record when the word already held main's code.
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
            // Every bend must be refused at load with the verify-fail end and line.
            EXPECT_EQ(r.end, 0x0483) << name << " " << how << "\n" << r.console;
            EXPECT_NE(r.console.find(kVerifyFail), std::string::npos) << name << " " << how << "\n" << r.console;
        }
    }
}

namespace {

// Every "Method 0x........ name" of a map: offset and name.
std::vector<std::pair<uint32_t, std::string>> MethodRecords(const std::string &map)
{
    std::vector<std::pair<uint32_t, std::string>> out;
    std::istringstream in(map);
    std::string line;
    // A method's offset comes from "0x" plus 8 hex digits in columns 7–16, and its name from
    // column 18 onward.
    while (std::getline(in, line))
        if (line.rfind("Method 0x", 0) == 0)
            out.push_back({uint32_t(std::stoul(line.substr(7, 10), nullptr, 16)), line.substr(18)});
    return out;
}

// Hostile values for one word: the word at offset 4 of a method record
// holds the flags (low half) and the locals size (high half).
struct Bend {
    const char *name;
    // Maps the word's current value to the bent one.
    uint32_t (*value)(uint32_t);
};
// The flag bends set or flip the usual Java access bits in the low half. The "high half" bends
// move the locals size by 2 or 4.
const Bend kBends[] = {
    {"0", [](uint32_t) { return 0u; }},
    {"all ones", [](uint32_t) { return 0xFFFFFFFFu; }},
    {"+2", [](uint32_t w) { return w + 2; }},
    {"-2", [](uint32_t w) { return w - 2; }},
    {"+4", [](uint32_t w) { return w + 4; }},
    {"-4", [](uint32_t w) { return w - 4; }},
    {"high bit flipped", [](uint32_t w) { return w ^ 0x80000000u; }},
    {"bit 15 flipped", [](uint32_t w) { return w ^ 0x8000u; }},
    {"high half +2", [](uint32_t w) { return w + 0x20000u; }},
    {"high half -2", [](uint32_t w) { return w - 0x20000u; }},
    {"high half +4", [](uint32_t w) { return w + 0x40000u; }},
    {"high half -4", [](uint32_t w) { return w - 0x40000u; }},
    {"native", [](uint32_t w) { return w | 0x0100u; }},
    {"abstract", [](uint32_t w) { return w | 0x0400u; }},
    {"static flipped", [](uint32_t w) { return w ^ 0x0008u; }},
    {"synchronized", [](uint32_t w) { return w | 0x0020u; }},
    {"locals 0xFFFC", [](uint32_t w) { return (w & 0xFFFFu) | 0xFFFC0000u; }},
    {"native, locals 0xFFFC", [](uint32_t w) { return (w & 0xFFFFu) | 0x0100u | 0xFFFC0000u; }},
    {"native, locals 64", [](uint32_t w) { return (w & 0xFFFFu) | 0x0100u | (64u << 16); }},
    {"native, locals 256", [](uint32_t w) { return (w & 0xFFFFu) | 0x0100u | (256u << 16); }},
};

} // namespace

// The methods the VM runs as bytecode by its own choice, bent to native or
// abstract and to locals beyond a frame, and a frame need that misaligns
// every frame: each binary is refused at load.
TEST_F(VmRefusal, MethodsTheVmEntersAndTheFrameNeedAreChecked)
{
    const std::vector<uint8_t> &img = *image;
    // The frame need is the 16-bit value at header offset 112, and it must be a multiple of 4.
    const uint16_t need = Get16(&img[112]);
    ASSERT_EQ(need % 4, 0);
    const char *entered[] = {"java/lang/System.<clinit>()V", "java/lang/Thread.<init>()V",
                             "java/lang/NullPointerException.<init>(Ljava/lang/String;)V",
                             "App.main([Ljava/lang/String;)V", "App$Worker.run()V"};
    struct Case {
        std::string name;
        uint32_t at;
        uint32_t value;
    };
    std::vector<Case> cases;
    for (const char *m : entered) {
        const uint32_t record = MethodOffset(*map, m);
        ASSERT_NE(record, 0u) << m;
        const uint32_t w = Get32(&img[record + 4]);
        const std::string name = m;
        cases.push_back({name + " native, locals 0xFFFC", record + 4, (w & 0xFFFF) | 0x0100 | 0xFFFC0000});
        cases.push_back({name + " native, locals 64", record + 4, (w & 0xFFFF) | 0x0100 | (64u << 16)});
        cases.push_back({name + " native, locals 256", record + 4, (w & 0xFFFF) | 0x0100 | (256u << 16)});
        cases.push_back({name + " native", record + 4, w | 0x0100});
        if (name.find(".run()") == std::string::npos) // an abstract class may declare an abstract body
            cases.push_back({name + " abstract", record + 4, w | 0x0400});
        cases.push_back({name + " locals 0xFFFC", record + 4, (w & 0xFFFF) | 0xFFFC0000});
    }
    // A native method the VM never enters still has its locals checked.
    const uint32_t put = MethodOffset(*map, "Probe.put(I)V");
    ASSERT_NE(put, 0u);
    cases.push_back({"Probe.put locals 0xFFFC", put + 4, (Get32(&img[put + 4]) & 0xFFFF) | 0xFFFC0000});
    cases.push_back({"Probe.put locals 2", put + 4, (Get32(&img[put + 4]) & 0xFFFF) | (2u << 16)});
    // The high half of the word at 112 is kept. Each bent need is then unaligned, zero, too small
    // or too large, and must be refused.
    const uint32_t header = Get32(&img[112]) & 0xFFFF0000u;
    for (const uint32_t bent : {need + 2u, need - 2u, need + 1u, 0u, 2u, 0xFFFCu, 0xFFFEu})
        cases.push_back({"frame need " + std::to_string(bent), 112, header | bent});
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes = img;
        Put32(bytes, c.at, c.value);
        Reseal(bytes);
        const RunResult r = RunVm(bytes);
        EXPECT_EQ(r.end, 0x0483) << c.name << "\n" << r.console;
        EXPECT_NE(r.console.find(kVerifyFail), std::string::npos) << c.name << "\n" << r.console;
        // Refusal at load means main never ran, so nothing is recorded.
        EXPECT_TRUE(r.values.empty()) << c.name;
    }
    // A thread body that is abstract is refused when the thread starts: the
    // program sees the abstract-method exception, uncaught in main.
    {
        // An abstract thread body passes the load check, so main records its first three values.
        // Starting the thread raises the uncaught exception before w.seen is recorded.
        const uint32_t run = MethodOffset(*map, "App$Worker.run()V");
        std::vector<uint8_t> bytes = img;
        Put32(bytes, run + 4, Get32(&img[run + 4]) | 0x0400);
        Reseal(bytes);
        const RunResult r = RunVm(bytes);
        EXPECT_EQ(r.values, (std::vector<int32_t>{10 - 1 + 123456789, -5, 5})) << r.console;
        EXPECT_NE(r.console.find("Exception: 0x"), std::string::npos) << r.console;
    }
}

// Every word of the header (the class table included) and of every method
// record, bent to each hostile value: each run ends with one of the VM's
// reports and the process lives on.
TEST_F(VmRefusal, BentHeaderAndMethodWordsEndWithAReport)
{
    const std::vector<uint8_t> &img = *image;
    std::vector<std::pair<std::string, uint32_t>> words;
    const uint32_t classes = Get32(&img[108]);
    // This covers the fixed header up to offset 120 plus one 4-byte class-table slot per class,
    // with the class count read from offset 108.
    for (uint32_t at = 0; at < 120 + 4 * classes; at += 4)
        words.push_back({"header +" + std::to_string(at), at});
    const auto methods = MethodRecords(*map);
    ASSERT_GT(methods.size(), 100u);
    // Each method record's four words are bent.
    for (const auto &[record, name] : methods)
        for (uint32_t at = 0; at < 16; at += 4)
            words.push_back({name + " +" + std::to_string(at), record + at});
    size_t runs = 0, refused = 0;
    for (const auto &[name, at] : words) {
        const uint32_t was = Get32(&img[at]);
        for (const Bend &b : kBends) {
            const uint32_t value = b.value(was);
            // A bend that leaves the word unchanged would only rerun the good image, so it is
            // skipped.
            if (value == was)
                continue;
            std::vector<uint8_t> bytes = img;
            Put32(bytes, at, value);
            Reseal(bytes);
            RunOptions o;
            o.heapSize = 0x20000;
            o.stepCap = 200000;
            const RunResult r = RunVm(bytes, o);
            ++runs;
            // Runs that end with the verify-fail code count as refused by the load check.
            refused += r.end == 0x0483;
            if (at == 0 && r.console.empty())
                continue; // no linked image: the start command answers for it
            EXPECT_NE(r.end, 0) << name << " " << b.name << "\n" << r.console;
            EXPECT_TRUE(Reported(r)) << name << " " << b.name << "\n" << r.console;
        }
    }
    // A good share of the bends must be caught by the check itself (about
    // half are; the rest change what the program computes, not what the VM
    // may trust).
    EXPECT_GT(refused, runs / 4) << refused << " of " << runs;
}
