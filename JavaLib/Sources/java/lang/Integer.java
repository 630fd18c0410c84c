package java.lang;

public final class Integer extends Number implements Comparable<Integer> {
    public static final int MIN_VALUE = 0x80000000;
    public static final int MAX_VALUE = 0x7fffffff;
    private static final String DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz";
    private final int value;

    public Integer(int value) {
        this.value = value;
    }

    // The boxes of -128..127, each made when it is first asked for: the
    // device has few handles to spare.
    private static Integer[] cache;

    public static Integer valueOf(int i) {
        if (i < -128 || i > 127)
            return new Integer(i);
        Integer[] boxes = cache;
        Integer box = boxes == null ? null : boxes[i + 128];
        return box != null ? box : cached(i);
    }

    private static synchronized Integer cached(int i) {
        if (cache == null)
            cache = new Integer[256];
        if (cache[i + 128] == null)
            cache[i + 128] = new Integer(i);
        return cache[i + 128];
    }

    public static Integer valueOf(String s) {
        return valueOf(parseInt(s, 10));
    }

    public static Integer valueOf(String s, int radix) {
        return valueOf(parseInt(s, radix));
    }

    public int intValue() {
        return value;
    }

    public float floatValue() {
        return (float) value;
    }

    public int hashCode() {
        return value;
    }

    public boolean equals(Object o) {
        return o instanceof Integer && ((Integer) o).value == value;
    }

    public int compareTo(Integer other) {
        return compare(value, other.value);
    }

    public static int compare(int a, int b) {
        return a < b ? -1 : (a == b ? 0 : 1);
    }

    public String toString() {
        return toString(value);
    }

    public static String toString(int i) {
        return toString(i, 10);
    }

    public static String toString(int i, int radix) {
        if (radix < 2 || radix > 36)
            radix = 10;
        char[] buffer = new char[33];
        int pos = 33;
        boolean negative = i < 0;
        if (!negative)
            i = -i;
        do {
            buffer[--pos] = DIGITS.charAt(-(i % radix));
            i = i / radix;
        } while (i != 0);
        if (negative)
            buffer[--pos] = '-';
        return new String(buffer, pos, 33 - pos);
    }

    public static String toHexString(int i) {
        return unsignedText(i, 4);
    }

    public static String toBinaryString(int i) {
        return unsignedText(i, 1);
    }

    private static String unsignedText(int i, int shift) {
        char[] buffer = new char[32];
        int pos = 32;
        int mask = (1 << shift) - 1;
        do {
            buffer[--pos] = DIGITS.charAt(i & mask);
            i >>>= shift;
        } while (i != 0);
        return new String(buffer, pos, 32 - pos);
    }

    public static int parseInt(String s) {
        return parseInt(s, 10);
    }

    // Accumulates negatively, so that MIN_VALUE fits, and refuses every
    // text whose value lies outside the int range.
    public static int parseInt(String s, int radix) {
        if (s == null)
            throw new NumberFormatException("Cannot parse null string");
        if (radix < 2)
            throw new NumberFormatException("radix " + radix + " less than Character.MIN_RADIX");
        if (radix > 36)
            throw new NumberFormatException("radix " + radix + " greater than Character.MAX_RADIX");
        int length = s.length();
        if (length == 0)
            throw bad(s, radix);
        int i = 0;
        boolean negative = false;
        int limit = -MAX_VALUE;
        char first = s.charAt(0);
        if (first == '-' || first == '+') {
            negative = first == '-';
            if (negative)
                limit = MIN_VALUE;
            i = 1;
            if (length == 1)
                throw bad(s, radix);
        }
        int least = limit / radix;
        int result = 0;
        for (; i < length; i++) {
            int digit = Character.digit(s.charAt(i), radix);
            if (digit < 0 || result < least)
                throw bad(s, radix);
            result *= radix;
            if (result < limit + digit)
                throw bad(s, radix);
            result -= digit;
        }
        return negative ? result : -result;
    }

    // A radix other than ten is named: the same digits read otherwise.
    static NumberFormatException bad(String s, int radix) {
        return new NumberFormatException("For input string: \"" + s + "\"" + (radix == 10 ? "" : " under radix " + radix));
    }

    // A parsed int that must lie in [low, high] (the short and byte forms).
    static int parseInRange(String s, int radix, int low, int high) {
        int v = parseInt(s, radix);
        if (v < low || v > high)
            throw new NumberFormatException("Value out of range. Value:\"" + s + "\" Radix:" + radix);
        return v;
    }
}
