package java.lang.invoke;

/** Named by the compiler for lambdas; the VM runs none (the linker refuses them). */
public final class MethodHandles {
    private MethodHandles() {
    }

    public static final class Lookup {
        private Lookup() {
        }
    }
}
