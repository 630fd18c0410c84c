package java.io;

/** The console channel's output. */
public class PrintStream {
    private static native void write0(String s);

    private static native void write1(int b);

    public void print(String s) {
        write0(s == null ? "null" : s);
    }

    public void print(Object o) {
        write0(String.valueOf(o));
    }

    public void print(int i) {
        write0(String.valueOf(i));
    }

    public void print(char c) {
        write1(c);
    }

    public void print(boolean b) {
        write0(String.valueOf(b));
    }

    public void print(float f) {
        write0(String.valueOf(f));
    }

    public void print(char[] chars) {
        write0(new String(chars));
    }

    public void println() {
        write0("\r\n");
    }

    public void println(String s) {
        print(s);
        println();
    }

    public void println(Object o) {
        print(o);
        println();
    }

    public void println(int i) {
        print(i);
        println();
    }

    public void println(char c) {
        print(c);
        println();
    }

    public void println(boolean b) {
        print(b);
        println();
    }

    public void println(float f) {
        print(f);
        println();
    }

    public void println(char[] chars) {
        print(chars);
        println();
    }

    public void write(int b) {
        write1(b);
    }

    public void flush() {
    }
}
