/*
 * Builds a multi-file Java App with the real compiler and class linker, loads its debug archive,
 * writes it into the simulator, starts it and attaches the debug link, so tests can stop it at
 * marked lines and evaluate symbols through the inspector engine. Start must run first: it fills
 * sources_, context.info, link and thread. RunTo then clears breakpoints, plants new ones at
 * addresses found through Line, SourceOf and LineAddress, and copies the stop into context before
 * reinitialising engine. Evaluate parses, resolves, reads and formats one symbol. The destructor
 * undoes Start's global settings and closes its channels.
 */
#pragma once
// A Java App of several source files built by the program's own Java build
// (javac and the class linker), written into the simulator with its project
// and started with |JS; the debug link attaches on channel 1 and runs it to
// breakpoints at marked lines. The inspector engine then works on it
// through a test context over the App's real .debug archive.
#include "tests/device/jobs/SimulatorJavaFixture.h"
#include "tests/java/JavaTestSupport.h"
#include "tests/java/debugger/RecordingSession.h"
#include "tests/java/symbols/SymbolTestSupport.h"

#include "java/build/BuildOutput.h"
#include "java/build/JavaCompiler.h"
#include "java/debugger/DbgPlugin.h"
#include "java/debugger/VMThread.h"
#include "java/model/JavaIDECore.h"
#include "project/JavaAppProvider.h"

#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace inspecttest {

// A source file: its name and text; lines holding "// @X" mark place X.
struct JavaSource {
    QString name;
    QString text;
};

// What the build printed, for a failure's message.
class TextBuildOutput : public IBuildOutput {
public:
    // Nothing is ever cleared, so text holds everything printed since the fixture was made.
    void ClearOutput() override {}
    void AddHeading(const QString &t) override { text += t + '\n'; }
    void AddError(const QString &t) override { text += t + '\n'; }
    // Only calls with partial false add text; a partial tool line is dropped.
    void AddToolLine(const QString &t, bool partial) override
    {
        if (!partial)
            text += t + '\n';
    }
    void ShowJavacResult(const QString &t, bool) override { text += t + '\n'; }
    void ShowLinkerResult(const QString &t, bool) override { text += t + '\n'; }
    void ShowFirstError() override {}
    QString text;
};

// Uses the simulator fixture's StartSimulator, session, done and ui, and keeps context, engine,
// link and recorder protected so derived tests drive them directly.
class StoppedVm : public vylatest::SimulatorJava {
protected:
    // The VM is told to drop its breakpoints and terminate only when a thread exists, that is when
    // Start reached the attach step. The link, console, App provider, builder and build folder are
    // reset whether or not Start got that far.
    ~StoppedVm() override
    {
        if (thread) {
            link.CmdSetBreak(0, 0, 0, 2);
            link.CmdTerm();
        }
        link.SetVMThread(nullptr);
        thread.reset();
        link.Close();
        recorder.link = nullptr;
        if (TComm *console = TComm::ConsoleChannel())
            console->Close();
        SetJavaAppProvider(previous);
        java.Project().SetBuilder(nullptr);
        TJavaProject::SetBuildFolderParent(QString());
    }

    // The 1-based line of a marker in one of the sources.
    int Line(const QString &marker) const
    {
        // Sources are searched in order and the first hit wins; 0 means no line has the marker.
        // The test is a substring match, so a marker "in" would also hit a line marked "//
        // @inLoop".
        for (const JavaSource &s : sources_) {
            const QStringList lines = s.text.split('\n');
            for (int i = 0; i < lines.size(); ++i)
                if (lines[i].contains(QStringLiteral("// @") + marker))
                    return i + 1;
        }
        return 0;
    }

