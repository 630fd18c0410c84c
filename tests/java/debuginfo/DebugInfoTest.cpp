// Opening .debug archives made with libzip and with the zip command, the
// class list, class loading with super classes and source tabs, source
// paths, and archives that must be refused.
#include "DebugArchiveFixture.h"

#include "java/debugger/DebugLookups.h"
#include "java/model/JavaProject.h"
#include "tests/java/JavaTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <tuple>

using namespace debuginfotest;

namespace {

// One way to build an archive: a label for the trace, whether to use the zip command instead of
// libzip, and the packing.
struct Maker {
    const char *what;
    bool command;
    Packing packing;
};

// Both writers with both packings, so the reader is checked against each way the entries can be
// compressed and laid out.
const Maker kMakers[] = {
    {"libzip, stored", false, Packing::Stored},
    {"libzip, deflated", false, Packing::Deflated},
    {"zip command, stored", true, Packing::Stored},
    {"zip command, deflated", true, Packing::Deflated},
};

// Chooses the writer; scratch is used only by the zip command.
bool Make(const Maker &maker, const QString &path, const QString &scratch, const std::vector<ArchiveEntry> &entries)
{
    return maker.command ? ZipWithCommand(path, scratch, entries, maker.packing) : WriteZip(path, entries, maker.packing);
}

// One call of the class sink: the class name and the image number it was given. operator== lets
// EXPECT_EQ compare whole vectors.
struct SunkEntry {
    QString name;
    int image;
    bool operator==(const SunkEntry &o) const { return name == o.name && image == o.image; }
};

TEST(DebugArchive, OpensArchivesOfEveryMakerIntoTheClassListInArchiveOrder)
{
    for (const Maker &maker : kMakers) {
        SCOPED_TRACE(maker.what);
        QTemporaryDir dir;
        // The archive sits in a build folder so that the base path, the archive path without
        // ".debug", can be checked.
        const QString path = dir.filePath("build/Main.debug");
        QDir(dir.path()).mkpath("build");
        QDir(dir.path()).mkpath("scratch");
        ASSERT_TRUE(Make(maker, path, dir.filePath("scratch"), SampleEntries()));

        TDebugInfo info;
        std::vector<SunkEntry> sunk;
        // The sink is set before opening so that it sees each class as the list is built.
        info.SetClassSink([&](const TClassListData &e, int image) { sunk.push_back({e.ClassName, image}); });
        info.OpenDebugArchive(path);
        EXPECT_TRUE(info.IsArchiveOpen());
        EXPECT_EQ(info.ArchiveBasePath(), dir.filePath("build/Main"));
        // Entries arrive in archive order. Only app/Orphan, whose Main section has HasDebugInfo=0,
        // gets image 1.
        EXPECT_EQ(sunk, (std::vector<SunkEntry>{{"app/Main", 0}, {"app/Base", 0}, {"app/Helper", 0}, {"app/Orphan", 1}}));

        const TProjClassList &list = info.ClassList();
        ASSERT_EQ(list.size(), 4u);
        const TClassListData &main = *list[0];
        // The first entry is the main class, and EntryIndex is the position in the archive.
        EXPECT_EQ(info.MainClassEntry(), &main);
        EXPECT_EQ(main.EntryIndex, 0);
        EXPECT_EQ(main.SourceFile, "Main.java");
        EXPECT_EQ(main.SuperClassName, "app/Base");
        EXPECT_EQ(std::make_tuple(main.StartOffs, main.ClassLen, main.MinPC, main.MaxPC), std::make_tuple(100, 200, 116, 250));
        EXPECT_TRUE(main.HasDebugInfo);
        EXPECT_EQ(list[3]->EntryIndex, 3);
        EXPECT_FALSE(list[3]->HasDebugInfo);
        // Nothing but the Main sections has been read yet.
        EXPECT_TRUE(info.LoadedClasses().empty());
        // app/Main's byte order is written "lsb" and still yields 1.
        EXPECT_EQ(info.GetTargetByteOrder(), 1);

        // Closing empties the list and the base path.
        info.CloseDebugArchive();
        EXPECT_FALSE(info.IsArchiveOpen());
        EXPECT_TRUE(info.ClassList().empty());
        EXPECT_EQ(info.ArchiveBasePath(), "");
    }
}

// LastModified reads day:month:year:hour:minute:second with a 0-based month. It packs into a time
// of hour<<11|minute<<5|second/2 and a date of (year-1980)<<9|(month+1)<<5|day, so 5:2:2011:14:7:9
// gives 0x70E4 and 0x3E65. Five fields or an empty text give zeros. "lsb" and "Lsb " count as LSB;
// "MSB" and empty do not.
TEST(DebugArchive, ReadsTheByteOrderAndModificationTimeOfEachClass)
{
    struct Case {
        QByteArray byteOrder, lastModified;
        bool lsb;
        uint16_t time, date;
    };
    const Case cases[] = {
        {"LSB", "5:2:2011:14:7:9", true, 0x70E4, 0x3E65},
        {"lsb", "31:11:2107:23:59:59", true, 23 << 11 | 59 << 5 | 29, 31 | 12 << 5 | 127 << 9},
        {"MSB", "5:2:2011:14:7", false, 0, 0}, // five fields
        {"", "", false, 0, 0},
        {"Lsb ", "1:0:1980:0:0:1", true, 0, 1 | 1 << 5},
    };
    std::vector<ArchiveEntry> entries;
    for (size_t i = 0; i < std::size(cases); ++i) {
        MainSection m;
        m.byteOrder = cases[i].byteOrder;
        m.lastModified = cases[i].lastModified;
        entries.push_back({"c/C" + QByteArray::number(int(i)), m.Text()});
    }
    QTemporaryDir dir;
    ASSERT_TRUE(WriteZip(dir.filePath("C.debug"), entries));
    TDebugInfo info;
    info.OpenDebugArchive(dir.filePath("C.debug"));
    ASSERT_EQ(info.ClassList().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TClassListData &e = *info.ClassList()[i];
        EXPECT_EQ(e.LsbFirst, cases[i].lsb) << i;
        EXPECT_EQ(e.ModTime, cases[i].time) << i;
        EXPECT_EQ(e.ModDate, cases[i].date) << i;
        // The combined value puts the time in the low 16 bits and the date in the high 16.
        EXPECT_EQ(e.LastModified(), uint32_t(cases[i].time) | uint32_t(cases[i].date) << 16) << i;
    }

    // The first class decides the order of the whole session.
    std::vector<ArchiveEntry> msbFirst = {entries[2], entries[0]};
    // With its MSB class first this archive sets byte order 0, and closing returns it to the
    // default 1.
    ASSERT_TRUE(WriteZip(dir.filePath("M.debug"), msbFirst));
    info.OpenDebugArchive(dir.filePath("M.debug"));
    EXPECT_EQ(info.GetTargetByteOrder(), 0);
    info.CloseDebugArchive();
    EXPECT_EQ(info.GetTargetByteOrder(), 1);

    // A non-number field throws EConvertError.
    uint16_t time = 1, date = 1;
    EXPECT_THROW(PackLastModified("5:x:2011:14:7:9", time, date), EConvertError);
}

TEST(DebugArchive, TheFirstEntryIsTheMainClassWhateverItIs)
{
    std::vector<ArchiveEntry> entries = SampleEntries();
    // Base moved to the front becomes the main class, though it is not named Main.
    std::swap(entries[0], entries[1]);
    QTemporaryDir dir;
    ASSERT_TRUE(WriteZip(dir.filePath("Main.debug"), entries));
    TDebugInfo info;
    info.OpenDebugArchive(dir.filePath("Main.debug"));
    ASSERT_TRUE(info.MainClassEntry());
    EXPECT_EQ(info.MainClassEntry()->ClassName, "app/Base");
}

TEST(DebugArchive, LoadsAClassWithItsSuperClassChainOnFirstUse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(WriteZip(dir.filePath("Main.debug"), SampleEntries()));
    TDebugInfo info;
    info.OpenDebugArchive(dir.filePath("Main.debug"));

    // An empty name loads nothing.
    EXPECT_EQ(info.LoadClass("", false, true), nullptr);
    TClassData *main = info.LoadClass("app/Main", false, true);
    ASSERT_TRUE(main);
    // Loading app/Main pulls in its super class app/Base, listed after it.
    ASSERT_EQ(info.LoadedClasses().size(), 2u);
    EXPECT_EQ(info.LoadedClasses()[1]->ClassName, "app/Base");
    EXPECT_EQ(info.LoadClass("app/Main", false, true), main); // kept, not read again

    ASSERT_EQ(main->Fields.size(), 2u);
    EXPECT_EQ(main->Fields[1]->Name, "name");
    EXPECT_EQ(main->Fields[1]->Signature, "Ljava/lang/String;");
    ASSERT_EQ(main->Methods.size(), 3u);
    const TMethodsData &m = *main->Methods[0];
    EXPECT_EQ(m.Name, "main");
    EXPECT_EQ(m.Signature, "([Ljava/lang/String;I)V");
    // The method line's eight numbers in order are Static, CodeStart, CodeLength, the three Extra
    // values, ExtentStart and ExtentSize.
    EXPECT_EQ(std::make_tuple(m.Static, m.CodeStart, m.CodeLength, m.Extra[0], m.Extra[1], m.Extra[2], m.ExtentStart, m.ExtentSize),
              std::make_tuple(1, 116, 40, 2, 3, 1, 100, 60));
    // i.I and i.Z are kept as separate variables. LocalVars[2] is i.Z=3 6 4: slot 3, scope 6,
    // length 4.
    ASSERT_EQ(m.LocalVars.size(), 4u);
    EXPECT_EQ(m.LocalVars[2]->Name, "i");
    EXPECT_EQ(m.LocalVars[2]->Signature, "Z");
    EXPECT_EQ(std::make_tuple(m.LocalVars[2]->Slot, m.LocalVars[2]->ScopeStart, m.LocalVars[2]->ScopeLength), std::make_tuple(3, 6, 4));
    EXPECT_EQ(m.LineNos.size(), 5u);
    // Methods whose names differ only in case keep their own lines.
    ASSERT_EQ(main->Methods[1]->LineNos.size(), 2u);
    EXPECT_EQ(main->Methods[1]->LineNos[1].Line, 21);
    ASSERT_EQ(main->Methods[2]->LineNos.size(), 2u);
    EXPECT_EQ(main->Methods[2]->LineNos[1].Line, 31);

    // A super class that the archive lacks: none, or the error when asked.
    EXPECT_EQ(info.LoadClass("app/Orphan", false, false), nullptr);
    try {
        info.LoadClass("app/Orphan", false, true);
        ADD_FAILURE() << "no error";
    } catch (const EJavaError &e) {
        EXPECT_EQ(e.Code(), 10);
        EXPECT_EQ(e.UserText(), "Debugging Error\fUnable to locate class info for\n");
    }
    EXPECT_EQ(info.LoadClass("app/Nowhere", false, false), nullptr);
    EXPECT_THROW(info.LoadClass("app/Nowhere", false, true), EJavaError);
}

// With A to B to A, loading stops once both are loaded, and a field search over the loop ends with
// null.
TEST(DebugArchive, ASuperClassChainThatLoopsEnds)
{
    MainSection a, b;
    a.super = "x/B";
    b.super = "x/A";
    QTemporaryDir dir;
    ASSERT_TRUE(WriteZip(dir.filePath("A.debug"), {{"x/A", a.Text()}, {"x/B", b.Text()}}));
    TDebugInfo info;
    info.OpenDebugArchive(dir.filePath("A.debug"));
    TClassData *cls = info.LoadClass("x/A", false, true);
    ASSERT_TRUE(cls);
    EXPECT_EQ(info.LoadedClasses().size(), 2u);
    EXPECT_EQ(FindFieldInHierarchy(info.LoadedClasses(), *cls, "none"), nullptr);
}

TEST(DebugArchive, NumbersAtTheEndsOfTheRangeWrapAsAddressesDo)
{
    // StartOffs INT32_MIN with ClassLen INT32_MAX makes the block run from INT32_MIN to -2. Hour
    // and minute -1 mask to 31 and 63. Month 2147483647 plus one wraps to INT32_MIN, whose low
    // bits give month 0.
    MainSection edge{"Edge.java", INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, 1, "", "LSB", "2147483647:2147483647:-2147483648:-1:-1:-1"};
    const QByteArray text = edge.Text() + "{Methods}\nm.()V=0 2147483647 2147483647 0 0 0 2147483647 2147483647\n"
                                          "{m.()V_LineNo}\n2147483647=1\n0=2147483647\n"
                                          "{m.()V_LocalVar}\nv.I=0 2147483647 2147483647\n";
    QTemporaryDir dir;
    ASSERT_TRUE(WriteZip(dir.filePath("Edge.debug"), {{"e/Edge", text}}));
    TDebugInfo info;
    info.OpenDebugArchive(dir.filePath("Edge.debug"));
    const TClassListData &entry = *info.ClassList()[0];
    EXPECT_EQ(entry.ModTime, uint16_t(31 << 11 | 63 << 5)); // -1 / 2 seconds is 0
    EXPECT_EQ(entry.ModDate, uint16_t(((-2147483648LL - 1980) & 127) << 9 | 0 << 5 | 31));
    TClassData *cls = info.LoadClass("e/Edge", false, true);
    ASSERT_TRUE(cls);
    const TMethodsData &m = *cls->Methods[0];
    EXPECT_EQ(m.LineToPC(1), int32_t(0xFFFFFFFE));
    EXPECT_EQ(m.PCToLine(INT32_MAX), 2147483647);
    EXPECT_EQ(m.NextLinePC(INT32_MAX), int32_t(0xFFFFFFFE));
    EXPECT_EQ(m.EndPC(INT32_MAX), int32_t(0xFFFFFFFE));
    // -2 lies in the class block, and -1 is one past its end.
    EXPECT_EQ(FindClassEntryByOffset(info.ClassList(), -2), &entry);
    EXPECT_EQ(FindClassEntryByOffset(info.ClassList(), -1), nullptr);
    EXPECT_EQ(FindLocalVar(*cls, "v", INT32_MAX), nullptr);
}

TEST(DebugArchive, ADamagedClassTextFailsWhenItIsLoadedAndLeavesNothingHalfRead)
{
    std::vector<ArchiveEntry> entries = SampleEntries();
    // The damage is in Helper's method section, which opening the archive does not read.
    entries[2].text.replace("twice.(I)I=0 366 15", "twice.(I)I=0 36x6 15");
    QTemporaryDir dir;
    ASSERT_TRUE(WriteZip(dir.filePath("Main.debug"), entries));
    TDebugInfo info;
    info.OpenDebugArchive(dir.filePath("Main.debug")); // only Main sections so far
    ASSERT_EQ(info.ClassList().size(), 4u);
    try {
        // Loading Helper fails on the bad number and keeps no part of Helper, while app/Main still
        // loads.
        info.LoadClass("app/Helper", false, false);
        ADD_FAILURE() << "no error";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Text(), "\"36x6\" is not a valid integer value.");
    }
    EXPECT_EQ(FindLoadedClass(info.LoadedClasses(), "app/Helper"), nullptr);
    EXPECT_TRUE(info.LoadClass("app/Main", false, true));
}

