// The built-in native table called directly, row by row, on the heap of a
// running program: the program makes the objects (arrays, Strings, boxes)
// and parks them; the cases run inside the park, on the VM's own thread.
#include "simulator_plugin/java_vm/VmContext.h"
#include "tests/java/vm/VmFixture.h"

#include <cmath>
#include <random>
#include <set>

using namespace vmtest;

namespace {

// One native call's outcome: the status reduced to its low byte, and the result word, which keeps
// kUntouched when the row writes nothing.
struct Call {
    uint16_t status;
    int32_t result;
};

// Preset into the result slot before each call, so a test can tell a row that wrote its result
// from one that left it alone.
constexpr int32_t kUntouched = 0x5A5A5A5A;

// Copies four bytes from the VM heap into a host-order word; memcpy avoids any alignment demand on
// the heap pointer.
uint32_t Le32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Calls one row of the built-in native table directly, as the VM would, with the given parameter
// words.
Call Row(simvm::Vm &vm, uint32_t row, std::vector<int32_t> p)
{
    // p is taken by value and padded with zeros to 16 words, so a row that reads more parameters
    // than the case gave sees zeros; Row(vm, 19, {}) passes sixteen zeros.
    p.resize(16, 0);
    int32_t result = kUntouched;
    const simvm::NativeFunction f = simvm::NativeTable(row);
    // A row with no function answers 0xFFFF, which the mask below turns into status 0xFF.
    const uint16_t status = f ? f(vm, p.data(), &result) : 0xFFFF;
    return {uint16_t(status & 0xFF), result};
}

// A float's bit pattern as an int32, the form float parameters and results take in the native
// slots; AsFloat is its inverse.
int32_t Bits(float f)
{
    int32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// The program: every object the cases use, parked in one array.
const char *kObjects = R"(
public class App {
    public static void main(String[] args) {
        Object[] o = new Object[16];
        o[0] = new int[] {1, 2, 3, 4, 5};
        o[1] = new byte[70000];
        o[2] = new byte[70000];
        o[3] = "ab";
        o[4] = "ba";
        o[5] = "abc";
        o[6] = new String(new char[] {(char) 0x61, (char) 0xC3, (char) 0xA9, (char) 0xE2, (char) 0x82, (char) 0xAC});
        o[7] = new int[10];
        o[8] = new Object[10];
        o[9] = Integer.valueOf(0x01020304);
        o[10] = new char[] {'h', 'e', 'l', 'l', 'o'};
        o[11] = new byte[] {5, -3, 9, 0, -128, 127};
        o[12] = new int[3];
        o[13] = "  Mixed Case Text  ";
        o[14] = "aaab";
        o[15] = new char[40];
        Probe.parks(o);
        Probe.put(1);
    }
}
)";

// Each test builds and runs a fresh copy of kObjects, so objects changed by one test never reach
// another.
class VmNativeTable : public ::testing::Test {
protected:
    // Runs `cases` inside the program, with the parked objects.
    void RunWithObjects(const std::function<void(simvm::Vm &)> &cases)
    {
        VmApp app;
        // ASSERT_EQ in a void function returns at once, so a failed build skips the run.
        Linked l = app.Build({{QStringLiteral("App.java"), QString::fromUtf8(kObjects)}}, "App");
        ASSERT_EQ(l.error, "");
        RunOptions o;
        // Set by the park; without it a program that never reached Probe.parks would let every
        // case pass unrun.
        bool parked = false;
        // array is the Object[16] from the program; its elements are 4-byte references, copied
        // into objects in slot order before the cases run.
        o.park = [&](simvm::Vm &vm, int32_t array) {
            parked = true;
            objects.clear();
            const uint8_t *data = vm.ArrayData(array);
            for (uint32_t i = 0; i < vm.ArrayLength(array); ++i)
                objects.push_back(int32_t(Le32(data + 4 * i)));
            cases(vm);
        };
        // The cases run while the program is stopped inside Probe.parks; Probe.put(1) after it
        // returns must still be recorded, showing the VM carried on after the direct calls.
        const RunResult r = RunVm(l.image, o);
        EXPECT_TRUE(parked);
        EXPECT_EQ(r.values, std::vector<int32_t>{1}) << r.console;
    }
    // Reads any array of 4-byte elements as words; used both for int arrays and for reference
    // arrays.
    static std::vector<int32_t> Ints(simvm::Vm &vm, int32_t ref)
    {
        std::vector<int32_t> out;
        for (uint32_t i = 0; i < vm.ArrayLength(ref); ++i)
            out.push_back(int32_t(Le32(vm.ArrayData(ref) + 4 * i)));
        return out;
    }
    // Takes ArrayLength bytes of the array's data, one byte per element, as the char arrays here
    // are compared.
    static std::string Chars(simvm::Vm &vm, int32_t ref)
    {
        return std::string(reinterpret_cast<const char *>(vm.ArrayData(ref)), vm.ArrayLength(ref));
    }
    // References indexed like the program's o[] slots, filled anew by each park.
    std::vector<int32_t> objects;
};

} // namespace

