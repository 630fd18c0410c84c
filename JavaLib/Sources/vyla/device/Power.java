package vyla.device;

/**
 * Power states and the watchdog.
 * Each method runs one controller command as a host would send it and
 * answers the command's status: 0, or the command's error code.
 */
public final class Power {
    private Power() {
    }

    /** Runs command "PUC". Native row 286. */
    public static native int powerCancelShutdown();

    /** Runs command "Pw". Native row 287. */
    public static native int powerFeedWatchdog();

    /** Runs command "P?"; the reply array receives the answer. Native row 288. */
    public static native int powerState(byte[] reply);

    /** Runs command "Pu=". Native row 289. */
    public static native int powerHardShutdown();

    /** Runs command "P!=". Native row 290. */
    public static native int powerResetMotherboard();

    /** Runs command "PW". Native row 291. */
    public static native int powerWatchdog(int value);

    /** Runs command "PU=". Native row 292. */
    public static native int powerShutdown();
}
