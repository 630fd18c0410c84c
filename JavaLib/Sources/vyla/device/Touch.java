package vyla.device;

/**
 * Touch fields, events and calibration.
 * Each method runs one controller command as a host would send it and
 * answers the command's status: 0, or the command's error code.
 */
public final class Touch {
    private Touch() {
    }

    /** Runs command "TC". Native row 293. */
    public static native int touchFieldTC();

    /** Runs command "TA". Native row 294. */
    public static native int touchFieldTA(int value1, int value2);

    /** Runs command "TD". Native row 295. */
    public static native int touchFieldTD(int value);

    /** Runs command "TP". Native row 296. */
    public static native int touchFieldTP(int value);

    /** Runs command "TN?"; the reply array receives the answer. Native row 297. */
    public static native int touchFieldTNQuery(byte[] reply);

    /** Runs command "TR". Native row 298. */
    public static native int touchFieldTR(int value);

    /** Runs command "TI". Native row 301. */
    public static native int touchFieldTI(int value);

    /** Runs command "TEC". Native row 302. */
    public static native int touchFieldTEC(int value);

    /** Runs command "TSN". Native row 303. */
    public static native int touchFieldTSN(int value);

    /** Runs command "TSM". Native row 304. */
    public static native int touchFieldTSM(int value);

    /** Runs command "TH". Native row 305. */
    public static native int touchFieldTH(int value);

    /** Runs command "TT". Native row 306. */
    public static native int touchFieldTT(int value);

    /** Runs command "TT"; the item is chosen by name. Native row 307. */
    public static native int touchFieldByName(String name);

    /** Runs command "TW". Native row 308. */
    public static native int touchFieldTW(int value);

    /** Runs command "TV". Native row 309. */
    public static native int touchFieldTV();

    /** Asks whether the panel has touch: the reply array receives one byte,
     * 1 with a touch panel, else 0. Answers 0. Native row 106. */
    public static native int touchPresent(byte[] reply);

    /** Sets the touch controller set-up to its defaults. Answers 0. Native row 219. */
    public static native int touchSetupDefaults();

    /** The last touch event again, as command "T?" reports it: code, field,
     * x and y (high byte first); the reply array receives at most its length.
     * Answers 0. Native row 299. */
    public static native int lastTouchEvent(byte[] reply);

    /** Takes the oldest touch event waiting for the program: code, field, key,
     * finger, x and y (high byte first); without one the last event again.
     * Answers 0. Native row 300. */
    public static native int nextTouchEvent(byte[] reply);
}
