package vyla.device;

/**
 * Drawing: pixels, lines, boxes, circles, scan lines.
 * Each method runs one controller command as a host would send it and
 * answers the command's status: 0, or the command's error code.
 */
public final class Draw {
    private Draw() {
    }

    /** Runs command "DA". Native row 186. */
    public static native int displayAdjust(int value);

    /** Runs command "Da". Native row 187. */
    public static native int displayAdjustArea(int value1, int value2, int value3);

    /** Runs command "DC". Native row 188. */
    public static native int shapeCircle(int value);

    /** Runs command "DD"; a colour is 0xRRGGBB. Native row 189. */
    public static native int displayDotColour(int colour);

    /** Runs command "Dd"; a colour is 0xRRGGBB. Native row 190. */
    public static native int displayDotColourAt(int value1, int value2, int colour);

    /** Runs command "DY". Native row 191. */
    public static native int shapeEllipse(int value1, int value2, int value3);

    /** Runs command "DL". Native row 192. */
    public static native int shapeLine(int value1, int value2);

    /** Runs command "DR". Native row 193. */
    public static native int shapeBox(int value1, int value2, int value3);

    /** Runs command "Dc". Native row 194. */
    public static native int shapeCircleFilled(int value1, int value2);

    /** Runs command "DE". Native row 195. */
    public static native int displayErase();

    /** Runs command "De". Native row 196. */
    public static native int displayEraseArea(int value1, int value2);

    /** Runs command "DF". Native row 197. */
    public static native int fillDisplay();

    /** Runs command "Df". Native row 198. */
    public static native int fillFromCursor(int value1, int value2);

    /** Runs command "DI". Native row 199. */
    public static native int displayInvert();

    /** Runs command "Di". Native row 200. */
    public static native int displayInvertArea(int value1, int value2);

    /** Runs command "DSD". Native row 203. */
    public static native int displayScrollDSD(int value);

    /** Runs command "DSL". Native row 204. */
    public static native int displayScrollDSL(int value);

    /** Runs command "DSR". Native row 205. */
    public static native int displayScrollDSR(int value);

    /** Runs command "DSU". Native row 206. */
    public static native int displayScrollDSU(int value);

    /** Runs command "DP". Native row 207. */
    public static native int displayDot(int value);

    /** Runs command "Dp". Native row 208. */
    public static native int displayDotAt(int value1, int value2, int value3);

    /** Runs command "Dt". Native row 213. */
    public static native int messageWrite(int value);

    /** Runs command "Dt"; the item is chosen by name. Native row 214. */
    public static native int messageWriteByName(String name);

    /** Runs command "DNr": the data array receives the coded length (high byte
     * first) and the coded run of the pixels from the cursor; 1402 when it is
     * too small. Native row 201. */
    public static native int scanLineReadCoded(int referenceOffset, int pixels, byte[] data);

    /** Runs command "DNR": the data array receives the pixels from the cursor,
     * one an element; 1402 when it is too small. Native row 202. */
    public static native int scanLineRead(int pixels, short[] data);

    /** Runs command "DNw" with the first length bytes of the data array as the
     * coded run; 1402 when it holds fewer. Native row 209. */
    public static native int scanLineWriteCoded(int referenceOffset, int pixels, int length, byte[] data);

    /** Runs command "DNW" with the first pixels of the data array; 1402 when it
     * holds fewer. Native row 210. */
    public static native int scanLineWrite(int pixels, short[] data);

    /** Runs command "DNA" with the first pixels of the data array, then the
     * cursor moves to the next row; 1402 when it holds fewer. Native row 211. */
    public static native int scanLineWriteAdvance(int pixels, short[] data);
}