TEST_F(VmNativeTable, EveryRowAnswersAsItsGroupSays)
{
    RunWithObjects([&](simvm::Vm &vm) {
        // Row 407 is past the end of the table.
        EXPECT_EQ(simvm::NativeTable(407), nullptr);
        // The rows of the simulator's missing interfaces and functions.
        std::set<uint32_t> missing;
        // Ranges are inclusive at both ends.
        for (auto [from, to] : std::vector<std::pair<uint32_t, uint32_t>>{
                 {79, 80}, {82, 94}, {251, 251}, {320, 324}, {326, 361}, {367, 375}, {378, 381}, {383, 393}, {395, 396}, {398, 406}})
            for (uint32_t row = from; row <= to; ++row)
                missing.insert(row);
        for (uint32_t row : missing) {
            // Each of these rows must refuse with status 12 and leave the result slot at
            // kUntouched; a row without a function would give 0xFF instead.
            const Call c = Row(vm, row, {objects[0], 1, 2});
            EXPECT_EQ(c.status, 12) << row;
            EXPECT_EQ(c.result, kUntouched) << row;
        }
        // Rows 91 and 92 share one function.
        EXPECT_EQ(simvm::NativeTable(91), simvm::NativeTable(92));
        // Row 325 succeeds without writing a result.
        const Call nothing = Row(vm, 325, {1, 2});
        EXPECT_EQ(nothing.status, 0);
        EXPECT_EQ(nothing.result, kUntouched);
        // Every row the shipped native list names has its function.
        std::ifstream in(linktest::LibFolder().toStdString() + "NativeList.txt");
        std::string line;
        int named = 0;
        // Lines are a row number, a space and a method name; empty lines and lines starting with
        // '#' are skipped.
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            const uint32_t row = uint32_t(std::stoul(line));
            const std::string method = line.substr(line.find(' ') + 1);
            // A listed row at 407 or above would have no table entry.
            ASSERT_LT(row, 407u) << line;
            if (method == "reserved")
                continue;
            ++named;
            EXPECT_FALSE(missing.count(row)) << line;
            if (row == 76 || row == 7 || (row >= 8 && row <= 14))
                continue; // these wait or switch threads; their own tests run them
            // With all-zero parameters a named row may refuse for other reasons, but not with the
            // missing-row status 12.
            EXPECT_NE(Row(vm, row, {0, 0, 0, 0, 0, 0}).status, 12) << line;
        }
        EXPECT_GT(named, 90);
    });
}

