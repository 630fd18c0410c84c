#pragma once
// A Java App of one class against the built class library and device API,
// linked for the simulator's VM, and the firmware rig that runs it in
// process: the benchmarks of the VM inside the firmware.
#include "bench/java_link/JavaFixtureApp.h"
#include "java/linker/Linker.h"
#include "simulator_plugin/java_vm/FirmwareVm.h"
#include "tests/simulator_plugin/JavaBinary.h"

#include <QDir>
#include <benchmark/benchmark.h>
#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace vyla_bench {

// The linked image of `source` (class `mainClass`), empty when javac or the
// linker failed (their message in `error`).
inline std::vector<uint8_t> LinkDeviceApp(const char *source, const QString &mainClass, std::string &error)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("bin");
    const QString file = dir.path() + "/" + mainClass + ".java";
    std::ofstream(file.toStdString()) << source;
    QStringList args = javabench::JavacArguments(dir.path() + "/bin", {file}, false);
    args.insert(0, javabench::LibFolder() + "vyla.jar");
    args.insert(0, QStringLiteral("-classpath"));
    const QByteArray output = javabench::RunJavac(args);
    if (!QFile::exists(dir.path() + "/bin/" + mainClass + ".class")) {
        error = "javac: " + output.toStdString();
        return {};
    }
    vylalink::LinkOptions options;
    const std::string lib = javabench::LibFolder().toStdString();
    options.classPath = {dir.path().toStdString() + "/bin/", lib + "vyla.jar", lib + "java.jar"};
    options.mainClass = mainClass.toStdString();
    options.nativeListFile = lib + "NativeList.txt";
    options.quiet = true;
    try {
        return vylalink::Link(options).image;
    } catch (const std::exception &e) {
        error = std::string("link: ") + e.what();
        return {};
    }
}

// The same for a benchmark: empty, with the benchmark skipped and told why,
// when the App could not be built.
inline std::vector<uint8_t> LinkDeviceAppOrSkip(benchmark::State &state, const char *source, const QString &mainClass)
{
    std::string error;
    std::vector<uint8_t> image = LinkDeviceApp(source, mainClass, error);
    if (image.empty())
        state.SkipWithError(error.c_str());
    return image;
}

// A booted firmware with its VM and the App in its Java window; Run() is
// OVS: the App runs to its end on the calling thread.
struct TJavaRig {
    explicit TJavaRig(const std::vector<uint8_t> &image)
    {
        rig.Boot();
        simtest::WriteJavaBinary(rig, simtest::JavaBinaryOf(image));
    }
    simtest::Bytes Run() { return rig.Send(simtest::B({0xAA, 'O', 'V', 'S'})); }
    std::string Console() const
    {
        const simtest::Bytes b = rig.app.Channel(2);
        return std::string(b.begin(), b.end());
    }

    simtest::TFirmwareRig rig;
    simvm::TFirmwareVm vm{rig.firmware};
};

} // namespace vyla_bench