    // Builds, writes, starts and attaches; the main class is the first source's.
    void Start(const std::vector<JavaSource> &sources)
    {
        // Stored first, because Line and SourceOf read sources_ when RunTo later looks up markers.
        sources_ = sources;
        java.SetJavaAvailableQuery([] { return true; });
        previous = SetJavaAppProvider(&java);
        TJavaProject::SetBuildFolderParent(buildParent.path());
        TJavaProject &app = java.Project();
        app.SetView(&view);
        ASSERT_TRUE(app.CreateJavaApp("App", true));
        // Each file goes under src/ in its own temporary directory and into the project; only
        // index 0 becomes the main class.
        for (size_t i = 0; i < sources.size(); ++i) {
            const QString path =
                javatest::WriteFile(sourceDir.path() + "/src/" + sources[i].name, sources[i].text.toUtf8());
            app.AddFile(path, true);
            if (i == 0)
                app.SetMainClass(path);
        }
        compiler = std::make_unique<TJavaCompiler>(app, java.Binaries(), java.BinariesMutex(), &output,
                                                   vylatest::ProgramDir() + "/JavaLib");
        compiler->SetLinkerProgram(vylatest::ProgramDir() + "/VylaClassLinker");
        app.SetBuilder(compiler.get());
        // result stays -1 until the build's callback reports, so the pump waits for the callback
        // rather than for Build to return.
        int result = -1;
        app.Build(true, false, [&](bool ok) { result = ok ? 1 : 0; });
        ASSERT_TRUE(vylatest::PumpUntil([&] { return result >= 0; }, 240000));
        ASSERT_EQ(result, 1) << output.text.toStdString() << ui.texts.join('|').toStdString();
        // The archive is opened only after a good build; an empty class list means it did not
        // load.
        context.info.OpenDebugArchive(app.GetDebugFileName());
        ASSERT_FALSE(context.info.ClassList().empty());

        // An ASSERT failing inside StartSimulator returns only from StartSimulator, so the fatal
        // flag is checked here before going on; callers of Start check it the same way.
        StartSimulator();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(session.WriteProject(false, false)) << ui.texts.join("|").toStdString();
        ASSERT_TRUE(vylatest::PumpUntil([&] { return !done.empty(); }, 120000));
        ASSERT_TRUE(vylatest::WaitSimulatorReady(session.Comm()));
        TComm *console = TComm::ConsoleChannel();
        ASSERT_TRUE(console->OpenSimulator());
        ui.texts.clear();
        TComm &comm = session.Comm();
        // Pending input is purged so that the one-byte reply read next belongs to the |JS frame.
        comm.Purge();
        const std::vector<uint8_t> start = vylatest::Frame({'|', 'J', 'S'});
        ASSERT_TRUE(comm.Write(start.data(), int(start.size())));
        ASSERT_EQ(vylatest::ReadReply(comm, 1, 5000), vylatest::B({0x06}));
        // The console is read one byte at a time, each read waiting at most 200, until the banner
        // appears or 20 seconds pass; the link attaches only after the banner.
        std::string waiting;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (waiting.find("DBG active, waiting for host") == std::string::npos && std::chrono::steady_clock::now() < end) {
            uint8_t byte = 0;
            if (console->ReadTimeout(&byte, 1, 200) == 1)
                waiting.push_back(char(byte));
        }
        ASSERT_NE(waiting.find("DBG active, waiting for host"), std::string::npos) << waiting;

        // The recorder, VM thread and link are wired together before Open; byte order 1 matches
        // TestContext's default.
        recorder.link = &link;
        thread = std::make_unique<TVMThread>(recorder);
        link.SetVMThread(thread.get());
        link.SetByteOrder(1);
        ASSERT_TRUE(link.Open("USB"));
        ASSERT_TRUE(link.CmdSync());
        ASSERT_TRUE(link.CmdSetBreak(0, 0, 0, 2));
        // Set only after the link has synced and its breakpoints are cleared.
        context.link = &link;
    }

    // The class-relative address of a marked line.
    uint32_t LineAddress(const QString &marker)
    {
        // The first class whose line table gives a nonzero pc for the line and whose source file
        // is the marker's file wins. The file check stops a marker from matching the same line
        // number in another source. 0 comes back when nothing matches, and RunTo asserts against
        // it.
        const int line = Line(marker);
        for (const auto &entry : context.info.ClassList()) {
            if (TClassData *cls = context.info.LoadClass(entry->ClassName, false, false))
                if (const int32_t pc = ClassLineToPC(*cls, line); pc && entry->SourceFile == SourceOf(marker))
                    return uint32_t(pc);
        }
        return 0;
    }

