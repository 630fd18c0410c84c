package java.lang;

/**
 * Text of 8-bit characters; a string holds UTF-8 bytes. The VM reads the
 * three fields directly, so their names and order stay as they are.
 */
public final class String implements java.io.Serializable, Comparable<String>, CharSequence {
    private char[] value;
    private int count;
    private int offset;
    private int hash;

    public String() {
        value = new char[0];
    }

    public String(char[] chars) {
        this(chars, 0, chars.length);
    }

    public String(char[] chars, int start, int length) {
        if (start < 0 || length < 0 || start > chars.length - length)
            throw new StringIndexOutOfBoundsException("String index out of range");
        value = new char[length];
        count = length;
        fill(chars, start, length);
    }

    public String(byte[] bytes) {
        this(bytes, 0, bytes.length);
    }

    public String(byte[] bytes, int start, int length) {
        if (start < 0 || length < 0 || start > bytes.length - length)
            throw new StringIndexOutOfBoundsException("String index out of range");
        value = new char[length];
        count = length;
        for (int i = 0; i < length; i++)
            value[i] = (char) (bytes[start + i] & 0xFF);
    }

    public String(String other) {
        value = other.toCharArray();
        count = value.length;
    }

    public String(StringBuilder builder) {
        this(builder.value, 0, builder.count);
    }

    public String(StringBuffer buffer) {
        this(buffer.value, 0, buffer.count);
    }

    private native void fill(char[] chars, int start, int length);

    private native int copyChars(int begin, int end, char[] dst, int dstBegin);

    private native int copyBytes(int begin, int end, byte[] dst, int dstBegin);

    private native boolean sameText(String other);

    private native boolean sameTextIgnoringCase(String other);

    private native int compare(String other);

    private native boolean regionMatches0(boolean ignoreCase, int offset, String other, int otherOffset, int length);

    private native int hash0(int cached);

    private native int indexOfChar(int c, int from);

    private native int indexOfText(String sub, int from);

    private native int lastIndexOfChar(int c, int from);

    private native int lastIndexOfText(String sub, int end);

    private native void lower();

    private native void upper();

    private native int trimInto(char[] dst);

    private native void replaceInto(char oldChar, char newChar, char[] dst);

    private native int utf8Length();

    public int length() {
        return count;
    }

    public boolean isEmpty() {
        return count == 0;
    }

    /** The number of characters the UTF-8 bytes spell. */
    public int codePointCount() {
        return utf8Length();
    }

    public char charAt(int index) {
        if (index < 0 || index >= count)
            throw new StringIndexOutOfBoundsException("String index out of range");
        return value[offset + index];
    }

    public CharSequence subSequence(int begin, int end) {
        return substring(begin, end);
    }

    // The source range is checked before the destination is looked at, so
    // a bad range with no array gives the index exception.
    public void getChars(int begin, int end, char[] dst, int dstBegin) {
        if (begin < 0 || begin > end || end > count)
            throw new StringIndexOutOfBoundsException("String index out of range");
        if (dstBegin < 0 || dstBegin > dst.length - (end - begin))
            throw new StringIndexOutOfBoundsException("String index out of range");
        copyChars(begin, end, dst, dstBegin);
    }

    public byte[] getBytes() {
        byte[] bytes = new byte[count];
        copyBytes(0, count, bytes, 0);
        return bytes;
    }

    public char[] toCharArray() {
        char[] chars = new char[count];
        copyChars(0, count, chars, 0);
        return chars;
    }

    public boolean equals(Object other) {
        if (this == other)
            return true;
        if (!(other instanceof String))
            return false;
        return sameText((String) other);
    }

    public boolean equalsIgnoreCase(String other) {
        return other != null && sameTextIgnoringCase(other);
    }

    public int compareTo(String other) {
        return compare(other);
    }

    public boolean regionMatches(int offset, String other, int otherOffset, int length) {
        return regionMatches(false, offset, other, otherOffset, length);
    }

    // A length of 0 or less compares nothing and matches once the offsets
    // pass the range check (which a negative length widens by its amount).
    public boolean regionMatches(boolean ignoreCase, int offset, String other, int otherOffset, int length) {
        int otherCount = other.count;
        if (offset < 0 || otherOffset < 0 || !regionFits(offset, length, count) || !regionFits(otherOffset, length, otherCount))
            return false;
        return length <= 0 || regionMatches0(ignoreCase, offset, other, otherOffset, length);
    }

    // offset + length <= limit, reckoned without overflow for offset and
    // limit from 0 up.
    private static boolean regionFits(int offset, int length, int limit) {
        if (length > 0)
            return offset <= limit - length;
        int over = offset - limit;
        return over <= 0 || over + length <= 0;
    }

