package java.lang;

/** Single-precision math: the VM computes floats only. */
public final class Math {
    public static final float PI = 3.1415927f;
    public static final float E = 2.7182817f;

    private Math() {
    }

    public static native float sqrt(float a);

    public static native float atan2(float y, float x);

    public static native float pow(float a, float b);

    public static native float rint(float a);

    public static native float sin(float a);

    public static native float asin(float a);

    public static native float cos(float a);

    public static native float acos(float a);

    public static native float tan(float a);

    public static native float atan(float a);

    public static native float ceil(float a);

    public static native float exp(float a);

    public static native float floor(float a);

    public static native float log(float a);

    public static int abs(int a) {
        return a < 0 ? -a : a;
    }

    public static float abs(float a) {
        return Float.intBitsToFloat(Float.floatToRawIntBits(a) & 0x7fffffff);
    }

    public static int min(int a, int b) {
        return a <= b ? a : b;
    }

    public static int max(int a, int b) {
        return a >= b ? a : b;
    }

    // NaN wins, and -0.0 is below 0.0.
    public static float min(float a, float b) {
        if (a != a)
            return a;
        if (a == 0.0f && b == 0.0f && Float.floatToRawIntBits(b) == NEGATIVE_ZERO_BITS)
            return b;
        return a <= b ? a : b;
    }

    public static float max(float a, float b) {
        if (a != a)
            return a;
        if (a == 0.0f && b == 0.0f && Float.floatToRawIntBits(a) == NEGATIVE_ZERO_BITS)
            return b;
        return a >= b ? a : b;
    }

    private static final int NEGATIVE_ZERO_BITS = 0x80000000;

    // The nearest int, halves up; a + 0.5f would round 0.49999997f up. NaN
    // gives 0, values beyond the int range its ends.
    public static int round(float a) {
        if (a != a)
            return 0;
        float whole = floor(a);
        if (a - whole >= 0.5f)
            whole += 1.0f;
        if (whole >= 2147483647.0f)
            return Integer.MAX_VALUE;
        if (whole <= -2147483648.0f)
            return Integer.MIN_VALUE;
        return (int) whole;
    }

    public static float toRadians(float degrees) {
        return degrees / 180.0f * PI;
    }

    public static float toDegrees(float radians) {
        return radians * 180.0f / PI;
    }
}
