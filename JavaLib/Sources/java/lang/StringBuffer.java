package java.lang;

/** A growing text. */
public final class StringBuffer extends AbstractStringBuilder {
    public StringBuffer() {
        super(16);
    }

    public StringBuffer(int capacity) {
        super(capacity);
    }

    public StringBuffer(String s) {
        super(s.length() + 16);
        appendText(s);
    }

    public synchronized StringBuffer append(String s) {
        appendText(s);
        return this;
    }

    public synchronized StringBuffer append(Object o) {
        appendText(String.valueOf(o));
        return this;
    }

    public synchronized StringBuffer append(CharSequence s) {
        appendText(s == null ? "null" : s.toString());
        return this;
    }

    public synchronized StringBuffer append(char[] chars) {
        appendArray(chars, 0, chars.length);
        return this;
    }

    public synchronized StringBuffer append(char[] chars, int offset, int length) {
        appendArray(chars, offset, length);
        return this;
    }

    public synchronized StringBuffer append(byte[] bytes, int offset, int length) {
        appendByteArray(bytes, offset, length);
        return this;
    }

    public synchronized StringBuffer append(boolean b) {
        appendText(b ? "true" : "false");
        return this;
    }

    public synchronized StringBuffer append(char c) {
        appendChar(c);
        return this;
    }

    public synchronized StringBuffer append(int i) {
        appendText(Integer.toString(i));
        return this;
    }

    public synchronized StringBuffer append(float f) {
        appendText(Float.toString(f));
        return this;
    }

    public synchronized StringBuffer delete(int start, int end) {
        deleteRange(start, end);
        return this;
    }

    public synchronized StringBuffer deleteCharAt(int index) {
        deleteAt(index);
        return this;
    }

    public synchronized StringBuffer insert(int offset, String s) {
        insertText(offset, s);
        return this;
    }

    public synchronized StringBuffer insert(int offset, int i) {
        insertText(offset, Integer.toString(i));
        return this;
    }

    public synchronized StringBuffer insert(int offset, char c) {
        insertText(offset, String.valueOf(c));
        return this;
    }

    public synchronized StringBuffer reverse() {
        reverseText();
        return this;
    }

    // Declared here, as on the desktop: the string concatenation javac
    // generates names this class's toString.
    public synchronized String toString() {
        return new String(value, 0, count);
    }
}
