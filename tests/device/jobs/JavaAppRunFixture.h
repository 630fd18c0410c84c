#pragma once
// The Java App of a project from its source to its run in the simulator:
// the real javac and class linker build it, the session's own project
// write puts the image with its Java section into the real QKM7550
// plug-in; an App started with "|JS" waits for the debugger.
#include "tests/device/jobs/SimulatorJavaFixture.h"

#include "foundation/zip/Zip.h"
#include "java/build/JavaCompiler.h"
#include "java/model/JavaIDECore.h"
#include "project/JavaAppProvider.h"
#include "tests/java/DebugInfoText.h"
#include "tests/java/JavaTestSupport.h"

#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <string>

namespace vylatest {

// What the App of one class writes on its console when OVS runs it.
inline const std::string kRunText = "Notify - Initialising VM\r\n"
                                    "Notify - Starting Java app\r\n"
                                    "Hello from the App\r\n"
                                    "\r\nProgram has ended\r\n";

// Bytes that arrive on `comm` until `enough` holds for them, at most for
// `limitMs`.
inline std::string ReadUntil(TComm &comm, const std::function<bool(const std::string &)> &enough, int limitMs)
{
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!enough(got) && std::chrono::steady_clock::now() < end) {
        uint8_t byte = 0;
        if (comm.ReadTimeout(&byte, 1, 200) == 1)
            got.push_back(char(byte));
    }
    return got;
}

class JavaAppRun : public SimulatorJava {
protected:
    JavaAppRun()
    {
        java.SetJavaAvailableQuery([] { return true; });
        previous = SetJavaAppProvider(&java);
    }
    ~JavaAppRun() override
    {
        if (TComm *console = TComm::ConsoleChannel())
            console->Close();
        SetJavaAppProvider(previous);
        java.Project().SetBuilder(nullptr);
        TJavaProject::SetBuildFolderParent(QString());
    }

    // The App of one class, built by the program's own Java build.
    void BuildApp(const char *source = javatest::kHelloSource, const char *fileName = "Hello.java")
    {
        TJavaProject::SetBuildFolderParent(buildParent.path());
        TJavaProject &app = java.Project();
        app.SetView(&view);
        ASSERT_TRUE(app.CreateJavaApp("App", true));
        const QString path = javatest::WriteFile(sources.path() + "/src/" + fileName, source);
        app.AddFile(path, true);
        app.SetMainClass(path);
        compiler = std::make_unique<TJavaCompiler>(app, java.Binaries(), java.BinariesMutex(), nullptr,
                                                   ProgramDir() + "/JavaLib");
        compiler->SetLinkerProgram(ProgramDir() + "/VylaClassLinker");
        app.SetBuilder(compiler.get());
        int result = -1;
        app.Build(true, false, [&](bool ok) { result = ok ? 1 : 0; });
        ASSERT_TRUE(PumpUntil([&] { return result >= 0; }, 240000));
        ASSERT_EQ(result, 1);
        ASSERT_TRUE(java.HasJavaBytecode());
    }

    // OVS on the command channel: what it answered at once, what channel 2
    // showed, and what followed the run on the command channel.
    struct Run {
        std::vector<uint8_t> first, second;
        std::string console;
    };
    Run RunApp()
    {
        Run r;
        TComm &comm = session.Comm();
        comm.Purge();
        const std::vector<uint8_t> ovs = Frame({'O', 'V', 'S'});
        EXPECT_TRUE(comm.Write(ovs.data(), int(ovs.size())));
        r.first = ReadReply(comm, 1, 5000);
        if (r.first.size() > 1) {
            // The second answer came right behind the first.
            r.second.assign(r.first.begin() + 1, r.first.end());
            r.first.resize(1);
        } else {
            r.second = ReadReply(comm, 1, 60000);
        }
        // Everything the program wrote is out before the second answer.
        r.console = ReadUntil(
            *TComm::ConsoleChannel(), [](const std::string &s) { return s.size() >= kRunText.size(); }, 5000);
        return r;
    }

    // `|Jv` of address 0, the binary OVS would run.
    std::vector<uint8_t> CurrentBinaryValid()
    {
        TComm &comm = session.Comm();
        comm.Purge();
        const std::vector<uint8_t> valid = Frame({'|', 'J', 'v', 0, 0, 0, 0});
        EXPECT_TRUE(comm.Write(valid.data(), int(valid.size())));
        return ReadReply(comm, 3);
    }

    QTemporaryDir buildParent, sources;
    javatest::RecordingView view;
    TJavaIDECore java;
    IJavaAppProvider *previous = nullptr;
    std::unique_ptr<TJavaCompiler> compiler;
};

// A built App written into the simulator and started with |JS: it waits
// for the debugger.
class JavaDebugApp : public JavaAppRun {
protected:
    // `text` is the debug text of the App's class `className`.
    void StartForDebugging(const char *source, const char *className = "Hello")
    {
        BuildApp(source);
        if (HasFatalFailure())
            return;
        text = DebugText(className);
        StartSimulator();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(session.WriteProject(false, false)) << ui.texts.join("|").toStdString();
        ASSERT_TRUE(PumpUntil([&] { return !done.empty(); }, 120000));
        ASSERT_TRUE(WaitSimulatorReady(session.Comm()));
        TComm *console = TComm::ConsoleChannel();
        ASSERT_TRUE(console->OpenSimulator());
        ui.texts.clear(); // the write's success box

        TComm &comm = session.Comm();
        comm.Purge();
        const std::vector<uint8_t> start = Frame({'|', 'J', 'S'});
        ASSERT_TRUE(comm.Write(start.data(), int(start.size())));
        EXPECT_EQ(ReadReply(comm, 1, 5000), B({0x06}));
        const std::string waiting = ReadUntil(
            *console, [](const std::string &s) { return s.find("DBG active, waiting for host") != std::string::npos; },
            20000);
        ASSERT_NE(waiting.find("DBG active, waiting for host"), std::string::npos) << waiting;
    }
    std::string text;

    // The class linker's debug text of a class of the App.
    std::string DebugText(const char *className = "Hello")
    {
        TZip zip(java.Project().GetDebugFileName());
        zip.Open(true);
        for (int i = 0; i < zip.EntriesCount(); ++i)
            if (zip.GetZipEntry(i)->GetName() == QLatin1String(className))
                return zip.ReadEntry(i).toStdString();
        return {};
    }
};

} // namespace vylatest