// The editor tabs, recorded: which files were opened and which lines marked.
class RecordingTabs : public IDebugSourceTabs {
public:
    // One QObject per path, created on the first open and returned on each later one; every call
    // is logged.
    QObject *OpenSourceTab(const QString &path) override
    {
        auto &tab = tabs[path];
        if (!tab)
            tab = std::make_unique<QObject>();
        opened << path;
        return tab.get();
    }
    void SelectDockPanel(QObject *tab) override { selected << PathOf(tab); }
    void MarkCodeLine(QObject *tab, int line) override { marked[PathOf(tab)].insert(line); }
    void RepaintTab(QObject *tab) override { repainted << PathOf(tab); }

    // Maps a tab back to its path, or "?" for a tab this recorder did not make.
    QString PathOf(QObject *tab) const
    {
        for (const auto &[path, t] : tabs)
            if (t.get() == tab)
                return path;
        return "?";
    }

    std::map<QString, std::unique_ptr<QObject>> tabs;
    QStringList opened, selected, repainted;
    std::map<QString, std::set<int>> marked;
};

TEST(DebugArchive, OpensTheSourceTabAndMarksTheCodeLinesOfEveryClassOfTheFile)
{
    QTemporaryDir dir;
    const QString sources = dir.filePath("src");
    // The folder from Main.ini is searched by package path, so app/Main finds src/app/Main.java.
    const QString mainJava = javatest::WriteFile(sources + "/app/Main.java", "class Main {}\n");
    javatest::WriteFile(sources + "/app/Base.java", "class Base {}\n");
    ASSERT_TRUE(WriteZip(dir.filePath("Main.debug"), SampleEntries()));
    javatest::WriteFile(dir.filePath("Main.ini"), "[Main]\nSourcePath=" + sources.toUtf8() + "\n");

    TDebugInfo info;
    RecordingTabs tabs;
    info.SetSourceTabs(&tabs);
    info.OpenDebugArchive(dir.filePath("Main.debug"));
    EXPECT_EQ(info.ClassList()[0]->SourcePath, mainJava);

    // The second argument asks for the source tab.
    TClassData *main = info.LoadClass("app/Main", true, true);
    ASSERT_TRUE(main);
    ASSERT_TRUE(main->SourceTab);
    EXPECT_EQ(tabs.PathOf(main->SourceTab), mainJava);
    // Main's lines and Helper's (the other class of Main.java), 0-based; the
    // super class is loaded without a tab.
    EXPECT_EQ(tabs.marked[mainJava], (std::set<int>{9, 10, 11, 12, 13, 19, 20, 29, 30, 49, 50}));
    // Only Main.java is marked. Base.java exists, but its class is loaded without a tab.
    EXPECT_EQ(tabs.marked.size(), 1u);
    EXPECT_EQ(FindLoadedClass(info.LoadedClasses(), "app/Base")->SourceTab, nullptr);
    // Helper's source is Main.java too, so it shares the tab.
    EXPECT_EQ(FindLoadedClass(info.LoadedClasses(), "app/Helper")->SourceTab, main->SourceTab);

    // Again: the tab is only brought forward.
    tabs.opened.clear();
    tabs.selected.clear();
    EXPECT_EQ(info.LoadClass("app/Main", true, true), main);
    EXPECT_TRUE(tabs.opened.isEmpty());
    EXPECT_TRUE(tabs.selected.contains(mainJava));

    // Forced, as for a file whose tab exists already: marked again, the dock
    // panel left alone.
    tabs.selected.clear();
    tabs.marked.clear();
    EXPECT_EQ(info.OpenClassSource("app/Main", true, false, true), main);
    // Nine lines: main's five, run's two and Run's two; Helper's two are not marked this time.
    EXPECT_EQ(tabs.marked[mainJava].size(), 9u);
    EXPECT_TRUE(tabs.selected.isEmpty());

    // Releasing the tab clears it from each loaded class that held it.
    info.ReleaseEditorReferences(main->SourceTab);
    EXPECT_EQ(main->SourceTab, nullptr);
    EXPECT_EQ(FindLoadedClass(info.LoadedClasses(), "app/Helper")->SourceTab, nullptr);

    // MarkCodeLinesOfFile reaches every class of the file.
    tabs.marked.clear();
    info.MarkCodeLinesOfFile(mainJava, true, false);
    // Eleven lines: Main's nine plus Helper's two.
    EXPECT_EQ(tabs.marked[mainJava].size(), 11u);

    // A class whose source is nowhere: not kept, and the error when asked.
    EXPECT_EQ(info.LoadClass("app/Orphan", true, false), nullptr);
    EXPECT_EQ(FindLoadedClass(info.LoadedClasses(), "app/Orphan"), nullptr);
    try {
        info.LoadClass("app/Orphan", true, true);
        ADD_FAILURE() << "no error";
    } catch (const EJavaError &e) {
        EXPECT_EQ(e.UserText(), "Debugging Error\fUnable to locate source file\n");
    }
}

