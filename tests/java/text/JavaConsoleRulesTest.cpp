// The console's counter lines, the outline's filter and node texts, and
// the declaration scanner over a real source.
#include "java/editor/text/JavaConsoleRules.h"
#include "java/editor/text/JavaDeclScanner.h"
#include "java/editor/text/JavaTyping.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Names the counter it was asked for, so that each row shows which counter
// the rule handed over.
QString Describe(quint32 pc)
{
    // Prints the counter in hex, so the widened 0x10040 shows as 10040 while the decimal 1234 of a
    // named method shows as 4d2.
    return QStringLiteral("Class: Main  Method: run  Line: %1").arg(pc, 0, 16);
}

} // namespace

TEST(JavaConsoleRule, CounterLinesBecomeDescriptionsDuringASession)
{
    // Each case gives a raw console chunk, whether a debug session runs, and the text expected
    // back.
    struct Case {
        const char *what;
        QString chunk;
        bool debugging;
        QString expected;
    } cases[] = {
        {"the VM's line, offset widened", "Method: 0x00001234   PC: 0x0040\r\n", true,
         Describe(0x10040) + "\r\n"},
        {"no session", "Method: 0x00001234   PC: 0x0040\r\n", false, "Method: 0x00001234   PC: 0x0040\r\n"},
        {"a named method, decimal counter", "x\nMethod: run PC: 1234\ny", true, "x\n" + Describe(1234) + "\ny"},
        {"two equal lines", "Method: run PC: 17\nMethod: run PC: 17\n", true,
         Describe(17) + "\n" + Describe(17) + "\n"},
        {"a counter that is no number stops the rest",
         "Method: run PC: 5\nMethod: run PC: 12abc\nMethod: run PC: 6\n", true,
         Describe(5) + "\nMethod: run PC: 12abc\nMethod: run PC: 6\n"},
        {"not at a line start", "say Method: run PC: 5\n", true, "say Method: run PC: 5\n"},
    };
    // In the VM's form the method's 0x1234 and the 16-bit 0x0040 widen to 0x10040. A counter that
    // fails to parse leaves that line and every later line of the chunk unchanged. Text that does
    // not start a line stays untouched.
    for (const Case &c : cases)
        EXPECT_EQ(ApplyJavaConsoleRule(c.chunk, c.debugging, Describe), c.expected) << c.what;
    // A debugger without an answer leaves the line.
    EXPECT_EQ(ApplyJavaConsoleRule("Method: run PC: 5", true, [](quint32) { return QString(); }),
              "Method: run PC: 5");
}

// The output comes in pieces: a counter line cut anywhere is shown whole,
// once its end came, and never read from its cut counter.
TEST(JavaConsoleRule, ACutCounterLineWaitsForItsEnd)
{
    // One chunk handed to the rule, and the text the rule must release at once.
    struct Step {
        QString chunk;
        bool debugging;
        QString shown;
    };
    // The steps run on one rule in order; waiting is what stays held after the last step.
    struct Case {
        const char *what;
        std::vector<Step> steps;
        QString waiting; // left at the end
    } cases[] = {
        {"cut inside the counter",
         {{"x\r\nMethod: 0x00001234   PC: 0x00", true, "x\r\n"}, {"40\r\n", true, Describe(0x10040) + "\r\n"}}, ""},
        {"cut before the counter's word",
         {{"Method: 0x0000", true, ""}, {"1234   PC: 0x0040\r\n", true, Describe(0x10040) + "\r\n"}}, ""},
        {"cut inside the line's first word",
         {{"ok\nMeth", true, "ok\n"}, {"od: run PC: 5\n", true, Describe(5) + "\n"}}, ""},
        {"cut between its CR and LF",
         {{"Method: run PC: 5\r", true, ""}, {"\nend", true, Describe(5) + "\r\nend"}}, ""},
        {"three pieces", {{"Me", true, ""}, {"thod: run P", true, ""}, {"C: 7\nMe", true, Describe(7) + "\n"}}, "Me"},
        {"other text cut anywhere goes on at once", {{"Hello", true, "Hello"}, {" world\nx", true, " world\nx"}}, ""},
        {"no session: nothing waits",
         {{"Method: 0x0000", false, "Method: 0x0000"}, {"1234   PC: 0x0040\r\n", false, "1234   PC: 0x0040\r\n"}}, ""},
        {"the session ended meanwhile",
         {{"Method: run PC: ", true, ""}, {"5\n", false, "Method: run PC: 5\n"}}, ""},
    };
    // Text before a possible counter line is released at once and the rest is held. A lone CR does
    // not end the line, and a final 'Me' still waits because it may begin 'Method'. Once the
    // session has ended, the held text comes out unchanged.
    for (const Case &c : cases) {
        // A fresh rule for each case, since held text carries over from one Apply to the next.
        TJavaConsoleRule rule;
        int step = 0;
        for (const Step &s : c.steps)
            EXPECT_EQ(rule.Apply(s.chunk, s.debugging, Describe).toStdString(), s.shown.toStdString())
                << c.what << ", step " << step++;
        // TakeWaiting hands over the held text and empties the rule, so the check after it finds
        // nothing.
        EXPECT_EQ(rule.HasWaiting(), !c.waiting.isEmpty()) << c.what;
        EXPECT_EQ(rule.TakeWaiting(), c.waiting) << c.what;
        EXPECT_FALSE(rule.HasWaiting()) << c.what;
    }
}