    public boolean startsWith(String prefix) {
        return regionMatches0(false, 0, prefix, 0, prefix.count);
    }

    public boolean startsWith(String prefix, int from) {
        return regionMatches0(false, from, prefix, 0, prefix.count);
    }

    public boolean endsWith(String suffix) {
        return regionMatches0(false, count - suffix.count, suffix, 0, suffix.count);
    }

    public int hashCode() {
        hash = hash0(hash);
        return hash;
    }

    public int indexOf(int c) {
        return indexOfChar(c, 0);
    }

    public int indexOf(int c, int from) {
        return indexOfChar(c, from);
    }

    public int indexOf(String sub) {
        return indexOf(sub, 0);
    }

    // From the end on, only the empty text is found, at the end.
    public int indexOf(String sub, int from) {
        int length = sub.count;
        if (from >= count)
            return length == 0 ? count : -1;
        return indexOfText(sub, from < 0 ? 0 : from);
    }

    public int lastIndexOf(int c) {
        return lastIndexOfChar(c, count - 1);
    }

    public int lastIndexOf(int c, int from) {
        return lastIndexOfChar(c, from);
    }

    public int lastIndexOf(String sub) {
        if (sub.count > count)
            return -1;
        return lastIndexOfText(sub, count);
    }

    public boolean contains(CharSequence text) {
        return indexOfText(text.toString(), 0) >= 0;
    }

    public String substring(int begin) {
        return substring(begin, count);
    }

    // The whole text is this string itself and no text is the one empty
    // constant, as a desktop Java answers; both spare the heap a copy.
    public String substring(int begin, int end) {
        if (begin < 0 || end > count || begin > end)
            throw new StringIndexOutOfBoundsException("String index out of range");
        if (begin == 0 && end == count)
            return this;
        if (begin == end)
            return "";
        return new String(value, offset + begin, end - begin);
    }

    public String concat(String other) {
        if (other.count == 0)
            return this;
        return new StringBuilder(count + other.count).append(this).append(other).toString();
    }

    // A text the change leaves as it is comes back as this string itself,
    // as with trim and replace: callers may compare the result with ==.
    public String toLowerCase() {
        if (!holds('A', 'Z'))
            return this;
        String copy = new String(this);
        copy.lower();
        return copy;
    }

    public String toUpperCase() {
        if (!holds('a', 'z'))
            return this;
        String copy = new String(this);
        copy.upper();
        return copy;
    }

    // Whether a character from low to high occurs.
    private boolean holds(char low, char high) {
        for (int i = offset, end = offset + count; i < end; i++) {
            char c = value[i];
            if (c >= low && c <= high)
                return true;
        }
        return false;
    }

    public String trim() {
        if (count == 0 || (value[offset] > ' ' && value[offset + count - 1] > ' '))
            return this;
        char[] chars = new char[count];
        int length = trimInto(chars);
        return length == 0 ? "" : new String(chars, 0, length);
    }

    public String replace(char oldChar, char newChar) {
        if (oldChar == newChar || indexOfChar(oldChar, 0) < 0)
            return this;
        char[] chars = new char[count];
        replaceInto(oldChar, newChar, chars);
        return new String(chars, 0, count);
    }

    public String toString() {
        return this;
    }

    private native String literal0();

    // Texts interned at run time that no constant of the program has:
    // open addressing over a table that doubles at three quarters full.
    private static String[] interned;
    private static int internedCount;

    // One object per text: the program's own constant when it has one,
    // else the first string interned with this text.
    public String intern() {
        String literal = literal0();
        return literal != null ? literal : internRuntime(this);
    }

    private static synchronized String internRuntime(String s) {
        if (interned == null)
            interned = new String[16];
        int mask = interned.length - 1;
        int i = s.hashCode() & mask;
        for (String there; (there = interned[i]) != null; i = (i + 1) & mask)
            if (there.equals(s))
                return there;
        interned[i] = s;
        if (++internedCount * 4 > interned.length * 3) {
            String[] old = interned;
            interned = new String[old.length * 2];
            mask = interned.length - 1;
            for (int k = 0; k < old.length; k++)
                if (old[k] != null) {
                    int j = old[k].hashCode() & mask;
                    while (interned[j] != null)
                        j = (j + 1) & mask;
                    interned[j] = old[k];
                }
        }
        return s;
    }

    public static String valueOf(Object o) {
        return o == null ? "null" : o.toString();
    }

    public static String valueOf(char[] chars) {
        return new String(chars);
    }

    public static String valueOf(boolean b) {
        return b ? "true" : "false";
    }

    public static String valueOf(char c) {
        char[] chars = { c };
        return new String(chars);
    }

    public static String valueOf(int i) {
        return Integer.toString(i);
    }

    public static String valueOf(float f) {
        return Float.toString(f);
    }
}
