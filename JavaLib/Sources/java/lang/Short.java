package java.lang;

public final class Short extends Number implements Comparable<Short> {
    public static final short MIN_VALUE = -32768;
    public static final short MAX_VALUE = 32767;
    private final short value;

    public Short(short value) {
        this.value = value;
    }

    // The boxes of -128..127, each made when it is first asked for.
    private static Short[] cache;

    public static Short valueOf(short s) {
        if (s < -128 || s > 127)
            return new Short(s);
        Short[] boxes = cache;
        Short box = boxes == null ? null : boxes[s + 128];
        return box != null ? box : cached(s);
    }

    private static synchronized Short cached(short s) {
        if (cache == null)
            cache = new Short[256];
        if (cache[s + 128] == null)
            cache[s + 128] = new Short(s);
        return cache[s + 128];
    }

    public static Short valueOf(String s) {
        return valueOf(parseShort(s, 10));
    }

    public static short parseShort(String s) {
        return parseShort(s, 10);
    }

    public static short parseShort(String s, int radix) {
        return (short) Integer.parseInRange(s, radix, MIN_VALUE, MAX_VALUE);
    }

    public short shortValue() {
        return value;
    }

    public int intValue() {
        return value;
    }

    public float floatValue() {
        return value;
    }

    public int hashCode() {
        return value;
    }

    public boolean equals(Object o) {
        return o instanceof Short && ((Short) o).value == value;
    }

    public int compareTo(Short other) {
        return value - other.value;
    }

    public String toString() {
        return Integer.toString(value);
    }
}
