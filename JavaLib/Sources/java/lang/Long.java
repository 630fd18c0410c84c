package java.lang;

/** Named so that the compiler finds it; the VM has no 64-bit numbers. */
public final class Long {
    private Long() {
    }
}
