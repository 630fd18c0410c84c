package java.lang;

public class Throwable implements java.io.Serializable {
    private String message;
    private Throwable cause;
    private Throwable[] suppressed;
    private int[] trace;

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
        fillInStackTrace();
    }

    public Throwable(Throwable cause) {
        this.message = cause == null ? null : cause.toString();
        this.cause = cause;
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
        this.cause = cause;
        return this;
    }

    public final void addSuppressed(Throwable exception) {
        if (exception == null || exception == this)
            return;
        int n = suppressed == null ? 0 : suppressed.length;
        Throwable[] grown = new Throwable[n + 1];
        if (n > 0)
            System.arraycopy(suppressed, 0, grown, 0, n);
        grown[n] = exception;
        suppressed = grown;
    }

    public final Throwable[] getSuppressed() {
        return suppressed == null ? new Throwable[0] : suppressed;
    }

    public String toString() {
        String name = "Exception";
        return message == null ? name : name + ": " + message;
    }

    public void printStackTrace() {
        System.out.println(toString());
    }
}
