// Programs compiled once with javac, each group run on the VM and on the
// installed JDK's interpreter from the same class files: what both print
// must be the same. The programs use only what both class libraries have
// and print no floats as text (the VM's float text has its own form).
#include "tests/java/vm/VmFixture.h"

using namespace vmtest;

namespace {

// Animal.java, the second source. Dog and Cat give the array checks an interface with two
// unrelated implementations. The Named family checks default methods by Java's rule that the most
// specific default wins. Both inherits Named's title through Left and Right's override through
// Right, so it prints "right". Later gets Right's title from its interface although Plain has only
// Named's, and Again adds Named once more and still prints "right". Plain prints "named".
const char *kShapes = R"(
interface Animal { String name(); }
class Dog implements Animal { public String name() { return "dog"; } }
class Cat implements Animal { public String name() { return "cat"; } }
interface Named { default String title() { return "named"; } }
interface Left extends Named {}
interface Right extends Named { default String title() { return "right"; } }
class Both implements Left, Right {}
class Plain implements Named {}
class Later extends Plain implements Right {}
class Again extends Both implements Named {}
)";

// App runs one group of checks per start, chosen by its first argument, and prints each result as
// a line. Floats are printed as bit patterns through floatToIntBits, so no float text is compared.
// Exceptions are caught and named in the output, so a library that throws another class, or throws
// where the other returns, prints another line. bounds stops at the first row for which edge
// returns null, its default branch, and characters prints one line for each of the 256 values.
const char *kApp = R"(
import java.util.Iterator;

public class App {
    static void say(String s) { System.out.println(s); }
    static void say(boolean b) { System.out.println(b); }
    static void say(int i) { System.out.println(i); }
    static void bits(float f) { System.out.println(Float.floatToIntBits(f)); }

    static void stores() {
        Object[] a = new String[1];
        try { a[0] = Integer.valueOf(1); say("stored"); } catch (ArrayStoreException e) { say("ASE into String[]"); }
        a[0] = "ok";
        say((String) a[0]);
        a[0] = null;
        say(a[0] == null);
        Number[] nums = new Float[2];
        Object[] o = nums;
        try { o[0] = Integer.valueOf(2); say("stored"); } catch (ArrayStoreException e) { say("ASE into Float[]"); }
        nums[1] = Float.valueOf(1f);
        say(nums[1] != null);
        Animal[] zoo = new Dog[1];
        try { zoo[0] = new Cat(); say("stored"); } catch (ArrayStoreException e) { say("ASE cat"); }
        zoo[0] = new Dog();
        say(zoo[0].name());
        Object[] rows = new int[2][];
        rows[0] = new int[3];
        say(((int[]) rows[0]).length);
        try { rows[1] = new float[1]; say("stored"); } catch (ArrayStoreException e) { say("ASE float row"); }
        try { rows[1] = "x"; say("stored"); } catch (ArrayStoreException e) { say("ASE text row"); }
        Object[] any = new Object[3];
        any[0] = new int[1];
        any[1] = "s";
        any[2] = new String[0][0];
        say("any takes all");
        Object[] grid = new Object[2][];
        grid[0] = new String[1];
        try { grid[1] = new int[1]; say("stored"); } catch (ArrayStoreException e) { say("ASE int[] into Object[][]"); }
        Object[] mixed = { Integer.valueOf(7), "eight" };
        Integer[] into = new Integer[2];
        try { System.arraycopy(mixed, 0, into, 0, 2); say("copied"); } catch (ArrayStoreException e) { say("ASE copy " + into[0] + " " + into[1]); }
        Object[] back = new Object[2];
        System.arraycopy(into, 0, back, 0, 2);
        say(back[0] + " " + back[1]);
        java.util.Arrays.fill(a, null);
        say(a[0] == null);
        try { java.util.Arrays.fill(a, Integer.valueOf(3)); say("filled"); } catch (ArrayStoreException e) { say("ASE fill"); }
        int[] none = new int[0];
        java.util.Arrays.sort(none);
        java.util.Arrays.sort(new float[0]);
        java.util.Arrays.sort(new byte[0]);
        java.util.Arrays.sort(new char[0]);
        java.util.Arrays.sort(new short[0]);
        int[] some = { 3, 1, 2 };
        java.util.Arrays.sort(some, 1, 1);
        System.arraycopy(some, 0, none, 0, 0);
        say(some[0] + " " + some[1] + " " + some[2]);
    }

