package java.lang;

public class InternalError extends Error {
    public InternalError() {
        super();
    }

    public InternalError(String message) {
        super(message);
    }
}
