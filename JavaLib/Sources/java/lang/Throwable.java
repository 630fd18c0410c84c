package java.lang;

public class Throwable implements java.io.Serializable {
    private String message;
    private Throwable cause;
    // Whether a constructor or initCause gave the cause, null included: a
    // cause is given once.
    private boolean causeSet;
    private Throwable[] suppressed;
    private int[] trace;
    // The VM raises its own exceptions (NullPointerException,
    // ArithmeticException ...) as one object per kind, and the eleven are
    // the first throwables of a run: the VM constructs them before it
    // constructs the main thread and initialises the classes, and meanwhile
    // runs only their constructors and the initialisation of this class,
    // which makes no throwable. A flag set by a static initialiser could not
    // mark that time: this class is initialised while the first of them is
    // made. Every throwable made later keeps Java's rules.
    private static final int VM_KINDS = 11;
    private static int made;
    private final boolean vmOwn = countMade();

    private static boolean countMade() {
        if (made == VM_KINDS)
            return false;
        made++;
        return true;
    }

    public Throwable() {
        fillInStackTrace();
    }

    public Throwable(String message) {
        this.message = message;
        fillInStackTrace();
    }

    public Throwable(String message, Throwable cause) {
        this.message = message;
        this.cause = cause;
        causeSet = true;
        fillInStackTrace();
    }

    public Throwable(Throwable cause) {
        this.message = cause == null ? null : cause.toString();
        this.cause = cause;
        causeSet = true;
        fillInStackTrace();
    }

    private static native void capture();

    private static native void copyTrace(Object unused, int[] frames);

    public Throwable fillInStackTrace() {
        capture();
        trace = new int[128];
        copyTrace(null, trace);
        return this;
    }

    public String getMessage() {
        return message;
    }

    public String getLocalizedMessage() {
        return message;
    }

    public Throwable getCause() {
        return cause;
    }

    public Throwable initCause(Throwable cause) {
        if (causeSet)
            throw new IllegalStateException("Can't overwrite cause with " + (cause == null ? "a null" : cause.toString()), this);
        if (cause == this)
            throw new IllegalArgumentException("Self-causation not permitted", this);
        this.cause = cause;
        causeSet = true;
        return this;
    }

    public final void addSuppressed(Throwable exception) {
        if (exception == this) {
            // A raise of the kind that is being handled hands out the same
            // object again (a try-with-resources whose body and close raise
            // one kind): where a new object would be suppressed into the
            // first, the first goes on alone.
            if (vmOwn)
                return;
            throw new IllegalArgumentException("Self-suppression not permitted", exception);
        }
        if (exception == null)
            throw new NullPointerException("Cannot suppress a null exception.");
        int n = suppressed == null ? 0 : suppressed.length;
        Throwable[] grown = new Throwable[n + 1];
        if (n > 0)
            System.arraycopy(suppressed, 0, grown, 0, n);
        grown[n] = exception;
        suppressed = grown;
    }

    // A copy: what the caller does with the array leaves this list alone.
    public final Throwable[] getSuppressed() {
        int n = suppressed == null ? 0 : suppressed.length;
        Throwable[] copy = new Throwable[n];
        if (n > 0)
            System.arraycopy(suppressed, 0, copy, 0, n);
        return copy;
    }

    public String toString() {
        String name = "Exception";
        return message == null ? name : name + ": " + message;
    }

    public void printStackTrace() {
        System.out.println(toString());
    }
}
