// The inspector engine and the watches against the simulator's real VM:
// a javac-compiled App linked by the class linker, written with its
// project, started with |JS and stopped at marked lines.
#include "tests/java/symbols/HaltedAppFixture.h"

#include "foundation/HtmlEscape.h"
#include "java/debugger/WatchList.h"
#include "java/model/JavaError.h"
#include "platform/IniProfile.h"

#include <gtest/gtest.h>

using namespace inspecttest;

namespace {

QString Repeat(const QString &piece, int times)
{
    // Zero or negative times gives an empty string.
    QString s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

std::vector<JavaSource> Sources()
{
    // 33 int fields named f00 to f32, each set to its index; with the static total, Wide has 34
    // fields.
    QString wideFields;
    for (int i = 0; i < 33; ++i)
        wideFields += QStringLiteral("    int f%1 = %2;\n").arg(i, 2, 10, QChar('0')).arg(i);
    // 300 characters: "abcdefghij" thirty times, which the long-text and buffer-limit checks
    // depend on.
    const QString longText = Repeat(QStringLiteral("abcdefghij"), 30);
    // Probe comes first, so it is the main class. main sets big[1023] and Wide.total to 9 before
    // @main, then runs run(3), run(4) and Other.go. Each loop runs once, so inner is 40 at
    // @inLoop.
    return {
        {"Probe.java",
         "public class Probe extends Base {\n"
         "    static int sCount = 255;\n"
         "    static Probe sLast;\n"
         "    int value = 7;\n"
         "    byte b = 5;\n"
         "    short sh = -2;\n"
         "    char ch = 'A';\n"
         "    boolean flag = true;\n"
         "    float ratio = 0.25f;\n"
         "    String name = new String(\"hello\");\n"
         "    StringBuffer buf = new StringBuffer(\"hello\");\n"
         "    String longText = new String(\"" + longText + "\");\n"
         "    int[] empty = new int[0];\n"
         "    int[] big = new int[1024];\n"
         "    int[] huge = new int[2000];\n"
         "    int[] three = {1, 2, 3};\n"
         "    Probe next;\n"
         "    Wide wide = new Wide();\n"
         "\n"
         "    public static void main(String[] args) {\n"
         "        Probe p = new Probe();\n"
         "        p.big[1023] = 9;\n"
         "        Wide.total = 9;\n"
         "        sLast = p;\n"
         "        p.run(3); // @main\n"
         "        p.run(4);\n"
         "        Other.go();\n"
         "    }\n"
         "\n"
         "    void run(int n) {\n"
         "        int before = n;\n"
         "        for (int i = 0; i < 1; i++) {\n"
         "            int inner = i + 40;\n"
         "            Helper.touch(inner); // @inLoop\n"
         "        }\n"
         "        value = before; // @afterLoop\n"
         "    }\n"
         "}\n"
         "\n"
         "class Helper {\n"
         "    static int hits;\n"
         "    static void touch(int v) { hits += v; }\n"
         "}\n"},
        // A class without a static initialiser: the linker marks a class
        // with a method lacking local variables as without debug information.
        {"Wide.java", "class Wide {\n    static int total;\n" + wideFields + "}\n"},
        {"Other.java",
         "class Other {\n"
         "    static int z;\n"
         "    static void go() {\n"
         "        z = 1; // @other\n"
         "        z++;\n"
         "    }\n"
         "}\n"
         "\n"
         "class Base {\n"
         "    int baseField = 11;\n"
         "}\n"},
    };
}

class InspectOnTheSimulator : public StoppedVm {
protected:
    // Boxes shown since the last call, unescaped.
    QStringList Boxes()
    {
        // "&amp;" is replaced last, so "&amp;lt;" becomes "&lt;" rather than "<". Clearing
        // ui.texts makes each call return only the boxes raised since the previous one.
        QStringList out;
        for (QString t : ui.texts)
            out << t.replace("&quot;", "\"").replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
        ui.texts.clear();
        return out;
    }
    // Sets a new value for a symbol and reads it back.
    QString SetAndRead(const QString &symbol, const QString &input)
    {
        // The first Evaluate binds the symbol so SetNewValue writes to the resolved parts.
        // SetNewValue's result is ignored: a refusal shows only as a box and an unchanged value.
        Evaluate(symbol);
        engine.SetNewValue(input);
        return Evaluate(symbol);
    }
};

TEST_F(InspectOnTheSimulator, BindsReadsWatchesAndWritesValuesOfTheStoppedApp)
{
    // Start asserts inside a helper, so the fatal flag is checked here.
    Start(Sources());
    if (HasFatalFailure())
        return;
    // Long arrays are read against a deadline; on a loaded machine the
    // real VM may take longer, which is not what these cases are about.
    engine.ArrayDeadlineMs = 60000;

    RunTo({"main"});
    if (HasFatalFailure())
        return;
    {
        SCOPED_TRACE("stopped in the static main");
        // Discards any box left over from starting.
        Boxes();
        EXPECT_EQ(Evaluate("this"), "<unbound>");
        EXPECT_EQ(Boxes(), QStringList{"Invalid watch\f\"void main(String[])\" is a static method.\n\"this\" can be "
                                       "inspected only on class methods."});
        EXPECT_EQ(Evaluate("Probe.sCount", vfHexDecimal | vfTypeName), "int: [0x000000FF]  255");
        // The first part of a qualified static binds as a class.
        EXPECT_EQ(engine.Parts()[0].kind, spk_class);
        EXPECT_EQ(Evaluate("sCount"), "255");
        // A class alone is refused unless SetFieldLookup(true) is on, and the lookup is switched
        // off again right after.
        EXPECT_EQ(Evaluate("Probe"), "<unbound>");
        EXPECT_EQ(Boxes(), QStringList{"Input Error\fA field for class \"Probe\" must be specified."});
        engine.SetFieldLookup(true);
        EXPECT_EQ(engine.ParseSymbol("Probe", true), "Probe");
        EXPECT_TRUE(engine.ResolveSymbol(true));
        engine.SetFieldLookup(false);
        // A null object along the path is reported as read-error text, not as a box.
        EXPECT_EQ(Evaluate("p.next.value"),
                  "Unable to complete inspection of \"p.next.value\" because \n\"next\" object is null.");
        EXPECT_EQ(Evaluate("p.value.x"), "<unbound>");
        EXPECT_EQ(Boxes(), QStringList{"Invalid watch\fPrimitive data \"value\" type can't have fields."});
        EXPECT_EQ(Evaluate("p.nothing"), "<unbound>");
        EXPECT_EQ(Boxes(), QStringList{"Unable to identify symbol \"nothing\"."});
        // The selection covers "nothing" in "p.nothing": it starts at 2 and is 7 characters long.
        EXPECT_EQ(view2.selStart, 2);
        EXPECT_EQ(view2.selLength, 7);
        EXPECT_TRUE(Boxes().isEmpty());
    }
    {
        SCOPED_TRACE("values");
        // Each row gives a symbol, the flags and the expected text; strings show their length in
        // brackets.
        const std::vector<std::tuple<const char *, uint32_t, const char *>> values = {
            {"p.value", vfHexDecimal | vfTypeName, "int: [0x00000007]  7"},
            {"p.b", vfBinary | vfDecimal | vfHex, "00000101 5 0x05"},
            {"p.sh", vfDecimal | vfTypeName, "short: -2"},
            {"p.sh", vfHex, "0xFFFE"},
            {"p.ch", vfChar | vfDecimal | vfTypeName, "char: 65 'A'"},
            {"p.flag", vfHexDecimal | vfTypeName, "boolean: true"},
            {"p.ratio", vfDecimal, "0.25"},
            {"p.baseField", vfDecimal, "11"}, // found in the super class
            {"p.name", vfDecimal, "[5] \"hello\""},
            {"p.buf", vfDecimal, "[5] \"hello\""},
            {"sLast.value", vfDecimal, "7"},
        };
        for (const auto &[symbol, flags, text] : values)
            EXPECT_EQ(Evaluate(symbol, flags), QString::fromUtf8(text)) << symbol;
        // The 300-character text is shown with its length and cut to under 300 characters, ending
        // in "...".
        const QString longText = Evaluate("p.longText");
        EXPECT_TRUE(longText.startsWith("[300] \"abcdefghij")) << longText.toStdString();
        EXPECT_TRUE(longText.endsWith("\"...")) << longText.toStdString();
        EXPECT_LT(longText.size(), 300);
        // The header uses the object's reference from the last part. total plus f00 to f30 makes
        // 32 shown fields, and the " = {" of the header adds one more '=', giving 33.
        const QString wide = Evaluate("p.wide");
        EXPECT_TRUE(wide.startsWith(QString::asprintf("Wide [0x%08X] = { total=9, f00=0, ", engine.Parts().back().value)))
            << wide.toStdString();
        // 34 fields: the first 32 are shown.
        EXPECT_TRUE(wide.endsWith(", f30=30, ... }")) << wide.toStdString();
        EXPECT_EQ(wide.count('='), 33);
    }
    {
        SCOPED_TRACE("arrays");
        ASSERT_FALSE(Evaluate("p.big").isEmpty());
        TSymbolPart big = engine.Parts().back();
        ASSERT_EQ(big.kind, spk_primitive_array);
        // 1024 elements joined by ", " give 1023 separators, and the 9 planted at index 1023
        // closes the list.
        const QString all = engine.FormatArrElements(big, 1024, vfDecimal, nullptr);
        EXPECT_TRUE(all.startsWith("int[1024] = {0, 0, ")) << all.left(40).toStdString();
        EXPECT_TRUE(all.endsWith(", 0, 9}")) << all.right(40).toStdString();
        EXPECT_EQ(all.count(", "), 1023);
        QStringList lines;
        // With a list, the same text is split into lines; every line but the last ends on ", " and
        // is longer than 79 characters.
        engine.FormatArrElements(big, 1024, vfDecimal, &lines);
        EXPECT_GT(lines.size(), 20);
        EXPECT_EQ(lines.join(QString()), all);
        for (const QString &line : lines.mid(0, lines.size() - 1))
            EXPECT_TRUE(line.endsWith(", ") && line.size() > 79) << line.toStdString();

        ASSERT_FALSE(Evaluate("p.huge").isEmpty());
        TSymbolPart huge = engine.Parts().back();
        try {
            // 2000 elements must throw EJavaError with code 11 instead of being read.
            engine.FormatArrElements(huge, 2000, vfDecimal, nullptr);
            ADD_FAILURE() << "2000 elements read";
        } catch (const EJavaError &e) {
            EXPECT_EQ(e.Code(), 11);
            EXPECT_TRUE(e.UserText().endsWith("Max arraylength exceeded")) << e.UserText().toStdString();
        }
        Evaluate("p.three[2]");
        TSymbolPart element = engine.Parts().back();
        EXPECT_EQ(engine.FormatArrayElement(element, vfHexDecimal | vfTypeName, nullptr), "int: [0x00000003]  3");
        std::vector<TArrayRow> rows;
        QString error;
        Evaluate("p.three");
        // Starting at 1 with count 2 reads elements 1 and 2, so rows[1] is index 2. Row values
        // carry no type name.
        ASSERT_TRUE(engine.ReadArrayRows(engine.Parts().back(), 1, 2, rows, error));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].index, 2);
        EXPECT_EQ(rows[1].value, "[0x00000003]  3");
        // An out-of-bounds element with a field after it does not bind; its box is discarded.
        EXPECT_EQ(Evaluate("p.three[5].x"), "<unbound>");
        Boxes();
    }