// The VM's own exceptions get their class (and the fixed message of a
// division by zero); other lines, and exception lines cut before their
// end, stay as they came.
TEST(JavaConsoleRule, TheVmsExceptionLinesNameTheirClass)
{
    // Codes 0x08, 0x05, 0x06 and 0x0B gain a class in parentheses, 0x08 also its fixed message.
    // 0x02, 0x01 and 0x0C stay as they are, and so does a line that the word does not start.
    const struct {
        const char *line;
        const char *named;
    } cases[] = {
        {"Exception: 0x08: 0x00 - Arithmetic", "Exception: 0x08: 0x00 - Arithmetic (java.lang.ArithmeticException: / by zero)"},
        {"Exception: 0x05: 0x00 - Null pointer", "Exception: 0x05: 0x00 - Null pointer (java.lang.NullPointerException)"},
        {"Exception: 0x06: 0x00 - Index out of bounds",
         "Exception: 0x06: 0x00 - Index out of bounds (java.lang.ArrayIndexOutOfBoundsException)"},
        {"Exception: 0x0B: 0x00 - Illegal monitor state",
         "Exception: 0x0B: 0x00 - Illegal monitor state (java.lang.IllegalMonitorStateException)"},
        {"Exception: 0x02: 0x00 - Memory", "Exception: 0x02: 0x00 - Memory"},
        {"Exception: 0x01: 0x36 - Unhandled excep.", "Exception: 0x01: 0x36 - Unhandled excep."},
        {"Exception: 0x0C: 0x00 - Native function not supported in simulator mode",
         "Exception: 0x0C: 0x00 - Native function not supported in simulator mode"},
        {"Hello Exception: 0x08: 0x00 - Arithmetic", "Hello Exception: 0x08: 0x00 - Arithmetic"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NameJavaException(c.line).toStdString(), c.named) << c.line;
    // Inside a longer chunk only the exception line changes; the CR LF ends and the following line
    // are kept.
    EXPECT_EQ(ApplyJavaConsoleRule("a\r\nException: 0x08: 0x00 - Arithmetic\r\nStack trace:\r\n", true, Describe),
              "a\r\nException: 0x08: 0x00 - Arithmetic (java.lang.ArithmeticException: / by zero)\r\nStack trace:\r\n");
    // The stateless call has no later chunk, so an exception line cut before its end is returned
    // as it came.
    EXPECT_EQ(ApplyJavaConsoleRule("Exception: 0x08: 0x00 - Arith", true, Describe), "Exception: 0x08: 0x00 - Arith");
    TJavaConsoleRule rule;
    // The rule holds the cut exception line and releases only the text before it.
    EXPECT_EQ(rule.Apply("x\nException: 0x08: 0x0", true, Describe), "x\n");
    // Once the line feed arrives, the joined line is named in full.
    EXPECT_EQ(rule.Apply("0 - Arithmetic\n", true, Describe),
              "Exception: 0x08: 0x00 - Arithmetic (java.lang.ArithmeticException: / by zero)\n");
}

// An exception the program threw carries its class record and message;
// the class's name replaces the record where the debug information knows
// it, and the line stays as it came where it does not.
TEST(JavaConsoleRule, AThrownExceptionsLineNamesItsClass)
{
    // Knows a single class record; an empty answer means the class is unknown.
    const TJavaClassNamer names = [](quint32 offset) {
        return offset == 0x12A0 ? QStringLiteral("java.lang.IllegalStateException") : QString();
    };
    // The class name replaces the record and keeps the message, even one with its own parentheses,
    // and even over a code that has a class of its own. An unknown record, or one written with
    // fewer than eight hex digits, leaves the line unchanged.
    const struct {
        const char *line;
        const char *named;
    } cases[] = {
        {"Exception: 0x01: 0x36 - Unhandled excep. (class 0x000012A0: bad state)",
         "Exception: 0x01: 0x36 - Unhandled excep. (java.lang.IllegalStateException: bad state)"},
        {"Exception: 0x01: 0x36 - Unhandled excep. (class 0x000012A0)",
         "Exception: 0x01: 0x36 - Unhandled excep. (java.lang.IllegalStateException)"},
        {"Exception: 0x05: 0x00 - Null pointer (class 0x000012A0: a (b) c)",
         "Exception: 0x05: 0x00 - Null pointer (java.lang.IllegalStateException: a (b) c)"},
        {"Exception: 0x01: 0x36 - Unhandled excep. (class 0x000012A4: bad state)",
         "Exception: 0x01: 0x36 - Unhandled excep. (class 0x000012A4: bad state)"},
        {"Exception: 0x01: 0x36 - Unhandled excep. (class 0x12A0: bad state)",
         "Exception: 0x01: 0x36 - Unhandled excep. (class 0x12A0: bad state)"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(NameJavaException(c.line, names).toStdString(), c.named) << c.line;
        // Without a namer, a line that carries a class record is never changed, not even by the
        // fixed names the codes get elsewhere.
        EXPECT_EQ(NameJavaException(c.line).toStdString(), c.line) << c.line;
    }
    TJavaConsoleRule rule;
    // Cut inside the record, the whole exception line is held and nothing is shown.
    EXPECT_EQ(rule.Apply("Exception: 0x01: 0x36 - Unhandled excep. (cla", true, Describe, names), "");
    // The second piece completes the line, which is named, and the Stack trace line after it
    // passes along with it.
    EXPECT_EQ(rule.Apply("ss 0x000012A0: bad state)\r\nStack trace:\r\n", true, Describe, names),
              "Exception: 0x01: 0x36 - Unhandled excep. (java.lang.IllegalStateException: bad state)\r\nStack trace:\r\n");
}

TEST(JavaConsoleRule, CounterWidening)
{
    // Each expected value is the smallest one at or above the method whose low sixteen bits equal
    // the counter. With 0x1FFF0 and 0x0005, 0x10005 lies below the method, so the result is
    // 0x20005. With 0x100 and 0x140 it is 0x140 itself.
    struct Case {
        quint32 method, pc16, full;
    } cases[] = {
        {0x0001FFF0, 0x0005, 0x00020005},
        {0x00000100, 0x0140, 0x00000140},
        {0x00030000, 0xFFFF, 0x0003FFFF},
        {0x00001234, 0x1234, 0x00001234},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WidenJavaPC(c.method, c.pc16), c.full) << std::hex << c.method << " " << c.pc16;
    // ParseJavaPC accepts hex after 0x with a trailing CR, and decimal after a blank. It rejects
    // trailing letters and a 0x with no digits.
    quint32 v = 0;
    EXPECT_TRUE(ParseJavaPC("0x0040\r", v));
    EXPECT_EQ(v, 0x40u);
    EXPECT_TRUE(ParseJavaPC(" 1234", v));
    EXPECT_EQ(v, 1234u);
    EXPECT_FALSE(ParseJavaPC("12abc", v));
    EXPECT_FALSE(ParseJavaPC("0x", v));
}

TEST(JavaOutline, FilterRows)
{
    // In the order the nodes are added; the filter remembers across rows.
    struct Row {
        QString text;
        bool kept;
        QString shown;
    } rows[] = {
        {"class Point", true, "class Point"},
        {"Point (int x) - public", false, ""},
        {"constructor Point (int x)", true, "Point (int x)"},
        {"Point (1, 2) - new", false, ""},
        {"constructor Point (1, 2)", false, ""},
        {"compute (a) - return", false, ""},
        {"getX () - int", true, "getX () - int"},
        {"constructor Point (int x, int y)", true, "Point (int x, int y)"},
        {"interface Shape", true, "interface Shape"},
        {"class Motor", true, "class Motor"},
        {"constructor doIt (x)", false, ""},
        {"constructor Motor ()", true, "Motor ()"},
    };
    // Rows ending in ' - public', ' - new' or ' - return' are dropped while ' - int' stays. Kept
    // constructor rows lose their leading word. Under class Motor the constructor doIt is dropped
    // while Motor () is kept.
    TJavaOutlineFilter filter;
    for (const Row &r : rows) {
        // Apply rewrites the text in place, so it works on a copy of the row.
        QString text = r.text;
        EXPECT_EQ(filter.Apply(text), r.kept) << r.text.toStdString();
        if (r.kept) {
            EXPECT_EQ(text, r.shown) << r.text.toStdString();
        }
    }
}

TEST(JavaDeclScanner, RealSourceGivesItsDeclarations)
{
    const QString source = QStringLiteral(
        "package demo.shapes;\n"                                   // 0
        "import vyla.*;\n"                                         // 1
        "/* class Fake { void no() {} } */\n"                      // 2
        "// class Fake2\n"                                         // 3
        "public class Point extends Base implements Shape {\n"     // 4
        "    private static final int ORIGIN = 0, LIMIT = 10;\n"   // 5
        "    protected java.util.List<String> names = new java.util.ArrayList<>();\n" // 6
        "    String s = \"class Fake3 { }\";\n"                    // 7
        "    public Point(int x) { this.x = new Point(1, 2).x; }\n" // 8
        "    public int[] coords() { return new int[] {1, 2}; }\n" // 9
        "    public void move(int dx) { move(dx, 0); }\n"          // 10
        "    public void move(int dx, int dy) {\n"                 // 11
        "        if (dx > 0) { char c = '{'; }\n"                  // 12
        "    }\n"                                                   // 13
        "    public <T> java.util.Map<String, T> index(@Deprecated final T[] values, int... more) { return null; }\n" // 14
        "    static { doIt(1); }\n"                                // 15
        "    abstract static class Inner { Inner() {} }\n"         // 16
        "}\n"                                                       // 17
        "interface Shape {\n"                                      // 18
        "    double area();\n"                                     // 19
        "}\n");
    QStringList got;
    // Each declaration is printed as its kind number and name, then type, parameters, modifiers,
    // line and owner between bars.
    for (const TJavaDecl &d : ScanJavaDecls(source))
        got << QStringLiteral("%1 %2|%3|%4|%5|%6|%7")
                   .arg(int(d.kind))
                   .arg(d.name, d.type, d.params.join(", "), d.modifiers.join(" "))
                   .arg(d.line)
                   .arg(d.owner);
    // Kinds read 0 package, 1 import, 2 class, 3 interface, 5 method, 6 constructor and 7 field,
    // and lines count from zero. Commented-out classes, the class in a string, the brace in the
    // char literal, calls, new expressions and the static block yield nothing. Two fields on one
    // line share type and modifiers. Annotations and final drop out of parameters, and extends and
    // implements out of the class. The nested constructor's owner is Point.Inner.
    const QStringList expected = {
        "0 demo.shapes||||0|",
        "1 vyla.*||||1|",
        "2 Point|||public|4|",
        "7 ORIGIN|int||private static final|5|Point",
        "7 LIMIT|int||private static final|5|Point",
        "7 names|java.util.List<String>||protected|6|Point",
        "7 s|String|||7|Point",
        "6 Point||int x|public|8|Point",
        "5 coords|int[]||public|9|Point",
        "5 move|void|int dx|public|10|Point",
        "5 move|void|int dx, int dy|public|11|Point",
        "5 index|java.util.Map<String, T>|T[] values, int... more|public|14|Point",
        "2 Inner|||abstract static|16|Point",
        "6 Inner||||16|Point.Inner",
        "3 Shape||||18|",
        "5 area|double|||19|Shape",
    };
    EXPECT_EQ(got.join("\n").toStdString(), expected.join("\n").toStdString());
}

TEST(JavaDeclScanner, BadInputEndsAndGivesWhatItCan)
{
    // Unclosed comment, string, braces, deep nesting: each ends.
    const QString deep = QString("class A {").repeated(5000);
    // The loop only needs each scan to return and give at most 5000 declarations.
    for (const QString &text : {QString("class A { void f() { \"open"), QString("class B { /* never closed"),
                                QString("}}}} class C { int x; }"), deep, QString("class D { int (((( ; }"),
                                QString("@ @ @ class"), QString()}) {
        const std::vector<TJavaDecl> decls = ScanJavaDecls(text);
        EXPECT_LE(decls.size(), 5000u);
    }
    // Stray closing braces ahead of class C do not stop the scan: the class and its field x both
    // come back.
    const std::vector<TJavaDecl> after = ScanJavaDecls("}}}} class C { int x; }");
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].name, "x");
}

