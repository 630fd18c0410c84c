#pragma once
// A one-class App (class Main) compiled by javac and linked by the class
// linker, for the benchmarks that run it in the VM under the debug link,
// and a session that only counts the VM's stops.
#include "bench/java_link/JavaFixtureApp.h"
#include "java/debugger/DbgPlugin.h"
#include "java/debugger/VMEventSink.h"
#include "java/linker/Linker.h"

#include <atomic>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <iostream>
#include <optional>

namespace javabench {

class CountingSession : public IVMEventSink {
public:
    TDbgPlugin *CurrentLink() override { return link; }
    bool IsConnected() override { return link && link->IsOpen(); }
    int GetTargetByteOrder() override { return 1; }
    void SetSessionState(int) override {}
    void VMCmdPCPosition(uint32_t, uint16_t, uint32_t) override { ++stops; }
    void OnProgramEnd(uint16_t) override {}
    TDbgPlugin *link = nullptr;
    std::atomic<int> stops{0};
};

inline std::optional<vylalink::LinkResult> LinkMain(const char *source)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("bin");
    QFile file(dir.path() + "/Main.java");
    file.open(QIODevice::WriteOnly);
    file.write(source);
    file.close();
    RunJavac(JavacArguments(dir.path() + "/bin", {file.fileName()}, false));
    vylalink::LinkOptions options;
    options.classPath = {dir.path().toStdString() + "/bin/", LibFolder().toStdString() + "java.jar"};
    options.mainClass = "Main";
    options.nativeListFile = LibFolder().toStdString() + "NativeList.txt";
    options.quiet = true;
    try {
        return vylalink::Link(options);
    } catch (const std::exception &e) {
        std::cerr << "link failed: " << e.what() << "\n";
        return std::nullopt;
    }
}

} // namespace javabench