    // The watches live across the stops that follow.
    TWatchList list;
    // The watches are bound to engine and list, and keep both across the following stops.
    TWatches watches(engine, list);
    // The run stops first at @inLoop of run(3).
    RunTo({"inLoop", "afterLoop"});
    if (HasFatalFailure())
        return;
    {
        SCOPED_TRACE("watches at the first stop in the loop");
        // Nine symbols go in, but "Probe" is refused with a box, so eight entries remain and the
        // last one added is selected.
        for (const char *symbol : {"inner", "this", "value", "sCount", "three", "empty", "three[5]", "name", "Probe"})
            watches.AddWatch(symbol);
        EXPECT_EQ(Boxes(), QStringList{"Input Error\fA field for class \"Probe\" must be specified."});
        ASSERT_EQ(list.entries.size(), 8u);
        const std::vector<std::pair<int, const char *>> expected = {
            {3, "int: 40"}, {3, "Probe [0x"}, {3, "int: 7"}, {3, "int: 255"}, {3, "int[3] = {1, 2, 3}"},
            {3, "[zero array size]"}, {3, "[array index out of bounds]\tarray size: 3"}, {3, "[5] \"hello\""}};
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(list.entries[i].image, expected[i].first) << i;
            // javac keeps "this" as a local: its watch shows the object.
            if (i == 1) {
                EXPECT_TRUE(list.entries[i].value.startsWith(expected[i].second)) << list.entries[i].value;
            } else {
                EXPECT_EQ(list.entries[i].value, QString::fromUtf8(expected[i].second)) << list.entries[i].caption;
            }
        }
        EXPECT_EQ(list.selected, 7);
        // A watch edited into another valid symbol binds again with its value.
        list.entries[4].caption = "three[1]";
        // Rebinds entry 4 from its edited caption and reads the new value.
        EXPECT_TRUE(watches.ChangeWatchSymbol(4));
        EXPECT_EQ(list.entries[4].value, "int: [0x00000002]  2");
    }
    {
        SCOPED_TRACE("new values");
        // Each row gives a symbol, the input, the re-read text (empty: not checked) and the
        // expected box (empty: none). Rows depend on order: the refused -129 leaves b at 255 from
        // the row before. Offset 3 turns "hello" into "helxy", while offset 4 would need six
        // characters in five and is refused, leaving the value unchanged.
        const std::vector<std::tuple<const char *, const char *, const char *, const char *>> cases = {
            {"b", "0xFF", "255", ""},
            {"b", "-129", "255", "Decimal number out of range for 'byte' data type.\nExpecting: -128 to 127"},
            {"b", "'A'", "65", ""},
            {"flag", "f", "false", ""},
            {"flag", "TRUE", "true", ""},
            {"ch", "'\\t'", "9", ""},
            {"ratio", "1.5", "1.5", ""},
            {"before", "99", "99", ""},
            {"three[1]", "77", "77", ""},
            {"name", "3,\"xy\"", "[5] \"helxy\"", ""},
            {"name", "4,\"xy\"", "[5] \"helxy\"",
             "Input Error\fSpecified characters will not fit into destination object.\nDecrease the number of characters "
             "and/or change the starting offset."},
            {"value", "0x", "7", "Invalid hexadecimal number format"},
            {"this", "1", "",
             "Input Error\fThe new value can be set only for primitive data types, arrays of primitive data types "
             "or\nString/StringBuffer objects."},
        };
        for (const auto &[symbol, input, after, message] : cases) {
            SCOPED_TRACE(std::string(symbol) + " = " + input);
            const QString read = SetAndRead(symbol, input);
            if (*after) {
                EXPECT_EQ(read, QString::fromUtf8(after));
            }
            const QStringList boxes = Boxes();
            EXPECT_EQ(boxes, *message ? QStringList{QString::fromUtf8(message)} : QStringList());
        }
        // The debug buffer holds DebugBufferSize - 12 bytes of text.
        const int limit = int(link.SyncInfo().debugBufferSize ? link.SyncInfo().debugBufferSize : 64) - 12;
        Evaluate("longText");
        // One character over the limit is refused with a box, and exactly the limit is accepted.
        engine.SetNewValue(QStringLiteral("0,\"%1\"").arg(QString(limit + 1, 'z')));
        EXPECT_EQ(Boxes(), QStringList{QStringLiteral("Input Error\fSpecified characters must fit the VM debug buffer "
                                                      "size.\nDecrease the number of characters to be <= %1")
                                           .arg(limit)});
        EXPECT_TRUE(engine.SetNewValue(QStringLiteral("0,\"%1\"").arg(QString(limit, 'z'))));
        // The written z's are followed by the rest of the old text from position limit, which is
        // "abcdefghij" from limit % 10. With limit 52, that is 52 z's then "cdefghij".
        EXPECT_TRUE(Evaluate("longText").startsWith("[300] \"" + QString(limit, 'z') + QString("abcdefghij").mid(limit % 10)));
    }
    {
        SCOPED_TRACE("the session file");
        QTemporaryDir dir;
        TIniProfile file(dir.path() + "/App.ini");
        // Adding a duplicate keeps both entries.
        watches.AddWatch("value"); // the same text twice stays twice
        watches.SaveWatchList(file);
        const QStringList keys = file.ReadKeys("WatchList");
        ASSERT_EQ(keys.size(), 11);
        // Each key joins the caption with the entry's position, so the two "value" watches get
        // distinct keys.
        EXPECT_EQ(keys[0], QStringLiteral("inner\u00A7>0\u00A7<"));
        EXPECT_EQ(keys[3], QStringLiteral("Probe.sCount\u00A7>3\u00A7<"));
        EXPECT_EQ(keys[8], QStringLiteral("value\u00A7>8\u00A7<"));
        EXPECT_EQ(file.ReadString("WatchList", keys[3], ""), "3:2|Probe:6:Probe:0:::-1^sCount:1::0::I:-1");
        watches.LoadWatchList(file);
        ASSERT_EQ(list.entries.size(), 9u);
        EXPECT_EQ(list.entries[2].caption, "value");
        EXPECT_EQ(list.entries[8].caption, "value");
        EXPECT_EQ(list.entries[3].caption, "Probe.sCount");
        // The class binding of the first part is restored from the file.
        EXPECT_EQ(list.entries[3].parts->parts[0].kind, spk_class);
        // Loaded watches show "n/a" until RefreshWatches reads them.
        for (const TWatchEntry &e : list.entries) {
            EXPECT_EQ(e.value, "n/a");
            EXPECT_EQ(e.image, 3);
        }
        watches.RefreshWatches();
        EXPECT_EQ(list.entries[0].value, "int: 40");
        EXPECT_EQ(list.entries[3].value, "int: 255");
    }
    {
        SCOPED_TRACE("the IDE's watch commands");
        // Hex formats 40 as 0x00000028.
        watches.SetFormat(0, vfHex);
        EXPECT_EQ(list.entries[0].value, "int: 0x00000028");
        watches.SetFormat(0, vfDecimal);
        watches.SetSuspended(2, true);
        watches.RefreshWatches();
        EXPECT_EQ(list.entries[2].image, wi_suspended);
        EXPECT_EQ(list.entries[2].value, "(watch suspended)");
        // Resuming shows the value again without a separate refresh.
        watches.SetSuspended(2, false);
        EXPECT_EQ(list.entries[2].value, "int: 7");
        // A long array text is cut.
        watches.AddWatch("big");
        // "int[1024] = {" is 13 characters and 81 copies of "0, " add 243, which gives the 256
        // kept before "...", 259 in all.
        EXPECT_EQ(list.entries.back().value, "int[1024] = {" + Repeat("0, ", 81) + "..."); // 256 + "..."
        EXPECT_EQ(list.entries.back().value.size(), 259);
        // Removes the "big" watch just added, so the list is back to nine entries.
        watches.DeleteWatch();
        EXPECT_EQ(list.entries.size(), 9u);

        // A class without a field is invalid until it is edited into a field of it.
        QTemporaryDir dir;
        // A fresh file holding only a class watch; loading it replaces the whole list.
        TIniProfile file(dir.path() + "/App.ini");
        file.WriteString("WatchList", QStringLiteral("Probe\u00A7>0\u00A7<"), "3:2|Probe:6:Probe:0:::-1");
        watches.LoadWatchList(file);
        ASSERT_EQ(list.entries.size(), 1u);
        watches.RefreshWatches();
        EXPECT_EQ(list.entries[0].image, wi_invalid);
        EXPECT_EQ(list.entries[0].value, "(invalid watch)");
        EXPECT_EQ(list.entries[0].reason, "A static field for class \"Probe\" must be specified.");
        // Double-clicking an invalid watch raises its reason as a box and returns false.
        EXPECT_FALSE(watches.OnWatchDblClick());
        EXPECT_EQ(Boxes(), QStringList{"Invalid watch\fA static field for class \"Probe\" must be specified.\n\nPlease "
                                       "note that static variables might not be inspectable."});
        watches.RefreshWatches(); // skipped while invalid
        EXPECT_EQ(list.entries[0].value, "(invalid watch)");
        list.entries[0].caption = "Probe.sCount";
        // Editing the caption to a static field of the class makes the watch active with its
        // value.
        EXPECT_TRUE(watches.ChangeWatchSymbol(0));
        EXPECT_EQ(list.entries[0].image, wi_active);
        EXPECT_EQ(list.entries[0].value, "int: 255");
        EXPECT_TRUE(watches.OnWatchDblClick()); // an active watch is edited

        // A static field whose class is not loaded is written as it stands.
        TFieldData ghost{QStringLiteral("ghost"), QStringLiteral("I"), 9999, kAccStatic};
        // ghost belongs to no loaded class; saving writes it from its part alone.
        TWatchEntry entry;
        entry.caption = "ghost";
        entry.parts = std::make_unique<TSymbolPartCollection>();
        entry.parts->parts.push_back(TSymbolPart("ghost"));
        entry.parts->parts[0].kind = spk_primitive;
        entry.parts->parts[0].field = &ghost;
        list.entries.push_back(std::move(entry));
        // A name holding "%2" is written as it stands, the values after it in their places.
        TWatchEntry odd;
        // The "%2" in the name is saved literally, not treated as a placeholder.
        odd.caption = "a%2b";
        odd.parts = std::make_unique<TSymbolPartCollection>();
        odd.parts->parts.push_back(TSymbolPart("a%2b"));
        odd.parts->parts[0].kind = spk_primitive;
        list.entries.push_back(std::move(odd));
        watches.SaveWatchList(file);
        EXPECT_EQ(file.ReadString("WatchList", QStringLiteral("ghost\u00A7>1\u00A7<"), ""), "3:2|ghost:1::0::I:-1");
        EXPECT_EQ(file.ReadString("WatchList", QStringLiteral("a%2b\u00A7>2\u00A7<"), ""), "3:2|a%2b:1::0:::-1");
        // Both test entries are removed again before the list is cleared.
        list.entries.pop_back();
        list.entries.pop_back();

        // Back to the watches of the loop for the stops that follow.
        list.Clear();
        // The same three watches are re-added so that the next stops can be checked against them.
        for (const char *symbol : {"inner", "this", "value"})
            watches.AddWatch(symbol);
    }

    // This stop is @afterLoop of run(3): the loop's inner is out of scope, and value is still 7
    // because the assignment has not run yet.
    RunTo({"inLoop", "afterLoop"});
    if (HasFatalFailure())
        return;
    watches.RefreshWatches();
    EXPECT_EQ(list.entries[0].value, "(watch out of scope)");
    EXPECT_EQ(list.entries[2].value, "int: 7");
    // The next stop is in run(4)'s loop, where inner is 40 again.
    RunTo({"inLoop", "afterLoop"});
    if (HasFatalFailure())
        return;
    watches.RefreshWatches();
    EXPECT_EQ(list.entries[0].value, "int: 40");

    RunTo({"other"});
    if (HasFatalFailure())
        return;
    {
        SCOPED_TRACE("stopped in another file");
        Boxes();
        // The stop is outside the active tab, which holds two classes, so an unqualified static is
        // ambiguous and refused.
        context.inActiveTab = false;
        context.tabClasses = {"Probe", "Helper"};
        EXPECT_EQ(Evaluate("sCount"), "<unbound>");
        EXPECT_EQ(Boxes(), QStringList{"Invalid watch\fThis source file contains 2 classes.\nYou must prepend a class "
                                       "name in front of the static variable you wish to inspect/watch."});
        EXPECT_EQ(Evaluate("Probe.sCount"), "255");
        EXPECT_EQ(Evaluate("this"), "<unbound>");
        EXPECT_EQ(Boxes(), QStringList{"Invalid watch\f\"this\" is out of scope for the current context."});
        // With a single tab class, "total" resolves to Wide.total, and the view's symbol text is
        // rewritten in its qualified form.
        context.tabClasses = {"Wide"};
        view2.symbol = "total";
        EXPECT_EQ(Evaluate("total"), "9");
        EXPECT_EQ(view2.symbol, "Wide.total");
        // f01 is an instance field, so it cannot be read outside the current execution context.
        EXPECT_EQ(Evaluate("f01"), "<unbound>");
        EXPECT_EQ(Boxes(), QStringList{"Input Error\fField \"Wide.f01\" must be static\nOnly static fields can be "
                                       "inspected outside current execution context."});
    }
}

} // namespace
