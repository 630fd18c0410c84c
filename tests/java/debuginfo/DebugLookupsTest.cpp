// The lookups over the debug information and the type texts, on the sample
// archive's classes (see DebugArchiveFixture.h for their addresses).
#include "DebugArchiveFixture.h"

#include "java/debugger/DebugLookups.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace debuginfotest;

namespace {

// Fixture that writes the sample archive into a fresh temporary directory before each test, opens
// it and loads Main and Helper. Base is never loaded by name here; it is only looked up
// afterwards, so it must already be among the loaded classes once those two are in.
class Lookups : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The archive has to exist on disk before OpenDebugArchive reads it; a failing ASSERT in
        // SetUp stops the test before its body runs.
        ASSERT_TRUE(WriteZip(dir.filePath("Main.debug"), SampleEntries()));
        info.OpenDebugArchive(dir.filePath("Main.debug"));
        main = info.LoadClass("app/Main", false, true);
        helper = info.LoadClass("app/Helper", false, true);
        ASSERT_TRUE(main && helper);
        base = FindLoadedClass(info.LoadedClasses(), "app/Base");
        ASSERT_TRUE(base);
    }

    // Members are destroyed in reverse order, so info goes before dir and the archive file still
    // exists while info is torn down.
    QTemporaryDir dir;
    TDebugInfo info;
    TClassData *main = nullptr, *helper = nullptr, *base = nullptr;
};

// Maps a missing entry to the text "none" so that every expectation table can hold a plain name.
QString NameOf(const TClassListData *entry) { return entry ? entry->ClassName : QString("none"); }

TEST_F(Lookups, FindClassEntriesByAddressNameAndSource)
{
    const TProjClassList &list = info.ClassList();
    // Each pair is a code address and the class expected to cover it: 116 and 250 both give Main
    // while 251 gives none, so a class's address range includes its high end.
    const std::pair<int32_t, const char *> byPc[] = {
        {115, "none"}, {116, "app/Main"}, {250, "app/Main"}, {251, "none"}, {316, "app/Base"}, {330, "app/Base"}, {380, "app/Helper"},
    };
    for (const auto &[pc, name] : byPc) {
        EXPECT_EQ(NameOf(FindClassEntryByPC(list, pc)), name) << pc;
        // ClassNameByPC returns an empty string where the entry lookup returns null, so the "none"
        // rows compare against QString().
        EXPECT_EQ(ClassNameByPC(list, pc), QString(name) == "none" ? QString() : QString(name)) << pc;
    }
    // Offsets follow a layout other than the PC ranges: Main covers 100 to 299, Base starts at
    // 300, and 420, one past Orphan's 419, matches nothing.
    const std::pair<int32_t, const char *> byOffset[] = {
        {99, "none"}, {100, "app/Main"}, {299, "app/Main"}, {300, "app/Base"}, {419, "app/Orphan"}, {420, "none"},
    };
    for (const auto &[offset, name] : byOffset)
        EXPECT_EQ(NameOf(FindClassEntryByOffset(list, offset)), name) << offset;

    // FindClassEntry needs the full name with its package, while the short-name lookup compares
    // only the part after the last slash, so each rejects the other's form.
    EXPECT_EQ(NameOf(FindClassEntry(list, "app/Helper")), "app/Helper");
    EXPECT_EQ(NameOf(FindClassEntry(list, "Helper")), "none");
    EXPECT_EQ(NameOf(FindClassEntryByShortName(list, "Helper")), "app/Helper");
    EXPECT_EQ(NameOf(FindClassEntryByShortName(list, "app/Helper")), "none");
    // Source names compare case-sensitively; two classes of the sample share Main.java.
    EXPECT_EQ(CountClassesOfSource(list, "Main.java"), 2);
    EXPECT_EQ(CountClassesOfSource(list, "main.java"), 0);
}