    static void arrays() {
        int[][] m = { { 1, 2 }, { 3 } };
        int[][] c = m.clone();
        say(c[1][0] + " " + (c == m) + " " + (c[0] == m[0]) + " " + c.length);
        Object o = m;
        int[][] back = (int[][]) o;
        say(back[0][1]);
        say(o instanceof int[][]);
        say(o instanceof Object[]);
        say(o instanceof Cloneable);
        say(o instanceof java.io.Serializable);
        Object flat = new int[1];
        say(flat instanceof int[][]);
        say(flat instanceof int[]);
        say(flat instanceof Object[]);
        try { int[][] bad = (int[][]) flat; say(bad.length); } catch (ClassCastException e) { say("CCE int[] as int[][]"); }
        Object dogs = new Dog[2];
        say(dogs instanceof Animal[]);
        say(dogs instanceof Object[]);
        say(dogs instanceof Cat[]);
        Animal[] zoo = (Animal[]) dogs;
        say(zoo.length);
        Object cube = new String[2][3][4];
        say(cube instanceof String[][][]);
        say(cube instanceof Object[][]);
        say(cube instanceof String[][]);
        say(((Object[]) cube)[1] instanceof String[][]);
        say(((Object[][]) cube)[1][2] instanceof String[]);
        String[][][] s3 = (String[][][]) cube;
        say(s3[1][2].length);
        Object partial = new int[2][];
        say(partial instanceof int[][]);
        say(((int[][]) partial)[0] == null);
        float[][] fl = new float[2][2];
        Object fo = fl.clone();
        say(fo instanceof float[][]);
        say(fo instanceof int[][]);
        String[] words = { "b", "a" };
        String[] copy = words.clone();
        say(copy[0] + copy[1] + (copy != words));
        try { Object os = new Object[1]; String[] ss = (String[]) os; say(ss.length); } catch (ClassCastException e) { say("CCE Object[] as String[]"); }
        Animal[][] pens = new Dog[1][1];
        say(pens[0] instanceof Dog[]);
        Animal[][] pens2 = pens.clone();
        say(pens2[0] == pens[0]);
        Animal[] many = new Animal[1];
        say(many instanceof Dog[]);
    }

    static void parseInt(String s, int radix) {
        try { say(Integer.parseInt(s, radix)); } catch (NumberFormatException e) { say("NFE int " + s + " radix " + radix); }
    }
    static void parseShort(String s, int radix) {
        try { say(Short.parseShort(s, radix)); } catch (NumberFormatException e) { say("NFE short " + s); }
    }
    static void parseByte(String s, int radix) {
        try { say(Byte.parseByte(s, radix)); } catch (NumberFormatException e) { say("NFE byte " + s); }
    }
    static void parseFloat(String s) {
        try { bits(Float.parseFloat(s)); } catch (NumberFormatException e) { say("NFE float [" + s + "]"); }
    }

    static void parse() {
        String[] ints = { "2147483647", "-2147483648", "2147483648", "99999999999", "-2147483649", "", "-", "+", "+5",
                          "12a", "-0", "007" };
        for (int i = 0; i < ints.length; i++)
            parseInt(ints[i], 10);
        parseInt("7fffffff", 16);
        parseInt("80000000", 16);
        parseInt("-80000000", 16);
        parseInt("-80000001", 16);
        parseInt("zz", 36);
        parseInt("1010", 2);
        parseInt("2", 2);
        parseInt("1", 1);
        parseInt("1", 37);
        try { Integer.parseInt(null); say("parsed"); } catch (NumberFormatException e) { say("NFE null"); }
        say(Integer.valueOf("-12").intValue());
        String[] shorts = { "32767", "32768", "-32768", "-32769" };
        for (int i = 0; i < shorts.length; i++)
            parseShort(shorts[i], 10);
        parseShort("7fff", 16);
        parseShort("8000", 16);
        String[] bytes = { "127", "128", "-128", "-129" };
        for (int i = 0; i < bytes.length; i++)
            parseByte(bytes[i], 10);
        parseByte("7f", 16);
        parseByte("ff", 16);
        String[] floats = { "1.5", "-0.25", "3", " 2.5 ", "1.5f", "2D", "1e3", "+7", ".5", "5.", "abc", "1.5x", "", ".",
                            "e5", "1e", "0x10", "NaN", "-Infinity", "-0" };
        for (int i = 0; i < floats.length; i++)
            parseFloat(floats[i]);
        try { Float.parseFloat(null); say("parsed"); } catch (NullPointerException e) { say("NPE float"); }
    }

