package vyla.device;

/**
 * Screens: drawing and visible screen, copies, scrolling.
 * Each method runs one controller command as a host would send it and
 * answers the command's status: 0, or the command's error code.
 */
public final class Screens {
    private Screens() {
    }

    /** Runs command "MA". Native row 268. */
    public static native int screenCopyArea(int value1, int value2, int value3, int value4, int value5);

    /** Runs command "MSC". Native row 269. */
    public static native int screenCopy(int value);

    /** Runs command "MSS". Native row 270. */
    public static native int screenSave(int value);

    /** Runs command "M?D"; the reply array receives the answer. Native row 271. */
    public static native int screenQueryDrawing(byte[] reply);

    /** Runs command "MS?"; the reply array receives the answer. Native row 272. */
    public static native int screenCount(byte[] reply);

    /** Runs command "M?V"; the reply array receives the answer. Native row 273. */
    public static native int screenQueryVisible(byte[] reply);

    /** Runs command "MSI". Native row 274. */
    public static native int screenInvert(int value);

    /** Runs command "MSP". Native row 275. */
    public static native int screenPaste(int value);

    /** Runs command "MCC". Native row 276. */
    public static native int cursorRestore(int value);

    /** Runs command "MCS". Native row 277. */
    public static native int cursorSave(int value);

    /** Runs command "MSD". Native row 278. */
    public static native int screenScrollMSD(int value1, int value2);

    /** Runs command "MSL". Native row 279. */
    public static native int screenScrollMSL(int value1, int value2);

    /** Runs command "MSR". Native row 280. */
    public static native int screenScrollMSR(int value1, int value2);

    /** Runs command "MSU". Native row 281. */
    public static native int screenScrollMSU(int value1, int value2);

    /** Runs command "MD". Native row 282. */
    public static native int screenDraw(int value);

    /** Runs command "MSH". Native row 283. */
    public static native int screenHeight(int value1, int value2);

    /** Runs command "MV". Native row 284. */
    public static native int screenView(int value);

    /** Runs command "MSW". Native row 285. */
    public static native int screenWidth(int value1, int value2);
}