TEST_F(Lookups, FindLoadedClassesMethodsAndStaticFields)
{
    const TLoadedClasses &loaded = info.LoadedClasses();
    // Main's PC range runs from 116 to 250, both ends inclusive, which is why 250 still finds Main
    // and 251 finds no class.
    EXPECT_EQ(main->LowPC, 116);
    EXPECT_EQ(main->HighPC, 250);
    EXPECT_EQ(FindLoadedClassByPC(loaded, 250), main);
    EXPECT_EQ(FindLoadedClassByPC(loaded, 316), base);
    EXPECT_EQ(FindLoadedClassByPC(loaded, 251), nullptr);

    // Static field indexes are unique among all classes; an instance field's
    // index of the same number is not one of them.
    EXPECT_EQ(FindClassOfStaticField(loaded, 3), main);
    EXPECT_EQ(FindClassOfStaticField(loaded, 7), base);
    EXPECT_EQ(FindClassOfStaticField(loaded, 1), nullptr);

    // Methods match on name and signature together, and names compare case-sensitively, so "Run"
    // is a separate method at 216; a signature that matches nothing gives 0 rather than an error.
    EXPECT_EQ(FindMethodStartPC(*main, "run", "()V"), 176);
    EXPECT_EQ(FindMethodStartPC(*main, "Run", "()V"), 216);
    EXPECT_EQ(FindMethodStartPC(*main, "run", "(I)V"), 0);

    // These extents reach from 100 to 259, outside Main's PC range of 116 to 250, so this lookup
    // does not go by LowPC and HighPC; main's extent ends at 159 and run's begins at 160.
    const std::pair<int32_t, const char *> byExtent[] = {{99, "none"}, {100, "main"}, {159, "main"}, {160, "run"}, {259, "Run"}, {260, "none"}};
    for (const auto &[address, name] : byExtent) {
        const TMethodsData *method = FindMethodByAddress(*main, address);
        EXPECT_EQ(method ? method->Name : QString("none"), name) << address;
    }
    // The search over every loaded class finds Base's method at 305, although no class is named.
    const TMethodsData *inBase = FindMethodInLoadedClasses(loaded, 305);
    ASSERT_TRUE(inBase);
    EXPECT_EQ(inBase->Name, "base");
    // A field matches only on both name and type signature; "count" with "J" finds nothing though
    // the name exists.
    EXPECT_EQ(FindFieldBySignature(*main, "count", "I"), main->Fields[0].get());
    EXPECT_EQ(FindFieldBySignature(*main, "count", "J"), nullptr);
}

TEST_F(Lookups, FindFieldsUpTheLoadedSuperClasses)
{
    const TLoadedClasses &loaded = info.LoadedClasses();
    const TFieldData *own = FindFieldInHierarchy(loaded, *main, "count");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->Index, 3); // the class's own field hides the super class's
    // Helper declares no "total", so the search moves up to a loaded super class and finds index
    // 7, the static field the earlier test placed in Base.
    const TFieldData *inherited = FindFieldInHierarchy(loaded, *helper, "total");
    ASSERT_TRUE(inherited);
    EXPECT_EQ(inherited->Index, 7);
    EXPECT_EQ(FindFieldInHierarchy(loaded, *main, "missing"), nullptr);

    // The orphan's super class is named but not in the archive, so it is
    // never loaded: the search cannot end with a plain "not found".
    EXPECT_EQ(info.LoadClass("app/Orphan", false, false), nullptr);
    // LoadClass returned null, yet the orphan is in the loaded classes: the failed load still
    // registers the class itself.
    const TClassData *orphan = FindLoadedClass(loaded, "app/Orphan");
    ASSERT_TRUE(orphan);
    // A field of the class itself is found without touching its missing super class.
    EXPECT_EQ(FindFieldInHierarchy(loaded, *orphan, "own"), orphan->Fields[0].get());
    // Only a name the orphan lacks forces the climb to app/Gone, which throws ClassLoadException
    // naming that class instead of returning null.
    try {
        FindFieldInHierarchy(loaded, *orphan, "other");
        ADD_FAILURE() << "no exception";
    } catch (const ClassLoadException &e) {
        EXPECT_EQ(e.ClassName(), "app/Gone");
        EXPECT_EQ(e.Text(), "Internal exception.\n\nUnable to get class data for: app/Gone");
    }
}