    static void boxing() {
        Integer a = 100, b = 100;
        say(a == b);
        Integer c = 1000, d = 1000;
        say(c == d);
        Integer e = -128, f = -128;
        say(e == f);
        Integer g = -129, h = -129;
        say(g == h);
        say(Integer.valueOf(127) == Integer.valueOf(127));
        Short s1 = 5, s2 = 5;
        say(s1 == s2);
        Short s3 = 300, s4 = 300;
        say(s3 == s4);
        Byte b1 = -7, b2 = -7;
        say(b1 == b2);
        Character c1 = 'a', c2 = 'a';
        say(c1 == c2);
        Boolean t1 = true, t2 = Boolean.valueOf(true);
        say(t1 == t2);
        say(Boolean.valueOf(false) == Boolean.FALSE);
        say(Integer.valueOf("42") == Integer.valueOf(42));
        say(new Integer(5) == Integer.valueOf(5));
        say(a.intValue() + c.intValue() + s1.intValue() + b1.intValue() + c1.charValue());
    }

    static void interning() {
        String lit = "hello";
        String built = new StringBuilder("hel").append("lo").toString();
        say(built == lit);
        say(built.equals(lit));
        say(built.intern() == lit);
        String other = new StringBuilder("wor").append("ld!").toString();
        String other2 = new StringBuilder("world").append('!').toString();
        say(other == other2);
        say(other.intern() == other2.intern());
        say(other.intern() == other);
        String late = new StringBuilder("la").append("te").toString().intern();
        say(late == "late");
        String[] first = new String[40];
        for (int i = 0; i < first.length; i++)
            first[i] = ("key" + i).intern();
        int same = 0;
        for (int i = 0; i < first.length; i++)
            if (("key" + i).intern() == first[i])
                same++;
        say(same);
    }

    static void math() {
        say(Math.round(0.49999997f));
        say(Math.round(-0.5f));
        say(Math.round(2.5f));
        say(Math.round(-2.5f));
        say(Math.round(1.5f));
        say(Math.round(-1.5f));
        say(Math.round(Float.NaN));
        say(Math.round(3e9f));
        say(Math.round(-3e9f));
        say(Math.round(Float.POSITIVE_INFINITY));
        bits(Math.min(0f, -0f));
        bits(Math.min(-0f, 0f));
        bits(Math.max(-0f, 0f));
        bits(Math.max(0f, -0f));
        bits(Math.max(Float.NaN, 1f));
        bits(Math.max(1f, Float.NaN));
        bits(Math.min(Float.NaN, 1f));
        bits(Math.min(1f, Float.NaN));
        bits(Math.min(-1f, 2f));
        bits(Math.max(-1f, 2f));
        bits(Math.abs(-0f));
        bits(Math.abs(-3f));
        bits(Math.abs(Float.NaN));
        bits(Math.abs(Float.NEGATIVE_INFINITY));
        say(Math.abs(Integer.MIN_VALUE));
        say(Math.abs(-5));
        say(Math.min(-1, 1));
        say(Math.max(Integer.MIN_VALUE, -1));
    }

    static void causes() {
        IllegalStateException inner = new IllegalStateException("inner");
        RuntimeException outer = new RuntimeException("outer", inner);
        say(outer.getMessage() + " " + (outer.getCause() == inner) + " " + outer.getCause().getMessage());
        Exception wrapped = new Exception(inner);
        say(wrapped.getCause() == inner);
        Error error = new Error("err", inner);
        say(error.getMessage() + " " + (error.getCause() == inner));
        say(new Exception("plain").getCause() == null);
        try {
            throw new IllegalArgumentException("arg", outer);
        } catch (IllegalArgumentException x) {
            say(x.getMessage() + " " + x.getCause().getCause().getMessage());
        }
        say(new RuntimeException((Throwable) null).getMessage() == null);
        say(new UnsupportedOperationException(inner).getCause() == inner);
        say(new IllegalStateException("s", outer).getCause() == outer);
        say(new java.io.IOException("io", inner).getCause() == inner);
        say(new AssertionError("a", inner).getCause() == inner);
        say(new Error(inner).getCause() == inner);
    }

    static class Countdown implements Iterator<Integer> {
        int left = 2;
        public boolean hasNext() { return left > 0; }
        public Integer next() { return Integer.valueOf(left--); }
    }

    static void iterators() {
        Countdown it = new Countdown();
        int sum = 0;
        while (it.hasNext())
            sum += it.next().intValue();
        say(sum);
        try { it.remove(); say("removed"); } catch (UnsupportedOperationException e) { say("UOE remove"); }
        Iterator<Integer> seen = new Countdown();
        try { seen.remove(); say("removed"); } catch (UnsupportedOperationException e) { say("UOE remove via interface"); }
    }

    static void defaults() {
        say(new Both().title());
        say(new Plain().title());
        say(new Later().title());
        say(new Again().title());
        Named n = new Later();
        say(n.title());
    }

