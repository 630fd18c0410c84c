package java.lang;

/** A growing text. */
public final class StringBuilder extends AbstractStringBuilder {
    public StringBuilder() {
        super(16);
    }

    public StringBuilder(int capacity) {
        super(capacity);
    }

    public StringBuilder(String s) {
        super(s.length() + 16);
        appendText(s);
    }

    public StringBuilder append(String s) {
        appendText(s);
        return this;
    }

    public StringBuilder append(Object o) {
        appendText(String.valueOf(o));
        return this;
    }

    public StringBuilder append(CharSequence s) {
        appendText(s == null ? "null" : s.toString());
        return this;
    }

    public StringBuilder append(char[] chars) {
        appendArray(chars, 0, chars.length);
        return this;
    }

    public StringBuilder append(char[] chars, int offset, int length) {
        appendArray(chars, offset, length);
        return this;
    }

    public StringBuilder append(byte[] bytes, int offset, int length) {
        appendByteArray(bytes, offset, length);
        return this;
    }

    public StringBuilder append(boolean b) {
        appendText(b ? "true" : "false");
        return this;
    }

    public StringBuilder append(char c) {
        appendChar(c);
        return this;
    }

    public StringBuilder append(int i) {
        appendText(Integer.toString(i));
        return this;
    }

    public StringBuilder append(float f) {
        appendText(Float.toString(f));
        return this;
    }

    public StringBuilder delete(int start, int end) {
        deleteRange(start, end);
        return this;
    }

    public StringBuilder deleteCharAt(int index) {
        deleteAt(index);
        return this;
    }

    public StringBuilder insert(int offset, String s) {
        insertText(offset, s);
        return this;
    }

    public StringBuilder insert(int offset, int i) {
        insertText(offset, Integer.toString(i));
        return this;
    }

    public StringBuilder insert(int offset, char c) {
        insertText(offset, String.valueOf(c));
        return this;
    }

    public StringBuilder reverse() {
        reverseText();
        return this;
    }

    // Declared here, as on the desktop: the string concatenation javac
    // generates names this class's toString.
    public String toString() {
        return new String(value, 0, count);
    }
}
