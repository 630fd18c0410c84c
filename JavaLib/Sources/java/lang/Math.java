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
        return a <= 0.0f ? 0.0f - a : a;
    }

    public static int min(int a, int b) {
        return a <= b ? a : b;
    }

    public static int max(int a, int b) {
        return a >= b ? a : b;
    }

    public static float min(float a, float b) {
        return a <= b ? a : b;
    }

    public static float max(float a, float b) {
        return a >= b ? a : b;
    }

    public static int round(float a) {
        return (int) floor(a + 0.5f);
    }

    public static float toRadians(float degrees) {
        return degrees / 180.0f * PI;
    }

    public static float toDegrees(float radians) {
        return radians * 180.0f / PI;
    }
}