    static String flag(boolean b) { return b ? "1" : "0"; }

    // Every character of the library (8 bits): one line of classifications,
    // case partners and digit values.
    static void characters() {
        for (int i = 0; i <= 255; i++) {
            char c = (char) i;
            int up = Character.toUpperCase(c);
            // The upper cases of the micro sign and of y with diaeresis lie
            // beyond 8 bits: the library keeps such a character as it is.
            if (up > 255)
                up = c;
            say(i + " " + flag(Character.isWhitespace(c)) + flag(Character.isSpaceChar(c)) + flag(Character.isDigit(c))
                + flag(Character.isLetter(c)) + flag(Character.isLetterOrDigit(c)) + flag(Character.isUpperCase(c))
                + flag(Character.isLowerCase(c)) + " " + up + " " + (int) Character.toLowerCase(c) + " "
                + Character.digit(c, 2) + " " + Character.digit(c, 10) + " " + Character.digit(c, 16) + " "
                + Character.digit(c, 36) + " " + Character.digit(c, 1) + " " + Character.digit(c, 37));
        }
    }

    // Index and count arguments of the text classes at and past their
    // edges: each row prints its result or the exception it throws.
    static StringBuilder hello() { return new StringBuilder("hello world"); }
    // "hello" with " world" still in the spare room behind it.
    static StringBuilder cut() { return hello().delete(5, 11); }
    static StringBuffer buffer() { return new StringBuffer("hello world"); }

