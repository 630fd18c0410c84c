package java.lang;

/** A thread of the VM's own scheduler. */
public class Thread implements Runnable {
    private Runnable target;
    private String name;

    public Thread() {
        name = "Thread";
    }

    public Thread(Runnable target) {
        this.target = target;
        name = "Thread";
    }

    public Thread(Runnable target, String name) {
        this.target = target;
        this.name = name;
    }

    public Thread(String name) {
        this.name = name;
    }

    public void run() {
        if (target != null)
            target.run();
    }

    private native void start0();

    private native void stop0();

    private native void suspend0();

    private native void resume0();

    public static native void yield();

    public final native boolean isAlive();

    private static native void sleep0(int millis);

    public native void interrupt();

    public static native Thread currentThread();

    private static native int currentId();

    public static native int activeCount();

    private native void setDaemon0(boolean on);

    public synchronized void start() {
        start0();
    }

    public final void stop() {
        stop0();
    }

    public final void suspend() {
        suspend0();
    }

    public final void resume() {
        resume0();
    }

    public static void sleep(int millis) throws InterruptedException {
        sleep0(millis);
    }

    public final void setDaemon(boolean on) {
        setDaemon0(on);
    }

    public final void join() throws InterruptedException {
        while (isAlive())
            sleep0(10);
    }

    public static int getCurrentId() {
        return currentId();
    }

    public final String getName() {
        return name;
    }

    public final void setName(String name) {
        this.name = name;
    }
}
