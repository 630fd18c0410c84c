package vyla.device;

/**
 * Stored graphics and their animation.
 * Each method runs one controller command as a host would send it and
 * answers the command's status: 0, or the command's error code.
 */
public final class Graphics {
    private Graphics() {
    }

    /** Runs command "gA". Native row 221. */
    public static native int graphicPart(int value1, int value2, int value3, int value4, int value5);

    /** Runs command "gA"; the item is chosen by name. Native row 222. */
    public static native int graphicPartByName(int value1, int value2, int value3, int value4, String name);

    /** Runs command "gA"; the item is loaded from a file. Native row 223. */
    public static native int graphicPartFromFile(int value1, int value2, int value3, int value4, String file);

    /** Runs command "G". Native row 224. */
    public static native int graphicDraw(int value);

    /** Runs command "G"; the item is chosen by name. Native row 225. */
    public static native int graphicDrawByName(String name);

    /** Runs command "G"; the item is loaded from a file. Native row 226. */
    public static native int graphicDrawFromFile(String file);

    /** Runs command "ge". Native row 227. */
    public static native int slotOperationGe(int value);

    /** Runs command "gE". Native row 228. */
    public static native int slotOperationGE(int value);

    /** Runs command "gL". Native row 229. */
    public static native int slotLoad(int value1, int value2);

    /** Runs command "gL"; the item is chosen by name. Native row 230. */
    public static native int slotLoadByName(int value, String name);

    /** Runs command "gL"; the item is loaded from a file. Native row 231. */
    public static native int slotLoadFromFile(int value, String file);

    /** Runs command "gM". Native row 232. */
    public static native int slotOperationGM(int value1, int value2, int value3);

    /** Runs command "gbN". Native row 233. */
    public static native int slotOperationGbN(int value);

    /** Runs command "gr". Native row 234. */
    public static native int schedulerOn();

    /** Runs command "gbC"; a colour is 0xRRGGBB. Native row 235. */
    public static native int slotOperationGbC(int value, int colour);

    /** Runs command "gbF". Native row 236. */
    public static native int slotOperationGbF(int value1, int value2);

    /** Runs command "gbG". Native row 237. */
    public static native int slotBackgroundGraphic(int value1, int value2, int value3, int value4);

    /** Runs command "gbG"; the item is chosen by name. Native row 238. */
    public static native int slotBackgroundGraphicByName(int value1, int value2, int value3, String name);

    /** Runs command "gbG"; the item is loaded from a file. Native row 239. */
    public static native int slotBackgroundGraphicFromFile(int value1, int value2, int value3, String file);

    /** Runs command "gbS". Native row 240. */
    public static native int slotOperationGbS(int value1, int value2, int value3, int value4);

    /** Runs command "gk". Native row 241. */
    public static native int slotOperationGk(int value);

    /** Runs command "gK". Native row 242. */
    public static native int slotOperationGK(int value1, int value2, int value3);

    /** Runs command "gR". Native row 243. */
    public static native int slotOperationGR(int value1, int value2);

    /** Runs command "gS". Native row 244. */
    public static native int slotOperationGS(int value);

    /** Runs command "gF". Native row 245. */
    public static native int slotOperationGF(int value1, int value2);

    /** Runs command "gB". Native row 246. */
    public static native int slotOperationGB(int value);

    /** Runs command "gs". Native row 247. */
    public static native int schedulerOff();
}
