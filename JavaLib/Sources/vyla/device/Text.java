package vyla.device;

/**
 * Text attributes, fonts and text output.
 * Each method runs one controller command as a host would send it and
 * answers the command's status: 0, or the command's error code.
 */
public final class Text {
    private Text() {
    }

    /** Runs command "AB". Native row 115. */
    public static native int textBold(int value);

    /** Runs command "AF". Native row 125. */
    public static native int fontSelect(int value);

    /** Runs command "AF"; the item is chosen by name. Native row 126. */
    public static native int fontSelectByName(String name);

    /** Runs command "AS". Native row 127. */
    public static native int textSpacing(int value1, int value2);

    /** Runs command "AI". Native row 130. */
    public static native int textInverse(int value);

    /** Runs command "AY". Native row 138. */
    public static native int textNoSpacing(int value);

    /** Runs command "AT". Native row 139. */
    public static native int textTransparent(int value);

    /** Runs command "AU". Native row 140. */
    public static native int textUnderline(int value);

    /** Runs command "Au". Native row 141. */
    public static native int textUnderlineOffset(int value);

    /** Runs command "CA". Native row 144. */
    public static native int textEscapes(int value);

    /** Runs command "C?t"; the reply array receives the answer. Native row 157. */
    public static native int messageExtent(int value, byte[] reply);

    /** Runs command "C?t"; the item is chosen by name. Native row 158. */
    public static native int messageExtentByName(String name, byte[] reply);

    /** Runs command "CF". Native row 163. */
    public static native int textLineFeedAfterCr(int value);

    /** Runs command "CEF". Native row 171. */
    public static native int textZoom(int value);

    /** Runs command "CS". Native row 181. */
    public static native int textTabWidth(int value);

    /** Runs command "CT". Native row 182. */
    public static native int textBox(int value1, int value2, int value3);

    /** Runs command "Co". Native row 183. */
    public static native int textOrientation(int value);

    /** Runs command "CW". Native row 184. */
    public static native int textWrapScroll(int value1, int value2);

    /** Runs command "XPF". Native row 310. */
    public static native int itemPrefixXPF(String text);

    /** Runs command "XSF". Native row 311. */
    public static native int itemSuffixXSF(String text);

    /** Runs command "XOF". Native row 312. */
    public static native int itemOffsetXOF(int value);

    /** Runs command "XPG". Native row 313. */
    public static native int itemPrefixXPG(String text);

    /** Runs command "XSG". Native row 314. */
    public static native int itemSuffixXSG(String text);

    /** Runs command "XOG". Native row 315. */
    public static native int itemOffsetXOG(int value);

    /** Runs command "XPT". Native row 316. */
    public static native int itemPrefixXPT(String text);

    /** Runs command "XST". Native row 317. */
    public static native int itemSuffixXST(String text);

    /** Runs command "XOT". Native row 318. */
    public static native int itemOffsetXOT(int value);

    /** Runs command "C?T" on the text: the reply array receives its width and
     * height (two words, high byte first). Native row 156. */
    public static native int textExtent(String text, byte[] reply);

    /** Runs command "C?U" on the text, each character as its 16-bit code: the
     * reply array receives its width and height. Native row 159. */
    public static native int textExtentUnicode(String text, byte[] reply);

    /** Writes the text (UTF-8, ending at a 0 character) at the text cursor, or
     * into the aligned text box when that is on. Answers 0. Native row 212. */
    public static native int write(String text);

    /** Writes the text with each byte one character, 0 bytes included. Answers 0.
     * Native row 215. */
    public static native int writeBytes(String text);
}