TEST_F(Lookups, FindLocalVariablesLiveAtAnAddress)
{
    // One lookup of a variable by name at an address, with the slot expected.
    struct Case {
        const char *name;
        int32_t address;
        int slot; // -1: none
    };
    // 116 is Main's LowPC; the first "i" lives from 116 + 5 through 116 + 13, and at 116 + 8 a
    // second "i" (slot 3) overlaps it and wins.
    const Case cases[] = {
        {"i", 116 + 3, -1}, // before the scope
        {"i", 116 + 5, 1},
        {"i", 116 + 8, 3},  // two in scope: the last one listed
        {"i", 116 + 13, 1}, // the scope's last byte
        {"i", 116 + 14, -1}, // scope end excluded
        {"n", 116 + 39, 2},
        {"n", 116 + 40, -1}, // past main's code
        {"x", 176, 1},      // run's
        {"x", 216, 1},      // Run's, of another signature
        {"args", 160, -1},  // main's variable, run's code
    };
    for (const Case &c : cases) {
        // Only variables of the method that contains the address count, which is why "args" of
        // main is not found at 160 in run.
        const TLocalVarData *var = FindLocalVar(*main, c.name, c.address);
        EXPECT_EQ(var ? var->Slot : -1, c.slot) << c.name << " at " << c.address;
    }
    // At 216 the "x" found belongs to Run, and its signature J shows it is not run's variable.
    EXPECT_EQ(FindLocalVar(*main, "x", 216)->Signature, "J");

    // The scope address picks a method; the variable must be live at the second address, and that
    // address must lie in the same method.
    struct Scope {
        const char *name;
        int32_t scope, address;
        bool live;
    };
    const Scope scopes[] = {
        {"i", 110, 116 + 5, true},   {"i", 110, 116 + 20, false}, {"x", 170, 180, true},
        {"x", 170, 220, false}, // the address lies in another method
        {"x", 90, 180, false},  // no method at the scope address
        {"args", 110, 116, true},
    };
    for (const Scope &s : scopes)
        EXPECT_EQ(IsLocalVarInScope(*main, s.name, s.scope, s.address), s.live) << s.name << " " << s.scope << " " << s.address;
}

TEST_F(Lookups, TurnLinesIntoAddressesAndBack)
{
    // Each pair is a source line and its first code address; 0 stands for a line with no code in
    // Main, such as 9, 40 and 99.
    const std::pair<int32_t, int32_t> lineToPc[] = {{9, 0}, {10, 116}, {11, 120}, {12, 120}, {13, 136}, {14, 146},
                                                    {21, 186}, {30, 216}, {31, 241}, {40, 0}, {99, 0}};
    for (const auto &[line, pc] : lineToPc)
        EXPECT_EQ(ClassLineToPC(*main, line), pc) << line;

    // An address maps to the line of the last entry at or before it in its method; 115 lies before
    // Main and 156 lies between main's end and run's start, so both give 0.
    const std::pair<int32_t, int32_t> pcToLine[] = {{115, 0}, {116, 10}, {119, 10}, {120, 12}, {125, 12}, {136, 13},
                                                    {155, 14}, {156, 0}, {176, 20}, {186, 21}, {241, 31}, {250, 31}};
    for (const auto &[pc, line] : pcToLine)
        EXPECT_EQ(ClassPCToLine(*main, pc), line) << pc;

    // The next line's address is the first entry after pc in the same method, or 0 at a method's
    // last entry (146 in main, 186 in run) and outside any method (100).
    const std::pair<int32_t, int32_t> nextLine[] = {{100, 0}, {116, 120}, {120, 136}, {135, 136}, {136, 146}, {146, 0},
                                                    {155, 0}, {176, 186}, {186, 0}, {216, 241}};
    for (const auto &[pc, next] : nextLine)
        EXPECT_EQ(ClassNextLinePC(*main, pc), next) << pc;

    // The end address is one past a method's last byte: main's code up to 155 gives 156, Run's at
    // 250 gives 251, and an address outside every method gives 0.
    const std::pair<int32_t, int32_t> methodEnd[] = {{115, 0}, {120, 156}, {155, 156}, {156, 0}, {250, 251}};
    for (const auto &[pc, end] : methodEnd)
        EXPECT_EQ(ClassMethodEndPC(*main, pc), end) << pc;

    const TMethodsData &mainMethod = *main->Methods[0];
    EXPECT_EQ(mainMethod.LowLine, 10);
    EXPECT_EQ(mainMethod.HighLine, 14);
}