    static String edge(int row) {
        String s = "abc";
        char[] ab = { 'a', 'b' };
        char[] five = new char[5];
        switch (row) {
        case 0: return "" + s.charAt(-1);
        case 1: return "" + s.charAt(3);
        case 2: return "" + s.charAt(2);
        case 3: return s.substring(4);
        case 4: return s.substring(3);
        case 5: return s.substring(-1);
        case 6: return s.substring(2, 1);
        case 7: return s.substring(0, 4);
        case 8: return s.substring(1, 3);
        case 9: return s.subSequence(1, 4).toString();
        case 10: return s.subSequence(3, 3).toString();
        case 11: s.getChars(0, 4, five, 0); return "copied";
        case 12: s.getChars(2, 1, five, 0); return "copied";
        case 13: s.getChars(-1, 1, five, 0); return "copied";
        case 14: s.getChars(0, 3, new char[3], 1); return "copied";
        case 15: s.getChars(0, 3, null, 0); return "copied";
        case 16: s.getChars(0, 4, null, 0); return "copied";
        case 17: s.getChars(1, 1, new char[0], 0); return "copied";
        case 18: s.getChars(1, 1, new char[0], 1); return "copied";
        case 19: s.getChars(0, 2, five, 3); return new String(five, 3, 2);
        case 20: s.getChars(0, 2, five, -1); return "copied";
        case 21: return "" + s.indexOf("", 5);
        case 22: return "" + s.indexOf("", 3);
        case 23: return "" + s.indexOf("", -2);
        case 24: return "" + s.indexOf("c", 5);
        case 25: return "" + s.indexOf("bc", -7);
        case 26: return "" + s.indexOf("c", 2);
        case 27: return "" + s.indexOf("abcd");
        case 28: return "" + s.indexOf((String) null);
        case 29: return "" + s.indexOf((String) null, 9);
        case 30: return "" + s.indexOf('c', 9);
        case 31: return "" + s.indexOf('a', -9);
        case 32: return "" + s.indexOf('b', Integer.MIN_VALUE);
        case 33: return "" + s.lastIndexOf('a', 9);
        case 34: return "" + s.lastIndexOf('c', -1);
        case 35: return "" + s.lastIndexOf('c', 1);
        case 36: return "" + s.lastIndexOf("");
        case 37: return "" + s.lastIndexOf((String) null);
        case 38: return "" + "".indexOf("");
        case 39: return "" + "".indexOf("", 1);
        case 40: return "" + "aaa".lastIndexOf("aa");
        case 41: return "" + s.lastIndexOf("abcd");
        case 42: return "" + s.startsWith("", 3);
        case 43: return "" + s.startsWith("", 4);
        case 44: return "" + s.startsWith("c", 2);
        case 45: return "" + s.startsWith("", -1);
        case 46: return "" + s.regionMatches(5, "x", 0, -3);
        case 47: return "" + s.regionMatches(7, "x", 0, -3);
        case 48: return "" + s.regionMatches(1, "xbc", 1, 2);
        case 49: return "" + s.regionMatches(1, "xbc", 1, 3);
        case 50: return "" + s.regionMatches(true, 0, "ABC", 0, 3);
        case 51: return "" + s.regionMatches(0, null, 0, 0);
        case 52: return "" + s.regionMatches(-1, null, 0, 0);
        case 53: return "" + s.regionMatches(Integer.MAX_VALUE, "x", 0, Integer.MIN_VALUE);
        case 54: return "" + s.regionMatches(true, 3, "x", 1, 0);
        case 55: return "" + s.endsWith("abcd");
        case 56: return new String(ab, 1, Integer.MAX_VALUE);
        case 57: return new String(ab, 2, 0);
        case 58: return new String(ab, 3, 0);
        case 59: return new String(new byte[2], -1, 1);
        case 60: return new String(new byte[] { 'h', 'i' }, 0, 2);
        case 61: return new StringBuilder("hello").deleteCharAt(5).toString();
        case 62: return hello().deleteCharAt(-1).toString();
        case 63: return hello().deleteCharAt(4).toString();
        case 64: return cut().substring(0, 11);
        case 65: return cut().substring(0, 5);
        case 66: return cut().substring(6);
        case 67: return cut().substring(5);
        case 68: return cut().subSequence(0, 6).toString();
        case 69: return "" + cut().charAt(5);
        case 70: cut().setCharAt(5, 'x'); return "set";
        case 71: return hello().delete(5, 100).toString();
        case 72: return hello().delete(11, 20).toString();
        case 73: return hello().delete(12, 20).toString();
        case 74: return hello().delete(3, 2).toString();
        case 75: return hello().delete(-1, 2).toString();
        case 76: return hello().delete(2, 2).toString();
        case 77: return hello().insert(12, "x").toString();
        case 78: return hello().insert(11, "!").toString();
        case 79: return hello().insert(-1, 'x').toString();
        case 80: return hello().insert(0, 7).toString();
        case 81: return hello().insert(3, (String) null).toString();
        case 82: return cut().insert(6, "x").toString();
        case 83: hello().setLength(-1); return "set";
        case 84: { StringBuilder b = hello(); b.setLength(3); return b.append('p').toString(); }
        case 85: { StringBuilder b = cut(); b.setLength(8); return b.length() + " " + (int) b.charAt(5) + " " + (int) b.charAt(7); }
        case 86: return hello().append(ab, 1, 2).toString();
        case 87: return hello().append(ab, -1, 1).toString();
        case 88: return hello().append(ab, 2, 0).toString();
        case 89: return hello().append(ab, 3, 0).toString();
        case 90: return hello().append(ab, 0, -1).toString();
        case 91: return hello().append((char[]) null, 0, 0).toString();
        case 92: return hello().append(ab, 1, 1).toString();
        case 93: return new StringBuilder(-1).toString();
        case 94: return "" + hello().charAt(11);
        case 95: return new StringBuffer("hello").deleteCharAt(5).toString();
        case 96: { StringBuffer b = buffer(); b.delete(5, 11); return b.substring(0, 11); }
        case 97: { StringBuffer b = buffer(); b.delete(5, 11); return b.substring(0, 5); }
        case 98: return buffer().insert(12, 'x').toString();
        case 99: return buffer().delete(12, 13).toString();
        case 100: return buffer().append(ab, 1, 2).toString();
        case 101: buffer().setLength(-1); return "set";
        case 102: return "" + buffer().charAt(-1);
        default: return null;
        }
    }

    static void bounds() {
        for (int row = 0;; row++) {
            String shown;
            try {
                shown = edge(row);
                if (shown == null)
                    break;
                shown = "[" + shown + "]";
            } catch (StringIndexOutOfBoundsException e) {
                shown = "StringIndexOutOfBoundsException";
            } catch (ArrayIndexOutOfBoundsException e) {
                shown = "ArrayIndexOutOfBoundsException";
            } catch (IndexOutOfBoundsException e) {
                shown = "IndexOutOfBoundsException";
            } catch (NullPointerException e) {
                shown = "NullPointerException";
            } catch (NegativeArraySizeException e) {
                shown = "NegativeArraySizeException";
            }
            say(row + " " + shown);
        }
    }

    static class Goat {
        int wool = 3;
        Object copy() throws CloneNotSupportedException { return clone(); }
    }
    static class Sheep extends Goat implements Cloneable {}
    static class Lamb extends Sheep {}

    static void copies(Goat p) {
        try {
            Goat c = (Goat) p.copy();
            say("copied " + (c != p) + " " + c.wool + " " + (c instanceof Lamb));
        } catch (CloneNotSupportedException e) {
            say("CloneNotSupportedException");
        }
    }

    static void numberMessage(String s, int radix) {
        try { say(Integer.parseInt(s, radix)); } catch (NumberFormatException e) { say(e.getMessage()); }
    }