    // Sets breakpoints at the marked lines (clearing others) and runs to the next stop.
    void RunTo(const QStringList &markers)
    {
        // Clears every breakpoint, then sets one per marker with mode 1 at the code base plus the
        // class-relative address.
        ASSERT_TRUE(link.CmdSetBreak(0, 0, 0, 2));
        for (const QString &m : markers) {
            const uint32_t address = LineAddress(m);
            ASSERT_NE(address, 0u) << m.toStdString();
            ASSERT_TRUE(link.CmdSetBreak(link.CodeBase() + address, 0, 0, 1));
        }
        // Stops are counted before the run, so only a stop after this run ends the wait.
        const size_t before = recorder.stops.size();
        ASSERT_TRUE(link.CmdRun(0, 0));
        ASSERT_TRUE(vylatest::PumpUntil([&] { return recorder.stops.size() > before; }, 30000));
        // Subtracting the code base gives back the class-relative pc that LineAddress produced.
        // For example, a break planted at CodeBase()+0x40 reports CodeBase()+0x40, and context.pc
        // becomes 0x40.
        const uint32_t pc = recorder.stops.back().pc - link.CodeBase();
        context.pc = pc;
        const TClassListData *entry = FindClassEntryByPC(context.info.ClassList(), int32_t(pc));
        ASSERT_NE(entry, nullptr);
        // The stop class is made the sole active-tab class, and InitDebugContext runs only after
        // the whole context is set.
        context.stopClass = entry->ClassName;
        context.tabClasses = {entry->ClassName};
        context.inActiveTab = true;
        engine.InitDebugContext();
    }

    // The value text of a symbol, as a watch shows it, or the error.
    QString Evaluate(const QString &symbol, uint32_t flags = vfDecimal)
    {
        // A refused parse (empty text) and a failed resolve both give "<unbound>"; both calls pass
        // true, so their box goes through ui.
        if (engine.ParseSymbol(symbol, true).isEmpty() || !engine.ResolveSymbol(true))
            return QStringLiteral("<unbound>");
        // A failed read, such as a null object along the path, comes back as text and is returned
        // in place of a value.
        const QString error = engine.ReadSymbolValue(engine.Parts());
        if (!error.isEmpty())
            return error;
        TSymbolPart &last = engine.Parts().back();
        QString text;
        switch (last.kind) {
        case spk_primitive:
            return engine.FormatPrimitive(last.Signature(), last.value, flags);
        case spk_object:
            if (last.classData->ClassName == QLatin1String("java/lang/String"))
                engine.FormatString(last.value, text, true);
            else if (last.classData->ClassName == QLatin1String("java/lang/StringBuffer"))
                engine.FormatStringBuffer(last.value, text, true);
            else
                engine.FormatObjectInline(last.classData, last.value, text);
            return text;
        case spk_primitive_array:
        case spk_object_array:
            // An indexed array formats its one element. A whole array yields "<array>", so tests
            // that need its elements call FormatArrElements.
            if (last.arrayIndex >= 0)
                return engine.FormatArrayElement(last, flags, nullptr);
            return QStringLiteral("<array>");
        default:
            return QStringLiteral("<kind %1>").arg(last.kind);
        }
    }

    // Declared before engine, which takes them in its initialiser, so both are constructed first.
    TestContext context;
    RecordingView view2;
    TInspectEngine engine{context, &view2};
    TDbgPlugin link;
    dbgtest::RecordingSession recorder;
    std::unique_ptr<TVMThread> thread;

private:
    // Returns the name of the first source whose text holds the marker, or empty when none does;
    // LineAddress compares it with a class's SourceFile.
    QString SourceOf(const QString &marker) const
    {
        for (const JavaSource &s : sources_)
            if (s.text.contains(QStringLiteral("// @") + marker))
                return s.name;
        return QString();
    }

    std::vector<JavaSource> sources_;
    QTemporaryDir buildParent, sourceDir;
    javatest::RecordingView view;
    TJavaIDECore java;
    IJavaAppProvider *previous = nullptr;
    // Declared after java, so it is destroyed before the project it was built on.
    std::unique_ptr<TJavaCompiler> compiler;
    TextBuildOutput output;
};

} // namespace inspecttest