TEST(LineTable, KeepsEntriesSortedByOffsetAndEqualOffsetsInTheOrderAdded)
{
    // A method built by hand, without the archive, with code from 1000 to 1099.
    TMethodsData m;
    m.CodeStart = 1000;
    m.CodeLength = 100;
    const std::pair<int32_t, int32_t> added[] = {{40, 7}, {0, 3}, {20, 5}, {20, 9}, {20, 4}, {60, 8}};
    for (const auto &[offset, line] : added)
        m.AddLineNo(offset, line);
    std::vector<std::pair<int32_t, int32_t>> order;
    for (const TLineNoData &e : m.LineNos)
        order.emplace_back(e.Offset, e.Line);
    EXPECT_EQ(order, (std::vector<std::pair<int32_t, int32_t>>{{0, 3}, {20, 5}, {20, 9}, {20, 4}, {40, 7}, {60, 8}}));
    // LowLine and HighLine are the smallest and largest lines added, 3 and 9, not the lines of the
    // first and last entries.
    EXPECT_EQ(m.LowLine, 3);
    EXPECT_EQ(m.HighLine, 9);
    EXPECT_EQ(m.PCToLine(1020), 4);
    EXPECT_EQ(m.PCToLine(1099), 8);
    EXPECT_EQ(m.PCToLine(1100), 0);
    EXPECT_EQ(m.LineToPC(9), 1020);
    EXPECT_EQ(m.LineToPC(6), 0); // within the range of lines, but on no entry
    // Entries sharing the current offset are skipped, so 1020 leads to 1040; offset 60 has no
    // later entry and gives 0.
    EXPECT_EQ(m.NextLinePC(1000), 1020);
    EXPECT_EQ(m.NextLinePC(1020), 1040);
    EXPECT_EQ(m.NextLinePC(1060), 0);

    // With no line entries every line lookup gives 0, while EndPC still gives CodeStart plus
    // CodeLength, 10 + 5 = 15.
    TMethodsData empty;
    empty.CodeStart = 10;
    empty.CodeLength = 5;
    EXPECT_EQ(empty.PCToLine(10), 0);
    EXPECT_EQ(empty.LineToPC(0), 0);
    EXPECT_EQ(empty.NextLinePC(10), 0);
    EXPECT_EQ(empty.EndPC(14), 15);
}

TEST(TypeTexts, NameJavaSignatures)
{
    // Primitive codes become Java keywords, any array is just "array", an object keeps its simple
    // class name, an unknown code gives "unknown" and empty stays empty.
    const std::pair<const char *, const char *> names[] = {
        {"B", "byte"}, {"C", "char"}, {"D", "double"}, {"F", "float"}, {"I", "int"}, {"J", "long"}, {"S", "short"},
        {"V", "void"}, {"Z", "boolean"}, {"[I", "array"}, {"Ljava/lang/String;", "String"}, {"LMain;", "Main"},
        {"Q", "unknown"}, {"", ""},
    };
    for (const auto &[signature, name] : names)
        EXPECT_EQ(SignatureTypeName(signature), name) << signature;

    // One "[]" is appended for each leading '[', after the element type's name.
    const std::pair<const char *, const char *> vars[] = {
        {"I", "int"}, {"[I", "int[]"}, {"[[D", "double[][]"}, {"[Ljava/lang/String;", "String[]"}, {"Lapp/Main;", "Main"}, {"", ""},
    };
    for (const auto &[signature, text] : vars)
        EXPECT_EQ(VarTypeText(signature), text) << signature;

    // The parameters between the parentheses are joined with ", ", object types are cut to the
    // part after the last slash, and the return type after ')' is dropped.
    const std::pair<const char *, const char *> params[] = {
        {"([Ljava/lang/String;I)V", "(String[], int)"},
        {"()V", "()"},
        {"(J[[DLa/b/C;Z)Ljava/lang/Object;", "(long, double[][], C, boolean)"},
        {"(Ljava/lang/String;Ljava/lang/String;)I", "(String, String)"},
    };
    for (const auto &[signature, text] : params)
        EXPECT_EQ(MethodParamsText(signature), text) << signature;

    // The return type is the text after ')'; "I" has no parameter list and gives an empty text.
    const std::pair<const char *, const char *> returns[] = {
        {"([Ljava/lang/String;I)V", "void"}, {"(I)[Ljava/lang/String;", "String[]"}, {"()J", "long"}, {"I", ""},
    };
    for (const auto &[signature, text] : returns) {
        TMethodsData m;
        m.Signature = signature;
        EXPECT_EQ(MethodReturnTypeText(m), text) << signature;
    }
    EXPECT_EQ(ShortClassName("a/b/Main"), "Main");
    EXPECT_EQ(ShortClassName("Main"), "Main");
}

TEST(TargetValues, ReadInEitherByteOrder)
{
    // Passing true reads the first byte as the least significant (0x3412), false reads it as the
    // most significant (0x1234).
    const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(ReadTargetU16(bytes, true), 0x3412);
    EXPECT_EQ(ReadTargetU16(bytes, false), 0x1234);
    EXPECT_EQ(ReadTargetU32(bytes, true), 0x78563412u);
    EXPECT_EQ(ReadTargetU32(bytes, false), 0x12345678u);
}

} // namespace
