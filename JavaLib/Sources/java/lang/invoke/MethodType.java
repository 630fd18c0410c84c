package java.lang.invoke;

/** Named by the compiler for lambdas; the VM runs none. */
public final class MethodType {
    private MethodType() {
    }
}