TEST_F(VmNativeTable, ArraysCopySortAndFill)
{
    RunWithObjects([&](simvm::Vm &vm) {
        const int32_t ints = objects[0], big1 = objects[1], big2 = objects[2];
        // Onto itself, shifted by one either way.
        EXPECT_EQ(Row(vm, 0, {ints, 0, ints, 1, 4}).status, 0);
        EXPECT_EQ(Ints(vm, ints), (std::vector<int32_t>{1, 1, 2, 3, 4}));
        // The reverse shift turns {1,1,2,3,4} into {1,2,3,4,4}.
        EXPECT_EQ(Row(vm, 0, {ints, 1, ints, 0, 4}).status, 0);
        EXPECT_EQ(Ints(vm, ints), (std::vector<int32_t>{1, 2, 3, 4, 4}));
        // Beyond 64 KiB every byte arrives.
        for (uint32_t i = 0; i < 70000; ++i)
            vm.ArrayData(big1)[i] = uint8_t(i * 7 + i / 256);
        // The byte pattern is not periodic in 256, so a copy that dropped or repeated a block past
        // 65536 bytes would fail the memcmp.
        EXPECT_EQ(Row(vm, 0, {big1, 0, big2, 0, 70000}).status, 0);
        EXPECT_EQ(std::memcmp(vm.ArrayData(big1), vm.ArrayData(big2), 70000), 0);
        struct Refusal {
            std::vector<int32_t> p;
            uint16_t status;
        };
        // Status 6 for ranges past an end (1+70000 and 69999+2 exceed 70000) or negative, 5 for a
        // null source, 7 for mismatched array kinds; a zero-length call with all words zero
        // succeeds.
        for (const Refusal &r : std::vector<Refusal>{{{big1, 1, big2, 0, 70000}, 6},
                                                       {{big1, 0, big2, 69999, 2}, 6},
                                                       {{big1, -1, big2, 0, 1}, 6},
                                                       {{0, 0, big2, 0, 1}, 5},
                                                       {{big1, 0, ints, 0, 1}, 7},
                                                       {{objects[3], 0, big2, 0, 1}, 7},
                                                       {{0, 0, 0, 0, 0}, 0}})
            EXPECT_EQ(Row(vm, 0, r.p).status, r.status) << r.p[1] << " " << r.p[3] << " " << r.p[4];
        // Sorts: a range inside the array, and `to` past its end refused.
        const int32_t bytes = objects[11];
        // Row 362 sorts the bytes signed: 5,-3,9,0,-128,127 becomes -128,-3,0,5,9,127.
        EXPECT_EQ(Row(vm, 362, {bytes, 0, 6}).status, 0);
        EXPECT_EQ(Chars(vm, bytes), std::string("\x80\xfd\x00\x05\x09\x7f", 6));
        // Row 363 orders the same bytes as unsigned values, so 0x80 and 0xfd move after 0x7f.
        EXPECT_EQ(Row(vm, 363, {bytes, 0, 6}).status, 0);
        EXPECT_EQ(Chars(vm, bytes), std::string("\x00\x05\x09\x7f\x80\xfd", 6));
        // For the 5-element int array, to=9 and from 3 above to 2 both give 6; a byte array gives
        // 7.
        EXPECT_EQ(Row(vm, 365, {ints, 1, 9}).status, 6);
        EXPECT_EQ(Row(vm, 365, {ints, 3, 2}).status, 6);
        EXPECT_EQ(Row(vm, 365, {bytes, 0, 2}).status, 7);
        // Fill from 5 to 8 of 10: an int array gets the box's value, a
        // reference array the box itself.
        const int32_t box = objects[9];
        // From 5 to 8 excludes 8: indices 5, 6 and 7 take the box's value.
        EXPECT_EQ(Row(vm, 397, {objects[7], 5, 8, box}).status, 0);
        EXPECT_EQ(Ints(vm, objects[7]), (std::vector<int32_t>{0, 0, 0, 0, 0, 0x01020304, 0x01020304, 0x01020304, 0, 0}));
        EXPECT_EQ(Row(vm, 397, {objects[8], 0, 2, box}).status, 0);
        EXPECT_EQ(Ints(vm, objects[8])[1], box);
        // to=11 beyond length 10 answers 7, while from above to answers 6.
        EXPECT_EQ(Row(vm, 397, {objects[7], 5, 11, box}).status, 7);
        EXPECT_EQ(Row(vm, 397, {objects[7], 6, 5, box}).status, 6);
        // An empty range accepts a null box; a non-empty one refuses it with 5.
        EXPECT_EQ(Row(vm, 397, {objects[7], 3, 3, 0}).status, 0);
        EXPECT_EQ(Row(vm, 397, {objects[7], 3, 4, 0}).status, 5);
        // The stack trace's pairs from element 0; a short array is refused.
        EXPECT_EQ(Row(vm, 19, {}).status, 0);
        const int32_t trace = objects[12];
        const Call shortTrace = Row(vm, 20, {0, trace});
        const uint32_t frames = vm.TraceCount();
        ASSERT_GE(frames, 1u);
        // objects[12] holds 3 words, so a trace of two or more frames, needing 4 or more words,
        // must be refused.
        if (2 * frames > 3) {
            EXPECT_EQ(shortTrace.status, 6);
        }
        EXPECT_EQ(Row(vm, 20, {0, objects[7]}).status, 0);
        // The first word written is the trace's first word.
        EXPECT_EQ(uint32_t(Ints(vm, objects[7])[0]), vm.TraceWord(0));
        // A shallow copy: same contents, a block of its own.
        const Call copy = Row(vm, 25, {0, ints});
        ASSERT_EQ(copy.status, 0);
        EXPECT_NE(copy.result, ints);
        EXPECT_EQ(Ints(vm, copy.result), Ints(vm, ints));
        EXPECT_EQ(Row(vm, 25, {0, 0}).status, 5);
    });
}