TEST(JavaDeclScanner, ClassListLinesOfPublicApi)
{
    const QString source = QStringLiteral(
        "package vyla;\n"
        "public final class Display {\n"
        "  public static final int WIDTH = 320;\n"
        "  int hidden;\n"
        "  public Display(int mode) {}\n"
        "  public static int getPixel(int x, int y) { return 0; }\n"
        "  public abstract void draw();\n"
        "}\n"
        "class Helper { public void no() {} }\n"
        "public interface Drawable { void paint(Display d); }\n");
    // With both flags true only the public API is listed: the package-private field hidden and
    // class Helper drop out. paint stays, inside a public interface, without a public word. The
    // last three fields mark static, final and abstract.
    EXPECT_EQ(JavaDeclsToClassList(ScanJavaDecls(source), true, true),
              QStringList({"vyla;package;vyla;", "vyla.Display;class;vyla.Display;;;final;",
                           "vyla.Display.WIDTH;field;vyla.Display.WIDTH;int;static;final;",
                           "vyla.Display.Display(int mode);constructor;vyla.Display.Display;Display;;;",
                           "vyla.Display.getPixel(int x, int y);method;vyla.Display.getPixel;int;static;;",
                           "vyla.Display.draw();method;vyla.Display.draw;void;;;abstract",
                           "vyla.Drawable;interface;vyla.Drawable;;;;",
                           "vyla.Drawable.paint(Display d);method;vyla.Drawable.paint;void;;;"}));
    // A user's source: everything, no reference.
    const QStringList user = JavaDeclsToClassList(ScanJavaDecls(source), false, false);
    // With both flags false the non-public field appears, with an empty reference field.
    EXPECT_TRUE(user.contains("vyla.Display.hidden;field;;int;;;")) << user.join("\n").toStdString();
}

