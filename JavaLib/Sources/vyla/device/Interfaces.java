package vyla.device;

/** The controller's interface event sources, which the simulator lacks. */
public final class Interfaces {
    private Interfaces() {
    }

    /**
     * Takes event sources 3 to 7 out of the scheduler's wake-up check; the
     * poll still reports them. Native row 376.
     */
    public static native void interfaceEventsOff();
}