TEST_F(VmNativeTable, StringsCompareSearchAndCount)
{
    RunWithObjects([&](simvm::Vm &vm) {
        const int32_t ab = objects[3], ba = objects[4], abc = objects[5], utf8 = objects[6], mixed = objects[13],
                      aaab = objects[14], out = objects[15];
        struct Case {
            uint32_t row;
            std::vector<int32_t> p;
            int32_t result;
        };
        // Row 56: "ab" against "ba" gives 'a'-'b', -1, and "abc" against "ab" the length
        // difference 1. Row 58: a nonzero second word comes back as is; zero gives 'a'*31+'b',
        // 3105. Row 59: a start of -5 searches from 0. Row 61: a start of 99 still finds 'a' at 0.
        const std::vector<Case> cases = {
            {56, {ab, ba}, 'a' - 'b'},
            {56, {abc, ab}, 1},
            {56, {ab, ab}, 0},
            {54, {ab, ab}, 1},
            {54, {ab, abc}, 0},
            {54, {ab, 0}, 0},
            {58, {ab, 12345}, 12345},
            {58, {ab, 0}, 'a' * 31 + 'b'},
            {59, {abc, 'c', -5}, 2},
            {59, {abc, 'a', 1}, -1},
            {61, {abc, 'a', 99}, 0},
            {61, {abc, 'c', -1}, -1},
            {60, {aaab, objects[14], 0}, 0},
            {60, {aaab, ab, 0}, 2},
            {60, {abc, ab, 1}, -1},
            {62, {aaab, ab, 4}, 2},
            {62, {aaab, ab, 3}, -1},
            {62, {aaab, ab, -1}, -1},
            {57, {abc, 0, 1, ba, 1, 1}, 0},
            {57, {abc, 0, 0, ab, 0, 2}, 1},
            {57, {abc, 0, 2, ab, 0, 2}, 0},
            {57, {abc, 0, -1, ab, 0, 1}, 0},
            {319, {utf8}, 3},
            {319, {abc}, 3},
        };
        // Every case must succeed with status 0; the result alone distinguishes them.
        for (const Case &c : cases) {
            const Call call = Row(vm, c.row, c.p);
            EXPECT_EQ(call.status, 0) << c.row;
            EXPECT_EQ(call.result, c.result) << "row " << c.row << " with " << c.p[1] << ", " << c.p[2];
        }
        // Copies out, trimming and replacing into a char array.
        EXPECT_EQ(Row(vm, 52, {abc, 1, 3, out, 38}).result, 1);
        EXPECT_EQ(Chars(vm, out).substr(38), "bc");
        EXPECT_EQ(Row(vm, 52, {abc, 1, 3, out, 39}).result, 0);
        EXPECT_EQ(Row(vm, 52, {abc, 2, 1, out, 0}).result, 0);
        // The trimmed text's 15 characters land at the start of the 40-char array; the 5-char
        // array is too small and answers 0.
        EXPECT_EQ(Row(vm, 65, {mixed, out}).result, 15);
        EXPECT_EQ(Chars(vm, out).substr(0, 15), "Mixed Case Text");
        EXPECT_EQ(Row(vm, 65, {mixed, objects[10]}).result, 0);
        // Row 63 lowers the String's own characters in place, keeping the spaces.
        EXPECT_EQ(Row(vm, 63, {mixed}).status, 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(vm.StringChars(mixed)), vm.StringLength(mixed)),
                  "  mixed case text  ");
        EXPECT_EQ(Row(vm, 55, {mixed, mixed}).result, 1);
        // Filling a String from an array: both ranges are checked.
        EXPECT_EQ(Row(vm, 51, {ab, objects[10], 3, 2}).status, 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(vm.StringChars(ab)), 2), "lo");
        EXPECT_EQ(Row(vm, 51, {ab, objects[10], 4, 2}).status, 6);
        EXPECT_EQ(Row(vm, 51, {ab, objects[10], 0, 3}).status, 6);
        EXPECT_EQ(Row(vm, 51, {ab, objects[10], -1, 1}).status, 6);
    });
}

