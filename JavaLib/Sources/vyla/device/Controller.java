package vyla.device;

/**
 * The controller itself: resets, queries, EEPROM.
 * Each method runs one controller command as a host would send it and
 * answers the command's status: 0, or the command's error code.
 */
public final class Controller {
    private Controller() {
    }

    /** Runs command "?I"; the reply array receives the answer. Native row 95. */
    public static native int queryBanner(byte[] reply);

    /** Runs command "?V"; the reply array receives the answer. Native row 96. */
    public static native int queryVersion(byte[] reply);

    /** Runs command "?m"; the reply array receives the answer. Native row 97. */
    public static native int querySimulator(byte[] reply);

    /** Runs command "?H"; the reply array receives the answer. Native row 98. */
    public static native int queryHardware(byte[] reply);

    /** Runs command "?C"; the reply array receives the answer. Native row 99. */
    public static native int queryName(byte[] reply);

    /** Runs command "?M"; the reply array receives the answer. Native row 100. */
    public static native int queryIdentification(byte[] reply);

    /** Runs command "?Q"; the reply array receives the answer. Native row 101. */
    public static native int queryInputBuffer(byte[] reply);

    /** Runs command "?E"; the reply array receives the answer. Native row 102. */
    public static native int queryLastError(byte[] reply);

    /** Runs no command (the simulator answers 1300). Native row 103. */
    public static native int unprovided(byte[] reply);

    /** Runs command "?P"; the reply array receives the answer. Native row 104. */
    public static native int queryProjectInfo(byte[] reply);

    /** Runs command "?S"; the reply array receives the answer. Native row 105. */
    public static native int querySerial(byte[] reply);

    /** Runs command "?TK"; the reply array receives the answer. Native row 107. */
    public static native int touchField(byte[] reply);

    /** Runs command "'". Native row 108. */
    public static native int nop();

    /** Runs command "#". Native row 109. */
    public static native int reboot();

    /** Runs command "!". Native row 110. */
    public static native int resetAll();

    /** Runs command "$". Native row 111. */
    public static native int resetAllStartup();

    /** Runs command "EE=". Native row 216. */
    public static native int eepromErase();

    /** Runs command "E?"; the reply array receives the answer. Native row 217. */
    public static native int eepromSize(byte[] reply);

    /** Runs command "ER"; the reply array receives the answer. Native row 218. */
    public static native int eepromRead(int value, byte[] reply);

    /** Runs no command (the simulator answers 1300). Native row 377. */
    public static native int unprovidedFile(int value, String file);

    /** Runs command "EW": writes the value's low byte at the address (1050
     * beyond the user area). Native row 220. */
    public static native int eepromWrite(int address, int value);
}