    // Answers at the edges of the core classes where a program can tell one
    // library from another: the same object or a new one, what a second
    // cause or a self-suppression throws, the texts of the parse errors.
    static void library() {
        String s = new StringBuilder("ab").append('c').toString();
        say(s.replace('z', 'q') == s);
        say(s.replace('b', 'b') == s);
        say(s.replace('b', 'x') == s);
        say(s.replace('b', 'x'));
        say(s.trim() == s);
        say("[" + " \tab c\n".trim() + "]");
        say("   ".trim() == "");
        say("".trim() == "");
        say(s.substring(0) == s);
        say(s.substring(0, 3) == s);
        say(s.substring(1, 1) == "");
        say(s.substring(3) == "");
        say(s.substring(1));
        say(s.toLowerCase() == s);
        say(s.toUpperCase() == s);
        say(s.toUpperCase());
        String upper = new StringBuilder("A1-").toString();
        say(upper.toUpperCase() == upper);
        say(upper.toLowerCase());
        say(s.concat("") == s);

        copies(new Goat());
        copies(new Sheep());
        copies(new Lamb());

        RuntimeException r = new RuntimeException("r"), c = new RuntimeException("c");
        say(r.getCause() == null);
        say(r.initCause(c) == r);
        say(r.getCause() == c);
        try { r.initCause(c); say("set again"); } catch (IllegalStateException e) { say("ISE " + (e.getCause() == r)); }
        try { r.initCause(null); say("set again"); } catch (IllegalStateException e) { say(e.getMessage()); }
        RuntimeException self = new RuntimeException("self");
        try { self.initCause(self); say("self set"); } catch (IllegalArgumentException e) { say(e.getMessage() + " " + (e.getCause() == self)); }
        say(self.initCause(null) == self);
        try { self.initCause(c); say("set after null"); } catch (IllegalStateException e) { say("ISE after null"); }
        try { new RuntimeException("given", null).initCause(null); say("set"); } catch (IllegalStateException e) { say(e.getMessage()); }
        try { new RuntimeException((Throwable) null).initCause(c); say("set"); } catch (IllegalStateException e) { say("ISE wrapped"); }
        try { new Exception("e", c).initCause(c); say("set"); } catch (IllegalStateException e) { say("ISE given"); }
        Exception late = new Exception();
        try { late.initCause(c); say("late " + (late.getCause() == c)); } catch (IllegalStateException e) { say("ISE late"); }
        say(new AssertionError((Object) c).getCause() == c);

        try { r.addSuppressed(r); say("suppressed self"); } catch (IllegalArgumentException e) { say(e.getMessage() + " " + (e.getCause() == r)); }
        try { r.addSuppressed(null); say("suppressed null"); } catch (NullPointerException e) { say(e.getMessage()); }
        say(r.getSuppressed().length);
        r.addSuppressed(c);
        r.addSuppressed(self);
        Throwable[] got = r.getSuppressed();
        say(got.length + " " + (got[0] == c) + " " + (got[1] == self));
        got[0] = null;
        say(r.getSuppressed()[0] == c);
        say(r.getSuppressed() != got);

        String[] texts = { null, "", "-", "+", "zz", "80000000", "12a", "7fffffff" };
        int[] radixes = { 10, 16, 2, 36 };
        for (int i = 0; i < texts.length; i++)
            for (int k = 0; k < radixes.length; k++)
                numberMessage(texts[i], radixes[k]);
        numberMessage("1", 1);
        numberMessage("1", 37);
        numberMessage("1", -5);
        numberMessage("1", Integer.MIN_VALUE);
        try { Integer.valueOf(null); } catch (NumberFormatException e) { say(e.getMessage()); }
        try { Short.parseShort("8000", 16); } catch (NumberFormatException e) { say(e.getMessage()); }
        try { Short.parseShort("x", 8); } catch (NumberFormatException e) { say(e.getMessage()); }
        try { Byte.parseByte(null); } catch (NumberFormatException e) { say(e.getMessage()); }
        try { Byte.parseByte("1", 99); } catch (NumberFormatException e) { say(e.getMessage()); }
        String[] floats = { "", "  ", " abc ", "\t1.5x", ".", "1e" };
        for (int i = 0; i < floats.length; i++)
            try { Float.parseFloat(floats[i]); say("parsed"); } catch (NumberFormatException e) { say(e.getMessage()); }
    }

    static Object none;
    static int zero;
    static final int KINDS = 7;
    // The earliest throwable the program makes: App's static initialiser
    // runs before main.
    static final NullPointerException EARLY = new NullPointerException("early");

