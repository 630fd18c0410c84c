package java.lang.invoke;

/** Named by the compiler for lambdas; the VM runs none. */
public final class LambdaMetafactory {
    private LambdaMetafactory() {
    }

    public static CallSite metafactory(MethodHandles.Lookup caller, String name, MethodType type, MethodType erased,
                                       MethodHandle implementation, MethodType instantiated) {
        return null;
    }
}