TEST(DebugArchive, FindsSourcesAmongTheAppsFilesAndTheSourcePathFolders)
{
    QTemporaryDir dir;
    const QString first = dir.filePath("first"), second = dir.filePath("second"), app = dir.filePath("app");
    // first/Base.java is at the wrong depth for package app, so it is never chosen.
    javatest::WriteFile(first + "/Base.java", "wrong folder: Base is in package app\n");
    const QString base = javatest::WriteFile(second + "/app/Base.java", "\n");
    const QString firstBase = javatest::WriteFile(first + "/app/Base.java", "\n");
    const QString appMain = javatest::WriteFile(app + "/Main.java", "\n");
    javatest::WriteFile(dir.filePath("elsewhere/app/Orphan.java"), "\n");
    javatest::WriteFile(dir.filePath("outside/Evil.java"), "\n");

    struct Case {
        const char *what;
        QString className, sourceFile, sourcePath;
        bool inApp;
        QString expected;
    };
    const QString both = first + ";" + second;
    // An App file is found by file name even when its class is in another package. Otherwise the
    // first folder holding package/name wins. Folders split at ';' ignore surrounding spaces and
    // skip ones that do not exist. A climbing class name, a source name with a folder, or an empty
    // source name finds nothing.
    const Case cases[] = {
        {"an App file", "app/Main", "Main.java", both, true, appMain},
        {"an App file outside its package folders", "deep/pkg/Main", "Main.java", "", true, appMain},
        {"the first folder holding it", "app/Base", "Base.java", both, false, firstBase},
        {"a later folder", "app/Base", "Base.java", second + " ; " + dir.filePath("none"), false, base},
        {"found nowhere", "app/Orphan", "Orphan.java", both, false, ""},
        {"no folders", "app/Base", "Base.java", "", false, ""},
        {"a class name climbing out", "../outside/X", "Evil.java", first, false, ""},
        {"a source name with a folder", "app/X", "../Base.java", second + "/app/sub", false, ""},
        {"no source name", "app/X", "", second + "/app", false, ""},
    };
    javatest::AppFixture fixture;
    ASSERT_TRUE(fixture.app.CreateJavaApp("App", true));
    ASSERT_TRUE(fixture.app.AddFile(appMain, true));
    // Orphan.java is added as a plain file, and the final check shows that such a file does not
    // count as a source.
    ASSERT_TRUE(fixture.app.AddFile(dir.filePath("elsewhere/app/Orphan.java"), false)); // a file, not a project file
    // Alone, and with the folders remembered across the cases as the class
    // list does.
    QHash<QString, bool> folderExists;
    // Each case runs first without a cache and then with one shared across all cases, and the
    // answers must match.
    for (QHash<QString, bool> *cache : {static_cast<QHash<QString, bool> *>(nullptr), &folderExists})
        for (const Case &c : cases)
            EXPECT_EQ(FindClassSourcePath(c.inApp ? &fixture.app : nullptr, c.className, c.sourceFile, c.sourcePath, cache),
                      c.expected)
                << c.what << (cache ? " (folders remembered)" : "");
    EXPECT_EQ(FindClassSourcePath(&fixture.app, "app/Orphan", "Orphan.java", both), "");
}

