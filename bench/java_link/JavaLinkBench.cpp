// Linking the class library and a 20-class App in-process, beside javac
// compiling that App (the goal: at most half of javac's time). CPU times:
// the linker's thread, javac's process.
// Run: build/bench/bench_java_link
#include "JavaFixtureApp.h"

#include "bench/support/PairedTiming.h"
#include "java/linker/Linker.h"

namespace {

void LinkBesideJavac(benchmark::State &state)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("bin");
    const QStringList sources = javabench::WriteApp(dir.path());
    const QStringList args = javabench::JavacArguments(dir.path() + "/bin", sources, false);
    javabench::RunJavac(args);
    vylalink::LinkOptions options;
    options.classPath = {javabench::LibFolder().toStdString(), (dir.path() + "/bin/").toStdString(),
                         (javabench::LibFolder() + "java.jar").toStdString()};
    options.mainClass = "Main";
    options.appId = "Bench";
    options.quiet = true;
    size_t imageSize = 0;
    int classes = 0;
    for (auto _ : state) {
        std::vector<double> link, javac;
        for (int i = 0; i < 5; ++i) {
            link.push_back(vyla_bench::CpuMs([&] {
                const vylalink::LinkResult result = vylalink::Link(options);
                imageSize = result.image.size();
                classes = result.classCount;
            }));
            javac.push_back(javabench::ChildCpuMs([&] { javabench::RunJavac(args); }));
        }
        vyla_bench::Report(state, {vyla_bench::MedianOf(link), vyla_bench::MedianOf(javac)}, "link");
    }
    state.counters["classes"] = classes;
    state.counters["image_bytes"] = double(imageSize);
    if (imageSize == 0)
        state.SkipWithError("the App did not link");
}
BENCHMARK(LinkBesideJavac)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
