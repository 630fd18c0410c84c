package java.lang;

public final class System {
    public static final java.io.PrintStream out = new java.io.PrintStream();
    public static final java.io.PrintStream err = out;
    public static final java.io.InputStream in = new java.io.InputStream();

    private System() {
    }

    public static native void arraycopy(Object src, int srcPos, Object dst, int dstPos, int length);

    public static native int freeMemory();

    public static native int totalMemory();

    private static native int collect();

    /** Milliseconds since the program started. */
    public static native int currentTimeMillis();

    private static native int propertyLength(String name);

    private static native int propertyCopy(String name, char[] value);

    public static void gc() {
        collect();
    }

    public static String getProperty(String name) {
        int length = propertyLength(name);
        if (length <= 0)
            return null;
        char[] value = new char[length];
        propertyCopy(name, value);
        return new String(value);
    }

    public static int identityHashCode(Object o) {
        return o == null ? 0 : o.identity();
    }

    public static void exit(int status) {
        Thread.currentThread().stop();
    }
}
