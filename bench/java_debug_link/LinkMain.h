#pragma once
// A one-class App (class Main) compiled by javac and linked by the class
// linker, for the benchmarks that run it in the VM.
#include "bench/java_link/JavaFixtureApp.h"
#include "java/linker/Linker.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <iostream>
#include <optional>

namespace javabench {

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
