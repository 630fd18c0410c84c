// Float text conversion and the float natives.
#include "tests/java/vm/VmFixture.h"

#include <cmath>

using namespace vmtest;

namespace {

// Formats into a zeroed 32-byte buffer but passes `capacity` as the limit, and builds the string
// from the returned count. A count of 0, as the table expects for 1.0f with capacity 11, therefore
// gives an empty string.
std::string Format(float v, int capacity = 16)
{
    char buffer[32] = {};
    const int n = simvm::FormatFloat(v, buffer, capacity);
    return std::string(buffer, size_t(n));
}

} // namespace

TEST(VmNumbers, FormatFloatLayout)
{
    struct Case {
        float value;
        int capacity;
        const char *text;
    };
    // Finite values come out with six significant digits and a signed two-digit exponent, down to
    // the smallest subnormal. Zeros are written "0.0" and keep their sign. The table has infinity
    // spelled in full with a capacity of 4, while the 11-character "1.00000E+00" with a capacity
    // of exactly 11 gives nothing.
    const Case cases[] = {
        {1.0f, 16, "1.00000E+00"},
        {0.5f, 16, "5.00000E-01"},
        {-123.456f, 16, "-1.23456E+02"},
        {0.1f, 16, "1.00000E-01"},
        {100.0f, 16, "1.00000E+02"},
        {0.0f, 16, "0.0"},
        {-0.0f, 16, "-0.0"},
        {NAN, 16, "NaN"},
        {INFINITY, 4, "INFINITY"},
        {-INFINITY, 4, "-INFINITY"},
        {1.0f, 11, ""},
        {3.4028235e38f, 16, "3.40282E+38"},
        {1e38f, 16, "1.00000E+38"},
        {1.4e-45f, 16, "1.40129E-45"},
        {1.17549435e-38f, 16, "1.17549E-38"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Format(c.value, c.capacity), c.text) << c.value;
}

TEST(VmNumbers, ParseFloatTable)
{
    struct Case {
        const char *text;
        int ok;
        float value;
    };
    // Leading spaces and tabs are skipped, and a trailing f or F is accepted. Any other trailing
    // text fails, as do the empty string and a lone sign.
    const Case cases[] = {
        {"  -1.5e3", 1, -1500.0f}, {"2.5f", 1, 2.5f}, {".5", 1, 0.5f},   {"1.5x", 0, 0},   {"abc", 0, 0},
        {"+7", 1, 7.0f},           {"\t3E-2", 1, 0.03f}, {"", 0, 0},     {"-", 0, 0},      {"12F", 1, 12.0f},
    };
    for (const Case &c : cases) {
        // The value starts at -99, so a passing parse must overwrite it; after a failed parse the
        // value is not checked.
        float v = -99;
        EXPECT_EQ(simvm::ParseFloat(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_FLOAT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(VmNumbers, FloatHelpers)
{
    struct Rint {
        float in, out;
    };
    // Halfway cases go to the even neighbour (2.5 → 2, 3.5 → 4, -2.5 → -2, 0.5 → 0). Values at
    // 2^24 and infinity are already whole and pass through unchanged.
    const Rint rints[] = {{2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {0.5f, 0}, {2.7f, 3}, {-2.7f, -3}, {16777216.0f, 16777216.0f},
                          {INFINITY, INFINITY}};
    for (const Rint &r : rints)
        EXPECT_EQ(simvm::FloatRint(r.in), r.out) << r.in;
    // -0.3 rounds to zero but keeps its negative sign, while 0.5 rounds to positive zero.
    EXPECT_TRUE(std::signbit(simvm::FloatRint(-0.3f)));
    EXPECT_FALSE(std::signbit(simvm::FloatRint(0.5f)));
    // Results are narrowed to float before comparing, so only float precision must match.
    // 1.0000001f lies just outside asin's domain and gives NaN.
    EXPECT_EQ(float(simvm::FloatAsin(1.0f)), float(M_PI / 2));
    EXPECT_TRUE(std::isnan(simvm::FloatAsin(1.0000001f)));
    EXPECT_EQ(float(simvm::FloatAcos(-1.0f)), float(M_PI));
    EXPECT_TRUE(std::isnan(simvm::FloatAcos(NAN)));
    // Truncation goes toward zero. 3e20f, far beyond the int range, comes back unchanged rather
    // than clamped.
    EXPECT_EQ(simvm::TruncateFloat(-7.9f), -7.0f);
    EXPECT_EQ(simvm::TruncateFloat(3e20f), 3e20f);
    EXPECT_EQ(simvm::TruncateFloat(0.9f), 0.0f);
}

TEST(VmNumbers, FloatNativesFromJava)
{
    VmApp app;
    Linked l = app.Build({{QStringLiteral("App.java"), QStringLiteral(R"(
public class App {
    static char[] text(String s) {
        char[] t = new char[s.length() + 1];
        for (int i = 0; i < s.length(); i++) t[i] = s.charAt(i);
        return t;
    }
    public static void main(String[] args) {
        char[] abc = { 'a', 'b', 'c', 0 };
        Probe.putF(Probe.parse(abc));
        char[] num = { '2', '.', '5', 0 };
        Probe.putF(Probe.parse(num));
        char[] noZero = { '7', '5' };
        Probe.putF(Probe.parse(noZero));
        Probe.put(Float.floatToRawIntBits(1.0f));
        Probe.putF(Float.intBitsToFloat(0x40490FDB));
        char[] out = new char[12];
        int n = Probe.format(-123.456f, out);
        Probe.put(n);
        for (int i = 0; i < n; i++) Probe.put(out[i]);
        Probe.put(Probe.format(1.0f, new char[11]));
        Probe.put(Probe.format(1.0f, new char[0]));
        try { Probe.parse(null); } catch (NullPointerException e) { Probe.put(-5); }
        try { Probe.format(1.0f, null); } catch (NullPointerException e) { Probe.put(-55); }
    }
}
)")}},
                         "App");
    ASSERT_EQ(l.error, "");
    const RunResult r = RunVm(l.image);
    // The first three values are raw float bits: "abc" gives the quiet NaN pattern, "2.5" gives
    // 2.5, and the unterminated {'7','5'} still parses as 75. The raw bits of 1.0f and the bits
    // passed to intBitsToFloat come back unchanged. Then comes the count 12 from formatting
    // -123.456f into a 12-char array.
    std::vector<int32_t> want = {0x7FC00000, 0x40200000, 0x42960000, 0x3F800000, 0x40490FDB, 12};
    for (char ch : std::string("-1.23456E+02"))
        want.push_back(ch);
    // Formatting 1.0f into an 11-char array or a 0-char array returns 0. The null arguments throw
    // NullPointerException, which is caught and recorded as -5 and -55.
    for (int32_t v : {0, 0, -5, -55})
        want.push_back(v);
    EXPECT_EQ(r.values, want) << r.console;
}
