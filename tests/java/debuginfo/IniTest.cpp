// The ini text reader of the debug information and its number conversion.
#include "java/debugger/Ini.h"

#include <gtest/gtest.h>

namespace {

// One lookup: the text to parse, the section and key asked for, and the value expected, empty when
// nothing matches.
struct Lookup {
    const char *what;
    QByteArray text;
    QString section, key, expected;
};

TEST(IniReader, LooksUpSectionsAndKeysAsTheLinkerWritesThem)
{
    const QByteArray base = "{Main}\nSuper=java/lang/Object\n{Fields}\n";
    const QByteArray twoCases = "{run.()V_LineNo}\n4=10\n{Run.()V_LineNo}\n4=20\n";
    // Headers sit in braces, keys compare exactly and the first of equal keys wins; a header of
    // another case serves only when no exact header exists, and only the first exact section is
    // searched.
    const Lookup cases[] = {
        {"a key of its section", base, "Main", "Super", "java/lang/Object"},
        {"a key of another section", base, "Fields", "Super", ""},
        {"a missing section", base, "Methods", "Super", ""},
        {"comments and blank lines dropped", "{Main}\n\n;Super=commented\n  \t\nSuper=x\n", "Main", "Super", "x"},
        {"blanks around key, '=' and value", "{Main}\n   Source  =  Main.java  \r\n", "Main", "Source", "Main.java"},
        {"key compared exactly", "{Main}\nsuper=a\nSuper=b\n", "Main", "Super", "b"},
        {"first of two equal keys", "{Main}\nSuper=a\nSuper=b\n", "Main", "Super", "a"},
        {"square brackets open no section", "[Main]\nSuper=a\n", "Main", "Super", ""},
        {"a header of another case opens the section", "{MAIN}\nSuper=a\n", "Main", "Super", "a"},
        {"only the first occurrence of a section", "{Main}\nA=1\n{Main}\nSuper=2\n", "Main", "Super", ""},
        {"entries before the first section belong to none", "Super=a\n{Main}\n", "Main", "Super", ""},
        {"the last entry without a line break", "{Main}\nSuper=a", "Main", "Super", "a"},
        {"CRLF line ends", "{Main}\r\nSuper=a\r\n{Fields}\r\n", "Main", "Super", "a"},
        {"quotes group a value", "{Main}\nSource=\"My = File.java\"\n", "Main", "Source", "My = File.java"},
        {"a method section of its own case", twoCases, "run.()V_LineNo", "4", "10"},
        {"the other method's section", twoCases, "Run.()V_LineNo", "4", "20"},
        {"an exact header after one of another case", "{RUN}\n4=1\n{run}\n4=2\n", "run", "4", "2"},
        {"UTF-8 text", "{Main}\nSource=\xC3\x84pfel.java\n", "Main", "Source", QStringLiteral("\u00C4pfel.java")},
        {"8-bit text in the ANSI code page", "{Main}\nSource=\xC4pfel.java\n", "Main", "Source", QStringLiteral("\u00C4pfel.java")},
    };
    // Each case builds a fresh TIni from its text and asks for one value.
    for (const Lookup &c : cases)
        EXPECT_EQ(TIni(c.text).ReadString(c.section, c.key), c.expected) << c.what;
}

TEST(IniReader, KeepsEachLineOnceAndSplitsLongLinesIntoPiecesOf4095Bytes)
{
    // Line breaks are dropped, a last line without a break still counts, and empty text gives no
    // lines at all.
    EXPECT_EQ(TIni("{Main}\nSuper=a\n").Lines(), QStringList({"{Main}", "Super=a"}));
    EXPECT_EQ(TIni("{Main}\nSuper=a").Lines(), QStringList({"{Main}", "Super=a"}));
    EXPECT_TRUE(TIni("").Lines().isEmpty());

    // A 5000-byte line becomes a 4095-byte piece and the remaining 905 bytes, and the lines after
    // it are read as usual.
    const QByteArray line(5000, 'x');
    const QStringList lines = TIni(line + "\n{Main}\n").Lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), 4095);
    EXPECT_EQ(lines[1].size(), 905);
    EXPECT_EQ(lines[2], "{Main}");
}

TEST(IniReader, ReadingForOneSectionStopsOnlyAfterItsExactHeader)
{
    struct Case {
        const char *what;
        QByteArray text;
        QStringList lines;
        QString value; // of A in Main
    };
    const Case cases[] = {
        {"stops at the next header", "{Main}\nA=1\n{Fields}\nB=2\n", {"{Main}", "A=1"}, "1"},
        {"an exact header later wins", "{MAIN}\nA=1\n{Main}\nA=2\n{X}\nC=3\n", {"{MAIN}", "A=1", "{Main}", "A=2"}, "2"},
        {"without an exact header all is read", "{MAIN}\nA=1\n{Fields}\n", {"{MAIN}", "A=1", "{Fields}"}, "1"},
        {"no such section", "{Fields}\nA=1\n", {"{Fields}", "A=1"}, ""},
    };
    for (const Case &c : cases) {
        TIni ini;
        // Loading for one section keeps lines until a header follows that section's exact header,
        // and that following header is not kept; a header differing only in case does not end
        // reading, so without an exact header every line stays.
        ini.Load(c.text, "Main");
        EXPECT_EQ(ini.Lines(), c.lines) << c.what;
        EXPECT_EQ(ini.ReadString("Main", "A"), c.value) << c.what;
    }
}

TEST(IniReader, ListsTheEntriesOfASectionInFileOrder)
{
    using Entries = std::vector<std::pair<QString, QString>>;
    // Entries come back in file order with blanks trimmed, the commented line left out and reading
    // ended at the next header.
    const TIni ini("{Fields}\nb.I=1 0\n  a.J = 2 8 \n;c.I=3 0\n{Methods}\nm.()V=1 2 3 4 5 6 7 8\n");
    EXPECT_EQ(ini.ReadSection("Fields"), (Entries{{"b.I", "1 0"}, {"a.J", "2 8"}}))
        << "comments dropped, blanks trimmed, the next section not taken";
    EXPECT_EQ(ini.ReadSection("Methods"), (Entries{{"m.()V", "1 2 3 4 5 6 7 8"}}));
    EXPECT_TRUE(ini.ReadSection("Nothing").empty());
    EXPECT_TRUE(TIni("{Fields}\n{Methods}\nm=1\n").ReadSection("Fields").empty()) << "an empty section";
}

TEST(IniReader, ConvertsOnlyDecimal32BitIntegers)
{
    // Accepted: an optional sign, leading zeros and the whole 32-bit range, down to INT32_MIN.
    const std::pair<const char *, int32_t> good[] = {
        {"0", 0}, {"42", 42}, {"-7", -7}, {"+7", 7}, {"007", 7}, {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
    };
    for (const auto &[text, value] : good)
        EXPECT_EQ(StrToInt(text), value) << text;

    // Rejected: empty text, a sign alone, any blank, other notations and values outside 32 bits;
    // each throws EConvertError quoting the text.
    const char *const bad[] = {"", "-", "+", " 1", "1 ", "1.5", "0x10", "$10", "12a", "2147483648", "-2147483649",
                               "99999999999999999999", "1e3"};
    for (const char *text : bad) {
        try {
            StrToInt(text);
            ADD_FAILURE() << "accepted: \"" << text << "\"";
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.Text(), QString("\"%1\" is not a valid integer value.").arg(text));
        }
    }
    // Digits of other scripts are no decimal digits here.
    EXPECT_THROW(StrToInt(QStringLiteral("\u0663")), EConvertError);
}

} // namespace