    // Statements for which the VM raises its own exceptions, kind by kind,
    // where a desktop Java throws the same classes.
    static void raise(int kind) {
        switch (kind) {
        case 0: none.hashCode(); break;
        case 1: { int[] a = new int[1]; a[zero + 1] = 1; break; }
        case 2: { Object[] a = new String[1]; a[0] = Integer.valueOf(1); break; }
        case 3: say(1 / zero); break;
        case 4: { Object o = "s"; say(((Integer) o).intValue()); break; }
        case 5: say(new int[zero - 1].length); break;
        case 6: new Object().notify(); break;
        }
    }

    static String kindOf(Throwable t) {
        if (t instanceof NullPointerException) return "NPE";
        if (t instanceof ArrayIndexOutOfBoundsException) return "AIOOBE";
        if (t instanceof ArrayStoreException) return "ASE";
        if (t instanceof ArithmeticException) return "AE";
        if (t instanceof ClassCastException) return "CCE";
        if (t instanceof NegativeArraySizeException) return "NASE";
        if (t instanceof IllegalMonitorStateException) return "IMSE";
        if (t instanceof IllegalArgumentException) return "IAE";
        if (t instanceof IllegalStateException) return "ISE";
        return "other";
    }

    static class Shut implements AutoCloseable {
        final int kind;
        Shut(int kind) { this.kind = kind; }
        public void close() { if (kind >= 0) raise(kind); }
    }

    // The VM's own exceptions beside the same classes made with new: each
    // raise takes a cause once, as a new object would; a try-with-resources
    // passes the body's exception on with the close's suppressed into it
    // (of the same kind the device suppresses nothing, which the Java help
    // says, so only the exception passed on is shown); one made with new
    // keeps the JDK's rules, the earliest one too.
    static void raised() {
        RuntimeException first = new RuntimeException("first"), second = new RuntimeException("second");
        for (int kind = 0; kind < KINDS; kind++) {
            try { raise(kind); say("not raised"); } catch (RuntimeException e) {
                say(kindOf(e) + " " + (e.getCause() == null) + " " + (e.initCause(first) == e) + " " + (e.getCause() == first));
                try { throw e; } catch (RuntimeException same) { say(same.getCause() == first); }
            }
            try { raise(kind); say("not raised"); } catch (RuntimeException e) {
                String shown = kindOf(e) + " " + (e.getCause() == null) + " " + e.getSuppressed().length;
                try { e.initCause(second); shown += " " + (e.getCause() == second); } catch (IllegalStateException x) { shown += " ISE"; }
                try { e.initCause(first); shown += " set again"; } catch (IllegalStateException x) { shown += " ISE"; }
                try { e.initCause(e); shown += " self"; } catch (IllegalStateException x) { shown += " ISE"; }
                say(shown);
            }
            for (int shut = -1; shut < KINDS; shut++) {
                String shown;
                try (Shut s = new Shut(shut)) {
                    raise(kind);
                    shown = "not raised";
                } catch (RuntimeException e) {
                    shown = kindOf(e);
                    if (shut != kind) {
                        Throwable[] got = e.getSuppressed();
                        shown += " " + got.length + (got.length > 0 ? " " + kindOf(got[0]) : "");
                    }
                }
                say(kind + "/" + shut + " " + shown);
            }
            try (Shut s = new Shut(kind)) { say("body"); } catch (RuntimeException e) { say("closed " + kindOf(e)); }
            try { raise(kind); } catch (RuntimeException e) {
                try { e.initCause(e); say("self set"); } catch (IllegalArgumentException x) { say(x.getMessage()); }
            }
        }

        Throwable[] made = { EARLY, new NullPointerException("n"), new ArithmeticException("a"), new ArrayIndexOutOfBoundsException("i"),
                             new ClassCastException("c"), new IllegalMonitorStateException("m"), new IllegalArgumentException("x") };
        for (int i = 0; i < made.length; i++) {
            Throwable t = made[i];
            String shown = i + "";
            try { t.initCause(first); shown += " " + (t.getCause() == first); t.initCause(second); shown += " set twice"; }
            catch (IllegalStateException e) { shown += " ISE"; }
            try { t.addSuppressed(t); shown += " suppressed itself"; } catch (IllegalArgumentException e) { shown += " " + e.getMessage(); }
            try { raise(0); } catch (RuntimeException e) { shown += " " + kindOf(e); }
            try { throw t; } catch (Throwable again) { shown += " " + (again.getCause() == first) + " " + again.getSuppressed().length; }
            say(shown);
        }
    }