TEST(DebugArchive, ReadingAnArchiveWritesNothingAnywhere)
{
    QTemporaryDir dir;
    const QString build = dir.filePath("build"), base = dir.filePath("base"), sources = dir.filePath("sources");
    // A user's file named like an entry's last part, beside the archive and
    // in the App's base folder.
    javatest::WriteFile(build + "/Main", "user data\n");
    javatest::WriteFile(base + "/Main", "user data\n");
    javatest::WriteFile(base + "/app/Main", "user data\n");
    const QString mainJava = javatest::WriteFile(sources + "/app/Main.java", "class Main {}\n");
    ASSERT_TRUE(WriteZip(build + "/Main.debug", SampleEntries()));
    javatest::WriteFile(build + "/Main.ini", "[Main]\nSourcePath=" + sources.toUtf8() + "\n");
    // The listing includes sizes and times, so any file written, replaced or deleted under dir
    // shows up.
    const QStringList before = Listing(dir.path());

    javatest::AppFixture fixture;
    ASSERT_TRUE(fixture.app.CreateJavaApp("App", true));
    TDebugInfo info;
    RecordingTabs tabs;
    info.SetProject(&fixture.app);
    info.SetSourceTabs(&tabs);
    info.OpenDebugArchive(build + "/Main.debug");
    // Every class is loaded with tabs requested, with a project and tabs set.
    for (const auto &entry : info.ClassList())
        info.LoadClass(entry->ClassName, true, false);
    EXPECT_EQ(tabs.PathOf(FindLoadedClass(info.LoadedClasses(), "app/Main")->SourceTab), mainJava);
    info.CloseDebugArchive();
    info.ClearLoadedClasses();

    EXPECT_EQ(Listing(dir.path()), before);
    QFile user(build + "/Main");
    ASSERT_TRUE(user.open(QIODevice::ReadOnly));
    EXPECT_EQ(user.readAll(), "user data\n");
}

