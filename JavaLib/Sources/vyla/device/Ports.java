package vyla.device;

/**
 * Digital ports, keys and outputs.
 * Each method runs one controller command as a host would send it and
 * answers the command's status: 0, or the command's error code.
 */
public final class Ports {
    private Ports() {
    }

    /** Runs command "ICD". Native row 248. */
    public static native int enablePorts(int value1, int value2);

    /** Runs command "IKE". Native row 249. */
    public static native int portIoIKE(int value);

    /** Runs command "IKR". Native row 250. */
    public static native int portIoIKR(int value);

    /** Runs command "I?A"; the reply array receives the answer. Native row 252. */
    public static native int portIoIQueryA(int value, byte[] reply);

    /** Runs command "I?C"; the reply array receives the answer. Native row 253. */
    public static native int queryCurrentPort(byte[] reply);

    /** Runs command "I?D"; the reply array receives the answer. Native row 254. */
    public static native int queryDate(byte[] reply);

    /** Runs command "IC?"; the reply array receives the answer. Native row 255. */
    public static native int queryEnabledPorts(byte[] reply);

    /** Runs command "I?T"; the reply array receives the answer. Native row 258. */
    public static native int queryTime(byte[] reply);

    /** Runs command "Ir". Native row 259. */
    public static native int portIoIr(int value1, int value2, int value3);

    /** Runs command "ID". Native row 260. */
    public static native int clockDate(int value1, int value2, int value3, int value4);

    /** Runs command "ILs". Native row 261. */
    public static native int portIoILs(int value1, int value2);

    /** Runs command "ILS". Native row 262. */
    public static native int portIoILS(int value1, int value2);

    /** Runs command "ILF". Native row 263. */
    public static native int portIoILF(int value);

    /** Runs command "IP" with selector 0x80. Native row 264. */
    public static native int portIoIP80(int value1, int value2);

    /** Runs command "IP" with selector 0x81. Native row 265. */
    public static native int portIoIP81(int value);

    /** Runs command "IR". Native row 266. */
    public static native int portIoIR(int value1, int value2);

    /** Runs command "IT". Native row 267. */
    public static native int clockTime(int value1, int value2, int value3);
}
