package java.lang;

/** One 8-bit character. */
public final class Character implements java.io.Serializable, Comparable<Character> {
    public static final char MIN_VALUE = 0;
    public static final char MAX_VALUE = 255;
    private final char value;

    public Character(char value) {
        this.value = value;
    }

    // The boxes of 0..127, each made when it is first asked for.
    private static Character[] cache;

    public static Character valueOf(char c) {
        if (c > 127)
            return new Character(c);
        Character[] boxes = cache;
        Character box = boxes == null ? null : boxes[c];
        return box != null ? box : cached(c);
    }

    private static synchronized Character cached(char c) {
        if (cache == null)
            cache = new Character[128];
        if (cache[c] == null)
            cache[c] = new Character(c);
        return cache[c];
    }

    public char charValue() {
        return value;
    }

    public int hashCode() {
        return value;
    }

    public boolean equals(Object o) {
        return o instanceof Character && ((Character) o).value == value;
    }

    public int compareTo(Character other) {
        return value - other.value;
    }

    public String toString() {
        return String.valueOf(value);
    }

    // The characters are those of Latin-1 (U+0000..U+00FF); each test
    // answers as Java's Unicode tables do for them.

    public static boolean isDigit(char c) {
        return c >= '0' && c <= '9';
    }

    public static boolean isLetter(char c) {
        return isUpperCase(c) || isLowerCase(c);
    }

    public static boolean isLetterOrDigit(char c) {
        return isLetter(c) || isDigit(c);
    }

    public static boolean isUpperCase(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
    }

    /** Also the feminine and masculine ordinals and the micro sign. */
    public static boolean isLowerCase(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7) || c == 0xAA || c == 0xB5
            || c == 0xBA;
    }

    /** The no-break space is a space but no whitespace. */
    public static boolean isWhitespace(char c) {
        return c == ' ' || (c >= 9 && c <= 13) || (c >= 0x1C && c <= 0x1F);
    }

    public static boolean isSpaceChar(char c) {
        return c == ' ' || c == 0xA0;
    }

    /**
     * The upper case of the micro sign and of y with diaeresis lies beyond
     * the 8-bit characters: both stay as they are.
     */
    public static char toUpperCase(char c) {
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            return (char) (c - 32);
        return c;
    }

    public static char toLowerCase(char c) {
        return isUpperCase(c) ? (char) (c + 32) : c;
    }

    public static int digit(char c, int radix) {
        if (radix < 2 || radix > 36)
            return -1;
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'z')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z')
            d = c - 'A' + 10;
        return d < radix ? d : -1;
    }
}
