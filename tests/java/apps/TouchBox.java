import vyla.device.Display;
import vyla.device.Draw;
import vyla.device.Events;
import vyla.device.Text;
import vyla.device.Touch;

/**
 * A sample App: draws a box that is a touch field, answers a touch on it
 * with text on the display and on the console, while a second thread counts
 * the ticks the first one spends waiting.
 */
public class TouchBox {
    static final int X = 40, Y = 30, WIDTH = 120, HEIGHT = 80;
    // Box flags: a plain fill (0x08) in the foreground colour (0x10).
    static final int FILLED = 0x18;
    static volatile int ticks;

    public static void main(String[] args) {
        Draw.displayErase();
        Display.displayColourACF(0xE08020);
        Display.cursorXY(X, Y);
        Draw.shapeBox(FILLED, WIDTH, HEIGHT);
        Touch.touchFieldTW(WIDTH);
        Touch.touchFieldTH(HEIGHT);
        Touch.touchFieldTA(0, 'B');

        Thread counter = new Thread() {
            public void run() {
                while (true) {
                    try {
                        Thread.sleep(10);
                    } catch (InterruptedException e) {
                        return;
                    }
                    ticks++;
                }
            }
        };
        counter.setDaemon(true);
        counter.start();

        Events.listen(Thread.currentThread());
        System.out.println("Touch the box");
        byte[] event = new byte[8];
        do {
            while (Events.await() != Events.TOUCH) {
            }
            Touch.nextTouchEvent(event);
        } while (event[0] != 'K');

        int x = (event[4] & 255) << 8 | (event[5] & 255);
        int y = (event[6] & 255) << 8 | (event[7] & 255);
        Display.cursorXY(X, Y + HEIGHT + 8);
        Text.write("Touched");
        System.out.println("Touched at " + x + "," + y + " of field " + event[1] + ", key " + (char) event[2] + ", "
                + ticks + " ticks after the start");
    }
}
