package java.lang;

/** The root of every class. */
public class Object {
    public Object() {
    }

    /** Classes are not objects in this VM; the call only checks for null. */
    public final Class<?> getClass() {
        return null;
    }

    public int hashCode() {
        return identity();
    }

    final native int identity();

    public boolean equals(Object other) {
        return this == other;
    }

    // Only a class that says it can be copied is copied; arrays take
    // cloneArray and are always copied.
    protected Object clone() throws CloneNotSupportedException {
        if (!(this instanceof Cloneable))
            throw new CloneNotSupportedException();
        return copy(this);
    }

    public String toString() {
        return "Object@" + Integer.toHexString(hashCode());
    }

    public final native void notify();

    public final native void notifyAll();

    public final void wait() throws InterruptedException {
        wait0(0);
    }

    public final void wait(int millis) throws InterruptedException {
        wait0(millis);
    }

    private final native void wait0(int millis);

    // The VM copies the block of `o`; the receiver only fills the first word.
    private native Object copy(Object o);

    // What a clone() of an array becomes when linked.
    static Object cloneArray(Object array) {
        return array.copy(array);
    }
}
