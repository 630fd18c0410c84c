package java.lang;

/** The base of the boxes; the VM computes in 32 bits, so there is no long or double view. */
public abstract class Number implements java.io.Serializable {
    public abstract int intValue();

    public abstract float floatValue();

    public byte byteValue() {
        return (byte) intValue();
    }

    public short shortValue() {
        return (short) intValue();
    }
}