TEST_F(VmNativeTable, StringBufferGrowthIsSeenByEveryHolder)
{
    RunWithObjects([&](simvm::Vm &vm) {
        const int32_t hello = objects[10], src = objects[15];
        // Ensure: doubles the capacity, keeps the used bytes, same reference.
        EXPECT_EQ(Row(vm, 67, {0, hello, 5, 6}).status, 0);
        EXPECT_EQ(vm.ArrayLength(hello), 10u);
        EXPECT_EQ(Chars(vm, hello).substr(0, 5), "hello");
        // Append past the end grows again.
        std::memcpy(vm.ArrayData(src), "0123456789", 10);
        // Count 5 plus 10 appended chars needs 15, past 10, so the capacity doubles again to 20.
        const Call appended = Row(vm, 69, {0, hello, 5, src, 0, 10});
        EXPECT_EQ(appended.status, 0);
        EXPECT_EQ(appended.result, 10);
        EXPECT_EQ(vm.ArrayLength(hello), 20u);
        EXPECT_EQ(Chars(vm, hello).substr(0, 15), "hello0123456789");
        struct Refusal {
            uint32_t row;
            std::vector<int32_t> p;
        };
        // Each refusal leaves the buffer as it was; the calls after it rely on count 15 and
        // capacity 20.
        for (const Refusal &r : std::vector<Refusal>{{68, {0, hello, -1, 'x'}},
                                                       {69, {0, hello, 15, src, 35, 10}},
                                                       {69, {0, hello, 15, src, -1, 2}},
                                                       {69, {0, hello, 21, src, 0, 1}},
                                                       {72, {0, hello, 15, 16, src}},
                                                       {72, {0, hello, 15, -1, src}},
                                                       {73, {0, hello, 21}},
                                                       {74, {0, hello, 15, -1}},
                                                       {71, {0, hello, 21, 0, 1}}})
            EXPECT_EQ(Row(vm, r.row, r.p).status, 6) << r.row;
        // Appending at count 20 fills a full buffer, which doubles to 40.
        EXPECT_EQ(Row(vm, 68, {0, hello, 20, '!'}).result, 1);
        EXPECT_EQ(vm.ArrayLength(hello), 40u);
        // Removing positions 5 to 10 of the 15 used leaves "hello56789".
        EXPECT_EQ(Row(vm, 71, {0, hello, 15, 5, 10}).result, 5);
        EXPECT_EQ(Chars(vm, hello).substr(0, 10), "hello56789");
        // A start of 10 is not below an end of 11 within a count of 10, answering -1.
        EXPECT_EQ(Row(vm, 71, {0, hello, 10, 11, 12}).result, -1);
        // Row 73 reverses the first count characters in place.
        EXPECT_EQ(Row(vm, 73, {0, hello, 5}).status, 0);
        EXPECT_EQ(Chars(vm, hello).substr(0, 5), "olleh");
        // Cutting count 10 to 3 shrinks the array itself to length 3, so Chars sees only "oll".
        const Call resized = Row(vm, 74, {0, hello, 10, 3});
        EXPECT_EQ(resized.result, 3);
        EXPECT_EQ(Chars(vm, hello), "oll");
        // The buffer inserted into itself: its characters as they were.
        EXPECT_EQ(Row(vm, 72, {0, hello, 3, 1, objects[10]}).result, 3);
        EXPECT_EQ(Chars(vm, hello).substr(0, 6), "oollll");
    });
}

