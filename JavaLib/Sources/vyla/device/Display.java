package vyla.device;

/**
 * Display settings: colours, fill, pen, cursor, viewports, backlight.
 * Each method runs one controller command as a host would send it and
 * answers the command's status: 0, or the command's error code.
 */
public final class Display {
    private Display() {
    }

    /** Runs command "AAG". Native row 112. */
    public static native int graphicEffects(int value);

    /** Runs command "AAA". Native row 113. */
    public static native int displayBlend(int value);

    /** Runs command "ACB"; a colour is 0xRRGGBB. Native row 114. */
    public static native int displayColourACB(int colour);

    /** Runs command "ACR"; a colour is 0xRRGGBB. Native row 116. */
    public static native int displayColourACR(int colour);

    /** Runs command "ACS"; a colour is 0xRRGGBB. Native row 117. */
    public static native int displayColourACS(int colour);

    /** Runs command "AAB". Native row 118. */
    public static native int displayAdjustValueAAB(int value);

    /** Runs command "AAC". Native row 119. */
    public static native int displayAdjustValueAAC(int value);

    /** Runs command "APC"; a colour is 0xRRGGBB. Native row 120. */
    public static native int fillColour(int colour);

    /** Runs command "APG"; a colour is 0xRRGGBB. Native row 121. */
    public static native int fillGradient(int value1, int value2, int colour1, int colour2);

    /** Runs command "APT". Native row 122. */
    public static native int fillPattern(int value);

    /** Runs command "APT"; the item is chosen by name. Native row 123. */
    public static native int fillPatternByName(String name);

    /** Runs command "APT"; the item is loaded from a file. Native row 124. */
    public static native int fillPatternFromFile(String file);

    /** Runs command "ACF"; a colour is 0xRRGGBB. Native row 128. */
    public static native int displayColourACF(int colour);

    /** Runs command "AAH". Native row 129. */
    public static native int displayAdjustValueAAH(int value);

    /** Runs command "ALC". Native row 131. */
    public static native int penCaps(int value);

    /** Runs command "ALM". Native row 132. */
    public static native int penEnding(int value);

    /** Runs command "ALS". Native row 133. */
    public static native int displayLineStyleALS(int value);

    /** Runs command "ALT". Native row 134. */
    public static native int penThickness(int value);

    /** Runs command "AHR". Native row 135. */
    public static native int shapeCornerRadius(int value);

    /** Runs command "AAS". Native row 136. */
    public static native int displayAdjustValueAAS(int value);

    /** Runs command "AHS". Native row 137. */
    public static native int shapeShadowOffset(int value1, int value2);

    /** Runs command "CVC". Native row 142. */
    public static native int viewportCopy(int value1, int value2, int value3, int value4, int value5);

    /** Runs command "CVD". Native row 143. */
    public static native int viewportDefine(int value1, int value2, int value3, int value4);

    /** Runs command "C?I"; the reply array receives the answer. Native row 145. */
    public static native int queryBacklightLevel(byte[] reply);

    /** Runs command "C?i"; the reply array receives the answer. Native row 146. */
    public static native int queryBacklightByte(byte[] reply);

    /** Runs command "C?B"; the reply array receives the answer. Native row 147. */
    public static native int queryBacklightState(byte[] reply);

    /** Runs command "C?K"; the reply array receives the answer. Native row 148. */
    public static native int displayQueryCursor(byte[] reply);

    /** Runs command "C?D"; the reply array receives the answer. Native row 149. */
    public static native int displayQuerySize(byte[] reply);

    /** Runs command "C?X"; the reply array receives the answer. Native row 150. */
    public static native int fixedContrast(byte[] reply);

    /** Runs command "C?G"; the reply array receives the answer. Native row 151. */
    public static native int graphicQuery(int value, byte[] reply);

    /** Runs command "C?G"; the item is chosen by name. Native row 152. */
    public static native int graphicQueryByName(String name, byte[] reply);

    /** Runs command "C?G"; the item is loaded from a file. Native row 153. */
    public static native int graphicQueryFromFile(String file, byte[] reply);

    /** Runs command "C?N"; the reply array receives the answer. Native row 154. */
    public static native int queryContrast(byte[] reply);

    /** Runs command "C?M"; the reply array receives the answer. Native row 155. */
    public static native int queryGamma(byte[] reply);

    /** Runs command "Cc". Native row 160. */
    public static native int cursorMoveX(int value);

    /** Runs command "Cr". Native row 161. */
    public static native int cursorMoveY(int value);

    /** Runs command "CVS". Native row 162. */
    public static native int viewportSelect(int value);

    /** Runs command "Cb". Native row 164. */
    public static native int backlightBlink(int value);

    /** Runs command "CI". Native row 165. */
    public static native int backlightLevel(int value);

    /** Runs command "Ci". Native row 166. */
    public static native int backlightByte(int value);

    /** Runs command "CB". Native row 167. */
    public static native int backlightMode(int value);

    /** Runs command "CC". Native row 168. */
    public static native int cursorX(int value);

    /** Runs command "CEC". Native row 169. */
    public static native int cursorScalingCEC(int value1, int value2);

    /** Runs command "CK". Native row 170. */
    public static native int cursorXY(int value1, int value2);

    /** Runs command "CGA". Native row 172. */
    public static native int graphicAlign(int value1, int value2, int value3);

    /** Runs command "CEG". Native row 173. */
    public static native int graphicZoom(int value);

    /** Runs command "CN". Native row 174. */
    public static native int lcdContrast(int value);

    /** Runs command "CM". Native row 175. */
    public static native int lcdGamma(int value);

    /** Runs command "CL". Native row 176. */
    public static native int displayLineStyleCL(int value);

    /** Runs command "Ck". Native row 177. */
    public static native int cursorMoveXY(int value1, int value2);

    /** Runs command "CR". Native row 178. */
    public static native int cursorY(int value);

    /** Runs command "CER". Native row 179. */
    public static native int cursorScalingCER(int value1, int value2);

    /** Runs command "CO". Native row 180. */
    public static native int screenOrientation(int value);

    /** Runs command "CD". Native row 185. */
    public static native int displayPower(int value);
}
