package java.lang;

public final class Byte extends Number implements Comparable<Byte> {
    public static final byte MIN_VALUE = -128;
    public static final byte MAX_VALUE = 127;
    private final byte value;

    public Byte(byte value) {
        this.value = value;
    }

    // Every byte's box, each made when it is first asked for.
    private static Byte[] cache;

    public static Byte valueOf(byte b) {
        Byte[] boxes = cache;
        Byte box = boxes == null ? null : boxes[b + 128];
        return box != null ? box : cached(b);
    }

    private static synchronized Byte cached(byte b) {
        if (cache == null)
            cache = new Byte[256];
        if (cache[b + 128] == null)
            cache[b + 128] = new Byte(b);
        return cache[b + 128];
    }

    public static Byte valueOf(String s) {
        return valueOf(parseByte(s, 10));
    }

    public static byte parseByte(String s) {
        return parseByte(s, 10);
    }

    public static byte parseByte(String s, int radix) {
        return (byte) Integer.parseInRange(s, radix, MIN_VALUE, MAX_VALUE);
    }

    public byte byteValue() {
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
        return o instanceof Byte && ((Byte) o).value == value;
    }

    public int compareTo(Byte other) {
        return value - other.value;
    }

    public String toString() {
        return Integer.toString(value);
    }
}