TEST(JavaTyping, TypedCharacterTable)
{
    // A null QChar stands for no neighbouring character, at the text's start or end.
    const QChar none;
    struct Case {
        const char *what;
        QChar typed, prev, next;
        bool selection, popup;
        TJavaTyping action;
    } cases[] = {
        {"( at a line end", u'(', u'f', u'\r', false, false, TJavaTyping::Pair},
        {") types over", u')', u'(', u')', false, false, TJavaTyping::TypeOver},
        {"( inside a word", u'(', u'a', u'b', false, false, TJavaTyping::Pass},
        {"( after a name at the text's end", u'(', u'f', none, false, false, TJavaTyping::Pass},
        {"quote after a backslash", u'"', u'\\', u'\n', false, false, TJavaTyping::Pass},
        {"quote after a quote at a line end", u'"', u'"', u'\r', false, false, TJavaTyping::Pass},
        {"quote after a blank", u'"', u' ', none, false, false, TJavaTyping::Pair},
        {"escaped closing quote", u'"', u'\\', u'"', false, false, TJavaTyping::Pass},
        {"{ at the start", u'{', none, none, false, false, TJavaTyping::Pair},
        {"a letter", u'x', u' ', u'\n', false, false, TJavaTyping::Pass},
        {"dot with the pop-up", u'.', u' ', u'\n', false, true, TJavaTyping::Accept},
        {"dot with the pop-up inside a word", u'.', u'a', u'b', false, true, TJavaTyping::Accept},
        {"dot without the pop-up", u'.', u'a', QChar(), false, false, TJavaTyping::Pass},
        {"( over a selection", u'(', u'a', u'b', true, false, TJavaTyping::Pair},
    };
    // The expected action comes first. '(' and '{' pair at a line end or with no neighbours, but
    // pass inside a word or after a name at the text's end. A quote passes after a backslash or a
    // quote. A dot accepts only with the pop-up open, and a selection pairs regardless of its
    // neighbours.
    for (const Case &c : cases)
        EXPECT_EQ(c.action, JavaTypedChar(c.typed, c.prev, c.next, c.selection, c.popup)) << c.what;
}