TEST_F(VmNativeTable, MathFollowsTheCLibraryInSinglePrecision)
{
    RunWithObjects([&](simvm::Vm &vm) {
        struct Case {
            uint32_t row;
            float a, b;
            float want;
        };
        const float nan = std::nanf("");
        // Wanted values are computed in double and rounded to float. Row 33 rounds halves to even
        // (2.5 to 2, 3.5 to 4, -2.5 to -2); row 40 rounds -1.5 up to -1, row 42 down to -2. Row
        // 38's input is widened from 0.7f, since the double 0.7 differs.
        const std::vector<Case> cases = {
            {30, 2.0f, 0, float(std::sqrt(2.0))},  {31, 1.0f, -1.0f, float(std::atan2(1.0, -1.0))},
            {32, 2.0f, 0.5f, float(std::pow(2.0, 0.5))}, {33, 2.5f, 0, 2.0f},
            {33, 3.5f, 0, 4.0f},                     {33, -2.5f, 0, -2.0f},
            {34, 1.0f, 0, float(std::sin(1.0))},     {35, 0.5f, 0, float(std::asin(0.5))},
            {35, 1.5f, 0, nan},                      {36, 1.0f, 0, float(std::cos(1.0))},
            {37, -2.0f, 0, nan},                     {38, 0.7f, 0, float(std::tan(double(0.7f)))},
            {39, 3.0f, 0, float(std::atan(3.0))},    {40, -1.5f, 0, -1.0f},
            {41, 1.0f, 0, float(std::exp(1.0))},     {42, -1.5f, 0, -2.0f},
            {43, 10.0f, 0, float(std::log(10.0))},   {43, -1.0f, 0, nan},
            {30, nan, 0, nan},
        };
        for (const Case &c : cases) {
            const Call call = Row(vm, c.row, {Bits(c.a), Bits(c.b)});
            EXPECT_EQ(call.status, 0);
            const float got = AsFloat(call.result);
            // NaN results are checked by isnan, as their bit patterns may differ; all others must
            // match bit for bit.
            if (std::isnan(c.want))
                EXPECT_TRUE(std::isnan(got)) << c.row << " " << c.a;
            else
                EXPECT_EQ(call.result, Bits(c.want)) << c.row << " " << c.a << " gave " << got;
        }
    });
}

TEST_F(VmNativeTable, RandomArgumentsNeverCrashARow)
{
    RunWithObjects([&](simvm::Vm &vm) {
        // A fixed seed gives the same argument sequence on every run.
        std::mt19937 random(4711);
        // Besides every parked object, the choices include null, a forged reference, and one 8
        // past a real one, whose slot may be unused.
        std::vector<int32_t> refs = objects;
        refs.push_back(0);
        refs.push_back(int32_t(0x40000000u | 0x12345678u)); // forged
        refs.push_back(objects[0] + 8);                     // another handle, maybe free
        for (int round = 0; round < 40; ++round) {
            for (uint32_t row = 0; row < 407; ++row) {
                // These wait for input or end and suspend threads.
                if (row == 76 || (row >= 7 && row <= 10) || row == 13)
                    continue;
                std::vector<int32_t> p(8);
                for (int32_t &w : p) {
                    // Each word is a reference, a small int from -10 to 69, any 32-bit value, or a
                    // count up to 70000, near the big arrays' length.
                    switch (random() % 4) {
                    case 0: w = refs[random() % refs.size()]; break;
                    case 1: w = int32_t(random() % 80) - 10; break;
                    case 2: w = int32_t(random()); break;
                    default: w = int32_t(random() % 70001); break;
                    }
                }
                const Call c = Row(vm, row, p);
                // Status 0xFF is what Row reports for a row with no function, and any row whose
                // own status has 0xFF as its low byte fails too.
                EXPECT_NE(c.status, 0xFF) << row;
            }
        }
    });
}
