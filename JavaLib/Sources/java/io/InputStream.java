package java.io;

/** The console channel's input. */
public class InputStream {
    private static native int read0();

    private static native int available0();

    public int read() throws IOException {
        return read0();
    }

    public int read(byte[] bytes) throws IOException {
        return read(bytes, 0, bytes.length);
    }

    public int read(byte[] bytes, int offset, int length) throws IOException {
        int n = 0;
        while (n < length) {
            int b = read0();
            if (b <= 0)
                break;
            bytes[offset + n++] = (byte) b;
            if (available0() <= 0)
                break;
        }
        return n == 0 ? -1 : n;
    }

    public int available() throws IOException {
        return available0();
    }

    public void close() throws IOException {
    }
}