    public static void main(String[] args) {
        String group = args[0];
        if (group.equals("stores")) stores();
        if (group.equals("arrays")) arrays();
        if (group.equals("parse")) parse();
        if (group.equals("boxing")) boxing();
        if (group.equals("interning")) interning();
        if (group.equals("math")) math();
        if (group.equals("causes")) causes();
        if (group.equals("iterators")) iterators();
        if (group.equals("defaults")) defaults();
        if (group.equals("characters")) characters();
        if (group.equals("bounds")) bounds();
        if (group.equals("library")) library();
        if (group.equals("raised")) raised();
    }
}
)";

// What the program printed on the VM's console, with the JDK's line ends;
// the run's status lines are not the program's.
std::string ProgramOutput(const RunResult &r)
{
    // Worked example: a console of the head, then "true\r\n", then the tail gives "true\r\n" once
    // both are cut, and "true\n" after the replacement. The program's own last line end stays,
    // since the CR LF removed belongs to the tail.
    std::string out = r.console;
    // These are the lines the VM writes before the program starts and after it ends, both with CR
    // LF.
    const std::string head = "Notify - Initialising VM\r\nNotify - Starting Java app\r\n", tail = "\r\nProgram has ended\r\n";
    // rfind from position 0 matches only at the start, so the head is removed only when the
    // console opens with it. Otherwise it is kept and shows in the comparison.
    if (out.rfind(head, 0) == 0)
        out.erase(0, head.size());
    // The tail is removed only when the console ends with it; a run that ended otherwise keeps its
    // last text.
    if (out.size() >= tail.size() && out.compare(out.size() - tail.size(), tail.size(), tail) == 0)
        out.erase(out.size() - tail.size());
    // Each CR LF becomes one LF, and the search starts over from the beginning after each
    // replacement. A lone CR stays.
    for (size_t at; (at = out.find("\r\n")) != std::string::npos;)
        out.replace(at, 2, "\n");
    return out;
}

} // namespace

TEST(VmBesideJdk, GroupsPrintWhatTheJdkPrints)
{
    // Without a java executable on the path there is nothing to compare with, so the test is
    // skipped rather than failed.
    if (QStandardPaths::findExecutable(QStringLiteral("java")).isEmpty())
        GTEST_SKIP() << "no java to compare with";
    // VmApp holds the project the sources are built into, and its folder gives the JDK its class
    // path below.
    VmApp app;
    // Both sources are built once, with App as the main class. The VM image and the bin folder the
    // JDK runs from come from this one build.
    const Linked l = app.Build({{QStringLiteral("App.java"), QString::fromUtf8(kApp)},
                                {QStringLiteral("Animal.java"), QString::fromUtf8(kShapes)}},
                               "App");
    // A non-empty error means the build failed, so there would be nothing to run.
    ASSERT_EQ(l.error, "");
    // Each group runs separately on both sides, so a difference is reported under its group's
    // name. stores covers the array store check, including System.arraycopy, which copies 7 into
    // the Integer[] before it throws at "eight". boxing covers the valueOf caches, which reuse
    // objects only from -128 to 127. library covers whether String methods hand back the same
    // object, the rules of initCause and addSuppressed, and the exact parse-error messages. raised
    // sets the VM's own exceptions beside ones made with new, in try-with-resources too.
    for (const char *group : {"stores", "arrays", "parse", "boxing", "interning", "math", "causes", "iterators", "defaults",
                              "characters", "bounds", "library", "raised"}) {
        RunOptions options;
        options.args = {group};
        // The group's name is the program's only argument, read as args[0] on both sides.
        const RunResult r = RunVm(l.image, options);
        QProcess java;
        // -Xint keeps the JDK in its interpreter, and the class path is the build's bin folder. So
        // both sides run the same classes with the group as argument.
        java.start(QStringLiteral("java"), {"-Xint", "-cp", app.app.Folder() + "bin", "App", group});
        // A run longer than two minutes fails the test for that group and stops it.
        ASSERT_TRUE(java.waitForFinished(120000)) << group;
        const std::string jdk = java.readAllStandardOutput().toStdString();
        // A nonzero exit prints the JDK's error output along with the group.
        EXPECT_EQ(java.exitCode(), 0) << group << "\n" << java.readAllStandardError().toStdString();
        // Two empty outputs would compare equal, so the JDK must have printed something.
        EXPECT_FALSE(jdk.empty()) << group;
        // The VM's output, less its status lines, must equal the JDK's exactly. On a mismatch the
        // raw console is shown too.
        EXPECT_EQ(ProgramOutput(r), jdk) << group << "\n" << r.console;
        // Beyond matching the JDK's output, the VM run must end normally.
        EXPECT_EQ(r.end, simvm::kNormalEnd) << group;
    }
}
