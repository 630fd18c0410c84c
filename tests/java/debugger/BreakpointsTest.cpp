// The breakpoint list against a scripted VM: what it keeps, how it resolves
// lines through the classes of a file (in line tables of the test's making
// and in the archive the class linker writes), and the REQ_SETBREAK requests
// it writes on the real debug channel.
#include "foundation/zip/Zip.h"
#include "java/debugger/Breakpoints.h"
#include "java/debugger/DebugInfo.h"
#include "java/debugger/JavaErrors.h"
#include "platform/IniProfile.h"
#include "tests/java/DebugInfoText.h"
#include "tests/java/debugger/BreakpointSupport.h"
#include "tests/java/linker/LinkerFixture.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace dbgtest;
using Strings = std::vector<std::string>;

namespace {

// The code base the scripted VM reports on sync. Each expected absolute address is this plus the
// class-relative address from the table: for example, 0x20000 + 0x18 = 0x20018, which Describe
// prints in hex as "20018".
constexpr uint32_t kCodeBase = 0x20000;

// Creates the folders and a one-line file so the path exists on disk, then returns the path it was
// given. The updating test deletes one of these files to show what becomes of a breakpoint whose
// file is gone.
QString MakeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("class X {}\n");
    return path;
}

class Breakpoints : public ::testing::Test {
protected:
    // Runs after the members are built, so vm has already opened and synced the link that the
    // session hands out.
    void SetUp() override
    {
        folder = vylatest::MakeScratchDir("breakpoints");
        main = MakeFile(folder + "/app/Main.java");
        motor = MakeFile(folder + "/app/Motor.java");
        otherMain = MakeFile(folder + "/lib/Main.java");
        // Main.java holds Main (lines 3-5) and a second class Main$Helper
        // (lines 10-11); lib/Main.java, a file of the same name, has line 20.
        lines.classes = {
            {main, "app/Main", {{3, 0x10}, {4, 0x18}, {5, 0x20}}, true, {{6, 0x20}}},
            {motor, "app/Motor", {{7, 0x200}, {20, 0x210}}},
            {main, "app/Helper", {{10, 0x100}, {11, 0x108}}},
            {otherMain, "lib/Main", {{20, 0x300}}},
        };
        // With debugging set, each breakpoint the list adds is resolved through these tables at
        // once, and a valid one is sent over this link.
        session.lines = &lines;
        session.link = vm.link.get();
        session.debugging = true;
    }
    // Drains the REQ_SETBREAK requests written since the previous call, so a check sees only what
    // one step sent; a bare call discards the backlog.
    std::vector<jdbg::ReqSetBreak> Sent() { return vm.TakeSetBreaks(); }
    // The stored line is one-based: AddBreakpoint(main, 2) shows here as 3. Files match by exact
    // string equality.
    std::vector<int> LinesOf(const QString &file) const
    {
        std::vector<int> out;
        for (const TBreakpointData &b : list.Items())
            if (b.file == file)
                out.push_back(b.line);
        return out;
    }

    vylatest::AnsweringUserInteraction user;
    ScriptedVmLink vm{kCodeBase};
    TableLines lines;
    BreakpointSession session;
    TBreakpointList list{session};
    QString folder, main, motor, otherMain;
};

