package java.lang;

public final class Float extends Number implements Comparable<Float> {
    public static final float POSITIVE_INFINITY = 1.0f / 0.0f;
    public static final float NEGATIVE_INFINITY = -1.0f / 0.0f;
    public static final float NaN = 0.0f / 0.0f;
    public static final float MAX_VALUE = 3.4028235e+38f;
    public static final float MIN_VALUE = 1.4e-45f;
    private final float value;

    public Float(float value) {
        this.value = value;
    }

    public static Float valueOf(float f) {
        return new Float(f);
    }

    public static Float valueOf(String s) {
        return new Float(parseFloat(s));
    }

    public static native int floatToRawIntBits(float f);

    public static native float intBitsToFloat(int bits);

    private static native float parse(char[] text);

    private static native int format(float f, char[] text);

    public static int floatToIntBits(float f) {
        return isNaN(f) ? 0x7fc00000 : floatToRawIntBits(f);
    }

    public static boolean isNaN(float f) {
        return f != f;
    }

    public static boolean isInfinite(float f) {
        return f == POSITIVE_INFINITY || f == NEGATIVE_INFINITY;
    }

    public static float parseFloat(String s) {
        char[] text = new char[s.length() + 1];
        s.getChars(0, s.length(), text, 0);
        return parse(text);
    }

    public static String toString(float f) {
        char[] text = new char[16];
        return new String(text, 0, format(f, text));
    }

    public int intValue() {
        return (int) value;
    }

    public float floatValue() {
        return value;
    }

    public boolean isNaN() {
        return isNaN(value);
    }

    public int hashCode() {
        return floatToIntBits(value);
    }

    public boolean equals(Object o) {
        return o instanceof Float && floatToIntBits(((Float) o).value) == floatToIntBits(value);
    }

    public int compareTo(Float other) {
        return compare(value, other.value);
    }

    public static int compare(float a, float b) {
        return a < b ? -1 : (a > b ? 1 : 0);
    }

    public String toString() {
        return toString(value);
    }
}