TEST(DebugArchive, RefusesArchivesItCannotReadAndKeepsNothingOfThem)
{
    QTemporaryDir dir;
    // A good archive is opened and app/Main loaded before each bad one, so a failed open must also
    // drop that earlier state.
    const QString good = dir.filePath("good.debug");
    ASSERT_TRUE(WriteZip(good, SampleEntries()));
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray goodBytes = goodFile.readAll();

    std::vector<ArchiveEntry> missingKey = SampleEntries();
    missingKey[1].text.replace("StartOffs=300\n", "");
    // One entry a byte over 16 MiB.
    std::vector<ArchiveEntry> huge = {{"app/Main", SampleEntries()[0].text}, {"app/Big", QByteArray(16 * 1024 * 1024 + 1, ';')}};

    struct Case {
        const char *what;
        std::function<bool(const QString &)> make;
        QString reason; // part of the error's text
    };
    // "a missing file" creates nothing, the truncated case cuts the last 30 bytes, and the missing
    // number is Base's StartOffs.
    const Case cases[] = {
        {"a missing file", [](const QString &) { return true; }, "doesn't exist"},
        {"not a zip archive", [](const QString &p) { return javatest::WriteFile(p, "{Main}\nSource=Main.java\n").size() > 0; }, ""},
        {"a truncated archive", [&](const QString &p) { return javatest::WriteFile(p, goodBytes.left(goodBytes.size() - 30)).size() > 0; }, ""},
        {"a missing number", [&](const QString &p) { return WriteZip(p, missingKey); }, "\"\" is not a valid integer value."},
        {"an entry above 16 MiB", [&](const QString &p) { return WriteZip(p, huge); }, "app/Big"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QString("bad%1.debug").arg(n++));
        ASSERT_TRUE(c.make(path));
        TDebugInfo info;
        info.OpenDebugArchive(good);
        ASSERT_TRUE(info.LoadClass("app/Main", false, false));
        try {
            info.OpenDebugArchive(path);
            ADD_FAILURE() << "opened";
        } catch (const EVylaError &e) {
            // Each error text must contain the case's reason; an empty reason checks only that the
            // archive is refused.
            EXPECT_TRUE(e.Text().contains(c.reason)) << e.Text().toStdString();
            // DebugArchiveError wraps the text as error code 5, naming the path.
            const EJavaError shown = DebugArchiveError(path, e.Text());
            EXPECT_EQ(shown.Code(), 5);
            EXPECT_TRUE(shown.UserText().contains("Unable to process .debug file: \"" + path + "\".\n" + e.Text() + "."));
        }
        // Nothing from the good archive remains: it is closed, the list and base path are empty,
        // byte order is back to 1, and app/Base can no longer be loaded.
        EXPECT_FALSE(info.IsArchiveOpen());
        EXPECT_TRUE(info.ClassList().empty());
        EXPECT_EQ(info.ArchiveBasePath(), "");
        EXPECT_EQ(info.GetTargetByteOrder(), 1);
        EXPECT_EQ(info.LoadClass("app/Base", false, false), nullptr);
    }
}

TEST(DebugArchive, RefusesAnArchiveOfMoreThan65535Entries)
{
    QTemporaryDir dir;
    std::vector<ArchiveEntry> entries;
    const QByteArray text = MainSection().Text();
    // 65536 entries, one over the limit, make the whole archive refused with nothing listed.
    for (int i = 0; i < 65536; ++i)
        entries.push_back({"c/C" + QByteArray::number(i), text});
    ASSERT_TRUE(WriteZip(dir.filePath("Many.debug"), entries, Packing::Stored));
    TDebugInfo info;
    EXPECT_THROW(info.OpenDebugArchive(dir.filePath("Many.debug")), EVylaError);
    EXPECT_TRUE(info.ClassList().empty());

    // With one entry fewer, all 65535 are listed.
    entries.pop_back();
    ASSERT_TRUE(WriteZip(dir.filePath("Most.debug"), entries, Packing::Stored));
    info.OpenDebugArchive(dir.filePath("Most.debug"));
    EXPECT_EQ(info.ClassList().size(), 65535u);
}

} // namespace