TEST_F(Breakpoints, LinesResolveThroughTheClassesOfTheirOwnFile)
{
    struct Case {
        const char *title;
        QString *file;
        int line;
        bool valid;
        uint32_t address; // absolute
    };
    const Case cases[] = {
        {"a line of the file's first class", &main, 4, true, kCodeBase + 0x18},
        {"a line served only by the second class of the file", &main, 11, true, kCodeBase + 0x108},
        {"a line without code", &main, 8, false, 0},
        {"a line the lookup maps onto the next code line", &main, 6, false, 0},
        {"a line only another package's file of that name has", &main, 20, false, 0},
        {"the same line in its own file", &otherMain, 20, true, kCodeBase + 0x300},
        {"a file no class comes from", &folder, 3, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        // Clearing writes a clear-all when the list held a breakpoint; draining afterwards leaves
        // only this case's set request to compare.
        list.ClearAllBreakpoints();
        Sent();
        ASSERT_TRUE(list.AddBreakpoint(*c.file, c.line - 1, 2, 5));
        ASSERT_EQ(list.Items().size(), 1u);
        const TBreakpointData &b = list.Items().front();
        EXPECT_EQ(b.valid, c.valid);
        EXPECT_EQ(b.address, c.address);
        // An invalid breakpoint is kept but sends nothing. A valid one sends one set request
        // carrying the pass count 2 and thread 5 given to AddBreakpoint.
        const Strings expected = c.valid ? Strings{Describe(jdbg::ReqSetBreak{c.address, 2, 5, 1})} : Strings{};
        EXPECT_EQ(Describe(Sent()), expected);
    }
    EXPECT_TRUE(user.texts.isEmpty());

    // The second class is found also when the file's first class has no
    // debug information at all.
    lines.classes[0].loadable = false;
    const auto found = list.LineToAddress(main, 10);
    EXPECT_EQ(found.address, kCodeBase + 0x100);
    EXPECT_EQ(found.entry, 2);
    EXPECT_EQ(list.LineToAddress(main, 4).address, 0u);

    // Not debugging makes ConnectedLink return nullptr, and the lookup then gives 0 even for a
    // line with code.
    session.debugging = false;
    EXPECT_EQ(list.LineToAddress(main, 10).address, 0u) << "no connection";
}

TEST_F(Breakpoints, OneBreakpointPerLineAndNeverMoreThanTheLimit)
{
    EXPECT_TRUE(list.AddBreakpoint(main, 3));
    // A second breakpoint on the same line is accepted, but it neither replaces the first nor
    // sends a request.
    EXPECT_TRUE(list.AddBreakpoint(main, 3, 7, 1)) << "the same line again";
    ASSERT_EQ(list.Items().size(), 1u);
    EXPECT_EQ(list.Items()[0].passCount, 0) << "the first one stays";
    EXPECT_EQ(Describe(Sent()), Strings{"1 20018 0 0"});
    EXPECT_TRUE(list.AddBreakpoint(otherMain, 3)) << "the same line of another file";

    // Up to the limit with invalid ones among them (lines without code).
    for (int line = 100; list.Items().size() < 16; ++line)
        ASSERT_TRUE(list.AddBreakpoint(main, line));
    Sent();
    struct Case {
        const char *title;
        bool debugging;
        QString file;
        int line0;
    };
    // Once 16 are held, both a resolvable line during a session and any line outside one are
    // refused. AddBreakpoint returns false, the list stays at 16, nothing is sent, and one
    // exclamation message appears under the key ShowMaxBreakpointMessage.
    const Case cases[] = {
        {"a valid line during a session", true, main, 9},
        {"outside a session", false, motor, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        session.debugging = c.debugging;
        user.texts.clear();
        user.keys.clear();
        EXPECT_FALSE(list.AddBreakpoint(c.file, c.line0));
        EXPECT_EQ(list.Items().size(), 16u);
        EXPECT_EQ(user.texts, QStringList{"Maximum number of breakpoints has been reached\f"
                                          "The maximum allowed number of breakpoints is: 16.\n"});
        EXPECT_EQ(user.keys, QStringList{"ShowMaxBreakpointMessage"});
        EXPECT_EQ(user.lastFlags, unsigned(MB_ICONEXCLAMATION));
        EXPECT_TRUE(Sent().empty());
    }
    // Re-adding a line already in the list succeeds at the limit because it adds nothing.
    EXPECT_TRUE(list.AddBreakpoint(main, 3)) << "an existing one is no new one";

    // The VM's own limit replaces the default.
    list.SetMaximum(18);
    // SetMaximum(18) leaves room for two more, from 16 to 18; the third add is refused and its
    // message names 18.
    EXPECT_TRUE(list.AddBreakpoint(motor, 6));
    EXPECT_TRUE(list.AddBreakpoint(motor, 19));
    EXPECT_FALSE(list.AddBreakpoint(main, 2));
    EXPECT_TRUE(user.texts.last().endsWith("is: 18.\n"));
}

TEST_F(Breakpoints, RemovingAndClearingSendOnlyWhatTheVMHolds)
{
    list.AddBreakpoint(main, 2);       // valid, 0x10
    list.AddBreakpoint(main, 7);       // invalid
    list.AddBreakpoint(motor, 6, 3, 2); // valid, 0x200
    list.AddBreakpoint(main, 9);       // valid, helper 0x100
    Sent();

    EXPECT_FALSE(list.RemoveBreakpoint(main, 5));
    EXPECT_FALSE(list.RemoveBreakpoint(nullptr));
    EXPECT_TRUE(list.RemoveBreakpoint(main, 7));
    EXPECT_TRUE(Sent().empty()) << "an invalid breakpoint is not in the VM";
    EXPECT_TRUE(list.RemoveBreakpoint(motor, 6));
    // The clear repeats the address, pass count 3 and thread 2 that the breakpoint was set with.
    EXPECT_EQ(Describe(Sent()), Strings{"0 20200 3 2"});

    list.AddBreakpoint(main, 7);
    list.AddBreakpoint(motor, 6);
    Sent();
    list.ClearInvalidBreakpoints();
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(LinesOf(main), (std::vector<int>{3, 10}));

    // Sends one clear for each valid breakpoint of main, 0x100 and 0x10, and leaves motor's
    // breakpoint in place.
    list.ClearBreakpointsOfFile(main);
    EXPECT_EQ(Describe(Sent()), (Strings{"0 20100 0 0", "0 20010 0 0"})) << "from the last to the first";
    EXPECT_EQ(LinesOf(motor), std::vector<int>{7});

    list.ClearAllBreakpoints();
    // Clearing all sends a single mode-2 request with address 0 instead of one clear per
    // breakpoint.
    EXPECT_EQ(Describe(Sent()), Strings{"2 0 0 0"});
    EXPECT_TRUE(list.Items().empty());
    list.ClearAllBreakpoints();
    EXPECT_TRUE(Sent().empty()) << "an empty list needs no request";
    EXPECT_EQ(session.stops, 0);
    EXPECT_TRUE(user.texts.isEmpty());
}

TEST_F(Breakpoints, ShiftingMovesLaterLinesOfThatFileOnly)
{
    // Outside a session nothing is resolved or sent, so the shift works on the stored lines alone.
    session.debugging = false;
    // This path differs from main only in letter case.
    const QString upper = folder + "/app/MAIN.java";
    for (const QString &file : {main, motor, upper})
        for (int line0 : {1, 4, 9})
            list.AddBreakpoint(file, line0);
    struct Case {
        int from, delta;
        std::vector<int> mainLines;
    };
    // The cases run in order on the same list. From 5 by 3 moves 5 and 10 to 8 and 13 but leaves
    // 2, so a line equal to the start moves too. From 8 by -2 gives 6 and 11, and from 1 by 1
    // moves all three. From 13 finds nothing at or past it.
    const Case cases[] = {
        {5, 3, {2, 8, 13}},
        {8, -2, {2, 6, 11}},
        {1, 1, {3, 7, 12}},
        {13, 5, {3, 7, 12}},
    };
    for (const Case &c : cases) {
        list.ShiftBreakpointLines(main, c.from, c.delta);
        EXPECT_EQ(LinesOf(main), c.mainLines) << c.from << " " << c.delta;
    }
    EXPECT_EQ(LinesOf(motor), (std::vector<int>{2, 5, 10}));
    EXPECT_EQ(LinesOf(upper), (std::vector<int>{2, 5, 10})) << "names compare exactly";
}

TEST_F(Breakpoints, UpdatingReloadsTheVMAndDropsDeletedFiles)
{
    // Breakpoints added outside a session are only stored; the first one carries thread 4.
    session.debugging = false;
    list.AddBreakpoint(main, 2, 0, 4);
    list.AddBreakpoint(motor, 6);
    list.AddBreakpoint(main, 7);
    list.AddBreakpoint(main, 10);
    EXPECT_TRUE(Sent().empty());
    ASSERT_TRUE(QFile::remove(motor));

    session.debugging = true;
    ASSERT_TRUE(list.UpdateBreakpoints());
    EXPECT_EQ(Describe(Sent()), (Strings{"2 0 0 0", "1 20010 0 4", "1 20108 0 0"}));
    std::vector<bool> valid;
    for (const TBreakpointData &b : list.Items())
        valid.push_back(b.valid);
    EXPECT_EQ(valid, (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(list.Items()[1].address, 0u);

    // Between sessions every breakpoint counts as valid again.
    list.MarkAllBreakpointsValid();
    for (const TBreakpointData &b : list.Items())
        EXPECT_TRUE(b.valid);

    session.debugging = false;
    // Without a connection, updating fails before writing anything.
    EXPECT_FALSE(list.UpdateBreakpoints()) << "no connection";
    EXPECT_TRUE(Sent().empty());
}

TEST_F(Breakpoints, AVMThatStopsAnsweringEndsTheSessionOnlyWhenClearing)
{
    list.AddBreakpoint(main, 2);
    list.AddBreakpoint(main, 9);
    Sent();
    // From here the scripted peer no longer answers REQ_SETBREAK.
    vm.answerSetBreak = false;
    const QString check = "Please check the connection to the remote VM.\n";

    // Loading: a message, and the session goes on.
    ASSERT_TRUE(list.AddBreakpoint(main, 3));
    // Adding still returns true. The unanswered upload shows a message with the hand icon but does
    // not stop the session.
    EXPECT_EQ(user.texts, QStringList{"Unable to upload breakpoints to VM\f" + check});
    EXPECT_EQ(user.lastFlags, unsigned(MB_ICONHAND));
    EXPECT_EQ(session.stops, 0);
    EXPECT_FALSE(list.UploadBreakpoint(nullptr));
    EXPECT_EQ(Describe(Sent()), (Strings{"1 20018 0 0", "1 20010 0 0"})) << "the first missing reply ends the upload";

    // Clearing one: a message and the session ends.
    user.texts.clear();
    // The clear goes unanswered, which shows a message and calls StopDebuggingNow (counted in
    // stops). That clears debugging, so later steps set it again.
    EXPECT_TRUE(list.RemoveBreakpoint(main, 2));
    EXPECT_EQ(user.texts, QStringList{"Unable to clear breakpoints from VM\f" + check});
    EXPECT_EQ(session.stops, 1);
    EXPECT_EQ(list.Items().size(), 2u) << "removed all the same";

    // Clearing all: the session ends without a message.
    session.debugging = true;
    user.texts.clear();
    // An unanswered clear-all ends the session without a message and still empties the list.
    list.ClearAllBreakpoints();
    EXPECT_TRUE(user.texts.isEmpty());
    EXPECT_EQ(session.stops, 2);
    EXPECT_TRUE(list.Items().empty());

    // An error reply counts as no reply.
    session.debugging = true;
    // This add also goes unanswered; its message is cleared below.
    list.AddBreakpoint(main, 2);
    // From now on every write is answered with RSP_VM_NOT_RUNNING instead of a status reply.
    vm.peer.SetOnWrite([](const jdbg::Bytes &) { ScriptedVmPeer::Deliver(jdbg::EncodeEmpty(jdbg::RSP_VM_NOT_RUNNING, 1)); });
    user.texts.clear();
    EXPECT_FALSE(list.UploadBreakpoint(nullptr));
    EXPECT_EQ(user.texts, QStringList{"Unable to upload breakpoints to VM\f" + check});
}

TEST_F(Breakpoints, TheListWindowShowsTheChosenLineAndUpdates)
{
    int windows = 0;
    QString shownFile;
    int shownLine = -1;
    auto show = [&](const QString &file, int line0) {
        shownFile = file;
        shownLine = line0;
    };
    // With an empty list the window callback is never called; a message asks for a breakpoint
    // first.
    list.ShowBreakpointList([&] { return ++windows; }, show);
    EXPECT_EQ(windows, 0);
    EXPECT_EQ(user.texts, QStringList{"No breakpoint set\fPlease set at least one breakpoint first.\n"});

    list.AddBreakpoint(main, 2);
    list.AddBreakpoint(motor, 6);
    Sent();
    struct Case {
        int chosen;
        QString file;
        int line0;
    };
    const Case cases[] = {{1, motor, 6}, {2, QString(), -1}, {-1, QString(), -1}};
    for (const Case &c : cases) {
        shownFile.clear();
        shownLine = -1;
        list.ShowBreakpointList([&] { return c.chosen; }, show);
        EXPECT_EQ(shownFile, c.file) << c.chosen;
        EXPECT_EQ(shownLine, c.line0) << c.chosen;
        // Each showing updates the VM first, with a clear-all and then a set per valid breakpoint,
        // even when nothing is chosen.
        EXPECT_EQ(Describe(Sent()), (Strings{"2 0 0 0", "1 20010 0 0", "1 20200 0 0"})) << "updated";
    }
    // One line per breakpoint: the file, then its one-based line in parentheses.
    EXPECT_EQ(list.ListText(), main + " (3)\n" + motor + " (7)\n");
}

} // namespace

namespace {

// Two classes in one source file, compiled with javac and linked with the
// debug archive: the list resolves lines through the real debug information.
TEST(BreakpointArchive, ASecondClassOfAFileServesItsLines)
{
    linktest::JavaApp app;
    ASSERT_TRUE(app.Compile({{"Motor.java", "public class Motor {\n"            // 1
                                            "    public static void main(String[] args) {\n"
                                            "        int n = Gear.turn(3);\n"   // 3
                                            "        System.out.println(n);\n"  // 4
                                            "    }\n"
                                            "}\n"
                                            "\n"                                // 7
                                            "class Gear {\n"
                                            "    static int turn(int v) {\n"
                                            "        int r = v * 2;\n"          // 10
                                            "        return r + 1;\n"           // 11
                                            "    }\n"
                                            "}\n"}}))
        << app.javacOutput.toStdString();
    const linktest::LinkOutcome linked = app.Link("Motor");
    ASSERT_EQ(linked.exitCode, 0) << linked.output;
    // The sources lie in the App's folder, named by the archive's ini.
    const QString base = app.Folder() + "Motor";
    TIniProfile(base + ".ini").WriteString("Main", "SourcePath", app.Folder());

    TDebugInfo info;
    info.OpenDebugArchive(base + ".debug");
    TDebugInfoLines lines(info);
    // Same wiring as the fixture, but lines come from the linked archive's debug information and
    // the VM reports code base 0x30000.
    ScriptedVmLink vm(0x30000);
    BreakpointSession session;
    session.lines = &lines;
    session.link = vm.link.get();
    session.debugging = true;
    TBreakpointList list(session);
    vylatest::AnsweringUserInteraction user;

    // The expected addresses come from the entries' own text.
    auto offset = [&](const QString &className, int line) {
        // The offset of a line is read from the class's own archive entry through LineOffset. A
        // class missing from the list gives 0, which the assertion on the expected address
        // rejects.
        for (const auto &entry : info.ClassList())
            if (entry->ClassName == className) {
                TZip zip(base + ".debug");
                zip.Open(true);
                return javatest::LineOffset(zip.ReadEntry(entry->EntryIndex).toStdString(), line);
            }
        return 0u;
    };
    const QString source = QDir::cleanPath(app.Folder() + "Motor.java");
    struct Case {
        int line;
        QString className; // empty: no code on that line
    };
    // A class line holds its default constructor's code; a method heading none.
    const Case cases[] = {{3, "Motor"}, {4, "Motor"}, {10, "Gear"}, {11, "Gear"}, {8, "Gear"}, {7, ""}, {9, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        list.ClearAllBreakpoints();
        vm.TakeSetBreaks();
        ASSERT_TRUE(list.AddBreakpoint(source, c.line - 1));
        const TBreakpointData &b = list.Items().front();
        EXPECT_EQ(b.valid, !c.className.isEmpty());
        if (c.className.isEmpty()) {
            EXPECT_TRUE(vm.TakeSetBreaks().empty());
            continue;
        }
        const uint32_t expected = 0x30000 + offset(c.className, c.line);
        ASSERT_NE(expected, 0x30000u);
        EXPECT_EQ(b.address, expected);
        // The set request carries the default pass count and thread, as in the fixture tests.
        EXPECT_EQ(Describe(vm.TakeSetBreaks()), Strings{Describe(jdbg::ReqSetBreak{expected, 0, 0, 1})});
        // The entry returned indexes ClassList, naming the class whose table served the line.
        const auto found = list.LineToAddress(source, c.line);
        ASSERT_GE(found.entry, 0);
        EXPECT_EQ(info.ClassList()[size_t(found.entry)]->ClassName, c.className);
    }
    EXPECT_TRUE(user.texts.isEmpty()) << user.texts.join('|').toStdString();
}

} // namespace
