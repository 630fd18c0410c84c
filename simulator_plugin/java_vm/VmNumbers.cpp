// Float to text and back, in the fixed layout the class library shows, and
// the single-precision helpers of the math natives.
#include "simulator_plugin/java_vm/VmContext.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace simvm {

// Truncates toward zero without converting the whole value to int32: the part that is a multiple
// of 32768 comes from a recursive call, and only the remainder below 32768 goes through int32_t.
// For example, 100000.7 gives high = 3 × 32768 = 98304 and remainder 1696, so the result is
// 100000. NaN comes back as is, infinities keep their sign, and any magnitude below 1 gives +0.0.
float TruncateFloat(float v)
{
    const float a = std::fabs(v);
    if (!(a >= 1.0f))
        return std::isnan(v) ? v : 0.0f;
    if (std::isinf(a))
        return v;
    const float s = v < 0 ? -1.0f : 1.0f;
    const float high = TruncateFloat(a / 32768.0f) * 32768.0f;
    return s * (high + float(int32_t(a - high)));
}

int FormatFloat(float v, char *buffer, int capacity)
{
    if (std::isinf(v)) {
        const char *text = v > 0 ? "INFINITY" : "-INFINITY";
        const int n = int(std::strlen(text));
        std::memcpy(buffer, text, size_t(n));
        return n;
    }
    // Infinity is written before this check, so it is the only text that ignores capacity. The
    // fixed layout needs at most 12 bytes: sign, digit, point, five digits, 'E', sign, two digits.
    if (capacity < 12)
        return 0;
    if (std::isnan(v)) {
        std::memcpy(buffer, "NaN", 3);
        return 3;
    }
    if (v == 0.0f) {
        if (std::signbit(v)) {
            std::memcpy(buffer, "-0.0", 4);
            return 4;
        }
        std::memcpy(buffer, "0.0", 3);
        return 3;
    }
    int at = 0;
    double x = v;
    if (x < 0) {
        buffer[at++] = '-';
        x = -x;
    }
    // Scaled in double, so that the whole float range keeps its digits.
    int e = int(std::floor(std::log10(x)));
    double m = x / std::pow(10.0, e) * 100000.0;
    // floor(log10) can land one too high near powers of ten, leaving m below five digits. This
    // shifts one place down so that the leading digit is at least 1.
    if (m < 100000.0 - 0.5) {
        --e;
        m *= 10.0;
    }
    // Rounding can push the mantissa to ten; dropping a place keeps one leading digit. For
    // example, 1.5 gives m = 150000, which prints as "1.50000E+00".
    if (std::trunc(m / 100000.0 + 0.00001) >= 10.0) {
        m /= 10.0;
        ++e;
    }
    static const double divisors[6] = {100000, 10000, 1000, 100, 10, 1};
    for (int i = 0; i < 6; ++i) {
        double t = std::trunc(m / divisors[i] + 0.00001);
        // The 0.00001 nudge can overshoot by one, so each digit is clamped to 0..9.
        if (t > 9)
            t = 9;
        if (t < 0)
            t = 0;
        buffer[at++] = char('0' + int(t));
        if (i == 0)
            buffer[at++] = '.';
        m -= t * divisors[i];
    }
    buffer[at++] = 'E';
    buffer[at++] = e < 0 ? '-' : '+';
    const int ae = e < 0 ? -e : e;
    buffer[at++] = char('0' + ae / 10);
    buffer[at++] = char('0' + ae % 10);
    return at;
}

int ParseFloat(const char *text, float &value)
{
    const char *p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    if (!((*p >= '0' && *p <= '9') || *p == '.'))
        return 0;
    float v = 0;
    int exponent = 0;
    // Digits are accumulated in float, so digits past float precision are rounded away. Each
    // fraction digit lowers the exponent by one.
    while (*p >= '0' && *p <= '9')
        v = v * 10.0f + float(*p++ - '0');
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            v = v * 10.0f + float(*p++ - '0');
            --exponent;
        }
    }
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool minus = false;
        if (*p == '-' || *p == '+')
            minus = *p++ == '-';
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            digits = digits * 10 + (*p++ - '0');
            if (digits > 0xFFFF)
                digits = 0xFFFF;
        }
        exponent += minus ? -digits : digits;
    } else if (!(*p == 0 || *p == 'f' || *p == 'F')) {
        return 0;
    }
    for (; exponent > 0 && v != 0 && !std::isinf(v); --exponent)
        v *= 10.0f;
    for (; exponent < 0 && v != 0; ++exponent)
        v /= 10.0f;
    value = negative ? -v : v;
    return 1;
}

// Rounds to nearest, with ties going to even. For 2.5, y = 2 and ceil(1) × 2 = 2. For 3.5, y = 3
// and ceil(1.5) × 2 = 4. For 2.7, ceil(2.2) = 3. Anything up to 0.5 gives 0, and the negative side
// mirrors this, giving -0.0.
float FloatRint(float x)
{
    if (std::isnan(x))
        return x;
    if (x > 0) {
        const float y = float(x - 0.5);
        if (y <= 0)
            return 0.0f;
        if (x - 1 == y)
            return x;
        const float r = std::ceil(y);
        if (r != y)
            return r;
        return std::ceil(y / 2) * 2;
    }
    if (x < 0) {
        const float y = float(x + 0.5);
        if (y >= 0)
            return -0.0f;
        if (x + 1 == y)
            return x;
        const float r = std::floor(y);
        if (r != y)
            return r;
        return std::floor(y / 2) * 2;
    }
    return x;
}

double FloatAsin(float x)
{
    // NaN and arguments outside [-1, 1] give a quiet NaN. Anything else is computed in double.
    if (std::isnan(x) || x > 1 || x < -1)
        return std::numeric_limits<double>::quiet_NaN();
    return std::asin(double(x));
}

double FloatAcos(float x)
{
    if (std::isnan(x) || x > 1 || x < -1)
        return std::numeric_limits<double>::quiet_NaN();
    return std::acos(double(x));
}

} // namespace simvm
