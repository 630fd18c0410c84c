package java.lang;

/**
 * The text store shared by the two builders. The growth natives replace the
 * array in place, so every holder of `value` sees the new one.
 */
abstract class AbstractStringBuilder implements CharSequence {
    char[] value;
    int count;

    AbstractStringBuilder(int capacity) {
        value = new char[capacity];
    }

    private native void ensure(char[] chars, int used, int minimum);

    private native int put(char[] chars, int position, char c);

    private native int appendChars(char[] chars, int used, char[] src, int srcOffset, int length);

    private native int appendBytes(char[] chars, int used, byte[] src, int srcOffset, int length);

    private native int remove(char[] chars, int used, int start, int end);

    private native int insertChars(char[] chars, int used, int offset, char[] src);

    private native void reverse0(char[] chars, int used);

    private native int resize(char[] chars, int used, int newLength);

    public int length() {
        return count;
    }

    public int capacity() {
        return value.length;
    }

    public void ensureCapacity(int minimum) {
        ensure(value, count, minimum);
    }

    public char charAt(int index) {
        if (index < 0 || index >= count)
            throw new StringIndexOutOfBoundsException("String index out of range");
        return value[index];
    }

    public void setCharAt(int index, char c) {
        if (index < 0 || index >= count)
            throw new StringIndexOutOfBoundsException("String index out of range");
        value[index] = c;
    }

    public void setLength(int length) {
        if (length < 0)
            throw new StringIndexOutOfBoundsException("String index out of range");
        count = resize(value, count, length);
    }

    public CharSequence subSequence(int begin, int end) {
        return substring(begin, end);
    }

    public String substring(int begin) {
        return substring(begin, count);
    }

    // Only the text counts: the array's spare room past it is never read.
    public String substring(int begin, int end) {
        if (begin < 0 || begin > end || end > count)
            throw new StringIndexOutOfBoundsException("String index out of range");
        return new String(value, begin, end - begin);
    }

    void appendText(String s) {
        if (s == null)
            s = "null";
        char[] chars = s.toCharArray();
        count += appendChars(value, count, chars, 0, chars.length);
    }

    void appendChar(char c) {
        put(value, count, c);
        count++;
    }

    void appendArray(char[] chars, int offset, int length) {
        checkPart(offset, length, chars.length);
        count += appendChars(value, count, chars, offset, length);
    }

    void appendByteArray(byte[] bytes, int offset, int length) {
        checkPart(offset, length, bytes.length);
        count += appendBytes(value, count, bytes, offset, length);
    }

    // A part of an array handed in that does not lie inside it gives the
    // plain index exception, as on the desktop, not the string one.
    private static void checkPart(int offset, int length, int arrayLength) {
        if (offset < 0 || length < 0 || offset > arrayLength - length)
            throw new IndexOutOfBoundsException("Array part out of range");
    }

    void deleteAt(int index) {
        if (index < 0 || index >= count)
            throw new StringIndexOutOfBoundsException("String index out of range");
        deleteRange(index, index + 1);
    }

    // An end past the text means the end of the text.
    void deleteRange(int start, int end) {
        int removed = remove(value, count, start, end);
        if (removed < 0)
            throw new StringIndexOutOfBoundsException("String index out of range");
        count -= removed;
    }

    void insertText(int offset, String s) {
        if (offset < 0 || offset > count)
            throw new StringIndexOutOfBoundsException("String index out of range");
        count += insertChars(value, count, offset, (s == null ? "null" : s).toCharArray());
    }

    void reverseText() {
        reverse0(value, count);
    }

    public String toString() {
        return new String(value, 0, count);
    }
}
