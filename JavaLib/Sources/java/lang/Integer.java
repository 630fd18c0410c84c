package java.lang;

public final class Integer extends Number implements Comparable<Integer> {
    public static final int MIN_VALUE = 0x80000000;
    public static final int MAX_VALUE = 0x7fffffff;
    private static final String DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz";
    private final int value;

    public Integer(int value) {
        this.value = value;
    }

    public static Integer valueOf(int i) {
        return new Integer(i);
    }

    public static Integer valueOf(String s) {
        return new Integer(parseInt(s, 10));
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

    public static int parseInt(String s, int radix) {
        if (s == null || s.length() == 0)
            throw new NumberFormatException("Bad number");
        int i = 0;
        boolean negative = false;
        char first = s.charAt(0);
        if (first == '-' || first == '+') {
            negative = first == '-';
            i = 1;
            if (s.length() == 1)
                throw new NumberFormatException("Bad number: " + s);
        }
        int result = 0;
        for (; i < s.length(); i++) {
            int digit = Character.digit(s.charAt(i), radix);
            if (digit < 0)
                throw new NumberFormatException("Bad number: " + s);
            result = result * radix - digit;
        }
        return negative ? result : -result;
    }
}
