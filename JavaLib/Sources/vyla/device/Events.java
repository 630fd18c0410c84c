package vyla.device;

/**
 * The VM's event sources. One thread registers as the listener; touches,
 * key reports and expired timers then wake it from {@link #await()}.
 */
public final class Events {
    /** Source of the software timers. */
    public static final int TIMER = 0;
    /** Source of the touch events queued for Java. */
    public static final int TOUCH = 1;
    /** Source of the key reports (read them with {@link Input#nextKeyReport(byte[])}). */
    public static final int KEY = 2;
    /** Source that counts the encoder's steps. */
    public static final int ENCODER = 8;

    private Events() {
    }

    /** The number of event sources. Native row 44. */
    public static native int sourceCount();

    /**
     * Makes a thread the event listener: the poll starts again at source 0
     * and every source is reset. Native row 45.
     */
    public static native void listen(Thread listener);

    /**
     * The next source with a pending event, in round-robin order, and takes
     * one of its events; -1 when none is pending or no listener is set.
     * Native row 46.
     */
    public static native int poll();

    /** Native row 47: the source travels in the second parameter word. */
    private static native void clear0(Object unused, int source);

    /** Resets one source, or every source for a negative number. */
    public static void clear(int source) {
        clear0(null, source);
    }

    /**
     * Waits until an event is pending and returns its source. The calling
     * thread must be the listener; other threads run meanwhile.
     */
    public static int await() {
        int source = poll();
        while (source < 0) {
            Thread.currentThread().suspend();
            source = poll();
        }
        return source;
    }
}
