package java.lang;

/** Classes are not objects in this VM; the type exists for the compiler. */
public final class Class<T> {
    private Class() {
    }

    public String getName() {
        return "";
    }

    public boolean desiredAssertionStatus() {
        return false;
    }
}
