package java.util;

public final class Arrays {
    private Arrays() {
    }

    private static native void sortBytes(byte[] a, int from, int to);

    private static native void sortChars(char[] a, int from, int to);

    private static native void sortFloats(float[] a, int from, int to);

    private static native void sortInts(int[] a, int from, int to);

    private static native void sortShorts(short[] a, int from, int to);

    private static native void fill0(Object array, int from, int to, Object value);

    public static void sort(byte[] a) {
        sortBytes(a, 0, a.length);
    }

    public static void sort(char[] a) {
        sortChars(a, 0, a.length);
    }

    public static void sort(float[] a) {
        sortFloats(a, 0, a.length);
    }

    public static void sort(int[] a) {
        sortInts(a, 0, a.length);
    }

    public static void sort(short[] a) {
        sortShorts(a, 0, a.length);
    }

    public static void sort(int[] a, int from, int to) {
        sortInts(a, from, to);
    }

    public static void fill(int[] a, int value) {
        fill0(a, 0, a.length, Integer.valueOf(value));
    }

    public static void fill(byte[] a, byte value) {
        fill0(a, 0, a.length, Byte.valueOf(value));
    }

    public static void fill(char[] a, char value) {
        fill0(a, 0, a.length, Character.valueOf(value));
    }

    public static void fill(short[] a, short value) {
        fill0(a, 0, a.length, Short.valueOf(value));
    }

    public static void fill(float[] a, float value) {
        fill0(a, 0, a.length, Float.valueOf(value));
    }

    // Element by element: null fills too, and each store is checked
    // against the array's element type.
    public static void fill(Object[] a, Object value) {
        for (int i = 0; i < a.length; i++)
            a[i] = value;
    }
}
