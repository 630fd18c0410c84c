package vyla.device;

/** Four one-shot millisecond timers counted down on the 10 ms tick. */
public final class Timers {
    private Timers() {
    }

    /**
     * The lowest-numbered expired timer, which becomes idle again; -1 when
     * none has expired. Native row 48.
     */
    public static native int poll();

    /** Native row 49: timer and time travel in the second and third words. */
    private static native void set0(Object unused, int timer, int milliseconds);

    /**
     * Starts (or restarts) a timer; a time of 0 or less leaves it idle. An
     * expiry signals {@link Events#TIMER} while a listener is registered.
     */
    public static void set(int timer, int milliseconds) {
        set0(null, timer, milliseconds);
    }

    /** The number of timers. Native row 50. */
    public static native int count();
}
