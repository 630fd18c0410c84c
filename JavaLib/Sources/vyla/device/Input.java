package vyla.device;

/** Input states: digital inputs, key columns, key reports and touch fields. */
public final class Input {
    private Input() {
    }

    /**
     * The 16 digital inputs: element 0 the low byte, element 1 the high
     * byte; a bit is set when its input is configured and active. Native
     * row 256.
     */
    public static native int readInputs(byte[] states);

    /** The 16 stable key columns, one per element. Native row 257. */
    public static native int readKeys(int[] columns);

    /**
     * The next key report: element 0 the report letter, element 1 the key
     * code. Answers 1 when a complete report was taken, 0 otherwise. Native
     * row 382.
     */
    public static native int nextKeyReport(byte[] report);

    /** The touch field last defined or touched, 255 for none. Native row 394. */
    public static native int touchArea();
}
