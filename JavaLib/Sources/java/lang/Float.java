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

    // The text, without surrounding blanks, must be a decimal number
    // (optionally with an exponent and a type letter), NaN or Infinity;
    // anything else is no number at all.
    public static float parseFloat(String s) {
        String t = s.trim();
        int n = t.length();
        int i = n > 0 && (t.charAt(0) == '-' || t.charAt(0) == '+') ? 1 : 0;
        if (t.startsWith("NaN", i) && n == i + 3)
            return NaN;
        if (t.startsWith("Infinity", i) && n == i + 8)
            return t.charAt(0) == '-' ? NEGATIVE_INFINITY : POSITIVE_INFINITY;
        if (n > i + 1 && "fFdD".indexOf(t.charAt(n - 1)) >= 0)
            n--;
        int digits = 0;
        for (; i < n && Character.isDigit(t.charAt(i)); i++)
            digits++;
        if (i < n && t.charAt(i) == '.')
            for (i++; i < n && Character.isDigit(t.charAt(i)); i++)
                digits++;
        if (digits > 0 && i < n && (t.charAt(i) == 'e' || t.charAt(i) == 'E')) {
            i++;
            if (i < n && (t.charAt(i) == '-' || t.charAt(i) == '+'))
                i++;
            int exponent = 0;
            for (; i < n && Character.isDigit(t.charAt(i)); i++)
                exponent++;
            if (exponent == 0)
                digits = 0;
        }
        if (t.length() == 0)
            throw new NumberFormatException("empty String");
        if (digits == 0 || i != n)
            throw new NumberFormatException("For input string: \"" + t + "\"");
        char[] text = new char[n + 1];
        t.getChars(0, n, text, 0);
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
